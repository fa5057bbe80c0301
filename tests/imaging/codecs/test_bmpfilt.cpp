// The BMP codec against the BMP suite's renderings, ImageMagick and Pillow,
// hand-made headers for the corners the suite does not reach, and the
// writer's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/codecs/bmpfilt.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/view/ieview.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/BitmapBytes.h"
#include "tests/platform/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path Suite = fs::path(DC_TESTDATA) / "bmp" / "bmpsuite";

// ImageMagick's and Pillow's decoding of a file as RGB bytes, top row first.
std::string MagickRGB(const fs::path& file)
{
    return CommandOutput("/usr/bin/convert '" + file.string() + "' -depth 8 rgb:- 2>/dev/null");
}
// Pillow's decoding: "RGB" bytes, or "A" the alpha channel alone.
std::string PillowBytes(const fs::path& file, const std::string& what)
{
    return CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                 "im = Image.open(sys.argv[1]).convert('RGBA'); "
                 "sys.stdout.buffer.write((im.getchannel('A') if sys.argv[2] == 'A' else im.convert('RGB')).tobytes())\" '" +
                 file.string() + "' " + what + " 2>/dev/null");
}
std::string PillowRGB(const fs::path& file)
{
    return PillowBytes(file, "RGB");
}

struct TLoaded {
    TIEBitmap Bitmap;
    TIOParamsVals Params;
    std::unique_ptr<TIEMask> Alpha;
    std::atomic<bool> Abort{false};
};

void Load(TStream& s, TLoaded& l, bool preview = false, bool headerless = false)
{
    TProgressRec p;
    p.AbortFlag = &l.Abort;
    BMPReadStream(s, &l.Bitmap, 0, l.Params, p, preview, headerless, l.Alpha, false);
}

void LoadFile(const fs::path& file, TLoaded& l)
{
    TStringStream s(ReadWhole(file));
    Load(s, l);
}

void LoadBytes(const std::string& bytes, TLoaded& l, bool preview = false)
{
    TStringStream s(bytes);
    Load(s, l, preview);
}

// --- hand-made files --------------------------------------------------------

