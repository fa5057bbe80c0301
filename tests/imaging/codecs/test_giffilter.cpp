// The GIF codec: the bytes it writes, the frames and tables it reads, the
// faults of hostile or leftover parameters, and Pillow and gifsicle as oracles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/giflzw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/Streams.h"
#include "tests/platform/TestFiles.h"

namespace {

class GIFCodec : public ::testing::Test {
protected:
    void SetUp() override { IEIOInitialize(); }
    // Initialisation runs after each test as well as before it, because WriterWithoutEncoderAborts
    // sets the global DefGIF_LZWCOMPFUNC to nullptr and later tests still write GIFs.
    void TearDown() override { IEIOInitialize(); }

    // The writer may store values back into p, such as BITSPERSAMPLE and GIF_TRANSPARENT, which
    // the tests read after the call. The abort check makes a writer failure show up here rather
    // than as a short string later.
    std::string Write(TIEBitmap& b, TIOParamsVals& p)
    {
        TStringStream s;
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        WriteGIFStream(s, &b, p, progress);
        EXPECT_FALSE(abort.load());
        return s.DataString();
    }
    // Reads frame Index; Aborted and Frames report.
    void Read(const std::string& data, TIEBitmap& b, TIOParamsVals& p, std::unique_ptr<TIEMask>& alpha,
              int32_t index = 0)
    {
        TStringStream s(data);
        // Abort is cleared first because one fixture serves several Read calls in a test. Without
        // this, a flag set by an earlier refused stream would stay true.
        Abort = false;
        TProgressRec progress;
        progress.AbortFlag = &Abort;
        // The frame to decode is chosen through GIF_IMAGEINDEX, overwriting whatever p held.
        p.GIF_IMAGEINDEX = index;
        ReadGIFStream(s, &b, Frames, p, progress, false, alpha, false);
    }
    // ReadGIFStream sets this through the progress record; tests read it after Read to tell a
    // refused stream from a loaded one.
    std::atomic<bool> Abort{false};
    int32_t Frames = 0;
};

// A screenshot-like picture: flat areas, a gradient, text-like strokes.
void Screen(TIEBitmap& b, int32_t w, int32_t h)
{
    b.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            TRGB c{240, 240, 240};
            if (y < 12)
                c = TRGB{uint8_t(200 - x % 100), 90, 40};
            else if (x > w / 2)
                c = TRGB{uint8_t(x / 8 % 8 * 30), uint8_t(y / 8 % 8 * 30), 128};
            else if ((x * 7 + y * 3) % 11 < 3)
                c = TRGB{20, 20, 20};
            b.SetPixels_ie24RGB(x, y, c);
        }
}

uint8_t At(const std::string& s, size_t i)
{
    return static_cast<uint8_t>(s[i]);
}

// Where the graphic control extension starts: after header and table.
size_t GCEAt(const std::string& gif)
{
    // Takes 13 bytes of signature and screen descriptor, then a table of 2 << (packed & 7) entries
    // of 3 bytes each. For packed 0xF7 that is 13 + 3 * 256 = 781; for 0x80 it is 13 + 6 = 19. It
    // only holds when a global table is present and the control extension follows it directly.
    return 13 + 3 * (size_t(2) << (At(gif, 10) & 7));
}

// A GIF put together by hand: header with a table, then the given blocks.
std::string Hand(const std::string& table, uint8_t sizeField, uint8_t background, const std::string& blocks,
                 uint16_t w = 4, uint16_t h = 1)
{
    std::string g = "GIF89a";
    g += char(w & 0xFF);
    g += char(w >> 8);
    g += char(h & 0xFF);
    g += char(h >> 8);
    // Bit 0x80 flags the global table and sizeField gives 2 << sizeField entries, so the table
    // string must be three times that long. For example, sizeField 0 needs 6 bytes and sizeField 2
    // needs 24.
    g += char(table.empty() ? 0 : 0x80 | sizeField);
    g += char(background);
    g += '\0';
    return g + table + blocks + ";";
}

