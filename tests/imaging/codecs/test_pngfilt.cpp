// The PNG codec beyond what the PngSuite run through ieconvert shows: the
// writer's chunks, depths and row filters (read back by Pillow), the formats it converts,
// the mask, 1-bit palettes, and damaged streams.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/codecs/pngfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/view/ieview.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/BitmapBytes.h"
#include "tests/platform/TestFiles.h"

namespace {

// Pairs an abort flag with a progress record that points at it, so after a codec call the helper
// can tell whether the codec raised abort. The record holds this object's own address, so a TRun
// has to outlive the call it is handed to.
struct TRun {
    std::atomic<bool> Abort{false};
    TProgressRec Progress;
    TRun() { Progress.AbortFlag = &Abort; }
};

// p is passed by non-const reference, so the writer may change it; the paletted test reads
// BITSPERSAMPLE back afterwards. An abort fails the calling test through EXPECT_FALSE, but the
// bytes written so far are still returned.
std::string Write(TIEBitmap& b, TIOParamsVals& p, TIEMask* mask = nullptr)
{
    TStringStream s("");
    TRun run;
    WritePNGStream(s, &b, p, run.Progress, mask);
    EXPECT_FALSE(run.Abort.load());
    return s.DataString();
}

// Returns false only when the reader raised the abort flag. A reader that stops early without
// aborting still gives true, and the damaged-stream test relies on that difference.
bool Read(const std::string& data, TIEBitmap& b, TIOParamsVals& p)
{
    TStringStream s(data);
    TRun run;
    ReadPNGStream(s, &b, p, run.Progress, false);
    return !run.Abort.load();
}

// Each byte goes through uint8_t before shifting, so bytes above 127 are not sign-extended into
// the higher bits. at + 4 must not exceed d.size().
uint32_t BE32(const std::string& d, size_t at)
{
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint8_t(d[at + 3]);
}

// The chunk's data; empty when the file has none of that type.
std::string Chunk(const std::string& png, const std::string& type)
{
    // Chunks start after the eight-byte signature. Each chunk is a 4-byte length, a 4-byte type, n
    // data bytes and a 4-byte CRC, hence the step of 12 + n; for example, IHDR at 8 with n = 13
    // puts the next chunk at 33. Only the first chunk of a type is returned.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t n = BE32(png, at);
        if (png.compare(at + 4, 4, type) == 0)
            return png.substr(at + 8, n);
        at += 12 + n;
    }
    return {};
}

// The filter type byte of each row of an 8-bit, single-IDAT, not interlaced PNG.
std::string RowFilters(const std::string& png, int Height, int RowBytes)
{
    // Only the first IDAT is inflated, so a picture whose data spans several IDAT chunks does not
    // inflate here.
    const std::string idat = Chunk(png, "IDAT");
    // Each filtered row is one filter-type byte followed by RowBytes bytes. For example, 5 rows of
    // 7 RGB pixels give 5 × (1 + 21) = 110 bytes.
    std::string raw(size_t(Height) * size_t(1 + RowBytes), '\0');
    uLongf n = raw.size();
    // The inflated size must also match exactly; a shorter result means the assumed row layout is
    // wrong. The returned text cannot equal any expected filter string.
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &n, reinterpret_cast<const Bytef*>(idat.data()),
                   idat.size()) != Z_OK || n != raw.size())
        return "not inflated";
    std::string filters;
    for (int y = 0; y < Height; ++y)
        filters += raw[size_t(y) * size_t(1 + RowBytes)];
    return filters;
}

// Pillow's reading of a PNG: mode, bit depth of IHDR, then RGBA bytes.
std::string Pillow(const std::string& png, const std::string& name)
{
    // stderr is merged into the output by 2>&1, so a Python error becomes the returned string and
    // shows up in the failed comparison. The file name is single-quoted for the shell.
    const std::filesystem::path f = std::filesystem::temp_directory_path() / name;
    WriteWhole(f, png);
    const std::string out = CommandOutput(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\" '" + f.string() + "' 2>&1");
    std::filesystem::remove(f);
    return out;
}

