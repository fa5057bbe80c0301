// TIETransitionEffects: the engine that plays a timed transition on a view.
// It holds a start, an end and a current frame of the view's client size
// (24 bits, blue first) and, on each tick of a precise 1 ms timer, draws the
// frame for the elapsed part of the duration onto the view's canvas while
// the view's own painting is locked. Drawing a frame (CreateBitmapFrame) is
// apart from the timing, so a caller can render frames without a clock.
// Thirty effects are drawn here, the others by the effect table
// (iextratransitions.h), and the pan-zoom renders a moving rectangle of the
// view's bitmap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Object.h"
#include "platform/gui/Graphics.h"

class QTimer;
class TIEBitmap;
class TIEView;

enum TIETransitionType : uint8_t {
    iettNone,
    iettCrossDissolve,
    iettFadeOut,
    iettFadeIn,
    iettFadeOutIn,
    iettLeftRight1,
    iettLeftRight2,
    iettRightLeft1,
    iettRightLeft2,
    iettUpDown1,
    iettUpDown2,
    iettDownUp1,
    iettDownUp2,
    iettFromUpLeft,
    iettFromUpRight,
    iettFromBottomLeft,
    iettFromBottomRight,
    iettMoveLeftRight1,
    iettMoveLeftRight2,
    iettMoveRightLeft1,
    iettMoveRightLeft2,
    iettMoveUpDown1,
    iettMoveUpDown2,
    iettMoveDownUp1,
    iettMoveDownUp2,
    iettRandomPoints,
    iettRandomBoxes,
    iettCenter1,
    iettCenter2,
    iettCenterZoom1,
    iettCenterZoom2,
    iettExpandFromLeft,
    iettExpandFromRight,
    iettExpandFromTop,
    iettExpandFromBottom,
    iettExpandFromTopLeft,
    iettExpandFromTopRight,
    iettExpandFromBottomLeft,
    iettExpandFromBottomRight,
    iettExpandInFromLeft,
    iettExpandInFromRight,
    iettExpandInFromTop,
    iettExpandInFromBottom,
    iettExpandInToVerticalCenter,
    iettExpandInToHorizon,
    iettExpandInFromSides,
    iettExpandInFromTopAndBottom,
    iettExpandOutFromHorizon,
    iettExpandOutFromVerticalCenter,
    iettWipeFromTopLeft,
    iettWipeFromTopRight,
    iettWipeFromBottomLeft,
    iettWipeFromBottomRight,
    iettWipeFromHorizon,
    iettWipeInFromSides,
    iettWipeOutFromVerticalCenter,
    iettBuildUpFromLeft,
    iettBuildUpFromRight,
    iettBuildUpFromTop,
    iettBuildUpFromBottom,
    iettUnrollFromLeft,
    iettUnrollFromRight,
    iettUnrollFromTop,
    iettUnrollFromBottom,
    iettSlideInFromLeft,
    iettSlideInFromRight,
    iettSlideInFromTop,
    iettSlideInFromBottom,
    iettSlideInFromTopAndBottom,
    iettShrinkToTopLeft,
    iettShrinkToTopRight,
    iettShrinkToBottomLeft,
    iettShrinkToBottomRight,
    iettShrinkToCenter,
    iettQuartersWipeInToCenter,
    iettQuartersExpandToCenter,
    iettQuartersSlideInToCenter,
    iettCurvedWipeFromLeft,
    iettCurvedWipeFromRight,
    iettCurvedWipeFromTop,
    iettCurvedWipeFromBottom,
    iettBarsInFromLeft,
    iettBarsInFromRight,
    iettBarsFromTop,
    iettBarsFromBottom,
    iettBarsLeftThenRight,
    iettBarsRightThenLeft,
    iettBarsTopThenBottom,
    iettBarsBottomThenTop,
    iettBarsFrombothSides,
    iettBarsFromTopAndBottom,
    iettShreddedFromLeft,
    iettShreddedFromRight,
    iettShreddedFromTop,
    iettShreddedFromBottom,
    iettShreddedFromTopAndLeft,
    iettShreddedFromTopAndRight,
    iettShreddedFromBottomAndLeft,
    iettShreddedFromBottomAndRight,
    iettShreddedFromHorizonAndLeft,
    iettShreddedFromHorizonAndRight,
    iettShreddedFromTopAndVerticalCenter,
    iettShreddedFromBottomAndVerticalCenter,
    iettShreddedToCenter,
    iettShreddedFromCenter,
    iettShreddedInToHorizon,
    iettShreddedInToVerticalCenter,
    iettShreddedOutFromHorizon,
    iettShreddedOutFromVerticalCenter,
    iettRectangularShred,
    iettTriangularShredToTopLeft,
    iettCurvedWipeFromTopLeft,
    iettCurvedWipeFromTopRight,
    iettCurvedWipeFromBottomLeft,
    iettCurvedWipeFromBottomRight,
    iettCircularWipeFromCenter,
    iettCircularWipeToCenter,
    iettCrisscrossWipeFromTopLeft,
    iettCrisscrossWipeFromTopRight,
    iettCrisscrossWipeFromBottomLeft,
    iettCrisscrossWipeFromBottomRight,
    iettCrisscrossWipeBounceFromTopLeft,
    iettCrisscrossWipeBounceFromTopRight,
    iettCrisscrossWipeBounceFromBottomLeft,
    iettCrisscrossWipeBounceFromBottomRight,
    iettCrisscrossWipeFromLeftRightAndTop,
    iettCrisscrossWipeFromLeftRightAndBottom,
    iettCrisscrossWipeFromLeftTopAndBottom,
    iettCrisscrossWipeFromTopLeftRightAndBottom,
    iettCrisscrossWipeFromRightTopAndBottom,
    iettCrisscrossWipeFromBottomLeftTopRight,
    iettWipeDiagonalFromTopLeft,
    iettWipeDiagonalFromTopRight,
    iettWipeDiagonalFromBottomLeft,
    iettWipeDiagonalFromBottomRight,
    iettDiagonalSweepClockwise,
    iettDiagonalSweepCounterClockwise,
    iettSweepClockwise,
    iettSweepCounterClockwise,
    iettStarburstClockwiseFromCenter,
    iettRotationalRectangle,
    iettRotationalStar,
    iettSpeckledWipeFromLeft,
    iettSpeckledWipeFromRight,
    iettSpeckledWipeFromTop,
    iettSpeckledWipeFromBottom,
    iettPushLeftAndSlideOut,
    iettPushRightAndSlideOut,
    iettPushUpAndSlideOut,
    iettPushDownAndSlideOut,
    iettPushAndSqueezeLeft,
    iettPushAndSqueezeRight,
    iettPushAndSqueezeUp,
    iettPushAndSqueezeDown,
    iettHorizontalBlinds,
    iettVerticalBlinds,
    iettUnevenBlindsFromLeft,
    iettUnevenBlindsFromRight,
    iettUnevenBlindsFromTop,
    iettUnevenBlindsFromBottom,
    iettRectanglesFromTheLeft,
    iettRectanglesFromTheRight,
    iettRectanglesFromTheTop,
    iettRectanglesFromTheBottom,
    iettPanZoom,
};

