/*
 * The user drags a rectangle over a frozen picture of one monitor, with an optional size hint
 * beside the pointer. A press starts a zero-sized box, dragging with the left button moves its far
 * corner and redraws the dots, and a left-button release orders the corners. When the ordered area
 * is not empty, it is copied from the live screen into both the result and the snapshot. The
 * overlay then ends with OK.
 */
#include "capture/CaptureTheRect.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <cstdlib>

#include "capture/PixelFormatFix.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Screen.h"
#include "platform/gui/ScreenScale.h"

TCaptureRectForm* CaptureRectForm = nullptr;
namespace CaptureTheRect {
TDotCounters Dots;
int32_t ForceMonitorNum = -1;
}  // namespace CaptureTheRect

TCaptureRectForm::TCaptureRectForm(IScreen& Screen, QWidget* Parent)
    : TCaptureBoxOverlay(Screen, CaptureTheRect::Dots, Parent)
{
    setCursor(Cursors(crCross));
    const TRect monitor = ChooseOverlayMonitor(FScreen, CaptureTheRect::ForceMonitorNum);
    FreezeScreen(monitor);
    DoPixelFormatFix(FResult.get());
    SetBoundsOnDesktop(monitor);
}

TCaptureRectForm::~TCaptureRectForm()
{
    if (CaptureRectForm == this)
        CaptureRectForm = nullptr;
}

int32_t TCaptureRectForm::ScreenToBitmapX(int32_t X) const
{
    // Example: monitor Left = 1920 and Selection.Left = 100 map a desktop X of 2100 to 80.
    return X - MonitorRect().Left - Selection.Left;
}

int32_t TCaptureRectForm::ScreenToBitmapY(int32_t Y) const
{
    return Y - MonitorRect().Top - Selection.Top;
}

bool RectIncludesPoint(const TRect& R, TPoint P)
{
    // Points on an edge are excluded: with Left = 0, an X of 0 is outside.
    return P.X > R.Left && P.X < R.Right && P.Y > R.Top && P.Y < R.Bottom;
}

void TCaptureRectForm::MouseDown(QMouseEvent* Event)
{
    const QPoint p = DevicePos(Event);
    const int32_t x = p.x(), y = p.y();
    // At the press the hint shows the device position of the press, not a size.
    if (ShowHint)
        ShowHintText(QStringLiteral("%1 x %2 pixels").arg(x).arg(y), Event->globalPosition().toPoint());
    RemoveTheRect();
    StartX = EndX = x;
    StartY = EndY = y;
    Selection = Rect(x, y, x, y);
}

void TCaptureRectForm::MouseMove(QMouseEvent* Event)
{
    // Plain mouse tracking, which the base class turns on, also sends moves with no button held.
    // Those moves are ignored here.
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    const QPoint p = DevicePos(Event);
    const int32_t x = p.x(), y = p.y();
    RemoveTheRect();
    EndX = x;
    EndY = y;
    DrawTheRect();
    // Selection keeps the press corner and takes the pointer as its other corner, so it is not yet
    // ordered.
    Selection.Right = x;
    Selection.Bottom = y;
    if (!ShowHint)
        return;
    // Height first, as the user reads it while dragging.
    const QString hint = QStringLiteral("%1 x %2 pixels")
                             .arg(std::llabs(int64_t(Selection.Bottom) - Selection.Top))
                             .arg(std::llabs(int64_t(Selection.Right) - Selection.Left));
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(hint), h = metrics.height();
    // The hint's room is measured in logical pixels, as the font is.
    const QSize primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    const QPoint logical = Event->position().toPoint();
    // The hint is hidden near the primary screen's edges. Example: on a primary screen 1920 wide
    // with a hint 100 wide, it hides once the logical x passes 1812.
    if (std::abs(logical.x()) > primary.width() - w - 8 || std::abs(logical.y()) > primary.height() - 2 * h) {
        HideHintText();
    } else if (Selection.Left < Selection.Right && Selection.Top < Selection.Bottom) {
        const QPoint cursor = Event->globalPosition().toPoint();
        ShowHintText(hint, QPoint(cursor.x(), cursor.y() + h + 2));
    } else {
        // The overlay's coordinates, taken as a screen point.
        const QPoint corner =
            DeviceToLogical(TPoint{std::max(Selection.Left, Selection.Right), std::max(Selection.Top, Selection.Bottom)});
        ShowHintText(hint, QPoint(corner.x(), corner.y() + h + 2));
    }
    // Moving the hint exposes the overlay under it, which repaints just that part.
}

void TCaptureRectForm::MouseUp(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    // The corners are ordered, so a drag up or left gives the same rectangle as one down or right.
    Selection = Rect(std::min(StartX, EndX), std::min(StartY, EndY), std::max(StartX, EndX), std::max(StartY, EndY));
    if (!Selection.IsEmpty()) {
        TBitmap picture;
        DoPixelFormatFix(&picture);
        CopyFromScreen(Selection, picture);
        FResult->Assign(&picture);
        // The snapshot is replaced with the copied area, so after the overlay ends it holds only
        // the selection.
        FSnapshot->Assign(&picture);
    }
    // OK is set even for an empty selection, which copies nothing.
    SetModalResultOK();
}
