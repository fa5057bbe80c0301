// The icon and cursor codec: the writer's directory and images at every
// depth read back, hand-made icons for the background rule of 1-bit images,
// header sizes, PNG images, the BMP fallback, cursors (hot spot, short colour
// tables), damaged files and short writes. The oracles (ImageMagick, Pillow)
// run through ieconvert.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/codecs/bmpfilt.h"
#include "imaging/codecs/icofilt.h"
#include "imaging/codecs/pngfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

// The progress record points at the flag in the same object, so a TRun is used where it is
// declared. The codecs report failure by raising that flag, and the helpers below treat a flag
// left false as success.
struct TRun {
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    TRun() { Progress.AbortFlag = &Abort; }
};

// Each int is truncated to a char, so headers can be spelled out byte by byte, including the zero
// bytes.
std::string Bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += char(b);
    return s;
}
// Low byte first: LE16(0x1234) gives 0x34 then 0x12.
std::string LE16(uint32_t v)
{
    return Bytes({int(v & 255), int((v >> 8) & 255)});
}
// Two LE16 halves, the low half first, give the four bytes in little-endian order.
std::string LE32(uint32_t v)
{
    return LE16(v & 0xFFFF) + LE16(v >> 16);
}
uint32_t GetLE32(const std::string& s, size_t at)
{
    // The top byte is widened to uint32_t before the 24-bit shift because a promoted uint8_t is an
    // int, and shifting a byte of 128 or more into bit 31 would overflow it.
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// A header and directory of one image at offset 22: width, height, colour
// count, then planes and bit count (icons) or the hot spot (cursors).
std::string Directory(int type, int w, int h, int colours, int field1, int field2, uint32_t size)
{
    // 6 header bytes (reserved 0, type, count 1) and one 16-byte entry put the image at offset 22,
    // which the entry's last field names. The width and height are single bytes, so callers pass 0
    // for 256.
    return LE16(0) + LE16(type) + LE16(1) + Bytes({w, h, colours, 0}) + LE16(field1) + LE16(field2) + LE32(size) +
           LE32(22);
}
std::string Info(int32_t w, int32_t h, int bits)
{
    // 4 + 4 + 4 + 2 + 2 + 24 = 40 bytes, matching the size field. An icon header counts the colour
    // rows and the AND rows, so callers pass twice the picture height, as in Info(8, 4, 1) for an
    // 8 x 2 image.
    return LE32(40) + LE32(uint32_t(w)) + LE32(uint32_t(h)) + LE16(1) + LE16(bits) + std::string(24, '\0');
}
std::string WithDirectory(int type, int w, int h, int colours, int field1, int field2, const std::string& image)
{
    // The entry's size field is taken from the image bytes, so hand-made images never need a size
    // worked out by hand.
    return Directory(type, w, h, colours, field1, field2, uint32_t(image.size())) + image;
}

bool ReadIcon(const std::string& data, TIEBitmap& b, TIOParamsVals& p, std::unique_ptr<TIEMask>& mask,
              bool cursor = false)
{
    // A fresh stream starts each read at position 0, where the header is.
    TStringStream s(data);
    TRun run;
    if (cursor)
        CURReadStream(s, &b, p, false, run.Progress, mask, false);
    else
        ICOReadStream(s, &b, p, false, run.Progress, mask, false);
    // Success rests only on the flag, so a read that fills nothing without raising it still
    // returns true, as the out-of-range index check relies on.
    return !run.Abort.load();
}

// 24 x 20 pixels of six colours, the right third transparent and the bottom
// row half transparent.
void Picture(TIEBitmap& b, int32_t w = 24, int32_t h = 20)
{
    const TRGB colours[6] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 255, 255}, {40, 80, 120}};
    b.Allocate(w, h, ie24RGB);
    TIEBitmap* a = b.GetAlphaChannel();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Colour index (x / 3 + y / 4) % 6 makes stripes three columns wide that shift every
            // four rows. For example, (7, 5) gives 2 + 1 = 3, which is {0, 255, 255}.
            b.SetPixels_ie24RGB(x, y, colours[(x / 3 + y / 4) % 6]);
            // At width 24 the transparent third starts at x = 16. At width 16 it starts at 2 * 16
            // / 3 = 10, the column the 4-bit test checks.
            a->SetPixels_ie8(x, y, x >= 2 * w / 3 ? 0 : y == h - 1 ? 128 : 255);
        }
    a->Full = false;
}

