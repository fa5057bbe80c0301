// Rendering into 24-bit targets: geometry and clipping, caches, alpha and
// transparency, display adjustments and blend modes, the filtered path,
// StretchRectTo and RenderToCanvas.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieblend.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "platform/gui/Graphics.h"

namespace {

// Pixel (x, y) holds blue = x, green = y, red = 7: every drawn pixel tells
// where it came from.
void Coded(TIEBitmap& b, int32_t w, int32_t h)
{
    // Coordinates are stored as uint8_t, so the code identifies a pixel only while width and
    // height stay at or below 256. Red 7 keeps every drawn pixel distinct from the black of an
    // untouched target.
    b.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x), uint8_t(y), 7});
}

void Target(TIEBitmap& t, int32_t w, int32_t h)
{
    // Filling with zero makes every pixel equal Untouched. Since Coded pixels always carry red 7,
    // any black pixel after a render was not written.
    t.Allocate(w, h, ie24RGB);
    t.Fill(0);
}

const TRGB Untouched{0, 0, 0};

void Render(TIEBitmap& src, TIEBitmap& dst, int32_t xd, int32_t yd, int32_t dxd, int32_t dyd, int32_t xs, int32_t ys,
            int32_t dxs, int32_t dys, TResampleFilter f = rfNone, int32_t transparency = 255,
            TIERenderOperation op = ielNormal)
{
    // RenderToTIEBitmapEx takes transparency before the filter, the reverse of this helper's
    // parameter order.
    src.RenderToTIEBitmapEx(&dst, xd, yd, dxd, dyd, xs, ys, dxs, dys, transparency, f, op);
}

}  // namespace

TEST(Render, NegativeDestinationOriginCutsTheSource)
{
    TIEBitmap src, dst;
    Coded(src, 100, 100);
    Target(dst, 300, 300);
    // The 100-pixel source is stretched to 200, so each source pixel covers two destination
    // pixels. With the origin at -50, destination x 0 is stretched position 50, which is source
    // column 25, and x 149 is position 199, column 99. Drawing ends at -50 + 200 = 150 across and
    // at row 200 down.
    Render(src, dst, -50, 0, 200, 200, 0, 0, 100, 100);
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 0), (TRGB{25, 0, 7}));
    EXPECT_EQ(dst.GetPixels_ie24RGB(149, 199), (TRGB{99, 99, 7}));
    EXPECT_EQ(dst.GetPixels_ie24RGB(150, 0), Untouched);
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 200), Untouched);
}

