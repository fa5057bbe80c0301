// The raw block: its layout, round trips of every pixel format through a
// buffer and a stream, and blocks that must be refused without a read past
// their end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "tempfolder_fixture.h"

namespace {

using RawBlock = TempFolderTest;

// Every byte of every row depends on its place (padding included).
void Pattern(TIEBitmap& b, int salt)
{
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t i = 0; i < b.GetRowLen(); ++i)
            row[i] = static_cast<uint8_t>(y * 37 + i * 11 + salt);
    }
    b.FreeAllMaps();
    b.Full = false;
}

std::vector<uint8_t> Save(TIEBitmap& b)
{
    std::vector<uint8_t> block(static_cast<size_t>(b.CalcRAWSize()));
    b.SaveRAWToBufferOrStream(block.data(), nullptr);
    return block;
}

std::vector<uint8_t> SaveToStream(TIEBitmap& b)
{
    TMemoryStream s;
    b.SaveRAWToBufferOrStream(nullptr, &s);
    auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.Size());
}

int32_t LE32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                uint32_t(b[at + 3]) << 24);
}

void Put32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A block read from a heap copy of exactly its own size, so that AddressSanitizer
// sees any read past its end.
bool Load(TIEBitmap& b, const std::vector<uint8_t>& block)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[block.size() ? block.size() : 1]);
    if (!block.empty())
        std::memcpy(exact.get(), block.data(), block.size());
    return b.LoadRAWFromBufferOrStream(exact.get(), block.size(), nullptr);
}

// A stream that cannot tell its size, as a decompressing stream.
class TForwardStream : public TStream {
public:
    explicit TForwardStream(std::vector<uint8_t> data) : FData(std::move(data)) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(FData.size()) - FPos);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, FData.data() + FPos, static_cast<size_t>(n));
        FPos += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        if (origin == soCurrent && offset == 0)
            return FPos;
        throw EStreamError("This stream cannot seek.");
    }

private:
    std::vector<uint8_t> FData;
    int64_t FPos = 0;
};

TEST_F(RawBlock, LayoutOfSmallBlocks)
{
    TIEBitmap rgb(3, 2, ie24RGB);
    Pattern(rgb, 1);
    rgb.BlackValue = 1.5;
    rgb.Contrast = -7;
    std::vector<uint8_t> b = Save(rgb);
    ASSERT_EQ(rgb.CalcRAWSize(), 100);
    ASSERT_EQ(b.size(), 100u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 12), "TIEBITMAPRAW");
    EXPECT_EQ(LE32(b, 12), 0);   // version
    EXPECT_EQ(LE32(b, 16), 0);   // palette count
    EXPECT_EQ(LE32(b, 20), 3);   // width
    EXPECT_EQ(LE32(b, 24), 2);   // height
    EXPECT_EQ(b[28], ie24RGB);
    EXPECT_EQ(LE32(b, 30), 256);  // PaletteColors
    double black;
    std::memcpy(&black, b.data() + 34, 8);
    EXPECT_EQ(black, 1.5);
    EXPECT_EQ(LE32(b, 67), -7);  // Contrast
    EXPECT_EQ(LE32(b, 71), 32);  // BitAlignment
    // Row 0 (the top row) first, padding included.
    EXPECT_EQ(std::memcmp(b.data() + 75, rgb.GetScanLine(0), 12), 0);
    EXPECT_EQ(std::memcmp(b.data() + 87, rgb.GetScanLine(1), 12), 0);
    EXPECT_EQ(b[99], 0);  // no alpha channel

    rgb.GetAlphaChannel()->Fill(200);
    EXPECT_EQ(rgb.CalcRAWSize(), 109);
    std::vector<uint8_t> withAlpha = Save(rgb);
    EXPECT_EQ(withAlpha[99], 1);
    EXPECT_EQ(withAlpha[100], 200);
    EXPECT_EQ(withAlpha[108], 0);  // the alpha channel is not full

    TIEBitmap paletted(1, 1, ie8p);
    paletted.SetPalette(7, TRGB{1, 2, 3});
    paletted.SetPalette(255, TRGB{9, 8, 7});
    std::vector<uint8_t> p = Save(paletted);
    ASSERT_EQ(p.size(), 848u);
    EXPECT_EQ(LE32(p, 16), 256);
    EXPECT_EQ(p[20 + 21], 1);
    EXPECT_EQ(LE32(p, 20 + 768), 1);
    TIEBitmap back;
    ASSERT_TRUE(Load(back, p));
    EXPECT_EQ(back.GetPixelFormat(), ie8p);
    EXPECT_EQ(back.GetPalette(7), (TRGB{1, 2, 3}));
    EXPECT_EQ(back.GetPalette(255), (TRGB{9, 8, 7}));

    // Neither a buffer nor a stream: nothing written, nothing raised.
    EXPECT_NO_THROW(rgb.SaveRAWToBufferOrStream(nullptr, nullptr));
    EXPECT_FALSE(back.LoadRAWFromBufferOrStream(nullptr, 0, nullptr));
}