std::string Write(TIEBitmap& b, std::vector<TIOICOSize> sizes, std::vector<int32_t> bits, bool* aborted = nullptr)
{
    TIOParamsVals p;
    TStringStream s;
    TRun run;
    // The parameters are left at their defaults. sizes[i] and bits[i] describe image i.
    ICOWriteStream(s, &b, p, run.Progress, sizes, bits);
    if (aborted)
        *aborted = run.Abort.load();
    // The bytes come back even when the flag was raised.
    return s.DataString();
}

} // namespace

TEST(IcoCodec, DirectoryAndEveryDepthReadBack)
{
    TIEBitmap source;
    Picture(source);
    // Five depths at two sides each give ten images, written 32 then 16 for each depth.
    const std::vector<int32_t> depths = {1, 4, 8, 24, 32};
    std::vector<TIOICOSize> sizes;
    std::vector<int32_t> bits;
    for (int32_t d : depths)
        for (int32_t side : {32, 16}) {
            sizes.push_back({side, side});
            bits.push_back(d);
        }
    bool aborted = true;
    const std::string ico = Write(source, sizes, bits, &aborted);
    ASSERT_FALSE(aborted);
    ASSERT_EQ(ico.substr(0, 6), Bytes({0, 0, 1, 0, 10, 0}));
    // The first image follows the 6-byte header and ten 16-byte entries, at offset 166.
    uint32_t expectedOffset = 6 + 10 * 16;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string e = ico.substr(6 + 16 * i, 16);
        const int d = bits[i];
        const bool paletted = d <= 8;
        EXPECT_EQ(uint8_t(e[0]), sizes[i].cx) << i;
        EXPECT_EQ(uint8_t(e[1]), sizes[i].cy) << i;
        // For 8 bits, 1 << 8 = 256 does not fit the byte and is written as 255. Direct-colour
        // images give 0.
        EXPECT_EQ(uint8_t(e[2]), paletted ? std::min(1 << d, 255) : 0) << i;
        // Bytes 3 to 7 are the reserved byte, the planes and the bit count. Paletted entries leave
        // planes and bit count at 0, while 24 and 32 bits give planes 1 and the depth.
        EXPECT_EQ(e.substr(3, 5), paletted ? Bytes({0, 0, 0, 0, 0}) : Bytes({0, 1, 0, d, 0})) << i;
        EXPECT_EQ(GetLE32(e, 12), expectedOffset) << i;
        const uint32_t side = uint32_t(sizes[i].cx);
        // Rows are padded to 32 bits. For side 16 at 4 bits, a colour row is (64 + 31) / 32 * 4 =
        // 8 bytes, an AND row is 4 bytes, the table is 4 << 4 = 64 bytes, and the size is 40 + 64
        // + 12 * 16 = 296.
        const uint32_t row = (side * uint32_t(d) + 31) / 32 * 4, andRow = (side + 31) / 32 * 4;
        const uint32_t table = paletted ? 4u << d : 0;
        EXPECT_EQ(GetLE32(e, 8), 40 + table + (row + andRow) * side) << i;
        EXPECT_EQ(GetLE32(ico, expectedOffset + 8), 2 * side) << i;  // double height
        expectedOffset += GetLE32(e, 8);
    }
    // The images are packed back to back with nothing after the last one.
    EXPECT_EQ(expectedOffset, ico.size());

    TStringStream s(ico);
    EXPECT_EQ(_EnumICOImStream(s), 10);
    EXPECT_TRUE(ICOTryStream(s));
    EXPECT_FALSE(CURTryStream(s));
    // Checked after all three probes: enumerating and trying leave the stream where they found it.
    EXPECT_EQ(s.Position(), 0);
    for (int32_t i = 0; i < 10; ++i) {
        TIEBitmap b;
        TIOParamsVals p;
        p.ICO_IMAGEINDEX = i;
        std::unique_ptr<TIEMask> mask;
        ASSERT_TRUE(ReadIcon(ico, b, p, mask)) << i;
        const int32_t side = sizes[size_t(i)].cx;
        EXPECT_EQ(b.GetWidth(), side);
        EXPECT_EQ(b.GetHeight(), side);
        // Only the 1-bit images read back as ie1g; every other depth reads as 24-bit RGB.
        EXPECT_EQ(b.GetPixelFormat(), bits[size_t(i)] == 1 ? ie1g : ie24RGB);
        EXPECT_EQ(p.ICO_SIZETABLE[i].cx, side);
        EXPECT_EQ(p.ICO_BITCOUNTTABLE[i], bits[size_t(i)]);
        // 24-bit images are written with an empty AND mask; the others keep
        // the right third transparent, and 32 bits the half-transparent row
        // as it is.
        ASSERT_EQ(mask != nullptr, bits[size_t(i)] != 24) << i;
        if (mask) {
            EXPECT_EQ(mask->GetPixel(0, 0), 255) << i;
            EXPECT_EQ(mask->GetPixel(side - 1, 0), 0) << i;
            if (side == 32) {  // enlarged: the last row is the source's
                EXPECT_EQ(mask->GetPixel(0, side - 1), bits[size_t(i)] == 32 ? 128 : 0) << i;
            }
        }
    }
}