void Put16(std::string& s, uint32_t v)
{
    s += char(v & 255);
    s += char(v >> 8 & 255);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
uint32_t Get32(const std::string& s, size_t at)
{
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
uint32_t Get16(const std::string& s, size_t at)
{
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8;
}

// File header, then an information header of `headerSize` bytes (the first 40
// filled in, masks at 40.. when given), then `table` and `pixels`.
std::string MakeBmp(uint32_t headerSize, int32_t w, int32_t h, int bits, uint32_t compression,
                    const std::vector<uint32_t>& masks, const std::string& table, const std::string& pixels,
                    uint32_t colorsUsed = 0)
{
    std::string info;
    Put32(info, headerSize);
    Put32(info, uint32_t(w));
    Put32(info, uint32_t(h));
    Put16(info, 1);
    Put16(info, uint32_t(bits));
    Put32(info, compression);
    Put32(info, uint32_t(pixels.size()));
    Put32(info, 3780);  // 96 dpi
    Put32(info, 3780);
    Put32(info, colorsUsed);
    Put32(info, 0);
    for (uint32_t m : masks)
        Put32(info, m);
    info.resize(headerSize, '\0');
    std::string f = "BM";
    Put32(f, uint32_t(14 + info.size() + table.size() + pixels.size()));
    Put32(f, 0);
    Put32(f, uint32_t(14 + info.size() + table.size()));
    return f + info + table + pixels;
}

// --- the suite ----------------------------------------------------------------

TEST(BmpSuite, GoodFilesEqualTheirRenderings)
{
    // The suite renders these two as it renders their twins; ImageMagick
    // widens 5- and 6-bit fields by repeating bits, which is one level off
    // the suite's renderings for a few values (see rgb16 and rgb16-565).
    const std::map<std::string, std::string> twins = {{"rgb16bfdef", "rgb16"}, {"rgb16-565pal", "rgb16-565"}};
    int files = 0;
    for (const auto& e : fs::directory_iterator(Suite / "g")) {
        const std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        TLoaded l;
        LoadFile(e.path(), l);
        ASSERT_FALSE(l.Abort.load());
        EXPECT_FALSE(l.Alpha) << "no file of the set carries alpha";
        fs::path ref = Suite / "reference" / (name + ".png");
        if (twins.count(name))
            ref = Suite / "reference" / (twins.at(name) + ".png");
        const std::string expected = fs::exists(ref) ? MagickRGB(ref) : MagickRGB(e.path());
        ASSERT_EQ(expected.size(), size_t(3) * l.Bitmap.GetWidth() * l.Bitmap.GetHeight());
        EXPECT_TRUE(BitmapBytes(l.Bitmap) == expected) << "differs from " << (fs::exists(ref) ? ref.string() : "ImageMagick");
        ++files;
    }
    EXPECT_EQ(files, 27);
}

TEST(BmpSuite, QuestionableAndBadFilesLoadOrAbort)
{
    // Every one of these either reads or raises the abort flag; the sanitised
    // build catches any stray access. Refused: impossible sizes, and depths
    // and compressions the reader cannot decode (a load that fails rather
    // than a black picture that looks loaded).
    const std::set<std::string> refused = {"badwidth", "reallybig", "rgb24jpeg", "rgb24png", "pal2color",
                                           "pal2", "pal1huffmsb", "rgb24rle24", "rgba64", "badbitcount"};
    for (const char* dir : {"q", "b"})
        for (const auto& e : fs::directory_iterator(Suite / dir)) {
            const std::string name = e.path().stem().string();
            SCOPED_TRACE(name);
            TLoaded l;
            LoadFile(e.path(), l);
            EXPECT_EQ(l.Abort.load(), refused.count(name) == 1);
            if (!l.Abort.load()) {
                EXPECT_EQ(l.Bitmap.GetWidth() * l.Bitmap.GetHeight(), 127 * 64);
            }
        }
}

TEST(BmpSuite, MasksAndAlphaOfLongHeadersMatchTheRenderings)
{
    // Bit fields of odd widths and positions, alpha included. (The renderings
    // of rgba32-61754 and rgba32-81284 round their 5-, 6- and 12-bit fields
    // down, unlike those of every other file; they are left out.)
    for (const char* name : {"rgba16-4444", "rgba16-5551", "rgba32-1010102", "rgb16-231", "rgb16-3103", "rgb32-7187"}) {
        SCOPED_TRACE(name);
        TLoaded l;
        LoadFile(Suite / "q" / (std::string(name) + ".bmp"), l);
        ASSERT_FALSE(l.Abort.load());
        const fs::path ref = Suite / "reference" / (std::string(name) + ".png");
        const std::string alpha = PillowBytes(ref, "A");
        std::string ours = BitmapBytes(l.Bitmap), theirs = PillowBytes(ref, "RGB");
        ASSERT_EQ(ours.size(), 3 * alpha.size());
        if (std::string(name).rfind("rgba", 0) == 0) {
            ASSERT_TRUE(l.Alpha);
            std::string ourAlpha;
            for (int y = 0; y < l.Alpha->Height; ++y)
                for (int x = 0; x < l.Alpha->Width; ++x)
                    ourAlpha += char(l.Alpha->GetPixel(x, y));
            EXPECT_TRUE(ourAlpha == alpha);
            // The colour of a fully transparent pixel is nobody's business.
            for (size_t i = 0; i < alpha.size(); ++i)
                if (alpha[i] == 0) {
                    ours.replace(3 * i, 3, 3, '\0');
                    theirs.replace(3 * i, 3, 3, '\0');
                }
        } else {
            EXPECT_FALSE(l.Alpha);
        }
        EXPECT_TRUE(ours == theirs);
    }
}

TEST(BmpSuite, FileBackedBitmapsReadAsMemoryOnes)
{
    // Rows in a temporary file are mapped one at a time; run-length data that
    // skips pixels must leave them as in memory.
    for (const char* file : {"q/pal8rletrns", "q/pal4rletrns", "g/pal8rle", "g/rgb24", "g/pal1wb", "q/rgba32-1"}) {
        SCOPED_TRACE(file);
        TLoaded memory, onFile;
        memory.Bitmap.SetLocation(ieMemory);
        onFile.Bitmap.MinFileSize = 0;
        onFile.Bitmap.SetLocation(ieFile);
        LoadFile(Suite / (std::string(file) + ".bmp"), memory);
        LoadFile(Suite / (std::string(file) + ".bmp"), onFile);
        ASSERT_FALSE(onFile.Abort.load());
        EXPECT_EQ(onFile.Bitmap.GetLocation(), ieFile);
        EXPECT_TRUE(BitmapBytes(onFile.Bitmap) == BitmapBytes(memory.Bitmap));
        // And they write the same bytes.
        TProgressRec p;
        TStringStream a, b;
        BMPWriteStream(a, &memory.Bitmap, memory.Params, p);
        BMPWriteStream(b, &onFile.Bitmap, onFile.Params, p);
        EXPECT_TRUE(a.DataString() == b.DataString());
    }
}

// --- reading corners ------------------------------------------------------------

TEST(BmpRead, MasksInsideLongHeadersAndNarrowFields)
{
    // 2 x 1 pixels: pure red and pure blue, 5-6-5.
    std::string px;
    Put16(px, 0xF800);
    Put16(px, 0x001F);
    for (uint32_t hs : {40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(hs);
        std::string file;
        if (hs == 40) {
            // After a 40-byte header the masks follow it.
            std::string masks;
            for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
                Put32(masks, m);
            file = MakeBmp(40, 2, 1, 16, 3, {}, masks, px);
        } else {
            file = MakeBmp(hs, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, "", px);
        }
        TLoaded l;
        LoadBytes(file, l);
        ASSERT_FALSE(l.Abort.load());
        EXPECT_EQ(BitmapBytes(l.Bitmap), std::string("\xFF\0\0\0\0\xFF", 6));
    }
    // A 1-bit field, a 9-bit field and an empty one.
    std::string px2;
    Put16(px2, 0x8000 | 0x01FF);
    TLoaded l;
    LoadBytes(MakeBmp(124, 1, 1, 16, 3, {0x8000, 0x01FF, 0}, "", px2), l);
    EXPECT_EQ(BitmapBytes(l.Bitmap), std::string("\xFF\xFF\0", 3));
}

TEST(BmpRead, TopDownRowsAlphaAndShortTables)
{
    // 32 bits, 1 x 2, top-down: the first file row is the top row, and its
    // alpha lands in the same row.
    std::string px;
    Put32(px, 0x80112233);
    Put32(px, 0x40445566);
    TLoaded l;
    LoadBytes(MakeBmp(40, 1, -2, 32, 0, {}, "", px), l);
    ASSERT_TRUE(l.Alpha);
    EXPECT_EQ(l.Bitmap.GetPixels(0, 0).r, 0x11);
    EXPECT_EQ(l.Alpha->GetPixel(0, 0), 0x80);
    EXPECT_EQ(l.Alpha->GetPixel(0, 1), 0x40);

    // Fourth bytes all 0 or all 255: no mask.
    for (uint32_t a : {0x00000000u, 0xFF000000u}) {
        std::string p;
        Put32(p, a | 0x010203);
        TLoaded m;
        LoadBytes(MakeBmp(40, 1, 1, 32, 0, {}, "", p), m);
        EXPECT_FALSE(m.Alpha);
    }

    // Two table entries, indices up to 255: the rest of the map is black.
    std::string table;
    Put32(table, 0x00FF0000);
    Put32(table, 0x0000FF00);
    TLoaded t;
    LoadBytes(MakeBmp(40, 4, 1, 8, 0, {}, table, std::string("\x00\x01\x02\xFF", 4), 2), t);
    ASSERT_FALSE(t.Abort.load());
    EXPECT_EQ(BitmapBytes(t.Bitmap), std::string("\xFF\0\0\0\xFF\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(t.Params.COLORMAPCOUNT, 2);
}

TEST(BmpRead, RLEThatEndsEarlyStopsAtItsData)
{
    // RLE8, 6 x 2: a run, then a literal cut short by the end of the data.
    const std::string data("\x02\x07\x00\x05\x01\x02", 6);
    std::string table;
    for (int i = 0; i < 256; ++i)
        Put32(table, uint32_t(i * 0x010101));
    TLoaded l;
    LoadBytes(MakeBmp(40, 6, 2, 8, 1, {}, table, data), l);
    ASSERT_FALSE(l.Abort.load());
    // Bottom row: 7 7 1 2, then zeros; the top row untouched (zero).
    const std::string rgb = BitmapBytes(l.Bitmap);
    const std::string bottom = rgb.substr(18);
    EXPECT_EQ(uint8_t(bottom[0]), 7);
    EXPECT_EQ(uint8_t(bottom[6]), 1);
    EXPECT_EQ(uint8_t(bottom[9]), 2);
    EXPECT_EQ(bottom.substr(12), std::string(6, '\0'));
    EXPECT_EQ(rgb.substr(0, 18), std::string(18, '\0'));
}

TEST(BmpRead, HostileSizesAbortOrPreview)
{
    struct Case {
        const char* name;
        std::string file;
        bool abort;
    } cases[] = {
        {"huge image, no data", MakeBmp(40, 100000, 100000, 24, 0, {}, "", "abc"), true},
        {"huge RLE image", MakeBmp(40, 60000, 60000, 8, 1, {}, "", "\x00\x01"), true},
        {"header past the end", MakeBmp(40, 1, 1, 24, 0, {}, "", "").substr(0, 30), true},
        {"header size 5", [] {
             std::string f = MakeBmp(40, 1, 1, 24, 0, {}, "", "abcd");
             f[14] = 5;
             return f;
         }(), true},
        {"not BM", "XM" + MakeBmp(40, 1, 1, 24, 0, {}, "", "abcd").substr(2), true},
        {"colours used huge", MakeBmp(40, 1, 1, 8, 0, {}, "", "abcd", 0x7FFFFFFF), false},
        {"short rows", MakeBmp(40, 50, 50, 24, 0, {}, "", "ab"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLoaded l;
        LoadBytes(c.file, l);
        EXPECT_EQ(l.Abort.load(), c.abort);
    }
    // Width or height 0 fills the parameters and allocates nothing.
    TLoaded z;
    LoadBytes(MakeBmp(40, 0, 5, 24, 0, {}, "", ""), z);
    EXPECT_FALSE(z.Abort.load());
    EXPECT_TRUE(z.Bitmap.IsEmpty());
    EXPECT_EQ(z.Params.HEIGHT, 5);
}

TEST(BmpRead, ClaimsBeyondTheDataFailBeforeAnyRow)
{
    // 400 bytes claiming 4096 x 4000 at 24 bits (49 MB): plain rows must be in
    // the file, so it fails before the bitmap is allocated or a row is read.
    std::string pixels(400 - 54, '\x11');
    TLoaded l;
    TStringStream s(MakeBmp(40, 4096, 4000, 24, 0, {}, "", pixels));
    ASSERT_EQ(s.Size(), 400);
    TProgressRec p;
    p.AbortFlag = &l.Abort;
    int reports = 0;
    p.OnProgress = [&](TObject*, int) { ++reports; };
    BMPReadStream(s, &l.Bitmap, 0, l.Params, p, false, false, l.Alpha, false);
    EXPECT_TRUE(l.Abort.load());
    EXPECT_TRUE(l.Bitmap.IsEmpty());
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(l.Params.WIDTH, 4096);
    EXPECT_STREQ(IELastReadFailure(), "image larger than its data");

    // Run-length data may hold far fewer bytes than its picture: one colour
    // over 2000 x 1000 takes 18 bytes a row and still loads.
    std::string table, rle;
    for (int i = 0; i < 256; ++i)
        Put32(table, uint32_t(i * 0x010101));
    for (int y = 0; y < 1000; ++y) {
        for (int x = 0; x < 2000; x += 250)
            rle += std::string("\xFA\x09", 2);
        rle += std::string("\x00\x00", 2);
    }
    TLoaded r;
    LoadBytes(MakeBmp(40, 2000, 1000, 8, 1, {}, table, rle), r);
    ASSERT_FALSE(r.Abort.load());
    EXPECT_EQ(r.Bitmap.GetWidth(), 2000);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1999, 999}, std::pair{1000, 500}})
        EXPECT_TRUE(r.Bitmap.GetPixels(x, y) == (TRGB{9, 9, 9}));
}

TEST(BmpRead, PreviewHeaderlessAndOffsetsFromTheHeader)
{
    std::string table;
    Put32(table, 0);
    Put32(table, 0xFFFFFF);
    const std::string file = MakeBmp(40, 3, 2, 1, 0, {}, table, std::string("\x40\0\0\0\xA0\0\0\0", 8));
    TLoaded p;
    LoadBytes(file, p, true);
    EXPECT_TRUE(p.Bitmap.IsEmpty());
    EXPECT_EQ(p.Params.WIDTH, 3);
    EXPECT_EQ(p.Params.BITSPERSAMPLE, 1);
    EXPECT_EQ(p.Params.BMP_VERSION, ioBMP_BM3);
    EXPECT_EQ(p.Params.DPIX, 96);

    // The same file behind 100 other bytes reads the same.
    TStringStream s(std::string(100, 'x') + file);
    s.SetPosition(100);
    TLoaded l;
    Load(s, l);
    ASSERT_FALSE(l.Abort.load());
    EXPECT_EQ(l.Bitmap.GetPixelFormat(), ie1g);
    EXPECT_TRUE(l.Bitmap.GetPixels_ie1g(0, 0));   // top row: 0xA0, the bottom row comes first
    EXPECT_FALSE(l.Bitmap.GetPixels_ie1g(1, 0));
    EXPECT_TRUE(l.Bitmap.GetPixels_ie1g(1, 1));

    // Headerless: the information header first.
    TStringStream h(file.substr(14));
    TLoaded hl;
    Load(h, hl, false, true);
    ASSERT_FALSE(hl.Abort.load());
    EXPECT_EQ(BitmapBytes(hl.Bitmap), BitmapBytes(l.Bitmap));
}

// --- writing ------------------------------------------------------------------

TEST(BmpWrite, RLERowEncoders)
{
    struct Case {
        std::vector<uint8_t> row;
        bool four;
        std::string bytes;
    } cases[] = {
        {{1, 1, 1, 2, 3, 4}, false, std::string("\x03\x01\x00\x03\x02\x03\x04\x00\x00\x00", 10)},
        {{5, 9}, false, std::string("\x01\x05\x01\x09\x00\x00", 6)},
        {{1, 2, 3}, true, std::string("\x00\x03\x12\x30\x00\x00", 6)},
        {{7}, true, std::string("\x01\x70\x00\x00", 4)},
        {{4, 5}, true, std::string("\x02\x45\x00\x00", 4)},
        {{6, 6, 6}, true, std::string("\x03\x66\x00\x00", 4)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(2 * c.row.size() + 4);
        const int n = c.four ? IEBMPEncodeRLE4Row(c.row.data(), int(c.row.size()), out.data())
                             : IEBMPEncodeRLE8Row(c.row.data(), int(c.row.size()), out.data());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), size_t(n)), c.bytes);
    }
    // 300 equal pixels: runs of 255 and 45.
    std::vector<uint8_t> row(300, 9), out(604);
    const int n = IEBMPEncodeRLE8Row(row.data(), 300, out.data());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), size_t(n)), std::string("\xFF\x09\x2D\x09\x00\x00", 6));
    // Worst case stays inside 2 * width + 4 bytes.
    std::vector<uint8_t> alt(1000);
    for (size_t i = 0; i < alt.size(); ++i)
        alt[i] = uint8_t((i / 2) % 2 == 0 ? i % 16 : 3);
    std::vector<uint8_t> big(2004);
    EXPECT_LE(IEBMPEncodeRLE8Row(alt.data(), 1000, big.data()), 2004);
}