TEST_F(RawBlock, EveryPixelFormatRoundTrips)
{
    for (int f = ie1g; f < IEPixelFormatCount; ++f) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << f << (alpha ? " with alpha" : ""));
            TIEBitmap source(13, 5, static_cast<TIEPixelFormat>(f));
            Pattern(source, f);
            if (source.GetPaletteLen() > 0)
                for (int i = 0; i < 256; ++i)
                    source.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
            source.SetChannelOffset(1, -4);
            source.WhiteValue = 0.25;
            if (alpha)
                Pattern(*source.GetAlphaChannel(), 99);
            const std::vector<uint8_t> block = Save(source);
            EXPECT_EQ(SaveToStream(source), block);

            TIEBitmap viaBuffer;
            ASSERT_TRUE(Load(viaBuffer, block));
            EXPECT_EQ(Save(viaBuffer), block);
            EXPECT_EQ(viaBuffer.GetHasAlphaChannel(), alpha);

            // A stream, the block followed by other data it must not touch.
            TMemoryStream s;
            s.Write(block.data(), static_cast<int64_t>(block.size()));
            s.Write("tail", 4);
            s.SetPosition(0);
            TIEBitmap viaStream;
            ASSERT_TRUE(viaStream.LoadRAWFromBufferOrStream(nullptr, 0, &s));
            EXPECT_EQ(s.Position(), static_cast<int64_t>(block.size()));
            EXPECT_EQ(Save(viaStream), block);
            EXPECT_EQ(viaStream.GetChannelOffset(1), -4);
            EXPECT_TRUE(viaStream.GetEnableChannelOffset());
        }
    }
    // Empty bitmaps too, also one with a width but no rows.
    TIEBitmap empty;
    TIEBitmap noRows;
    noRows.Allocate(5, 0, ie24RGB);
    for (TIEBitmap* e : {&empty, &noRows}) {
        const std::vector<uint8_t> block = Save(*e);
        EXPECT_EQ(block.size(), 76u);
        TIEBitmap back(2, 2, ie8g);
        ASSERT_TRUE(Load(back, block));
        EXPECT_TRUE(back.IsEmpty());
    }
    // Millions of rows without a width cost nothing.
    std::vector<uint8_t> tall = Save(empty);
    Put32(tall, 24, 0x7FFFFFFF);
    tall[28] = ie24RGB;
    TIEBitmap back;
    ASSERT_TRUE(Load(back, tall));
    EXPECT_EQ(back.GetHeight(), 0);
}

TEST_F(RawBlock, RowsAreReadAtTheirStoredLength)
{
    // Written with 8-bit alignment (rows of 5 bytes), read into a file-backed
    // bitmap, which keeps 32-bit rows of 8 bytes.
    TIEBitmap source;
    source.SetLocation(ieMemory);
    source.SetBitAlignment(8);
    source.Allocate(5, 3, ie8g);
    ASSERT_EQ(source.GetRowLen(), 5);
    Pattern(source, 3);
    const std::vector<uint8_t> block = Save(source);
    EXPECT_EQ(block.size(), 3u * 5 + 76);

    TIEBitmap target;
    target.MinFileSize = 0;
    target.SetLocation(ieFile);
    ASSERT_TRUE(Load(target, block));
    ASSERT_EQ(target.GetLocation(), ieFile);
    ASSERT_EQ(target.GetRowLen(), 8);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            ASSERT_EQ(target.GetPixels_ie8(x, y), source.GetPixels_ie8(x, y)) << x << "," << y;
    target.FreeImage(true);
}