TEST(IcoCodec, FourBitColoursComeBackWithoutSwappedNeighbours)
{
    TIEBitmap source;
    Picture(source, 16, 16);
    const std::string ico = Write(source, {{16, 16}}, {4});
    TIEBitmap b;
    TIOParamsVals p;
    std::unique_ptr<TIEMask> mask;
    ASSERT_TRUE(ReadIcon(ico, b, p, mask));
    ASSERT_TRUE(mask);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Transparent columns (x >= 10) read back as the background colour, not the source's.
            // The loop stops before the half-transparent bottom row.
            const TRGB want = x >= 10 ? p.ICO_BACKGROUND : source.GetPixels_ie24RGB(x, y);
            const TRGB got = b.GetPixels_ie24RGB(x, y);
            EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << x << "," << y;
            EXPECT_EQ(mask->GetPixel(x, y), x >= 10 ? 0 : 255);
        }
    // Index 0 is black and kept for the transparent pixels.
    EXPECT_EQ(GetLE32(ico, 22 + 40), 0u);
    // 22 bytes of header and entry, 40 of info header and 64 of table (16 entries of 4) come
    // first. Rows are stored bottom-up at 8 bytes each, so the top row is the sixteenth, and byte
    // 5 holds pixels 10 and 11, both transparent.
    EXPECT_EQ(uint8_t(ico[22 + 40 + 64 + 15 * 8 + 5]), 0x00);  // top row, pixels 10 and 11
}