// Index (x + 3y) mod n picks each pixel's colour, so each row shifts the cycle by three and the
// picture has at most n colours. For example, x = 2, y = 1, n = 9 gives i = 5 and components 185,
// 200 and 450 mod 256 = 194.
void Colours(TIEBitmap& b, int w, int h, int n)
{
    b.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = (x + 3 * y) % n;
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 90 % 256)});
        }
}

} // namespace

TEST(PngCodec, DefaultsGiveEightBitRGBUnfilteredWithTheResolution)
{
    TIEBitmap b;
    Colours(b, 7, 5, 9);
    TIOParamsVals p;
    p.SetDpiX(300);
    p.SetDpiY(72);
    const std::string png = Write(b, p);
    const std::string ihdr = Chunk(png, "IHDR");
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(ihdr[8], 8);   // depth
    EXPECT_EQ(ihdr[9], 2);   // RGB
    EXPECT_EQ(ihdr[12], 0);  // not interlaced
    const std::string phys = Chunk(png, "pHYs");
    // The DPI value is stored as pixels per metre.
    EXPECT_EQ(BE32(phys, 0), 11811u);  // round(300 x 100 / 2.54)
    // 72 × 100 / 2.54 = 2834.6, rounded to 2835.
    EXPECT_EQ(BE32(phys, 4), 2835u);
    // A zero byte on each row is filter type None; each row holds 7 × 3 = 21 bytes.
    EXPECT_EQ(RowFilters(png, 5, 7 * 3), std::string(5, '\0'));
    EXPECT_EQ(Pillow(png, "defaults.png"), BitmapBytes(b, true));
    TIEBitmap back;
    TIOParamsVals q;
    // The round trip must restore the resolution from pHYs.
    ASSERT_TRUE(Read(png, back, q));
    EXPECT_EQ(BitmapBytes(back, true), BitmapBytes(b, true));
    EXPECT_EQ(q.DPIX, 300);
    EXPECT_EQ(q.DPIY, 72);
}

TEST(PngCodec, FilterChoiceReachesEveryRowAndReadsBack)
{
    const struct {
        TIOPNGFilter Filter;
        char Type;
        int Level;
    } cases[] = {{ioPNG_FILTER_SUB, 1, 3}, {ioPNG_FILTER_PAETH, 4, 9}, {ioPNG_FILTER_SUB, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Filter));
        TIEBitmap b;
        Colours(b, 29, 11, 7);
        TIOParamsVals p;
        p.PNG_FILTER = c.Filter;
        p.PNG_COMPRESSION = c.Level;
        const std::string png = Write(b, p);
        // Each row holds 29 × 3 = 87 bytes.
        EXPECT_EQ(RowFilters(png, 11, 29 * 3), std::string(11, c.Type));
        EXPECT_EQ(Pillow(png, "filtered.png"), BitmapBytes(b, true));
        TIEBitmap back;
        TIOParamsVals q;
        ASSERT_TRUE(Read(png, back, q));
        EXPECT_EQ(BitmapBytes(back), BitmapBytes(b));
    }
}

TEST(PngCodec, PalettedOutputTakesAValidDepthAndAPaletteThatFits)
{
    const struct {
        int Bits;
        int Colours;
        int Depth;
    } cases[] = {{2, 4, 2}, {3, 10, 4}, {4, 16, 4}, {5, 32, 8}, {8, 200, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bits);
        TIEBitmap b;
        Colours(b, 13, 6, c.Colours);
        TIOParamsVals p;
        p.SAMPLESPERPIXEL = 1;
        p.BITSPERSAMPLE = c.Bits;
        const std::string png = Write(b, p);
        EXPECT_EQ(Chunk(png, "IHDR")[8], c.Depth);
        EXPECT_EQ(Chunk(png, "IHDR")[9], 3);
        // The palette holds 3 bytes per entry, so depth 4 allows at most 48 bytes.
        EXPECT_LE(Chunk(png, "PLTE").size(), size_t(3) << c.Depth);
        // The writer writes the depth it chose back into p.
        EXPECT_EQ(p.BITSPERSAMPLE, c.Depth);
        EXPECT_EQ(Pillow(png, "paletted.png"), BitmapBytes(b, true));
    }
}

