// The TIFF reader and its coders: the LZW and CCITT coders against libtiff in
// both directions, the container's walks and value checks on crafted files
// (cyclic chains, oversized counts, tiles outside their grid, a palette page
// without colour map), CIE L*a*b* colours, pages of a multi-page file, the
// pixel formats kept with ISNATIVEPIXELFORMAT, and JPEG strips that leave the
// caller's record alone. The fixture matrix runs through ieconvert
// (tests/tools).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/codecs/tiffccitt.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemarkers.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ietags.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/BitmapBytes.h"
#include "tests/platform/TestFiles.h"

namespace {

// --- a little-endian TIFF made by hand --------------------------------------------

struct TEntry {
    // One 12-byte IFD entry as Ifd writes it. Value is the whole four-byte value field written as
    // one little-endian word, so an inline SHORT lands in its first two bytes. A Type of 0 marks
    // an entry that OnePage removes.
    uint16_t Tag, Type;
    uint32_t Count, Value;
};

// Appends the low 16 bits, least significant byte first, which is the "II" byte order: 42 becomes
// the bytes 2A 00.
void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

// Two Put16 calls with the low half first, so 0x00010203 becomes the bytes 03 02 01 00.
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// Takes the entries by value so the caller's vector keeps its order. The result is the entry
// count, the entries and the next-IFD offset, 2 + 12 n + 4 bytes, so nine entries take 114 bytes.
std::string Ifd(std::vector<TEntry> e, uint32_t next)
{
    // TIFF wants entries in ascending tag order, and OnePage appends its extra tags at the end, so
    // the sort puts them in place.
    std::sort(e.begin(), e.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    std::string s;
    Put16(s, uint32_t(e.size()));
    for (const TEntry& x : e) {
        Put16(s, x.Tag);
        Put16(s, x.Type);
        Put32(s, x.Count);
        Put32(s, x.Value);
    }
    Put32(s, next);
    return s;
}

// One page whose single strip Data sits at offset 8; Extra entries join the
// usual ones (or replace those with the same tag).
std::string OnePage(int w, int h, int bits, int spp, int compression, int photometric, const std::string& data,
                    std::vector<TEntry> extra = {})
{
    // The header comes first, then Data at offset 8, then the IFD. The IFD offset is made even
    // with one pad byte, as TIFF wants word-aligned offsets: 4 data bytes put the IFD at 12, and
    // 27 bytes put it at 36.
    std::string f = "II";
    Put16(f, 42);
    Put32(f, uint32_t(8 + data.size() + (data.size() & 1)));
    f += data;
    if (data.size() & 1)
        f += '\0';
    // The defaults make a single strip: StripOffsets is 8, RowsPerStrip equals the height and
    // StripByteCounts equals the data's length.
    std::vector<TEntry> e = {{256, 3, 1, uint32_t(w)},           {257, 3, 1, uint32_t(h)},
                             {258, 3, 1, uint32_t(bits)},        {259, 3, 1, uint32_t(compression)},
                             {262, 3, 1, uint32_t(photometric)}, {273, 4, 1, 8},
                             {277, 3, 1, uint32_t(spp)},         {278, 3, 1, uint32_t(h)},
                             {279, 4, 1, uint32_t(data.size())}};
    // An extra entry replaces the first entry with its tag, which includes extras appended earlier
    // in this loop, so a later extra with the same tag overrides an earlier one; otherwise it is
    // appended.
    for (const TEntry& x : extra) {
        auto it = std::find_if(e.begin(), e.end(), [&](const TEntry& y) { return y.Tag == x.Tag; });
        if (it != e.end())
            *it = x;
        else
            e.push_back(x);
    }
    // Entries given with Type 0 are dropped after the merge, which is how a test removes a default
    // tag such as StripByteCounts.
    e.erase(std::remove_if(e.begin(), e.end(), [](const TEntry& x) { return x.Type == 0; }), e.end());
    return f + Ifd(e, 0);
}

// Holds one read's state for TIFFReadStream: the bitmap, params and alpha mask it fills and the
// page count it reports. Use a fresh TRead for each read, since nothing resets Abort.
struct TRead {
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    TIEBitmap Bitmap;
    TIOParamsVals Params;
    std::unique_ptr<TIEMask> Alpha;
    int32_t Pages = 0;

    TRead()
    {
        // Read treats this flag as the failure signal and returns false once it is set.
        Progress.AbortFlag = &Abort;
        // LZW strips are decoded through the function held in the params, so every reader is given
        // TIFFLZWDecompress.
        Params.TIFF_LZWDECOMP = TIFFLZWDecompress;
    }
    // Page selects the IFD to decode, 0 being the first. Native sets ISNATIVEPIXELFORMAT, which
    // the multi-page test expects to keep each page's own pixel format instead of 24-bit RGB.
    bool Read(const std::string& bytes, int page = 0, bool native = false)
    {
        TStringStream s(bytes);
        Params.TIFF_IMAGEINDEX = page;
        Params.ISNATIVEPIXELFORMAT = native;
        TIFFReadStream(&Bitmap, s, Pages, &Params, Progress, false, Alpha, false, true, false);
        return !Abort.load();
    }
};

// libtiff's reading of a file, as RGB bytes.
std::string LibTIFF(const std::string& dir, const std::string& bytes)
{
    // The old rgba.tif is removed first. If tiff2rgba then fails, convert finds no file and the
    // result is empty instead of an earlier call's pixels.
    WriteWhole(dir + "/in.tif", bytes);
    std::remove((dir + "/rgba.tif").c_str());
    // tiff2rgba decodes through libtiff into an uncompressed RGBA file. convert then drops the
    // alpha and prints raw 8-bit RGB, three bytes per pixel with rows top to bottom, the layout
    // the tests compare with BitmapBytes.
    CommandOutput("/usr/bin/tiff2rgba -c none " + dir + "/in.tif " + dir + "/rgba.tif 2>/dev/null");
    return CommandOutput("/usr/bin/convert " + dir + "/rgba.tif -alpha off -depth 8 rgb:- 2>/dev/null");
}

// Random bilevel rows in the encoders' polarity (1 black), in runs.
std::vector<uint8_t> RandomBilevel(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    // Rows are padded to whole bytes, most significant bit first: a width of 203 gives 26 bytes
    // per row and five unused bits.
    const int rb = (w + 7) / 8;
    std::vector<uint8_t> img(size_t(rb) * h, 0);
    for (int y = 0; y < h; ++y) {
        // Each row starts with a random colour, then the colours alternate run by run.
        bool black = rng() & 1;
        for (int x = 0; x < w;) {
            // One run in four draws its length from 1..300 and the rest from 1..12, so both short
            // runs and runs of 64 or more, which need makeup codes, occur.
            const int run = 1 + int(rng() % (rng() % 4 == 0 ? 300 : 12));
            for (int k = 0; k < run && x < w; ++k, ++x)
                if (black)
                    img[size_t(y) * rb + x / 8] |= uint8_t(0x80 >> (x % 8));
            black = !black;
        }
        if (y > 0 && rng() % 3 == 0)  // rows like the one above, for the vertical codes
            std::memcpy(&img[size_t(y) * rb], &img[size_t(y - 1) * rb], size_t(rb));
    }
    return img;
}

// --- LZW --------------------------------------------------------------------------

std::string LZWEncode(const std::vector<uint8_t>& data, size_t step)
{
    // The coder's state lives in h between calls. The data goes in pieces of step bytes with a
    // shorter last piece: 60000 bytes with a step of 123 make 488 calls, the last of 99 bytes.
    TStringStream out;
    void* h = nullptr;
    for (size_t at = 0; at < data.size(); at += step)
        TIFFLZWCompress(data.data() + at, int32_t(std::min(step, data.size() - at)), out, h);
    // The call with no data ends the stream, and the output is read only after it.
    TIFFLZWCompress(nullptr, 0, out, h);
    return out.DataString();
}

// Each call asks for chunk decoded bytes from the whole coded input, keeping its place in h. A
// null return stops the loop, so a cut or bad stream yields a shorter result rather than an
// endless loop.
std::vector<uint8_t> LZWDecode(const std::string& coded, size_t total, size_t chunk)
{
    std::vector<uint8_t> in(coded.begin(), coded.end()), out;
    void* h = nullptr;
    while (out.size() < total) {
        const uint8_t* p = TIFFLZWDecompress(in.data(), int32_t(chunk), int32_t(in.size()), h);
        if (!p)
            break;
        // The last chunk is trimmed to what is still wanted: a total of 60000 with a chunk of 123
        // takes 99 bytes from the 488th call.
        out.insert(out.end(), p, p + std::min(chunk, total - out.size()));
    }
    // The closing call with no input ends the decoder state in h, including after a null return.
    TIFFLZWDecompress(nullptr, 0, 0, h);
    return out;
}

TEST(TIFFLZW, RowByRowOrAtOnceGivesOneStreamThatDecodesBack)
{
    std::mt19937 rng(3);
    std::vector<uint8_t> data(60000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i % 7 == 0 ? rng() : (i / 50) & 0x3F);  // many strings: clears and every width
    // One call over all 60000 bytes gives the reference stream. Feeding 123-byte pieces must
    // produce the same bytes, so the encoder's state has to carry across calls.
    const std::string once = LZWEncode(data, data.size());
    EXPECT_EQ(LZWEncode(data, 123), once);
    // Decoding in chunks of 123 bytes and of 1 byte makes strings span chunk boundaries, and each
    // chunk must resume where the last stopped.
    EXPECT_EQ(LZWDecode(once, data.size(), 123), data);
    EXPECT_EQ(LZWDecode(once, data.size(), 1), data);
    // A run of one byte meets codes equal to the table count.
    const std::vector<uint8_t> run(64, 0x41);
    EXPECT_EQ(LZWDecode(LZWEncode(run, 8), run.size(), 8), run);
    // Megabytes between two clears: strings whose bytes left the decoder's
    // window are rebuilt from their chains.
    std::vector<uint8_t> flat(9 << 20, 0);
    // A single 1 at the 5 MiB mark breaks the zero run. Decoding the 9 MiB in chunks of 4000 takes
    // 2360 calls.
    flat[5 << 20] = 1;
    EXPECT_EQ(LZWDecode(LZWEncode(flat, flat.size()), flat.size(), 4000), flat);
}

TEST(TIFFLZW, DecoderStopsAtTheStripsEndAndRefusesBadCodes)
{
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31 / 7);
    std::string coded = LZWEncode(data, data.size());
    coded.resize(coded.size() / 2);  // cut: the end of the data acts as EndOfInformation
    const std::vector<uint8_t> half = LZWDecode(coded, data.size(), 100);
    EXPECT_FALSE(half.empty());
    // Only the front of the data is compared, because how much the cut stream yields depends on
    // where the cut falls.
    EXPECT_TRUE(std::equal(half.begin(), half.begin() + 1000, data.begin()));
    // Clear, then a code far beyond the table.
    const std::vector<uint8_t> bad = {0x80, 0x1F, 0xF0, 0x00};
    void* h = nullptr;
    // A null return is the refusal, and the handle still gets the closing call that follows.
    EXPECT_EQ(TIFFLZWDecompress(bad.data(), 4, int32_t(bad.size()), h), nullptr);
    TIFFLZWDecompress(nullptr, 0, 0, h);
}

TEST(TIFFLZW, LibTIFFReadsOurStripsWithAndWithoutPredictor)
{
    TScratchDir dir;
    // Each row is a grey ramp, (x * x / 7 + 3 y) mod 256.
    const int w = 300, h = 40;
    std::string grey;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey += char((x * x / 7 + y * 3) & 255);
    std::vector<uint8_t> rows(grey.begin(), grey.end());
    // One encoder call per 300-byte row, and all 40 rows end in a single strip.
    const std::string coded = LZWEncode(rows, size_t(w));
    TRead r;
    // An 8-bit grey page with one sample, compression 5 (LZW) and photometric 1 (BlackIsZero).
    // Each grey byte should come back as three equal RGB bytes.
    const std::string file = OnePage(w, h, 8, 1, 5, 1, coded);
    ASSERT_TRUE(r.Read(file));
    std::string expected;
    for (char c : grey)
        expected.append(3, c);
    // libtiff and this reader must both give the same expected grey.
    EXPECT_EQ(LibTIFF(dir.Path(), file), expected);
    EXPECT_EQ(BitmapBytes(r.Bitmap), expected);
}

// --- CCITT ------------------------------------------------------------------------

TEST(CCITT, BlackRunOf3000TakesTwoMakeupCodesAndATerminatingCode)
{
    const int w = 3001;
    // Pixel 0 stays white and pixels 1 to 3000 are set, so the row is one white run of 1 followed
    // by one black run of 3000.
    std::vector<uint8_t> row((w + 7) / 8, 0);
    for (int x = 1; x < w; ++x)
        row[x / 8] |= uint8_t(0x80 >> (x % 8));
    std::vector<uint8_t> buf;
    int64_t bits = 0;
    // The codes go into buf with the first bit in the top bit of each byte, and bits receives
    // their count.
    _CCITTHuffmanPutLine(row.data(), w, buf, bits);
    // white 1 (000111), black 2560 (000000011111), 384 (000000110100), 56 (000000101000)
    const std::string expected = "000111000000011111000000110100000000101000";
    std::string got;
    // Bit i is read from byte i / 8 at bit position 7 - i % 8.
    for (int64_t i = 0; i < bits; ++i)
        got += (buf[size_t(i / 8)] >> (7 - i % 8) & 1) ? '1' : '0';
    EXPECT_EQ(got, expected);
}

// Our encoders' strips in a TIFF: libtiff reads them as we do, and our
// decoders give back the rows.
TEST(CCITT, EveryEncoderAndFillOrderAgreesWithLibTIFF)
{
    TScratchDir dir;
    const int w = 203, h = 37;
    const int rb = (w + 7) / 8;
    const std::vector<uint8_t> img = RandomBilevel(w, h, 11);
    std::string expected;
    // A set bit is black in the encoders' polarity, so it becomes 00 00 00, and a clear bit
    // becomes FF FF FF.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            expected.append(3, (img[size_t(y) * rb + x / 8] >> (7 - x % 8) & 1) ? '\0' : '\xFF');
    struct TCase {
        const char* Name;
        int Compression;
        int T4Options;
    };
    for (const TCase c : {TCase{"modified Huffman", 2, 0}, TCase{"G3 1D", 3, 0}, TCase{"G3 2D", 3, 1},
                          TCase{"G4", 4, 0}})
        for (const int fillOrder : {1, 2}) {
            SCOPED_TRACE(std::string(c.Name) + " fill order " + std::to_string(fillOrder));
            TStringStream s;
            std::atomic<bool> abort{false};
            // Pending and pendingBits carry the unfinished byte from one G3 or G4 call to the
            // next. Ref is the reference line the 2D coders keep between rows.
            uint8_t pending = 0;
            int32_t pendingBits = 0;
            std::vector<uint8_t> ref;
            // The loop runs once past the last row. The G3 and G4 coders get a null row, which
            // ends their strip with the pending bits. CCITTHuffmanPutLine takes no pending state,
            // so it gets no such call.
            for (int y = 0; y <= h; ++y) {
                const uint8_t* row = y < h ? &img[size_t(y) * rb] : nullptr;
                if (c.Compression == 2) {
                    if (row)
                        CCITTHuffmanPutLine(row, w, s, &abort, fillOrder);
                } else if (c.Compression == 3 && !c.T4Options) {
                    CCITTHuffmanPutLineG3(row, w, s, pending, pendingBits, &abort, fillOrder, true);
                } else if (c.Compression == 3) {
                    CCITTHuffmanPutLineG32D(row, w, s, pending, pendingBits, ref, &abort, fillOrder);
                } else {
                    CCITTHuffmanPutLineG4(row, w, s, pending, pendingBits, ref, &abort, fillOrder);
                }
            }
            ASSERT_FALSE(abort.load());
            // FillOrder 2 stores each byte's bits least significant first, and T4Options with bit
            // 0 set means G3 2D coding.
            std::vector<TEntry> extra = {{266, 3, 1, uint32_t(fillOrder)}};
            if (c.Compression == 3)
                extra.push_back({292, 4, 1, uint32_t(c.T4Options)});
            // Photometric 0 (WhiteIsZero) makes a set bit black, matching the encoders' polarity.
            const std::string file = OnePage(w, h, 1, 1, c.Compression, 0, s.DataString(), extra);
            EXPECT_EQ(LibTIFF(dir.Path(), file), expected);
            TRead r;
            ASSERT_TRUE(r.Read(file));
            EXPECT_EQ(BitmapBytes(r.Bitmap), expected);
        }
}

TEST(CCITT, MidLineEOLInBlackFillsTheRowAndTheNextLineStartsThere)
{
    // G3 2D against a white line: EOL, tag 0, horizontal (white 2, black 3),
    // vertical b1 - 3 (to black), then an EOL: the rest of the row is black;
    // the second line (tag 1, white 8) starts at that EOL.
    const std::string bits = "000000000001" "0" "001" "0111" "10" "0000010" "000000000001" "1" "10011" "000";
    // The bit string is packed with its first bit at the top of each byte, the order fill order 1
    // reads.
    std::vector<uint8_t> data((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            data[i / 8] |= uint8_t(0x80 >> (i % 8));
    const int w = 8;
    // In the decoder's rows a set bit is white, so a ref of 0xFF is the all-white reference line.
    uint8_t row = 0, ref = 0xFF;
    // Decodes one line from bit position 0 into row, updates ref to that line, and returns the bit
    // position where the next line starts.
    int64_t p = CCITT3_2D_GetLine(&row, data.data(), int64_t(data.size()), w, &ref, 0, 1, true);
    EXPECT_EQ(row, 0xC0);  // two white, then black to the end
    // The 29 bits are EOL 12, tag 1, horizontal 3, white 2 in 4 bits, black 3 in 2 bits and
    // vertical 7; the second EOL begins there.
    EXPECT_EQ(p, 12 + 1 + 3 + 4 + 2 + 7);
    // The decoded line becomes the reference line for the next 2D line.
    EXPECT_EQ(ref, 0xC0);
    // Starting at the returned position, the second EOL is followed by tag 1, which selects 1D
    // coding, and white 8 fills the row.
    p = CCITT3_2D_GetLine(&row, data.data(), int64_t(data.size()), w, &ref, p, 1, true);
    EXPECT_EQ(row, 0xFF);
}

TEST(CCITT, CorruptCodesStayInsideTheRowAndTheData)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        // Widths run from 1 to 70 and the data from 1 to 40 bytes.
        const int w = 1 + int(rng() % 70);
        std::vector<uint8_t> data(1 + rng() % 40);
        for (uint8_t& b : data)
            b = uint8_t(rng() % 2 ? rng() : (rng() % 2 ? 0x02 : 0x06));  // many vertical codes
        // The reference line is filled with one random byte.
        std::vector<uint8_t> row((w + 7) / 8), ref((w + 7) / 8, uint8_t(rng()));
        int64_t p = 0;
        // Twenty lines are decoded in a row, each starting where the last stopped, so the position
        // soon runs past the data. Fill order alternates between 1 and 2, and every third round
        // passes true as the last argument.
        for (int i = 0; i < 20; ++i)
            p = CCITT3_2D_GetLine(row.data(), data.data(), int64_t(data.size()), w, ref.data(), p, 1 + round % 2,
                                  round % 3 == 0);
        // The test has no expectations. It passes when both decoders return for every position
        // without a crash.
        p = 0;
        for (int i = 0; i < 20; ++i)
            p = _CCITTHuffmanGetLine(row.data(), data.data(), int64_t(data.size()), w, p, 1);
    }
}

// --- container --------------------------------------------------------------------

const std::string kPixels("\x00\x55\xAA\xFF", 4);
// Tags of a 2 x 2 8-bit grey page whose four bytes sit at offset 8, where Chain writes kPixels.
const std::vector<TEntry> kGreyTags = {{256, 3, 1, 2}, {257, 3, 1, 2}, {258, 3, 1, 8}, {259, 3, 1, 1},
                                       {262, 3, 1, 1}, {273, 4, 1, 8}, {277, 3, 1, 1}, {278, 3, 1, 2},
                                       {279, 4, 1, 4}};

// Two or three grey pages chained as Links says (offsets of IFD k).
std::string Chain(const std::vector<int>& links)
{
    // The header points at 12, just after the four pixel bytes.
    std::string f = "II";
    Put16(f, 42);
    Put32(f, 12);
    f += kPixels;
    // Every IFD has the same 114 bytes, so IFD k lies at 12 + 114 k. A negative link ends the
    // chain with offset 0. For example, {1, 0} links 12 to 126 and 126 back to 12.
    const uint32_t ifdSize = uint32_t(Ifd(kGreyTags, 0).size());
    for (size_t k = 0; k < links.size(); ++k)
        f += Ifd(kGreyTags, links[k] < 0 ? 0 : uint32_t(12 + links[k] * ifdSize));
    return f;
}

TEST(TIFFContainer, ChainsThatLoopBackFailInReadingAndCounting)
{
    struct TCase {
        const char* Name;
        std::vector<int> Links;
        int Pages;
        bool Fails;
    };
    // A link to the IFD itself counts as one page and reads. Loops through two or more IFDs count
    // 0 pages, fail the read and set ChainError.
    for (const TCase& c : {TCase{"ends", {1, 2, -1}, 3, false}, TCase{"points at itself", {0}, 1, false},
                           TCase{"two-IFD cycle", {1, 0}, 0, true}, TCase{"back to the first", {1, 2, 0}, 0, true}}) {
        SCOPED_TRACE(c.Name);
        const std::string f = Chain(c.Links);
        TStringStream s(f);
        EXPECT_EQ(_EnumTIFFImStream(s), c.Pages);
        TRead r;
        EXPECT_EQ(r.Read(f, 0), !c.Fails);
        if (!c.Fails) {
            EXPECT_EQ(r.Pages, c.Pages);
        }
        TTIFFEnv env;
        int32_t n = 0;
        TStringStream s2(f);
        // With page -1 only the walk's ChainError is checked.
        TIFFLoadTags(s2, n, -1, env);
        EXPECT_EQ(env.ChainError, c.Fails);
    }
}

TEST(TIFFContainer, PageBeyondTheLastCountsWithoutFailing)
{
    TRead r;
    // Page 5 of three: the read succeeds, reports 3 pages and leaves the bitmap empty.
    EXPECT_TRUE(r.Read(Chain({1, 2, -1}), 5));
    EXPECT_EQ(r.Pages, 3);
    EXPECT_TRUE(r.Bitmap.IsEmpty());
}

TEST(TIFFContainer, CountsAndOffsetsBeyondTheFileReadNothing)
{
    // StripOffsets claiming 2^28 values, a ColorMap and a string past the end.
    const std::string f = OnePage(2, 2, 8, 1, 1, 1, kPixels,
                                  {{273, 4, 0x10000000, 8}, {270, 2, 0xFFFFFF00u, 100}, {320, 3, 0x40000000, 8}});
    // The file is 150 bytes. Its 2^28 LONG strip offsets would need 1 GiB, the ImageDescription
    // count is close to 2^32 at offset 100, and the ColorMap asks for 2^30 SHORTs.
    TStringStream s(f);
    TTIFFEnv env;
    int32_t n = 0;
    ASSERT_TRUE(TIFFLoadTags(s, n, 0, env));
    std::vector<int32_t> v;
    // Each reader gives nothing for a range that does not fit in the file.
    EXPECT_EQ(TIFFReadArrayIntegers(env, v, 273), 0);
    EXPECT_TRUE(TIFFReadRawData(env, 320).empty());
    EXPECT_EQ(TIFFReadString(env, 270), "");
    TRead r;
    r.Read(f);  // nothing to decode, and no allocation for it
    EXPECT_EQ(r.Params.WIDTH, 2);
}

TEST(TIFFContainer, ValuesInEitherByteOrder)
{
    // PageNumber 3 of 10 as two SHORTs of an "MM" file, inline "abc\0",
    // XResolution 118 per centimetre, G3 with T4Options 1.
    std::string f = "MM";
    // A big-endian header with magic 42 and the IFD at 16.
    f += std::string("\x00\x2A\x00\x00\x00\x10", 6);
    f += std::string("\x00\x00\x00\x76\x00\x00\x00\x01", 8);  // 118/1 at offset 8
    // Big-endian writers for the entry count, tags, types and counts. The value fields are written
    // as literal bytes, where a SHORT fills the first two.
    auto be16 = [](std::string& s, uint32_t v) { s += char(v >> 8); s += char(v & 0xFF); };
    auto be32 = [&](std::string& s, uint32_t v) { be16(s, v >> 16); be16(s, v & 0xFFFF); };
    struct TBE {
        uint16_t Tag, Type;
        uint32_t Count;
        std::string Value;
    };
    // There is no BitsPerSample and no PhotometricInterpretation, so the page is bilevel by TIFF's
    // default of one bit per sample.
    const std::vector<TBE> e = {
        {256, 3, 1, std::string("\x00\x08\x00\x00", 4)}, {257, 3, 1, std::string("\x00\x01\x00\x00", 4)},
        {259, 3, 1, std::string("\x00\x03\x00\x00", 4)}, {269, 2, 4, std::string("abc\0", 4)},
        {282, 5, 1, std::string("\x00\x00\x00\x08", 4)}, {292, 4, 1, std::string("\x00\x00\x00\x01", 4)},
        {296, 3, 1, std::string("\x00\x03\x00\x00", 4)}, {297, 3, 2, std::string("\x00\x03\x00\x0A", 4)}};
    be16(f, uint32_t(e.size()));
    for (const TBE& x : e) {
        be16(f, x.Tag);
        be16(f, x.Type);
        be32(f, x.Count);
        f += x.Value;
    }
    be32(f, 0);
    TRead r;
    TStringStream s(f);
    // No bitmap is passed, and only the params the IFD fills are checked.
    TIFFReadStream(nullptr, s, r.Pages, &r.Params, r.Progress, true, r.Alpha, false, false, false);
    EXPECT_FALSE(r.Abort.load());
    EXPECT_EQ(r.Params.TIFF_PAGENUMBER, 3);
    EXPECT_EQ(r.Params.TIFF_PAGECOUNT, 10);
    // The ASCII count of 4 keeps the terminating zero in the string.
    EXPECT_EQ(r.Params.TIFF_DOCUMENTNAME, std::string("abc\0", 4));
    // ResolutionUnit 3 means centimetres: 118 per cm times 2.54 is 299.72, which is stored as 299.
    EXPECT_EQ(r.Params.DPIX, 299);
    EXPECT_EQ(r.Params.TIFF_COMPRESSION, ioTIFF_G3FAX2D);
    EXPECT_EQ(r.Params.TIFF_PHOTOMETINTEPRET, ioTIFF_WHITEISZERO);  // bilevel without photometric
}

TEST(TIFFContainer, MakerNoteWithAnUnknownTypeIsDropped)
{
    // EXIF IFD at 40 with a maker note (UNDEFINED, 2 + 12 bytes at 60).
    auto makerNote = [](uint16_t type) {
        // The maker note is itself a small IFD of 2 + 12 bytes with no next link: one entry, tag
        // 1, of the given type, with count 1 and value 7.
        std::string m;
        Put16(m, 1);
        Put16(m, 1);
        Put16(m, type);
        Put32(m, 1);
        Put32(m, 7);
        return m;
    };
    for (const uint16_t type : {uint16_t(3), uint16_t(13)}) {
        std::string data = kPixels + std::string(40, '\0');  // the EXIF IFD at offset 52
        // Data starts at offset 8, so the EXIF IFD after the 44 bytes of pixels and zeros lands at
        // 52. That IFD is 18 bytes, which puts the maker note at 70, the offset its entry names.
        std::string exif = Ifd({{37500, 7, 14, 8 + 44 + 18}}, 0);
        data += exif + makerNote(type);
        TRead r;
        // Tag 34665 points at the EXIF IFD. StripByteCounts is set back to 4 so the strip covers
        // only the pixels and not the EXIF bytes in Data.
        ASSERT_TRUE(r.Read(OnePage(2, 2, 8, 1, 1, 1, data, {{34665, 4, 1, 8 + 44}, {279, 4, 1, 4}})));
        EXPECT_TRUE(r.Params.EXIF_HASEXIF);
        // With a SHORT entry the maker note's one tag is kept, and with type 13 none is kept.
        EXPECT_EQ(r.Params.EXIF_TAGS->GetTagsCount(), type == 3 ? 1 : 0);
    }
}

// --- strips and tiles --------------------------------------------------------------

TEST(TIFFDecoder, TilesNeedBothSizesAndStayInTheirGrid)
{
    // 2 x 2 grey page in one 16 x 16 tile; TileOffsets lists it three times.
    const std::string tile(256, '\x80');
    // The Type 0 entries remove the strip tags, so the page becomes one 16 x 16 tile of 256 bytes.
    // TileOffsets gets a count of 3, and its value is patched below.
    const std::vector<TEntry> tiled = {{273, 0, 0, 0}, {278, 0, 0, 0}, {279, 0, 0, 0}, {322, 3, 1, 16},
                                       {323, 3, 1, 16}, {324, 4, 3, 0}, {325, 4, 1, 256}};
    std::string f = OnePage(2, 2, 8, 1, 1, 1, tile, tiled);
    // The three offsets: an array placed after the IFD.
    const uint32_t arrayAt = uint32_t(f.size());
    Put32(f, 8);
    Put32(f, 8);
    Put32(f, 8);
    // These are the first eight bytes of the TileOffsets entry as Ifd writes them: tag 324, type
    // LONG, count 3. The four bytes after them get the array's offset in host byte order.
    const std::string key = std::string("\x44\x01\x04\x00\x03\x00\x00\x00", 8);
    const size_t pos = f.find(key);
    ASSERT_NE(pos, std::string::npos);
    std::memcpy(&f[pos + 8], &arrayAt, 4);
    // A 2 x 2 page needs a single tile, so only the first of the three offsets lies inside the
    // grid.
    TRead ok;
    ASSERT_TRUE(ok.Read(f));
    EXPECT_EQ(ok.Bitmap.GetWidth(), 2);
    EXPECT_EQ(ok.Bitmap.GetPixels(1, 1).g, 0x80);

    // The pushed entry replaces the tile size of 16 added earlier in the same merge, so each case
    // sets TileWidth or TileLength to 0.
    for (const uint32_t zero : {322u, 323u}) {
        std::vector<TEntry> bad = tiled;
        bad.push_back({uint16_t(zero), 3, 1, 0});
        TRead r;
        EXPECT_FALSE(r.Read(OnePage(2, 2, 8, 1, 1, 1, tile, bad))) << zero;
    }
}

TEST(TIFFDecoder, PalettePageWithoutColorMapOrUnknownCompressionFails)
{
    TRead palette, deflate;
    // A palette page (photometric 3) without a ColorMap, and a page with compression 8; both reads
    // are expected to fail.
    EXPECT_FALSE(palette.Read(OnePage(2, 2, 8, 1, 1, 3, kPixels)));
    EXPECT_FALSE(deflate.Read(OnePage(2, 2, 8, 1, 8, 1, kPixels)));
}

TEST(TIFFDecoder, OrientationIsAppliedWhenAsked)
{
    // Orientation 3 turns the page by 180 degrees, so the rows 00 55 / AA FF become FF AA / 55 00.
    const std::string f = OnePage(2, 2, 8, 1, 1, 1, kPixels, {{274, 3, 1, 3}});
    TRead asIs, upright;
    upright.Params.TIFF_ENABLEADJUSTORIENTATION = true;
    ASSERT_TRUE(asIs.Read(f));
    ASSERT_TRUE(upright.Read(f));
    // Without TIFF_ENABLEADJUSTORIENTATION the tag is reported but the pixels stay as stored.
    EXPECT_EQ(asIs.Params.TIFF_ORIENTATION, 3);
    EXPECT_EQ(asIs.Bitmap.GetPixels(0, 0).g, 0x00);
    EXPECT_EQ(upright.Bitmap.GetPixels(0, 0).g, 0xFF);  // turned by 180 degrees
    EXPECT_EQ(upright.Bitmap.GetPixels(1, 0).g, 0xAA);
}

TEST(TIFFDecoder, OrientationTurnsTheAlphaWithThePage)
{
    // Two RGBA pixels, mirrored left to right by orientation 2.
    const std::string rgba("\x0A\x14\x1E\x32\x28\x32\x3C\xC8", 8);
    TRead r;
    r.Params.TIFF_ENABLEADJUSTORIENTATION = true;
    // Photometric 2 with four samples and ExtraSamples 2 (unassociated alpha), so the fourth byte
    // goes to the alpha mask. Orientation 2 swaps the two pixels, colours and alpha alike.
    ASSERT_TRUE(r.Read(OnePage(2, 1, 8, 4, 1, 2, rgba, {{274, 3, 1, 2}, {338, 3, 1, 2}})));
    ASSERT_TRUE(r.Alpha);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0).r, 0x28);
    EXPECT_EQ(r.Alpha->GetPixel(0, 0), 0xC8);
    EXPECT_EQ(r.Alpha->GetPixel(1, 0), 0x32);
}

