// The transition engine and its effect table: the names and the table, the
// timing curves, the run's lifecycle with an injected clock (locks, timer,
// stop event), the frame of every effect at a quarter, half and three
// quarters of the way checked against where the start and the end frame
// must show, full coverage at the end, and degenerate frame sizes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/view/iextratransitions.h"
#include "imaging/view/transitions.h"
#include "imaging/view/vivezuzview.h"

namespace {

// TColor keeps red in the low byte and blue in the third, so 0x0A28C8 reads red 0xC8 = 200. With
// these colours a half-way cross fade gives red (200 + 20) / 2 = 110, green 110 and blue 125.
constexpr TColor StartC = 0x0A28C8;  // red 200, green 40, blue 10
constexpr TColor EndC = 0xF0B414;    // red 20, green 180, blue 240
constexpr TColor BackC = 0x800000;   // the owner's background: blue 128

// Fills the whole bitmap with one colour at 24 bits, so PixelColor returns exactly c at every
// pixel.
void Solid(TBitmap& b, int32_t w, int32_t h, TColor c)
{
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.Canvas()->Brush.Color = c;
    b.Canvas()->Brush.Style = bsSolid;
    b.Canvas()->FillRect(Rect(0, 0, w, h));
}

// Every pixel different, so that a copy from the wrong place shows.
void Gradient(TBitmap& b, int32_t w, int32_t h, int seed)
{
    // Bytes wrap at 256. For widths up to 256 and heights up to 85 the first two bytes of a pixel
    // are already unique, so a match means the same place.
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(b.ScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uint8_t>(x + seed);
            row[3 * x + 1] = static_cast<uint8_t>(y * 3 + seed);
            row[3 * x + 2] = static_cast<uint8_t>(x * y + seed);
        }
    }
}

// Different sizes never match; otherwise every pixel is compared through PixelColor.
bool SamePixels(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (a.PixelColor(x, y) != b.PixelColor(x, y))
                return false;
    return true;
}

// The top-left of Canvas (the view's, of the client size) holds Frame.
bool ShowsFrame(const TBitmap& Canvas, const TBitmap& Frame)
{
    // The canvas may be larger than the frame; only the frame's rectangle at the top left is
    // compared, and a smaller canvas never matches.
    if (Canvas.Width() < Frame.Width() || Canvas.Height() < Frame.Height())
        return false;
    for (int32_t y = 0; y < Frame.Height(); ++y)
        for (int32_t x = 0; x < Frame.Width(); ++x)
            if (Canvas.PixelColor(x, y) != Frame.PixelColor(x, y))
                return false;
    return true;
}

int64_t CountColor(const TBitmap& b, TColor c)
{
    int64_t n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            n += b.PixelColor(x, y) == c;
    return n;
}

// Type t is row t - 1 of the table; pan zoom and none have no row, so they are named here.
std::string NameOf(int t)
{
    return t == iettPanZoom ? "Pan Zoom" : t == iettNone ? "None" : IETransitionList[t - 1].Name;
}

// An engine whose owner is a view, with a clock the test turns.
struct Engine {
    // The view is declared before the engine, so it exists when the engine takes its address as
    // owner. Its background BackC is the colour the fades pass through and the pan zoom clears to.
    TVivezUzView view;
    TIETransitionEffects e{&view};
    uint32_t now = 1000;
    int stops = 0;
    Engine()
    {
        view.SetBackGround(BackC);
        // The injected clock replaces the real tick count, so the test sets every elapsed time
        // itself by moving now on from 1000.
        e.TickCount = [this] { return now; };
        e.OnTransitionStop = [this](TObject*) { ++stops; };
    }
    // Frame-by-frame rendering from a to b.
    void Prepare(TIETransitionType t, const TBitmap& a, const TBitmap& b)
    {
        e.Transition = t;
        // The type is set first, because PrepareBitmap readies the pair for CreateBitmapFrame,
        // which renders one frame at a given position without a timer.
        e.PrepareBitmap(&a, &b);
    }
    // For a timed run: frames sized and painted as a view paints them.
    void Frames(int32_t w, int32_t h, const TBitmap& a, const TBitmap& b)
    {
        // The frames are sized first and then filled from a and b, the same way the view prepares
        // them before a run.
        e.SetSizes(w, h);
        e.StartFrame()->Assign(&a);
        e.EndFrame()->Assign(&b);
    }
    // The bitmap of the view's canvas, where the timer ticks of a timed run draw.
    TBitmap* Canvas() { return view.GetCanvas()->Bitmap(); }
    // Solid 8 x 4 frames for a timed run of t.
    TBitmap solidStart, solidEnd;
    // Sets only the frames and the type; the caller decides how to Run.
    void SolidRun(TIETransitionType t)
    {
        Solid(solidStart, 8, 4, StartC);
        Solid(solidEnd, 8, 4, EndC);
        Frames(8, 4, solidStart, solidEnd);
        e.Transition = t;
    }
};

}  // namespace

// ---------------------------------------------------------------- the table

TEST(TransitionTable, NamesFollowTheRuleAndAreUnique)
{
// Pairs each enumerator with its own spelling, so the name checks below compare against the
// identifier itself.
#define E(x) {x, #x}
    const std::pair<TIETransitionType, const char*> names[] = {
    E(iettCrossDissolve),
    E(iettFadeOut),
    E(iettFadeIn),
    E(iettFadeOutIn),
    E(iettLeftRight1),
    E(iettLeftRight2),
    E(iettRightLeft1),
    E(iettRightLeft2),
    E(iettUpDown1),
    E(iettUpDown2),
    E(iettDownUp1),
    E(iettDownUp2),
    E(iettFromUpLeft),
    E(iettFromUpRight),
    E(iettFromBottomLeft),
    E(iettFromBottomRight),
    E(iettMoveLeftRight1),
    E(iettMoveLeftRight2),
    E(iettMoveRightLeft1),
    E(iettMoveRightLeft2),
    E(iettMoveUpDown1),
    E(iettMoveUpDown2),
    E(iettMoveDownUp1),
    E(iettMoveDownUp2),
    E(iettRandomPoints),
    E(iettRandomBoxes),
    E(iettCenter1),
    E(iettCenter2),
    E(iettCenterZoom1),
    E(iettCenterZoom2),
    E(iettExpandFromLeft),
    E(iettExpandFromRight),
    E(iettExpandFromTop),
    E(iettExpandFromBottom),
    E(iettExpandFromTopLeft),
    E(iettExpandFromTopRight),
    E(iettExpandFromBottomLeft),
    E(iettExpandFromBottomRight),
    E(iettExpandInFromLeft),
    E(iettExpandInFromRight),
    E(iettExpandInFromTop),
    E(iettExpandInFromBottom),
    E(iettExpandInToVerticalCenter),
    E(iettExpandInToHorizon),
    E(iettExpandInFromSides),
    E(iettExpandInFromTopAndBottom),
    E(iettExpandOutFromHorizon),
    E(iettExpandOutFromVerticalCenter),
    E(iettWipeFromTopLeft),
    E(iettWipeFromTopRight),
    E(iettWipeFromBottomLeft),
    E(iettWipeFromBottomRight),
    E(iettWipeFromHorizon),
    E(iettWipeInFromSides),
    E(iettWipeOutFromVerticalCenter),
    E(iettBuildUpFromLeft),
    E(iettBuildUpFromRight),
    E(iettBuildUpFromTop),
    E(iettBuildUpFromBottom),
    E(iettUnrollFromLeft),
    E(iettUnrollFromRight),
    E(iettUnrollFromTop),
    E(iettUnrollFromBottom),
    E(iettSlideInFromLeft),
    E(iettSlideInFromRight),
    E(iettSlideInFromTop),
    E(iettSlideInFromBottom),
    E(iettSlideInFromTopAndBottom),
    E(iettShrinkToTopLeft),
    E(iettShrinkToTopRight),
    E(iettShrinkToBottomLeft),
    E(iettShrinkToBottomRight),
    E(iettShrinkToCenter),
    E(iettQuartersWipeInToCenter),
    E(iettQuartersExpandToCenter),
    E(iettQuartersSlideInToCenter),
    E(iettCurvedWipeFromLeft),
    E(iettCurvedWipeFromRight),
    E(iettCurvedWipeFromTop),
    E(iettCurvedWipeFromBottom),
    E(iettBarsInFromLeft),
    E(iettBarsInFromRight),
    E(iettBarsFromTop),
    E(iettBarsFromBottom),
    E(iettBarsLeftThenRight),
    E(iettBarsRightThenLeft),
    E(iettBarsTopThenBottom),
    E(iettBarsBottomThenTop),
    E(iettBarsFrombothSides),
    E(iettBarsFromTopAndBottom),
    E(iettShreddedFromLeft),
    E(iettShreddedFromRight),
    E(iettShreddedFromTop),
    E(iettShreddedFromBottom),
    E(iettShreddedFromTopAndLeft),
    E(iettShreddedFromTopAndRight),
    E(iettShreddedFromBottomAndLeft),
    E(iettShreddedFromBottomAndRight),
    E(iettShreddedFromHorizonAndLeft),
    E(iettShreddedFromHorizonAndRight),
    E(iettShreddedFromTopAndVerticalCenter),
    E(iettShreddedFromBottomAndVerticalCenter),
    E(iettShreddedToCenter),
    E(iettShreddedFromCenter),
    E(iettShreddedInToHorizon),
    E(iettShreddedInToVerticalCenter),
    E(iettShreddedOutFromHorizon),
    E(iettShreddedOutFromVerticalCenter),
    E(iettRectangularShred),
    E(iettTriangularShredToTopLeft),
    E(iettCurvedWipeFromTopLeft),
    E(iettCurvedWipeFromTopRight),
    E(iettCurvedWipeFromBottomLeft),
    E(iettCurvedWipeFromBottomRight),
    E(iettCircularWipeFromCenter),
    E(iettCircularWipeToCenter),
    E(iettCrisscrossWipeFromTopLeft),
    E(iettCrisscrossWipeFromTopRight),
    E(iettCrisscrossWipeFromBottomLeft),
    E(iettCrisscrossWipeFromBottomRight),
    E(iettCrisscrossWipeBounceFromTopLeft),
    E(iettCrisscrossWipeBounceFromTopRight),
    E(iettCrisscrossWipeBounceFromBottomLeft),
    E(iettCrisscrossWipeBounceFromBottomRight),
    E(iettCrisscrossWipeFromLeftRightAndTop),
    E(iettCrisscrossWipeFromLeftRightAndBottom),
    E(iettCrisscrossWipeFromLeftTopAndBottom),
    E(iettCrisscrossWipeFromTopLeftRightAndBottom),
    E(iettCrisscrossWipeFromRightTopAndBottom),
    E(iettCrisscrossWipeFromBottomLeftTopRight),
    E(iettWipeDiagonalFromTopLeft),
    E(iettWipeDiagonalFromTopRight),
    E(iettWipeDiagonalFromBottomLeft),
    E(iettWipeDiagonalFromBottomRight),
    E(iettDiagonalSweepClockwise),
    E(iettDiagonalSweepCounterClockwise),
    E(iettSweepClockwise),
    E(iettSweepCounterClockwise),
    E(iettStarburstClockwiseFromCenter),
    E(iettRotationalRectangle),
    E(iettRotationalStar),
    E(iettSpeckledWipeFromLeft),
    E(iettSpeckledWipeFromRight),
    E(iettSpeckledWipeFromTop),
    E(iettSpeckledWipeFromBottom),
    E(iettPushLeftAndSlideOut),
    E(iettPushRightAndSlideOut),
    E(iettPushUpAndSlideOut),
    E(iettPushDownAndSlideOut),
    E(iettPushAndSqueezeLeft),
    E(iettPushAndSqueezeRight),
    E(iettPushAndSqueezeUp),
    E(iettPushAndSqueezeDown),
    E(iettHorizontalBlinds),
    E(iettVerticalBlinds),
    E(iettUnevenBlindsFromLeft),
    E(iettUnevenBlindsFromRight),
    E(iettUnevenBlindsFromTop),
    E(iettUnevenBlindsFromBottom),
    E(iettRectanglesFromTheLeft),
    E(iettRectanglesFromTheRight),
    E(iettRectanglesFromTheTop),
    E(iettRectanglesFromTheBottom),
    };
#undef E
    // There are 163 named effects; pan zoom is the next value, 164, and has no table row.
    ASSERT_EQ(std::size(names), 163u);
    EXPECT_EQ(IETransitionCount, 163);
    EXPECT_EQ(int(iettPanZoom), 164);
    std::set<std::string> enums, displays;
    std::set<TEffectDrawProc> procs;
    for (size_t i = 0; i < std::size(names); ++i) {
        const auto& [value, name] = names[i];
        // Values run 1, 2, ... in the order listed, so enumerator i + 1 belongs to table row i.
        EXPECT_EQ(int(value), int(i) + 1) << name;
        enums.insert(name);
        displays.insert(IETransitionList[i].Name);
        // "iett" and the display name's words capitalised, without blanks and
        // hyphens; rows 0-29 are the engine's own, named in the engine.
        if (i >= 30) {
            std::string rule = "iett";
            bool cap = true;
            // A blank or hyphen is dropped and makes the next letter upper case; every other
            // letter is kept as it is.
            for (const char* p = IETransitionList[i].Name; *p; ++p) {
                if (*p == ' ' || *p == '-') {
                    cap = true;
                    continue;
                }
                // The cast to unsigned char keeps toupper defined for bytes above 127.
                rule += cap ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
                cap = false;
            }
            // The enumerator spells "both" with a lower-case b, so the derived name is mapped onto
            // it before comparing.
            if (rule == "iettBarsFromBothSides")
                rule = "iettBarsFrombothSides";
            EXPECT_EQ(rule, name);
            EXPECT_NE(IETransitionList[i].Proc, nullptr) << name;
            procs.insert(IETransitionList[i].Proc);
        } else {
            EXPECT_EQ(IETransitionList[i].Proc, nullptr) << name;
        }
    }
    EXPECT_EQ(enums.size(), 163u);
    EXPECT_EQ(displays.size(), 163u);
    // 133 distinct procedures for the 133 rows from 30 to 162.
    EXPECT_EQ(procs.size(), 133u);  // one procedure per row
    EXPECT_STREQ(IETransitionList[0].Name, "Cross Fade");
    EXPECT_STREQ(IETransitionList[29].Name, "Expand In to Center");
    // A few rows are pinned to their procedures, so a reordered table fails here.
    EXPECT_EQ(IETransitionList[iettUnrollFromLeft - 1].Proc, &Effect014);
    EXPECT_EQ(IETransitionList[iettCrisscrossWipeFromBottomLeftTopRight - 1].Proc, &Effect099);
    EXPECT_EQ(IETransitionList[iettCurvedWipeFromBottomRight - 1].Proc, &Effect083);
}

