/*
 * One monitor is frozen and shown unchanged under the crNo cursor, which is replaced with the
 * program's own cursor. Any button release ends the overlay with OK. The cursor is installed again
 * on every show. The destructor resets the screen cursor and clears the global CaptureObjectForm
 * only when it points to this form.
 */
#include "capture/CaptureTheObject.h"

#include <QMouseEvent>

#include "capture/PixelFormatFix.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Screen.h"

TCaptureObjectForm* CaptureObjectForm = nullptr;
namespace CaptureTheObject {
int32_t ForceMonitorNum = -1;
}  // namespace CaptureTheObject

void InstallObjectCursor()
{
    QCursor cursor;
    // If the resource is missing, crNo keeps whatever cursor it already had.
    if (LoadCaptureCursor("CURSOR_1", cursor))
        SetCursors(crNo, cursor);
}

TCaptureObjectForm::TCaptureObjectForm(IScreen& Screen, QWidget* Parent)
    : TCaptureOverlay(Screen, okCoverAll, Parent), FSnapshot(std::make_unique<TBitmap>())
{
    const TRect monitor = ChooseOverlayMonitor(FScreen, CaptureTheObject::ForceMonitorNum);
    InstallObjectCursor();
    setCursor(Cursors(crNo));
    FScreen.Grab(monitor, *FSnapshot);
    DoPixelFormatFix(FSnapshot.get());
    // Shown as it is: the user sees the screen as it was.
    SetPicture(*FSnapshot);
    SetBoundsOnDesktop(monitor);
}

TCaptureObjectForm::~TCaptureObjectForm()
{
    SetScreenCursor(crDefault);
    if (CaptureObjectForm == this)
        CaptureObjectForm = nullptr;
}

void TCaptureObjectForm::showEvent(QShowEvent* Event)
{
    TCaptureOverlay::showEvent(Event);
    // Installed again on show so the window's cursor uses the program's cursor when it appears.
    InstallObjectCursor();
    setCursor(Cursors(crNo));
}

void TCaptureObjectForm::MouseUp(QMouseEvent* Event)
{
    (void)Event;
    // Any button ends the overlay, not only the left one.
    SetModalResultOK();
}
