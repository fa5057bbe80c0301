// Drawing helpers: the two-colour outline, drop shadows, the hint box and
// DIB drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/ieutils_draw.h"
#include "tests/platform/bitmap_pictures.h"

namespace {

std::unique_ptr<TBitmap> White(int w, int h)
{
    return WhiteBitmap(pf24bit, w, h);
}

std::string Picture(TBitmap& b)
{
    return Picture(b, {{clRed, 'r'}, {clBlue, 'b'}}, '?');
}

int GreyAt(TBitmap& b, int x, int y)
{
    return b.Canvas()->Pixels(x, y) & 0xFF;
}

}  // namespace

TEST(IEUtilsDraw, ThreeDRectLeavesOutEachSegmentsEnd)
{
    auto b = White(6, 5);
    IEDraw3DRect(b->Canvas(), 1, 1, 4, 3, clRed, clBlue);
    // The top-right corner is the end of both outlines and stays undrawn.
    EXPECT_EQ(Picture(*b), "......\n.rrr..\n.r..b.\n.bbbb.\n......\n");
}

TEST(IEUtilsDraw, Shadows)
{
    auto b = White(120, 70);
    b->Canvas()->Brush.Color = clBlack;
    IERightShadow(b->Canvas(), 100, 10, 104, 60, iestSolid, clWhite);
    TCanvas& c = *b->Canvas();
    EXPECT_EQ(c.Pixels(100, 15), clBlack);
    EXPECT_EQ(c.Pixels(103, 60), clBlack);
    EXPECT_EQ(c.Pixels(104, 30), clWhite);
    EXPECT_EQ(c.Pixels(100, 14), clWhite);
    EXPECT_EQ(c.Pixels(100, 61), clWhite);

    // Smooth1 over a 6-pixel strip fading into white: 51 next to the image, 221 outside.
    auto s = White(10, 40);
    IERightShadow(s->Canvas(), 0, 0, 5, 30, iestSmooth1, clWhite);
    EXPECT_EQ(GreyAt(*s, 0, 10), 51);
    EXPECT_EQ(GreyAt(*s, 5, 10), 221);
    EXPECT_EQ(GreyAt(*s, 0, 5), 255);    // lines start W below the top
    EXPECT_EQ(GreyAt(*s, 0, 26), 51);    // column 0 ends before y = 27
    EXPECT_EQ(GreyAt(*s, 0, 27), 255);
    EXPECT_EQ(GreyAt(*s, 5, 31), 221);   // column 5 runs to y = 31

    auto bt = White(40, 10);
    IEBottomShadow(bt->Canvas(), 0, 0, 30, 5, iestSmooth1, clWhite);
    EXPECT_EQ(GreyAt(*bt, 10, 0), 51);
    EXPECT_EQ(GreyAt(*bt, 10, 5), 221);

    // Smooth2: greys, with a diagonal cut at the far end.
    auto s2 = White(20, 30);
    IERightShadow(s2->Canvas(), 0, 0, 4, 20, iestSmooth2, clWhite);
    EXPECT_EQ(GreyAt(*s2, 0, 0), 255);
    EXPECT_EQ(GreyAt(*s2, 4, 21), 208);  // trunc(255 e^-0.2) at the last row
    EXPECT_EQ(GreyAt(*s2, 0, 21), 255);  // left of the diagonal: untouched
    EXPECT_EQ(GreyAt(*s2, 0, 10), 93);   // trunc(255 e^-1) above the floor of that row

    auto none = White(10, 10);
    IERightShadow(none->Canvas(), 0, 0, 5, 9, iestNone, clBlack);
    IEBottomShadow(none->Canvas(), 5, 5, 0, 0, iestSolid, clBlack);  // reversed strip: nothing
    EXPECT_EQ(GreyAt(*none, 3, 8), 255);
}

TEST(IEUtilsDraw, HintBoxIsClampedAndSavesWhatItCovers)
{
    auto b = White(200, 100);
    b->Canvas()->Brush.Color = clBlue;
    b->Canvas()->FillRect(Rect(0, 0, 200, 100));
    TFont font;
    TBrush brush;
    brush.Color = clRed;
    TBitmap background;
    int32_t x = 190, y = -5;
    IEDrawHint(b->Canvas(), x, y, "Hint", font, brush, background, 200, 100, clWhite, clBlack);
    TSize ext = b->Canvas()->TextExtent("Hint");
    int32_t w = ext.cx + 12, h = ext.cy + 12;
    EXPECT_EQ(x + w, 199);  // ends one pixel inside MaxWidth
    EXPECT_EQ(y, 0);
    EXPECT_EQ(background.Width(), w);
    EXPECT_EQ(background.Height(), h);
    EXPECT_EQ(background.PixelFormat(), pf24bit);
    EXPECT_EQ(background.Canvas()->Pixels(w - 1, h - 1), clBlue);
    TCanvas& c = *b->Canvas();
    EXPECT_EQ(c.Pixels(x + 5, y + 5), clBlue);   // the offset corner keeps the old pixels
    EXPECT_EQ(c.Pixels(x + 6, y + 6), clWhite);  // top-left of the frame
    EXPECT_EQ(c.Pixels(x + w - 1, y + h - 1), clBlack);
    EXPECT_EQ(c.Pixels(x + 7, y + h - 3), clRed);  // the box's fill
}

TEST(IEUtilsDraw, DibDrawingRowsAndColourTables)
{
    // A 2 x 2 24-bit bottom-up DIB: its first row in memory is the bottom one.
    std::vector<uint8_t> bits = {0, 0, 255, 255, 0, 0, 0, 0,      // bottom: red, blue, padding
                                 255, 255, 255, 0, 0, 0, 0, 0};  // top: white, black, padding
    TBitmapInfoHeader h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biBitCount = 24;
    auto d = White(4, 4);
    HDRAWDIB dd = IEDrawDibOpen();
    ASSERT_TRUE(IEDrawDibDraw(dd, d->Canvas(), 0, 0, 4, 4, &h, bits.data(), 0, 0, -1, -1, 0));
    IEDrawDibClose(dd);
    TCanvas& c = *d->Canvas();
    EXPECT_EQ(c.Pixels(1, 1), clWhite);
    EXPECT_EQ(c.Pixels(3, 0), clBlack);
    EXPECT_EQ(c.Pixels(0, 3), clRed);
    EXPECT_EQ(c.Pixels(2, 2), clBlue);

    // A 1-bit DIB with its colour table right after the header.
    struct {
        TBitmapInfoHeader h;
        TRGBQuad table[2];
    } info;
    info.h.biWidth = 3;
    info.h.biHeight = -1;  // top-down
    info.h.biBitCount = 1;
    info.table[0] = TRGBQuad{255, 0, 0, 0};  // blue
    info.table[1] = TRGBQuad{0, 0, 255, 0};  // red
    uint8_t row[4] = {0x40, 0, 0, 0};        // 0 1 0
    auto m = White(3, 1);
    DrawDibDrawEmu(0, m->Canvas(), 0, 0, 3, 1, &info.h, row, 0, 0, 3, 1, 0);
    EXPECT_EQ(Picture(*m), "brb\n");

    // Unsupported kinds draw nothing.
    info.h.biCompression = 1;
    auto n = White(3, 1);
    DrawDib(n->Canvas(), 0, 0, 3, 1, &info.h, row, 0, 0, 3, 1);
    EXPECT_EQ(Picture(*n), "...\n");
}