// The clipping table: which destination pixels are drawn and from where.
TEST(Render, ClippingOfSourceAndDestination)
{
    struct TCase {
        const char* Name;
        int32_t xd, yd, dxd, dyd, xs, ys, dxs, dys;
        // Probes: destination pixel and the source column / row it shows, or
        // -1 for a pixel that must stay untouched.
        struct TProbe {
            int32_t x, y, sx, sy;
        } Probes[4];
    };
    // Two rows worked through: with source x 5 and span 10 on a 10-wide source, only columns 5 to
    // 9 exist, and at scale 20 / 10 = 2 they fill destination 0 to 9, so column 10 stays black.
    // With source x -5 at scale 1, destination 0 to 4 face no pixels and destination 5 shows
    // column 0. The extreme rows put origins near INT_MAX and INT_MIN and expect nothing drawn.
    const TCase cases[] = {
        {"source right of the image", 0, 0, 20, 20, 5, 0, 10, 10, {{0, 0, 5, 0}, {9, 19, 9, 9}, {10, 0, -1, -1}, {19, 5, -1, -1}}},
        {"source left of the image", 0, 0, 10, 10, -5, 0, 10, 10, {{4, 0, -1, -1}, {5, 0, 0, 0}, {9, 9, 4, 9}, {0, 9, -1, -1}}},
        {"source below the image", 0, 0, 10, 30, 0, 4, 10, 10, {{0, 0, 0, 4}, {3, 17, 3, 9}, {3, 18, -1, -1}, {9, 29, -1, -1}}},
        {"source above, scaled", 0, 0, 10, 20, 0, -2, 10, 10, {{0, 3, -1, -1}, {0, 4, 0, 0}, {9, 19, 9, 7}, {5, 0, -1, -1}}},
        {"destination partly outside", 35, 35, 10, 10, 0, 0, 10, 10, {{35, 35, 0, 0}, {39, 39, 4, 4}, {34, 35, -1, -1}, {0, 0, -1, -1}}},
        {"destination left and above", -3, -4, 10, 10, 0, 0, 10, 10, {{0, 0, 3, 4}, {6, 5, 9, 9}, {7, 0, -1, -1}, {0, 6, -1, -1}}},
        {"source beyond the image", 0, 0, 10, 10, 12, 0, 10, 10, {{0, 0, -1, -1}, {9, 9, -1, -1}, {5, 5, -1, -1}, {0, 9, -1, -1}}},
        {"destination beyond", 40, 0, 10, 10, 0, 0, 10, 10, {{39, 0, -1, -1}, {0, 0, -1, -1}, {39, 9, -1, -1}, {0, 9, -1, -1}}},
        {"destination entirely left", -20, 0, 10, 10, 0, 0, 10, 10, {{0, 0, -1, -1}, {5, 5, -1, -1}, {9, 9, -1, -1}, {0, 9, -1, -1}}},
        {"extreme coordinates", INT_MAX - 5, 0, 100, 10, INT_MAX - 5, 0, 100, 10, {{0, 0, -1, -1}, {39, 0, -1, -1}, {0, 9, -1, -1}, {39, 9, -1, -1}}},
        {"extreme source", 0, 0, 10, 10, INT_MIN + 1, INT_MIN + 1, 100, 100, {{0, 0, -1, -1}, {9, 9, -1, -1}, {5, 5, -1, -1}, {0, 9, -1, -1}}},
    };
    for (const TCase& c : cases) {
        TIEBitmap src, dst;
        Coded(src, 10, 10);
        Target(dst, 40, 40);
        Render(src, dst, c.xd, c.yd, c.dxd, c.dyd, c.xs, c.ys, c.dxs, c.dys);
        for (const auto& p : c.Probes) {
            // A negative source column marks a probe that must still be black; otherwise the
            // expected colour is rebuilt with the Coded encoding.
            const TRGB want = p.sx < 0 ? Untouched : TRGB{uint8_t(p.sx), uint8_t(p.sy), 7};
            EXPECT_EQ(dst.GetPixels_ie24RGB(p.x, p.y), want) << c.Name << " at " << p.x << "," << p.y;
        }
    }
}

TEST(Render, UpdateRectangleAndCachesIndexedFromTheDestinationOrigin)
{
    TIEBitmap src, dst, ref;
    Coded(src, 50, 50);
    Target(dst, 60, 60);
    std::vector<void*> rows;
    std::vector<int32_t> xm, ym;
    const TRect upd = Rect(10, 10, 20, 20);
    // The update rectangle is treated as inclusive of its right and bottom edges (10 to 20).
    // Inside it the 25 by 25 source is drawn at scale 2 from origin 5, so destination x 10 shows
    // source column (10 - 5) / 2 = 2, and every other pixel must stay black.
    src.RenderToTIEBitmap(&dst, rows, xm, ym, &upd, 5, 5, 50, 50, 0, 0, 25, 25, false, false, 255, rfNone, false,
                          ielNormal);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 20;
            if (inside)
                ASSERT_EQ(dst.GetPixels_ie24RGB(x, y), (TRGB{uint8_t((x - 5) / 2), uint8_t((y - 5) / 2), 7}));
            else
                ASSERT_EQ(dst.GetPixels_ie24RGB(x, y), Untouched) << x << "," << y;
        }
    // The caches handed back serve a later full paint of the same geometry.
    ASSERT_EQ(rows.size(), 60u);
    // Both coordinate maps must have been filled by the first call so that the second call can
    // reuse them.
    ASSERT_FALSE(xm.empty());
    ASSERT_FALSE(ym.empty());
    // Reusing the filled caches without an update rectangle must give exactly what a fresh
    // RenderToTIEBitmapEx gives in ref.
    src.RenderToTIEBitmap(&dst, rows, xm, ym, nullptr, 5, 5, 50, 50, 0, 0, 25, 25, false, false, 255, rfNone, false,
                          ielNormal);
    Target(ref, 60, 60);
    Render(src, ref, 5, 5, 50, 50, 0, 0, 25, 25);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x)
            ASSERT_EQ(dst.GetPixels_ie24RGB(x, y), ref.GetPixels_ie24RGB(x, y)) << x << "," << y;

    // A caller's map that runs out ends the drawing there; one with an entry
    // outside the source is not used (and not changed).
    std::vector<int32_t> badX(50, 3), badY(20, 2);
    // The Y map has 20 entries, all row 2, so rows 5 to 24 show source row 2 and row 25 onward
    // stays black. The X map holds 1000 at index 30, beyond the 25-column source, so columns
    // follow the scale instead: destination x 24 shows (24 - 5) / 2 = 9.
    badX[30] = 1000;
    std::vector<void*> noRows;
    Target(dst, 60, 60);
    src.RenderToTIEBitmap(&dst, noRows, badX, badY, nullptr, 5, 5, 50, 50, 0, 0, 25, 25, false, false, 255, rfNone,
                          true, ielNormal);
    EXPECT_EQ(dst.GetPixels_ie24RGB(5, 5), (TRGB{0, 2, 7}));
    EXPECT_EQ(dst.GetPixels_ie24RGB(24, 24), (TRGB{9, 2, 7}));
    EXPECT_EQ(dst.GetPixels_ie24RGB(5, 25), Untouched);
    EXPECT_EQ(badX[30], 1000);
}