TEST(PngCodec, RGBOutputConvertsFormatsItDoesNotTake)
{
    for (TIEPixelFormat f : {ie8p, ie8g, ie16g, ie48RGB, ie1g}) {
        SCOPED_TRACE(int(f));
        TIEBitmap b;
        Colours(b, 9, 4, 5);
        // The writer is handed formats other than 24-bit RGB. expected uses the library's own
        // conversion, so any conversion loss is counted on both sides.
        b.ConvertToPixelFormat(f);
        TIEBitmap expected;
        expected.Assign(&b);
        expected.ConvertToPixelFormat(ie24RGB);
        TIOParamsVals p;
        const std::string png = Write(b, p);
        // Writing must not change the caller's bitmap.
        EXPECT_EQ(b.GetPixelFormat(), f);
        EXPECT_EQ(Pillow(png, "converted.png"), BitmapBytes(expected, true));
    }
}

TEST(PngCodec, MaskGivesRGBAOrATransparentFirstPaletteEntry)
{
    TIEBitmap b;
    Colours(b, 8, 8, 6);
    TIEMask mask;
    mask.AllocateBits(8, 8, 8);
    mask.Fill(255);
    for (int x = 0; x < 8; ++x)
        mask.SetPixel(x, 2, x * 30);
    mask.Full = false;
    TIOParamsVals p;
    std::string png = Write(b, p, &mask);
    // Colour type 6 is RGBA.
    EXPECT_EQ(Chunk(png, "IHDR")[9], 6);
    TIEBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Read(png, back, q));
    ASSERT_TRUE(back.GetHasAlphaChannel());
    // x = 3 gives 3 × 30 = 90.
    EXPECT_EQ(back.GetAlpha(3, 2), 90);
    EXPECT_EQ(back.GetAlpha(3, 3), 255);

    p.SAMPLESPERPIXEL = 1;
    p.BITSPERSAMPLE = 8;
    // The background becomes palette entry 0, and its bytes come out as 3, 2, 1. So TRGB's fields
    // run in the reverse of PLTE's order.
    p.PNG_BACKGROUND = TRGB{1, 2, 3};
    png = Write(b, p, &mask);
    EXPECT_EQ(Chunk(png, "IHDR")[9], 3);
    EXPECT_EQ(Chunk(png, "PLTE").size(), 256u * 3);
    EXPECT_EQ(Chunk(png, "PLTE").substr(0, 3), std::string("\3\2\1", 3));
    // A one-byte tRNS makes only entry 0 transparent; the remaining entries stay opaque.
    EXPECT_EQ(Chunk(png, "tRNS"), std::string(1, '\0'));
    ASSERT_TRUE(Read(png, back, q));
    // In palette output the alpha of 90 at x = 3 is read back as 0, the transparent entry.
    EXPECT_EQ(back.GetAlpha(3, 2), 0);
    EXPECT_EQ(back.GetAlpha(0, 2), 0);
    EXPECT_EQ(back.GetAlpha(3, 3), 255);
    // Opaque pixels keep their colour through the palette.
    EXPECT_TRUE(back.GetPixels(3, 3) == b.GetPixels(3, 3));
}