// A 45 x 7 picture of 12 colours: runs of 3, four single pixels, runs of 2
// and a single last pixel. The single pixels make an even-length absolute
// run: Pillow's decoder skips no padding after odd-length ones.
void Picture(TIEBitmap& b)
{
    b.Allocate(45, 7, ie24RGB);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 45; ++x) {
            const int k = x < 30 ? (x / 3 + y) % 12 : x < 34 ? (x + y) % 12 : ((x - 34) / 2 + y + 5) % 12;
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(k * 20), uint8_t(255 - k * 17), uint8_t(k * 7 + 30)});
        }
}

TEST(BmpWrite, EveryDepthAndHeaderReadsBackInPillowAndMagick)
{
    struct Case {
        const char* name;
        int bits, samples;
        TIOBMPVersion version;
        TIOBMPCompression compression;
        bool alpha;
        bool twoColours;
        uint32_t infoSize, bitCount, compressionField, colorsImportant;
    } cases[] = {
        {"24 default", 8, 3, ioBMP_BM3, ioBMP_UNCOMPRESSED, false, false, 40, 24, 0, 16777216},
        {"24 asked RLE", 8, 3, ioBMP_BM3, ioBMP_RLE, false, false, 40, 24, 0, 16777216},
        {"24 OS/2 v2", 8, 3, ioBMP_BMOS2V2, ioBMP_UNCOMPRESSED, false, false, 64, 24, 0, 16777216},
        {"32 alpha", 8, 3, ioBMP_BM3, ioBMP_UNCOMPRESSED, true, false, 40, 32, 0, 1},
        {"8", 8, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false, false, 40, 8, 0, 256},
        {"8 RLE", 8, 1, ioBMP_BM3, ioBMP_RLE, false, false, 40, 8, 1, 256},
        {"8 OS/2 v1", 8, 1, ioBMP_BMOS2V1, ioBMP_RLE, false, false, 12, 8, 0, 0},
        {"4", 4, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false, false, 40, 4, 0, 16},
        {"4 RLE", 4, 1, ioBMP_BM3, ioBMP_RLE, false, false, 40, 4, 2, 16},
        {"1 two colours", 1, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false, true, 40, 1, 0, 2},
    };
    TScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIEBitmap src;
        Picture(src);
        if (c.twoColours)
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 45; ++x)
                    src.SetPixels_ie24RGB(x, y, (x * y + x / 3) % 3 ? TRGB{10, 200, 30} : TRGB{250, 20, 90});
        if (c.alpha)
            src.SetAlpha(3, 2, 77);
        TIOParamsVals params;
        params.BITSPERSAMPLE = c.bits;
        params.SAMPLESPERPIXEL = c.samples;
        params.BMP_VERSION = c.version;
        params.BMP_COMPRESSION = c.compression;
        params.DPIX = params.DPIY = 150;
        std::atomic<bool> abort{false};
        TProgressRec p;
        p.AbortFlag = &abort;
        TStringStream out;
        BMPWriteStream(out, &src, params, p);
        ASSERT_FALSE(abort.load());
        const std::string& f = out.DataString();
        EXPECT_EQ(Get32(f, 2), f.size());
        EXPECT_EQ(Get32(f, 14), c.infoSize);
        const size_t bitsAt = c.infoSize == 12 ? 24 : 28;
        EXPECT_EQ(Get16(f, bitsAt), c.bitCount);
        if (c.infoSize != 12) {
            EXPECT_EQ(Get32(f, 30), c.compressionField);
            EXPECT_EQ(Get32(f, 50), c.colorsImportant);
            EXPECT_EQ(Get32(f, 38), 5906u);  // 150 dpi
            EXPECT_EQ(Get32(f, 34), f.size() - Get32(f, 10));
        }
        if (c.compressionField) {
            EXPECT_EQ(f.substr(f.size() - 2), std::string("\x00\x01", 2));
        }

        const fs::path file = fs::path(dir.Path()) / (std::string("w") + std::to_string(&c - cases) + ".bmp");
        WriteWhole(file, f);
        const std::string expected = BitmapBytes(src);  // 12 colours: every depth above 1 bit keeps them
        EXPECT_TRUE(PillowRGB(file) == expected) << "Pillow";
        EXPECT_TRUE(MagickRGB(file) == expected) << "ImageMagick";
        TLoaded back;
        LoadBytes(f, back);
        EXPECT_TRUE(BitmapBytes(back.Bitmap) == expected);
        EXPECT_EQ(bool(back.Alpha), c.alpha);
        if (c.alpha && back.Alpha) {
            EXPECT_EQ(back.Alpha->GetPixel(3, 2), 77);
        }
    }
}