// For a W x H rectangle at p percent, the expected A and B equal round(W x p / 100) and round(A x
// H / W), and S equals (larger side + 45) / 90. For example, 100 x 40 at 33 % gives A 33, B (33 x
// 40 + 50) / 100 = 13 and S 1, and 44 x 30 gives S 89 / 90 = 0.
TEST(TransitionTable, ProgressExtents)
{
    struct {
        int32_t w, h, p, a, b, s;
    } cases[] = {
        {400, 300, 50, 200, 150, 4}, {300, 400, 50, 150, 200, 4}, {900, 600, 50, 450, 300, 10},
        {44, 30, 50, 22, 15, 0},     {96, 64, 25, 24, 16, 1},     {100, 40, 33, 33, 13, 1},
    };
    for (const auto& c : cases) {
        int32_t W, H, A, B, S;
        GetProgressExtents(Rect(0, 0, c.w, c.h), 1, c.p, W, H, A, B, S);
        EXPECT_EQ(W, c.w);
        EXPECT_EQ(H, c.h);
        EXPECT_EQ(A, c.a) << c.w << "x" << c.h;
        EXPECT_EQ(B, c.b) << c.w << "x" << c.h;
        EXPECT_EQ(S, c.s) << c.w << "x" << c.h;
    }
}

// ---------------------------------------------------------------- timing

TEST(TransitionTiming, Curves)
{
    // Progress runs 0..1024 over the duration and stays at 1024 past it or when the duration is 0.
    // The exponential curve gives 6 at the start and 1003 at the end. The logarithmic curve stays
    // 0 up to 6 ms of 1000 and then jumps to 12.
    struct {
        uint32_t elapsed;
        int32_t duration;
        TIETransitionTiming timing;
        int32_t progress;
    } cases[] = {
        {500, 1000, iettLinear, 512},     {0, 1000, iettLinear, 0},          {1000, 1000, iettLinear, 1024},
        {5000, 1000, iettLinear, 1024},   {0, 1000, iettExponential, 6},     {1000, 1000, iettExponential, 1003},
        {999, 1000, iettExponential, 998}, {100, 1000, iettLogarithmic, 556}, {0, 1000, iettLogarithmic, 0},
        {6, 1000, iettLogarithmic, 0},    {7, 1000, iettLogarithmic, 12},    {1000, 1000, iettLogarithmic, 1024},
        {50, 0, iettLinear, 1024},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IETransitionProgress(c.elapsed, c.duration, c.timing), c.progress)
            << c.elapsed << "/" << c.duration << " timing " << int(c.timing);
}

// ---------------------------------------------------------------- the run

TEST(TransitionRun, TicksDrawTheProgressOfThePreviousTickAndStopAtTheEnd)
{
    Engine g;
    g.SolidRun(iettCrossDissolve);
    const TBitmap& b = g.solidEnd;
    // Run takes one paint lock on the view and starts a precise timer; the canvas is drawn only by
    // the ticks that follow.
    g.e.Run(true);
    ASSERT_TRUE(g.e.Running());
    EXPECT_EQ(g.view.PaintLockCount(), 1);
    EXPECT_TRUE(g.e.Timer()->isActive());
    EXPECT_EQ(g.e.Timer()->timerType(), Qt::PreciseTimer);

    g.e.TimerEvent();  // the first tick draws progress 0: the start frame
    EXPECT_EQ(g.Canvas()->PixelColor(3, 2), StartC);
    // Each tick first draws the progress computed at the tick before and then computes the new one
    // from the clock, so the canvas lags one tick behind Progress().
    g.now += 500;
    g.e.TimerEvent();  // still progress 0, then 512
    EXPECT_EQ(g.e.Progress(), 512);
    EXPECT_EQ(g.Canvas()->PixelColor(3, 2), StartC);
    g.now += 100;
    g.e.TimerEvent();  // the cross fade at 512: each channel (s + e) / 2
    EXPECT_EQ(g.Canvas()->PixelColor(7, 3), TColor((110) | (110 << 8) | (125 << 16)));
    // At 1000 ms elapsed, progress reaches 1024. This tick draws the end frame, stops the timer,
    // releases the lock and fires OnTransitionStop once.
    g.now += 400;
    g.e.TimerEvent();
    EXPECT_FALSE(g.e.Running());
    EXPECT_EQ(g.stops, 1);
    EXPECT_EQ(g.view.PaintLockCount(), 0);
    EXPECT_FALSE(g.e.Timer()->isActive());
    EXPECT_TRUE(ShowsFrame(*g.Canvas(), b));
    // After the stop the start frame is left 1 pixel wide.
    EXPECT_EQ(g.e.StartFrame()->Width(), 1);
    // Ticks after the stop, and a second stop, do nothing.
    g.e.TimerEvent();
    g.e.Stop();
    EXPECT_EQ(g.stops, 1);
    EXPECT_EQ(g.view.PaintLockCount(), 0);
}

// A 1 ms run whose first tick comes 5 ms later is already past its end, so that single tick stops
// it and shows the end frame.
TEST(TransitionRun, ADurationShorterThanTheFirstTickShowsTheEndFrame)
{
    Engine g;
    TBitmap a, b;
    Gradient(a, 8, 4, 1);
    Gradient(b, 8, 4, 90);
    g.Frames(8, 4, a, b);
    g.e.Transition = iettWipeDiagonalFromTopLeft;
    g.e.Duration = 1;
    g.e.Run(true);
    g.now += 5;
    g.e.TimerEvent();
    EXPECT_FALSE(g.e.Running());
    EXPECT_EQ(g.stops, 1);
    EXPECT_TRUE(ShowsFrame(*g.Canvas(), b));
}

TEST(TransitionRun, EveryEffectRunToItsEndLeavesTheEndFrame)
{
    TBitmap a, b;
    Gradient(a, 40, 30, 3);
    Gradient(b, 40, 30, 77);
    TIEBitmap panZoom;
    panZoom.Allocate(20, 15, ie24RGB);
    panZoom.Fill(clGreen);
    // Every type from 1 up to pan zoom runs in a fresh engine. Pan zoom needs its bitmap and end
    // rectangle; the other types run with them set as well.
    for (int t = 1; t <= iettPanZoom; ++t) {
        Engine g;
        g.Frames(40, 30, a, b);
        g.e.Transition = static_cast<TIETransitionType>(t);
        g.e.PanZoomBitmap = &panZoom;
        g.e.EndRect = Rect(5, 5, 15, 12);
        g.e.Duration = 100;
        g.e.Run(true);
        ASSERT_TRUE(g.e.Running()) << NameOf(t);
        // The first tick is at elapsed 0 and each later one 10 ms on, so the eleventh tick (k =
        // 10) sees the full 100 ms; twelve ticks leave one to spare.
        for (int k = 0; k < 12 && g.e.Running(); ++k) {
            g.e.TimerEvent();
            g.now += 10;
        }
        EXPECT_FALSE(g.e.Running()) << NameOf(t);
        EXPECT_EQ(g.stops, 1) << NameOf(t);
        EXPECT_EQ(g.view.PaintLockCount(), 0) << NameOf(t);
        EXPECT_TRUE(ShowsFrame(*g.Canvas(), b)) << NameOf(t);
    }
}

TEST(TransitionRun, PrepareBitmapWhileIdleLeavesTheCallersLockAlone)
{
    Engine g;
    TBitmap a, b;
    Solid(a, 8, 4, StartC);
    Solid(b, 8, 4, EndC);
    // The test's own lock: PrepareBitmap while no run is going must neither release it nor fire
    // the stop event.
    g.view.LockPaint();
    g.Prepare(iettCrossDissolve, a, b);
    EXPECT_EQ(g.view.PaintLockCount(), 1);
    EXPECT_EQ(g.stops, 0);
    EXPECT_FALSE(g.e.Running());
    // Releases the test's lock, so the count of 1 below belongs to the run alone.
    g.view.NPUnLockPaint();
    // A real run is ended as runs end, once.
    g.Frames(8, 4, a, b);
    g.e.Run(false);
    ASSERT_EQ(g.view.PaintLockCount(), 1);
    // PrepareBitmap during a run ends it as a stop does: the lock is released, the timer stopped
    // and the stop event fired once.
    g.Prepare(iettFadeIn, a, b);
    EXPECT_EQ(g.view.PaintLockCount(), 0);
    EXPECT_EQ(g.stops, 1);
    EXPECT_FALSE(g.e.Timer()->isActive());
}

TEST(TransitionRun, ARunEndsAfterItsTransitionBecameNone)
{
    Engine g;
    g.SolidRun(iettFadeOut);
    g.e.Run(false);
    // The type changes in the middle of a run; Stop must still undo what Run did.
    g.e.Transition = iettNone;
    g.e.Stop();
    EXPECT_FALSE(g.e.Running());
    EXPECT_FALSE(g.e.Timer()->isActive());
    EXPECT_EQ(g.view.PaintLockCount(), 0);
    EXPECT_EQ(g.stops, 1);
}

