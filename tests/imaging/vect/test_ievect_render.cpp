// Drawing objects, checked pixel by pixel on small canvases against the
// drawing rules: which pixels an outline covers, end points, pen widths at
// zoom, the off-screen path's blending, and pictures made from a selection.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <QWidget>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/vect/ievect.h"

namespace {

// A white 24-bit image of w x h that objects are burnt into.
std::unique_ptr<TIEBitmap> White(int w, int h, TIEPixelFormat f = ie24RGB)
{
    auto b = std::make_unique<TIEBitmap>(w, h, f);
    b->Fill(f == ie24RGB ? double(clWhite) : 255.0);
    return b;
}

bool Black(TIEBitmap& b, int x, int y)
{
    TRGB c = b.GetPixels_ie24RGB(x, y);
    return c.r == 0 && c.g == 0 && c.b == 0;
}

// Rows of the image as strings, '#' for black and '.' for white.
std::vector<std::string> Picture(TIEBitmap& b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b.GetHeight(); ++y) {
        std::string r;
        for (int x = 0; x < b.GetWidth(); ++x) {
            TRGB c = b.GetPixels_ie24RGB(x, y);
            r += c.r == 0 && c.g == 0 && c.b == 0 ? '#' : c.r == 255 && c.g == 255 && c.b == 255 ? '.' : '?';
        }
        rows.push_back(r);
    }
    return rows;
}

int Add(TVivezUzVect& v, TIEVObjectKind k, int x1, int y1, int x2, int y2)
{
    int h = v.AddNewObject();
    v.SetObjKind(h, k);
    v.SetObjRect(h, Rect(x1, y1, x2, y2));
    v.SetObjPenColor(h, clBlack);
    return h;
}

// A shown vector view over a white image at the client origin.
struct ShownVect {
    QWidget parent;
    TVivezUzVect* view;
    TBitmap buffer;
    explicit ShownVect(int iw = 40, int ih = 30)
    {
        parent.resize(200, 150);
        view = new TVivezUzVect(&parent);
        view->SetBorderStyle(bsNone);
        view->setGeometry(0, 0, 200, 150);
        view->SetCenter(false);
        parent.show();
        QCoreApplication::processEvents();
        view->GetIEBitmap()->Allocate(iw, ih, ie24RGB);
        view->GetIEBitmap()->Fill(clWhite);
        view->Update();
    }
    TBitmap& Render()
    {
        buffer.SetPixelFormat(pf24bit);
        buffer.SetSize(view->viewport()->width(), view->viewport()->height());
        view->PaintToEx(&buffer, nullptr, nullptr);
        return buffer;
    }
};