TEST(Render, AlphaAndTransparency)
{
    TIEBitmap src(4, 1, ie24RGB), dst;
    src.Fill(0xFFFFFF);
    Target(dst, 4, 1);
    // Transparency 128 of 255 over 0.
    Render(src, dst, 0, 0, 4, 1, 0, 0, 4, 1, rfNone, 128);
    // White at transparency 128 gives 127, which fits 255 x 128 >> 8.
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 0), (TRGB{127, 127, 127}));

    // A full alpha channel is ignored; one that is not weights each pixel.
    Target(dst, 4, 1);
    // Pixel 0 gets alpha 0, but with Full set the channel is skipped and the pixel is drawn white.
    src.SetAlpha(0, 0, 0);
    src.GetAlphaChannel()->Full = true;
    Render(src, dst, 0, 0, 4, 1, 0, 0, 4, 1);
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 0), (TRGB{255, 255, 255}));
    src.GetAlphaChannel()->Full = false;
    src.SetAlpha(1, 0, 64);
    Target(dst, 4, 1);
    // Pixel 0 (alpha 0) stays black, pixel 1 (alpha 64) gives 255 x 64 >> 8 = 63, and pixel 2
    // gives 255 x 200 >> 8 = 199. These values fit each pixel using the smaller of its alpha and
    // the transparency.
    Render(src, dst, 0, 0, 4, 1, 0, 0, 4, 1, rfNone, 200);
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 0), Untouched);
    EXPECT_EQ(dst.GetPixels_ie24RGB(1, 0), (TRGB{63, 63, 63}));
    EXPECT_EQ(dst.GetPixels_ie24RGB(2, 0), (TRGB{199, 199, 199}));
    // Alpha disabled for the call.
    std::vector<void*> rows;
    std::vector<int32_t> xm, ym;
    Target(dst, 4, 1);
    // The bool after the filter is true here, and pixel 0 is drawn white despite its alpha of 0.
    src.RenderToTIEBitmap(&dst, rows, xm, ym, nullptr, 0, 0, 4, 1, 0, 0, 4, 1, false, false, 255, rfNone, true,
                          ielNormal);
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 0), (TRGB{255, 255, 255}));
    // Moving back towards a darker source uses an arithmetic shift.
    TIEBitmap dark(1, 1, ie24RGB);
    dark.Fill(0);
    dst.Fill(0xFFFFFF);
    // Black over white: 255 + ((0 - 255) x 128 >> 8) = 255 - 128 = 127, since shifting the
    // negative difference rounds down.
    Render(dark, dst, 0, 0, 1, 1, 0, 0, 1, 1, rfNone, 128);
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 0), (TRGB{127, 127, 127}));
}