TEST(TransitionRun, ARunThatCannotStartLeavesNoTimerAndNoLock)
{
    Engine g;
    g.SolidRun(iettFadeOut);
    g.e.Run(false);
    ASSERT_TRUE(g.e.Timer()->isActive());
    // With a frame shrunk under the running run, the second Run fails to start. That failed start
    // also ends the first run, leaving neither its timer nor its lock.
    g.e.StartFrame()->SetSize(1, 1);  // the owner changed a frame under the run
    g.e.Run(false);
    EXPECT_FALSE(g.e.Running());
    EXPECT_FALSE(g.e.Timer()->isActive());
    EXPECT_EQ(g.view.PaintLockCount(), 0);
    // Run with iettNone does nothing; frames of 1 x 1 do not start.
    g.e.Transition = iettNone;
    g.e.Run(false);
    EXPECT_FALSE(g.e.Running());
    g.e.Transition = iettFadeIn;
    // Frames of 1 x 1 are too small for a run to start.
    g.e.SetSizes(1, 1);
    g.e.Run(false);
    EXPECT_FALSE(g.e.Running());
    EXPECT_EQ(g.view.PaintLockCount(), 0);
}

TEST(TransitionRun, FramesAfterAStopOrOfTwoSizesDrawNothing)
{
    Engine g;
    TBitmap a, b, small, out;
    Gradient(a, 16, 8, 1);
    Gradient(b, 16, 8, 50);
    Gradient(small, 4, 2, 9);
    Solid(out, 3, 3, clWhite);
    // One effect for each drawing style: a blend, a push, random points and blinds.
    for (TIETransitionType t : {iettCrossDissolve, iettMoveLeftRight1, iettRandomPoints, iettVerticalBlinds}) {
        // Stale row tables after a stop.
        g.Frames(16, 8, a, b);
        g.e.Transition = t;
        g.e.Run(false);
        // Run prepares for 16 x 8. After Stop, a frame request must leave out untouched, which its
        // width of 3 from the white 3 x 3 shows.
        g.e.Stop();
        g.e.CreateBitmapFrame(500, &out);
        EXPECT_EQ(out.Width(), 3) << NameOf(t);
        // An end bitmap smaller than the start bitmap.
        g.Prepare(t, a, small);
        // An end bitmap of 4 x 2 against a 16 x 8 start also leaves out untouched.
        g.e.CreateBitmapFrame(500, &out);
        EXPECT_EQ(out.Width(), 3) << NameOf(t);
    }
}

TEST(TransitionRun, CreateBitmapFrameProgress)
{
    Engine g;
    TBitmap a, b, out;
    Gradient(a, 8, 4, 1);
    Gradient(b, 8, 4, 60);
    g.Prepare(iettCrossDissolve, a, b);
    // Positions are per mille of the way: 500 gives 512, and 5000 is clamped to 1024, where the
    // frame is the end.
    for (auto [position, progress] : std::vector<std::pair<int, int>>{{0, 0}, {500, 512}, {1000, 1024}, {5000, 1024}}) {
        g.e.CreateBitmapFrame(position, &out);
        EXPECT_EQ(g.e.Progress(), progress) << position;
    }
    EXPECT_TRUE(SamePixels(out, b));
    EXPECT_EQ(out.PixelFormat(), pf24bit);
    // iettNone draws nothing: the current frame as it stands (the start after PrepareBitmap).
    g.e.Transition = iettCrossDissolve;
    // Preparing again resets the current frame to the start; with iettNone it stays as it stands.
    g.e.PrepareBitmap(&a, &b);
    g.e.Transition = iettNone;
    g.e.CreateBitmapFrame(700, &out);
    EXPECT_TRUE(SamePixels(out, a));
}

TEST(TransitionEffects, PushesMoveThePixels)
{
    Engine g;
    TBitmap a, b, out;
    Gradient(a, 16, 8, 1);
    Gradient(b, 16, 8, 100);
    // Push Left to Right at 256: c = 4; columns 0..3 are the end's 12..15, the rest the start's 0..11.
    g.Prepare(iettMoveLeftRight1, a, b);
    // Position 250 is progress 256, and 256 x 16 >> 10 = 4, so four of the end's columns enter on
    // the left.
    g.e.CreateBitmapFrame(250, &out);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(out.PixelColor(x, y), x < 4 ? b.PixelColor(x + 12, y) : a.PixelColor(x - 4, y)) << x << "," << y;
    // Push Bottom to Top at 768: n = 2; rows 0..1 are the start's 6..7, the rest the end's 0..5.
    g.Prepare(iettMoveDownUp1, a, b);
    // Position 750 is progress 768, so the start keeps (1024 - 768) x 8 >> 10 = 2 rows at the top.
    g.e.CreateBitmapFrame(750, &out);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(out.PixelColor(x, y), y < 2 ? a.PixelColor(x, y + 6) : b.PixelColor(x, y - 2)) << x << "," << y;
}

TEST(TransitionEffects, RandomBoxesOnSevenBySevenDrawNothing)
{
    Engine g;
    TBitmap a, b, out;
    Solid(a, 7, 7, StartC);
    Solid(b, 7, 7, EndC);
    // Every position from 0 to 1000 in steps of 100 must leave all 49 pixels in the start colour.
    g.Prepare(iettRandomBoxes, a, b);
    for (int p = 0; p <= 1000; p += 100) {
        g.e.CreateBitmapFrame(p, &out);
        EXPECT_EQ(CountColor(out, StartC), 49) << p;
    }
}

TEST(TransitionEffects, PanZoomClipsItsRectangle)
{
    Engine g;
    TBitmap a, b, out;
    Solid(a, 80, 60, StartC);
    Solid(b, 80, 60, EndC);
    TIEBitmap bmp;
    bmp.Allocate(40, 30, ie24RGB);
    bmp.Fill(clGreen);
    g.e.PanZoomBitmap = &bmp;
    // Wider than the bitmap and centred: both sides are cleared to the background.
    g.e.StartRect = g.e.EndRect = Rect(-10, -7, 50, 38);
    // The 60 x 45 rectangle has 10 columns on each side and 7 rows above outside the 40 x 30
    // bitmap. Stretched over the 80 x 60 frame at 4/3, that is about 13 columns on each side and 9
    // rows at the top, so columns 5 and 75 and row 5 show the background, and the centre shows
    // green.
    g.Prepare(iettPanZoom, a, b);
    g.e.CreateBitmapFrame(0, &out);
    for (int y : {0, 20, 59}) {
        EXPECT_EQ(out.PixelColor(5, y), BackC) << y;
        EXPECT_EQ(out.PixelColor(75, y), BackC) << y;
    }
    EXPECT_EQ(out.PixelColor(40, 30), clGreen);
    EXPECT_EQ(out.PixelColor(40, 5), BackC);
    // Inside the bitmap nothing is cleared: the rectangle fills the frame.
    g.e.StartRect = g.e.EndRect = Rect(10, 5, 30, 20);
    // A 20 x 15 rectangle inside the bitmap has the frame's 4:3 shape, so every frame pixel must
    // be green.
    g.Prepare(iettPanZoom, a, b);
    g.e.CreateBitmapFrame(500, &out);
    EXPECT_EQ(CountColor(out, clGreen), 80 * 60);
    // An empty or missing bitmap draws nothing (its size is a divisor).
    TIEBitmap empty;
    // An empty bitmap and a null pointer both leave the whole frame in the start colour.
    for (TIEBitmap* p : {&empty, static_cast<TIEBitmap*>(nullptr)}) {
        g.e.PanZoomBitmap = p;
        g.Prepare(iettPanZoom, a, b);
        g.e.CreateBitmapFrame(500, &out);
        EXPECT_EQ(CountColor(out, StartC), 80 * 60);
    }
}

// ------------------------------------------- every effect frame by frame
//
// Solid start and end frames of 96 x 64, rendered at positions 0, 250, 500,
// 750 (progress 256, 512, 768; percent 25, 50, 75). A rule says per pixel
// what the frame must show. Table effects draw over what earlier calls drew,
// so their rules say what the current call surely covers and what it surely
// leaves: a pixel must show the end once any call surely covered it, and the
// start while no call may have touched it. Pixels within about a pixel of a
// curved or slanted edge (polygon approximations, rounding), within the
// ragged ends of shreds and speckles, and the blends a squeezed or stretched
// edge leaves are not checked.

namespace {

// Frames of 96 x 64 give A 24, 48, 72 and B 16, 32, 48 at 25, 50 and 75 percent, with step S 1.
constexpr int32_t FW = 96, FH = 64;

// What an effect sees on one call: a is the progress of 1024, P the percent, A and B the extents,
// S the step, and (cx, cy) the centre (48, 32).
struct TGeo {
    int32_t W = FW, H = FH, a = 0, P = 0, A = 0, B = 0, S = 0, cx = FW / 2, cy = FH / 2;
    int32_t cumA = 0, cumB = 0;  // sums of A and B over the calls so far
};

// Per call, Not means the pixel is surely untouched, Cover that it surely shows the end, and Maybe
// that it may or may not.
enum TCov { Not, Maybe, Cover };
// What a pixel must show: the start, the end, either of them, a colour, or anything.
struct TPix {
    enum { Start, End, Either, Color, Any } Kind;
    TColor C = 0;
};
using TCovRule = std::function<TCov(int x, int y, const TGeo& g)>;
using TPixRule = std::function<TPix(int x, int y, const TGeo& g)>;

// Exactly one of Cov and Pix is set, and the checker asks Cov first.
struct TCase {
    int Type;
    TCovRule Cov;  // table effects drawing over earlier calls
    TPixRule Pix;  // effects whose frame is wholly determined by the progress
};

// Shorthands for the pixel rules: start, end, start or end chosen by a flag, and unchecked.
TPix PS() { return {TPix::Start}; }
TPix PE() { return {TPix::End}; }
TPix PB(bool end) { return end ? PE() : PS(); }
TPix PAny() { return {TPix::Any}; }

// Half-open, so the right and bottom edges lie outside.
TCov In(int x, int y, int l, int t, int r, int b)
{
    return x >= l && x < r && y >= t && y < b ? Cover : Not;
}

// Cover wins over Maybe, and Maybe over Not. And below is the dual: Not wins, and Cover needs
// both.
TCov Or(TCov a, TCov b)
{
    return a == Cover || b == Cover ? Cover : a == Maybe || b == Maybe ? Maybe : Not;
}

TCov And(TCov a, TCov b)
{
    return a == Not || b == Not ? Not : a == Cover && b == Cover ? Cover : Maybe;
}

// Inside a polygon (non-zero winding) by the pixel's centre; Maybe within a
// pixel of an edge.
TCov InPolygon(int x, int y, const std::vector<std::pair<double, double>>& p)
{
    // The pixel is sampled at its centre.
    const double px = x + 0.5, py = y + 0.5;
    int winding = 0;
    double nearest = 1e9;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto [x0, y0] = p[i];
        const auto [x1, y1] = p[(i + 1) % p.size()];
        const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        // Projects the centre onto the edge, clamped to the segment; a zero-length edge measures
        // to its first point.
        const double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
        nearest = std::min(nearest, std::hypot(px - (x0 + t * dx), py - (y0 + t * dy)));
        // An edge running to larger y past the centre's row counts +1 when the cross product is
        // positive. An edge running to smaller y counts -1 when it is negative. Horizontal edges
        // never count.
        if (y0 <= py && y1 > py && (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0) > 0)
            ++winding;
        else if (y0 > py && y1 <= py && (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0) < 0)
            --winding;
    }
    // Within 1.2 pixels of any edge the answer is Maybe whatever the winding, to absorb the
    // rounding of the drawn region.
    if (nearest < 1.2)
        return Maybe;
    return winding != 0 ? Cover : Not;
}

