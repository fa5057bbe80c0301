// The capture overlays against a scripted screen, driven by mouse events sent
// straight to them (no modal loop unless a test needs one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "ScriptedScreen.h"
#include "capture/CaptureForms.h"
#include "capture/CaptureFreehand.h"
#include "capture/CaptureIcon.h"
#include "capture/CaptureSpecificRect.h"
#include "capture/CaptureTheDesktop.h"
#include "capture/CaptureTheObject.h"
#include "capture/CaptureTheRect.h"
#include "capture/PromptDialog.h"
#include "platform/gui/Cursors.h"

namespace {

// Logs the flushes too: a copy from the live screen must follow one.
class TOverlayScreen : public TScriptedScreen {
public:
    // Records the flush in the log instead of flushing, so a test can see that "flush" comes right
    // before "grab" when an overlay copies from the live screen.
    void Flush() override { Log.push_back("flush"); }
};

// Builds a mouse event whose local position is P and whose global position is P mapped through the
// widget, then delivers it with sendEvent, so the handler has run by the time this returns and no
// event loop is needed.
void Mouse(QWidget* W, QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons)
{
    QMouseEvent e(Type, QPointF(P), QPointF(W->mapToGlobal(P)), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}
// The pressed button is also the only button held.
void Press(QWidget* W, QPoint P, Qt::MouseButton B = Qt::LeftButton)
{
    Mouse(W, QEvent::MouseButtonPress, P, B, B);
}
// No button changes state; Held defaults to the left button to model a drag, and Qt::NoButton
// models a plain hover.
void Move(QWidget* W, QPoint P, Qt::MouseButtons Held = Qt::LeftButton)
{
    Mouse(W, QEvent::MouseMove, P, Qt::NoButton, Held);
}
// After the release no button is held.
void Release(QWidget* W, QPoint P, Qt::MouseButton B = Qt::LeftButton)
{
    Mouse(W, QEvent::MouseButtonRelease, P, B, Qt::NoButton);
}

// Masks off the top byte so only the colour channels take part in comparisons.
uint32_t Pixel(const TBitmap& B, int32_t X, int32_t Y)
{
    return static_cast<const uint32_t*>(B.ScanLine(Y))[X] & 0xFFFFFF;
}

// Every pixel of B equals the desktop's at (Left + x, Top + y).
::testing::AssertionResult ShowsDesktop(const TBitmap& B, int32_t Left, int32_t Top)
{
    // Stops at the first pixel that differs and reports where; a bitmap with no pixels passes.
    for (int32_t y = 0; y < B.Height(); y++)
        for (int32_t x = 0; x < B.Width(); x++)
            if (Pixel(B, x, y) != (DesktopPixel(Left + x, Top + y) & 0xFFFFFF))
                return ::testing::AssertionFailure() << "differs at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// One dot as DrawTheRect hands it to its callback.
struct TDot {
    int32_t X, Y;
    TColor Color;
};
// Collects the dots in the order DrawTheRect emits them; C is passed by reference so its counters
// can be checked after the call.
std::vector<TDot> Dots(TDotCounters& C, int32_t SX, int32_t SY, int32_t EX, int32_t EY)
{
    std::vector<TDot> out;
    DrawTheRect(C, SX, SY, EX, EY, [&](int32_t X, int32_t Y, TColor Color) { out.push_back({X, Y, Color}); });
    return out;
}

}  // namespace

// Dot colours repeat every 8 dots, five white and three red, and each start value enters that
// cycle at a different point: with 128 dots 5 to 7 are red, with 32 dots 0 and 1 are red.
TEST(CaptureBox, DotsRunFiveWhiteThreeRedFromEachStart)
{
    const TColor W = clWhite, R = clRed;
    const struct {
        uint8_t Start;
        std::vector<TColor> First10;
    } cases[] = {
        {128, {W, W, W, W, W, R, R, R, W, W}},
        {32, {R, R, W, W, W, W, W, R, R, R}},
        {8, {W, R, R, R, W, W, W, W, W, R}},
        {2, {W, W, W, R, R, R, W, W, W, W}},
    };
    for (const auto& c : cases) {
        TDotCounters counters;
        counters.CounterStart = c.Start;
        std::vector<TDot> dots = Dots(counters, 0, 0, 20, 20);
        // A 20 x 20 box has four edges of 20 dots each, since each edge stops short of its last
        // point.
        ASSERT_EQ(dots.size(), 80u);
        for (size_t k = 0; k < 10; k++)
            EXPECT_EQ(dots[k].Color, c.First10[k]) << "start " << int(c.Start) << " dot " << k;
        // Looper advances once per dot drawn.
        EXPECT_EQ(counters.Looper, 80);
    }
}

// For corners (2, 3) and (5, 5) the top edge gives 3 dots, the right 2, the bottom 3 and the left
// 2, for 10 in all; each edge ends where the next one begins.
TEST(CaptureBox, EdgesRunTopRightBottomLeftWithoutTheirLastPoints)
{
    TDotCounters c;
    std::vector<TDot> dots = Dots(c, 2, 3, 5, 5);
    std::vector<std::pair<int, int>> got;
    for (const TDot& d : dots)
        got.emplace_back(d.X, d.Y);
    const std::vector<std::pair<int, int>> want = {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {5, 4},
                                                   {5, 5}, {4, 5}, {3, 5}, {2, 5}, {2, 4}};
    EXPECT_EQ(got, want);
    // Corners made from lower right to upper left trace the same border backwards.
    EXPECT_EQ(Dots(c, 5, 5, 2, 3).size(), 10u);
    // A box with no extent has no dots; a flat one only its two vertical passes.
    EXPECT_TRUE(Dots(c, 7, 7, 7, 7).empty());
    // A box of width 0 and height 3 gives two vertical passes of 3 dots each, so 6.
    EXPECT_EQ(Dots(c, 7, 1, 7, 4).size(), 6u);
}

// Each call moves CounterStart along 128, 32, 8, 2 and back to 128.
TEST(CaptureBox, TimerMovesTheStartTwoPlaces)
{
    TDotCounters c;
    c.CounterStart = 128;
    std::vector<int> seen;
    for (int k = 0; k < 5; k++) {
        MarchTheRect(c);
        seen.push_back(c.CounterStart);
    }
    EXPECT_EQ(seen, (std::vector<int>{32, 8, 2, 128, 32}));
}

TEST(CaptureBox, RemovalRepaintsTheBandAroundTheBorderOnly)
{
    // The same band must come out whichever corner is given first.
    for (auto [sx, sy, ex, ey] : {std::array{10, 10, 20, 15}, std::array{20, 15, 10, 10}}) {
        QRegion band = TheRectBand(sx, sy, ex, ey);
        // QRect with two points includes both corners, so this is x 9..20, y 9..15 less the inside
        // x 11..18, y 11..13.
        const QRegion want = QRegion(QRect(QPoint(9, 9), QPoint(20, 15))) - QRegion(QRect(QPoint(11, 11), QPoint(18, 13)));
        EXPECT_EQ(band, want);
        // Every dot lies in the band.
        TDotCounters c;
        for (const TDot& d : Dots(c, sx, sy, ex, ey))
            EXPECT_TRUE(band.contains(QPoint(d.X, d.Y))) << d.X << "," << d.Y;
    }
    // Too small for an inside: all of it.
    EXPECT_EQ(TheRectBand(0, 0, 2, 2), QRegion(QRect(QPoint(-1, -1), QPoint(2, 2))));
}

// The cursor at (400, 50) picks the second monitor when no monitor is forced; dragging from (110,
// 60) up and left to (10, 10) still gives the normalised Selection (10, 10, 110, 60) and a copy
// from desktop (310, 10).
TEST(CaptureRectForm, DragGivesTheAreaCopiedFromTheLiveScreenAfterAFlush)
{
    TOverlayScreen s;
    s.MonitorList = {{TRect{0, 0, 300, 200}, true}, {TRect{300, 0, 700, 300}, false}};
    s.Cursor = {400, 50};
    // ForceMonitorNum is shared across forms, so it is reset here so that no earlier test's value
    // picks the monitor.
    CaptureTheRect::ForceMonitorNum = -1;
    TCaptureRectForm form(s);
    EXPECT_EQ(form.MonitorRect(), (TRect{300, 0, 700, 300}));
    form.ShowHint = false;
    Press(&form, {110, 60});
    Move(&form, {60, 30});
    Move(&form, {10, 10});
    // Clearing the log leaves only what the release itself does.
    s.Log.clear();
    Release(&form, {10, 10});
    ASSERT_TRUE(form.ModalResultOK());
    EXPECT_EQ(form.Selection, (TRect{10, 10, 110, 60}));
    ASSERT_EQ(form.Result()->Width(), 100);
    ASSERT_EQ(form.Result()->Height(), 50);
    EXPECT_EQ(form.Result()->PixelFormat(), pf32bit);
    EXPECT_TRUE(ShowsDesktop(*form.Result(), 310, 10));
    EXPECT_EQ(s.Log, (std::vector<std::string>{"flush", "grab"}));
    EXPECT_EQ(s.Grabs.back(), (TRect{310, 10, 410, 60}));
    // Screen-to-bitmap subtracts the monitor's left (300) and the selection's left (10): 315 gives
    // 5, and 8 gives 8 - 0 - 10 = -2.
    EXPECT_EQ(form.ScreenToBitmapX(315), 5);
    EXPECT_EQ(form.ScreenToBitmapY(8), -2);
}

TEST(CaptureRectForm, ClickWithoutDragEndsWithAnEmptyPictureAndRightReleaseIsIgnored)
{
    TOverlayScreen s;
    TCaptureRectForm form(s);
    // A right-button press and release leaves the overlay running.
    Press(&form, {40, 40}, Qt::RightButton);
    Release(&form, {40, 40}, Qt::RightButton);
    EXPECT_FALSE(form.Ended());
    Press(&form, {40, 40});
    Release(&form, {40, 40});
    EXPECT_TRUE(form.ModalResultOK());
    EXPECT_TRUE(form.Result()->Empty());
    // After the modal result nothing more happens.
    Press(&form, {5, 5});
    // Once ended, a new press no longer moves the selection.
    EXPECT_EQ(form.Selection, (TRect{40, 40, 40, 40}));
}

// Picture() is compared by value, so removing the box must restore every pixel it changed.
TEST(CaptureRectForm, BoxShowsOnThePictureAndGoesWithoutTrace)
{
    TOverlayScreen s;
    TCaptureRectForm form(s);
    const QImage before = form.Picture();
    Press(&form, {10, 10});
    Move(&form, {30, 20});
    // The first dot of a fresh box is white, the sixth red.
    EXPECT_EQ(form.Picture().pixel(10, 10), qRgb(255, 255, 255));
    // With the colour cycle above, the sixth dot along the top edge is red.
    EXPECT_EQ(form.Picture().pixel(15, 10), qRgb(255, 0, 0));
    form.RemoveTheRect();
    EXPECT_EQ(form.Picture(), before);
}

// A point on any of the four edges counts as outside; only x 11..29 and y 21..39 are inside.
TEST(RectIncludesPoint, IsStrictOnEveryEdge)
{
    const TRect r{10, 20, 30, 40};
    const struct {
        TPoint P;
        bool In;
    } cases[] = {{{11, 21}, true}, {{10, 25}, false}, {{30, 25}, false}, {{20, 20}, false},
                 {{20, 40}, false}, {{29, 39}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(RectIncludesPoint(r, c.P), c.In) << c.P.X << "," << c.P.Y;
}

// ForceMonitorNum is read while the form is built, so it is set to 1 only around the constructor.
TEST(CaptureSpecificRectForm, BoxFollowsTheMouseAndCopiesItsSize)
{
    TOverlayScreen s;
    s.MonitorList = {{TRect{0, 0, 200, 100}, true}, {TRect{200, 0, 400, 100}, false}};
    CaptureSpecificRect::ForceMonitorNum = 1;
    TCaptureSpecificRectForm form(s, 64, 48);
    CaptureSpecificRect::ForceMonitorNum = -1;
    EXPECT_EQ(form.MonitorRect(), (TRect{200, 0, 400, 100}));
    Move(&form, {30, 40}, Qt::NoButton);
    EXPECT_EQ(form.StartX, 30);
    // A hover at (30, 40) puts the box's start there, and its end 48 further down, at 88.
    EXPECT_EQ(form.EndY, 88);
    // Near the monitor's edge the box reaches past it, and so does the copy.
    Press(&form, {170, 70});
    Release(&form, {170, 70}, Qt::RightButton);
    EXPECT_FALSE(form.Ended());
    Release(&form, {170, 70});
    ASSERT_TRUE(form.ModalResultOK());
    EXPECT_EQ(form.Result()->Width(), 64);
    EXPECT_EQ(form.Result()->Height(), 48);
    // The box at (170, 70) on a monitor starting at x 200 covers desktop x 370..433 and y 70..117,
    // past both edges of the 400 x 100 monitor, and the copy matches the desktop there too.
    EXPECT_TRUE(ShowsDesktop(*form.Result(), 370, 70));
}

TEST(CaptureSpecificRectForm, ZeroWidthEndsWithAnEmptyPicture)
{
    TOverlayScreen s;
    // A width of 0 still ends with OK but gives an empty picture.
    TCaptureSpecificRectForm form(s, 0, 100);
    Press(&form, {10, 10});
    Release(&form, {10, 10});
    EXPECT_TRUE(form.ModalResultOK());
    EXPECT_TRUE(form.Result()->Empty());
}

// The cursor on the left monitor does not matter; the icon overlay spans the primary monitor, and
// a click at (12, 7) copies the 32 x 32 block starting there.
TEST(CaptureIconForm, TakesA32BoxOfThePrimaryScreen)
{
    TOverlayScreen s;
    s.MonitorList = {{TRect{-300, 0, 0, 100}, false}, {TRect{0, 0, 200, 100}, true}};
    s.Cursor = {-100, 10};
    TCaptureIconForm form(s);
    EXPECT_EQ(form.BoundsOnDesktop(), (TRect{0, 0, 200, 100}));
    Press(&form, {12, 7});
    Release(&form, {12, 7});
    ASSERT_TRUE(form.ModalResultOK());
    EXPECT_EQ(form.Result()->Width(), 32);
    EXPECT_EQ(form.Result()->Height(), 32);
    EXPECT_TRUE(ShowsDesktop(*form.Result(), 12, 7));
}

// Each move adds one point (the press adds none), so the six moves give i = 6; the bounds are the
// smallest and largest point coordinates.
TEST(CaptureFreehandForm, StarIsCutByTheWindingRuleWithBlackOutside)
{
    TOverlayScreen s;
    s.MonitorList = {{TRect{0, 0, 400, 300}, true}};
    TCaptureFreehandForm form(s);
    form.ShowHint = false;
    // A five-pointed star drawn in one stroke: its centre is wound twice,
    // so the even-odd rule would leave it out.
    const QPoint star[] = {{100, 20}, {159, 201}, {5, 89}, {195, 89}, {41, 201}, {100, 20}};
    Press(&form, star[0]);
    for (QPoint p : star)
        Move(&form, p);
    EXPECT_EQ(CaptureFreehand::i, 6);
    EXPECT_EQ(form.Bounds(), (TRect{5, 20, 195, 201}));
    // The traced line shows inverted on the drawing picture.
    EXPECT_EQ(Pixel(*form.DrawingPicture(), 100, 20), ~DesktopPixel(100, 20) & 0xFFFFFF);
    Release(&form, star[0]);
    ASSERT_TRUE(form.ModalResultOK());
    const TBitmap& r = *form.Result();
    // 195 - 5 = 190 wide and 201 - 20 = 181 high; result pixel (95, 100) comes from desktop (100 +
    // 0... 5 + 95, 20 + 100) = (100, 120).
    ASSERT_EQ(r.Width(), 190);
    ASSERT_EQ(r.Height(), 181);
    EXPECT_EQ(Pixel(r, 95, 100), DesktopPixel(100, 120) & 0xFFFFFF);  // the centre
    EXPECT_EQ(Pixel(r, 95, 30), DesktopPixel(100, 50) & 0xFFFFFF);    // the top point
    EXPECT_EQ(Pixel(r, 2, 2), 0u);
    EXPECT_EQ(Pixel(r, 95, 178), 0u);  // between the two lower points
    // The drawing picture is clean again, and the points are given back.
    EXPECT_EQ(Pixel(*form.DrawingPicture(), 100, 20), DesktopPixel(100, 20) & 0xFFFFFF);
    EXPECT_EQ(CaptureFreehand::i, 0);
    // Capacity 0 shows the point storage was released, not only emptied.
    EXPECT_EQ(CaptureFreehand::Memdat.capacity(), 0u);
}

// The outline reaches x = -20, left of the only monitor, so the result is 60 x 40 with black where
// no screen pixel exists.
TEST(CaptureFreehandForm, OutlineOffTheScreenKeepsItsPointsAndIsBlackThere)
{
    TOverlayScreen s;
    s.MonitorList = {{TRect{0, 0, 100, 100}, true}};
    TCaptureFreehandForm form(s);
    const QPoint square[] = {{-20, 10}, {40, 10}, {40, 50}, {-20, 50}};
    Press(&form, square[0]);
    for (QPoint p : square)
        Move(&form, p);
    Release(&form, square[0]);
    const TBitmap& r = *form.Result();
    ASSERT_EQ(r.Width(), 60);
    ASSERT_EQ(r.Height(), 40);
    EXPECT_EQ(Pixel(r, 5, 20), 0u);  // x = -15 lies off the screen
    // Result (30, 20) is desktop (-20 + 30, 10 + 20) = (10, 30).
    EXPECT_EQ(Pixel(r, 30, 20), DesktopPixel(10, 30) & 0xFFFFFF);
}

TEST(CaptureFreehandForm, PointsAreGivenBackAndLaterInputIgnored)
{
    TOverlayScreen s;
    {
        // A click without a trace: OK, an empty picture, no points held.
        TCaptureFreehandForm form(s);
        Press(&form, {10, 10});
        Release(&form, {10, 10});
        EXPECT_TRUE(form.ModalResultOK());
        EXPECT_TRUE(form.Result()->Empty());
        // A new press and move after the result reach nothing.
        Press(&form, {20, 20});
        Move(&form, {30, 30});
        Move(&form, {40, 20});
        EXPECT_FALSE(form.Drawing());
        EXPECT_EQ(CaptureFreehand::i, 0);
        EXPECT_TRUE(form.Result()->Empty());
    }
    // Leaving the block destroys the form, which must give its points back.
    EXPECT_EQ(CaptureFreehand::Memdat.capacity(), 0u);
    {
        // A trace that is never released is given back with the overlay.
        TCaptureFreehandForm form(s);
        Press(&form, {10, 10});
        Move(&form, {20, 20});
        Move(&form, {30, 10});
        // A press and two moves hold two points.
        EXPECT_EQ(CaptureFreehand::i, 2);
        Release(&form, {30, 10}, Qt::RightButton);
        EXPECT_FALSE(form.Ended());
    }
    EXPECT_EQ(CaptureFreehand::i, 0);
    EXPECT_EQ(CaptureFreehand::Memdat.capacity(), 0u);
    // Destroying the form also clears the shared form pointer.
    EXPECT_EQ(CaptureFreehandForm, nullptr);
}

TEST(CaptureObjectForm, AnyButtonEndsItWithTheMonitorFrozen)
{
    TOverlayScreen s;
    s.MonitorList = {{TRect{0, 0, 200, 100}, true}, {TRect{200, -50, 500, 150}, false}};
    s.Cursor = {250, 0};
    {
        TCaptureObjectForm form(s);
        EXPECT_EQ(form.MonitorRect(), (TRect{200, -50, 500, 150}));
        EXPECT_TRUE(ShowsDesktop(*form.Snapshot(), 200, -50));
        // The overlay's cursor has its hot spot at (15, 15).
        EXPECT_EQ(form.cursor().hotSpot(), QPoint(15, 15));
        // A release of any button ends this overlay, the right one included.
        Release(&form, {3, 3}, Qt::RightButton);
        EXPECT_TRUE(form.ModalResultOK());
    }
    // The program's cursor keeps its place in the table.
    EXPECT_EQ(Cursors(crNo).hotSpot(), QPoint(15, 15));
    EXPECT_EQ(ScreenCursor(), crDefault);
}

TEST(CaptureCursors, BothAreOurOwnWithTheirHotSpots)
{
    QCursor c1, c2;
    ASSERT_TRUE(LoadCaptureCursor("CURSOR_1", c1));
    ASSERT_TRUE(LoadCaptureCursor("CURSOR_2", c2));
    EXPECT_EQ(c1.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(c2.hotSpot(), QPoint(1, 30));
    QCursor none;
    // An unknown name loads nothing and returns false.
    EXPECT_FALSE(LoadCaptureCursor("CURSOR_9", none));
    TOverlayScreen s;
    TCaptureFreehandForm form(s);
    // Building the freehand form gives the crAppStart entry the hot spot of CURSOR_2.
    EXPECT_EQ(Cursors(crAppStart).hotSpot(), QPoint(1, 30));
}

TEST(CaptureDesktopForm, WaitsBeforeFreezingAndAnyReleaseEndsIt)
{
    TOverlayScreen s;
    s.MonitorList = {{TRect{0, 0, 200, 100}, true}};
    TCaptureDesktopForm form(s);
    // The constructor waits 500 ms before it grabs the picture.
    EXPECT_EQ(s.Log, (std::vector<std::string>{"sleep 500", "grab"}));
    frmPosition = new TfrmPosition(&form);
    EXPECT_EQ(frmPosition->windowTitle(), "Position Mouse");
    EXPECT_EQ(frmPosition->Label1->text(), "Position the mouse cursor then click the left mouse button to capture an "
                                           "image of the the desktop and the cursor.");
    s.Log.clear();
    Release(&form, {5, 5}, Qt::MiddleButton);
    EXPECT_TRUE(form.ModalResultOK());
    // Ending the overlay also clears the shared prompt pointer.
    EXPECT_EQ(frmPosition, nullptr);
    // No second grab: the picture taken at construction is the one used.
    EXPECT_EQ(s.Log, (std::vector<std::string>{"sleep 500"}));
}

TEST(TfrmPosition, EscapeOrACharacterPutsItAway)
{
    for (auto [key, text] : {std::pair{int(Qt::Key_Escape), QString("\x1b")}, std::pair{int(Qt::Key_A), QString("a")},
                             std::pair{int(Qt::Key_Shift), QString()}}) {
        TfrmPosition prompt;
        prompt.show();
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&prompt, &e);
        // Escape and a key with text hide the prompt; Shift, which carries no text, leaves it
        // shown.
        EXPECT_EQ(prompt.isVisible(), key == Qt::Key_Shift) << key;
    }
}

TEST(CaptureOverlayRun, EachTypeRunsItsOwnOverlay)
{
    TOverlayScreen s;
    TOverlayArgs args;
    args.Screen = &s;
    const std::pair<TOverlayType, std::string> cases[] = {
        {TOverlayType::Object, "TCaptureObjectForm"},
        {TOverlayType::Rect, "TCaptureRectForm"},
        {TOverlayType::SpecificRect, "TCaptureSpecificRectForm"},
        {TOverlayType::Icon, "TCaptureIconForm"},
        {TOverlayType::Freehand, "TCaptureFreehandForm"},
        {TOverlayType::Desktop, "TCaptureDesktopForm"},
    };
    for (const auto& [type, name] : cases) {
        std::string shown;
        // A zero-delay timer fires inside the overlay's modal loop; it records which dialog class
        // is shown and rejects it, and ASSERT_NE there only leaves the lambda.
        QTimer::singleShot(0, [&shown] {
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            shown = w->metaObject()->className();
            w->reject();
        });
        TOverlayOutcome outcome;
        // A rejected overlay returns false and hands back no picture.
        EXPECT_FALSE(RunCaptureOverlay(type, args, outcome)) << name;
        EXPECT_EQ(shown, name);
        EXPECT_EQ(outcome.Picture, nullptr);
    }
    // No unit keeps a pointer to its freed overlay.
    EXPECT_EQ(CaptureObjectForm, nullptr);
    EXPECT_EQ(CaptureRectForm, nullptr);
    EXPECT_EQ(CaptureSpecificRectForm, nullptr);
    EXPECT_EQ(CaptureIconForm, nullptr);
    EXPECT_EQ(CaptureFreehandForm, nullptr);
    EXPECT_EQ(CaptureDesktopForm, nullptr);
}

TEST(CaptureOverlayRun, EscapeCancelsAndAFailedGrabReachesTheCaller)
{
    TOverlayScreen s;
    TOverlayArgs args;
    args.Screen = &s;
    TOverlayOutcome outcome;
    // Escape sent to the running overlay cancels it.
    QTimer::singleShot(0, [] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    });
    EXPECT_FALSE(RunCaptureOverlay(TOverlayType::Rect, args, outcome));
    EXPECT_EQ(outcome.Picture, nullptr);
    EXPECT_EQ(CaptureRectForm, nullptr);

    QTimer::singleShot(0, [&s] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        // The grab is made to fail only after the overlay is running, so the error comes from the
        // copy at the end of the drag and must leave RunCaptureOverlay.
        s.FailGrab = true;
        Press(w, {10, 10});
        Move(w, {50, 50});
        Release(w, {50, 50});
    });
    EXPECT_THROW(RunCaptureOverlay(TOverlayType::Rect, args, outcome), EScreenError);
    // Even after the throw, no modal overlay stays open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(CaptureOverlayRun, EntriesHandBackPictureMonitorAndSelection)
{
    TOverlayScreen s;
    s.MonitorList = {{TRect{0, 0, 200, 100}, true}, {TRect{200, 0, 400, 100}, false}};
    TOverlayArgs args;
    args.Screen = &s;
    // Forcing monitor 1 makes the overlay span (200, 0, 400, 100) whatever the cursor's place.
    args.ForceMonitorNum = 1;
    TOverlayOutcome outcome;
    QTimer::singleShot(0, [] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        Press(w, {20, 10});
        Move(w, {30, 40});
        Release(w, {30, 40});
    });
    ASSERT_TRUE(RunCaptureOverlay(TOverlayType::Rect, args, outcome));
    EXPECT_EQ(outcome.Monitor, (TRect{200, 0, 400, 100}));
    EXPECT_EQ(outcome.Selection, (TRect{20, 10, 30, 40}));
    ASSERT_NE(outcome.Picture, nullptr);
    // The selection (20, 10, 30, 40) is relative to that monitor, so the copy starts at desktop
    // (220, 10).
    EXPECT_TRUE(ShowsDesktop(*outcome.Picture, 220, 10));
}
