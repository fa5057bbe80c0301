/*
 * Checks the pixel conversions: black and white by ordered dither, by mean or maximum-entropy
 * threshold and by Floyd–Steinberg diffusion, exact two-colour reduction, palette matching and
 * Windows palettes, colour reduction that stays 24-bit, row converters between bit depths and the
 * luminance histogram. Most tests fill a small bitmap with known colours, convert it in place or
 * into a second bitmap, then count or compare pixels. Where a progress callback is passed, the
 * number or range of its reports is checked too. The row-converter test feeds one set of nine
 * pixels through every source depth, so each output traces back to the same values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "platform/gui/Graphics.h"

namespace {

TRGB Rgb(int r, int g, int b)
{
    // Arguments in red, green, blue order; TRGB keeps blue first.
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

void Solid(TIEBitmap& b, int w, int h, TRGB c)
{
    b.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, c);
}

// Counts pixels at 1, which the conversions here use for white.
int CountSet(TIEBitmap& b)
{
    int n = 0;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            n += b.GetPixels_ie1g(x, y);
    return n;
}

TEST(BlackAndWhite, OrderedDither)
{
    struct Case {
        TRGB colour;
        int set;  // of 64
    } cases[] = {{Rgb(251, 251, 251), 64}, {Rgb(0, 0, 0), 0}, {Rgb(128, 128, 128), 32}, {Rgb(250, 250, 250), 62}};
    for (const Case& c : cases) {
        TIEBitmap b;
        Solid(b, 8, 8, c.colour);
        TProgressRec progress;
        _ConvertToBWOrdered(&b, progress);
        ASSERT_EQ(b.GetPixelFormat(), ie1g);
        EXPECT_EQ(CountSet(b), c.set) << int(c.colour.r);
    }
    // Level 32 is white exactly where the table is below 32.
    TIEBitmap b;
    Solid(b, 8, 8, Rgb(128, 128, 128));
    TProgressRec progress;
    int reports = 0;
    progress.OnProgress = [&](TObject*, int per) {
        ++reports;
        EXPECT_LE(per, 100);
    };
    _ConvertToBWOrdered(&b, progress);
    // The eight-row image gives eight progress reports, each at most 100.
    EXPECT_EQ(reports, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(b.GetPixels_ie1g(x, y), BWORDERPATTERN[x][y] < 32);
    // Other formats are left alone.
    TIEBitmap g(8, 8, ie8g);
    // An ie8g bitmap keeps its format untouched.
    _ConvertToBWOrdered(&g, progress);
    EXPECT_EQ(g.GetPixelFormat(), ie8g);
}

TEST(BlackAndWhite, ThresholdRules)
{
    // Mean: grey levels 0, 60, 100, 200 average to 90.
    TIEBitmap b(4, 1, ie24RGB);
    const int levels[] = {0, 60, 100, 200};
    for (int x = 0; x < 4; ++x)
        b.SetPixels_ie24RGB(x, 0, Rgb(levels[x], levels[x], levels[x]));
    TProgressRec progress;
    // -1 selects the mean: 90 leaves 60 below it, black, and 100 above it, white.
    _ConvertToBWThreshold(&b, -1, progress);
    ASSERT_EQ(b.GetPixelFormat(), ie1g);
    EXPECT_FALSE(b.GetPixels_ie1g(1, 0));
    EXPECT_TRUE(b.GetPixels_ie1g(2, 0));

    // Maximum entropy: a bimodal image and an image of exactly two levels
    // (every split scores the same there, which once gave a white page).
    struct Case {
        std::vector<int> dark, light;
    } cases[] = {{{10, 11, 12}, {200, 201, 202}}, {{40}, {170}}, {{0}, {255}}};
    for (const Case& c : cases) {
        TIEBitmap src(int(c.dark.size() + c.light.size()), 2, ie8g), dst;
        int x = 0;
        // Each level is written to both rows, so the two rows match and row 1 alone is checked.
        for (const std::vector<int>* part : {&c.dark, &c.light})
            for (int v : *part) {
                src.SetPixels_ie8(x, 0, uint8_t(v));
                src.SetPixels_ie8(x++, 1, uint8_t(v));
            }
        dst.Allocate(src.GetWidth(), 2, ie1g);
        // -2 selects maximum entropy.
        _ConvertToBWThresholdEx(&src, &dst, -2, progress);
        for (int i = 0; i < src.GetWidth(); ++i)
            EXPECT_EQ(dst.GetPixels_ie1g(i, 1), i >= int(c.dark.size())) << i;
    }
    // A single level stays white.
    TIEBitmap flat(3, 3, ie8g), dst;
    flat.Fill(77);
    dst.Allocate(3, 3, ie1g);
    _ConvertToBWThresholdEx(&flat, &dst, -2, progress);
    // A one-level image comes out with all nine pixels set.
    EXPECT_EQ(CountSet(dst), 9);
}

TEST(BlackAndWhite, FloydSteinberg)
{
    TIEBitmap b;
    Solid(b, 16, 8, Rgb(128, 128, 128));
    // Giving the bitmap an alpha channel lets the test see the dither remove it.
    b.GetAlphaChannel()->Fill(7);
    _IEfsdither(&b, nullptr, nullptr);
    ASSERT_EQ(b.GetPixelFormat(), ie1g);
    EXPECT_TRUE(b.GetPixels_ie1g(0, 0));
    // Mid grey over 128 pixels sets about half, 64 within 4, starting with the first pixel.
    EXPECT_NEAR(CountSet(b), 64, 4);
    EXPECT_FALSE(b.GetHasAlphaChannel());
    TIEBitmap w;
    Solid(w, 9, 5, Rgb(255, 255, 255));
    int last = -1;
    _IEfsdither(&w, [&](TObject*, int per) { last = per; }, nullptr);
    // White stays all set, 9 * 5 = 45, and the last progress report is expected at 80.
    EXPECT_EQ(CountSet(w), 45);
    EXPECT_EQ(last, 80);
}

TEST(BlackAndWhite, ExactTwoColours)
{
    TIEBitmap b;
    Solid(b, 10, 3, Rgb(255, 255, 255));
    b.SetPixels_ie24RGB(4, 1, Rgb(0, 0, 0));
    TRGB c0, c1;
    // A new 1-bit bitmap comes back, with c0 and c1 set to the colours for 0 and 1: black and
    // white here.
    std::unique_ptr<TIEBitmap> bw = _ConvertTo1bitEx(&b, c0, c1);
    ASSERT_TRUE(bw);
    EXPECT_EQ(c0, Rgb(0, 0, 0));
    EXPECT_EQ(c1, Rgb(255, 255, 255));
    EXPECT_FALSE(bw->GetPixels_ie1g(4, 1));
    EXPECT_TRUE(bw->GetPixels_ie1g(0, 0));
    // 30 pixels with one black leaves 29 set.
    EXPECT_EQ(CountSet(*bw), 29);
    // One colour, or three: none.
    TIEBitmap one;
    Solid(one, 4, 4, Rgb(9, 9, 9));
    // One colour, or three after the extra pixel below, gives no bitmap.
    EXPECT_FALSE(_ConvertTo1bitEx(&one, c0, c1));
    b.SetPixels_ie24RGB(9, 2, Rgb(1, 2, 3));
    EXPECT_FALSE(_ConvertTo1bitEx(&b, c0, c1));
}

TEST(Palettes, SimilarColourAndWindowsPalette)
{
    const TRGB pal[] = {Rgb(0, 0, 0), Rgb(20, 20, 20), Rgb(0, 0, 30)};
    // Grey 10 is 10 away on each channel from both entry 0 and entry 1; the tie goes to the lower
    // index.
    EXPECT_EQ(_GetSimilColor(pal, 3, Rgb(10, 10, 10)), 0);
    EXPECT_EQ(_GetSimilColor(pal, 3, Rgb(1, 1, 29)), 2);
    // A count of zero returns 0.
    EXPECT_EQ(_GetSimilColor(pal, 0, Rgb(1, 1, 29)), 0);
    auto lp = _CreateWinPalette(pal, 3);
    EXPECT_EQ(lp->palVersion, 0x300);
    ASSERT_EQ(lp->palPalEntry.size(), 3u);
    EXPECT_EQ(lp->palPalEntry[2].peBlue, 30);
    const std::vector<TRGB> many(1000);
    // 1000 colours give 256 entries.
    EXPECT_EQ(_CreateWinPalette(many.data(), 1000)->palPalEntry.size(), 256u);
}

TEST(Palettes, ReduceColoursStaying24Bit)
{
    TIEBitmap b(64, 32, ie24RGB);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            b.SetPixels_ie24RGB(x, y, Rgb(x * 4, y * 8, (x * y) & 255));
    std::vector<TRGB> palette(16);
    // The palette receives the 16 colours chosen, and the bitmap stays 24-bit with each pixel
    // equal to one of them.
    _ConvertToEx(&b, 16, palette.data(), nullptr, nullptr);
    EXPECT_EQ(b.GetPixelFormat(), ie24RGB);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const TRGB c = b.GetPixels_ie24RGB(x, y);
            bool found = false;
            for (const TRGB& p : palette)
                found |= p == c;
            ASSERT_TRUE(found) << x << "," << y;
        }
}

TEST(Rows, OneToTwentyFour)
{
    TIEBitmap one(11, 2, ie1g), rgb;
    one.Fill(0);
    one.SetPixels_ie1g(0, 0, true);
    one.SetPixels_ie1g(10, 1, true);
    TProgressRec progress;
    _Conv1to24Ex(&one, &rgb, progress);
    ASSERT_EQ(rgb.GetPixelFormat(), ie24RGB);
    // A set bit becomes white and a clear one black.
    EXPECT_EQ(rgb.GetPixels_ie24RGB(0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(rgb.GetPixels_ie24RGB(1, 0), Rgb(0, 0, 0));
    EXPECT_EQ(rgb.GetPixels_ie24RGB(10, 1), Rgb(255, 255, 255));
    // C1TO24 turns one byte of eight pixels into 24 bytes, most significant bit first: 0x81 sets
    // pixels 0 and 7, so bytes 0 and 23 are 255 and byte 3, pixel 1, is 0.
    EXPECT_EQ(C1TO24[0x81][0], 255);
    EXPECT_EQ(C1TO24[0x81][3], 0);
    EXPECT_EQ(C1TO24[0x81][23], 255);

    TBitmap src, dst;
    src.SetPixelFormat(pf1bit);
    src.SetSize(10, 1);
    std::memset(src.ScanLine(0), 0, size_t(src.RowLen()));
    static_cast<uint8_t*>(src.ScanLine(0))[1] = 0x40;  // pixel 9
    _Conv1to24(&src, &dst, progress);
    ASSERT_EQ(dst.PixelFormat(), pf24bit);
    ASSERT_EQ(dst.Width(), 10);
    // Pixel 9 starts at byte 27; pixel 8, clear, starts at byte 24.
    EXPECT_EQ(static_cast<const uint8_t*>(dst.ScanLine(0))[27], 255);
    EXPECT_EQ(static_cast<const uint8_t*>(dst.ScanLine(0))[24], 0);
}

TEST(Rows, XBitsToYBitsTable)
{
    const TRGB pal[256] = {Rgb(1, 2, 3), Rgb(4, 5, 6), Rgb(7, 8, 9)};
    // 9 pixels of each source depth: 1 0 1 1 0 0 0 0 1 as bits, 0..8 as values.
    const uint8_t src1[2] = {0xB0, 0x80};
    // Two values a byte, high nibble first: 0 1, 2 2, 1 0, 0 2, 1 and a pad nibble.
    const uint8_t src4[5] = {0x01, 0x22, 0x10, 0x02, 0x10};
    const uint8_t src8[9] = {1, 0, 1, 1, 0, 0, 0, 0, 1};
    uint8_t src24[27], src32[36];
    for (int i = 0; i < 9; ++i) {
        std::memcpy(src24 + 3 * i, &pal[src8[i]], 3);
        std::memcpy(src32 + 4 * i, &pal[src8[i]], 3);
        src32[4 * i + 3] = 0xEE;
    }
    TIEBitmap img(9, 1, ie24RGB);
    std::memcpy(img.GetScanLine(0), src24, 27);
    TRGB qpal[2];
    // The first pixel is pal[1], so the exact palette lists it first; 24-bit to indexed cases
    // therefore write 0 where the source holds pal[1] and 1 where it holds pal[0].
    TIEQuantizer q(&img, qpal, 2);  // exact: pal[1] first, then pal[0]

    const uint8_t* sources[] = {nullptr, src1, nullptr, nullptr, src4, nullptr, nullptr, nullptr, src8};
    struct Case {
        int sb, db, bytes;
        std::vector<uint8_t> want;  // empty: nothing written
    } cases[] = {
        {1, 1, 2, {0xB0, 0x80}},
        {1, 4, 5, {0x10, 0x11, 0x00, 0x00, 0x10}},
        {1, 8, 9, {1, 0, 1, 1, 0, 0, 0, 0, 1}},
        {4, 1, 2, {}},
        {4, 4, 5, {0x01, 0x22, 0x10, 0x02, 0x10}},
        {4, 8, 9, {0, 1, 2, 2, 1, 0, 0, 2, 1}},
        {8, 1, 2, {0xB0, 0x80}},
        {8, 4, 5, {}},
        {8, 8, 9, {1, 0, 1, 1, 0, 0, 0, 0, 1}},
        {24, 1, 2, {}},
        {24, 4, 5, {0x01, 0x00, 0x11, 0x11, 0x00}},
        {24, 8, 9, {0, 1, 0, 0, 1, 1, 1, 1, 0}},
        {32, 1, 2, {}},
        {32, 8, 9, {}},
        {8, 16, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sb << " -> " << c.db);
        uint8_t out[40];
        std::memset(out, 0, sizeof out);
        // 24- and 32-bit sources hold packed colours rather than indices, so they come from their
        // own arrays.
        const uint8_t* s = c.sb == 24 ? src24 : c.sb == 32 ? src32 : sources[c.sb];
        // The returned count is the destination row length even where the table expects nothing
        // written, such as 2 for 4 to 1; 8 to 16 returns 0.
        EXPECT_EQ(_ConvertXBitsToYBits(s, out, uint16_t(c.sb), uint16_t(c.db), 9, pal, &q), c.bytes);
        if (c.want.empty())
            for (uint8_t v : out)
                ASSERT_EQ(v, 0);
        else
            EXPECT_EQ(std::vector<uint8_t>(out, out + c.want.size()), c.want);
    }
    // 24-bit destinations: palette look-ups, or the first three bytes.
    for (int sb : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(sb);
        uint8_t out[27];
        const uint8_t* s = sb == 24 ? src24 : sb == 32 ? src32 : sources[sb];
        EXPECT_EQ(_ConvertXBitsToYBits(s, out, uint16_t(sb), 24, 9, pal, &q), 27);
        // Pixel 2 of the 4-bit source holds 2 and becomes pal[2] at byte 6; the other sources hold
        // only 0 and 1, which look up to the same bytes as src24.
        if (sb == 4)
            EXPECT_EQ(0, std::memcmp(out + 6, &pal[2], 3));
        else
            EXPECT_EQ(0, std::memcmp(out, src24, 27));
    }
}

TEST(Histogram, LuminanceOfEveryFormat)
{
    int32_t h[256];
    TIEBitmap f(3, 1, ie32f);
    f.SetPixels_ie32f(0, 0, -1.0f);
    f.SetPixels_ie32f(1, 0, 2.0f);
    f.SetPixels_ie32f(2, 0, 0.5f);
    // Floats scale by 255 and clamp: -1 to 0, 2 to 255, and 0.5 gives 127.5, truncated to 127.
    _GetLumHistogram(&f, h);
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[255], 1);
    EXPECT_EQ(h[127], 1);
    TIEBitmap one(10, 1, ie1g);
    one.Fill(1);
    _GetLumHistogram(&one, h);
    EXPECT_EQ(h[1], 10);  // set pixels count at level 1
    TIEBitmap w(2, 1, ie48RGB);
    w.SetPixels_ie48RGB(0, 0, TRGB48{0x6400, 0x6400, 0x6400});
    w.SetPixels_ie48RGB(1, 0, TRGB48{0xFF00, 0, 0});
    _GetLumHistogram(&w, h);
    EXPECT_EQ(h[100], 1);
    // A grey of 0x6400 counts at its high byte, 100; red 255 alone counts at 255 * 21 / 100 = 53.
    EXPECT_EQ(h[255 * 21 / 100], 1);
}

}  // namespace