// A rectangle with corners rounded by quarters of an ew x eh ellipse (each
// at most the side), by the pixel's centre; Maybe within 1.5 pixels of the edge.
TCov InRoundRect(int x, int y, double l, double t, double r, double b, double ew, double eh)
{
    // Corners may come in either order.
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // Corner radii are half the ellipse, limited to half of each side; a negative ellipse size
    // counts by its magnitude.
    const double rx = std::min(std::abs(ew), r - l) / 2, ry = std::min(std::abs(eh), b - t) / 2;
    const double px = x + 0.5, py = y + 0.5;
    // The distance from the centre to the nearest side, negative outside.
    const double edge = std::min({px - l, r - px, py - t, b - py});
    if (edge < -1.5)
        return Not;
    if (edge < 1.5)
        return Maybe;
    // With radii below a pixel the shape is a plain rectangle, and the centre is already known to
    // be well inside.
    if (rx < 1 || ry < 1)
        return Cover;
    // (ex, ey) is the nearest point of the rectangle shrunk by the radii; a centre level with it
    // in x or in y lies beside a straight side and is covered.
    const double ex = px < l + rx ? l + rx : px > r - rx ? r - rx : px;
    const double ey = py < t + ry ? t + ry : py > b - ry ? b - ry : py;
    if (ex == px || ey == py)
        return Cover;
    // The normalised distance from the corner ellipse's centre, with 1.5 pixels of slack scaled by
    // the smaller radius. For the 40 x 40 disc, pixel (1, 1) gives hypot(18.5 / 20, 18.5 / 20) =
    // 1.31 against 1 + 0.075, so Not.
    const double d = std::hypot((px - ex) / rx, (py - ey) / ry);
    const double slack = 1.5 / std::min(rx, ry);
    return d < 1 - slack ? Cover : d > 1 + slack ? Not : Maybe;
}

// Bars 5 pixels on a 10-pixel pitch along one axis: u along the bar, v
// across, X the grown length, L the side. Kind 1 grows from the far side,
// 2 from the near side, 3 alternately from both, 4 the first set from the
// near side and then the others from the far side, 5 the reverse; X beyond
// L grows the second set; a bar short of less than S is full.
bool InBars(int u, int v, int X, int L, int S, int kind)
{
    // v picks the set: positions 0-4, 10-14, ... across the bars form the first set, and 5-9,
    // 15-19, ... the second.
    const bool first = v % 10 < 5;
    int len1 = X, len2 = 0;
    // Past L the first set is full and the second grows by the excess, so L 100 and X 140 give
    // lengths 100 and 40.
    if (X > L) {
        len1 = L;
        len2 = X - L;
    } else if (L < S + X) {
        // A bar short by less than S is snapped full: with L 100 and S 2, X 99 is full while X 98
        // keeps 98.
        len1 = L;
    }
    switch (kind) {
    case 1: return first ? u >= L - len1 : u >= L - len2;
    case 2: return first ? u < len1 : u < len2;
    case 3: return first ? u >= L - len1 : u < len1;
    case 4: return first ? u < len1 : u >= L - len2;
    case 5: return first ? u >= L - len1 : u < len2;
    default: return false;
    }
}

TCovRule Bars(std::function<int(const TGeo&)> X, std::function<int(const TGeo&)> Y, bool snap, int kx, int ky)
{
    // Horizontal bars (along x, chosen by y) and vertical bars (along y, chosen by x) are united.
    // Kind 0 yields nothing, so either axis can be left out.
    return [=](int x, int y, const TGeo& g) {
        const int s = snap ? g.S : 0;
        return InBars(x, y, X(g), g.W, s, kx) || InBars(y, x, Y(g), g.H, s, ky) ? Cover : Not;
    };
}

// Shreds along one axis grown to X of L with ragged ends of up to L / 7 - 1.
TCov InShreds(int u, int X, int L, int kind)
{
    // Kind 0 leaves the axis out.
    if (kind == 0)
        return Not;
    // The ragged slack is L / 7 while the shreds grow and 0 once they reach L: 96 / 7 = 13 columns
    // either side of the edge.
    const int m = X < L ? L / 7 : 0;
    auto range = [&](int lo, int hi, int slack) {  // [lo, hi) with edges +- slack
        // Cover inside the range shrunk by slack, Not outside the range widened by slack, and
        // Maybe in between.
        return u >= lo + slack && u < hi - slack ? Cover : u < lo - slack || u >= hi + slack ? Not : Maybe;
    };
    switch (kind) {
    case 1: return range(L - X, L, m);
    case 2: return range(0, X, m);
    // Kind 3 is one band centred in L. Kind 4 (the default) is two bands of X / 2 from both ends.
    // Both halve the slack and add one.
    case 3: return range((L - X) / 2, (X + L) / 2, m / 2 + 1);
    default: return Or(range(L - X / 2, L, m / 2 + 1), range(0, X / 2, m / 2 + 1));
    }
}

TCovRule Shreds(bool x, bool y, int kx, int ky)
{
    return [=](int px, int py, const TGeo& g) {
        // The x shreds grow by A across W and the y shreds by B across H; a switched-off axis
        // passes length 0 and kind 0, which answers Not.
        return Or(InShreds(px, x ? g.A : 0, g.W, kx), InShreds(py, y ? g.B : 0, g.H, ky));
    };
}

// A solid part grown to X of L and random blocks up to n f ahead of it.
TCov InSpeckle(int u, int X, int L, int kind)
{
    if (kind == 0)
        return Not;
    // Random blocks reach up to e = L / 10 ahead in blocks of f (at least 2), with the reach
    // rounded down to whole blocks: L 96 gives e 9, f 2 and ahead 8.
    const int e = X < L ? L / 10 : 0, f = std::max(e / 20, 2), ahead = e / f * f;
    // Kind 1 grows from the far end: for X 24 of 96, columns 72 on are covered and 64..71 may be.
    if (kind == 1)
        return u >= L - X ? Cover : u < L - X - ahead ? Not : Maybe;
    return u < X ? Cover : u >= X + ahead ? Not : Maybe;
}

// Strips of a period covering P percent of each period from the near side
// (or from the far side, counted from the end).
bool InStrips(int u, int L, int P, int period, bool fromFar)
{
    // w = P x period / 100 is covered in each period: P 25 with period 96 gives columns 0..23.
    const int w = P * period / 100;
    // Counted from the far end, u = L - 1 is position 0 of its period.
    if (fromFar)
        return L - u >= 1 && (L - u - 1) % period < w;
    return u % period < w;
}

// Bands growing from the middle of each period: [p/2 - d + kp, p/2 + d + kp).
bool InBands(int u, int P, int period)
{
    // d is half the band width, P x period / 200: period 64 at P 50 gives d 16 and the band 16..47
    // of each period.
    const int d = P * period / 200, k = u / period, off = u - k * period;
    return off >= period / 2 - d && off < period / 2 + d;
}

using TPolys = std::vector<std::vector<std::pair<double, double>>>;

std::vector<std::pair<double, double>> Pts(std::initializer_list<std::pair<double, double>> p)
{
    // Lets a braced list become a point vector inside the rule lambdas.
    return p;
}

// The points turned about (cx, cy) by angle, rounded as the region's points are.
std::vector<std::pair<double, double>> Turned(std::vector<std::pair<double, double>> p, double cx, double cy,
                                              double angle)
{
    for (auto& [x, y] : p) {
        const double dx = x - cx, dy = y - cy;
        // Each turned offset is rounded to a whole pixel before the centre is added back.
        x = std::nearbyint(dx * std::cos(angle) - dy * std::sin(angle)) + cx;
        y = std::nearbyint(dx * std::sin(angle) + dy * std::cos(angle)) + cy;
    }
    return p;
}

// The pie of a clock sweep: the centre and P arc points, 3.6 degrees apart
// from straight up, turning clockwise (or counter-clockwise).
TCov InSweep(int x, int y, const TGeo& g, bool clockwise)
{
    // R reaches past the corners: hypot(48, 32) = 57.7, rounded up to 58 for the 96 x 64 frame.
    const double R = std::ceil(std::hypot(g.cx, g.cy));
    std::vector<std::pair<double, double>> p{{g.cx, g.cy}};
    for (int k = 0; k < g.P; ++k) {
        // Point k lies k x 3.6 degrees from straight up. With y growing downward, a growing angle
        // turns clockwise on screen. At P 25 the points k = 0..24 span 86.4 degrees.
        const double angle = -M_PI / 2 + (clockwise ? 1 : -1) * k * M_PI / 50;
        p.push_back({g.cx + std::nearbyint(R * std::cos(angle)), g.cy + std::nearbyint(R * std::sin(angle))});
    }
    return InPolygon(x, y, p);
}

int Shr10(int64_t v)
{
    // Divides by 1024, rounding toward minus infinity.
    return static_cast<int>(v >> 10);
}

TColor Mix(TColor s, TColor e, int ws, int we)
{
    uint32_t out = 0;
    // Per channel the result is (s x ws + e x we) >> 10: at a 256, red is (200 x 768 + 20 x 256)
    // >> 10 = 155.
    for (int shift : {0, 8, 16})
        out |= (((s >> shift & 255) * ws + (e >> shift & 255) * we) >> 10) << shift;
    return static_cast<TColor>(out);
}

// The built-in effects: the whole frame follows from the progress.
std::vector<TCase> BuiltInCases()
{
    // A wipe whose end rule fixes every pixel. The optional red rule marks the one-pixel line that
    // the variants ending in 2 draw at the edge, and it takes precedence.
    auto wipe = [](int type, std::function<bool(int, int, const TGeo&)> end,
                   std::function<bool(int, int, const TGeo&)> red = nullptr) {
        return TCase{type, nullptr, [=](int x, int y, const TGeo& g) {
                         if (red && red(x, y, g))
                             return TPix{TPix::Color, clRed};
                         return PB(end(x, y, g));
                     }};
    };
    // rx, dy and uy round to nearest, while bw and bh truncate by Shr10. For 96 x 64 at a 256 they
    // give 72, 48 and 16, and 72 and 48, all exact.
    auto rx = [](const TGeo& g) { return int(std::nearbyint(g.W * (1024 - g.a) / 1024.0)); };
    auto dy = [](const TGeo& g) { return int(std::nearbyint(g.H * (1024 - g.a) / 1024.0)); };
    auto uy = [](const TGeo& g) { return int(std::nearbyint(g.a * g.H / 1024.0)); };
    auto bw = [](const TGeo& g) { return Shr10(int64_t(1024 - g.a) * g.W); };
    auto bh = [](const TGeo& g) { return Shr10(int64_t(1024 - g.a) * g.H); };
    // A rectangle centred on the frame at a / 1024 of its size: at a 512 it covers columns 24..71
    // and rows 16..47.
    auto centre = [](int x, int y, const TGeo& g, int a) {
        const int l = g.W / 2 - Shr10(int64_t(a) * (g.W / 2)), t = g.H / 2 - Shr10(int64_t(a) * (g.H / 2));
        return In(x, y, l, t, l + Shr10(int64_t(a) * g.W), t + Shr10(int64_t(a) * g.H)) == Cover;
    };
    return {
        {iettCrossDissolve, nullptr,
         [](int, int, const TGeo& g) { return TPix{TPix::Color, Mix(StartC, EndC, 1024 - g.a, g.a)}; }},
        {iettFadeOut, nullptr, [](int, int, const TGeo& g) { return TPix{TPix::Color, Mix(StartC, BackC, 1024 - g.a, g.a)}; }},
        {iettFadeIn, nullptr, [](int, int, const TGeo& g) { return TPix{TPix::Color, Mix(BackC, EndC, 1024 - g.a, g.a)}; }},
        {iettFadeOutIn, nullptr,
         [](int, int, const TGeo& g) {
             // The first half fades to the background at twice the rate and the second half fades
             // in from it, so at a 512 exactly the frame is pure background.
             return g.a < 512 ? TPix{TPix::Color, Mix(StartC, BackC, 1024 - 2 * g.a, 2 * g.a)}
                              : TPix{TPix::Color, Mix(BackC, EndC, 2048 - 2 * g.a, 2 * g.a - 1024)};
         }},
        wipe(iettLeftRight1, [](int x, int, const TGeo& g) { return x < Shr10(int64_t(g.a) * g.W); }),
        wipe(iettLeftRight2, [](int x, int, const TGeo& g) { return x < Shr10(int64_t(g.a) * g.W); },
             [](int x, int, const TGeo& g) { return x == Shr10(int64_t(g.a) * g.W); }),
        wipe(iettRightLeft1, [=](int x, int, const TGeo& g) { return x >= rx(g); }),
        wipe(iettRightLeft2, [=](int x, int, const TGeo& g) { return x >= rx(g); },
             [=](int x, int, const TGeo& g) { return x == rx(g); }),
        wipe(iettUpDown1, [=](int, int y, const TGeo& g) { return y < uy(g); }),
        wipe(iettUpDown2, [=](int, int y, const TGeo& g) { return y < uy(g); },
             [=](int, int y, const TGeo& g) { return y == uy(g); }),
        wipe(iettDownUp1, [=](int, int y, const TGeo& g) { return y >= dy(g); }),
        wipe(iettDownUp2, [=](int, int y, const TGeo& g) { return y >= dy(g); },
             [=](int, int y, const TGeo& g) { return y == dy(g); }),
        wipe(iettFromUpLeft, [=](int x, int y, const TGeo& g) { return x < g.W - bw(g) && y < g.H - bh(g); }),
        wipe(iettFromUpRight, [=](int x, int y, const TGeo& g) { return x >= bw(g) && y < g.H - bh(g); }),
        wipe(iettFromBottomLeft, [=](int x, int y, const TGeo& g) { return x < g.W - bw(g) && y >= bh(g); }),
        wipe(iettFromBottomRight, [=](int x, int y, const TGeo& g) { return x >= bw(g) && y >= bh(g); }),
        wipe(iettMoveLeftRight1, [](int x, int, const TGeo& g) { return x < Shr10(int64_t(g.a) * g.W); }),
        wipe(iettMoveLeftRight2, [](int x, int, const TGeo& g) { return x < Shr10(int64_t(g.a) * g.W); }),
        wipe(iettMoveRightLeft1, [=](int x, int, const TGeo& g) { return x >= bw(g); }),
        wipe(iettMoveRightLeft2, [=](int x, int, const TGeo& g) { return x >= bw(g); }),
        wipe(iettMoveUpDown1, [](int, int y, const TGeo& g) { return y < Shr10(int64_t(g.a) * g.H); }),
        wipe(iettMoveUpDown2, [](int, int y, const TGeo& g) { return y < Shr10(int64_t(g.a) * g.H); }),
        wipe(iettMoveDownUp1, [=](int, int y, const TGeo& g) { return y >= bh(g); }),
        wipe(iettMoveDownUp2, [=](int, int y, const TGeo& g) { return y >= bh(g); }),
        {iettRandomPoints, nullptr, [](int, int, const TGeo&) { return TPix{TPix::Either}; }},
        {iettRandomBoxes, nullptr, [](int, int, const TGeo&) { return TPix{TPix::Either}; }},
        wipe(iettCenter1, [=](int x, int y, const TGeo& g) { return centre(x, y, g, g.a); }),
        wipe(iettCenter2, [=](int x, int y, const TGeo& g) { return !centre(x, y, g, 1024 - g.a); }),
        wipe(iettCenterZoom1, [=](int x, int y, const TGeo& g) { return centre(x, y, g, g.a); }),
        wipe(iettCenterZoom2, [=](int x, int y, const TGeo& g) { return !centre(x, y, g, 1024 - g.a); }),
    };
}

