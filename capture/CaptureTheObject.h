// The object overlay of CaptureObject: one monitor is frozen, and the click
// that ends the overlay picks the window under the cursor.
#pragma once

#include "capture/CaptureOverlay.h"

class TCaptureObjectForm : public TCaptureOverlay {
    Q_OBJECT

public:
    explicit TCaptureObjectForm(IScreen& Screen, QWidget* Parent = nullptr);
    ~TCaptureObjectForm() override;

    TRect MonitorRect() const { return BoundsOnDesktop(); }
    TBitmap* Snapshot() const { return FSnapshot.get(); }

protected:
    void MouseUp(QMouseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    std::unique_ptr<TBitmap> FSnapshot;
};

extern TCaptureObjectForm* CaptureObjectForm;
namespace CaptureTheObject {
extern int32_t ForceMonitorNum;
}  // namespace CaptureTheObject

// Installs the program's cursor "CURSOR_1" under crNo (-18), where it stays
// for the rest of the run.
void InstallObjectCursor();