std::string ImageBlock(const std::vector<uint8_t>& indices, uint16_t w, uint16_t h, int bits = 4)
{
    // Builds the image descriptor: separator, left and top of 0, width and height low byte first,
    // and a packed 0 for no local table and no interlace. Bytes 5 to 8 hold the size.
    std::string d = "\x2C";
    d += std::string(4, '\0');
    d += char(w & 0xFF);
    d += char(w >> 8);
    d += char(h & 0xFF);
    d += char(h >> 8);
    d += '\0';
    TStringStream s;
    // bits is the LZW code size; the default 4 covers indices up to 15, so callers with indices
    // 200 and 201 pass 8.
    GIFLZWCompress(s, h, w, false, indices.data(), bits);
    return d + s.DataString();
}

std::string GCE(uint8_t packed, uint8_t transparent, uint16_t delay = 0)
{
    // Writes 0x21, 0xF9 and block size 4, then the packed byte (bit 0 transparency, bits 2 to 4
    // disposal), the delay low byte first, the transparent index and the terminator. For example,
    // 1 | 3 << 2 = 0x0D flags transparency with disposal 3.
    return std::string("\x21\xF9\x04", 3) + char(packed) + char(delay & 0xFF) + char(delay >> 8) + char(transparent) +
           '\0';
}

bool RunPython(const std::string& dir, const std::string& script)
{
    const std::string path = dir + "/script.py";
    std::ofstream(path) << "import sys, os\nfrom PIL import Image\nos.chdir(sys.argv[1])\n" << script;
    // Returns true only on exit status 0; a script that calls sys.exit with a message exits
    // non-zero.
    return std::system(("/usr/bin/python3 " + path + " " + dir).c_str()) == 0;
}

} // namespace

TEST_F(GIFCodec, DefaultSaveBytes)
{
    TIEBitmap b;
    Screen(b, 120, 80);
    TIOParamsVals p;
    p.GIF_DELAYTIME = 0x1234;
    const std::string gif = Write(b, p);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(At(gif, 6) | At(gif, 7) << 8, 120);
    EXPECT_EQ(At(gif, 10), 0xF7);  // 8 bits, global table
    EXPECT_EQ(At(gif, 12), 0);     // aspect
    const size_t g = GCEAt(gif);
    EXPECT_EQ(gif.substr(g, 4), std::string("\x21\xF9\x04\x08", 4));  // no transparency, disposal 2
    // The delay sits in bytes 4 and 5 of the extension and must come back as the full 16-bit
    // 0x1234.
    EXPECT_EQ(At(gif, g + 4) | At(gif, g + 5) << 8, 0x1234);
    EXPECT_EQ(At(gif, g + 7), 0);
    EXPECT_EQ(At(gif, g + 8), 0x2C);
    // The writer ends with an empty comment extension (0x21 0xFE and only the 0 terminator), then
    // the 0x3B trailer.
    EXPECT_EQ(gif.substr(gif.size() - 4), std::string("\x21\xFE\x00\x3B", 4));

    // Read back: the same picture, every colour exact (few colours).
    TIEBitmap r;
    TIOParamsVals q;
    std::unique_ptr<TIEMask> alpha;
    // Exactness is possible because Screen(120, 80) uses at most 166 colours: 100 in the top ramp
    // (x % 100), 64 blocks on the right (8 levels in two channels), plus dark and grey. All of
    // them fit the 256-entry table.
    Read(gif, r, q, alpha);
    EXPECT_FALSE(Abort.load());
    EXPECT_EQ(Frames, 1);
    EXPECT_EQ(q.GIF_IMAGECOUNT, 1);
    EXPECT_EQ(q.GIF_DELAYTIME, 0x1234);
    EXPECT_EQ(q.BITSPERSAMPLE, 8);
    EXPECT_EQ(q.COLORMAPCOUNT, 256);
    EXPECT_EQ(alpha, nullptr);
    ASSERT_EQ(r.GetPixelFormat(), ie24RGB);
    int differ = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 120; ++x)
            differ += !(r.GetPixels_ie24RGB(x, y) == b.GetPixels_ie24RGB(x, y));
    EXPECT_EQ(differ, 0);
}