TEST(VectRender, OutlinesLeaveNoPixelOutTheirBox)
{
    TVivezUzVect v;
    Add(v, iekBOX, 1, 1, 5, 4);
    Add(v, iekELLIPSE, 7, 1, 13, 5);
    Add(v, iekLINE, 15, 6, 15, 1);  // vertical, drawn bottom-up
    auto b = White(17, 7);
    v.DrawObjectsToBitmap(b.get(), false);
    // Columns 0 to 6: the box (1, 1)-(5, 4), right and bottom edges included.
    const std::vector<std::string> want = {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", ".......", "......."};
    // The ellipse's curve is the rasteriser's: it is checked at its
    // extremes only; box and line are exact.
    auto got = Picture(*b);
    for (int y = 0; y < 7; ++y) {
        EXPECT_EQ(got[y].substr(0, 7), want[y].substr(0, 7)) << "box row " << y;
        EXPECT_EQ(got[y][15], y >= 1 && y <= 6 ? '#' : '.') << "line row " << y;  // both end points
        EXPECT_EQ(got[y][16], '.');
    }
    // The ellipse touches the four sides of (7, 1)-(13, 5) and nothing beyond.
    EXPECT_EQ(got[3][7], '#');
    EXPECT_EQ(got[3][13], '#');
    EXPECT_EQ(got[1][10], '#');
    EXPECT_EQ(got[5][10], '#');
    for (int y = 0; y < 7; ++y) {
        EXPECT_EQ(got[y][6], '.');
        EXPECT_EQ(got[y][14], '.');
    }
    for (int x = 7; x <= 13; ++x) {
        EXPECT_EQ(got[0][x], '.');
        EXPECT_EQ(got[6][x], '.');
    }
}

TEST(VectRender, ArcRunsCounterClockwiseFromStartToEnd)
{
    // From the right end (angle 0) to the left end (pi), counter-clockwise
    // as seen on the screen: over the top. The reverse goes under.
    struct Case {
        double Start, End;
        bool Top;
    };
    for (Case c : {Case{0, M_PI, true}, Case{M_PI, 0, false}}) {
        TVivezUzVect v;
        const int h = Add(v, iekARC, 2, 2, 22, 12);
        v.SetObjArcStartingAngle(h, c.Start);
        v.SetObjArcEndingAngle(h, c.End);
        auto b = White(25, 15);
        v.DrawObjectsToBitmap(b.get(), false);
        EXPECT_EQ(Black(*b, 12, 2), c.Top) << c.Start;
        EXPECT_EQ(Black(*b, 12, 12), !c.Top) << c.Start;
        EXPECT_TRUE(Black(*b, 22, 7) || Black(*b, 22, 6)) << c.Start;
    }
}

TEST(VectRender, ArrowTriangleAndExtent)
{
    TVivezUzVect v;
    const int h = Add(v, iekLINE, 10, 10, 110, 10);
    v.SetObjBeginShape(h, iesOUTARROW);
    v.SetObjShapeWidth(h, 10);
    v.SetObjShapeHeight(h, 20);
    auto b = White(120, 20);
    v.DrawObjectsToBitmap(b.get(), false);
    EXPECT_EQ(v.GetObj(h)->DrawnRect, Rect(10, 5, 110, 15));
    for (auto [x, y] : {std::pair{30, 5}, {30, 15}, {10, 10}, {20, 8}})
        EXPECT_TRUE(Black(*b, x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{31, 5}, {30, 4}, {30, 16}, {9, 10}, {20, 6}})
        EXPECT_FALSE(Black(*b, x, y)) << x << "," << y;
    // The inward arrow has its base on the end point.
    v.SetObjBeginShape(h, iesINARROW);
    b = White(120, 20);
    v.DrawObjectsToBitmap(b.get(), false);
    EXPECT_TRUE(Black(*b, 10, 5));
    EXPECT_TRUE(Black(*b, 10, 15));
    EXPECT_TRUE(Black(*b, 30, 10));
}

TEST(VectRender, PenWidthFollowsTheZoom)
{
    struct Case {
        bool ZoomWidth;
        int Thickness;
    };
    for (Case c : {Case{true, 6}, Case{false, 3}}) {
        ShownVect s;
        s.view->SetZoom(200);
        s.view->SetZoomObjectsWidth(c.ZoomWidth);
        const int h = Add(*s.view, iekLINE, 2, 10, 30, 10);
        s.view->SetObjPenWidth(h, 3);
        TBitmap& r = s.Render();
        int n = 0;
        for (int y = 0; y < r.Height(); ++y)
            n += r.PixelColor(30, y) == clBlack;
        EXPECT_EQ(n, c.Thickness) << c.ZoomWidth;
    }
}

TEST(VectRender, PictureCoversItsLastPixelsAtZoom)
{
    for (bool zoomWidth : {true, false}) {
        ShownVect s;
        s.view->SetZoom(200);
        s.view->SetZoomObjectsWidth(zoomWidth);
        const int h = Add(*s.view, iekBITMAP, 0, 0, 9, 9);
        TIEBitmap red(10, 10, ie24RGB);
        red.Fill(clRed);
        s.view->SetObjBitmap(h, &red);
        TBitmap& r = s.Render();
        EXPECT_EQ(r.PixelColor(0, 0), clRed);
        EXPECT_EQ(r.PixelColor(18, 18), clRed);
        EXPECT_EQ(r.PixelColor(19, 19), zoomWidth ? clRed : clWhite) << zoomWidth;
        EXPECT_EQ(r.PixelColor(20, 20), clWhite);
    }
}

TEST(VectRender, PictureWithoutPoolEntryIsACrossedBox)
{
    TVivezUzVect v;
    const int h = Add(v, iekBITMAP, 0, 0, 4, 4);
    v.SetObjBitmap(h, nullptr);
    for (bool offscreen : {false, true}) {
        // The off-screen path too: the placeholder has no picture to bring
        // its alpha, so it takes the coverage pass of the other kinds.
        v.SetObjGraphicRender(offscreen);
        auto b = White(6, 6);
        v.DrawObjectsToBitmap(b.get(), false);
        EXPECT_EQ(Picture(*b), (std::vector<std::string>{"#####.", "##.##.", "#.#.#.", "##.##.", "#####.", "......"}))
            << offscreen;
    }
}

TEST(VectRender, BorderRingsStayInsideTheTarget)
{
    // A framed picture hanging over every edge of a small target.
    TVivezUzVect v;
    const int h = Add(v, iekBITMAP, -3, -3, 8, 8);
    TIEBitmap red(12, 12, ie24RGB);
    red.Fill(clRed);
    v.SetObjBitmap(h, &red);
    v.SetObjBitmapBorder(h, true);
    v.SetObjPenWidth(h, 4);
    v.SetObjPenColor(h, clBlue);
    auto b = White(6, 6);
    v.DrawObjectsToBitmap(b.get(), false);
    // The innermost ring lies at -3 + 3; the picture inside it.
    for (bool offscreen : {false, true}) {
        v.SetObjGraphicRender(offscreen);
        b = White(6, 6);
        v.DrawObjectsToBitmap(b.get(), false);
        EXPECT_EQ(b->GetPixels_ie24RGB(0, 0).b, 255) << offscreen;
        EXPECT_EQ(b->GetPixels_ie24RGB(0, 0).r, 0) << offscreen;
        EXPECT_EQ(b->GetPixels_ie24RGB(1, 1).r, 255) << offscreen;
        EXPECT_EQ(b->GetPixels_ie24RGB(1, 1).b, 0) << offscreen;
    }
}

TEST(VectRender, HighlightBoxFiltersColours)
{
    TVivezUzVect v;
    const int h = Add(v, iekBOX, 1, 1, 2, 2);
    v.SetObjBoxHighLight(h, true);
    v.SetObjBrushColor(h, clYellow);  // red and green pass, blue does not
    v.SetObjPenWidth(h, 5);
    auto b = White(4, 4);
    v.DrawObjectsToBitmap(b.get(), false);
    EXPECT_EQ(v.GetObjPenWidth(h), 1);  // drawing sets the stored width to 1
    const TRGB in = b->GetPixels_ie24RGB(2, 2), out = b->GetPixels_ie24RGB(3, 3);
    EXPECT_EQ(in.r, 255);
    EXPECT_EQ(in.g, 255);
    EXPECT_EQ(in.b, 0);
    EXPECT_EQ(out.b, 255);
}

TEST(VectRender, InvisibleObjectsDrawNothing)
{
    TVivezUzVect v;
    const int h = Add(v, iekBOX, 0, 0, 3, 3);
    v.SetObjStyle(h, ievsAll & ~IEVStyleBit(ievsVisible));
    auto b = White(5, 5);
    v.DrawObjectsToBitmap(b.get(), false);
    EXPECT_FALSE(Black(*b, 0, 0));
    EXPECT_GT(v.GetObj(h)->DrawnRect.Left, v.GetObj(h)->DrawnRect.Right);
    v.SetObjStyle(h, ievsAll);
    v.SetAllObjectsHidden(true);
    v.DrawObjectsToBitmap(b.get(), false);
    EXPECT_FALSE(Black(*b, 0, 0));
}

TEST(VectRender, OffscreenTransparencyBlends)
{
    TVivezUzVect v;
    const int h = Add(v, iekBOX, 1, 1, 6, 6);
    v.SetObjBrushStyle(h, bsSolid);
    v.SetObjBrushColor(h, clBlack);
    v.SetObjTransparency(h, 128);
    // The direct path ignores transparency.
    auto b = White(8, 8);
    v.DrawObjectsToBitmap(b.get(), false);
    EXPECT_TRUE(Black(*b, 3, 3));
    // Off-screen: black at 128 over white gives 127 (255 * 127 / 255).
    v.SetObjGraphicRender(true);
    b = White(8, 8);
    v.DrawObjectsToBitmap(b.get(), false);
    EXPECT_EQ(b->GetPixels_ie24RGB(3, 3).r, 127);
    EXPECT_EQ(b->GetPixels_ie24RGB(0, 0).r, 255);
    // Supersampled: the inside still blends the same, the outside untouched.
    b = White(10, 10);
    v.DrawObjectsToBitmap(b.get(), true);
    EXPECT_NEAR(b->GetPixels_ie24RGB(3, 3).r, 127, 1);
    EXPECT_EQ(b->GetPixels_ie24RGB(9, 9).r, 255);
    EXPECT_TRUE(v.ObjGraphicRender());
    v.SetObjGraphicRender(false);
    v.DrawObjectsToBitmap(b.get(), true);  // switches the off-screen path on for the call only
    EXPECT_FALSE(v.ObjGraphicRender());
}

TEST(VectRender, AntialiasNeedsTheOffscreenPath)
{
    ShownVect s;
    const int h = Add(*s.view, iekELLIPSE, 3, 3, 20, 15);
    s.view->SetObjPenWidth(h, 2);
    std::vector<TColor> plain, smooth;
    TBitmap& r = s.Render();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 25; ++x)
            plain.push_back(r.PixelColor(x, y));
    s.view->SetObjAntialias(true);
    s.Render();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 25; ++x)
            smooth.push_back(r.PixelColor(x, y));
    EXPECT_EQ(plain, smooth);
}

