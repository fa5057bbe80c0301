// The view's transition commands over its engine (transitions.h): frames
// painted from the view, runs drawn into the back buffer while painting is
// locked, and frame-by-frame rendering.
#include <QWidget>

#include "imaging/core/iebitmap.h"
#include "imaging/view/vivezuzview.h"

void TVivezUzView::PrepareTransition()
{
    const int32_t cw = GetClientWidth(), ch = GetClientHeight();
    // A client area of zero size leaves the engine unchanged.
    if (cw <= 0 || ch <= 0)
        return;
    // The sizes are set before painting so the start frame matches the client area.
    FTransitions->SetSizes(cw, ch);
    PaintToEx(FTransitions->StartFrame(), nullptr, nullptr);
}

void TVivezUzView::RunTransition(TIETransitionType Effect, int32_t Duration)
{
    if (GetClientWidth() <= 0 || GetClientHeight() <= 0)
        return;
    TransitionEffect = Effect;
    // A non-positive duration becomes 1. TransitionEffect holds the effect while the end frame is
    // rendered and Run is called, then goes back to iettNone.
    TransitionDuration = Duration <= 0 ? 1 : Duration;
    FTransitions->Transition = TransitionEffect;
    FTransitions->Duration = TransitionDuration;
    PaintToEx(FTransitions->EndFrame(), nullptr, nullptr);
    FTransitions->PanZoomBitmap = FIEBitmap;
    FTransitions->Run(true);
    TransitionEffect = iettNone;
}

void TVivezUzView::PrepareTransitionBitmap(const TBitmap* StartBitmap, const TBitmap* EndBitmap,
                                           TIETransitionType Effect)
{
    FTransitions->Transition = Effect;
    FTransitions->PanZoomBitmap = FIEBitmap;
    FTransitions->PrepareBitmap(StartBitmap, EndBitmap);
}

void TVivezUzView::CreateTransitionBitmapFrame(int32_t Position, TBitmap* Bitmap)
{
    FTransitions->CreateBitmapFrame(Position, Bitmap);
}

bool TVivezUzView::GetTransitionRunning() const
{
    // Reports false when there is no engine object.
    return FTransitions && FTransitions->Running();
}

void TVivezUzView::AbortTransition()
{
    if (FTransitions)
        FTransitions->Stop();
}

void TVivezUzView::SetOnTransitionStop(TNotifyEvent Event)
{
    FTransitions->OnTransitionStop = std::move(Event);
}

TIEView::TNotifyEvent TVivezUzView::GetOnTransitionStop() const
{
    return FTransitions->OnTransitionStop;
}

void TVivezUzView::SetTransitionTiming(TIETransitionTiming Value)
{
    FTransitions->Timing = Value;
}

TIETransitionTiming TVivezUzView::GetTransitionTiming() const
{
    return FTransitions->Timing;
}

void TVivezUzView::SetTransitionStartRect(const TRect& R)
{
    // With aspect keeping on, the rectangle is fitted to the client's proportions before it is
    // stored.
    FTransitions->StartRect = TransitionRectMaintainAspectRatio ? AdjustRectToAspectRatio(R) : R;
}

void TVivezUzView::SetTransitionEndRect(const TRect& R)
{
    FTransitions->EndRect = TransitionRectMaintainAspectRatio ? AdjustRectToAspectRatio(R) : R;
}

TRect TVivezUzView::GetTransitionStartRect() const
{
    return FTransitions->StartRect;
}

TRect TVivezUzView::GetTransitionEndRect() const
{
    return FTransitions->EndRect;
}

void TVivezUzView::SetTransitionRectMaintainAspectRatio(bool Value)
{
    // Turning the option on refits both stored rectangles; turning it off leaves them as they are.
    if (Value == TransitionRectMaintainAspectRatio)
        return;
    TransitionRectMaintainAspectRatio = Value;
    if (Value) {
        FTransitions->StartRect = AdjustRectToAspectRatio(FTransitions->StartRect);
        FTransitions->EndRect = AdjustRectToAspectRatio(FTransitions->EndRect);
    }
}

TCanvas* TVivezUzView::GetCanvas()
{
    // Negative client sizes count as 0. A size change resizes the back buffer, rebuilds its row
    // table and marks it stale so it is rendered in full again.
    const int32_t cw = std::max(GetClientWidth(), 0), ch = std::max(GetClientHeight(), 0);
    if (FBackBuffer->Width() != cw || FBackBuffer->Height() != ch) {
        FBackBuffer->SetSize(cw, ch);
        BuildBackBufferRows();
        FBackBufferStale = true;
        FBandOnly = false;
    }
    return FBackBuffer->Canvas();
}

void TVivezUzView::CanvasPainted(const TRect& R)
{
    // The back buffer holds what the window is to show; the view renders it
    // again once painting is unlocked.
    FBackBufferBehind = false;
    // FBandOnly is cleared so the next paint is not limited to a scrolled strip.
    FScreenCurrent = false;
    FBandOnly = false;
    if (HasParentWindow())
        viewport()->update(QRect(R.Left, R.Top, std::max(R.Width(), 0), std::max(R.Height(), 0)));
}