// Every format draws its colour; grey ranges, 16-bit and float grey.
TEST(Render, PixelFormats)
{
    TIEBitmap dst;
    TIEBitmap g8(5, 1, ie8g);
    const uint8_t values[5] = {50, 100, 150, 200, 250};
    for (int x = 0; x < 5; ++x)
        g8.SetPixels_ie8(x, 0, values[x]);
    // Values are stretched between BlackValue and WhiteValue, so 150 maps to (150 - 100) x 255 /
    // 100 = 127. Values at or below 100 give 0, and values at or above 200 give 255.
    g8.BlackValue = 100;
    g8.WhiteValue = 200;
    Target(dst, 5, 1);
    Render(g8, dst, 0, 0, 5, 1, 0, 0, 5, 1);
    const uint8_t grey[5] = {0, 0, 127, 255, 255};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(dst.GetPixels_ie24RGB(x, 0), (TRGB{grey[x], grey[x], grey[x]})) << x;

    for (TIEPixelFormat f : {ie1g, ie8p, ie8g, ie16g, ie32f, ieCMYK, ie48RGB, ieCIELab}) {
        TIEBitmap src;
        Coded(src, 6, 3);
        // Each format is converted from the coded image and drawn at scale 2. The expected colour
        // is what the converted bitmap itself reports through GetPixels, so formats that alter
        // colours are compared with their own values.
        src.ConvertToPixelFormat(f);
        Target(dst, 12, 6);
        Render(src, dst, 0, 0, 12, 6, 0, 0, 6, 3);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(dst.GetPixels_ie24RGB(x, y), src.GetPixels(x / 2, y / 2)) << "format " << f;
    }
}

TEST(Render, AdjustmentsAndBlendModes)
{
    TIEBitmap src(2, 1, ie24RGB), dst;
    src.SetPixels_ie24RGB(0, 0, TRGB{10, 100, 200});
    src.SetPixels_ie24RGB(1, 0, TRGB{250, 128, 0});
    // Blend modes through the renderer, with and without transparency.
    for (TIERenderOperation op : {ielSub, ielScreen, ielHue, ielRed}) {
        dst.Allocate(2, 1, ie24RGB);
        dst.Fill(0x406080);
        const TRGB under = dst.GetPixels_ie24RGB(0, 0);
        // Only pixel 1 is checked; the reference applies IEBlend to a copy of the colour under it.
        Render(src, dst, 0, 0, 2, 1, 0, 0, 2, 1, rfNone, 255, op);
        TRGB expected = under;
        IEBlend(src.GetPixels_ie24RGB(1, 0), expected, op);
        EXPECT_EQ(dst.GetPixels_ie24RGB(1, 0), expected) << op;
    }
    // Channel offsets and contrast (k = 1.5 x 65536 at contrast 5).
    src.SetChannelOffset(0, 20);
    src.Contrast = 5;
    Target(dst, 2, 1);
    Render(src, dst, 0, 0, 2, 1, 0, 0, 2, 1);
    // red 200 + 20: (92 x 1.5) + 128 = 266 -> 255; green 100: -28 x 1.5 + 128 = 86; blue 10: -177 + 128 -> 0
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 0), (TRGB{0, 86, 255}));
}

TEST(Render, FilteredDrawingResamplesTheRectangle)
{
    TIEBitmap src, dst;
    Coded(src, 40, 30);
    for (TResampleFilter f : {rfFastLinear, rfTriangle, rfLanczos3, rfBilinear, rfBicubic}) {
        Target(dst, 50, 50);
        // The 30 by 24 rectangle from (10, 6) is shrunk into 20 by 12 at (3, 4), so the drawn area
        // covers x 3 to 22 and y 4 to 15. The probes at x 2 and x 23 lie just outside it.
        Render(src, dst, 3, 4, 20, 12, 10, 6, 30, 24, f);
        // The same as resampling a copy of the rectangle and drawing it 1:1.
        TIEBitmap part(30, 24, ie24RGB), scaled(20, 12, ie24RGB);
        src.CopyRectTo(&part, 10, 6, 0, 0, 30, 24);
        // rfFastLinear is compared with _ResampleLinearEx, and the other filters with _ResampleEx.
        if (f == rfFastLinear)
            _ResampleLinearEx(&part, &scaled);
        else
            _ResampleEx(&part, &scaled, f);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(dst.GetPixels_ie24RGB(x + 3, y + 4), scaled.GetPixels_ie24RGB(x, y)) << "filter " << f;
        EXPECT_EQ(dst.GetPixels_ie24RGB(2, 4), Untouched);
        EXPECT_EQ(dst.GetPixels_ie24RGB(23, 4), Untouched);
    }
    // A 1-bit source reduced with a filter becomes grey averages.
    TIEBitmap bits(4, 2, ie1g);
    bits.Fill(0);
    bits.SetPixels_ie1g(0, 0, true);
    bits.SetPixels_ie1g(1, 0, true);
    Target(dst, 2, 1);
    // The left 2 by 2 block has two of its four bits set, so filtering it into one pixel must give
    // a grey strictly between black and white.
    Render(bits, dst, 0, 0, 2, 1, 0, 0, 4, 2, rfTriangle);
    EXPECT_GT(dst.GetPixels_ie24RGB(0, 0).g, 0);
    EXPECT_LT(dst.GetPixels_ie24RGB(0, 0).g, 255);
}

