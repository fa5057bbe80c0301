// The coders of GIF image data: round trips, the stream layout, interlaced
// rows, the deferred clear and the decoder's failures.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/codecs/giflzw.h"
#include "platform/base/Streams.h"

namespace {

using TEncoder = void (*)(TStream&, int32_t, int32_t, bool, const uint8_t*, int32_t);

std::vector<uint8_t> Indices(size_t n, int32_t bits, unsigned seed, int32_t maxRun)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const auto px = static_cast<uint8_t>(rng() & ((1u << bits) - 1));
        const size_t run = 1 + rng() % static_cast<unsigned>(maxRun);
        for (size_t i = 0; i < run && v.size() < n; ++i)
            v.push_back(px);
    }
    return v;
}

std::string Encode(TEncoder encoder, const std::vector<uint8_t>& data, int32_t w, int32_t h, bool interlaced,
                   int32_t bits)
{
    TStringStream s;
    encoder(s, h, w, interlaced, data.data(), bits);
    return s.DataString();
}

// Decodes from offset 0; Moved tells success.
std::vector<uint8_t> Decode(const std::string& bytes, int32_t w, int32_t h, bool interlaced, bool& moved)
{
    TStringStream s(bytes);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0xEE);
    GIFLZWDecompress(s, h, w, interlaced, out.data());
    moved = s.Position() != 0;
    return out;
}

// Sub-block lengths after the code size byte, the terminator last.
std::vector<int> BlockLengths(const std::string& bytes)
{
    std::vector<int> lengths;
    size_t p = 1;
    while (p < bytes.size()) {
        const int n = static_cast<uint8_t>(bytes[p]);
        lengths.push_back(n);
        p += static_cast<size_t>(n) + 1;
        if (n == 0)
            break;
    }
    EXPECT_EQ(p, bytes.size());
    return lengths;
}

// A hand-made code stream: codes least significant bit first, with the
// width the caller says.
struct TCodes {
    std::string Bytes;
    uint32_t Acc = 0;
    int Bits = 0;
    void Put(int code, int width)
    {
        Acc |= uint32_t(code) << Bits;
        Bits += width;
        while (Bits >= 8) {
            Bytes.push_back(char(Acc & 0xFF));
            Acc >>= 8;
            Bits -= 8;
        }
    }
    std::string Stream(int m)
    {
        if (Bits > 0)
            Bytes.push_back(char(Acc & 0xFF));
        std::string s(1, char(m));
        for (size_t p = 0; p < Bytes.size(); p += 255) {
            const size_t n = std::min<size_t>(255, Bytes.size() - p);
            s.push_back(char(n));
            s += Bytes.substr(p, n);
        }
        s.push_back('\0');
        return s;
    }
};

} // namespace

TEST(GIFLZW, RoundTripsForEveryCodeSize)
{
    const struct {
        const char* Name;
        TEncoder Encoder;
        int32_t MaxRun;
    } coders[] = {{"LZW", GIFLZWCompress, 3}, {"run-length", GIFNONLZWCompress, 40}};
    for (const auto& c : coders)
        for (int32_t bits = 1; bits <= 8; ++bits)
            for (bool interlaced : {false, true}) {
                SCOPED_TRACE(std::string(c.Name) + " bits " + std::to_string(bits) +
                             (interlaced ? " interlaced" : ""));
                // Long enough to fill the code table several times.
                const int32_t w = 301, h = 97;
                const auto data = Indices(size_t(w) * h, bits, unsigned(bits * 7 + interlaced), c.MaxRun);
                const std::string coded = Encode(c.Encoder, data, w, h, interlaced, bits);
                EXPECT_EQ(coded[0], char(std::max(bits, 2)));
                bool moved = false;
                EXPECT_EQ(Decode(coded, w, h, interlaced, moved), data);
                EXPECT_TRUE(moved);
            }
}

TEST(GIFLZW, StreamLayout)
{
    const auto data = Indices(200 * 200, 8, 3, 2);
    // LZW: sub-blocks of 254 bytes but the last; run-length: 255.
    for (auto [encoder, full] : {std::pair{TEncoder(GIFLZWCompress), 254}, {TEncoder(GIFNONLZWCompress), 255}}) {
        const auto lengths = BlockLengths(Encode(encoder, data, 200, 200, false, 8));
        ASSERT_GE(lengths.size(), 3u);
        for (size_t i = 0; i + 2 < lengths.size(); ++i)
            EXPECT_EQ(lengths[i], full);
        EXPECT_EQ(lengths.back(), 0);
    }
    // One-bit data codes with two bits; the first code (three bits) is clear.
    const std::string one = Encode(GIFLZWCompress, {0, 1, 1, 0}, 4, 1, false, 1);
    EXPECT_EQ(one[0], 2);
    EXPECT_EQ(one[2] & 7, 4);
}