TEST(VectRender, SoftShadowDarkensBesideTheObject)
{
    TVivezUzVect v;
    const int h = Add(v, iekBOX, 4, 4, 9, 9);
    v.SetObjBrushStyle(h, bsSolid);
    v.SetObjBrushColor(h, clWhite);
    TIEVSoftShadow* shadow = v.GetObjSoftShadow(h);
    shadow->Enabled = true;
    shadow->OffsetX = 3;
    shadow->OffsetY = 3;
    v.SetObjGraphicRender(true);
    auto b = White(20, 20);
    v.DrawObjectsToBitmap(b.get(), false);
    EXPECT_LT(b->GetPixels_ie24RGB(12, 12).r, 200);  // the shadow, down and right
    EXPECT_EQ(b->GetPixels_ie24RGB(1, 1).r, 255);
    EXPECT_EQ(b->GetPixels_ie24RGB(6, 6).r, 255);  // the white box itself
}

TEST(VectRender, DrawingIntoOtherFormatsKeepsFormatAndAlpha)
{
    TVivezUzVect v;
    const int h = Add(v, iekBOX, 0, 0, 3, 3);
    v.SetObjBrushStyle(h, bsSolid);
    v.SetObjBrushColor(h, clBlack);
    auto b = White(6, 6, ie8g);
    TIEBitmap* alpha = b->GetAlphaChannel();
    alpha->Fill(77);
    v.DrawObjectsToBitmap(b.get(), true);
    EXPECT_EQ(b->GetPixelFormat(), ie8g);
    ASSERT_TRUE(b->GetHasAlphaChannel());
    EXPECT_EQ(b->GetAlphaChannel()->GetPixels_ie8(0, 0), 77);
    EXPECT_EQ(b->GetAlphaChannel()->GetPixels_ie8(5, 5), 77);
    EXPECT_EQ(b->GetPixels_ie8(1, 1), 0);
    EXPECT_EQ(b->GetPixels_ie8(5, 5), 255);
}