TEST_F(RawBlock, HostileBlocksAreRefused)
{
    TIEBitmap source(6, 4, ie24RGB);
    Pattern(source, 5);
    Pattern(*source.GetAlphaChannel(), 6);
    const std::vector<uint8_t> good = Save(source);

    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        bool byte;
    };
    const Case cases[] = {
        {"magic in lower case", 0, 't', true},
        {"negative version", 12, -1, false},
        {"palette count 1", 16, 1, false},
        {"palette count 257", 16, 257, false},
        {"negative palette count", 16, -256, false},
        {"negative width", 20, -6, false},
        {"negative height", 24, -4, false},
        {"width beyond any row", 20, 0x7FFFFFF0, false},
        {"height beyond the data", 24, 5, false},
        {"format 10", 28, 10, true},
        {"format 255", 28, 255, true},
        {"alignment 0", 71, 0, false},
        {"alignment 7", 71, 7, false},
        {"alignment 64", 71, 64, false},
        {"alignment -32", 71, -32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        if (c.byte)
            bad[c.at] = static_cast<uint8_t>(c.value);
        else
            Put32(bad, c.at, c.value);
        TIEBitmap target(2, 2, ie8g);
        target.Fill(17);
        EXPECT_FALSE(Load(target, bad));
        // Untouched.
        EXPECT_EQ(target.GetWidth(), 2);
        EXPECT_EQ(target.GetPixelFormat(), ie8g);
        EXPECT_EQ(target.GetPixels_ie8(1, 1), 17);
        EXPECT_FALSE(target.GetHasAlphaChannel());
    }

    // Every shortened block, from the buffer and from a stream that cannot
    // tell its size.
    for (size_t len = 0; len < good.size(); ++len) {
        SCOPED_TRACE(len);
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
        TIEBitmap target(2, 2, ie8g);
        EXPECT_FALSE(Load(target, cut));
        TForwardStream s(cut);
        EXPECT_FALSE(target.LoadRAWFromBufferOrStream(nullptr, 0, &s));
        EXPECT_EQ(target.GetWidth(), 2);
    }

    // A header that claims gigabytes over a few bytes costs no allocation of
    // that size: refused by the buffer's length, and by the data a stream of
    // unknown size really gives.
    std::vector<uint8_t> huge = good;
    Put32(huge, 20, 60000);
    Put32(huge, 24, 60000);
    TIEBitmap target;
    EXPECT_FALSE(Load(target, huge));
    TForwardStream s(huge);
    EXPECT_FALSE(target.LoadRAWFromBufferOrStream(nullptr, 0, &s));
    TMemoryStream sized;
    sized.Write(huge.data(), static_cast<int64_t>(huge.size()));
    sized.SetPosition(0);
    EXPECT_FALSE(target.LoadRAWFromBufferOrStream(nullptr, 0, &sized));
    EXPECT_TRUE(target.IsEmpty());
}

TEST_F(RawBlock, FullFlagsAreKeptOnlyWhenTrue)
{
    TIEBitmap source(4, 2, ie8g);
    source.Fill(255);
    source.GetAlphaChannel()->Fill(255);
    ASSERT_TRUE(source.Full);
    std::vector<uint8_t> block = Save(source);
    TIEBitmap back;
    ASSERT_TRUE(Load(back, block));
    EXPECT_TRUE(back.Full);
    EXPECT_TRUE(back.GetAlphaChannel()->Full);

    // A block that says full over rows that are not.
    block[75] = 0;
    block[75 + 8 + 1] = 3;
    ASSERT_TRUE(Load(back, block));
    EXPECT_FALSE(back.Full);
    EXPECT_FALSE(back.GetAlphaChannel()->Full);
    EXPECT_EQ(back.GetAlpha(0, 0), 3);
}

}  // namespace
