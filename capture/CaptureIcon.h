// The icon overlay of CaptureIcon: a 32 x 32 box follows the mouse over a
// frozen picture of the primary screen.
#pragma once

#include "capture/CaptureOverlay.h"

class TCaptureIconForm : public TCaptureBoxOverlay {
    Q_OBJECT

public:
    explicit TCaptureIconForm(IScreen& Screen, QWidget* Parent = nullptr);
    ~TCaptureIconForm() override;

    static constexpr int32_t BoxSize = 32;

protected:
    void MouseDown(QMouseEvent* Event) override;
    void MouseMove(QMouseEvent* Event) override;
    void MouseUp(QMouseEvent* Event) override;

private:
    void PlaceBox(int32_t X, int32_t Y);
};

extern TCaptureIconForm* CaptureIconForm;
namespace CaptureIcon {
extern TDotCounters Dots;
}  // namespace CaptureIcon
