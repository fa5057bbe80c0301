#include "capture/CaptureForms.h"

#include <QTimer>

#include "capture/CaptureFreehand.h"
#include "capture/CaptureIcon.h"
#include "capture/CaptureSpecificRect.h"
#include "capture/CaptureTheDesktop.h"
#include "capture/CaptureTheObject.h"
#include "capture/CaptureTheRect.h"
#include "capture/PromptDialog.h"
#include "platform/gui/Screen.h"
#include "platform/gui/ScreenScale.h"

namespace {

// Shows Form modally with the arguments' hint; on OK hands back the
// overlay's monitor and what HandBack takes from the overlay.
template <class TForm, class THandBack>
bool Execute(TForm& Form, const TOverlayArgs& Args, TOverlayOutcome& Outcome, THandBack HandBack)
{
    Form.ShowHint = Args.ShowHint;
    if (!Form.Execute())
        return false;
    Outcome.Picture = std::make_unique<TBitmap>();
    HandBack(Form, Outcome);
    Outcome.Monitor = Form.BoundsOnDesktop();
    return true;
}

// The frozen monitor (object and desktop overlays), the result picture, and
// the result with the box's selection (rubber band and fixed-size box).
const auto Snapshot = [](auto& Form, TOverlayOutcome& Outcome) { Outcome.Picture->Assign(Form.Snapshot()); };
const auto Result = [](auto& Form, TOverlayOutcome& Outcome) { Outcome.Picture->Assign(Form.Result()); };
const auto ResultAndSelection = [](auto& Form, TOverlayOutcome& Outcome) {
    Outcome.Picture->Assign(Form.Result());
    Outcome.Selection = Form.Selection;
};

// The desktop overlay's "Position Mouse" prompt goes over the overlay once
// that is on the screen, and takes the keyboard for its keys.
void ShowPositionPrompt(TCaptureDesktopForm& Form)
{
    frmPosition = new TfrmPosition(&Form);
    QTimer::singleShot(0, frmPosition, [&Form] {
        // At the monitor's top-right corner, in the logical pixels windows use.
        const QRect monitor = DeviceToLogical(Form.MonitorRect());
        frmPosition->move(monitor.left() + monitor.width() - frmPosition->frameGeometry().width(), monitor.top());
        frmPosition->show();
        frmPosition->repaint();
        frmPosition->grabKeyboard();
    });
}

}  // namespace

bool RunCaptureOverlay(TOverlayType Type, const TOverlayArgs& Args, TOverlayOutcome& Outcome)
{
    IScreen& screen = Args.Screen ? *Args.Screen : Screen();
    switch (Type) {
    case TOverlayType::Object: {
        CaptureTheObject::ForceMonitorNum = Args.ForceMonitorNum;
        TCaptureObjectForm form(screen);
        CaptureObjectForm = &form;
        return Execute(form, Args, Outcome, Snapshot);
    }
    case TOverlayType::Rect: {
        CaptureTheRect::ForceMonitorNum = Args.ForceMonitorNum;
        TCaptureRectForm form(screen);
        CaptureRectForm = &form;
        return Execute(form, Args, Outcome, ResultAndSelection);
    }
    case TOverlayType::SpecificRect: {
        CaptureSpecificRect::ForceMonitorNum = Args.ForceMonitorNum;
        TCaptureSpecificRectForm form(screen, Args.Width, Args.Height);
        CaptureSpecificRectForm = &form;
        return Execute(form, Args, Outcome, ResultAndSelection);
    }
    case TOverlayType::Icon: {
        TCaptureIconForm form(screen);
        CaptureIconForm = &form;
        return Execute(form, Args, Outcome, Result);
    }
    case TOverlayType::Freehand: {
        TCaptureFreehandForm form(screen);
        CaptureFreehandForm = &form;
        return Execute(form, Args, Outcome, Result);
    }
    case TOverlayType::Desktop: {
        CaptureTheDesktop::ForceMonitorNum = Args.ForceMonitorNum;
        TCaptureDesktopForm form(screen);
        CaptureDesktopForm = &form;
        ShowPositionPrompt(form);
        return Execute(form, Args, Outcome, Snapshot);
    }
    }
    return false;
}

TOverlayRunner& CaptureOverlayRunner()
{
    // Named here, so that linking the component links the overlays too.
    static TOverlayRunner runner = RunCaptureOverlay;
    return runner;
}