// repeatRows copies whole rows of the destination (also outside the span).
TEST(Render, RepeatRows)
{
    TIEBitmap src, dst;
    Coded(src, 4, 2);
    Target(dst, 10, 4);
    // A marker at column 9, outside the 8-pixel span, shows whether whole rows are copied.
    dst.SetPixels_ie24RGB(9, 0, TRGB{1, 2, 3});
    std::vector<void*> rows;
    std::vector<int32_t> xm, ym;
    src.RenderToTIEBitmap(&dst, rows, xm, ym, nullptr, 0, 0, 8, 4, 0, 0, 4, 2, false, true, 255, rfNone, true,
                          ielNormal);
    // The source's 2 rows fill 4 destination rows. Row 1 repeats row 0 in full, marker included,
    // while row 2 is drawn from source row 1 and leaves column 9 black. Pixel (7, 3) shows source
    // (3, 1).
    EXPECT_EQ(dst.GetPixels_ie24RGB(9, 1), (TRGB{1, 2, 3}));
    EXPECT_EQ(dst.GetPixels_ie24RGB(9, 2), Untouched);
    EXPECT_EQ(dst.GetPixels_ie24RGB(7, 3), (TRGB{3, 1, 7}));
}

TEST(Render, IntoFrameworkBitmap)
{
    TIEBitmap src;
    Coded(src, 3, 3);
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(6, 6);
    // The 3 by 3 source doubles into the 6 by 6 framework bitmap. Read back through
    // EncapsulateTBitmap, pixel (5, 3) shows source (2, 1).
    src.RenderToTBitmapEx(&bmp, 0, 0, 6, 6, 0, 0, 3, 3, 255, rfNone, ielNormal);
    TIEBitmap back;
    back.EncapsulateTBitmap(&bmp, false);
    EXPECT_EQ(back.GetPixels_ie24RGB(5, 3), (TRGB{2, 1, 7}));
}

TEST(Render, StretchRectToWritesTheDestinationAlpha)
{
    TIEBitmap src, dst;
    Coded(src, 10, 10);
    Target(dst, 20, 20);
    ASSERT_FALSE(dst.GetHasAlphaChannel());
    // The 5 by 5 source fills 10 by 10 at (2, 2), covering pixels 2 to 11. StretchRectTo creates
    // the destination alpha channel, writes the transparency 90 into that rectangle and leaves 255
    // elsewhere. Pixel (11, 11) shows source ((11 - 2) / 2, (11 - 2) / 2) = (4, 4).
    src.StretchRectTo(&dst, 2, 2, 10, 10, 0, 0, 5, 5, rfNone, 90);
    ASSERT_TRUE(dst.GetHasAlphaChannel());
    EXPECT_EQ(dst.GetAlpha(2, 2), 90);
    EXPECT_EQ(dst.GetAlpha(11, 11), 90);
    EXPECT_EQ(dst.GetAlpha(12, 12), 255);
    EXPECT_EQ(dst.GetPixels_ie24RGB(11, 11), (TRGB{4, 4, 7}));

    // The source alpha, limited by the transparency.
    src.SetAlpha(0, 0, 30);
    src.SetAlpha(1, 0, 250);
    src.GetAlphaChannel()->Full = false;
    // Alpha 30 stays 30, and alpha 250 is limited to the transparency of 200.
    src.StretchRectTo(&dst, 0, 0, 2, 1, 0, 0, 2, 1, rfNone, 200);
    EXPECT_EQ(dst.GetAlpha(0, 0), 30);
    EXPECT_EQ(dst.GetAlpha(1, 0), 200);

    // A source rectangle partly outside is clipped with its destination.
    Target(dst, 20, 20);
    // Only source columns 5 to 9 exist. At scale 2 they fill destination 0 to 9, and column 10
    // stays black.
    src.StretchRectTo(&dst, 0, 0, 20, 10, 5, 0, 10, 5, rfNone, 255);
    EXPECT_EQ(dst.GetPixels_ie24RGB(9, 0), (TRGB{9, 0, 7}));
    EXPECT_EQ(dst.GetPixels_ie24RGB(10, 0), Untouched);
    // Filtered, with an ie8g source (through 24 bits).
    TIEBitmap g(4, 4, ie8g);
    g.Fill(99);
    Target(dst, 20, 20);
    // A flat grey of 99 must come through filtering and the 24-bit conversion unchanged.
    g.StretchRectTo(&dst, 0, 0, 8, 8, 0, 0, 4, 4, rfTriangle, 255);
    EXPECT_EQ(dst.GetPixels_ie24RGB(5, 5), (TRGB{99, 99, 99}));
}