std::string Hex3(TRGB c)
{
    char s[16];
    std::snprintf(s, sizeof s, "%02X%02X%02X", c.r, c.g, c.b);
    return s;
}

// The bitmap written at 1, 4 or 8 bits and read back, as RGB bytes.
std::string PalettedRoundTrip(TIEBitmap& source, int bits)
{
    TIOParamsVals params;
    params.BITSPERSAMPLE = bits;
    params.SAMPLESPERPIXEL = 1;
    TProgressRec p;
    TStringStream out;
    BMPWriteStream(out, &source, params, p);
    TLoaded back;
    LoadBytes(out.DataString(), back);
    return BitmapBytes(back.Bitmap);
}

TEST(BmpWrite, PalettedSourcesKeepTheirColours)
{
    // An ie8p image using entries 200..211 written at 4 bits: the indices
    // cannot go into nibbles as they are and are remapped by colour.
    TIEBitmap pic;
    Picture(pic);
    TIEBitmap p8;
    p8.Allocate(45, 7, ie8p);
    std::vector<TRGB> seen;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 45; ++x) {
            const TRGB c = pic.GetPixels(x, y);
            size_t i = 0;
            while (i < seen.size() && !(seen[i] == c))
                ++i;
            if (i == seen.size())
                seen.push_back(c);
            p8.SetPalette(int(200 + i), c);
            p8.SetPixels_ie8(x, y, uint8_t(200 + i));
        }
    for (int bits : {4, 8}) {
        SCOPED_TRACE(bits);
        EXPECT_TRUE(PalettedRoundTrip(p8, bits) == BitmapBytes(pic));
        EXPECT_EQ(p8.GetPixelFormat(), ie8p);  // the source is left as it was
    }

    // A plain picture at 1 bit keeps its one colour.
    for (TRGB c : {TRGB{0, 0, 0}, TRGB{255, 255, 255}, TRGB{30, 160, 90}}) {
        TIEBitmap plain;
        plain.Allocate(9, 2, ie24RGB);
        plain.Fill(double(c.r | c.g << 8 | c.b << 16));
        EXPECT_TRUE(PalettedRoundTrip(plain, 1) == BitmapBytes(plain)) << Hex3(c);
    }

    // A grey image with 12 levels at 4 bits keeps every level.
    TIEBitmap grey;
    grey.Allocate(12, 2, ie24RGB);
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 2; ++y)
            grey.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 21 + 3), uint8_t(x * 21 + 3), uint8_t(x * 21 + 3)});
    EXPECT_TRUE(PalettedRoundTrip(grey, 4) == BitmapBytes(grey));
}