std::vector<TCase> TableCases()
{
    using G = const TGeo&;
    // Cov rules accumulate over the calls; pix rules fix each call's frame on their own.
    auto cov = [](int type, TCovRule r) { return TCase{type, std::move(r), nullptr}; };
    auto pix = [](int type, TPixRule r) { return TCase{type, nullptr, std::move(r)}; };
    auto rect = [cov](int type, std::function<TRect(G)> r) {
        return cov(type, [r](int x, int y, G g) {
            const TRect q = r(g);
            return In(x, y, q.Left, q.Top, q.Right, q.Bottom);
        });
    };
    auto rects = [cov](int type, std::function<std::vector<TRect>(G)> r) {
        return cov(type, [r](int x, int y, G g) {
            TCov c = Not;
            for (const TRect& q : r(g))
                c = Or(c, In(x, y, q.Left, q.Top, q.Right, q.Bottom));
            return c;
        });
    };
    // For effects whose first call already covers the whole frame with the end.
    auto all = [rect](int type) { return rect(type, [](G g) { return Rect(0, 0, g.W, g.H); }); };
    // The six values are left, top, right, bottom and the ellipse's width and height; outside
    // swaps Cover and Not for effects whose end lies outside the shape.
    auto rr = [cov](int type, std::function<std::vector<double>(G)> r, bool outside = false) {
        return cov(type, [=](int x, int y, G g) {
            const auto v = r(g);
            const TCov c = InRoundRect(x, y, v[0], v[1], v[2], v[3], v[4], v[5]);
            return outside ? (c == Cover ? Not : c == Not ? Cover : Maybe) : c;
        });
    };
    auto poly = [cov](int type, std::function<std::vector<std::vector<std::pair<double, double>>>(G)> r) {
        return cov(type, [r](int x, int y, G g) {
            TCov c = Not;
            for (const auto& p : r(g))
                c = Or(c, InPolygon(x, y, p));
            return c;
        });
    };
    auto A = [](G g) { return g.A; };
    auto B = [](G g) { return g.B; };
    auto A2 = [](G g) { return 2 * g.A; };
    auto B2 = [](G g) { return 2 * g.B; };
    auto zero = [](G) { return 0; };
    auto shredsX = [](int kx) { return Shreds(true, false, kx, 0); };
    auto shredsY = [](int ky) { return Shreds(false, true, 0, ky); };
    // The blinds' period is the side divided by the step, at least 1: 96 / 1 = 96 here.
    auto period = [](int side, int s) { return std::max(side / std::max(s, 1), 1); };
    return {
        rect(iettExpandFromRight, [](G g) { return Rect(g.W - g.A, 0, g.W, g.H); }),
        rect(iettExpandFromLeft, [](G g) { return Rect(0, 0, g.A, g.H); }),
        rect(iettSlideInFromRight, [](G g) { return Rect(g.W - g.A, 0, 2 * g.W - g.A, g.H); }),
        rect(iettSlideInFromLeft, [](G g) { return Rect(g.A - g.W, 0, g.A, g.H); }),
        all(iettExpandInFromRight),
        all(iettExpandInFromLeft),
        all(iettExpandInToVerticalCenter),
        rect(iettExpandOutFromVerticalCenter, [](G g) { return Rect((g.W - g.A) / 2, 0, (g.W + g.A) / 2, g.H); }),
        rect(iettWipeOutFromVerticalCenter, [](G g) { return Rect((g.W - g.A) / 2, 0, (g.W + g.A) / 2, g.H); }),
        rects(iettWipeInFromSides,
              [](G g) { return std::vector<TRect>{Rect(0, 0, g.A / 2 + 1, g.H), Rect(g.W - g.A / 2 - 1, 0, g.W, g.H)}; }),
        rects(iettExpandInFromSides,
              [](G g) { return std::vector<TRect>{Rect(0, 0, g.A / 2 + 1, g.H), Rect(g.W - g.A / 2 - 1, 0, g.W, g.H)}; }),
        // The roll ahead of the edge shows a mirrored part of the end frame, where it has one.
        cov(iettUnrollFromLeft,
            [](int x, int, G g) {
                // x2 ends the roll ahead of the edge. For A 24 of 96 neither short case holds (24
                // < 19 and 96 < 43 both fail), so x2 = 24 + 9 = 33, and columns 24..34 are Maybe.
                const int x2 = g.A < g.W / 5 ? g.A + g.A / 2 : g.W < g.A + g.W / 5 ? g.A + (g.W - g.A) / 2 : g.A + g.W / 10;
                return x < g.A ? Cover : x <= x2 + 1 ? Maybe : Not;
            }),
        cov(iettUnrollFromRight,
            [](int x, int, G g) {
                const int x2 = g.W - g.A;
                // Mirrored: x2 = 96 - 24 = 72 and x1 = 72 - 9 = 63, so columns 63..71 are Maybe.
                const int x1 = g.W < x2 + g.W / 5 ? x2 - g.A / 2 : x2 < g.W / 5 ? x2 - x2 / 2 : x2 - g.W / 10;
                return x >= x2 ? Cover : x >= x1 ? Maybe : Not;
            }),
        all(iettBuildUpFromRight),
        all(iettBuildUpFromLeft),
        rect(iettExpandFromBottom, [](G g) { return Rect(0, g.H - g.B, g.W, g.H); }),
        rect(iettExpandFromTop, [](G g) { return Rect(0, 0, g.W, g.B); }),
        rect(iettSlideInFromBottom, [](G g) { return Rect(0, g.H - g.B, g.W, 2 * g.H - g.B); }),
        rect(iettSlideInFromTop, [](G g) { return Rect(0, g.B - g.H, g.W, g.B); }),
        all(iettExpandInFromBottom),
        all(iettExpandInFromTop),
        all(iettExpandInToHorizon),
        rect(iettExpandOutFromHorizon, [](G g) { return Rect(0, (g.H - g.B) / 2, g.W, (g.H + g.B) / 2); }),
        rect(iettWipeFromHorizon, [](G g) { return Rect(0, (g.H - g.B) / 2, g.W, (g.H + g.B) / 2); }),
        rects(iettSlideInFromTopAndBottom,
              [](G g) { return std::vector<TRect>{Rect(0, 0, g.W, g.B / 2 + 1), Rect(0, g.H - g.B / 2 - 1, g.W, g.H)}; }),
        rects(iettExpandInFromTopAndBottom,
              [](G g) { return std::vector<TRect>{Rect(0, 0, g.W, g.B / 2 + 1), Rect(0, g.H - g.B / 2 - 1, g.W, g.H)}; }),
        cov(iettUnrollFromTop,
            [](int, int y, G g) {
                // Rows work the same way: B 16 of 64 gives y2 = 16 + 6 = 22.
                const int y2 = g.B < g.H / 5 ? g.B + g.B / 2 : g.H < g.B + g.H / 5 ? g.B + (g.H - g.B) / 2 : g.B + g.H / 10;
                return y < g.B ? Cover : y <= y2 + 1 ? Maybe : Not;
            }),
        cov(iettUnrollFromBottom,
            [](int, int y, G g) {
                const int y2 = g.H - g.B;
                const int y1 = g.H < y2 + g.H / 5 ? y2 - g.B / 2 : y2 < g.H / 5 ? y2 - y2 / 2 : y2 - g.H / 10;
                return y >= y2 ? Cover : y >= y1 ? Maybe : Not;
            }),
        all(iettBuildUpFromBottom),
        all(iettBuildUpFromTop),
        rect(iettExpandFromBottomRight, [](G g) { return Rect(g.W - g.A, g.H - g.B, g.W, g.H); }),
        rect(iettExpandFromTopRight, [](G g) { return Rect(g.W - g.A, 0, g.W, g.B); }),
        rect(iettExpandFromTopLeft, [](G g) { return Rect(0, 0, g.A, g.B); }),
        rect(iettExpandFromBottomLeft, [](G g) { return Rect(0, g.H - g.B, g.A, g.H); }),
        rect(iettWipeFromTopLeft, [](G g) { return Rect(0, 0, g.A, g.B); }),
        rect(iettWipeFromBottomLeft, [](G g) { return Rect(0, g.H - g.B, g.A, g.H); }),
        rect(iettWipeFromBottomRight, [](G g) { return Rect(g.W - g.A, g.H - g.B, g.W, g.H); }),
        rect(iettWipeFromTopRight, [](G g) { return Rect(g.W - g.A, 0, g.W, g.B); }),
        all(iettShrinkToTopLeft),
        all(iettShrinkToBottomLeft),
        all(iettShrinkToBottomRight),
        all(iettShrinkToTopRight),
        all(iettShrinkToCenter),
        rects(iettQuartersWipeInToCenter,
              [](G g) {
                  // Each quarter reaches A / 2 + 1 by B / 2 + 1 from its corner.
                  const int a = g.A / 2 + 1, b = g.B / 2 + 1;
                  return std::vector<TRect>{Rect(0, 0, a, b), Rect(0, g.H - b, a, g.H), Rect(g.W - a, g.H - b, g.W, g.H),
                                            Rect(g.W - a, 0, g.W, b)};
              }),
        rects(iettQuartersExpandToCenter,
              [](G g) {
                  const int a = g.A / 2 + 1, b = g.B / 2 + 1;
                  // The extra pixel is kept on the top and left sides only; the bottom and right
                  // quarters start exactly at H - B / 2 and W - A / 2.
                  return std::vector<TRect>{Rect(0, 0, a, b), Rect(0, g.H - g.B / 2, a, g.H),
                                            Rect(g.W - g.A / 2, g.H - g.B / 2, g.W, g.H), Rect(g.W - g.A / 2, 0, g.W, b)};
              }),
        rects(iettQuartersSlideInToCenter,
              [](G g) {
                  // The quarters slide in from outside the frame, so their outer edges start below
                  // 0 or past W and H: at A 24 the top-left one spans (24 - 96) / 2 = -36 to 13.
                  const int W = g.W, H = g.H, A = g.A, B = g.B;
                  return std::vector<TRect>{Rect((A - W) / 2, 0, A / 2 + 1, H / 2 + 1),
                                            Rect(W / 2 - 1, (B - H) / 2, W, B / 2 + 1),
                                            Rect(W - A / 2, H / 2 - 1, W + (W - A) / 2, H),
                                            Rect(0, H - B / 2, W / 2 + 1, H + (H - B) / 2)};
              }),
        // The pushes move what the canvas shows: the start travels by the sum of all offsets so far.
        pix(iettPushRightAndSlideOut, [](int x, int, G g) { return PB(x < g.cumA); }),
        pix(iettPushLeftAndSlideOut, [](int x, int, G g) { return PB(x >= g.W - g.cumA); }),
        pix(iettPushDownAndSlideOut, [](int, int y, G g) { return PB(y < g.cumB); }),
        pix(iettPushUpAndSlideOut, [](int, int y, G g) { return PB(y >= g.H - g.cumB); }),
        // The squeezes compress it again on every call: its far edge stays.
        pix(iettPushAndSqueezeRight, [](int x, int, G g) { return x < g.A ? PE() : x == g.W - 1 ? PS() : PAny(); }),
        pix(iettPushAndSqueezeLeft, [](int x, int, G g) { return x >= g.W - g.A ? PE() : x == 0 ? PS() : PAny(); }),
        pix(iettPushAndSqueezeDown, [](int, int y, G g) { return y < g.B ? PE() : y == g.H - 1 ? PS() : PAny(); }),
        pix(iettPushAndSqueezeUp, [](int, int y, G g) { return y >= g.H - g.B ? PE() : y == 0 ? PS() : PAny(); }),

        // Region effects.
        rr(iettCurvedWipeFromLeft, [](G g) { return std::vector<double>{-2.0 * g.W, -5, 2.0 * g.A, g.H + 5.0, 2.0 * g.W, 2.0 * g.W}; }),
        rr(iettCurvedWipeFromRight, [](G g) { return std::vector<double>{g.W - 2.0 * g.A, -5, 3.0 * g.W, g.H + 5.0, 2.0 * g.W, 2.0 * g.W}; }),
        rr(iettCurvedWipeFromTop, [](G g) { return std::vector<double>{-5, -2.0 * g.H, g.W + 5.0, 2.0 * g.B, 2.0 * g.H, 2.0 * g.H}; }),
        rr(iettCurvedWipeFromBottom, [](G g) { return std::vector<double>{-5, g.H - 2.0 * g.B, g.W + 5.0, 3.0 * g.H, 2.0 * g.H, 2.0 * g.H}; }),
        rr(iettCurvedWipeFromTopLeft, [](G g) { return std::vector<double>{-2.0 * g.W, -2.0 * g.H, 2.0 * g.A, 2.0 * g.B, 2.0 * g.W, 2.0 * g.H}; }),
        rr(iettCurvedWipeFromTopRight, [](G g) { return std::vector<double>{g.W - 2.0 * g.A, -2.0 * g.H, 3.0 * g.W, 2.0 * g.B, 2.0 * g.W, 2.0 * g.H}; }),
        rr(iettCurvedWipeFromBottomLeft, [](G g) { return std::vector<double>{-2.0 * g.W, g.H - 2.0 * g.B, 2.0 * g.A, 3.0 * g.H, 2.0 * g.W, 2.0 * g.H}; }),
        // 2H for the ellipse width here, where the siblings take 2W.
        rr(iettCurvedWipeFromBottomRight, [](G g) { return std::vector<double>{g.W - 2.0 * g.A, g.H - 2.0 * g.B, 3.0 * g.W, 3.0 * g.H, 2.0 * g.H, 2.0 * g.H}; }),
        rr(iettCircularWipeFromCenter, [](G g) { return std::vector<double>{double(g.cx - g.A), double(g.cy - g.B), double(g.cx + g.A), double(g.cy + g.B), 9.0 * g.A / 5, 9.0 * g.B / 5}; }),
        rr(iettCircularWipeToCenter, [](G g) { return std::vector<double>{double(g.A - g.W / 2), double(g.B - g.H / 2), double(3 * g.W / 2 - g.A), double(3 * g.H / 2 - g.B), double(9 * (g.W - g.A) / 5), double(9 * (g.H - g.B) / 5)}; }, true),
        cov(iettBarsInFromRight, Bars(A2, zero, true, 1, 0)),
        cov(iettBarsInFromLeft, Bars(A2, zero, true, 2, 0)),
        cov(iettBarsLeftThenRight, Bars(A2, zero, true, 4, 0)),
        cov(iettBarsRightThenLeft, Bars(A2, zero, true, 5, 0)),
        cov(iettBarsFrombothSides, Bars(A, zero, false, 3, 0)),
        cov(iettBarsFromBottom, Bars(zero, B2, true, 0, 1)),
        cov(iettBarsFromTop, Bars(zero, B2, true, 0, 2)),
        cov(iettBarsTopThenBottom, Bars(zero, B2, true, 0, 4)),
        cov(iettBarsBottomThenTop, Bars(zero, B2, true, 0, 5)),
        cov(iettBarsFromTopAndBottom, Bars(zero, B, false, 0, 3)),
        cov(iettCrisscrossWipeFromBottomRight, Bars(A2, B2, true, 1, 1)),
        cov(iettCrisscrossWipeFromTopRight, Bars(A2, B2, true, 1, 2)),
        cov(iettCrisscrossWipeFromBottomLeft, Bars(A2, B2, true, 2, 1)),
        cov(iettCrisscrossWipeFromTopLeft, Bars(A2, B2, true, 2, 2)),
        cov(iettCrisscrossWipeBounceFromTopLeft, Bars(A2, B2, true, 4, 4)),
        cov(iettCrisscrossWipeBounceFromBottomLeft, Bars(A2, B2, true, 4, 5)),
        cov(iettCrisscrossWipeBounceFromTopRight, Bars(A2, B2, true, 5, 4)),
        cov(iettCrisscrossWipeBounceFromBottomRight, Bars(A2, B2, true, 5, 5)),
        cov(iettCrisscrossWipeFromRightTopAndBottom, Bars(A, B, true, 1, 3)),
        cov(iettCrisscrossWipeFromLeftTopAndBottom, Bars(A, B, true, 2, 3)),
        cov(iettCrisscrossWipeFromLeftRightAndBottom, Bars(A, B, true, 3, 1)),
        cov(iettCrisscrossWipeFromLeftRightAndTop, Bars(A, B, true, 3, 2)),
        cov(iettCrisscrossWipeFromTopLeftRightAndBottom, Bars(A, B, false, 3, 3)),
        cov(iettCrisscrossWipeFromBottomLeftTopRight,
            [b1 = Bars(A2, B2, true, 1, 1), b2 = Bars(A2, B2, true, 2, 2)](int x, int y, G g) {
                // The end must show where both crisscross patterns cover, and the start wherever
                // either does not; Bars answers only Cover or Not.
                return And(b1(x, y, g), b2(x, y, g));
            }),
        cov(iettShreddedFromRight, shredsX(1)),
        cov(iettShreddedFromLeft, shredsX(2)),
        cov(iettShreddedOutFromVerticalCenter, shredsX(3)),
        cov(iettShreddedInToVerticalCenter, shredsX(4)),
        cov(iettShreddedFromBottom, shredsY(1)),
        cov(iettShreddedFromTop, shredsY(2)),
        cov(iettShreddedOutFromHorizon, shredsY(3)),
        cov(iettShreddedInToHorizon, shredsY(4)),
        cov(iettShreddedFromBottomAndRight, Shreds(true, true, 1, 1)),
        cov(iettShreddedFromTopAndRight, Shreds(true, true, 1, 2)),
        cov(iettShreddedFromBottomAndLeft, Shreds(true, true, 2, 1)),
        cov(iettShreddedFromTopAndLeft, Shreds(true, true, 2, 2)),
        cov(iettShreddedFromHorizonAndRight, Shreds(true, true, 1, 3)),
        cov(iettShreddedFromHorizonAndLeft, Shreds(true, true, 2, 3)),
        cov(iettShreddedFromBottomAndVerticalCenter, Shreds(true, true, 3, 1)),
        cov(iettShreddedFromTopAndVerticalCenter, Shreds(true, true, 3, 2)),
        cov(iettShreddedFromCenter, Shreds(true, true, 3, 3)),
        cov(iettShreddedToCenter, Shreds(true, true, 4, 4)),
        poly(iettWipeDiagonalFromTopLeft, [](G g) { return TPolys{Pts({{0, 0}, {2.0 * g.A, 0}, {0, 2.0 * g.B}})}; }),
        poly(iettWipeDiagonalFromTopRight, [](G g) { return TPolys{Pts({{1.0 * g.W, 0}, {g.W - 2.0 * g.A, 0}, {1.0 * g.W, 2.0 * g.B}})}; }),
        poly(iettWipeDiagonalFromBottomLeft, [](G g) { return TPolys{Pts({{0, 1.0 * g.H}, {2.0 * g.A, 1.0 * g.H}, {0, g.H - 2.0 * g.B}})}; }),
        poly(iettWipeDiagonalFromBottomRight, [](G g) { return TPolys{Pts({{1.0 * g.W, 1.0 * g.H}, {g.W - 2.0 * g.A, 1.0 * g.H}, {1.0 * g.W, g.H - 2.0 * g.B}})}; }),
        poly(iettDiagonalSweepCounterClockwise,
             [](G g) {
                 // Two triangles: one grows along the bottom from the bottom-left corner, the
                 // other along the top from the top-right corner, both A wide.
                 return TPolys{Pts({{0, 1.0 * g.H}, {0, 0}, {1.0 * g.A, 1.0 * g.H}}),
                                    Pts({{1.0 * g.W, 1.0 * g.H}, {1.0 * g.W, 0}, {1.0 * g.W - g.A, 0}})};
             }),
        poly(iettDiagonalSweepClockwise,
             [](G g) {
                 // One triangle lies along the top and is B deep at the right edge; the other lies
                 // along the bottom and is B deep at the left edge.
                 return TPolys{Pts({{1.0 * g.W, 0}, {0, 0}, {1.0 * g.W, 1.0 * g.B}}),
                                    Pts({{1.0 * g.W, 1.0 * g.H}, {0, 1.0 * g.H}, {0, 1.0 * g.H - g.B}})};
             }),
        poly(iettStarburstClockwiseFromCenter,
             [](G g) {
                 // Four triangles from the centre, each widening by A or B along one side of the
                 // frame.
                 const double W = g.W, H = g.H, A = g.A, B = g.B, cx = g.cx, cy = g.cy;
                 return TPolys{Pts({{cx, cy}, {0, H}, {0, H - B}}), Pts({{0, 0}, {A, 0}, {cx, cy}}),
                                    Pts({{W - A, H}, {cx, cy}, {W, H}}), Pts({{cx, cy}, {W, 0}, {W, B}})};
             }),
        poly(iettTriangularShredToTopLeft,
             [](G g) {
                 // A grid of n + 1 by n + 1 right triangles, with n half the step when the step
                 // exceeds 1. At S 1, n is 1 and a triangle with legs 2A and 2B sits on each frame
                 // corner.
                 const int n = std::max(g.S > 1 ? g.S / 2 : g.S, 1);
                 const double a = g.A / n, b = g.B / n, w = g.W / n, h = g.H / n;
                 std::vector<std::vector<std::pair<double, double>>> out;
                 for (int c = 0; c <= n; ++c)
                     for (int d = 0; d <= n; ++d)
                         out.push_back(Pts({{d * w - a, c * h - b}, {d * w + a, c * h - b}, {d * w - a, c * h + b}}));
                 return out;
             }),
        cov(iettSpeckledWipeFromRight, [](int x, int, G g) { return InSpeckle(x, g.A, g.W, 1); }),
        cov(iettSpeckledWipeFromLeft, [](int x, int, G g) { return InSpeckle(x, g.A, g.W, 2); }),
        cov(iettSpeckledWipeFromBottom, [](int, int y, G g) { return InSpeckle(y, g.B, g.H, 1); }),
        cov(iettSpeckledWipeFromTop, [](int, int y, G g) { return InSpeckle(y, g.B, g.H, 2); }),
        cov(iettVerticalBlinds, [=](int x, int, G g) { return InStrips(x, g.W, g.P, period(g.W, g.S), false) ? Cover : Not; }),
        cov(iettHorizontalBlinds, [=](int, int y, G g) { return InStrips(y, g.H, g.P, period(g.H, g.S), false) ? Cover : Not; }),
        cov(iettUnevenBlindsFromLeft, [](int x, int, G g) { return InStrips(x, g.W, g.P, std::max(g.A, 1), false) ? Cover : Not; }),
        cov(iettUnevenBlindsFromRight, [](int x, int, G g) { return InStrips(x, g.W, g.P, std::max(g.A, 1), true) ? Cover : Not; }),
        cov(iettUnevenBlindsFromTop, [](int, int y, G g) { return InStrips(y, g.H, g.P, std::max(g.B, 1), false) ? Cover : Not; }),
        cov(iettUnevenBlindsFromBottom, [](int, int y, G g) { return InStrips(y, g.H, g.P, std::max(g.B, 1), true) ? Cover : Not; }),
        rects(iettRectangularShred,
              [](G g) {
                  // Rectangles of half size A / s by B / s, centred on an n + 1 by n + 1 grid of
                  // points W / n and H / n apart. At S 1 these are four 2A x 2B rectangles centred
                  // on the corners.
                  const int s = std::max(g.S, 1), a = g.A / s, b = g.B / s, n = s > 1 ? s / 2 : s, w = g.W / n, h = g.H / n;
                  std::vector<TRect> out;
                  for (int c = 0; c <= n; ++c)
                      for (int d = 0; d <= n; ++d)
                          out.push_back(Rect(d * w - a, c * h - b, d * w + a, c * h + b));
                  return out;
              }),
        cov(iettSweepClockwise, [](int x, int y, G g) { return InSweep(x, y, g, true); }),
        cov(iettSweepCounterClockwise, [](int x, int y, G g) { return InSweep(x, y, g, false); }),
        cov(iettRectanglesFromTheLeft,
            [=](int x, int y, G g) {
                // Bands grow from the middle of each row period while strips of period A grow
                // along x; either one covers.
                return InBands(y, g.P, period(g.H, g.S)) || InStrips(x, g.W, g.P, std::max(g.A, 1), false) ? Cover : Not;
            }),
        cov(iettRectanglesFromTheRight,
            [=](int x, int y, G g) {
                return InBands(y, g.P, period(g.H, g.S)) || InStrips(x, g.W, g.P, std::max(g.A, 1), true) ? Cover : Not;
            }),
        cov(iettRectanglesFromTheTop,
            [=](int x, int y, G g) {
                return InBands(x, g.P, period(g.W, g.S)) || InStrips(y, g.H, g.P, std::max(g.B, 1), false) ? Cover : Not;
            }),
        cov(iettRectanglesFromTheBottom,
            [=](int x, int y, G g) {
                return InBands(x, g.P, period(g.W, g.S)) || InStrips(y, g.H, g.P, std::max(g.B, 1), true) ? Cover : Not;
            }),
        poly(iettRotationalRectangle,
             [](G g) {
                 // An A x B rectangle about the centre, turned by P x 3.6 degrees, which is 90 at
                 // 25 %.
                 const double a = g.A / 2, b = g.B / 2, cx = g.cx, cy = g.cy;
                 return TPolys{Turned(Pts({{cx - a, cy - b}, {cx + a, cy - b}, {cx + a, cy + b}, {cx - a, cy + b}}),
                                           cx, cy, g.P * M_PI / 50)};
             }),
        poly(iettRotationalStar,
             [](G g) {
                 const double A = g.A, B = g.B, cx = g.cx, cy = g.cy;
                 const double a2 = g.A / 2, b2 = g.B / 2;
                 // Eight points: tips 2A and 2B from the centre along the axes, inner corners at A
                 // / 2 and B / 2, all turned like the rectangle.
                 return TPolys{Turned(Pts({{cx - 2 * A, cy}, {cx - a2, cy - b2}, {cx, cy - 2 * B}, {cx + a2, cy - b2},
                                                {cx + 2 * A, cy}, {cx + a2, cy + b2}, {cx, cy + 2 * B}, {cx - a2, cy + b2}}),
                                           cx, cy, g.P * M_PI / 50)};
             }),
    };
}

}  // namespace

