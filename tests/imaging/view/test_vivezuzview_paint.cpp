// Painting: the background styles as they are drawn, when the background is
// skipped, the pixel grid, cropped layers; the selection timer and the
// outlines it animates.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/vivezuzview.h"

namespace {

// Resets b to a 24-bit bitmap of w by h painted entirely with fill, so each step of a test starts
// from one known colour; it returns the same bitmap it was given.
TBitmap* Bitmap24(TBitmap& b, int w, int h, TColor fill = clWhite)
{
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.Canvas()->Brush.Color = fill;
    b.Canvas()->Brush.Style = bsSolid;
    b.Canvas()->FillRect(Rect(0, 0, w, h));
    return &b;
}

// Draws style over the whole of b with fixed geometry shared by every call here. Passing b itself
// as direct lets the drawing write into the 24-bit pixels; nullptr makes it go through the canvas.
// The 16 is the chessboard square size, which the chessboard test reads back as 16-pixel squares.
void Background(TBitmap& b, TIEBackgroundStyle style, TColor color, TBitmap* direct, TBrushStyle chess = bsSolid)
{
    IEDrawBackground(false, b.Canvas(), direct, style, color, 0, 0, b.Width(), b.Height(), 10, 10, 30, 20, 16, chess,
                     clBlue, nullptr, iewoNormal);
}

// A view that lets the tests set the drag states the mouse code sets.
class TestView : public TVivezUzView {
public:
    using TVivezUzView::TVivezUzView;
    using TVivezUzView::FPolyDrawing;
};

// Owns a shown parent widget holding a borderless view of the same size, with an image of iw by ih
// filled red. Events are processed after show so the viewport geometry is settled before the image
// is allocated and Update runs.
struct ShownView {
    QWidget parent;
    // Created with the parent as its Qt parent, so it is destroyed with parent and never deleted
    // here.
    TestView* view;
    explicit ShownView(int w = 200, int h = 150, int iw = 40, int ih = 30)
    {
        parent.resize(w, h);
        view = new TestView(&parent);
        view->SetBorderStyle(bsNone);
        view->setGeometry(0, 0, w, h);
        parent.show();
        QCoreApplication::processEvents();
        TIEBitmap* b = view->GetIEBitmap();
        b->Allocate(iw, ih, ie24RGB);
        b->Fill(clRed);
        view->Update();
    }
    // Sizes buffer to the viewport and paints the view into it with PaintToEx. Every call reuses
    // and returns the same buffer, so a reference kept from an earlier call shows the newest
    // frame.
    TBitmap& Render()
    {
        buffer.SetPixelFormat(pf24bit);
        buffer.SetSize(view->viewport()->width(), view->viewport()->height());
        view->PaintToEx(&buffer, nullptr, nullptr);
        return buffer;
    }
    TBitmap buffer;
};

}  // namespace

TEST(ViewBackground, SolidAndHatchedFills)
{
    TBitmap b;
    Bitmap24(b, 20, 20, clBlack);
    Background(b, iebsSolid, clYellow, &b);
    EXPECT_EQ(b.PixelColor(0, 0), clYellow);
    EXPECT_EQ(b.PixelColor(19, 19), clYellow);
    // Hatches draw their lines only; the gaps keep what was there.
    Bitmap24(b, 20, 20, clBlack);
    // On black, the hatch colours row 0 but leaves row 3 black.
    Background(b, iebsHorizontal, clYellow, &b);
    EXPECT_EQ(b.PixelColor(5, 0), clYellow);
    EXPECT_EQ(b.PixelColor(5, 3), clBlack);
}