TEST(IcoCodec, OneBitTransparentPixelsFollowTheBackground)
{
    // 8 x 2: pixel 0 of each row transparent with XOR 0, pixel 1 transparent
    // with XOR 1, the rest opaque white.
    const std::string image = Info(8, 4, 1) + Bytes({0, 0, 0, 0, 255, 255, 255, 0}) + Bytes({0x7F, 0, 0, 0}) +
                              Bytes({0x7F, 0, 0, 0}) + Bytes({0xC0, 0, 0, 0}) + Bytes({0xC0, 0, 0, 0});
    // The table is black then white. Each XOR row 0x7F gives pixel 0 index 0 and the others index
    // 1. Each AND row 0xC0 makes pixels 0 and 1 transparent.
    const std::string ico = WithDirectory(1, 8, 2, 2, 1, 1, image);
    for (const TRGB back : {TRGB{255, 255, 255}, TRGB{0, 0, 0}}) {
        TIEBitmap b;
        TIOParamsVals p;
        p.ICO_BACKGROUND = back;
        std::unique_ptr<TIEMask> mask;
        ASSERT_TRUE(ReadIcon(ico, b, p, mask));
        ASSERT_EQ(b.GetPixelFormat(), ie1g);
        const bool white = back.r == 255;
        // With the white background and then the black one, the pixel with XOR 0 reads as the
        // background and the pixel with XOR 1 as its opposite.
        EXPECT_EQ(b.GetPixels_ie1g(0, 0), white);
        EXPECT_EQ(b.GetPixels_ie1g(1, 1), !white);
        EXPECT_TRUE(b.GetPixels_ie1g(2, 0));
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->GetPixel(0, 1), 0);
        EXPECT_EQ(mask->GetPixel(1, 0), 0);
        EXPECT_EQ(mask->GetPixel(2, 0), 255);
    }
}

TEST(IcoCodec, SizeFromTheHeader)
{
    struct TCase {
        int EntryW, EntryH;
        int32_t HeaderW, HeaderH;
        int32_t W, H;
    } cases[] = {
        {0, 0, 256, 512, 256, 256},  // 256 stored as 0
        {16, 16, 20, 40, 20, 20},    // a plausible header wins
        {16, 16, 4000, 40, 16, 16},  // an implausible one does not
    };
    for (const TCase& c : cases) {
        // A row is padded from the header width, but only the padded bytes of W pixels are copied
        // for each of H rows, so the data matches the size the reader should settle on.
        const std::string row((c.HeaderW * 3 + 3) / 4 * 4, '\x50');
        const int32_t h = c.H;
        std::string data;
        for (int32_t y = 0; y < h; ++y)
            data += row.substr(0, size_t(c.W * 3 + 3) / 4 * 4);
        // Colour count 0, planes 1 and 24 bits. No AND rows follow the colour rows.
        const std::string ico = WithDirectory(1, c.EntryW, c.EntryH, 0, 1, 24, Info(c.HeaderW, c.HeaderH, 24) + data);
        TIEBitmap b;
        TIOParamsVals p;
        std::unique_ptr<TIEMask> mask;
        ASSERT_TRUE(ReadIcon(ico, b, p, mask)) << c.HeaderW;
        EXPECT_EQ(b.GetWidth(), c.W);
        EXPECT_EQ(b.GetHeight(), c.H);
        EXPECT_FALSE(mask);
        // The size table reports the entry's byte (0 in the first case), not the size that was
        // read.
        EXPECT_EQ(p.ICO_SIZETABLE[0].cx, c.EntryW);
    }
}