TEST_F(GIFCodec, BitsPerSampleIsClampedToWhatAGIFHolds)
{
    const struct {
        int32_t Asked;
        uint8_t Packed;
        int32_t Written;
    } cases[] = {{16, 0xF7, 8}, {12, 0xF7, 8}, {0, 0x80, 1}, {-3, 0x80, 1}, {4, 0xB3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Asked);
        TIEBitmap b;
        Screen(b, 40, 30);
        TIOParamsVals p;
        p.BITSPERSAMPLE = c.Asked;
        const std::string gif = Write(b, p);
        EXPECT_EQ(At(gif, 10), c.Packed);
        EXPECT_EQ(p.BITSPERSAMPLE, c.Written);
        EXPECT_EQ(At(gif, GCEAt(gif)), 0x21);  // the table holds 2^bits entries
        TIEBitmap r;
        TIOParamsVals q;
        std::unique_ptr<TIEMask> alpha;
        Read(gif, r, q, alpha);
        EXPECT_FALSE(Abort.load());
        EXPECT_EQ(r.GetWidth(), 40);
    }
}

TEST_F(GIFCodec, PaletteIndicesBeyondTheTableAreRemapped)
{
    // 256 palette entries, pixels using all of them, written at 4 bits.
    TIEBitmap b;
    b.Allocate(16, 16, ie8p);
    for (int i = 0; i < 256; ++i)
        b.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            b.SetPixels_ie8(x, y, uint8_t(y * 16 + x));
    TIOParamsVals p;
    // 4 bits gives a 16-entry table while the pixels use all 256 palette entries, so indices 16 to
    // 255 must be mapped onto those 16.
    p.BITSPERSAMPLE = 4;
    const std::string gif = Write(b, p);
    TIEBitmap r;
    TIOParamsVals q;
    // Native format keeps the indices as read, so the check sees the file's indices rather than
    // expanded colours.
    q.ISNATIVEPIXELFORMAT = true;
    std::unique_ptr<TIEMask> alpha;
    Read(gif, r, q, alpha);
    ASSERT_FALSE(Abort.load());
    ASSERT_EQ(r.GetPixelFormat(), ie8p);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint8_t i = r.GetPixels_ie8(x, y);
            ASSERT_LT(i, 16);
            if (y == 0) {  // the first 16 keep their own entries
                EXPECT_EQ(i, x);
            }
        }
}

TEST_F(GIFCodec, TransparencyReservesAnIndexOfItsOwn)
{
    // The transparent index is (1 << bits) - 1 and needs an entry beyond the colours used. Two
    // colours plus transparency need 3 entries, so 1 bit is raised to 2; one colour plus
    // transparency fits the two entries of 1 bit.
    const struct {
        const char* Name;
        int32_t Bits;
        bool Blue;  // blue pixels beside the white ones
        int32_t Written;
    } cases[] = {{"8 bits", 8, true, 8},
                 {"1 bit with two colours takes 2", 1, true, 2},
                 {"1 bit with one colour stays 1", 1, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TIEBitmap b;
        b.Allocate(8, 4, ie24RGB);
        b.Fill(0xFFFFFF);
        for (int32_t x = 0; x < 4 && c.Blue; ++x)
            b.SetPixels_ie24RGB(x, 0, TRGB{200, 0, 0});
        // Only column 7 is made transparent; the read-back expects alpha 255 everywhere else.
        TIEBitmap* a = b.GetAlphaChannel();
        for (int32_t y = 0; y < 4; ++y)
            a->SetPixels_ie8(7, y, 0);
        TIOParamsVals p;
        p.BITSPERSAMPLE = c.Bits;
        const std::string gif = Write(b, p);
        EXPECT_TRUE(p.GIF_TRANSPARENT);
        EXPECT_EQ(p.BITSPERSAMPLE, c.Written);
        // For example, 8 bits reserves index 255, 2 bits index 3, and 1 bit index 1.
        const int32_t reserved = (1 << c.Written) - 1;
        // Byte 3 of the extension is the packed field, whose bit 0 flags transparency; byte 6 is
        // the transparent index.
        EXPECT_EQ(At(gif, GCEAt(gif) + 3) & 1, 1);
        EXPECT_EQ(At(gif, GCEAt(gif) + 6), reserved);

        TIEBitmap r;
        TIOParamsVals q;
        std::unique_ptr<TIEMask> alpha;
        Read(gif, r, q, alpha);
        ASSERT_NE(alpha, nullptr);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                EXPECT_EQ(alpha->GetPixel(x, y), x == 7 ? 0 : 255) << x << "," << y;
                if (x < 7) {
                    const TRGB want = x < 4 && y == 0 && c.Blue ? TRGB{200, 0, 0} : TRGB{255, 255, 255};
                    EXPECT_EQ(r.GetPixels_ie24RGB(x, y), want);
                }
            }
    }
}

