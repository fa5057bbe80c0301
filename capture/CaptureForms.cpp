#include "capture/CaptureForms.h"

#include "capture/CaptureFreehand.h"
#include "capture/CaptureIcon.h"
#include "capture/CaptureSpecificRect.h"
#include "capture/CaptureTheDesktop.h"
#include "capture/CaptureTheObject.h"
#include "capture/CaptureTheRect.h"

TCaptureForms& CaptureForms()
{
    // Named here, so that linking the component links the overlays too.
    static TCaptureForms forms{RunCaptureObjectForm,   RunCaptureRectForm,     RunCaptureSpecificRectForm,
                               RunCaptureIconForm,     RunCaptureFreehandForm, RunCaptureDesktopForm};
    return forms;
}
