// The mouse, the wheel, the keys and the cursors of the image view, driven by
// synthetic Qt events sent to the viewport.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>
#include <map>
#include <string>

#include "platform/gui/Cursors.h"
#include "selection_fixture.h"

namespace {

constexpr TIEMouseInteract Mi(std::initializer_list<TIEMouseInteractItem> items)
{
    TIEMouseInteract s = 0;
    for (auto i : items)
        s |= IEMouseBit(i);
    return s;
}

}  // namespace

TEST(ViewMouse, SetMouseInteractKeepsTheSetConsistent)
{
    SelView s(100, 100, 50, 50);
    struct Case {
        TIEMouseInteract from, value, want;
    };
    const Case cases[] = {
        {Mi({miScroll}), Mi({miScroll, miSelect}), Mi({miSelect})},
        {Mi({miScroll}), Mi({miZoom, miScroll, miSelect}), Mi({miZoom, miSelect})},
        {Mi({miZoom}), Mi({miSelectMagicWand, miZoom}), Mi({miSelectMagicWand})},
        {Mi({miSelect}), Mi({miMoveLayers, miSelect}), Mi({miMoveLayers})},
        {Mi({miSelect}), Mi({miZoom, miSelect}), Mi({miZoom, miSelect})},
        {0, Mi({miSelectPolygon, miZoom}), Mi({miSelectPolygon})},
        {0, Mi({miZoom, miScroll, miSelectPolygon, miResizeLayers}), Mi({miZoom, miScroll})},
    };
    for (const Case& c : cases) {
        s.view->SetMouseInteract(c.from);
        s.view->SetMouseInteract(c.value);
        EXPECT_EQ(s.view->MouseInteract(), c.want) << c.from << " + " << c.value;
    }
}

TEST(ViewMouse, RectangleDragSelectsAndAClickDeselects)
{
    SelView s(200, 200, 150, 120);
    s.view->SetMouseInteract(Mi({miSelect}));
    int changes = 0, changing = 0, before = 0;
    s.view->OnSelectionChange = [&](TObject*) { ++changes; };
    s.view->OnSelectionChanging = [&](TObject*) { ++changing; };
    s.view->OnBeforeSelectionChange = [&](TObject*) { ++before; };
    s.Drag(s.At(20, 30), s.At(70, 50));
    EXPECT_TRUE(s.view->Selected());
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{20, 30, 69, 49}));
    EXPECT_EQ(s.Count(), 50 * 20);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(before, 1);
    EXPECT_GE(changing, 3);
    EXPECT_EQ(s.view->SelectionBase(), iesbClientArea);  // restored after each handler

    // Dragging inside the selection moves it.
    s.Drag(s.At(30, 35), s.At(40, 45));
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{30, 40, 79, 59}));
    EXPECT_EQ(s.Count(), 50 * 20);
    EXPECT_EQ(changes, 2);

    // A click outside without moving removes it.
    s.Click(s.At(120, 100));
    EXPECT_FALSE(s.view->Selected());
    EXPECT_TRUE(s.Mask()->IsEmpty());
    EXPECT_EQ(changes, 3);

    // Zoomed and scrolled, the drag still selects the pixels under it; a
    // drag that starts beside the image starts at its edge.
    s.view->SetZoom(250);
    s.view->SetViewXY(30, 40);
    s.view->Paint();
    s.Drag(s.At(20, 30), s.At(31, 41));
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{20, 30, 30, 40}));
    s.view->SetZoom(50);
    s.view->Paint();
    s.Drag(QPoint(2, 2), s.At(10, 10));
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{0, 0, 9, 9}));
}