TEST(VectRender, PaintLockAndHiddenObjects)
{
    ShownVect s;
    Add(*s.view, iekBOX, 2, 2, 8, 8);
    EXPECT_EQ(s.Render().PixelColor(2, 2), clBlack);
    s.view->ObjLockPaint();
    s.view->ObjLockPaint();
    s.view->ObjUnLockPaint();
    EXPECT_EQ(s.Render().PixelColor(2, 2), clWhite);
    s.view->ObjUnLockPaint();
    EXPECT_EQ(s.Render().PixelColor(2, 2), clBlack);
    s.view->SetAllObjectsHidden(true);
    EXPECT_EQ(s.Render().PixelColor(2, 2), clWhite);
}

TEST(VectRender, BurningIntoTheImage)
{
    ShownVect s;
    Add(*s.view, iekBOX, 1, 1, 3, 3);
    s.view->CopyObjectsToBack(false);
    EXPECT_TRUE(Black(*s.view->GetIEBitmap(), 1, 1));
    EXPECT_EQ(s.view->ObjectsCount(), 1);
}

// The selection (2, 3)-(7, 8) of a 12 x 12 image, in bitmap coordinates.
void SelectSixBySix(TVivezUzVect& v)
{
    v.SetSelectionBase(iesbBitmap);
    v.Select(2, 3, 8, 9);
    ASSERT_TRUE(v.Selected());
    ASSERT_EQ(v.SelectionMask()->X1, 2);
    ASSERT_EQ(v.SelectionMask()->X2, 7);
    ASSERT_EQ(v.SelectionMask()->Y2, 8);
}