TEST(IcoCodec, PngImagesDecodeThroughThePngCodec)
{
    TIEBitmap source;
    Picture(source, 256, 256);
    TStringStream png;
    {
        TIOParamsVals p;
        TRun run;
        TIEMask alpha;
        // The alpha channel goes to the PNG writer as a separate mask.
        source.GetAlphaChannel()->CopyToTIEMask(&alpha);
        WritePNGStream(png, &source, p, run.Progress, &alpha);
        ASSERT_FALSE(run.Abort.load());
    }
    // Read as a bitmap header this would claim 0x0A1A0A0D x 109 million.
    const std::string ico = WithDirectory(1, 0, 0, 0, 1, 32, png.DataString());
    TIEBitmap b;
    TIOParamsVals p;
    std::unique_ptr<TIEMask> mask;
    ASSERT_TRUE(ReadIcon(ico, b, p, mask));
    EXPECT_EQ(b.GetWidth(), 256);
    EXPECT_EQ(b.GetHeight(), 256);
    // PNG alpha returns as the mask, not as an alpha channel. (255, 0) lies in the transparent
    // third and (0, 255) in the half-transparent row.
    EXPECT_FALSE(b.GetHasAlphaChannel());
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetPixel(255, 0), 0);
    EXPECT_EQ(mask->GetPixel(0, 255), 128);
    EXPECT_EQ(p.ICO_BITCOUNTTABLE[0], 32);

    // An IHDR claiming 100000 x 100000 ends in the abort flag, not an allocation.
    std::string huge = png.DataString();
    // After the 8-byte signature, the 4-byte length and the 4-byte type, the IHDR data starts at
    // 16 with big-endian width and height.
    huge.replace(16, 8, Bytes({0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0}));
    // The CRC covers the type and the 13 data bytes (17 from offset 12) and is stored big-endian
    // at 29. Recomputing it leaves the size as the chunk's only fault.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17));
    huge.replace(29, 4, Bytes({int(crc >> 24), int((crc >> 16) & 255), int((crc >> 8) & 255), int(crc & 255)}));
    TIEBitmap h;
    EXPECT_FALSE(ReadIcon(WithDirectory(1, 0, 0, 0, 1, 32, huge), h, p, mask));
}

TEST(IcoCodec, BitmapFileFallbackAndCursorHotSpot)
{
    TIEBitmap source;
    Picture(source, 8, 6);
    source.RemoveAlphaChannel();
    TStringStream bmp;
    {
        TIOParamsVals p;
        TRun run;
        BMPWriteStream(bmp, &source, p, run.Progress);
    }
    TIEBitmap b;
    TIOParamsVals p;
    std::unique_ptr<TIEMask> mask;
    // A whole BMP file, with no icon directory, still reads through the icon reader.
    ASSERT_TRUE(ReadIcon(bmp.DataString(), b, p, mask));
    EXPECT_EQ(b.GetWidth(), 8);
    EXPECT_EQ(b.GetHeight(), 6);

    // An 8 x 1 cursor of 8 bits whose table has two entries: indices past it
    // read black instead of reaching past the table.
    const std::string image = Info(8, 2, 8) + Bytes({10, 20, 30, 0, 40, 50, 60, 0}) +
                              Bytes({0, 1, 2, 200, 255, 1, 0, 1}) + Bytes({0x01, 0, 0, 0});
    // Type 2, 8 x 1, colour count 2, hot spot 5 and 7. The table stores blue, green, red, so entry
    // 0 has red 30 and entry 1 has blue 40. Indices 2, 200 and 255 are past the table, and the AND
    // row 0x01 makes only the last pixel transparent.
    const std::string cur = WithDirectory(2, 8, 1, 2, 5, 7, image);
    TStringStream s(cur);
    EXPECT_TRUE(CURTryStream(s));
    EXPECT_FALSE(ICOTryStream(s));
    TIEBitmap c;
    TIOParamsVals cp;
    ASSERT_TRUE(ReadIcon(cur, c, cp, mask, true));
    EXPECT_EQ(cp.CUR_XHOTSPOT, 5);
    EXPECT_EQ(cp.CUR_YHOTSPOT, 7);
    EXPECT_EQ(cp.COLORMAPCOUNT, 2);
    const TRGB px[8] = {c.GetPixels_ie24RGB(0, 0), c.GetPixels_ie24RGB(1, 0), c.GetPixels_ie24RGB(2, 0),
                        c.GetPixels_ie24RGB(3, 0), c.GetPixels_ie24RGB(4, 0), c.GetPixels_ie24RGB(5, 0),
                        c.GetPixels_ie24RGB(6, 0), c.GetPixels_ie24RGB(7, 0)};
    EXPECT_EQ(px[0].r, 30);
    EXPECT_EQ(px[1].b, 40);
    // Summing the three channels checks one channel from each out-of-table pixel at once; all must
    // be zero.
    EXPECT_EQ(px[2].r + px[3].g + px[4].b, 0);
    // The last pixel is transparent under the white background; the mask is
    // kept.
    EXPECT_EQ(px[7].r, 255);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetPixel(7, 0), 0);
}

