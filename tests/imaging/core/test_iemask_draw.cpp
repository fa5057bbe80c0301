// Selection mask drawing: the marching border, the outer shading and the
// inversion under the selection.
#include <gtest/gtest.h>

#include "imaging/core/iemask.h"
#include "platform/gui/Graphics.h"

namespace {

struct Canvas24 {
    TBitmap b;
    explicit Canvas24(int32_t w, int32_t h, TColor fill = clWhite)
    {
        b.SetPixelFormat(pf24bit);
        b.SetSize(w, h);
        b.Canvas()->Brush.Color = fill;
        b.Canvas()->FillRect(Rect(0, 0, w, h));
    }
    int Count(TColor c)
    {
        int n = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                n += b.PixelColor(x, y) == c;
        return n;
    }
};

void SelectRect(TIEMask& m, int x1, int y1, int x2, int y2)
{
    for (int y = y1; y <= y2; ++y)
        m.DrawHorizontalLine(1, x1, x2, y);
    m.SyncRect();
}

}  // namespace

TEST(MaskDraw, OnePixelDrawsOneOutlinePixelAndLeftEdgeShows)
{
    TIEMask m;
    m.AllocateBits(10, 10, 1);
    SelectRect(m, 4, 4, 4, 4);
    Canvas24 c(10, 10);
    m.DrawOutline(c.b.Canvas(), 0, 0, 10, 10, 0, 0, 10, 10, 0, clRed, clBlue);
    EXPECT_EQ(c.Count(clWhite), 99);
    // (4 + 4 + 0) mod 8 = 0 < 4: the second colour.
    EXPECT_EQ(c.b.PixelColor(4, 4), clBlue);

    // The box at the source rectangle's left edge: drawn in column 0.
    TIEMask e;
    e.AllocateBits(10, 10, 1);
    SelectRect(e, 2, 2, 6, 6);
    Canvas24 d(8, 8);
    e.DrawOutline(d.b.Canvas(), 0, 0, 8, 8, 2, 2, 8, 8, 0, clRed, clBlue);
    EXPECT_NE(d.b.PixelColor(0, 3), clWhite);
    // Inside the box nothing is drawn.
    EXPECT_EQ(d.b.PixelColor(2, 2), clWhite);
    // Scrolled one pixel further, the box's left edge is out of view.
    Canvas24 f(8, 8);
    e.DrawOutline(f.b.Canvas(), 0, 0, 8, 8, 3, 2, 8, 8, 0, clRed, clBlue);
    EXPECT_EQ(f.b.PixelColor(0, 3), clWhite);
}

TEST(MaskDraw, PhaseFourSwapsTheColours)
{
    TIEMask m;
    m.AllocateBits(20, 20, 1);
    SelectRect(m, 3, 3, 15, 12);
    Canvas24 a(20, 20), b(20, 20);
    m.DrawOutline(a.b.Canvas(), 0, 0, 20, 20, 0, 0, 20, 20, 1, clRed, clBlue);
    m.DrawOutline(b.b.Canvas(), 0, 0, 20, 20, 0, 0, 20, 20, 5, clRed, clBlue);
    int border = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            TColor p = a.b.PixelColor(x, y), q = b.b.PixelColor(x, y);
            if (p == clWhite) {
                EXPECT_EQ(q, clWhite);
                continue;
            }
            ++border;
            EXPECT_EQ(q, p == clRed ? clBlue : clRed) << x << "," << y;
        }
    EXPECT_EQ(border, 2 * 13 + 2 * 8);
}

TEST(MaskDraw, ZoomedOutlineFollowsTheScaledBox)
{
    // At 200 % a 2 x 2 selection becomes a 4 x 4 block whose ring is all border.
    TIEMask m;
    m.AllocateBits(8, 8, 1);
    SelectRect(m, 2, 2, 3, 3);
    Canvas24 c(16, 16);
    m.DrawOutline(c.b.Canvas(), 0, 0, 16, 16, 0, 0, 8, 8, 0, clBlack, clBlack);
    EXPECT_EQ(c.Count(clBlack), 12);
    EXPECT_EQ(c.b.PixelColor(4, 4), clBlack);
    EXPECT_EQ(c.b.PixelColor(5, 5), clWhite);
}

TEST(MaskDraw, OuterShadesEverySecondUnselectedPixel)
{
    TIEMask m;
    m.AllocateBits(6, 6, 1);
    SelectRect(m, 1, 1, 3, 3);
    Canvas24 c(6, 6, clWhite);
    m.DrawOuter(&c.b, 0, 0, 6, 6, 0, 0, 6, 6);
    const TColor grey = 0x616161;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            TColor want = !inside && (x + y) % 2 == 0 ? grey : clWhite;
            EXPECT_EQ(c.b.PixelColor(x, y), want) << x << "," << y;
        }
    // A destination larger than the bitmap touches nothing beyond it.
    Canvas24 small(3, 3);
    m.DrawOuter(&small.b, 1, 1, 6, 6, 0, 0, 6, 6);
    EXPECT_EQ(small.b.PixelColor(1, 1), grey);
}