TEST(ViewBackground, ChessboardDirectAndThroughTheCanvas)
{
    TBitmap b;
    const TColor bg = 0x00336699, other = 0x00CC9966;
    // Direct 24-bit loop: the first square is one pixel wider (and higher).
    Bitmap24(b, 60, 40);
    // Traced from the expectations: the first bg square covers columns 0 to 16 (17 pixels), other
    // covers 17 to 32 (16 pixels), and bg starts again at 33. The rows follow the same pattern, so
    // (17, 17) lies in the second square on both axes and is bg again.
    Background(b, iebsChessboard, bg, &b);
    EXPECT_EQ(b.PixelColor(0, 0), bg);
    EXPECT_EQ(b.PixelColor(16, 0), bg);
    EXPECT_EQ(b.PixelColor(17, 0), other);
    EXPECT_EQ(b.PixelColor(32, 0), other);
    EXPECT_EQ(b.PixelColor(33, 0), bg);
    EXPECT_EQ(b.PixelColor(0, 16), bg);
    EXPECT_EQ(b.PixelColor(0, 17), other);
    EXPECT_EQ(b.PixelColor(17, 17), bg);
    // Through the canvas: exact squares, starting with the complement.
    Bitmap24(b, 60, 40);
    // Without a direct bitmap the squares are exactly 16 pixels, 0 to 15 then 16 to 31, and the
    // first one takes the other colour.
    Background(b, iebsChessboard, bg, nullptr);
    EXPECT_EQ(b.PixelColor(0, 0), other);
    EXPECT_EQ(b.PixelColor(15, 0), other);
    EXPECT_EQ(b.PixelColor(16, 0), bg);
    EXPECT_EQ(b.PixelColor(0, 16), bg);
    EXPECT_EQ(b.PixelColor(16, 16), other);
    // The direct loop keeps to the canvas's clip region, as the canvas would.
    Bitmap24(b, 60, 40, clBlack);
    // The clip covers 0 to 9 on each axis, so (10, 9) lies just outside it and must stay black.
    const TRegion clip = TRegion::FromRect(0, 0, 10, 10);
    b.Canvas()->SetClipRegion(&clip);
    Background(b, iebsChessboard, bg, &b);
    b.Canvas()->SetClipRegion(nullptr);
    EXPECT_EQ(b.PixelColor(9, 9), bg);
    EXPECT_EQ(b.PixelColor(10, 9), clBlack);
    EXPECT_EQ(b.PixelColor(30, 30), clBlack);
    // A hatched chessboard brush goes through the canvas even with a 24-bit bitmap.
    Bitmap24(b, 60, 40, clBlack);
    // The bsCross brush sends drawing through the canvas even though b is passed as direct. That
    // is why (0, 0) takes the other colour, as in the canvas case, while the gap at (1, 1) keeps
    // its black.
    Background(b, iebsChessboard, bg, &b, bsCross);
    EXPECT_EQ(b.PixelColor(0, 0), other);
    EXPECT_EQ(b.PixelColor(1, 1), clBlack);
    // A size below 1 still ends.
    IEDrawBackground(false, b.Canvas(), &b, iebsChessboard, bg, 0, 0, 60, 40, 0, 0, 0, 0, 0, bsSolid, clBlue, nullptr,
                     iewoNormal);
    // With every size argument 0, the squares become one pixel wide. The direct loop still widens
    // the first square, so columns 0 and 1 are bg and column 2 is other.
    EXPECT_EQ(b.PixelColor(1, 0), bg);
    EXPECT_EQ(b.PixelColor(2, 0), other);
}

TEST(ViewBackground, DiagonalsGradientAndFrames)
{
    TBitmap b;
    Bitmap24(b, 20, 20);
    Background(b, iebsDiagonals, clBlack, &b);
    EXPECT_EQ(b.PixelColor(5, 5), clWhite);
    EXPECT_EQ(b.PixelColor(15, 5), clWhite);
    EXPECT_EQ(b.PixelColor(5, 6), clBlack);
    Bitmap24(b, 4, 100);
    // On a 4 by 100 bitmap the gradient runs down the rows, from black at row 0 to 0xFC0000 at row
    // 99, with 0x7F0000 near the middle. Rows are checked at different columns, so the test
    // assumes each row is one colour.
    Background(b, iebsGradient, clBlack, &b);
    EXPECT_EQ(b.PixelColor(0, 0), clBlack);
    EXPECT_EQ(b.PixelColor(0, 99), TColor(0xFC0000));  // towards clBlue
    EXPECT_EQ(b.PixelColor(3, 50), TColor(0x7F0000));
    // The frame styles: a sunken edge round the image, a shadow right and below it.
    Bitmap24(b, 40, 30, clYellow);
    // The sunken edge sits just left of x 10 and the shadow just right of x 30, matching the 10,
    // 10, 30, 20 passed by Background. clBtnFace is compared through ColorToRGB because the pixel
    // holds the resolved colour.
    Background(b, iebsCropped, clYellow, &b);
    EXPECT_EQ(b.PixelColor(0, 0), ColorToRGB(clBtnFace));
    EXPECT_NE(b.PixelColor(10 - gEdgeX, 15), ColorToRGB(clBtnFace));
    Bitmap24(b, 40, 30);
    Background(b, iebsCropShadow, clWhite, &b);
    EXPECT_NE(b.PixelColor(31, 18), clWhite);
    EXPECT_EQ(b.PixelColor(5, 5), clWhite);
}

