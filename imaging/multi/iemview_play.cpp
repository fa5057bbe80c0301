// Playing the frames one after another, and the visible frame with its
// transition.
#include <QTimerEvent>

#include <algorithm>

#include "imaging/multi/iemview.h"
#include "imaging/view/transitions.h"

// Steps through the images as an animation and switches the visible frame, optionally through a
// transition effect. SetPlaying saves the display mode and the selection, clears the selection and
// calls PlayFrame. PlayFrame shows the current frame in single mode, moves FVisibleFrame on and
// re-arms FPlayTimer, and timerEvent calls PlayFrame again when that timer fires. Stopping
// restores the saved mode and selection.
void TVivezUzMView::SetPlaying(bool Value)
{
    if (Value == FPlaying)
        return;
    if (Value) {
        FSaveDM = FDisplayMode;
        FSaveSelected = FSelectedItem;
        Deselect();
    }
    FPlaying = Value;
    PlayFrame();
    if (!FPlaying) {
        SetDisplayMode(FSaveDM);
        SetSelectedItem(FSaveSelected);
    }
}

void TVivezUzMView::PlayFrame()
{
    // FPlayFrameBusy blocks a nested call while one is under way.
    if (FPlayFrameBusy || FDestroying)
        return;
    FPlayFrameBusy = true;
    FPlayTimer.stop();
    FPlayInterval = 0;
    if (FPlaying) {
        if (FDisplayMode != mdSingle) {
            FDisplayMode = mdSingle;
            Update();
        }
        // Clamps an index left past the end after images were removed. With no images it becomes
        // -1 and no timer is armed.
        const int32_t count = GetImageCount();
        if (FVisibleFrame > count - 1)
            FVisibleFrame = count - 1;
        if (count > 0) {
            const int32_t shown = FVisibleFrame;
            // Painted now: the frame must be on screen before the next one is armed.
            viewport()->repaint();
            bool armed = true;
            // After the last frame the index wraps to 0. Without LoopPlaying, playback ends there
            // and no timer is armed.
            if (shown == count - 1) {
                FVisibleFrame = 0;
                CallBitmapChangeEvents();
                if (!LoopPlaying) {
                    FPlaying = false;
                    armed = false;
                }
            } else {
                ++FVisibleFrame;
            }
            if (armed) {
                // The delay is that of the frame just shown, with a floor of 10 ms: a delay of 0
                // gives 10 and a delay of 120 gives 120.
                FPlayInterval = std::max(GetImageDelayTime(shown), 10);
                FPlayTimer.start(FPlayInterval, this);
            }
        }
    }
    FPlayFrameBusy = false;
}

void TVivezUzMView::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() == FPlayTimer.timerId()) {
        PlayFrame();
        return;
    }
    TIEView::timerEvent(Event);
}

void TVivezUzMView::SetVisibleFrame(int32_t Index)
{
    if (Index == FVisibleFrame || Index < 0 || Index >= GetImageCount())
        return;
    if (TransitionEffect != iettNone && HasParentWindow()) {
        if (!FTransitions)
            FTransitions = std::make_unique<TIETransitionEffects>(this);
        FTransitions->Transition = TransitionEffect;
        FTransitions->Duration = TransitionDuration;
        FTransitions->SetSizes(FThumbWidth, FThumbHeight);
        // The start frame has to be painted while the old index is still in place, and the end
        // frame after it changes.
        PaintTo(FTransitions->StartFrame());
        FVisibleFrame = Index;
        PaintTo(FTransitions->EndFrame());
        FTransitions->Run(true);
        return;
    }
    FVisibleFrame = Index;
    UpdateEx(false);
}

bool TVivezUzMView::GetTransitionRunning() const
{
    return FTransitions && FTransitions->Running();
}

void TVivezUzMView::CenterFrame()
{
    const PIEImageInfo info = ImageInfo(FVisibleFrame);
    if (FSelectedItem < 0 || !info)
        return;
    // For example, with a client 800 wide, a thumbnail 200 wide and a frame at Left 1000, the view
    // X becomes 1000 - 300 = 700, which centres the frame.
    SetViewXY(info->Left - (GetClientWidth() - FThumbWidth) / 2, info->Top - (GetClientHeight() - FThumbHeight) / 2);
}

TCanvas* TVivezUzMView::GetCanvas()
{
    EnsureBackBuffer();
    return FBackBuffer->Canvas();
}

void TVivezUzMView::CanvasPainted(const TRect& R)
{
    // The back buffer holds the transition's frame; it is shown as it is
    // while painting is locked.
    UpdateDeviceRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}
