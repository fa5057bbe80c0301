#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "imaging/pixel/iedib.h"
#include "imaging/pixel/vivezuzio_colors.h"
#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"

namespace {

TRGB Rgb(int r, int g, int b)
{
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

const char* Name(TIEPixelFormat f)
{
    static const char* names[] = {"ienull", "ie1g",   "ie8p",   "ie8g",    "ie16g",
                                  "ie24RGB", "ie32f", "ieCMYK", "ie48RGB", "ieCIELab"};
    return names[f];
}

// A one-row image holding `pixels` in ie24RGB.
void FromColours(TIEBitmap& b, const std::vector<TRGB>& pixels)
{
    b.Allocate(int32_t(pixels.size()), 1, ie24RGB);
    for (size_t i = 0; i < pixels.size(); ++i)
        b.SetPixels_ie24RGB(int32_t(i), 0, pixels[i]);
}

// Converts a copy (the source may be changed in place by some rules).
std::unique_ptr<TIEBitmap> Converted(TIEBitmap& src, TIEPixelFormat f)
{
    auto b = std::make_unique<TIEBitmap>();
    b->Assign(&src);
    b->SetPixelFormat(f);
    return b;
}

// --- round trips over every pair -----------------------------------------------

TEST(PixelFormatConversion, RoundTripsOverAllPairs)
{
    const TIEPixelFormat formats[] = {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ie48RGB, ieCIELab};
    const std::vector<TRGB> bw = {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(0, 0, 0),
                                  Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(255, 255, 255),
                                  Rgb(255, 255, 255)};
    const std::vector<TRGB> grey = {Rgb(0, 0, 0), Rgb(1, 1, 1), Rgb(64, 64, 64), Rgb(128, 128, 128),
                                    Rgb(200, 200, 200), Rgb(254, 254, 254), Rgb(255, 255, 255)};
    const std::vector<TRGB> colour = {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 0, 0), Rgb(0, 255, 0),
                                      Rgb(0, 0, 255), Rgb(10, 200, 90), Rgb(250, 128, 3), Rgb(77, 77, 78)};
    // CIE L*a*b* keeps a* and b* as whole numbers: saturated colours near
    // black move by more than a level there, so it gets colours inside the gamut.
    const std::vector<TRGB> labColour = {Rgb(0, 0, 0),     Rgb(255, 255, 255), Rgb(200, 60, 60),
                                         Rgb(60, 160, 90), Rgb(90, 90, 200),   Rgb(128, 128, 128)};
    auto isGrey = [](TIEPixelFormat f) { return f == ie8g || f == ie16g || f == ie32f; };
    for (TIEPixelFormat a : formats)
        for (TIEPixelFormat b : formats) {
            SCOPED_TRACE(std::string(Name(a)) + " -> " + Name(b) + " -> " + Name(a));
            // Content that format a holds exactly, and that b can carry:
            // black and white for 1 bit, greys for grey formats, colours else.
            const bool greyLoss = isGrey(b) && !isGrey(a) && a != ie1g;
            const bool lab = a == ieCIELab || b == ieCIELab;
            const std::vector<TRGB>& pixels = (a == ie1g || b == ie1g)  ? bw
                                              : (isGrey(a) || greyLoss) ? grey
                                              : lab                     ? labColour
                                                                        : colour;
            TIEBitmap base;
            FromColours(base, pixels);
            base.DitherMethod = ieOrdered;
            auto inA = Converted(base, a);
            auto inB = Converted(*inA, b);
            ASSERT_EQ(inB->GetPixelFormat(), b);
            auto back = Converted(*inB, a);
            ASSERT_EQ(back->GetPixelFormat(), a);
            // CMYK truncates; CIE L*a*b* stores a and b as whole numbers.
            // 48-bit to float divides by 256 x 255, not 65535: one level up.
            const bool wideFloat = (a == ie48RGB && b == ie32f) || (a == ie32f && b == ie48RGB);
            const bool cmyk = a == ieCMYK || b == ieCMYK;
            const int tol = lab ? (cmyk ? 5 : 3) : (cmyk || wideFloat) ? 1 : 0;
            for (int32_t x = 0; x < int32_t(pixels.size()); ++x) {
                const TRGB want = inA->GetPixels(x, 0), got = back->GetPixels(x, 0);
                ASSERT_NEAR(got.r, want.r, tol) << "pixel " << x;
                ASSERT_NEAR(got.g, want.g, tol) << "pixel " << x;
                ASSERT_NEAR(got.b, want.b, tol) << "pixel " << x;
            }
        }
}

// --- the exact values of each rule ----------------------------------------------

TEST(PixelFormatConversion, SpotValues)
{
    // From ie24RGB (10, 20, 30), white and black.
    TIEBitmap c;
    FromColours(c, {Rgb(10, 20, 30), Rgb(255, 255, 255), Rgb(0, 0, 0)});
    EXPECT_EQ(Converted(c, ie8g)->GetPixels_ie8(0, 0), (10 * 21 + 20 * 71 + 30 * 8) / 100);
    auto g16 = Converted(c, ie16g);
    EXPECT_EQ(g16->GetPixels_ie16g(0, 0), (10 * 54484 + 20 * 183241 + 30 * 19275) / 1000);
    EXPECT_EQ(g16->GetPixels_ie16g(1, 0), 65535);
    EXPECT_EQ(g16->GetPixels_ie16g(2, 0), 0);
    EXPECT_FLOAT_EQ(Converted(c, ie32f)->GetPixels_ie32f(0, 0), float((10 * 0.2126 + 20 * 0.7152 + 30 * 0.0722) / 255));
    const TRGB48 w48 = Converted(c, ie48RGB)->GetPixels_ie48RGB(0, 0);
    EXPECT_EQ(w48.r, 2570);
    EXPECT_EQ(w48.g, 5140);
    EXPECT_EQ(w48.b, 7710);
    const TCMYK k = Converted(c, ieCMYK)->GetPixels_ieCMYK(2, 0);
    EXPECT_EQ(k.k, 1);
    const TCIELab white = Converted(c, ieCIELab)->GetPixels_ieCIELab(1, 0);
    EXPECT_EQ(white.l, 255);
    EXPECT_EQ(white.a, 0);
    EXPECT_EQ(white.b, 0);

    // ie48RGB: high bytes in blue, green, red order; 16-bit and float greys.
    TIEBitmap w(2, 1, ie48RGB);
    w.SetPixels_ie48RGB(0, 0, TRGB48{0x1234, 0x5678, 0x9ABC});
    w.SetPixels_ie48RGB(1, 0, TRGB48{65535, 65535, 65535});
    EXPECT_EQ(Converted(w, ie24RGB)->GetPixels_ie24RGB(0, 0), Rgb(0x12, 0x56, 0x9A));
    EXPECT_EQ(Converted(w, ie16g)->GetPixels_ie16g(0, 0), (0x1234 * 212 + 0x5678 * 713 + 0x9ABC * 75) / 1000);
    EXPECT_EQ(Converted(w, ie8g)->GetPixels_ie8(0, 0), (0x12 * 21 + 0x56 * 71 + 0x9A * 8) / 100);
    EXPECT_FLOAT_EQ(Converted(w, ie32f)->GetPixels_ie32f(1, 0), float(65535.0 / 65280.0));

    // ie16g, ie8g, ie1g and ie8p sources.
    TIEBitmap g(1, 1, ie16g);
    g.SetPixels_ie16g(0, 0, 0xABCD);
    EXPECT_EQ(Converted(g, ie8g)->GetPixels_ie8(0, 0), 0xAB);
    EXPECT_EQ(Converted(g, ie48RGB)->GetPixels_ie48RGB(0, 0).g, 0xABCD);
    EXPECT_FLOAT_EQ(Converted(g, ie32f)->GetPixels_ie32f(0, 0), float(0xABCD / 65535.0));
    TIEBitmap e(1, 1, ie8g);
    e.SetPixels_ie8(0, 0, 200);
    EXPECT_EQ(Converted(e, ie16g)->GetPixels_ie16g(0, 0), 51400);
    auto p = Converted(e, ie8p);
    EXPECT_EQ(p->GetPixels_ie8(0, 0), 200);
    EXPECT_EQ(p->GetPalette(200), Rgb(200, 200, 200));
    TIEBitmap one(2, 1, ie1g);
    // A new bitmap's pixels are undefined: both are set.
    one.SetPixels_ie1g(0, 0, true);
    one.SetPixels_ie1g(1, 0, false);
    one.SetPixels_ie1g(1, 0, false);
    auto p1 = Converted(one, ie8p);
    EXPECT_EQ(p1->GetPixels_ie8(0, 0), 1);
    EXPECT_EQ(p1->GetPalette(1), Rgb(255, 255, 255));
    EXPECT_EQ(p1->GetPalette(0), Rgb(0, 0, 0));
    EXPECT_EQ(Converted(one, ie16g)->GetPixels_ie16g(0, 0), 65535);
    EXPECT_FLOAT_EQ(Converted(one, ie32f)->GetPixels_ie32f(0, 0), 1.0f);
    TIEBitmap pal(1, 1, ie8p);
    pal.SetPalette(7, Rgb(100, 50, 25));
    pal.SetPixels_ie8(0, 0, 7);
    EXPECT_EQ(Converted(pal, ie24RGB)->GetPixels_ie24RGB(0, 0), Rgb(100, 50, 25));
    EXPECT_EQ(Converted(pal, ie8g)->GetPixels_ie8(0, 0), (100 * 21 + 50 * 71 + 25 * 8) / 100);
    EXPECT_EQ(Converted(pal, ie48RGB)->GetPixels_ie48RGB(0, 0).r, 25700);
}

TEST(PixelFormatConversion, FloatSourcesAreClamped)
{
    TIEBitmap f(4, 1, ie32f);
    f.SetPixels_ie32f(0, 0, 2.0f);
    f.SetPixels_ie32f(1, 0, -1.0f);
    f.SetPixels_ie32f(2, 0, 0.5f);
    f.SetPixels_ie32f(3, 0, float(65535.0 / 65280.0));  // white of a 48-bit image
    auto g16 = Converted(f, ie16g);
    EXPECT_EQ(g16->GetPixels_ie16g(0, 0), 65535);
    EXPECT_EQ(g16->GetPixels_ie16g(1, 0), 0);
    EXPECT_EQ(g16->GetPixels_ie16g(2, 0), 32767);
    EXPECT_EQ(g16->GetPixels_ie16g(3, 0), 65535);
    EXPECT_EQ(Converted(f, ie48RGB)->GetPixels_ie48RGB(3, 0).r, 65535);
    auto g8 = Converted(f, ie8g);
    EXPECT_EQ(g8->GetPixels_ie8(0, 0), 255);
    EXPECT_EQ(g8->GetPixels_ie8(2, 0), 127);
    EXPECT_EQ(Converted(f, ie8p)->GetPixels_ie8(1, 0), 0);
}

TEST(PixelFormatConversion, OrderedDitherLevels)
{
    // 8-bit grey 200: level 50; M = 0 at (0,0) and 48 at (1,0) set, 60 at (3,0) clear.
    TIEBitmap g(8, 8, ie8g);
    g.Fill(200);
    g.DitherMethod = ieOrdered;
    auto bw = Converted(g, ie1g);
    EXPECT_TRUE(bw->GetPixels_ie1g(0, 0));
    EXPECT_TRUE(bw->GetPixels_ie1g(1, 0));
    EXPECT_FALSE(bw->GetPixels_ie1g(3, 0));

    // White stays white and black black in every source format, floats included;
    // float 0.5 dithers like 8-bit 127 (half of each block, less one).
    const TIEPixelFormat sources[] = {ie8p, ie8g, ie16g, ie24RGB, ie32f, ie48RGB, ieCMYK, ieCIELab};
    for (TIEPixelFormat f : sources) {
        SCOPED_TRACE(Name(f));
        TIEBitmap base;
        std::vector<TRGB> row;
        for (int i = 0; i < 16; ++i)
            row.push_back(i < 8 ? Rgb(255, 255, 255) : Rgb(0, 0, 0));
        FromColours(base, row);
        TIEBitmap img;
        img.Allocate(16, 8, ie24RGB);
        for (int y = 0; y < 8; ++y)
            base.CopyRectTo(&img, 0, 0, 0, y, 16, 1);
        img.SetPixelFormat(f);
        img.DitherMethod = ieOrdered;
        img.SetPixelFormat(ie1g);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(img.GetPixels_ie1g(x, y), x < 8) << x << "," << y;
    }
    TIEBitmap half(8, 8, ie32f);
    half.Fill(0.5);
    half.DitherMethod = ieOrdered;
    half.SetPixelFormat(ie1g);
    int set = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            set += half.GetPixels_ie1g(x, y);
    EXPECT_EQ(set, 31);  // level 31: matrix values 0..30
}

TEST(PixelFormatConversion, ThresholdDitherAndThroughRGB)
{
    // Threshold at the mean grey.
    TIEBitmap c;
    FromColours(c, {Rgb(0, 0, 0), Rgb(90, 90, 90), Rgb(110, 110, 110), Rgb(200, 200, 200)});
    c.DitherMethod = ieThreshold;
    c.SetPixelFormat(ie1g);
    EXPECT_FALSE(c.GetPixels_ie1g(0, 0));
    EXPECT_FALSE(c.GetPixels_ie1g(1, 0));
    EXPECT_TRUE(c.GetPixels_ie1g(2, 0));
    EXPECT_TRUE(c.GetPixels_ie1g(3, 0));

    // ie1g to ieCIELab goes through 24-bit: the caller's source is changed.
    TIEBitmap one(2, 1, ie1g);
    // A new bitmap's pixels are undefined: both are set.
    one.SetPixels_ie1g(0, 0, true);
    one.SetPixels_ie1g(1, 0, false);
    TIEBitmap lab;
    lab.Allocate(2, 1, ieCIELab);
    lab.CopyAndConvertFormat(&one);
    EXPECT_EQ(one.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(lab.GetPixels_ieCIELab(0, 0).l, 255);
    EXPECT_EQ(lab.GetPixels_ieCIELab(1, 0).l, 0);
}

TEST(PixelFormatConversion, CIELabPair)
{
    const TCIELab white = IERGB2CIELAB(Rgb(255, 255, 255));
    EXPECT_EQ(white.l, 255);
    EXPECT_EQ(IECIELAB2RGB(white), Rgb(255, 255, 255));
    const TCIELab black = IERGB2CIELAB(Rgb(0, 0, 0));
    EXPECT_EQ(black.l, 0);
    EXPECT_EQ(IECIELAB2RGB(black), Rgb(0, 0, 0));
    // Pure red: L* 53.24, a* 80.09, b* 67.20 (D65) before truncation.
    const TCIELab red = IERGB2CIELAB(Rgb(255, 0, 0));
    EXPECT_EQ(red.l, int(53.24 * 2.55));
    EXPECT_NEAR(red.a, 80, 1);
    EXPECT_NEAR(red.b, 67, 1);
    const TCIELab blue = IERGB2CIELAB(Rgb(0, 0, 255));
    EXPECT_NEAR(blue.b, -107, 1);  // a signed byte
}

TEST(PixelFormatConversion, AlphaSurvivesAndFileStorage)
{
    for (int minFile : {1 << 30, 0}) {
        SCOPED_TRACE(minFile);
        TIEBitmap b;
        b.MinFileSize = minFile;
        FromColours(b, {Rgb(1, 2, 3), Rgb(200, 100, 50), Rgb(9, 9, 9)});
        EXPECT_EQ(b.GetLocation(), minFile ? ieMemory : ieFile);
        b.SetAlpha(1, 0, 77);
        b.SetPixelFormat(ie48RGB);
        b.SetPixelFormat(ie24RGB);
        EXPECT_EQ(b.GetPixels_ie24RGB(1, 0), Rgb(200, 100, 50));
        ASSERT_TRUE(b.GetHasAlphaChannel());
        EXPECT_EQ(b.GetAlpha(1, 0), 77);
        EXPECT_EQ(b.GetAlpha(0, 0), 255);
    }
}

TEST(PixelFormatConversion, ConvertingToTheSameFormatKeepsThePixels)
{
    for (TIEPixelFormat f : {ie1g, ie8p, ie8g, ie24RGB, ieCMYK}) {
        SCOPED_TRACE(Name(f));
        TIEBitmap b;
        FromColours(b, {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(255, 255, 255)});
        b.SetPixelFormat(f);
        const auto before = Converted(b, ie24RGB);
        b.ConvertToPixelFormat(f);
        EXPECT_EQ(b.GetPixelFormat(), f);
        const auto after = Converted(b, ie24RGB);
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(after->GetPixels_ie24RGB(x, 0), before->GetPixels_ie24RGB(x, 0));
    }
}

TEST(PixelFormatConversion, QuantizedPalette)
{
    TIEBitmap c;
    FromColours(c, {Rgb(1, 2, 3), Rgb(200, 100, 50), Rgb(1, 2, 3), Rgb(9, 9, 200)});
    c.SetPixelFormat(ie8p);
    ASSERT_EQ(c.GetPixelFormat(), ie8p);
    EXPECT_EQ(c.GetPixels_ie8(0, 0), 0);
    EXPECT_EQ(c.GetPixels_ie8(1, 0), 1);
    EXPECT_EQ(c.GetPixels_ie8(2, 0), 0);
    EXPECT_EQ(c.GetPalette(2), Rgb(9, 9, 200));
}

// Rows wide enough for the vector kernels, checked pixel by pixel against the rules.
TEST(PixelFormatConversion, WideRowsFollowThePixelRules)
{
    const int w = 101, h = 9;
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    TIEBitmap c(w, h, ie24RGB), p(w, h, ie8p), d(w, h, ie48RGB);
    for (int i = 0; i < 256; ++i)
        p.SetPalette(i, Rgb(int(next()), int(next()), int(next())));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Some white so that the top dither level shows.
            c.SetPixels_ie24RGB(x, y, x % 13 == 0 ? Rgb(255, 255, 255) : Rgb(int(next()), int(next()), int(next())));
            p.SetPixels_ie8(x, y, uint8_t(next()));
            d.SetPixels_ie48RGB(x, y, TRGB48{uint16_t(next() * 257 + 3), uint16_t(next() << 8), uint16_t(next())});
        }
    c.DitherMethod = ieOrdered;
    auto g = Converted(c, ie8g);
    auto bw = Converted(c, ie1g);
    auto rgb = Converted(p, ie24RGB);
    auto low = Converted(d, ie24RGB);
    const int M[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
                         {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                         {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                         {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TRGB s = c.GetPixels_ie24RGB(x, y);
            const int grey = (s.r * 21 + s.g * 71 + s.b * 8) / 100;
            ASSERT_EQ(g->GetPixels_ie8(x, y), grey) << x << "," << y;
            const int level = grey == 255 ? 64 : grey >> 2;
            ASSERT_EQ(bw->GetPixels_ie1g(x, y), M[x % 8][y % 8] < level) << x << "," << y;
            ASSERT_EQ(rgb->GetPixels_ie24RGB(x, y), p.GetPalette(p.GetPixels_ie8(x, y))) << x << "," << y;
            const TRGB48 v = d.GetPixels_ie48RGB(x, y);
            ASSERT_EQ(low->GetPixels_ie24RGB(x, y), Rgb(v.r >> 8, v.g >> 8, v.b >> 8)) << x << "," << y;
        }
}

// --- rectangles ----------------------------------------------------------------

// A 10 x 4 ie8g image whose pixel is 10 * y + x.
void Numbered(TIEBitmap& b)
{
    b.Allocate(10, 4, ie8g);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            b.SetPixels_ie8(x, y, uint8_t(10 * y + x));
}

TEST(CopyRect, ClipsBothSides)
{
    struct Case {
        int sx, sy, dx, dy, w, h;
        int firstSrcX, firstDstX, columns, rows;  // columns 0: nothing copied
    } cases[] = {
        {0, 0, -3, 0, 10, 1, 3, 0, 7, 1},     // dstX -3: 7 columns from source column 3
        {-2, 0, 1, 0, 5, 2, 0, 3, 3, 2},      // negative source moves the destination too
        {0, 0, 8, 0, 10, 1, 0, 8, 2, 1},      // cut at the right edge
        {0, 0, 10, 0, 5, 1, 0, 0, 0, 0},      // entirely to the right: nothing
        {0, 0, 0, 4, 5, 5, 0, 0, 0, 0},       // entirely below: nothing
        {5, 1, 2, 2, 100, 100, 5, 2, 5, 2},
        {0, 0, 0, 0, 0, 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " -> " << c.dx << "," << c.dy);
        TIEBitmap src, dst(10, 4, ie8g);
        Numbered(src);
        dst.Fill(255);
        src.CopyRectTo(&dst, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        int changed = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
                changed += dst.GetPixels_ie8(x, y) != 255;
        EXPECT_EQ(changed, c.columns * c.rows);
        if (c.columns) {
            const int dy = std::max(c.dy, 0) + (c.sy < 0 ? -c.sy : 0);
            const int sy = std::max(c.sy, 0) + (c.dy < 0 ? -c.dy : 0);
            EXPECT_EQ(dst.GetPixels_ie8(c.firstDstX, dy), 10 * sy + c.firstSrcX);
        }
    }
    // An empty destination copies nothing and does not crash.
    TIEBitmap src, empty;
    Numbered(src);
    src.CopyRectTo(&empty, 0, 0, 0, 0, 5, 5);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(CopyRect, FormatPairsAndOverlap)
{
    // 1 bit to 1 bit keeps the other bits; 1 bit to 24 bit gives black or white.
    TIEBitmap a(20, 1, ie1g), b(20, 1, ie1g), rgb(20, 1, ie24RGB);
    a.Fill(0);
    a.SetPixels_ie1g(3, 0, true);
    b.Fill(1);
    a.CopyRectTo(&b, 2, 0, 10, 0, 3, 1);
    EXPECT_FALSE(b.GetPixels_ie1g(10, 0));
    EXPECT_TRUE(b.GetPixels_ie1g(11, 0));
    EXPECT_FALSE(b.GetPixels_ie1g(12, 0));
    EXPECT_TRUE(b.GetPixels_ie1g(13, 0));
    a.CopyRectTo(&rgb, 0, 0, 0, 0, 20, 1);
    EXPECT_EQ(rgb.GetPixels_ie24RGB(3, 0), Rgb(255, 255, 255));
    EXPECT_EQ(rgb.GetPixels_ie24RGB(4, 0), Rgb(0, 0, 0));
    // Other pairs copy nothing.
    TIEBitmap g(20, 1, ie8g);
    g.Fill(9);
    rgb.CopyRectTo(&g, 0, 0, 0, 0, 20, 1);
    EXPECT_EQ(g.GetPixels_ie8(3, 0), 9);

    // Within one bitmap, also file-backed, an overlapping move keeps the content.
    for (int minFile : {1 << 30, 0}) {
        TIEBitmap n;
        n.MinFileSize = minFile;
        Numbered(n);
        n.CopyRectTo(&n, 0, 0, 1, 1, 9, 3);
        EXPECT_EQ(n.GetPixels_ie8(1, 1), 0);
        EXPECT_EQ(n.GetPixels_ie8(9, 3), 28);
        EXPECT_EQ(n.GetPixels_ie8(5, 2), 14);
    }
}

TEST(CopyRect, MergeAlphaTakesTheMaximum)
{
    TIEBitmap s(4, 4, ie24RGB), d(4, 4, ie24RGB);
    s.GetAlphaChannel()->Fill(100);
    d.GetAlphaChannel()->Fill(50);
    d.SetAlpha(2, 2, 200);
    s.MergeAlphaRectTo(&d, 0, 0, 1, 1, 10, 10);
    EXPECT_EQ(d.GetAlpha(0, 0), 50);
    EXPECT_EQ(d.GetAlpha(1, 1), 100);
    EXPECT_EQ(d.GetAlpha(2, 2), 200);
}

// --- framework bitmaps -------------------------------------------------------------

TEST(FrameworkBitmapCopies, FromPackedFormats)
{
    TBitmap fb;
    fb.SetPixelFormat(pf16bit);
    fb.SetSize(2, 1);
    auto* row = static_cast<uint8_t*>(fb.ScanLine(0));
    const uint16_t v565 = (31 << 11) | (1 << 5) | 2, v555 = (1 << 10) | (31 << 5) | 3;
    std::memcpy(row, &v565, 2);
    TIEBitmap b;
    b.CopyFromTBitmap(&fb);
    ASSERT_EQ(b.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(b.GetPixels_ie24RGB(0, 0), Rgb(248, 4, 16));

    fb.SetPixelFormat(pf15bit);
    std::memcpy(fb.ScanLine(0), &v555, 2);
    b.CopyFromTBitmap(&fb);
    EXPECT_EQ(b.GetPixels_ie24RGB(0, 0), Rgb(8, 248, 24));

    fb.SetPixelFormat(pf32bit);
    const uint8_t px[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    std::memcpy(fb.ScanLine(0), px, 8);
    b.CopyFromTBitmap(&fb);
    EXPECT_EQ(b.GetPixels_ie24RGB(1, 0), Rgb(6, 5, 4));
    EXPECT_FALSE(b.Full);
}

TEST(FrameworkBitmapCopies, ToFrameworkBitmap)
{
    TIEBitmap b(3, 2, ie16g);
    b.SetPixels_ie16g(2, 1, 0xC0DE);
    TBitmap fb;
    b.CopyToTBitmap(&fb);
    EXPECT_EQ(fb.PixelFormat(), pf8bit);
    EXPECT_EQ(fb.Width(), 3);
    EXPECT_EQ(static_cast<const uint8_t*>(fb.ScanLine(1))[2], 0xC0);

    TIEBitmap f(2, 1, ie32f);
    f.SetPixels_ie32f(0, 0, 3.0f);
    f.CopyToTBitmap(&fb);
    EXPECT_EQ(static_cast<const uint8_t*>(fb.ScanLine(0))[0], 255);

    const struct {
        TIEPixelFormat f;
        const char* text;
    } refused[] = {{ieCMYK, "CMYK to TBitmap not supported"},
                   {ie48RGB, "RGB48 to TBitmap not supported"},
                   {ieCIELab, "CIELab to TBitmap not supported"}};
    for (const auto& r : refused) {
        TIEBitmap x(2, 2, r.f);
        try {
            x.CopyToTBitmap(&fb);
            ADD_FAILURE() << r.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), r.text);
        }
        EXPECT_EQ(fb.Width(), 2);  // left as it was
    }

    // Round trip of a paletted image.
    TIEBitmap p(5, 3, ie8p);
    p.SetPalette(4, Rgb(1, 2, 3));
    p.SetPixels_ie8(4, 2, 4);
    p.CopyToTBitmap(&fb);
    TIEBitmap back;
    back.CopyFromTBitmap(&fb);
    ASSERT_EQ(back.GetPixelFormat(), ie8p);
    EXPECT_EQ(back.GetPixels(4, 2), Rgb(1, 2, 3));
}

TEST(FrameworkBitmapCopies, ConvertInsideAFrameworkBitmap)
{
    TIEBitmap b;
    b.SetLocation(ieTBitmap);
    b.Allocate(9, 2, ie24RGB);
    b.Fill(0x00FFFFFF);
    b.SetPixels_ie24RGB(0, 0, Rgb(0, 0, 0));
    b.DitherMethod = ieOrdered;
    b.SetPixelFormat(ie1g);
    ASSERT_EQ(b.GetPixelFormat(), ie1g);
    EXPECT_FALSE(b.GetPixels_ie1g(0, 0));
    EXPECT_TRUE(b.GetPixels_ie1g(8, 1));
    b.SetPixelFormat(ie24RGB);
    ASSERT_EQ(b.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(b.GetPixels_ie24RGB(8, 1), Rgb(255, 255, 255));
    EXPECT_EQ(b.GetPixels_ie24RGB(0, 0), Rgb(0, 0, 0));
    b.SetPixelFormat(ie8g);
    ASSERT_EQ(b.GetPixelFormat(), ie8g);
    EXPECT_EQ(b.GetPixels_ie8(8, 1), 255);
}

// --- device-independent bitmaps -------------------------------------------------

TEST(DibCopies, InOutAndClipped)
{
    TIEDibbitmap dib;
    dib.AllocateBits(4, 3, 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            static_cast<TRGB*>(dib.GetScanLine(y))[x] = Rgb(x, y, 7);
    TIEBitmap b;
    b.CopyFromTDibBitmap(&dib);
    ASSERT_EQ(b.GetPixelFormat(), ie24RGB);
    ASSERT_EQ(b.GetWidth(), 4);
    EXPECT_EQ(b.GetPixels_ie24RGB(3, 2), Rgb(3, 2, 7));

    // Merged at a negative position: only the part inside lands.
    TIEBitmap m(5, 5, ie24RGB);
    m.Fill(0);
    m.MergeFromTDibBitmap(&dib, -2, 3);
    EXPECT_EQ(m.GetPixels_ie24RGB(0, 3), Rgb(2, 0, 7));
    EXPECT_EQ(m.GetPixels_ie24RGB(1, 4), Rgb(3, 1, 7));
    EXPECT_EQ(m.GetPixels_ie24RGB(2, 3), Rgb(0, 0, 0));

    // A rectangle reaching outside the bitmap is cut to it.
    TIEDibbitmap out;
    out.AllocateBits(3, 3, 24);
    std::memset(out.GetBits(), 0xAA, size_t(out.GetRowLen()) * 3);
    m.CopyToTDibBitmap(&out, 0, 3, 10, 10);
    EXPECT_EQ(static_cast<TRGB*>(out.GetScanLine(1))[0], Rgb(2, 1, 7));
    EXPECT_EQ(static_cast<TRGB*>(out.GetScanLine(2))[0], Rgb(0xAA, 0xAA, 0xAA));

    // 1-bit bit by bit; a depth mismatch copies nothing.
    TIEDibbitmap bits;
    bits.AllocateBits(10, 1, 1);
    std::memset(bits.GetScanLine(0), 0, 4);
    static_cast<uint8_t*>(bits.GetScanLine(0))[1] = 0x40;  // pixel 9
    TIEBitmap one(12, 1, ie1g);
    one.Fill(0);
    one.MergeFromTDibBitmap(&bits, 2, 0);
    EXPECT_TRUE(one.GetPixels_ie1g(11, 0));
    EXPECT_FALSE(one.GetPixels_ie1g(10, 0));
    m.MergeFromTDibBitmap(&bits, 0, 0);
    EXPECT_EQ(m.GetPixels_ie24RGB(4, 0), Rgb(0, 0, 0));
}

// The 24- to 32-bit row conversion (its vector kernels take runs of 64, 32
// and 16 pixels, align the window row first and stop short of the row's
// end): every width up to 200 at destinations of every word offset within
// a cache line, each word opaque with the pixel's channels, nothing written
// outside the row.
TEST(ConvertRows, OpaqueRow24To32)
{
    std::vector<uint8_t> src(600);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 37 + 11);
    for (int32_t offset = 0; offset < 16; ++offset)
        for (int32_t width = 0; width <= 200; ++width) {
            // The source ends exactly with the row, so a read past it is
            // caught by the sanitiser.
            std::vector<uint8_t> row(src.begin(), src.begin() + 3 * width);
            alignas(64) static uint32_t out[16 + 200 + 1];
            std::fill(std::begin(out), std::end(out), 0x12345678u);
            EXPECT_EQ(IEOpaqueRow24To32(row.data(), out + offset, width), width);
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(out[offset + x], 0xFF000000u | uint32_t(row[3 * x + 2]) << 16 |
                                               uint32_t(row[3 * x + 1]) << 8 | row[3 * x])
                    << width << ": " << x;
            for (int32_t i = 0; i < offset; ++i)
                ASSERT_EQ(out[i], 0x12345678u) << width << " at " << offset;
            ASSERT_EQ(out[offset + width], 0x12345678u) << width << " at " << offset;
        }
}

// The column-map form (vector steps of 8 columns, a step that names the
// row's last pixel left to the plain loop): maps that repeat, skip, run
// backwards and end on the last pixel, each word the named pixel made
// opaque, nothing read past the row (it ends with its allocation).
TEST(ConvertRows, OpaqueGather24To32)
{
    const int32_t width = 37;
    std::vector<uint8_t> row(3 * width);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = uint8_t(i * 53 + 7);
    std::vector<std::vector<int32_t>> maps(4);
    for (int32_t i = 0; i < 45; ++i) {
        maps[0].push_back(std::min(i * 37 / 44, width - 1));  // zoom in, ends on the last pixel
        maps[1].push_back(width - 1 - (i * 36 / 44));         // backwards from the last pixel
        maps[2].push_back(width - 1);                         // the last pixel only
        maps[3].push_back((i * 17) % width);                  // jumps
    }
    for (const auto& map : maps)
        for (int32_t n : {0, 1, 7, 8, 9, 16, 23, 45}) {
            std::vector<uint32_t> out(size_t(n) + 1, 0x12345678u);
            IEOpaqueGather24To32(row.data(), width, map.data(), out.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* p = row.data() + 3 * map[i];
                ASSERT_EQ(out[i], 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) << n << ": " << i;
            }
            EXPECT_EQ(out[n], 0x12345678u);
        }
}

}  // namespace

// Red and blue exchanged into another row and in place, for every width
// around the vector step: the same pixels either way, nothing written past
// the row, nothing read past it (the row ends with its allocation).
TEST(ConvertRows, SwapRedBlueRow24)
{
    for (int32_t width = 0; width <= 40; ++width) {
        std::vector<uint8_t> src(size_t(3 * width));
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 29 + 3);
        std::vector<uint8_t> out(src.size() + 1, 0xAB), inPlace = src;
        IESwapRedBlueRow24(src.data(), out.data(), width);
        IESwapRedBlueRow24(inPlace.data(), inPlace.data(), width);
        for (int32_t x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(out[size_t(3 * x + k)], src[size_t(3 * x + 2 - k)]) << width << ": " << x;
                ASSERT_EQ(inPlace[size_t(3 * x + k)], src[size_t(3 * x + 2 - k)]) << width << ": " << x;
            }
        ASSERT_EQ(out.back(), 0xAB) << width;
    }
}
