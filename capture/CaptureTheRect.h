// The rubber-band overlay of CaptureSelection: the user drags a rectangle
// over a frozen picture of one monitor.
#pragma once

#include "capture/CaptureOverlay.h"

class TCaptureRectForm : public TCaptureBoxOverlay {
    Q_OBJECT

public:
    explicit TCaptureRectForm(IScreen& Screen, QWidget* Parent = nullptr);
    ~TCaptureRectForm() override;

    // The overlay's monitor on the desktop.
    TRect MonitorRect() const { return BoundsOnDesktop(); }
    // Desktop coordinates relative to the selection's top-left corner.
    int32_t ScreenToBitmapX(int32_t X) const;
    int32_t ScreenToBitmapY(int32_t Y) const;

protected:
    void MouseDown(QMouseEvent* Event) override;
    void MouseMove(QMouseEvent* Event) override;
    void MouseUp(QMouseEvent* Event) override;
};

// True when P lies strictly inside all four edges of R.
bool RectIncludesPoint(const TRect& R, TPoint P);

// The unit's state, one copy per process.
extern TCaptureRectForm* CaptureRectForm;
namespace CaptureTheRect {
extern TDotCounters Dots;
extern int32_t ForceMonitorNum;
}  // namespace CaptureTheRect