TEST(ViewPaint, BackgroundSkippedOnlyUnderAnOpaqueImageThatFillsTheView)
{
    int drawn = 0;
    ShownView small;
    // Setting handled to false lets the view's own background drawing run as well, which is why
    // pixel (0, 0) then shows the view's Background colour.
    small.view->OnDrawBackground = [&](TObject*, TCanvas*, TRect, bool& handled) {
        ++drawn;
        handled = false;
    };
    small.Render();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(small.buffer.PixelColor(0, 0), ColorToRGB(small.view->Background()));

    // A 100 by 80 opaque image exactly fills a 100 by 80 view, so nothing of the background could
    // show and the handler is never called.
    ShownView full(100, 80, 100, 80);
    full.view->OnDrawBackground = small.view->OnDrawBackground;
    drawn = 0;
    full.Render();
    EXPECT_EQ(drawn, 0);
    // A transparency below 255 lets the background show again.
    full.view->GetLayer(0)->Transparency = 200;
    full.Render();
    EXPECT_EQ(drawn, 1);
}

TEST(ViewPaint, GridFromFourHundredPercent)
{
    ShownView s(200, 150, 10, 10);
    s.view->SetDisplayGrid(true);
    // 399 and 400 bracket the threshold: the grid must change no pixel at 399 and at least one at
    // 400.
    for (double zoom : {399.0, 400.0}) {
        s.view->SetZoom(zoom);
        s.view->SetDisplayGrid(false);
        // The row is copied out before rendering again, because Render overwrites the same buffer
        // that a refers to.
        std::vector<TColor> plain;
        TBitmap& a = s.Render();
        for (int x = 0; x < a.Width(); ++x)
            plain.push_back(a.PixelColor(x, a.Height() / 2));
        s.view->SetDisplayGrid(true);
        TBitmap& b = s.Render();
        int changed = 0;
        for (int x = 0; x < b.Width(); ++x)
            changed += b.PixelColor(x, b.Height() / 2) != plain[size_t(x)];
        if (zoom < 400) {
            EXPECT_EQ(changed, 0);
        } else {
            EXPECT_GT(changed, 0);
        }
    }
}

TEST(ViewPaint, CroppedLayerStartsAtLayerZerosLeftEdge)
{
    ShownView s(200, 150, 40, 30);
    s.view->LayersAdd();
    TIELayer* l = s.view->GetCurrentLayer();
    l->Bitmap->Allocate(20, 10, ie24RGB);
    l->Bitmap->Fill(clGreen);
    // PosX -10 leaves the 20-pixel layer hanging 10 pixels left of layer 0. Uncropped, its box
    // starts at x0 - 10 and it draws from source column 0.
    l->PosX = -10;
    l->PosY = 5;
    s.view->Update();
    s.Render();
    const int x0 = s.view->XBmp2Scr(0);
    EXPECT_EQ(l->ClientAreaBox.Left, x0 - 10);
    EXPECT_EQ(l->DrawSrcX, 0);
    // Cropping drops the 10 overhanging columns: the source starts at 10, the destination at x0,
    // and 10 of the 20 columns remain on both sides.
    l->Cropped = true;
    s.Render();
    EXPECT_EQ(l->DrawDstX, x0);
    EXPECT_EQ(l->DrawSrcX, 10);
    EXPECT_EQ(l->DrawSrcW, 10);
    EXPECT_EQ(l->DrawDstW, 10);
}

TEST(ViewSelectionTimer, StopsByItselfWhenNothingIsAnimated)
{
    ShownView s;
    QTimer* timer = s.view->SelectionTimer();
    // Only the hidden selection polygon exists, so a single tick finds nothing to animate and
    // stops the timer.
    s.view->TimerEvent();  // the hidden selection polygon animates nothing
    EXPECT_FALSE(timer->isActive());

    // A host polygon keeps it running while it is shown.
    const intptr_t h = s.view->AnimPolygonNew(clBlack, clWhite, false, true);
    s.view->AnimPolygonAddPtEx(h, 1, 1);
    s.view->AnimPolygonAddPtEx(h, 9, 9);
    s.view->TimerEvent();
    EXPECT_TRUE(timer->isActive());
    // Disabling the only shown polygon stops the timer at once, without waiting for a tick.
    s.view->AnimPolygonEnabled(h, false);
    EXPECT_FALSE(timer->isActive());
    s.view->AnimPolygonDel(h);

    // Delayed work keeps it for its ticks and no longer.
    s.view->SetZoomFilter(rfTriangle);
    s.view->SetDelayZoomFilter(true);
    s.view->SetZoom(150);
    // Because the second change starts from 150 rather than 100, filtering is postponed and the
    // timer has delayed work.
    s.view->SetZoom(120);  // from a zoom other than 100: the filter waits
    int ticks = 0;
    // The loop is capped at 20 so a timer that never stops fails the test instead of hanging it.
    // The timer must stop within 5 ticks.
    while (timer->isActive() && ticks < 20) {
        s.view->TimerEvent();
        ++ticks;
    }
    EXPECT_FALSE(timer->isActive());
    EXPECT_LE(ticks, 5);

    // Nothing changes while the selection is not shown.
    s.view->SetVisibleSelection(false);
    // The timer is restarted by hand; with the selection hidden, a tick must leave it running
    // rather than stop it.
    timer->start();
    s.view->TimerEvent();
    EXPECT_TRUE(timer->isActive());
}