TEST(TIFFDecoder, MissingStripByteCountsReadsToTheEnd)
{
    TRead r;
    // With StripByteCounts removed, the strip runs from offset 8 into the IFD bytes after it, but
    // a 2 x 2 page takes only the first four.
    ASSERT_TRUE(r.Read(OnePage(2, 2, 8, 1, 1, 1, kPixels, {{279, 0, 0, 0}})));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 1).g, 0xFF);
    EXPECT_EQ(r.Bitmap.GetPixels(1, 0).g, 0x55);
}

// Layouts the decoder does not draw fail the page instead of a picture of
// whatever the memory held.
TEST(TIFFDecoder, LayoutsNotDrawnFailThePage)
{
    struct TCase {
        const char* Name;
        int Bits, Samples, Photometric;
    };
    for (const TCase& c : {TCase{"2-bit grey", 2, 1, 1}, TCase{"16-bit CIE L*a*b*", 16, 3, 8},
                           TCase{"YCbCr without JPEG", 8, 3, 6}}) {
        // The data is sized for 4 x 4 pixels: 4 bytes of 2-bit grey, 96 bytes of 16-bit L*a*b*, or
        // 48 bytes of YCbCr.
        const std::string data(size_t(4 * 4 * c.Samples * c.Bits / 8), '\x55');
        TRead r;
        EXPECT_FALSE(r.Read(OnePage(4, 4, c.Bits, c.Samples, 1, c.Photometric, data))) << c.Name;
    }
}