TEST(ViewMouse, ShiftAddsAndCtrlDoesNotSubtract)
{
    SelView s(200, 200, 150, 120);
    s.view->SetMouseInteract(Mi({miSelect}));
    s.Drag(s.At(10, 10), s.At(30, 30));
    s.Drag(s.At(50, 60), s.At(80, 70), Qt::ShiftModifier);
    ASSERT_EQ(s.view->GetPolySelCount(), 9);  // the moves of one drag leave one outline
    EXPECT_EQ(s.Count(), 20 * 20 + 30 * 10);
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{10, 10, 79, 69}));

    // Ctrl has no rule of its own: the drag replaces the selection.
    s.Drag(s.At(100, 10), s.At(110, 20), Qt::ControlModifier);
    EXPECT_EQ(s.Count(), 10 * 10);
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{100, 10, 109, 19}));

    // Shift with EnableShiftKey off replaces too.
    s.view->EnableShiftKey = false;
    s.Drag(s.At(10, 10), s.At(20, 20), Qt::ShiftModifier);
    EXPECT_EQ(s.Count(), 10 * 10);
}

TEST(ViewMouse, CircleDragGivesAnEllipse)
{
    SelView s(200, 200, 150, 120);
    s.view->SetMouseInteract(Mi({miSelectCircle}));
    s.Drag(s.At(60, 50), s.At(80, 60));  // radii 20 and 10 around the press
    EXPECT_TRUE(s.view->Selected());
    EXPECT_EQ(s.view->GetPolySelCount(), 62);  // Trunc(10 x 2 pi), at least 50
    EXPECT_TRUE(s.Mask()->IsPointInside(60, 50));
    EXPECT_FALSE(s.Mask()->IsPointInside(42, 42));
    EXPECT_EQ(s.Mask()->X1, 40);
    EXPECT_EQ(s.Mask()->Y1, 40);
    EXPECT_NEAR(s.Mask()->X2, 79, 1);
    EXPECT_NEAR(s.Mask()->Y2, 59, 1);

    // Alt makes a circle of the larger radius.
    s.view->DeSelect();
    s.Drag(s.At(60, 50), s.At(80, 55), Qt::AltModifier);
    EXPECT_EQ(s.Mask()->Y1, 30);
    EXPECT_EQ(s.Mask()->X1, 40);
}

TEST(ViewMouse, PolygonClicksEndWithADoubleClick)
{
    SelView s(200, 200, 150, 120);
    s.view->SetMouseInteract(Mi({miSelectPolygon}));
    int changes = 0;
    s.view->OnSelectionChange = [&](TObject*) { ++changes; };
    s.Click(s.At(10, 10));
    s.Move(s.At(50, 10), Qt::NoModifier, Qt::NoButton);  // the rubber band follows
    s.Click(s.At(50, 10));
    s.Click(s.At(50, 50));
    EXPECT_TRUE(s.view->FPolyDrawing);
    EXPECT_EQ(changes, 0);
    s.DoubleClick(s.At(10, 50));
    EXPECT_FALSE(s.view->FPolyDrawing);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(s.view->GetPolySelCount(), 4);  // the double click's second point is gone
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{10, 10, 49, 49}));
    EXPECT_EQ(s.Count(), 40 * 40);

    // A lasso: every move while the button is held adds a point.
    s.view->SetMouseInteract(Mi({miSelectLasso}));
    s.view->DeSelect();
    s.Press(s.At(20, 20));
    s.Move(s.At(60, 20));
    s.Move(s.At(60, 60));
    s.Move(s.At(20, 60));
    s.Release(s.At(20, 60));
    EXPECT_EQ(s.view->GetPolySelCount(), 4);  // the press and three moves
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{20, 20, 59, 59}));
}