TEST(IcoCodec, DamagedFilesEndInTheAbortFlag)
{
    TIEBitmap source;
    Picture(source, 16, 16);
    const std::string ico = Write(source, {{16, 16}, {8, 8}}, {8, 4});
    // Every cut short of the whole file misses bytes the reader needs.
    for (size_t n = 0; n < ico.size(); ++n) {
        TIEBitmap b;
        TIOParamsVals p;
        // Image 1 is the last in the file, so every shorter prefix cuts bytes it needs.
        p.ICO_IMAGEINDEX = 1;
        std::unique_ptr<TIEMask> mask;
        ASSERT_FALSE(ReadIcon(ico.substr(0, n), b, p, mask)) << n;
    }
    // The first image's header is at 38; its entry leaves the size to it.
    std::string open = ico;
    // Entry bytes 6 and 7 are the first entry's width and height. With both 0, the damaged header
    // fields below reach the reader.
    open[6] = open[7] = 0;
    struct TCase {
        const char* What;
        size_t At;
        std::string Bytes;
    } cases[] = {
        {"offset past the end", 18, LE32(0x7FFFFFF0)},
        {"header size", 38, LE32(7)},
        {"huge header width", 38 + 4, LE32(0x40000000)},
        {"negative header height", 38 + 8, LE32(0xFFFFFF00)},
        {"bit count 0 and no colour count", 38 + 14, LE16(0)},
        {"bit count 99", 38 + 14, LE16(99)},
        {"not an icon", 2, LE16(7)},
    };
    for (const TCase& c : cases) {
        std::string bad = open;
        // Offset 18 is the first entry's offset field (6 + 12), offset 2 the type field, and 38 +
        // 14 the header's bit count. Byte 8 is that entry's colour count. Each case reads the
        // default image 0.
        bad.replace(c.At, c.Bytes.size(), c.Bytes);
        bad[6 + 2] = 0;  // no colour count either
        TIEBitmap b;
        TIOParamsVals p;
        std::unique_ptr<TIEMask> mask;
        EXPECT_FALSE(ReadIcon(bad, b, p, mask)) << c.What;
    }
    // An index outside the directory changes nothing and is no failure.
    TIEBitmap b;
    TIOParamsVals p;
    p.ICO_IMAGEINDEX = 2;
    std::unique_ptr<TIEMask> mask;
    // Index 2 is past the two entries: no flag, and the bitmap stays empty.
    EXPECT_TRUE(ReadIcon(ico, b, p, mask));
    EXPECT_TRUE(b.IsEmpty());
}

TEST(IcoCodec, ShortWritesAndMissingSizesSetTheAbortFlag)
{
    class TShortStream : public TMemoryStream {
    public:
        explicit TShortStream(int64_t limit) : Limit(limit) {}
        // Only the bytes up to Limit in all are stored, and the count stored is returned. With
        // limit 100 and 80 bytes held, a write of 50 stores 20. The max with 0 keeps the count
        // from going negative once the stream is full.
        int64_t Write(const void* Buffer, int64_t Count) override
        {
            return TMemoryStream::Write(Buffer, std::max<int64_t>(0, std::min(Count, Limit - Size())));
        }
        int64_t Limit;
    };
    TIEBitmap source;
    Picture(source, 64, 64);
    // Each limit falls before the end of the first image's 64 * 64 * 4 = 16384 bytes of pixels, so
    // each write comes up short.
    for (int64_t limit : {3, 100, 5000}) {
        TShortStream s(limit);
        TIOParamsVals p;
        TRun run;
        const TIOICOSize sizes[] = {{64, 64}, {32, 32}};
        const int32_t bits[] = {32, 8};
        ICOWriteStream(s, &source, p, run.Progress, sizes, bits);
        EXPECT_TRUE(run.Abort.load()) << limit;
    }
    bool aborted = false;
    // An empty size list, and then a zero width, each raise the flag.
    Write(source, {}, {}, &aborted);
    EXPECT_TRUE(aborted);
    Write(source, {{0, 16}}, {8}, &aborted);
    EXPECT_TRUE(aborted);
}