TEST_F(GIFCodec, CommentsGoInSubBlocks)
{
    TIEBitmap b;
    Screen(b, 10, 10);
    TIOParamsVals p;
    for (size_t n : {0, 1, 255, 300})
        p.GIF_COMMENTLIST.Add(std::string(n, char('a' + n % 26)));
    const std::string gif = Write(b, p);
    TIEBitmap r;
    TIOParamsVals q;
    std::unique_ptr<TIEMask> alpha;
    Read(gif, r, q, alpha);
    EXPECT_FALSE(Abort.load());
    // Each sub-block reads back as its own comment; the empty one is gone.
    ASSERT_EQ(q.GIF_COMMENTLIST.Count(), 4);
    EXPECT_EQ(q.GIF_COMMENTLIST[0], "b");
    EXPECT_EQ(q.GIF_COMMENTLIST[1], std::string(255, 'v'));
    // 300 = 255 + 45, so the last comment yields entries 2 and 3.
    EXPECT_EQ(q.GIF_COMMENTLIST[2], std::string(255, 'o'));
    EXPECT_EQ(q.GIF_COMMENTLIST[3], std::string(45, 'o'));
}

TEST_F(GIFCodec, ColourTablesDecideThePixelFormat)
{
    const std::string bw("\x00\x00\x00\xFF\xFF\xFF", 6), wb("\xFF\xFF\xFF\x00\x00\x00", 6);
    const std::string image = ImageBlock({0, 1, 1, 0}, 4, 1);
    const struct {
        const char* Name;
        std::string Table;
        bool Native;
        TIEPixelFormat Format;
    } cases[] = {
        {"black then white", bw, false, ie1g},
        {"white then black", wb, false, ie24RGB},
        {"white then black, native", wb, true, ie8p},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TIEBitmap r;
        TIOParamsVals q;
        q.ISNATIVEPIXELFORMAT = c.Native;
        std::unique_ptr<TIEMask> alpha;
        // Size field 0 matches the 6-byte, two-entry tables.
        Read(Hand(c.Table, 0, 0, image), r, q, alpha);
        EXPECT_FALSE(Abort.load());
        EXPECT_EQ(r.GetPixelFormat(), c.Format);
        EXPECT_EQ(q.BITSPERSAMPLE, 1);
        EXPECT_EQ(q.COLORMAPCOUNT, 2);
        // Pixel 1 uses entry 1, so it is white with the black-first table and black with the
        // other, whatever format the bitmap takes.
        EXPECT_EQ(r.GetPixels(1, 0), c.Table == bw ? (TRGB{255, 255, 255}) : (TRGB{0, 0, 0}));
    }
}

TEST_F(GIFCodec, IndicesFromTheFileStayInsideTheTables)
{
    // A two-entry table; pixel, background and transparent indices of 200.
    const std::string table("\x10\x20\x30\x40\x50\x60", 6);
    TIEBitmap r;
    TIOParamsVals q;
    std::unique_ptr<TIEMask> alpha;
    // Background 200, transparent index 200, and pixels 200 and 201 all lie past the two table
    // entries; code size 8 lets the LZW codes carry them.
    Read(Hand(table, 0, 200, GCE(1, 200) + ImageBlock({0, 1, 200, 201}, 4, 1, 8)), r, q, alpha);
    ASSERT_FALSE(Abort.load());
    EXPECT_EQ(q.GIF_BACKGROUND, (TRGB{0, 0, 0}));
    EXPECT_EQ(q.GIF_TRANSPCOLOR, (TRGB{0, 0, 0}));
    // The file stores r, g, b as 0x10, 0x20, 0x30, and TRGB's brace order puts blue first.
    EXPECT_EQ(r.GetPixels(0, 0), (TRGB{0x30, 0x20, 0x10}));
    // Pixel 201 is neither in the table nor transparent; it reads as black with alpha 255.
    EXPECT_EQ(r.GetPixels(3, 0), (TRGB{0, 0, 0}));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetPixel(2, 0), 0);
    EXPECT_EQ(alpha->GetPixel(3, 0), 255);
}