TEST(VectRender, PictureFromSelection)
{
    {
        ShownVect s(12, 12);
        SelectSixBySix(*s.view);
        const int h = s.view->CreateImageFromSelectedArea(0, false);
        ASSERT_GE(h, 0);
        EXPECT_EQ(s.view->GetObjRect(h), Rect(2, 3, 7, 8));
        TIEBitmap* p = s.view->GetObjBitmap(h);
        ASSERT_EQ(p->GetWidth(), 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(p->GetAlpha(x, y), 255);
    }
    {
        ShownVect s(12, 12);
        SelectSixBySix(*s.view);
        const int h = s.view->CreateImageFromSelectedArea(2, true);
        TIEBitmap* p = s.view->GetObjBitmap(h);
        // Feather 2 rises by 128 a pixel from each edge (128 on the border,
        // 255 inside); the smoothing then averages the four neighbours in
        // place, row by row.
        const int want[6][6] = {
            {64, 111, 123, 126, 127, 63},    {111, 183, 204, 210, 180, 92}, {123, 204, 229, 237, 200, 105},
            {126, 210, 237, 246, 207, 110}, {127, 180, 200, 207, 167, 101}, {63, 92, 105, 110, 101, 50},
        };
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(p->GetAlpha(x, y), want[y][x]) << x << "," << y;
    }
    {
        // A feather wider than 256 pixels still rises: by 1 a pixel.
        ShownVect s(12, 12);
        SelectSixBySix(*s.view);
        TIEBitmap* p = s.view->GetObjBitmap(s.view->CreateImageFromSelectedArea(300, false));
        EXPECT_EQ(p->GetAlpha(0, 0), 1);
        EXPECT_EQ(p->GetAlpha(2, 2), 3);
    }
}

}  // namespace