TEST(MaskDraw, InvertCanvasOnlyForOneBitMasks)
{
    TIEMask m8;
    m8.AllocateBits(4, 4, 8);
    SelectRect(m8, 0, 0, 1, 1);
    Canvas24 c(4, 4, clBlack);
    m8.InvertCanvas(c.b.Canvas(), 0, 0, 4, 4, 0, 0, 4, 4);
    EXPECT_EQ(c.Count(clBlack), 16);

    TIEMask m1;
    m1.AllocateBits(4, 4, 1);
    SelectRect(m1, 0, 0, 1, 1);
    m1.InvertCanvas(c.b.Canvas(), 0, 0, 4, 4, 0, 0, 4, 4);
    EXPECT_EQ(c.Count(clWhite), 4);
    EXPECT_EQ(c.b.PixelColor(1, 1), clWhite);
    EXPECT_EQ(c.b.PixelColor(2, 2), clBlack);
}

TEST(MaskDraw, EmptyOrDegenerateRectanglesDrawNothing)
{
    TIEMask m;
    m.AllocateBits(4, 4, 1);
    Canvas24 c(4, 4);
    m.DrawOutline(c.b.Canvas(), 0, 0, 4, 4, 0, 0, 4, 4, 0, clBlack, clBlack);  // empty box
    SelectRect(m, 0, 0, 3, 3);
    m.DrawOutline(c.b.Canvas(), 0, 0, 0, 4, 0, 0, 4, 4, 0, clBlack, clBlack);
    m.DrawOutline(c.b.Canvas(), 0, 0, 4, 4, 0, 0, 0, 4, 0, clBlack, clBlack);
    m.DrawOuter(&c.b, 0, 0, 4, 4, 0, 0, 4, 0);
    EXPECT_EQ(c.Count(clWhite), 16);
}

TEST(MaskDraw, InvertCanvasStretchesTheSourceRectangle)
{
    TIEMask m;
    m.AllocateBits(4, 4, 1);
    m.SetPixel(0, 0, 1);
    m.SetPixel(3, 3, 1);
    // At 200 % each set pixel inverts a 2 x 2 block.
    Canvas24 c(8, 8, clBlack);
    m.InvertCanvas(c.b.Canvas(), 0, 0, 8, 8, 0, 0, 4, 4);
    EXPECT_EQ(c.Count(clWhite), 8);
    EXPECT_EQ(c.b.PixelColor(1, 1), clWhite);
    EXPECT_EQ(c.b.PixelColor(6, 6), clWhite);
    EXPECT_EQ(c.b.PixelColor(2, 2), clBlack);
    // Scrolled to the lower right quarter (the rows are stored bottom-up).
    Canvas24 d(8, 8, clBlack);
    m.InvertCanvas(d.b.Canvas(), 0, 0, 8, 8, 2, 2, 2, 2);
    EXPECT_EQ(d.Count(clWhite), 16);
    EXPECT_EQ(d.b.PixelColor(7, 7), clWhite);
    EXPECT_EQ(d.b.PixelColor(3, 3), clBlack);
}

TEST(MaskDraw, ScalesBelowOneStepDrawNothing)
{
    // A zoom past 16384 x truncates the 14-bit step to 0: no drawing, no
    // division by it.
    TIEMask m;
    m.AllocateBits(2, 2, 1);
    SelectRect(m, 0, 0, 1, 1);
    Canvas24 c(16, 16);
    m.DrawOutline(c.b.Canvas(), 0, 0, 16385, 4, 0, 0, 1, 2, 0, clBlack, clBlack);
    m.DrawOutline(c.b.Canvas(), 0, 0, 4, 16385, 0, 0, 2, 1, 0, clBlack, clBlack);
    m.DrawOuter(&c.b, 0, 0, 16385, 4, 0, 0, 1, 2);
    EXPECT_EQ(c.Count(clWhite), 256);
    // Freeing the plane lets the scaled copy go as well; drawing after a new
    // allocation starts afresh.
    m.DrawOutline(c.b.Canvas(), 0, 0, 4, 4, 0, 0, 2, 2, 0, clBlack, clBlack);
    EXPECT_EQ(c.Count(clBlack), 12);
    m.FreeBits();
    m.AllocateBits(2, 2, 1);
    Canvas24 d(16, 16);
    m.DrawOutline(d.b.Canvas(), 0, 0, 4, 4, 0, 0, 2, 2, 0, clBlack, clBlack);
    EXPECT_EQ(d.Count(clWhite), 256);
}