TEST(ViewMouse, GripsResizeAndKeepTheAspectRatio)
{
    SelView s(200, 200, 150, 120);
    s.view->SetMouseInteract(Mi({miSelect}));
    s.Drag(s.At(20, 20), s.At(60, 40));
    // The bottom-right grip sits on the rectangle's corner point.
    const QPoint corner = s.At(60, 40);
    EXPECT_EQ(s.view->GetGripAt(corner.x(), corner.y()), ieBottomRight);
    const QPoint side = s.At(40, 20);
    EXPECT_EQ(s.view->GetGripAt(side.x(), side.y()), ieTopSide);
    // A grip takes the pixel under the pointer into the rectangle.
    s.Drag(corner, s.At(90, 70));
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{20, 20, 90, 70}));

    // Dragged past the left edge, the grip turns into the bottom-left one.
    s.Drag(s.At(90, 70), s.At(5, 70));
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{6, 20, 19, 70}));

    // A fixed ratio: height = width x ratio. The grip loops end even when
    // the pointer is far above the image.
    s.view->SetSelectionAspectRatio(0.5);
    s.Drag(s.At(40, 40), s.At(80, 90));
    EXPECT_EQ(s.Box(), (std::vector<int32_t>{40, 40, 79, 59}));
    const QPoint tl = s.At(40, 40);
    s.Press(tl);
    s.Move(QPoint(tl.x() - 5, -100000));
    s.Release(QPoint(tl.x() - 5, -100000));
    const std::vector<int32_t> box = s.Box();
    EXPECT_GE(box[1], 0);
    EXPECT_EQ(box[2], 79);
    EXPECT_EQ(box[3], 59);
    EXPECT_NEAR((box[3] - box[1] + 1) * 2.0, box[2] - box[0] + 1, 2.0);
}

TEST(ViewMouse, ZoomClicksStepThroughTheZoomSteps)
{
    SelView s(200, 200, 150, 120);
    s.view->SetMouseInteract(Mi({miZoom}));
    auto clicks = [&](double start, Qt::MouseButton b, int n) {
        s.view->SetZoom(start);
        std::vector<double> seen;
        for (int i = 0; i < n; ++i) {
            s.Click(QPoint(100, 100), Qt::NoModifier, b);
            seen.push_back(s.view->Zoom());
        }
        return seen;
    };
    EXPECT_EQ(clicks(100, Qt::LeftButton, 2), (std::vector<double>{200, 300}));
    EXPECT_EQ(clicks(30, Qt::LeftButton, 4), (std::vector<double>{33, 50, 75, 100}));
    EXPECT_EQ(clicks(100, Qt::RightButton, 8), (std::vector<double>{75, 50, 33, 25, 10, 5, 2, 2}));
    EXPECT_EQ(clicks(250, Qt::RightButton, 1), (std::vector<double>{150}));

    // A handler that keeps the zoom vetoes the step.
    s.view->OnZoomIn = [](TObject* v, double& z) { z = static_cast<TVivezUzView*>(v)->Zoom(); };
    EXPECT_EQ(clicks(100, Qt::LeftButton, 1), (std::vector<double>{100}));
}

TEST(ViewMouse, WheelZoomsAndScrolls)
{
    SelView s(200, 200, 150, 120);
    const QPoint p(30, 40);
    s.Wheel(-120, p);  // towards the user: in by 8 %
    EXPECT_DOUBLE_EQ(s.view->Zoom(), 108);
    s.Wheel(120, p);  // forwards: out
    EXPECT_DOUBLE_EQ(s.view->Zoom(), 99);
    s.view->MouseWheelParams()->InvertWheel = true;
    s.Wheel(120, p);
    EXPECT_DOUBLE_EQ(s.view->Zoom(), 107);
    s.view->MouseWheelParams()->InvertWheel = false;
    s.view->MouseWheelParams()->Variation = iemwAbsolute;
    s.Wheel(-120, p);
    EXPECT_DOUBLE_EQ(s.view->Zoom(), 115);

    // About the centre of the view, wherever the pointer is.
    SelView big(100, 100, 400, 300);
    big.view->SetViewXY(100, 100);
    const int32_t cx = big.view->XScr2Bmp(50), cy = big.view->YScr2Bmp(50);
    big.Wheel(-120, QPoint(5, 5));
    EXPECT_DOUBLE_EQ(big.view->Zoom(), 108);
    EXPECT_NEAR(big.view->XScr2Bmp(50), cx, 1);
    EXPECT_NEAR(big.view->YScr2Bmp(50), cy, 1);

    s.view->SetAutoFit(true);
    const double fitted = s.view->Zoom();
    s.Wheel(120, p);
    EXPECT_DOUBLE_EQ(s.view->Zoom(), fitted);
    s.view->SetAutoFit(false);

    // Scrolling: vertically, or horizontally with Ctrl.
    s.view->SetZoom(400);
    s.view->MouseWheelParams()->Action = iemwVScroll;
    s.view->MouseWheelParams()->Variation = iemwPercentage;
    s.view->SetViewXY(0, 0);
    s.Wheel(-120, p);
    EXPECT_EQ(s.view->ViewY(), 16);  // 8 % of 200
    EXPECT_EQ(s.view->ViewX(), 0);
    s.Wheel(-120, p, Qt::ControlModifier);
    EXPECT_EQ(s.view->ViewX(), 16);
    s.view->MouseWheelParams()->Variation = iemwAbsolute;
    s.Wheel(-120, p);
    EXPECT_EQ(s.view->ViewY(), 16 + 8 * 4);  // Value x zoom factor
}

