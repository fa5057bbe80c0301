// The fixed-size overlay of CaptureSpecificSizeSelection: a box of a given
// size follows the mouse over a frozen picture of one monitor.
#pragma once

#include "capture/CaptureOverlay.h"

class TCaptureSpecificRectForm : public TCaptureBoxOverlay {
    Q_OBJECT

public:
    TCaptureSpecificRectForm(IScreen& Screen, int32_t BoxWidth, int32_t BoxHeight, QWidget* Parent = nullptr);
    ~TCaptureSpecificRectForm() override;

    TRect MonitorRect() const { return BoundsOnDesktop(); }
    int32_t BoxWidth() const { return FBoxWidth; }
    int32_t BoxHeight() const { return FBoxHeight; }

protected:
    void MouseDown(QMouseEvent* Event) override;
    void MouseMove(QMouseEvent* Event) override;
    void MouseUp(QMouseEvent* Event) override;

private:
    void PlaceBox(int32_t X, int32_t Y);

    int32_t FBoxWidth;
    int32_t FBoxHeight;
};

extern TCaptureSpecificRectForm* CaptureSpecificRectForm;
namespace CaptureSpecificRect {
extern TDotCounters Dots;
extern int32_t ForceMonitorNum;
}  // namespace CaptureSpecificRect
