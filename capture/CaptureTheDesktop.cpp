/*
 * One monitor is frozen and shown while the user places the mouse pointer. Any button release
 * deletes the position prompt, waits SettleTime, and ends the overlay with OK. The frozen snapshot
 * stays available through Snapshot after the overlay closes.
 */
#include "capture/CaptureTheDesktop.h"

#include <QMouseEvent>

#include "capture/PixelFormatFix.h"
#include "capture/PromptDialog.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Screen.h"

TCaptureDesktopForm* CaptureDesktopForm = nullptr;
namespace CaptureTheDesktop {
int32_t ForceMonitorNum = -1;
}  // namespace CaptureTheDesktop

TCaptureDesktopForm::TCaptureDesktopForm(IScreen& Screen, QWidget* Parent)
    : TCaptureOverlay(Screen, okCoverAll, Parent), FSnapshot(std::make_unique<TBitmap>())
{
    setCursor(Cursors(crArrow));
    const TRect monitor = ChooseOverlayMonitor(FScreen, CaptureTheDesktop::ForceMonitorNum);
    DoPixelFormatFix(FSnapshot.get());
    // The pause happens before the grab, so whatever was closing before the overlay opened has
    // left the screen.
    FScreen.Sleep(SettleTime);
    FScreen.Grab(monitor, *FSnapshot);
    DoPixelFormatFix(FSnapshot.get());
    SetPicture(*FSnapshot);
    SetBoundsOnDesktop(monitor);
}

TCaptureDesktopForm::~TCaptureDesktopForm()
{
    SetScreenCursor(crDefault);
    if (CaptureDesktopForm == this)
        CaptureDesktopForm = nullptr;
}

void TCaptureDesktopForm::MouseUp(QMouseEvent* Event)
{
    (void)Event;
    delete frmPosition;
    // A second pause after the prompt is deleted, before the result is set.
    FScreen.Sleep(SettleTime);
    SetModalResultOK();
}