TEST(TransitionEffects, EveryFrameShowsStartAndEndWhereTheyBelong)
{
    // The built-in and table rules together must name 163 distinct types.
    std::vector<TCase> cases = BuiltInCases();
    for (TCase& c : TableCases())
        cases.push_back(std::move(c));
    std::set<int> types;
    for (const TCase& c : cases)
        types.insert(c.Type);
    ASSERT_EQ(types.size(), 163u);  // every effect but the pan-zoom, which has its own test
    // At progress 0 every effect shows the start frame, except:
    const std::set<int> differAtZero = {
        iettFadeIn,    // the background faded in: (end x 0 + back x 1024) >> 10
        iettLeftRight2, // the red line at column 0
        iettUpDown2,    // the red line at row 0
    };
    TBitmap a, b, out;
    Solid(a, FW, FH, StartC);
    Solid(b, FW, FH, EndC);
    // Each effect gets a fresh engine. Its first frame at position 0 must be all start except for
    // the three listed, and the three later calls draw over it in the same engine.
    for (const TCase& c : cases) {
        Engine g;
        g.Prepare(static_cast<TIETransitionType>(c.Type), a, b);
        g.e.CreateBitmapFrame(0, &out);
        if (!differAtZero.count(c.Type))
            EXPECT_EQ(CountColor(out, StartC), FW * FH) << NameOf(c.Type) << " at 0";
        else
            EXPECT_LT(CountColor(out, StartC), FW * FH) << NameOf(c.Type) << " at 0";
        // Over the three calls, sureEnd marks pixels some call surely covered, and touched marks
        // those any call may have drawn.
        std::vector<char> sureEnd(size_t(FW * FH), 0), touched(size_t(FW * FH), 0);
        TGeo geo;
        for (int k = 1; k <= 3; ++k) {
            // Positions 250, 500 and 750 give a of 256, 512, 768 and P of 25, 50, 75. A = round(96
            // x P / 100) = 24, 48, 72, B = round(A x 64 / 96) = 16, 32, 48, and S = (96 + 45) / 90
            // = 1, matching the 96 x 64 row of the extents test.
            geo.a = 256 * k;
            geo.P = 25 * k;
            geo.A = (FW * geo.P + 50) / 100;
            geo.B = (geo.A * FH + FW / 2) / FW;
            geo.S = (FW + 45) / 90;
            // The pushes move the start by A or B on every call: cumA runs 24, 72, 144 and cumB
            // 16, 48, 96, so by the third call the whole frame must show the end.
            geo.cumA += geo.A;
            geo.cumB += geo.B;
            g.e.CreateBitmapFrame(250 * k, &out);
            int checked = 0, wrong = 0;
            std::string first;
            for (int y = 0; y < FH; ++y)
                for (int x = 0; x < FW; ++x) {
                    TPix want = PAny();
                    if (c.Cov) {
                        const TCov v = c.Cov(x, y, geo);
                        const size_t i = size_t(y * FW + x);
                        sureEnd[i] |= v == Cover;
                        touched[i] |= v != Not;
                        // Once surely covered, a pixel must stay the end; a pixel some call may
                        // have touched is not checked; one never touched must still be the start.
                        want = sureEnd[i] ? PE() : touched[i] ? PAny() : PS();
                    } else {
                        want = c.Pix(x, y, geo);
                    }
                    const TColor got = out.PixelColor(x, y);
                    bool ok = true;
                    switch (want.Kind) {
                    case TPix::Start: ok = got == StartC; break;
                    case TPix::End: ok = got == EndC; break;
                    case TPix::Either: ok = got == StartC || got == EndC; break;
                    case TPix::Color: ok = got == want.C; break;
                    // Unchecked pixels do not add to the count below.
                    case TPix::Any: continue;
                    }
                    ++checked;
                    // Only the first wrong pixel is kept for the message.
                    if (!ok && wrong++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y);
                }
            EXPECT_EQ(wrong, 0) << NameOf(c.Type) << " at " << geo.P << "%, first at " << first;
            // At least a quarter of the pixels must be checked, so a rule answering Any almost
            // everywhere cannot pass by checking nothing.
            EXPECT_GE(checked, FW * FH / 4) << NameOf(c.Type) << " at " << geo.P << "%";
        }
    }
}