enum TIETransitionTiming : uint8_t { iettLinear, iettExponential, iettLogarithmic };

// The progress 0..1024 after Elapsed of Duration milliseconds under Timing.
int32_t IETransitionProgress(uint32_t Elapsed, int32_t Duration, TIETransitionTiming Timing);

class TIETransitionEffects : public TObject {
public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;

    // The timer is a child of the owner; Owner may be null (no canvas, no locks).
    explicit TIETransitionEffects(TIEView* AOwner);
    // Neither stops a run nor unlocks the owner.
    ~TIETransitionEffects() override;
    TIETransitionEffects(const TIETransitionEffects&) = delete;
    TIETransitionEffects& operator=(const TIETransitionEffects&) = delete;

    // Stops a run, then sizes the three frames.
    void SetSizes(int32_t Width, int32_t Height);
    // Starts the timed transition from StartFrame to EndFrame; a run that
    // cannot start (iettNone, 1 x 1 or mismatched frames) leaves no timer.
    void Run(bool UpdateOnStop);
    // Ends a run: timer off, frames 1 x 1, row tables gone, the owner's paint
    // lock released once, the owner updated when asked, OnTransitionStop.
    // Nothing while no run is under way.
    void Stop();
    // Prepares frame-by-frame rendering from StartBitmap to EndBitmap, which
    // must have one size; any run is stopped first. Nothing is locked.
    void PrepareBitmap(const TBitmap* StartBitmap, const TBitmap* EndBitmap);
    // The frame at Position thousandths (0..1000) into Bitmap (24 bits, the
    // frames' size); nothing unless frames are prepared. Call with
    // increasing positions: the frames keep what earlier calls drew.
    void CreateBitmapFrame(int32_t Position, TBitmap* Bitmap);
    // The timer's tick.
    void TimerEvent();
    // The effect of Transition at progress a (0..1024) into CurrentFrame.
    void DrawEffect(int32_t a);