TEST_F(GIFCodec, FramesAreCountedAndChosen)
{
    const std::string table("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
    // Builds an eight-entry table (sizeField 2): black, red, green, blue, then four zero entries.
    // Frame 0 has delay 10 and index 1 everywhere, and a comment "one" follows it. Frame 1 has
    // delay 20, transparent index 3, disposal 3 and pixels 2, 3, 2, 3.
    const std::string gif = Hand(table + std::string(12, '\0'), 2, 0,
                                 GCE(0, 0, 10) + ImageBlock({1, 1, 1, 1}, 4, 1) + std::string("\x21\xFE\x03one\x00", 7) +
                                     GCE(1 | 3 << 2, 3, 20) + ImageBlock({2, 3, 2, 3}, 4, 1));
    TIEBitmap r;
    TIOParamsVals q;
    std::unique_ptr<TIEMask> alpha;
    // Index 1 selects the second frame, so its parameters, not the first's, must land in q.
    Read(gif, r, q, alpha, 1);
    ASSERT_FALSE(Abort.load());
    EXPECT_EQ(Frames, 2);
    EXPECT_EQ(q.GIF_IMAGECOUNT, 2);
    EXPECT_EQ(q.GIF_DELAYTIME, 20);
    EXPECT_TRUE(q.GIF_TRANSPARENT);
    EXPECT_EQ(q.GIF_DISPOSAL, ioGIF_RestorePrev);
    EXPECT_EQ(r.GetPixels(0, 0), (TRGB{0, 255, 0}));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetPixel(1, 0), 0);
    EXPECT_EQ(q.GIF_COMMENTLIST.Count(), 1);

    // Beyond the last frame: no pixels change, the count is there, no abort.
    TIEBitmap untouched;
    untouched.Allocate(3, 3, ie24RGB);
    TIOParamsVals q2;
    // alpha from the earlier read is reused; no frame 5 exists, so the 3 x 3 bitmap keeps its
    // size.
    Read(gif, untouched, q2, alpha, 5);
    EXPECT_FALSE(Abort.load());
    EXPECT_EQ(Frames, 2);
    EXPECT_EQ(untouched.GetWidth(), 3);

    // Not a GIF: abort, no count stored.
    TIOParamsVals q3;
    q3.GIF_IMAGECOUNT = 77;
    // A changed signature alone refuses the stream, and the count stored before stays 77.
    Read("GIX89a" + gif.substr(6), untouched, q3, alpha);
    EXPECT_TRUE(Abort.load());
    EXPECT_EQ(q3.GIF_IMAGECOUNT, 77);

    // A frame far larger than the data could describe is refused.
    Read(Hand(table, 1, 0, ImageBlock({1}, 1, 1).replace(5, 4, "\xFF\xFF\xFF\xFF")), untouched, q3, alpha);
    EXPECT_TRUE(Abort.load());
}

TEST_F(GIFCodec, EmptyBitmapWritesAnEmptyFrame)
{
    TIEBitmap empty;
    TIOParamsVals p;
    const std::string gif = Write(empty, p);
    TIEBitmap r;
    TIOParamsVals q;
    std::unique_ptr<TIEMask> alpha;
    Read(gif, r, q, alpha);
    EXPECT_EQ(Frames, 1);
    EXPECT_EQ(q.WIDTH, 0);
    EXPECT_EQ(gif.back(), ';');
}

TEST_F(GIFCodec, WriterWithoutEncoderAborts)
{
    TIEBitmap b;
    Screen(b, 8, 8);
    TIOParamsVals p;
    // Both the per-call encoder and the default are cleared, leaving the writer no way to compress
    // pixels.
    p.GIF_LZWCOMP = nullptr;
    DefGIF_LZWCOMPFUNC = nullptr;
    TStringStream s;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    WriteGIFStream(s, &b, p, progress);
    EXPECT_TRUE(abort.load());
    EXPECT_EQ(At(s.DataString(), s.DataString().size() - 10), 0x2C);  // up to the descriptor
}