TEST(TransitionEffects, RectangleAndRegionEffectsCoverTheCanvasAtTheEnd)
{
    // The rectangle effects of the table, at two shapes; the region effects
    // the table says end covered (blinds, bars, curved, circular, diagonal,
    // rotating; also shreds and speckles) at an even size, where the
    // rotating shapes meet the edges.
    const std::set<int> notFull = {iettTriangularShredToTopLeft, iettRectangularShred, iettSweepClockwise,
                                   iettSweepCounterClockwise};
    struct {
        int32_t w, h;
        bool regions;
    } sizes[] = {{96, 64, true}, {45, 71, false}, {400, 300, true}};
    // At 96 x 64 and 400 x 300, every effect from 31 to 163 except the four in notFull runs; at 45
    // x 71 only the rectangle effects run.
    for (const auto& sz : sizes) {
        TBitmap canvas, end;
        Solid(end, sz.w, sz.h, EndC);
        for (int t = 31; t <= 163; ++t) {
            // Types 31..76 and 146..153 count as rectangle effects here.
            const bool rectangle = (t >= 31 && t <= 76) || (t >= 146 && t <= 153);
            if ((!rectangle && !sz.regions) || notFull.count(t))
                continue;
            Solid(canvas, sz.w, sz.h, StartC);
            canvas.Canvas()->StretchMode = HALFTONE;
            // The procedure is called directly with the last argument at 100, on a fresh start
            // canvas with HALFTONE stretching; every pixel must then be the end.
            IETransitionList[t - 1].Proc(canvas.Canvas(), nullptr, &end, Rect(0, 0, sz.w, sz.h), 1, 100);
            EXPECT_EQ(CountColor(canvas, EndC), int64_t(sz.w) * sz.h) << NameOf(t) << " " << sz.w << "x" << sz.h;
        }
    }
}