    TBitmap* StartFrame() const { return FStartFrame.get(); }
    TBitmap* EndFrame() const { return FEndFrame.get(); }
    TBitmap* CurrentFrame() const { return FCurrentFrame.get(); }
    int32_t FrameWidth() const { return FFrameWidth; }
    int32_t FrameHeight() const { return FFrameHeight; }
    bool Running() const { return FRunning; }
    int32_t Progress() const { return FProgress; }
    QTimer* Timer() const { return FTimer; }
    TIEView* Owner() const { return FOwner; }

    // What the owner sets before a run.
    TIETransitionType Transition = iettNone;
    int32_t Duration = 1000;
    TIEBitmap* PanZoomBitmap = nullptr;  // not owned
    TRect StartRect;
    TRect EndRect;
    TIETransitionTiming Timing = iettLinear;
    TNotifyEvent OnTransitionStop;
    // Milliseconds of a steady clock, wrapping at 32 bits; tests replace it.
    std::function<uint32_t()> TickCount;

    // The built-in effects, each at progress a (0..1024).
    void CrossDissolve(int32_t a);
    void FadeOut(int32_t a);
    void FadeIn(int32_t a);
    void FadeOutIn(int32_t a);
    void LeftRight1(int32_t a);
    void LeftRight2(int32_t a);
    void RightLeft1(int32_t a);
    void RightLeft2(int32_t a);
    void UpDown1(int32_t a);
    void UpDown2(int32_t a);
    void DownUp1(int32_t a);
    void DownUp2(int32_t a);
    void FromUpLeft(int32_t a);
    void FromUpRight(int32_t a);
    void FromBottomLeft(int32_t a);
    void FromBottomRight(int32_t a);
    void MoveLeftRight1(int32_t a);
    void MoveLeftRight2(int32_t a);
    void MoveRightLeft1(int32_t a);
    void MoveRightLeft2(int32_t a);
    void MoveUpDown1(int32_t a);
    void MoveUpDown2(int32_t a);
    void MoveDownUp1(int32_t a);
    void MoveDownUp2(int32_t a);
    void RandomPoints(int32_t a);
    void RandomBoxes(int32_t a);
    void Center1(int32_t a);
    void Center2(int32_t a);
    void CenterZoom1(int32_t a);
    void CenterZoom2(int32_t a);
    void PanZoom(int32_t a);

private:
    // The three frames have the frame size (above 1 x 1) and 24 bits.
    bool FramesSized() const;
    // And the row tables point into them.
    bool FramesReady() const;
    void BuildRowTables();
    void ClearRowTables();
    // The table effects (types 31-163) at progress a.
    void TableStep(int32_t a);
    // CurrentFrame onto the owner's canvas at (0, 0), shown at once.
    void BlitToOwner(TBitmap* Frame);
    // The whole start frame into the current frame.
    void CopyStart();
    // Rectangle (X, Y, W, H) of Source into the current frame at (X + DX, Y + DY), clipped.
    void CopyRows(const std::vector<uint8_t*>& Source, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t DX = 0,
                  int32_t DY = 0);
    void RedLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);

    TIEView* FOwner;
    std::unique_ptr<TBitmap> FStartFrame, FEndFrame, FCurrentFrame;
    std::vector<uint8_t*> FStartRows, FEndRows, FCurrentRows;
    int32_t FFrameWidth = 1;
    int32_t FFrameHeight = 1;
    bool FRunning = false;
    bool FUpdateOnStop = false;
    int32_t FProgress = 0;
    int32_t FDrawnCount = 0;
    uint32_t FStartTick = 0;
    QTimer* FTimer = nullptr;  // child of the owner, or owned here without one
};