TEST(PngCodec, OneBitPalettesShowTheirColours)
{
    // Made by Pillow: white-first, black-first and a red-blue 1-bit palette.
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    // Each file is 11 × 3 pixels at index 0, except index 1 at (1, 0) and (10, 2).
    const std::string script =
        "import sys; from PIL import Image\n"
        "for name, pal in [('wb', [255,255,255,0,0,0]), ('bw', [0,0,0,255,255,255]), ('rb', [200,0,0,0,0,150])]:\n"
        "    im = Image.new('P', (11, 3), 0); im.putpalette(pal)\n"
        "    im.putpixel((1, 0), 1); im.putpixel((10, 2), 1)\n"
        "    im.save(sys.argv[1] + '/png1-' + name + '.png', bits=1)\n";
    WriteWhole(dir / "png1.py", script);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir / "png1.py").string() + " " + dir.string()).c_str()), 0);
    const struct {
        const char* Name;
        TIEPixelFormat Format;
        TRGB Zero, One;
    } cases[] = {{"wb", ie1g, {255, 255, 255}, {0, 0, 0}},
                 {"bw", ie1g, {0, 0, 0}, {255, 255, 255}},
                 {"rb", ie24RGB, {0, 0, 200}, {150, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string png = ReadWhole(dir / (std::string("png1-") + c.Name + ".png"));
        EXPECT_EQ(Chunk(png, "IHDR")[8], 1);
        TIEBitmap b;
        TIOParamsVals p;
        ASSERT_TRUE(Read(png, b, p));
        EXPECT_EQ(b.GetPixelFormat(), c.Format);
        EXPECT_TRUE(b.GetPixels(0, 0) == c.Zero);
        EXPECT_TRUE(b.GetPixels(1, 0) == c.One);
        EXPECT_TRUE(b.GetPixels(10, 2) == c.One);
        // Both palette entries are counted.
        EXPECT_EQ(p.COLORMAPCOUNT, 2);
        std::filesystem::remove(dir / (std::string("png1-") + c.Name + ".png"));
    }
    std::filesystem::remove(dir / "png1.py");
}

TEST(PngCodec, DamagedStreams)
{
    // Noise, so that the image data spans several chunks.
    TIEBitmap b;
    b.Allocate(200, 150, ie24RGB);
    uint32_t seed = 7;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            // The 32-bit arithmetic wraps modulo 2^32. Only the high bytes are used, because a
            // linear congruential generator's low bits repeat quickly.
            seed = seed * 1103515245 + 12345;
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)});
        }
    TIOParamsVals p;
    // A text chunk is written and must read back.
    p.PNG_TEXTKEYLIST.Add("Title");
    p.PNG_TEXTVALUELIST.Add("Dolmarin");
    const std::string png = Write(b, p);
    TIEBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Read(png, back, q));
    ASSERT_EQ(q.PNG_TEXTKEYLIST.Count(), 1);
    EXPECT_EQ(q.PNG_TEXTVALUELIST[0], "Dolmarin");

    // A CRC error in the image data: the abort flag, nothing raised.
    std::string bad = png;
    // The search finds the first IDAT type field. Skipping the 4 type bytes and 10 more lands
    // inside its data, so flipping that byte breaks the chunk's CRC.
    const size_t idat = bad.find("IDAT");
    bad[idat + 4 + 10] ^= 0x55;
    EXPECT_FALSE(Read(bad, back, q));
    // Cut inside the image data: the rows so far stay, no abort.
    TIEBitmap cut;
    // Dropping 20 bytes removes IEND (12 bytes), the last IDAT's CRC (4 bytes) and 4 of its data
    // bytes, so the last rows cannot be decoded.
    EXPECT_TRUE(Read(png.substr(0, png.size() - 20), cut, q));
    EXPECT_EQ(cut.GetWidth(), 200);
    EXPECT_TRUE(cut.GetPixels(5, 0) == b.GetPixels(5, 0));
    // Cut before any row: the abort flag.
    EXPECT_FALSE(Read(png.substr(0, 20), cut, q));
    // A header claiming a huge picture with no data to back it.
    std::string huge = png.substr(0, idat + 40);
    // Offset 16 is the first width byte: 8 signature bytes, plus 4 length bytes, plus 4 type
    // bytes.
    huge[16] = 0;
    // Width 200 was 00 00 00 C8; it becomes 0x000F00C8 = 983240.
    huge[17] = 0x0F;  // width 1,000,000-odd
    TIEBitmap h;
    EXPECT_FALSE(Read(huge, h, q));
    // A failed read leaves no picture allocated.
    EXPECT_EQ(h.GetWidth(), 0);
}