TEST(GIFLZW, InterlacedRowsGoToTheirPlaces)
{
    // Rows coded in stream order 0..9 land at rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    std::vector<uint8_t> streamOrder(10);
    for (int i = 0; i < 10; ++i)
        streamOrder[size_t(i)] = uint8_t(i);
    const std::string coded = Encode(GIFLZWCompress, streamOrder, 1, 10, false, 4);
    bool moved = false;
    const auto rows = Decode(coded, 1, 10, true, moved);
    EXPECT_EQ(rows, (std::vector<uint8_t>{0, 5, 3, 6, 2, 7, 4, 8, 1, 9}));
    // And the encoder takes the same order.
    EXPECT_EQ(Encode(GIFLZWCompress, rows, 1, 10, true, 4), coded);
}

TEST(GIFLZW, DeferredClearDecodesWithTheTableFrozen)
{
    // m = 2: clear 4, end 5. Literals only, so each code after the first adds
    // an entry; after 4096 - 6 of them the table is full and the codes go on
    // at 12 bits without a clear, then a clear starts again at 3 bits.
    std::mt19937 rng(9);
    TCodes c;
    std::vector<uint8_t> expected;
    int width = 3, next = 6;
    c.Put(4, width);
    for (int i = 0; i < 4200; ++i) {
        const int px = int(rng() & 3);
        c.Put(px, width);
        expected.push_back(uint8_t(px));
        if (i > 0 && next < 4096 && ++next == (1 << width) && width < 12)
            ++width;
    }
    // A table code from the frozen table: entry 6 = first two literals.
    c.Put(6, 12);
    expected.push_back(expected[0]);
    expected.push_back(expected[1]);
    c.Put(4, 12);
    c.Put(3, 3);
    c.Put(2, 3);
    c.Put(5, 3);
    expected.push_back(3);
    expected.push_back(2);
    const std::string stream = c.Stream(2);
    bool moved = false;
    const auto out = Decode(stream, int32_t(expected.size()), 1, false, moved);
    EXPECT_TRUE(moved);
    EXPECT_EQ(out, expected);
}

TEST(GIFLZW, DecoderFailuresPutThePositionBack)
{
    const auto data = Indices(64 * 64, 4, 5, 4);
    const std::string good = Encode(GIFLZWCompress, data, 64, 64, false, 4);
    // Minimum code sizes: 1 and 10 fail, 9 works.
    for (int m : {1, 10}) {
        bool moved = true;
        std::string bad = good;
        bad[0] = char(m);
        Decode(bad, 64, 64, false, moved);
        EXPECT_FALSE(moved) << m;
    }
    TCodes nine;
    nine.Put(512, 10);
    nine.Put(300, 10);
    nine.Put(513, 10);
    bool moved = false;
    EXPECT_EQ(Decode(nine.Stream(9), 1, 1, false, moved)[0], uint8_t(300 & 0xFF));
    EXPECT_TRUE(moved);

    // A code beyond the next free one.
    TCodes beyond;
    beyond.Put(4, 3);
    beyond.Put(1, 3);
    beyond.Put(7, 3);
    Decode(beyond.Stream(2), 4, 1, false, moved);
    EXPECT_FALSE(moved);

    // An end code right after a clear while data remains.
    TCodes early;
    early.Put(4, 3);
    early.Put(5, 3);
    early.Put(0, 16);
    Decode(early.Stream(2), 4, 1, false, moved);
    EXPECT_FALSE(moved);

    // Data that stops early decodes what it has and leaves the rest alone.
    std::string cut = good.substr(0, 60);
    const auto part = Decode(cut, 64, 64, false, moved);
    EXPECT_TRUE(moved);
    EXPECT_EQ(part[0], data[0]);
    EXPECT_EQ(part.back(), 0xEE);
}

// The string table finds every string it holds, also past the string of two
// zero indices on a probe: renaming the indices changes nothing in the size.
TEST(GIFLZW, RenamedIndicesCodeToTheSameSize)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> data = Indices(300 * 300, 8, seed, 6);
        std::vector<uint8_t> renamed(data.size());
        for (size_t i = 0; i < data.size(); ++i)
            renamed[i] = static_cast<uint8_t>(data[i] * 7 + 3);
        EXPECT_EQ(Encode(GIFLZWCompress, renamed, 300, 300, false, 8).size(),
                  Encode(GIFLZWCompress, data, 300, 300, false, 8).size());
    }
}