TEST(BmpWrite, OddLiteralRunsReadBackInMagick)
{
    // Literal runs of 3, 5 and 7 pixels, padded to whole words; Pillow's
    // decoder skips no padding, so ImageMagick and our reader are the judges.
    TIEBitmap src;
    src.Allocate(31, 3, ie24RGB);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 31; ++x) {
            const int k = ((x < 3 ? x : x < 5 ? 9 : x < 10 ? x : x < 12 ? 10 : x < 19 ? x - 8 : 11) + y) % 12;
            src.SetPixels_ie24RGB(x, y, TRGB{uint8_t(k * 20), uint8_t(255 - k * 17), uint8_t(k * 7)});
        }
    TScratchDir dir;
    for (int bits : {4, 8}) {
        SCOPED_TRACE(bits);
        TIOParamsVals params;
        params.BITSPERSAMPLE = bits;
        params.SAMPLESPERPIXEL = 1;
        params.BMP_COMPRESSION = ioBMP_RLE;
        TProgressRec p;
        TStringStream out;
        BMPWriteStream(out, &src, params, p);
        const fs::path file = fs::path(dir.Path()) / ("odd" + std::to_string(bits) + ".bmp");
        WriteWhole(file, out.DataString());
        EXPECT_TRUE(MagickRGB(file) == BitmapBytes(src));
        TLoaded back;
        LoadBytes(out.DataString(), back);
        EXPECT_TRUE(BitmapBytes(back.Bitmap) == BitmapBytes(src));
    }
}

TEST(BmpWrite, FailuresAbortWithoutHeaders)
{
    // A stream that takes nothing.
    struct TFull : TStringStream {
        int64_t Write(const void*, int64_t) override { return 0; }
    } full;
    TIEBitmap pic;
    Picture(pic);
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    TProgressRec p;
    p.AbortFlag = &abort;
    BMPWriteStream(full, &pic, params, p);
    EXPECT_TRUE(abort.load());

    // OS/2 v1 headers cannot hold a width above 65535.
    TIEBitmap wide;
    wide.Allocate(70000, 1, ie1g);
    params.BMP_VERSION = ioBMP_BMOS2V1;
    abort = false;
    TStringStream out;
    BMPWriteStream(out, &wide, params, p);
    EXPECT_TRUE(abort.load());
}

}  // namespace
