#include "capture/CaptureTheDesktop.h"

#include <QMouseEvent>
#include <QTimer>

#include "capture/PixelFormatFix.h"
#include "capture/PromptDialog.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Screen.h"
#include "platform/gui/ScreenScale.h"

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
    FScreen.Sleep(SettleTime);
    SetModalResultOK();
}

bool RunCaptureDesktopForm(const TOverlayArgs& Args, TOverlayOutcome& Outcome)
{
    CaptureTheDesktop::ForceMonitorNum = Args.ForceMonitorNum;
    TCaptureDesktopForm form(Args.Screen ? *Args.Screen : Screen());
    CaptureDesktopForm = &form;
    form.ShowHint = Args.ShowHint;
    // The prompt goes over the overlay once that is on the screen, and takes
    // the keyboard for its keys.
    frmPosition = new TfrmPosition(&form);
    QTimer::singleShot(0, frmPosition, [&form] {
        // At the monitor's top-right corner, in the logical pixels windows use.
        const QRect monitor = DeviceToLogical(form.MonitorRect());
        frmPosition->move(monitor.left() + monitor.width() - frmPosition->frameGeometry().width(), monitor.top());
        frmPosition->show();
        frmPosition->repaint();
        frmPosition->grabKeyboard();
    });
    if (!form.Execute())
        return false;
    Outcome.Picture = std::make_unique<TBitmap>();
    Outcome.Picture->Assign(form.Snapshot());
    Outcome.Monitor = form.MonitorRect();
    return true;
}
