/*
 * A box of the given size follows the mouse over a frozen picture of one monitor, and a
 * left-button release copies that box's area of the live screen into the result. The constructor
 * reads the cursor first, then freezes the chosen monitor, takes its bounds and draws the box at
 * the cursor. Each mouse event removes the old box from the picture before drawing the new one.
 * The overlay ends with OK even when nothing was copied.
 */
#include "capture/CaptureSpecificRect.h"

#include <QMouseEvent>

#include <algorithm>

#include "capture/PixelFormatFix.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Screen.h"

TCaptureSpecificRectForm* CaptureSpecificRectForm = nullptr;
namespace CaptureSpecificRect {
TDotCounters Dots;
int32_t ForceMonitorNum = -1;
}  // namespace CaptureSpecificRect

TCaptureSpecificRectForm::TCaptureSpecificRectForm(IScreen& Screen, int32_t BoxWidth, int32_t BoxHeight,
                                                   QWidget* Parent)
    : TCaptureBoxOverlay(Screen, CaptureSpecificRect::Dots, Parent), FBoxWidth(BoxWidth), FBoxHeight(BoxHeight)
{
    setCursor(Cursors(crSizeAll));
    // The cursor is read before the freeze, so the box starts where the pointer was when the
    // overlay was asked for.
    const TPoint cursor = FScreen.CursorPos();
    const TRect monitor = ChooseOverlayMonitor(FScreen, CaptureSpecificRect::ForceMonitorNum);
    FreezeScreen(monitor);
    DoPixelFormatFix(FResult.get());
    SetBoundsOnDesktop(monitor);
    // Start and End are still zero here, so this clears the band round the origin before the first
    // box is drawn.
    RemoveTheRect();
    // The cursor's desktop position stands for the box until the mouse moves.
    PlaceBox(cursor.X, cursor.Y);
}

TCaptureSpecificRectForm::~TCaptureSpecificRectForm()
{
    if (CaptureSpecificRectForm == this)
        CaptureSpecificRectForm = nullptr;
}

void TCaptureSpecificRectForm::PlaceBox(int32_t X, int32_t Y)
{
    StartX = X;
    StartY = Y;
    // Saturated: a box at the far end of the coordinates must not wrap round.
    EndX = static_cast<int32_t>(std::min<int64_t>(int64_t(X) + FBoxWidth, INT32_MAX));
    EndY = static_cast<int32_t>(std::min<int64_t>(int64_t(Y) + FBoxHeight, INT32_MAX));
    DrawTheRect();
}

void TCaptureSpecificRectForm::MouseDown(QMouseEvent* Event)
{
    const QPoint p = DevicePos(Event);
    RemoveTheRect();
    PlaceBox(p.x(), p.y());
    Selection = Rect(StartX, StartY, EndX, EndY);
}

void TCaptureSpecificRectForm::MouseMove(QMouseEvent* Event)
{
    const QPoint p = DevicePos(Event);
    RemoveTheRect();
    PlaceBox(p.x(), p.y());
}

void TCaptureSpecificRectForm::MouseUp(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    Selection = Rect(StartX, StartY, EndX, EndY);
    // A zero or negative box size leaves EndX at or before StartX, so nothing is copied and
    // FResult keeps whatever it already held.
    if (Selection.Left < Selection.Right && Selection.Top < Selection.Bottom) {
        TBitmap picture;
        CopyFromScreen(Selection, picture);
        DoPixelFormatFix(&picture);
        FResult->Assign(&picture);
    }
    // OK is set whether or not a picture was copied.
    SetModalResultOK();
}