TEST(ViewSelectionTimer, DelayTimerFixesOrAdaptsTheInterval)
{
    ShownView s;
    int64_t now = 0;
    // Each read of the clock adds 100, so any time measured between two reads comes out as 100 ms.
    s.view->TickCount = [&now] { return now += 100; };  // each outline takes 100 ms
    s.view->SetSelectionBase(iesbBitmap);
    s.view->Select(2, 2, 20, 20);
    QTimer* timer = s.view->SelectionTimer();
    ASSERT_TRUE(s.view->Selected());

    s.view->SetDelayTimer(-20);
    s.view->viewport()->repaint();
    EXPECT_EQ(timer->interval(), 500);  // five times the drawing time
    s.view->SetDelayTimer(-200);
    s.view->viewport()->repaint();
    EXPECT_EQ(timer->interval(), 210);  // never below 210
    s.view->SetDelayTimer(50);
    s.view->viewport()->repaint();
    // A positive delay is used unchanged as the interval.
    EXPECT_EQ(timer->interval(), 50);
    s.view->SetDelayTimer(0);
    s.view->viewport()->repaint();
    // A delay of 0 leaves the previous interval of 50 in place.
    EXPECT_EQ(timer->interval(), 50);
}

TEST(ViewSelectionTimer, PolygonOutlinesReportTheirPoints)
{
    ShownView s;
    std::vector<int> points;
    // Records only the point index passed to each outline callback, in the order the calls arrive.
    s.view->OnDrawPolygon = [&](TObject*, intptr_t, int point, TCanvas*, int, int) { points.push_back(point); };
    const intptr_t rect = s.view->AnimPolygonNew(clBlack, clWhite, false, true);
    for (TPoint p : {Point(2, 2), Point(12, 2), Point(12, 8), Point(2, 8)})
        s.view->AnimPolygonAddPtEx(rect, p.X, p.Y);
    s.view->viewport()->repaint();
    // The four-point host polygon reports 1, 2, 3 and then 0, so the closing point comes last.
    EXPECT_EQ(points, (std::vector<int>{1, 2, 3, 0}));
    s.view->AnimPolygonDel(rect);

    // A free polygon: closed at rest, open while the selection is drawn point by point.
    const intptr_t tri = s.view->AnimPolygonNew(clBlack, clWhite, false, true);
    for (TPoint p : {Point(2, 2), Point(12, 2), Point(7, 9)})
        s.view->AnimPolygonAddPtEx(tri, p.X, p.Y);
    points.clear();
    s.view->viewport()->repaint();
    // The three-point polygon at rest reports its points in plain order 0, 1, 2.
    EXPECT_EQ(points, (std::vector<int>{0, 1, 2}));
}

TEST(ViewPaint, MaskLayerCutsTheLayerBelow)
{
    ShownView s(200, 150, 40, 30);
    s.view->SetEnableAlphaChannel(true);
    s.view->LayersAdd();
    TIELayer* top = s.view->GetCurrentLayer();
    top->Bitmap->Allocate(40, 30, ie24RGB);
    top->Bitmap->Fill(clLime);
    s.view->LayersAdd();
    TIELayer* mask = s.view->GetCurrentLayer();
    mask->IsMask = true;
    mask->Bitmap->Allocate(40, 30, ie24RGB);
    mask->Bitmap->Fill(clBlack);
    mask->Bitmap->FillRect(20, 0, 39, 29, clWhite);  // the right half lets the layer through
    // The mask layer is hidden itself. Its black left half and white right half decide where the
    // lime layer below it shows.
    mask->Visible = false;
    // Index 1 is the lime layer, made current again after adding the mask.
    s.view->SetLayersCurrent(1);
    s.view->Update();
    TBitmap& b = s.Render();
    const int x0 = s.view->XBmp2Scr(0), y0 = s.view->YBmp2Scr(0);
    // Under the black half of the mask the lime layer is cut away, so layer 0's red shows through.
    EXPECT_EQ(b.PixelColor(x0 + 5, y0 + 5), clRed);
    const TColor right = b.PixelColor(x0 + 30, y0 + 5);
    EXPECT_EQ(right & 0xFF00FF, 0);  // green through the mask (255 alpha may round one level down)
    EXPECT_GE((right >> 8) & 0xFF, 0xFE);
    // The layer's own alpha channel is as it was: none.
    EXPECT_FALSE(top->Bitmap->GetHasAlphaChannel());
    EXPECT_EQ(mask->Bitmap->GetPixelFormat(), ie8g);
}