TEST(PngCodec, ProbeLooksAtTheSignatureAndStays)
{
    // The signature sits at offset 2, so the probe matches only from there. Each call must leave
    // the position where it found it.
    TStringStream s(std::string("xx\x89PNG\r\n\x1a\n", 10));
    s.SetPosition(2);
    EXPECT_TRUE(IsPNGStream(s));
    EXPECT_EQ(s.Position(), 2);
    s.SetPosition(0);
    EXPECT_FALSE(IsPNGStream(s));
}

TEST(PngCodec, InterlacedAndNativeFormats)
{
    TIEBitmap b;
    Colours(b, 21, 13, 11);
    TIOParamsVals p;
    p.PNG_INTERLACED = true;
    p.SAMPLESPERPIXEL = 1;
    p.BITSPERSAMPLE = 8;
    const std::string png = Write(b, p);
    // Interlace method 1 is Adam7.
    EXPECT_EQ(Chunk(png, "IHDR")[12], 1);
    EXPECT_EQ(Pillow(png, "interlaced.png"), BitmapBytes(b, true));
    // Read as 24 bits, and with ISNATIVEPIXELFORMAT as the palette itself.
    TIEBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Read(png, back, q));
    // By default a palette is expanded to 24 bits. The count is 256 although only 11 colours are
    // used, because the writer stores a full palette.
    EXPECT_EQ(back.GetPixelFormat(), ie24RGB);
    EXPECT_TRUE(q.PNG_INTERLACED);
    EXPECT_EQ(q.COLORMAPCOUNT, 256);
    // q is reused with ISNATIVEPIXELFORMAT set, which keeps the palette format.
    q.ISNATIVEPIXELFORMAT = true;
    ASSERT_TRUE(Read(png, back, q));
    EXPECT_EQ(back.GetPixelFormat(), ie8p);
    EXPECT_EQ(BitmapBytes(back, true), BitmapBytes(b, true));
}

TEST(PngCodec, OneBitKeepsTwoColoursOrOneAndTransparency)
{
    const TRGB red{0, 0, 200}, navy{120, 0, 0}, black{0, 0, 0}, white{255, 255, 255};
    const struct {
        const char* Name;
        TRGB Zero, One;  // the picture's colours
        bool Mask;       // the last column transparent
        int Type, Depth;
    } cases[] = {{"two colours", red, navy, false, 3, 1},
                 {"one colour", navy, navy, false, 3, 1},
                 {"black and white stay grey", black, white, false, 0, 1},
                 {"one colour and transparency", navy, navy, true, 3, 1},
                 {"two colours and transparency", red, navy, true, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TIEBitmap b;
        b.Allocate(11, 3, ie24RGB);
        TIEMask mask;
        mask.AllocateBits(11, 3, 8);
        mask.Fill(255);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x) {
                // One lands where (x + y) is a multiple of 3, and Zero lands everywhere else.
                b.SetPixels_ie24RGB(x, y, (x + y) % 3 ? c.Zero : c.One);
                if (c.Mask && x == 10)
                    mask.SetPixel(x, y, 0);
            }
        mask.Full = !c.Mask;
        TIOParamsVals p;
        p.SAMPLESPERPIXEL = 1;
        p.BITSPERSAMPLE = 1;
        const std::string png = Write(b, p, c.Mask ? &mask : nullptr);
        EXPECT_EQ(Chunk(png, "IHDR")[8], c.Depth);
        EXPECT_EQ(Chunk(png, "IHDR")[9], c.Type);
        const std::string pil = Pillow(png, "onebit.png");
        const std::string want = BitmapBytes(b, true);
        // pil is printed on failure, so any Python error text shows.
        ASSERT_EQ(pil.size(), want.size()) << pil;
        for (size_t i = 0; i < want.size(); i += 4) {
            // Column 10 of each 11-pixel row is the transparent one.
            const bool clear = c.Mask && (i / 4) % 11 == 10;
            EXPECT_EQ(uint8_t(pil[i + 3]), clear ? 0 : 255) << i / 4;
            // Colour is not checked where alpha is 0.
            if (!clear) {
                EXPECT_EQ(pil.substr(i, 3), want.substr(i, 3)) << i / 4;
            }
        }
    }
}