TEST(ViewMouse, DragPastTheEdgeScrollsAndKeepsTheAnchor)
{
    SelView s(100, 100, 400, 100);
    s.view->SetMouseInteract(Mi({miSelect}));
    const QPoint down = s.At(30, 20);
    const int32_t anchor = s.view->XScr2Bmp(down.x());
    s.Press(down);
    s.Move(QPoint(130, 60));  // 31 pixels right of the client area
    ASSERT_GT(s.view->ViewX(), 0);
    // The timer carries on while the pointer stays outside.
    QElapsedTimer clock;
    clock.start();
    int32_t maxX = 0, maxY = 0;
    s.view->GetMaxViewXY(maxX, maxY);
    while (s.view->ViewX() < maxX && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(s.view->ViewX(), maxX);
    // One more tick finds the edge and stops.
    clock.restart();
    while (s.view->AutoScrollTimer()->isActive() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(s.view->AutoScrollTimer()->isActive());
    s.Release(QPoint(130, 60));
    EXPECT_EQ(s.Mask()->X1, anchor);
    EXPECT_EQ(s.Mask()->X2, 399);

    // With the button up, nothing scrolls.
    s.view->SetViewXY(0, 0);
    s.Move(QPoint(130, 60), Qt::NoModifier, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.view->ViewX(), 0);
}

TEST(ViewMouse, DragScrollAndTheZoomBox)
{
    SelView s(100, 100, 400, 300);
    s.view->SetMouseInteract(Mi({miScroll}));
    s.Drag(QPoint(80, 80), QPoint(30, 50));
    EXPECT_EQ(s.view->ViewX(), 50);
    EXPECT_EQ(s.view->ViewY(), 30);

    s.view->SetViewXY(0, 0);
    s.view->SetMouseInteract(Mi({miSelectZoom}));
    s.Drag(QPoint(10, 10), QPoint(60, 35));  // 50 x 25 pixels
    EXPECT_DOUBLE_EQ(s.view->Zoom(), 200);
    EXPECT_FALSE(s.view->Selected());
}

TEST(ViewMouse, MarchingOutlinePhasesAdvanceOnTheTimer)
{
    SelView s(200, 200, 150, 120);
    s.view->SetMouseInteract(Mi({miSelect}));
    s.Drag(s.At(20, 20), s.At(60, 40));
    QTimer* timer = s.view->SelectionTimer();
    ASSERT_TRUE(timer->isActive());
    const int32_t phase = s.view->FOutlinePhase;
    QElapsedTimer clock;
    clock.start();
    while (s.view->FOutlinePhase < phase + 2 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(s.view->FOutlinePhase, phase + 2);
    EXPECT_GE(clock.elapsed(), timer->interval());  // ticks, not paints

    // While a rectangle is dragged the dashes stand still.
    s.Press(s.At(100, 100));
    s.Move(s.At(110, 110));
    const int32_t dragging = s.view->FOutlinePhase;
    s.view->TimerEvent();
    EXPECT_EQ(s.view->FOutlinePhase, dragging);
    s.Release(s.At(110, 110));
    s.view->TimerEvent();
    EXPECT_EQ(s.view->FOutlinePhase, dragging + 1);
}

TEST(ViewMouse, CursorsAndShiftKey)
{
    SelView s(200, 200, 150, 120);
    // Every number has a drawn cursor of its own resource.
    std::map<std::string, int> seen;
    for (const auto& c : TVivezUzView::ViewCursors) {
        QCursor q;
        ASSERT_TRUE(LoadCursorResource(c.Resource, q)) << c.Resource;
        EXPECT_EQ(Cursors(c.Id).pixmap().cacheKey(), Cursors(c.Id).pixmap().cacheKey());
        EXPECT_FALSE(Cursors(c.Id).pixmap().isNull()) << c.Id;
        ++seen[c.Resource];
    }
    EXPECT_EQ(TVivezUzView::ViewCursors[0].Id, 1778);
    EXPECT_STREQ(TVivezUzView::ViewCursors[7].Resource, "CROCE3");
    EXPECT_STREQ(TVivezUzView::ViewCursors[32].Resource, "1808");
    EXPECT_EQ(seen["CROCE2-"], 2);  // 1795 and 1796
    EXPECT_EQ(seen["1803"], 2);     // 1805 and 1806
    EXPECT_EQ(s.view->Cursor(), 1785);

    // Shift shows the adding cross until it is let go.
    s.view->SetMouseInteract(Mi({miSelect}));
    // (A Shift key event carries the state before it; Qt toggles Shift in.)
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(s.view, &down);
    EXPECT_EQ(s.view->ShownCursor(), 1791);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(s.view, &up);
    EXPECT_EQ(s.view->ShownCursor(), 1785);

    // Over a selection: the move cursor; over a grip: the grip's.
    s.Drag(s.At(20, 20), s.At(60, 40));
    s.Move(s.At(40, 30), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(s.view->ShownCursor(), 1790);
    s.Move(s.At(60, 40), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(s.view->ShownCursor(), 1786);
    s.Move(s.At(100, 100), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(s.view->ShownCursor(), 1785);
}

TEST(ViewMouse, ArrowKeysAreClaimed)
{
    SelView s(200, 200, 150, 120);
    std::vector<uint16_t> asked;
    s.view->OnSpecialKey = [&](TObject*, uint16_t key, bool& handled) {
        asked.push_back(key);
        handled = key == 37;
    };
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_PageDown, Qt::Key_A}) {
        QKeyEvent over(QEvent::ShortcutOverride, k, Qt::NoModifier);
        QApplication::sendEvent(s.view, &over);
        EXPECT_EQ(over.isAccepted(), k != Qt::Key_A) << k;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(s.view, &press);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(s.view, &letter);
    ASSERT_EQ(asked.size(), 1u);  // letters are not special
    EXPECT_EQ(asked[0], 39);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(s.view->ViewX(), 0);  // the scroll area's own arrow scrolling is off
}

TEST(ViewMouse, MagicWandSelectsTheRegionUnderTheClick)
{
    SelView s(200, 200, 60, 40);
    TIEBitmap* b = s.view->GetIEBitmap();
    b->Fill(0xFF0000);
    // Two red squares, touching at a corner only.
    for (int32_t y = 5; y < 20; ++y)
        for (int32_t x = 10; x < 30; ++x)
            b->SetPixels_ie24RGB(x, y, TRGB{0, 0, 255});
    for (int32_t y = 20; y < 30; ++y)
        for (int32_t x = 30; x < 40; ++x)
            b->SetPixels_ie24RGB(x, y, TRGB{0, 0, 250});
    s.view->Update();
    s.view->Paint();
    s.view->SetMouseInteract(Mi({miSelectMagicWand}));
    int changes = 0;
    s.view->OnSelectionChange = [&](TObject*) { ++changes; };

    struct Case {
        TIEMagicWandMode mode;
        int32_t pixels;
        std::vector<int32_t> box;
        bool polygon;
    };
    const Case cases[] = {
        {iewInclusive, 20 * 15, {10, 5, 29, 19}, true},
        {iewExclusive, 20 * 15, {10, 5, 29, 19}, false},
        {iewGlobal, 20 * 15 + 10 * 10, {10, 5, 39, 29}, false},
    };
    for (const Case& c : cases) {
        s.view->MagicWandMode = c.mode;
        s.view->DeSelect();  // a click inside a selection would move it
        s.Click(s.At(15, 10));
        EXPECT_TRUE(s.view->Selected()) << c.mode;
        EXPECT_EQ(s.Count(), c.pixels) << c.mode;
        EXPECT_EQ(s.Box(), c.box) << c.mode;
        EXPECT_EQ(s.view->GetPolySelCount() > 0, c.polygon) << c.mode;
    }
    EXPECT_EQ(changes, 3);

    // Shift adds the other square to the first.
    s.view->MagicWandMode = iewInclusive;
    s.view->DeSelect();
    s.Click(s.At(15, 10));
    s.Click(s.At(35, 25), Qt::ShiftModifier);
    EXPECT_EQ(s.Count(), 20 * 15 + 10 * 10);

    // Just right of or below the image there is no start pixel: nothing changes.
    for (TIEMagicWandMode mode : {iewInclusive, iewExclusive, iewGlobal}) {
        s.view->MagicWandMode = mode;
        s.Click(s.At(60, 10));
        s.Click(s.At(10, 40));
        EXPECT_EQ(s.Count(), 20 * 15 + 10 * 10) << mode;
    }
}

TEST(ViewMouse, FeatheringSoftensAnEightBitMask)
{
    SelView s(200, 200, 60, 40);
    s.view->SetSelectionBase(iesbBitmap);
    s.view->SetSelectionMaskDepth(8);
    s.view->Select(20, 10, 40, 30);
    s.view->MakeSelectionFeather(2);
    TIEMask* m = s.Mask();
    EXPECT_EQ(s.view->GetPolySelCount(), 0);
    EXPECT_LT(m->X1, 20);
    EXPECT_GT(m->X2, 39);
    EXPECT_EQ(m->GetPixel(30, 20), 255);
    const int32_t edge = m->GetPixel(20, 20);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    EXPECT_EQ(m->GetPixel(5, 5), 0);
}

TEST(ViewMouse, LayersMoveAndResize)
{
    SelView s(200, 200, 150, 120);
    s.view->LayersAdd();
    TIELayer* layer = s.view->GetCurrentLayer();
    layer->Bitmap->Allocate(20, 10, ie24RGB);
    layer->Bitmap->Fill(0x00FF00);
    layer->PosX = 40;
    layer->PosY = 30;
    s.view->SetLayersCurrent(0);
    s.view->Update();
    s.view->Paint();
    std::vector<TIELayerEvent> events;
    s.view->OnLayerNotify = [&](TObject*, int, TIELayerEvent e) { events.push_back(e); };

    s.view->SetMouseInteract(Mi({miMoveLayers}));
    s.Drag(s.At(45, 35), s.At(55, 42));
    EXPECT_EQ(s.view->GetCurrentLayer(), layer);
    EXPECT_EQ(layer->PosX, 50);
    EXPECT_EQ(layer->PosY, 37);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), ielSelected);
    EXPECT_EQ(events[1], ielMoving);
    EXPECT_EQ(events.back(), ielMoved);

    // The top-left grip dragged past the right edge: the width stops at 1
    // and the left edge stays where it was.
    s.view->SetMouseInteract(Mi({miResizeLayers}));
    s.view->Paint();
    const QPoint grip(layer->ClientAreaBox.Left, layer->ClientAreaBox.Top);
    s.Press(grip);
    s.Move(s.At(65, 40));
    EXPECT_EQ(layer->GetWidth(), 5);
    EXPECT_EQ(layer->PosX, 65);
    s.Move(s.At(90, 40));
    EXPECT_EQ(layer->GetWidth(), 1);
    EXPECT_EQ(layer->PosX, 65);
    s.Release(s.At(90, 40));
    EXPECT_EQ(events.back(), ielResized);
}