TEST(TIFFDecoder, CIELabPageDecodesToSRGB)
{
    // L* 0..100 stored as 0..255, a* and b* signed bytes, the D65 white the
    // WhitePoint names; the colours expected are those of the CIE definitions
    // and sRGB. libtiff reads the same bytes alike where its display gamma
    // (a plain 2.4 power) meets sRGB's: at black and near white.
    struct TCase {
        uint8_t L;
        int8_t A, B;
        uint8_t R, G, Bl;
        bool LibTIFFAgrees;
    };
    const TCase cases[] = {
        {255, 0, 0, 255, 255, 255, true},    // white
        {0, 0, 0, 0, 0, 0, true},            // black
        {128, 0, 0, 119, 119, 119, false},   // L* 50.2: mid grey
        {255, -1, -1, 252, 255, 255, true},  // a* and b* read signed
        {255, -2, -2, 249, 255, 255, true},
        {136, 80, 67, 255, 2, 1, false},     // red
        {82, 79, -108, 0, 1, 255, false},    // blue
        {150, -40, -30, 0, 162, 193, false},
        {100, 60, -20, 166, 34, 126, false},
    };
    const int n = int(std::size(cases));
    std::string data;
    for (const TCase& c : cases) {
        // One pixel per case, with L, a* and b* as bytes: 9 pixels make 27 bytes, which puts the
        // IFD at 36 after one pad byte.
        data += char(c.L);
        data += char(c.A);
        data += char(c.B);
    }
    // Photometric 8 (CIE L*a*b*) and a WhitePoint entry of two RATIONALs, whose offset is patched
    // below.
    std::string f = OnePage(n, 1, 8, 3, 1, 8, data, {{318, 5, 2, 0}});
    // WhitePoint 0.3127, 0.329: two rationals placed after the IFD.
    const uint32_t whiteAt = uint32_t(f.size());
    for (uint32_t v : {3127u, 10000u, 3290u, 10000u})
        Put32(f, v);
    // Finds the WhitePoint entry by its tag 318, type RATIONAL and count 2, as Ifd writes them.
    const size_t pos = f.find(std::string("\x3E\x01\x05\x00\x02\x00\x00\x00", 8));
    ASSERT_NE(pos, std::string::npos);
    std::memcpy(&f[pos + 8], &whiteAt, 4);

    TRead r;
    ASSERT_TRUE(r.Read(f));
    ASSERT_EQ(r.Bitmap.GetWidth(), n);
    TScratchDir dir;
    const std::string libtiff = LibTIFF(dir.Path(), f);
    ASSERT_EQ(int(libtiff.size()), 3 * n);
    for (int i = 0; i < n; ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << int(c.L) << ", " << int(c.A) << ", " << int(c.B));
        const TRGB p = r.Bitmap.GetPixels(i, 0);
        EXPECT_EQ(int(p.r), c.R);
        EXPECT_EQ(int(p.g), c.G);
        EXPECT_EQ(int(p.b), c.Bl);
        // libtiff's bytes are compared only for the cases marked LibTIFFAgrees.
        if (c.LibTIFFAgrees) {
            EXPECT_EQ(libtiff.substr(size_t(3 * i), 3), std::string({char(c.R), char(c.G), char(c.Bl)}));
        }
    }
}