TEST(IcoCodec, PreparedBitmapsIntoAFile)
{
    TIEBitmap colour, mono;
    Picture(colour, 24, 24);
    mono.Allocate(16, 16, ie1g);
    mono.Fill(1);
    TIOParamsVals eight;
    // One 8-bit sample asks for a paletted image. The monochrome bitmap gets no parameters.
    eight.SAMPLESPERPIXEL = 1;
    eight.BITSPERSAMPLE = 8;
    const TIEICOImageSource images[] = {{&colour, &eight}, {&mono, nullptr}};
    // The process id keeps concurrent runs from sharing the directory.
    const std::string dir = std::filesystem::temp_directory_path() / ("dc-ico-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/two.ico";
    ASSERT_TRUE(IEWriteICOImages(file, images));
    EXPECT_EQ(EnumICOIm(file), 2);
    TFileStream f(file, fmOpenRead);
    std::string bytes(size_t(f.Size()), '\0');
    f.Read(bytes.data(), f.Size());
    // The entries read 24 x 24 with the 256-colour count written as 255, and 16 x 16 with 2
    // colours.
    EXPECT_EQ(bytes.substr(6, 4), Bytes({24, 24, 255, 0}));
    EXPECT_EQ(bytes.substr(22, 4), Bytes({16, 16, 2, 0}));
    // A prepared 8-bit image has 256 quantized colours and no transparent
    // index, but its AND mask.
    TIEBitmap b;
    TIOParamsVals p;
    std::unique_ptr<TIEMask> mask;
    ASSERT_TRUE(ReadIcon(bytes, b, p, mask));
    EXPECT_EQ(p.COLORMAPCOUNT, 256);
    ASSERT_TRUE(mask);
    // Pixel (23, 0) is in the transparent third of the 24-wide picture.
    EXPECT_EQ(mask->GetPixel(23, 0), 0);

    // Nothing written, no file, and the old one stays.
    const TIEICOImageSource none[] = {{nullptr, nullptr}};
    EXPECT_FALSE(IEWriteICOImages(file, none));
    EXPECT_EQ(EnumICOIm(file), 2);
    // Enumerating a file that does not exist throws rather than returning a count.
    EXPECT_THROW(EnumICOIm(dir + "/missing.ico"), Exception);
    std::filesystem::remove_all(dir);
}

// Icons and cursors of other programs: netpbm's 1-bit icon of two colours,
// Pillow's 24-bit icon with an AND mask set (ImageMagick honours it), and
// Pillow's 24- and 32-bit icons made cursors.
TEST(IcoCodec, FilesOfOtherToolsKeepTheirColoursMasksAndPixels)
{
    TScratchDir dir;
    const std::string d = dir.Path() + "/";
    // An ASCII PPM, blue in the left half and red in the right.
    std::string ppm = "P3\n16 16\n255\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ppm += x < 8 ? "0 0 255\n" : "255 0 0\n";
    WriteWhole(d + "two.ppm", ppm);
    ASSERT_EQ(std::system(("ppmtowinicon '" + d + "two.ppm' > '" + d + "two.ico' 2>/dev/null").c_str()), 0);
    const std::string two = ReadWhole(d + "two.ico");
    // The bit count sits at offset 14 of the info header, which starts at 22.
    ASSERT_EQ(GetLE32(two, 22 + 14) & 0xFFFF, 1u);  // one bit per pixel
    TIEBitmap b;
    TIOParamsVals p;
    std::unique_ptr<TIEMask> mask;
    ASSERT_TRUE(ReadIcon(two, b, p, mask));
    EXPECT_EQ(b.GetPixels(0, 3), (TRGB{255, 0, 0}));  // blue
    EXPECT_EQ(b.GetPixels(15, 3), (TRGB{0, 0, 255}));  // red

    const std::string script = d + "make.py";
    // The script's pixels are red x * 8, green y * 8, blue x * y and alpha 40 in the first four
    // columns, else 255. The 24-bit icon drops the alpha.
    WriteWhole(script, "import sys\nfrom PIL import Image\nd = sys.argv[1]\n"
                       "im = Image.new('RGBA', (32, 32))\n"
                       "im.putdata([((x * 8) % 256, y * 8, x * y % 256, 40 if x < 4 else 255)"
                       " for y in range(32) for x in range(32)])\n"
                       "im.convert('RGB').save(d + 'p24.ico', bitmap_format='bmp', sizes=[(32, 32)])\n"
                       "im.save(d + 'p32.ico', bitmap_format='bmp', sizes=[(32, 32)])\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + d + "'").c_str()), 0);
    std::string p24 = ReadWhole(d + "p24.ico");
    const std::string p32 = ReadWhole(d + "p32.ico");
    ASSERT_EQ(GetLE32(p24, 22 + 14) & 0xFFFF, 24u);
    ASSERT_EQ(GetLE32(p32, 22 + 14) & 0xFFFF, 32u);
    // The AND rows follow the colour rows, bottom-up: the top ten rows'
    // first twelve pixels transparent.
    const size_t andRows = 22 + 40 + 32 * 32 * 3;
    ASSERT_EQ(p24.size(), andRows + 32 * 4);
    for (int r = 22; r < 32; ++r)
        p24.replace(andRows + size_t(r) * 4, 2, Bytes({0xFF, 0xF0}));
    WriteWhole(d + "masked.ico", p24);
    const std::string theirs =
        CommandOutput("/usr/bin/convert '" + d + "masked.ico' -alpha extract -depth 8 gray:- 2>/dev/null");
    // ImageMagick's extracted alpha, one byte per pixel, is the oracle for the mask.
    ASSERT_EQ(theirs.size(), 32u * 32u);
    ASSERT_TRUE(ReadIcon(p24, b, p, mask));
    ASSERT_TRUE(mask);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(mask->GetPixel(x, y), uint8_t(theirs[size_t(y) * 32 + x])) << x << "," << y;
            ASSERT_EQ(mask->GetPixel(x, y), x < 12 && y < 10 ? 0 : 255) << x << "," << y;
        }

    // The same images as cursors: type 2, the hot spot in place of planes
    // and bit count.
    for (auto [cur, alpha] : {std::pair{p24, false}, std::pair{p32, true}}) {
        SCOPED_TRACE(alpha ? "32-bit cursor" : "24-bit cursor");
        cur[2] = 2;
        // Entry bytes 10 to 13 hold the planes and bit count for icons. For a cursor they become
        // hot spot x = 3 and y = 4.
        cur.replace(10, 4, Bytes({3, 0, 4, 0}));
        TIEBitmap c;
        TIOParamsVals cp;
        ASSERT_TRUE(ReadIcon(cur, c, cp, mask, true));
        EXPECT_EQ(cp.CUR_XHOTSPOT, 3);
        ASSERT_EQ(c.GetWidth(), 32);
        ASSERT_EQ(c.GetPixelFormat(), ie24RGB);
        // Rows from 10 skip the pixels masked above. The expected braces list x * y, the script's
        // blue, first and x * 8, its red, last, so TRGB is written blue first.
        for (int y = 10; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(c.GetPixels_ie24RGB(x, y), (TRGB{uint8_t(x * y % 256), uint8_t(y * 8), uint8_t(x * 8 % 256)}))
                    << x << "," << y;
        if (alpha) {
            ASSERT_TRUE(mask);
            // The 32-bit cursor's alpha becomes the mask: 40 in the first four columns and 255
            // elsewhere.
            EXPECT_EQ(mask->GetPixel(0, 20), 40);
            EXPECT_EQ(mask->GetPixel(20, 20), 255);
        }
    }
}
