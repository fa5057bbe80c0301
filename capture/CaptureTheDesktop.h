// The desktop overlay of CaptureDesktop with the cursor shown: one monitor is
// frozen and the user places the mouse cursor on it, helped by the
// "Position Mouse" prompt; a click ends the placement.
#pragma once

#include "capture/CaptureOverlay.h"

class TCaptureDesktopForm : public TCaptureOverlay {
    Q_OBJECT

public:
    explicit TCaptureDesktopForm(IScreen& Screen, QWidget* Parent = nullptr);
    ~TCaptureDesktopForm() override;

    TRect MonitorRect() const { return BoundsOnDesktop(); }
    TBitmap* Snapshot() const { return FSnapshot.get(); }

    // The pause that lets the screen settle before it is frozen and after
    // the prompt goes.
    static constexpr int32_t SettleTime = 500;

protected:
    void MouseUp(QMouseEvent* Event) override;

private:
    std::unique_ptr<TBitmap> FSnapshot;
};

extern TCaptureDesktopForm* CaptureDesktopForm;
namespace CaptureTheDesktop {
extern int32_t ForceMonitorNum;
}  // namespace CaptureTheDesktop