TEST(ViewPaint, PaintLockDrawsNothingButStillReports)
{
    ShownView s;
    int painted = 0, rendered = 0;
    s.view->OnPaint = [&](TObject*) { ++painted; };
    s.view->OnDrawBackBuffer = [&](TObject*) { ++rendered; };
    s.view->LockPaint();
    s.view->UpdateRect(Rect(0, 0, 10, 10));
    // While painting is locked, Paint still fires OnPaint but renders no back buffer.
    s.view->Paint();
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(rendered, 0);
    s.view->NPUnLockPaint();
    s.view->Paint();
    EXPECT_EQ(painted, 2);
    EXPECT_EQ(rendered, 1);
}

TEST(ViewPaint, DelayedFilterComesBackAfterFourTicks)
{
    ShownView s(200, 150, 40, 30);
    // A gradient in both directions makes filtered and unfiltered rows differ, so comparing
    // snapshots is meaningful.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            s.view->GetIEBitmap()->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 6), uint8_t(y * 8), 0});
    s.view->SetZoomFilter(rfTriangle);
    s.view->SetDelayZoomFilter(true);
    s.view->SetZoom(250);
    auto snapshot = [&] {
        TBitmap& b = s.Render();
        std::vector<TColor> row;
        for (int x = 0; x < b.Width(); ++x)
            row.push_back(b.PixelColor(x, b.Height() / 2));
        return row;
    };
    const std::vector<TColor> filtered = snapshot();
    s.view->SetZoom(300);  // from 250: the filter waits
    const std::vector<TColor> waiting = snapshot();
    s.view->SetZoom(250);
    // Coming back to 250 from 300 delays the filter, so this frame is drawn without it.
    EXPECT_NE(snapshot(), filtered);
    for (int tick = 0; tick < 4; ++tick)
        s.view->TimerEvent();
    // After four timer ticks the postponed filter has run and the row matches the first filtered
    // frame.
    EXPECT_EQ(snapshot(), filtered);
    (void)waiting;
}

TEST(ViewSelectionTimer, DeletingKeepsTheSelectionPolygonAndIgnoresStrangers)
{
    ShownView s;
    s.view->SetSelectionBase(iesbBitmap);
    s.view->Select(2, 2, 20, 20);
    const intptr_t selection = s.view->SelectionPolygon();
    // The selection's own handle, 0, a negative handle and an unknown one are all passed to
    // delete. The selection must keep its 4 points through every one of them.
    for (intptr_t handle : {selection, intptr_t(0), intptr_t(-5), intptr_t(12345)})
        s.view->AnimPolygonDel(handle);
    EXPECT_EQ(s.view->GetPolySelCount(), 4);
    s.view->viewport()->repaint();  // still drawable
    EXPECT_TRUE(s.view->Selected());
}

TEST(ViewPaint, VersionBannerAtTheBottomRight)
{
    ShownView s;
    s.view->SetDrawVersion(true);
    // grab runs a real paint of the viewport instead of PaintToEx, so the banner is checked as it
    // is actually drawn on screen.
    const QImage shot = s.view->viewport()->grab().toImage();
    const int w = shot.width(), h = shot.height();
    EXPECT_EQ(shot.pixel(w - 1, h - 1), qRgb(255, 255, 255));
    int black = 0;
    for (int y = h - 13; y < h; ++y)
        for (int x = w - 60; x < w; ++x)
            black += qGray(shot.pixel(x, y)) < 100;
    // More than 10 dark pixels in the 60 by 13 bottom-right corner show that text was drawn there,
    // while the corner pixel itself stays white.
    EXPECT_GT(black, 10);
    EXPECT_NE(shot.pixel(0, 0), qRgb(255, 255, 255));
}