// Map products in 64 bits: a source span above 131072 pixels.
TEST(Render, StretchOfVeryWideSpans)
{
    TIEBitmap src(300000, 1, ie1g), dst;
    src.Fill(0);
    src.SetPixels_ie1g(100000, 0, true);
    src.SetPixels_ie1g(200000, 0, true);
    Target(dst, 3, 1);
    // Each destination pixel stands for 100000 source pixels. Destination x 0 shows column 0
    // (clear), x 1 shows column 100000 and x 2 shows column 200000, both set.
    src.StretchRectTo(&dst, 0, 0, 3, 1, 0, 0, 300000, 1, rfNone, 255);
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 0), Untouched);
    EXPECT_EQ(dst.GetPixels_ie24RGB(1, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(dst.GetPixels_ie24RGB(2, 0), (TRGB{255, 255, 255}));
}

TEST(Render, ToCanvasInBands)
{
    TIEBitmap src;
    Coded(src, 8, 6);
    for (TResampleFilter f : {rfNone, rfTriangle}) {
        for (int32_t minSize : {1, 0x7FFFFFFF}) {
            TBitmap bmp;
            bmp.SetPixelFormat(pf24bit);
            bmp.SetSize(20, 20);
            // Rendering with MinFileSize 1 and with the largest int must give identical pixels.
            src.MinFileSize = minSize;
            // The 8 by 6 source is drawn into 16 by 12 at (2, 3) with gamma 2.0. Each channel of
            // the plain stretched or resampled reference therefore goes through the lambda's table
            // before comparison.
            src.RenderToCanvas(bmp.Canvas(), 2, 3, 16, 12, f, 2.0);
            TIEBitmap back;
            back.EncapsulateTBitmap(&bmp, false);
            TIEBitmap ref(16, 12, ie24RGB);
            if (f == rfNone)
                _IEBmpStretchEx(&src, &ref);
            else
                _ResampleEx(&src, &ref, f);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x) {
                    // Gamma 2: t[i] = round(sqrt(i / 255) x 255).
                    const TRGB r = ref.GetPixels_ie24RGB(x, y);
                    auto g = [](uint8_t v) { return uint8_t(std::nearbyint(std::sqrt(v / 255.0) * 255)); };
                    ASSERT_EQ(back.GetPixels_ie24RGB(x + 2, y + 3), (TRGB{g(r.b), g(r.g), g(r.r)}))
                        << "filter " << f << " band size " << minSize << " at " << x << "," << y;
                }
        }
    }
    // Without filter and gamma: one stretched DIB.
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(20, 20);
    // DrawToCanvas at (1, 1) draws 1:1, so bitmap pixel (8, 6) shows source (7, 5).
    src.DrawToCanvas(bmp.Canvas(), 1, 1);
    TIEBitmap back;
    back.EncapsulateTBitmap(&bmp, false);
    EXPECT_EQ(back.GetPixels_ie24RGB(8, 6), (TRGB{7, 5, 7}));
}