TEST_F(GIFCodec, PillowAndGifsicleReadWhatWeWrite)
{
    TScratchDir dir;
    const struct {
        const char* Name;
        std::function<void(TIEBitmap&, TIOParamsVals&)> Arrange;
    } cases[] = {
        {"default", [](TIEBitmap&, TIOParamsVals&) {}},
        {"interlaced", [](TIEBitmap&, TIOParamsVals& p) { p.GIF_INTERLACED = true; }},
        {"transparent",
         [](TIEBitmap& b, TIOParamsVals&) {
             for (int32_t y = 10; y < 20; ++y)
                 for (int32_t x = 0; x < 50; ++x)
                     b.GetAlphaChannel()->SetPixels_ie8(x, y, 0);
         }},
        {"comments",
         [](TIEBitmap&, TIOParamsVals& p) {
             for (size_t n : {0, 1, 255, 300})
                 p.GIF_COMMENTLIST.Add(std::string(n, 'c'));
         }},
        {"four bits", [](TIEBitmap&, TIOParamsVals& p) { p.BITSPERSAMPLE = 4; }},
        {"run-length coder", [](TIEBitmap&, TIOParamsVals& p) { p.GIF_LZWCOMP = GIFNONLZWCompress; }},
    };
    // n numbers the files 0.gif, 1.gif and so on, and ends as the case count handed to the script.
    int n = 0;
    for (const auto& c : cases) {
        TIEBitmap b;
        Screen(b, 333, 211);
        TIOParamsVals p;
        c.Arrange(b, p);
        const std::string name = dir.Path() + "/" + std::to_string(n++);
        WriteWhole(name + ".gif", Write(b, p));
        // Our own decoding as RGBA, transparency as alpha 0.
        TIEBitmap r;
        TIOParamsVals q;
        std::unique_ptr<TIEMask> alpha;
        Read(ReadWhole(name + ".gif"), r, q, alpha);
        ASSERT_FALSE(Abort.load()) << c.Name;
        std::string rgba;
        for (int32_t y = 0; y < r.GetHeight(); ++y)
            for (int32_t x = 0; x < r.GetWidth(); ++x) {
                const TRGB px = r.GetPixels(x, y);
                // Alpha is 255 where no mask came back, matching Pillow's convert('RGBA') byte
                // layout for the script's comparison.
                rgba += {char(px.r), char(px.g), char(px.b), char(alpha ? alpha->GetPixel(x, y) : 255)};
            }
        // Pairs with the .gif of the same number. The script exits at the first pixel whose alpha
        // differs, or whose colour differs while alpha is non-zero.
        WriteWhole(name + ".rgba", rgba);
        EXPECT_EQ(std::system(("gifsicle --info " + name + ".gif > /dev/null").c_str()), 0) << c.Name;
    }
    // Pillow's pixels (transparent ones compared by alpha only).
    ASSERT_TRUE(RunPython(dir.Path(), "for i in range(" + std::to_string(n) +
                                          "):\n"
                                          "    im = Image.open('%d.gif' % i).convert('RGBA')\n"
                                          "    ours = open('%d.rgba' % i, 'rb').read()\n"
                                          "    theirs = im.tobytes()\n"
                                          "    for k in range(0, len(ours), 4):\n"
                                          "        if ours[k+3] != theirs[k+3] or (ours[k+3] and ours[k:k+3] != "
                                          "theirs[k:k+3]):\n"
                                          "            sys.exit('file %d differs at pixel %d' % (i, k // 4))\n"));
}

TEST_F(GIFCodec, DamagedFilesLoadOrFail)
{
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(DC_TESTDATA "/robustness/gif")) {
        SCOPED_TRACE(e.path().string());
        TIEBitmap r;
        TIOParamsVals q;
        std::unique_ptr<TIEMask> alpha;
        // Frames 0 to 2 are tried, so damage after the first frame is reached too; r, q and alpha
        // are reused between reads.
        for (int32_t index : {0, 1, 2}) {
            Read(ReadWhole(e.path()), r, q, alpha, index);
            if (!Abort.load()) {
                // Any outcome is accepted as long as the read returns; only a read that did not
                // abort must report a non-negative count.
                EXPECT_GE(Frames, 0);
            }
        }
        ++files;
    }
    // More than 10 files keeps a missing or empty folder from passing with nothing tested.
    EXPECT_GT(files, 10);
}