// At 100 the sweep's polygon has arc points k = 0..99, the last at 356.4 degrees, so the wedge
// between it and straight up is never drawn. Pixel (46, 1) lies about 2.8 degrees before straight
// up in the clockwise sweep and keeps the start.
TEST(TransitionEffects, SweepsLeaveTheLastWedgeAndTheCircleOutShowsCornersFirst)
{
    TBitmap canvas, end;
    Solid(end, 96, 64, EndC);
    for (TIETransitionType t : {iettSweepClockwise, iettSweepCounterClockwise}) {
        Solid(canvas, 96, 64, StartC);
        IETransitionList[t - 1].Proc(canvas.Canvas(), nullptr, &end, Rect(0, 0, 96, 64), 1, 100);
        // The wedge of the last 3.6 degrees before straight up stays; the rest is covered.
        const bool cw = t == iettSweepClockwise;
        EXPECT_EQ(canvas.PixelColor(cw ? 46 : 49, 1), StartC) << NameOf(t);
        EXPECT_EQ(canvas.PixelColor(cw ? 52 : 43, 1), EndC) << NameOf(t);
        // The wedge is one percent of a full turn, so more than 97 % of the frame must show the
        // end.
        EXPECT_GT(CountColor(canvas, EndC), 96 * 64 * 97 / 100) << NameOf(t);
        // Nothing at 0.
        Solid(canvas, 96, 64, StartC);
        IETransitionList[t - 1].Proc(canvas.Canvas(), nullptr, &end, Rect(0, 0, 96, 64), 1, 0);
        EXPECT_EQ(CountColor(canvas, StartC), 96 * 64);
    }
    // Circular wipe to centre: its large ellipse (corner radii 0.9 (W - A))
    // holds the whole picture at 0, so nothing shows then, although the
    // table's notes say the corners would; from about a third of the way
    // the corners show first.
    for (auto [p, corners] : {std::pair{0, false}, {50, true}}) {
        Solid(canvas, 96, 64, StartC);
        // At 0 the shape spans -48..144 by -32..96 with a 172 x 115 corner ellipse, which still
        // contains the frame's corners, so nothing shows; at 50 the corners fall outside it.
        IETransitionList[iettCircularWipeToCenter - 1].Proc(canvas.Canvas(), nullptr, &end, Rect(0, 0, 96, 64), 1, p);
        for (auto [x, y] : {std::pair{0, 0}, {95, 0}, {0, 63}, {95, 63}})
            EXPECT_EQ(canvas.PixelColor(x, y), corners ? EndC : StartC) << p << ": " << x << "," << y;
        for (auto [x, y] : {std::pair{48, 0}, {0, 32}, {48, 32}, {95, 32}, {48, 63}})
            EXPECT_EQ(canvas.PixelColor(x, y), StartC) << p << ": " << x << "," << y;
    }
}

TEST(TransitionRegions, BarsGrowAndSnap)
{
    // 100 wide, X = 2A: at 30 % rows 0-4, 10-14, ... from the left for 60
    // pixels; at 70 % those rows are full and the others have 40 pixels.
    // The builder may reach past the picture; drawing clips it.
    auto inPicture = [](const TRegion& r, int w, int h) {
        return TRegion::Combine(r, TRegion::FromRect(0, 0, w, h), RGN_AND);
    };
    // Read against InBars above, the arguments are x length 60, y length 0, size 100 x 40, S 0, x
    // kind 2 and y kind 0.
    const TRegion at30 = inPicture(BarsRegion(60, 0, 100, 40, 0, 2, 0), 100, 40);
    const TRegion at70 = inPicture(BarsRegion(140, 0, 100, 40, 0, 2, 0), 100, 40);
    for (int y = 0; y < 40; ++y) {
        const bool first = y % 10 < 5;
        for (int x : {0, 39, 40, 59, 60, 99}) {
            EXPECT_EQ(at30.Contains(x, y), first && x < 60) << x << "," << y;
            EXPECT_EQ(at70.Contains(x, y), first || x < 40) << x << "," << y;
        }
    }
    // Four first-set bands of 5 rows, each 60 wide: 4 x 5 x 60 = 1200.
    EXPECT_EQ(at30.Area(), 4 * 5 * 60);
    // A bar short of fewer than S pixels is drawn full.
    EXPECT_EQ(inPicture(BarsRegion(99, 0, 100, 10, 2, 2, 0), 100, 10).Area(), 5 * 100);
    EXPECT_EQ(inPicture(BarsRegion(98, 0, 100, 10, 2, 2, 0), 100, 10).Area(), 5 * 98);
    // Columns the same way: kind 1 grows from the bottom.
    const TRegion cols = BarsRegion(0, 30, 20, 100, 0, 0, 1);
    // Column 2 is in the first set and grows 30 rows up from the bottom of 100, covering rows
    // 70..99; column 7 is in the second set, which has no length.
    EXPECT_TRUE(cols.Contains(2, 70));
    EXPECT_FALSE(cols.Contains(2, 69));
    EXPECT_FALSE(cols.Contains(7, 99));
}

TEST(TransitionRegions, ShredBandsAreFivePlusTheRestTall)
{
    // Height 23: bands start at rows 0, 5, ..., 20 and are 5 + 23 mod 5 = 8 rows tall.
    const TRegion r = ShredsRegion(50, 0, 50, 23, 2, 0);
    EXPECT_EQ(r.Top(), 0);
    EXPECT_EQ(r.Bottom(), 28);
    EXPECT_EQ(r.Area(), 50 * 28);
    // Ragged ends stay within W / 7 of the edge.
    const TRegion ragged = ShredsRegion(30, 0, 70, 40, 2, 0);
    // A width of 70 allows ragged ends of up to 70 / 7 - 1 = 9 pixels either side of 30.
    EXPECT_GE(ragged.Bounds().Right, 30 - 9);
    EXPECT_LE(ragged.Bounds().Right, 30 + 9);
}

TEST(TransitionRegions, RoundRectangleFollowsItsEllipse)
{
    // A 40 x 40 rectangle with a 40 x 40 corner ellipse is a disc of radius 20.
    const TRegion disc = CreateRoundRectRgn(0, 0, 40, 40, 40, 40);
    // pi x 20 x 20 = 1256.6, allowed to be off by 40 pixels.
    EXPECT_NEAR(double(disc.Area()), M_PI * 400, 40);
    EXPECT_TRUE(disc.Contains(20, 20));
    EXPECT_FALSE(disc.Contains(1, 1));
    EXPECT_TRUE(disc.Contains(1, 20));
    // Ellipses larger than the sides are limited to them; none gives a rectangle.
    EXPECT_EQ(CreateRoundRectRgn(0, 0, 40, 20, 0, 0).Area(), 800);
    // A zero ellipse leaves the plain 40 x 20 rectangle of 800 pixels, and a 400 x 400 ellipse is
    // cut down to the sides, 40 x 20.
    EXPECT_EQ(CreateRoundRectRgn(0, 0, 40, 20, 400, 400).Area(), CreateRoundRectRgn(0, 0, 40, 20, 40, 20).Area());
}

TEST(TransitionEffects, DegenerateFramesNeitherCrashNorHang)
{
    // 30 x 30 makes the step S 0 (a divisor of several effects); 10 x 1000
    // makes W div S 0 (the period of the blinds' loops).
    TIEBitmap panZoom;
    panZoom.Allocate(3, 3, ie24RGB);
    // S is (larger side + 45) / 90: 30 x 30 gives 75 / 90 = 0, and 10 x 1000 gives S 11, so W div
    // S = 10 / 11 = 0.
    for (auto [w, h] : {std::pair{30, 30}, {10, 1000}, {1000, 10}, {2, 1}, {1, 44}}) {
        TBitmap a, b, out;
        Gradient(a, w, h, 1);
        Gradient(b, w, h, 2);
        for (int t = 1; t <= iettPanZoom; ++t) {
            Engine g;
            g.e.PanZoomBitmap = &panZoom;
            // The start rectangle reaches beyond the 3 x 3 pan-zoom bitmap at its top left.
            g.e.StartRect = Rect(-5, -5, 8, 8);
            g.Prepare(static_cast<TIETransitionType>(t), a, b);
            for (int p = 0; p <= 1000; p += 250)
                g.e.CreateBitmapFrame(p, &out);
            // The last frame must still have the width of the input.
            EXPECT_EQ(out.Width(), w) << NameOf(t);
        }
    }
}

// ---------------------------------------------------------------- the view

TEST(TransitionView, RunTransitionPlaysIntoTheBackBuffer)
{
    // The parent and the borderless view without scroll bars are both 60 x 40, so the client area
    // matches the bitmap and (30, 20) is its centre in every buffer.
    QWidget parent;
    parent.resize(60, 40);
    auto* view = new TVivezUzView(&parent);
    view->SetBorderStyle(bsNone);
    view->SetScrollBars(ssNone);
    view->setGeometry(0, 0, 60, 40);
    parent.show();
    QCoreApplication::processEvents();
    view->SetBackGround(clBlack);
    TIEBitmap* bmp = view->GetIEBitmap();
    bmp->Allocate(60, 40, ie24RGB);
    bmp->Fill(clRed);
    view->Update();
    uint32_t now = 0;
    // The engine's clock is injected through the view, so the test drives time through now.
    view->Transitions()->TickCount = [&] { return now; };
    int stops = 0;
    view->SetOnTransitionStop([&](TObject* Sender) {
        EXPECT_EQ(Sender, view);
        ++stops;
    });
    view->SetTransitionTiming(iettLogarithmic);
    EXPECT_EQ(view->GetTransitionTiming(), iettLogarithmic);

    // PrepareTransition captures the red picture as the start; the blue fill that follows becomes
    // the end when RunTransition starts.
    view->PrepareTransition();
    EXPECT_EQ(view->Transitions()->StartFrame()->PixelColor(30, 20), clRed);
    bmp->Fill(clBlue);
    view->RunTransition(iettExpandFromLeft, 0);  // 0 gives 1 ms
    // A duration of 0 becomes 1 ms, and the effect property reads iettNone once the run has
    // started.
    EXPECT_EQ(view->TransitionDuration, 1);
    EXPECT_EQ(view->TransitionEffect, iettNone);
    ASSERT_TRUE(view->GetTransitionRunning());
    EXPECT_EQ(view->PaintLockCount(), 1);
    EXPECT_EQ(view->Transitions()->EndFrame()->PixelColor(30, 20), clBlue);
    view->Transitions()->TimerEvent();  // the start frame
    EXPECT_EQ(view->BackBuffer()->PixelColor(30, 20), clRed);
    now = 5;
    view->Transitions()->TimerEvent();  // past the end: the end frame, stop, update
    EXPECT_FALSE(view->GetTransitionRunning());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(view->PaintLockCount(), 0);
    // With the run over and the lock released, Paint draws the blue bitmap into the back buffer.
    view->Paint();
    EXPECT_EQ(view->BackBuffer()->PixelColor(30, 20), clBlue);

    // Changing the effect to none during a run cannot keep the view locked.
    view->PrepareTransition();
    view->RunTransition(iettCrossDissolve, 1000);
    // Asking for a run of iettNone during a run and then aborting must still release the one lock
    // the first run took.
    view->RunTransition(iettNone, 10);
    view->AbortTransition();
    EXPECT_FALSE(view->GetTransitionRunning());
    EXPECT_EQ(view->PaintLockCount(), 0);
    // A resize and Blank stop a run.
    view->PrepareTransition();
    view->RunTransition(iettFadeIn, 1000);
    // The geometry change reaches the view as a resize through processEvents, and it ends the run.
    view->setGeometry(0, 0, 50, 30);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->GetTransitionRunning());
    EXPECT_EQ(view->PaintLockCount(), 0);
}

TEST(TransitionView, FramesAndRectangles)
{
    TVivezUzView view;
    TBitmap a, b, out;
    Gradient(a, 16, 8, 1);
    Gradient(b, 16, 8, 40);
    // The view's frame calls go to its engine: at 1000 the frame equals b, and the engine's
    // pan-zoom bitmap is the view's own picture.
    view.PrepareTransitionBitmap(&a, &b, iettCrossDissolve);
    view.CreateTransitionBitmapFrame(1000, &out);
    EXPECT_TRUE(SamePixels(out, b));
    EXPECT_EQ(view.Transitions()->PanZoomBitmap, view.GetIEBitmap());
    // The rectangles take the client area's proportions while asked to.
    view.TransitionRectMaintainAspectRatio = false;
    // With the aspect option off, the rectangles are stored as given.
    view.SetTransitionStartRect(Rect(0, 0, 10, 40));
    EXPECT_EQ(view.GetTransitionStartRect(), Rect(0, 0, 10, 40));
    view.SetTransitionEndRect(Rect(5, 5, 25, 10));
    // Switching the option on re-adjusts the rectangles already stored, and later settings are
    // adjusted as they arrive.
    view.SetTransitionRectMaintainAspectRatio(true);
    EXPECT_EQ(view.GetTransitionStartRect(), view.AdjustRectToAspectRatio(Rect(0, 0, 10, 40)));
    EXPECT_EQ(view.GetTransitionEndRect(), view.AdjustRectToAspectRatio(Rect(5, 5, 25, 10)));
    view.SetTransitionEndRect(Rect(0, 0, 30, 10));
    EXPECT_EQ(view.GetTransitionEndRect(), view.AdjustRectToAspectRatio(Rect(0, 0, 30, 10)));
}
