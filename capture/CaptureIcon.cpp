/*
 * A 32 x 32 box follows the mouse over a frozen picture of the primary screen, and a left-button
 * release takes that box's area of the live screen as the result. The constructor grabs the
 * primary screen into the inherited snapshot, shows it as the picture and draws the box at the
 * cursor. Mouse down and mouse move first restore the old box's band from the snapshot, then draw
 * the box at the new point. The global CaptureIconForm is cleared only by the form it points to.
 */
#include "capture/CaptureIcon.h"

#include <QMouseEvent>

#include "platform/gui/Cursors.h"
#include "platform/gui/Screen.h"

TCaptureIconForm* CaptureIconForm = nullptr;
namespace CaptureIcon {
TDotCounters Dots;
}  // namespace CaptureIcon

TCaptureIconForm::TCaptureIconForm(IScreen& Screen, QWidget* Parent)
    : TCaptureBoxOverlay(Screen, CaptureIcon::Dots, Parent)
{
    setCursor(Cursors(crSizeAll));
    // The primary screen at the desktop's origin; the pictures keep the
    // device's own format.
    const TRect bounds = PrimaryScreenBounds(FScreen);
    FScreen.Grab(bounds, *FSnapshot);
    FSnapshot->SetPixelFormat(pfDevice);
    SetPicture(*FSnapshot);
    SetBoundsOnDesktop(bounds);
    // Start and End still hold zero, so this clears the small band round the origin before the
    // first box is drawn.
    RemoveTheRect();
    const TPoint cursor = FScreen.CursorPos();
    PlaceBox(cursor.X, cursor.Y);
}

TCaptureIconForm::~TCaptureIconForm()
{
    if (CaptureIconForm == this)
        CaptureIconForm = nullptr;
}

void TCaptureIconForm::PlaceBox(int32_t X, int32_t Y)
{
    StartX = X;
    StartY = Y;
    // Saturated so a box near the coordinate limit does not wrap: X = 100 gives EndX = 132, while
    // X = INT32_MAX - 10 gives INT32_MAX.
    EndX = static_cast<int32_t>(std::min<int64_t>(int64_t(X) + BoxSize, INT32_MAX));
    EndY = static_cast<int32_t>(std::min<int64_t>(int64_t(Y) + BoxSize, INT32_MAX));
    DrawTheRect();
}

void TCaptureIconForm::MouseDown(QMouseEvent* Event)
{
    const QPoint p = DevicePos(Event);
    RemoveTheRect();
    PlaceBox(p.x(), p.y());
    // Only the button press records Selection; MouseUp copies from the Start and End fields.
    Selection = Rect(StartX, StartY, EndX, EndY);
}

void TCaptureIconForm::MouseMove(QMouseEvent* Event)
{
    const QPoint p = DevicePos(Event);
    RemoveTheRect();
    PlaceBox(p.x(), p.y());
}

void TCaptureIconForm::MouseUp(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    TBitmap picture;
    // CopyFromScreen removes the box and flushes first, so the grab shows no dots.
    CopyFromScreen(Rect(StartX, StartY, EndX, EndY), picture);
    picture.SetPixelFormat(pfDevice);
    FResult->Assign(&picture);
    SetModalResultOK();
}