TEST(TIFFDecoder, PagesOfAMultiPageFileAndNativeFormats)
{
    TScratchDir dir;
    const std::string d = dir.Path();
    // Every page is a 40 x 30 gradient. The six files differ in colour type and depth, in the same
    // order as native below.
    const std::string im = "/usr/bin/convert -size 40x30 gradient:navy-gold -compress none ";
    CommandOutput(im + "-type TrueColor -depth 8 " + d + "/rgb.tif");
    CommandOutput(im + "-colorspace Gray -depth 16 " + d + "/g16.tif");
    CommandOutput(im + "-colors 100 -type Palette -depth 8 " + d + "/pal.tif");
    CommandOutput(im + "-colorspace CMYK -depth 8 " + d + "/cmyk.tif");
    CommandOutput(im + "-colorspace Gray -type Grayscale -depth 8 " + d + "/g8.tif");
    CommandOutput(im + "-depth 16 " + d + "/rgb16.tif");
    // tiffcp joins the six files into one LZW file of six pages.
    CommandOutput("/usr/bin/tiffcp -c lzw " + d + "/rgb.tif " + d + "/g16.tif " + d + "/pal.tif " + d + "/cmyk.tif " +
                  d + "/g8.tif " + d + "/rgb16.tif " + d + "/multi.tif");
    const std::string multi = ReadWhole(d + "/multi.tif");
    const TIEPixelFormat native[] = {ie24RGB, ie16g, ie8p, ieCMYK, ie8g, ie48RGB};
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        TRead single;
        ASSERT_TRUE(single.Read(multi, page));
        EXPECT_EQ(single.Pages, 6);
        // Without ISNATIVEPIXELFORMAT every page comes out as 24-bit RGB.
        EXPECT_EQ(single.Bitmap.GetPixelFormat(), ie24RGB);
        // tiffcp's file,page form copies that page alone. Each page read from the multi-page file
        // must equal the same page read on its own.
        CommandOutput("/usr/bin/tiffcp " + d + "/multi.tif," + std::to_string(page) + " " + d + "/one.tif");
        TRead alone;
        ASSERT_TRUE(alone.Read(ReadWhole(d + "/one.tif")));
        EXPECT_EQ(BitmapBytes(single.Bitmap), BitmapBytes(alone.Bitmap));
        TRead nat;
        ASSERT_TRUE(nat.Read(multi, page, true));
        EXPECT_EQ(nat.Bitmap.GetPixelFormat(), native[page]);
        // CMYK pages are checked by pixel format only.
        if (native[page] != ieCMYK) {
            EXPECT_EQ(BitmapBytes(nat.Bitmap), BitmapBytes(single.Bitmap));
        }
    }
}

TEST(TIFFDecoder, JpegStripsLeaveTheCallersRecordWithThePagesSize)
{
    TScratchDir dir;
    const std::string d = dir.Path();
    CommandOutput("/usr/bin/convert -size 64x50 gradient:red-blue -type TrueColor -depth 8 -compress none " + d + "/in.tif");
    // JPEG compression with 16 rows per strip, so the 50 rows make four strips, the last of 2
    // rows.
    CommandOutput("/usr/bin/tiffcp -c jpeg -r 16 " + d + "/in.tif " + d + "/jpeg.tif");
    TRead r;
    r.Params.DPIX = 1;
    ASSERT_TRUE(r.Read(ReadWhole(d + "/jpeg.tif")));
    EXPECT_EQ(r.Params.WIDTH, 64);
    EXPECT_EQ(r.Params.HEIGHT, 50);
    EXPECT_EQ(r.Bitmap.GetHeight(), 50);
    EXPECT_EQ(r.Params.TIFF_COMPRESSION, ioTIFF_JPEG);
    // Decoding the JPEG strips leaves no markers in the caller's params.
    EXPECT_EQ(r.Params.JPEG_MARKERS->GetCount(), 0);
}

}  // namespace
