/*
 * Exercises how TIEQuantizer picks a palette and maps colours to indices for 24-bit, grey and
 * paletted bitmaps, along with NeuQuant's sampling factor and the median-cut functions called
 * directly. Each test builds a small bitmap with known colours, constructs a quantizer over it
 * with a caller-owned palette array that the constructor fills, then checks the palette and
 * GetRGBIndex. When the image has more colours than asked for, Method shows the choice: 1 below
 * 128 colours asked, 0 from 128. Every handle from CreateMedianCutQuantizer is freed with
 * FreeMedianCutQuantizer before the next is made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/iequantizer.h"
#include "platform/gui/Graphics.h"

namespace {

TRGB Rgb(int r, int g, int b)
{
    // TRGB holds blue first, so the arguments come in red, green, blue order and are stored
    // reversed.
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

// A 24-bit image whose pixels cycle through `colours` row by row.
void FillCycle(TIEBitmap& bmp, int w, int h, const std::vector<TRGB>& colours)
{
    bmp.Allocate(w, h, ie24RGB);
    int i = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixels_ie24RGB(x, y, colours[size_t(i++) % colours.size()]);
}

std::vector<TRGB> DistinctColours(int n)
{
    std::vector<TRGB> c;
    for (int i = 0; i < n; ++i)
        c.push_back(Rgb((i * 37) & 255, (i * 91 + 13) & 255, (i * 53 + 200) & 255));
    return c;
}

// A deterministic photo-like image: smooth gradients with a little texture.
void FillGradient(TIEBitmap& bmp, int w, int h)
{
    bmp.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixels_ie24RGB(x, y,
                                  Rgb(x * 255 / w, y * 255 / h, int(128 + 100 * std::sin((x + y) / 9.0)) & 255));
}

TEST(Quantizer, ExactColoursKeptInFirstSeenOrderAndSwitchOneAbove)
{
    struct Case {
        int colours;
        int expectedMethod;  // after one colour too many
    } cases[] = {{16, 1}, {127, 1}, {128, 0}, {200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        const std::vector<TRGB> colours = DistinctColours(c.colours);
        TIEBitmap bmp;
        // 40 by 20 is 800 pixels, so even 200 colours each appear four times.
        FillCycle(bmp, 40, 20, colours);
        std::vector<TRGB> palette(256, Rgb(1, 2, 3));
        {
            TIEQuantizer q(&bmp, palette.data(), c.colours);
            ASSERT_TRUE(q.HasExactPalette());
            for (int i = 0; i < c.colours; ++i) {
                EXPECT_EQ(palette[size_t(i)], colours[size_t(i)]) << i;
                EXPECT_EQ(q.GetRGBIndex(colours[size_t(i)]), i);
            }
            // A colour not in the image has no exact entry and gets -1.
            EXPECT_EQ(q.GetRGBIndex(Rgb(1, 1, 1)), -1);
        }
        // One colour more than asked for.
        bmp.SetPixels_ie24RGB(39, 19, Rgb(1, 1, 1));
        // Pixel (39,19) is the last of 800; its old colour still appears elsewhere in every case,
        // so the image now has c.colours + 1 distinct colours.
        TIEQuantizer q(&bmp, palette.data(), c.colours);
        EXPECT_FALSE(q.HasExactPalette());
        EXPECT_EQ(q.Method, c.expectedMethod);
        // Even an approximate palette maps every original colour to an index below the size asked
        // for.
        for (TRGB col : colours) {
            const int i = q.GetRGBIndex(col);
            EXPECT_GE(i, 0);
            EXPECT_LT(i, c.colours);
        }
    }
}

TEST(Quantizer, GreyRampForGreyImages)
{
    TIEBitmap bmp;
    FillCycle(bmp, 16, 16, {Rgb(0, 0, 0), Rgb(100, 100, 100), Rgb(255, 255, 255)});
    TRGB palette[16];
    TIEQuantizer q(&bmp, palette, 16);
    EXPECT_TRUE(q.Grey);
    // The ramp runs from black to white; a grey goes to its nearest step.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(palette[i], Rgb(i * 17, i * 17, i * 17));
    // Red 100 with no green or blue maps to index 6, the step at 6 * 17 = 102.
    EXPECT_EQ(q.GetRGBIndex(Rgb(100, 0, 0)), 6);
    EXPECT_EQ(q.GetRGBIndex(Rgb(0, 0, 0)), 0);
    EXPECT_EQ(q.GetRGBIndex(Rgb(255, 255, 255)), 15);

    // Any format other than ie8p and ie24RGB counts as grey.
    TIEBitmap g(4, 4, ie8g);
    TRGB p2[2];
    // With two entries the ramp is only black and white.
    TIEQuantizer q2(&g, p2, 2);
    EXPECT_TRUE(q2.Grey);
    EXPECT_EQ(p2[0], Rgb(0, 0, 0));
    EXPECT_EQ(p2[1], Rgb(255, 255, 255));
}

TEST(Quantizer, PalettedBitmapPassesItsPalette)
{
    TIEBitmap bmp(4, 4, ie8p);
    for (int i = 0; i < 256; ++i)
        bmp.SetPalette(i, Rgb(i, 255 - i, i / 2));
    std::vector<TRGB> palette(256);
    TIEQuantizer q(&bmp, palette.data(), 256);
    EXPECT_EQ(palette[10], Rgb(10, 245, 5));
    EXPECT_EQ(q.GetRGBIndex(Rgb(10, 245, 5)), 10);
    // A colour absent from the palette gets the palette length, not the -1 of exact palettes.
    EXPECT_EQ(q.GetRGBIndex(Rgb(1, 1, 1)), bmp.GetPaletteLen());
}

TEST(Quantizer, NeuQuantSamplingFactor)
{
    // With -1 the factor follows the size: a 1999-pixel image gets 1, 640 by 480 gets 29 and a
    // huge one is capped at 30. An explicit 100 gives 1 and 0 gives 30.
    EXPECT_EQ(TIENeuQuant::SamplingFactorFor(1999, 1, -1), 1);
    EXPECT_EQ(TIENeuQuant::SamplingFactorFor(640, 480, -1), 29);
    EXPECT_EQ(TIENeuQuant::SamplingFactorFor(100000, 100000, -1), 30);
    EXPECT_EQ(TIENeuQuant::SamplingFactorFor(640, 480, 100), 1);
    EXPECT_EQ(TIENeuQuant::SamplingFactorFor(640, 480, 0), 30);
}

TEST(Quantizer, NeuQuantPaletteFitsAndRepeats)
{
    TIEBitmap bmp;
    FillGradient(bmp, 200, 150);
    std::vector<TRGB> p1(256), p2(256);
    // Two quantizers over one image must agree entry for entry and index for index, so the result
    // depends only on the input.
    TIEQuantizer q1(&bmp, p1.data(), 256);
    TIEQuantizer q2(&bmp, p2.data(), 256);
    ASSERT_EQ(q1.Method, 0);
    double err = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const TRGB c = bmp.GetPixels_ie24RGB(x, y);
            const int i = q1.GetRGBIndex(c);
            ASSERT_GE(i, 0);
            ASSERT_LT(i, 256);
            ASSERT_EQ(i, q2.GetRGBIndex(c));
            const TRGB p = p1[size_t(i)];
            // Squared error over three channels, divided below by pixels times three to give a
            // mean per channel.
            err += (p.r - c.r) * (p.r - c.r) + (p.g - c.g) * (p.g - c.g) + (p.b - c.b) * (p.b - c.b);
        }
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(p1[size_t(i)], p2[size_t(i)]);
    // Mean squared error per channel; a median cut of the same image gives about 150.
    EXPECT_LT(err / (200 * 150 * 3), 200.0);
}

TEST(Quantizer, MedianCut)
{
    // Every colour in one histogram cell: one entry, no split.
    TIEBitmap one;
    // Three close colours fall in one cell, so one box results and every look-up, even of a far
    // red, returns entry 0.
    FillCycle(one, 10, 10, {Rgb(8, 8, 8), Rgb(9, 10, 11), Rgb(15, 15, 15)});
    TRGB palette[64] = {};
    TIEMedianCut* h = CreateMedianCutQuantizer(&one, palette, 64);
    EXPECT_EQ(MedianCutBoxCount(h), 1);
    EXPECT_EQ(MedianCutFindIndex(h, Rgb(200, 0, 0)), 0);
    FreeMedianCutQuantizer(h);

    // Two far-apart clusters asked for two colours: one entry near each.
    TIEBitmap two;
    FillCycle(two, 16, 16, {Rgb(10, 200, 30), Rgb(12, 205, 33), Rgb(240, 20, 100), Rgb(245, 22, 104)});
    // Two tight clusters with two colours wanted: each cluster becomes one box, with its entry
    // within 8 of the cluster's values.
    h = CreateMedianCutQuantizer(&two, palette, 2);
    ASSERT_EQ(MedianCutBoxCount(h), 2);
    const int a = MedianCutFindIndex(h, Rgb(10, 200, 30)), b = MedianCutFindIndex(h, Rgb(245, 22, 104));
    EXPECT_NE(a, b);
    EXPECT_NEAR(palette[a].g, 200, 8);
    EXPECT_NEAR(palette[b].r, 240, 8);
    FreeMedianCutQuantizer(h);

    // A framework bitmap serves as well.
    TBitmap fb;
    two.CopyToTBitmap(&fb);
    TRGB fromFramework[2];
    // The same pixels through a framework bitmap give the same two entries in the same order.
    h = CreateMedianCutQuantizer(&fb, fromFramework, 2);
    ASSERT_EQ(MedianCutBoxCount(h), 2);
    EXPECT_EQ(fromFramework[0], palette[0]);
    EXPECT_EQ(fromFramework[1], palette[1]);
    FreeMedianCutQuantizer(h);

    // Through TIEQuantizer: below 128 colours and more colours than asked.
    TIEBitmap grad;
    FillGradient(grad, 64, 64);
    std::vector<TRGB> p(64);
    // 64 colours asked for, below 128, selects median cut; more than 32 distinct indices over the
    // image show the palette is spread over it.
    TIEQuantizer q(&grad, p.data(), 64);
    EXPECT_EQ(q.Method, 1);
    std::set<int> used;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int i = q.GetRGBIndex(grad.GetPixels_ie24RGB(x, y));
            ASSERT_GE(i, 0);
            ASSERT_LT(i, 64);
            used.insert(i);
        }
    EXPECT_GT(used.size(), 32u);
}

}  // namespace
