/*
 * The overlay base keeps its own QImage picture, filled from bitmaps and painted one to one onto
 * device pixels, and it converts between Qt's logical positions and areas and device pixels.
 * Execute runs the dialog modally. Mouse handlers and timer work run through Guarded, so an
 * exception rejects the dialog and Execute rethrows it once exec returns. done records the first
 * modal result. The box overlay adds a snapshot and a result bitmap, plus a 100 ms timer that
 * shifts the dot pattern and redraws the box into the picture. RemoveTheRect paints the snapshot
 * back over the box's band. Free helpers choose a monitor and map overlay rectangles to the
 * desktop.
 */
#include "capture/CaptureOverlay.h"

#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/PixelFormatFix.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/LineDDA.h"
#include "platform/gui/Screen.h"
#include "platform/gui/ScreenScale.h"

bool LoadCaptureCursor(const std::string& Name, QCursor& Cursor)
{
    // The cursors live in this static library, whose resources are not
    // registered until asked for.
    static const bool registered = [] {
        Q_INIT_RESOURCE(cursors);
        return true;
    }();
    (void)registered;
    return LoadCursorResource(Name, Cursor);
}

TCaptureOverlay::TCaptureOverlay(IScreen& Screen, TOverlayKind Kind, QWidget* Parent)
    : QDialog(Parent), FScreen(Screen), FKind(Kind)
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    // okNormal gets no stays-on-top hint and no bypass, so the window manager treats it as an
    // ordinary window.
    if (Kind != okNormal)
        flags |= Qt::WindowStaysOnTopHint;
    // Bypassing the window manager lets the overlay cover panels and docks too.
    if (Kind == okCoverAll)
        flags |= Qt::X11BypassWindowManagerHint;
    setWindowFlags(flags);
    // The picture covers every pixel: nothing is ever erased under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setModal(true);
}

TCaptureOverlay::~TCaptureOverlay()
{
    HideHintText();
}

bool TCaptureOverlay::Execute()
{
    // Both fields are reset so one overlay can be executed again without an earlier result or
    // error leaking into the new run.
    FModalResult = mrNone;
    FError = nullptr;
    exec();
    // The error is raised here, after exec has returned, because a handler's exception must not
    // pass through Qt's event loop.
    if (FError)
        std::rethrow_exception(FError);
    return FModalResult == mrOK;
}

void TCaptureOverlay::SetBoundsOnDesktop(const TRect& Bounds)
{
    FBounds = Bounds;
    PlaceOnBounds();
}

void TCaptureOverlay::PlaceOnBounds()
{
    TRect r = FBounds;
    // An empty or inverted rectangle grows to one pixel, so the window never gets a zero size:
    // Left = Right = 10 becomes Right = 11.
    r.Right = std::max(r.Right, r.Left + 1);
    r.Bottom = std::max(r.Bottom, r.Top + 1);
    setGeometry(DeviceToLogical(r));
}

QPoint TCaptureOverlay::DevicePos(const QMouseEvent* Event) const
{
    const double f = devicePixelRatioF();
    // At a ratio of exactly 1 the logical and device pixels are the same.
    if (f == 1.0)
        return Event->position().toPoint();
    // Qt rounds the event's position to whole logical pixels, so that one
    // stands for up to f device pixels. The pointer's device position, read
    // from the display, tells which one while it lies in the pixel the event
    // names (the pointer has not moved on since); else the nearest is taken.
    const QPointF logical = Event->position();
    const TPoint now = FScreen.CursorPos();
    const QPoint device(now.X - FBounds.Left, now.Y - FBounds.Top);
    // Example with f = 2 and a logical x of 10: a device x of 21 gives 10.5, which is within 0.5,
    // so 21 is kept. A device x of 22 gives 11, so the result falls back to lround(20) = 20. The
    // 1e-6 absorbs rounding error at exactly half a pixel.
    if (std::abs(device.x() / f - logical.x()) <= 0.5 + 1e-6 && std::abs(device.y() / f - logical.y()) <= 0.5 + 1e-6)
        return device;
    return QPoint(int(std::lround(logical.x() * f)), int(std::lround(logical.y() * f)));
}

QRegion TCaptureOverlay::LogicalRegion(const QRegion& Area) const
{
    const double f = devicePixelRatioF();
    if (f == 1.0)
        return Area;
    QRegion logical;
    // Each rectangle is converted on its own and the results are united.
    for (const QRect& r : Area)
        logical += LocalToLogical(r, f);
    return logical;
}

void TCaptureOverlay::UpdateDevice(const QRegion& Area)
{
    update(LogicalRegion(Area));
}

void TCaptureOverlay::RepaintDevice(const QRegion& Area)
{
    repaint(LogicalRegion(Area));
}

void TCaptureOverlay::SetPicture(const TBitmap& Bitmap)
{
    // A negative bitmap size becomes an empty image. RGB32 matches the 32-bit words copied in
    // RestorePicture.
    FPicture = QImage(std::max(Bitmap.Width(), 0), std::max(Bitmap.Height(), 0), QImage::Format_RGB32);
    RestorePicture(Bitmap, QRegion(FPicture.rect()));
}

void TCaptureOverlay::RestorePicture(const TBitmap& Bitmap, const QRegion& Area)
{
    // Only the overlap of the picture and the bitmap is copied, so a bitmap of another size never
    // reads or writes past either image.
    const QRect limit = FPicture.rect() & QRect(0, 0, Bitmap.Width(), Bitmap.Height());
    for (const QRect& r0 : Area) {
        const QRect r = r0 & limit;
        if (r.isEmpty())
            continue;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* s = static_cast<const uint32_t*>(Bitmap.ScanLine(y)) + r.left();
            auto* d = reinterpret_cast<uint32_t*>(FPicture.scanLine(y)) + r.left();
            // The bitmap's fourth byte is not alpha; the picture wants it opaque.
            for (int x = 0; x < r.width(); ++x)
                d[x] = s[x] | 0xFF000000u;
        }
    }
}

void TCaptureOverlay::SetPicturePixel(int32_t X, int32_t Y, TColor Color)
{
    if (X < 0 || Y < 0 || X >= FPicture.width() || Y >= FPicture.height())
        return;
    const auto c = static_cast<uint32_t>(Color);
    // The low byte of Color moves to bits 16 to 23 and bits 16 to 23 move to the low byte. For
    // example, Color 0x0000FF becomes 0xFFFF0000, which is opaque red in Format_RGB32.
    reinterpret_cast<uint32_t*>(FPicture.scanLine(Y))[X] =
        0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void TCaptureOverlay::SetModalResultOK()
{
    accept();
}

void TCaptureOverlay::done(int Result)
{
    // Only the first result counts. A reject that Guarded makes after an accept leaves mrOK, and a
    // reject with no earlier result gives mrCancel.
    if (FModalResult == mrNone)
        FModalResult = Result == QDialog::Accepted ? mrOK : mrCancel;
    // The tooltip is a separate window and would stay on screen after the overlay closes.
    HideHintText();
    QDialog::done(Result);
}

void TCaptureOverlay::ShowHintText(const QString& Text, const QPoint& GlobalPos)
{
    QToolTip::showText(GlobalPos, Text, this);
}

void TCaptureOverlay::HideHintText()
{
    if (QToolTip::isVisible())
        QToolTip::hideText();
}

void TCaptureOverlay::FlushToScreen()
{
    FScreen.Flush();
}

void TCaptureOverlay::paintEvent(QPaintEvent* Event)
{
    QPainter painter(this);
    // Source mode copies the picture's pixels instead of blending them, which fits the
    // opaque-paint attribute set in the constructor.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The picture's pixels land one to one on the device's.
    const double f = devicePixelRatioF();
    // The ratio is set again on every paint so the picture follows the window's current screen
    // scale.
    FPicture.setDevicePixelRatio(f);
    if (f == 1.0) {
        // Unscaled, only the exposed rectangles are copied, each at its own position.
        for (const QRect& r : Event->region())
            painter.drawImage(r.topLeft(), FPicture, r);
        return;
    }
    // Scaled: whatever the window has past the picture (a size rounded up to
    // whole logical pixels) is black.
    painter.setClipRegion(Event->region());
    const QRectF shown(QPointF(0, 0), QSizeF(FPicture.width() / f, FPicture.height() / f));
    // Example: a picture 1921 pixels wide at f = 1.5 spans 1280.67 logical pixels, which is
    // aligned to 1281. Any window area past that is filled black.
    const QRegion outside = QRegion(rect()) - shown.toAlignedRect();
    for (const QRect& r : outside)
        painter.fillRect(r, Qt::black);
    painter.drawImage(QPointF(0, 0), FPicture);
}

void TCaptureOverlay::mousePressEvent(QMouseEvent* Event)
{
    // Ended stops input that arrives after the overlay already has a result, such as a release
    // queued behind the click that ended it.
    if (!Ended())
        Guarded([&] { MouseDown(Event); });
}

void TCaptureOverlay::mouseMoveEvent(QMouseEvent* Event)
{
    if (!Ended())
        Guarded([&] { MouseMove(Event); });
}

void TCaptureOverlay::mouseReleaseEvent(QMouseEvent* Event)
{
    if (!Ended())
        Guarded([&] { MouseUp(Event); });
}

void TCaptureOverlay::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // The bounds are applied again on show, after Qt may have moved or resized the window.
    PlaceOnBounds();
    activateWindow();
    // Nobody hands the keyboard to a window the manager does not know of.
    if (FKind == okCoverAll)
        grabKeyboard();
}

// The rectangle overlays' box.

void DrawTheRect(TDotCounters& Dots, int32_t StartX, int32_t StartY, int32_t EndX, int32_t EndY,
                 const std::function<void(int32_t X, int32_t Y, TColor Color)>& SetPixel)
{
    // Every redraw begins the pattern from CounterStart, so a box drawn several times within one
    // tick shows the same dots.
    Dots.Counter = Dots.CounterStart;
    auto dot = [&](int32_t X, int32_t Y) {
        ++Dots.Looper;
        // The bit runs 1, 2, 4, 8, 16, which are below 32 and white, then 32, 64, 128, which are
        // red, then wraps through 0 back to 1. With CounterStart = 128 the first dot is 1, so it
        // is white.
        Dots.Counter = static_cast<uint8_t>(Dots.Counter << 1);
        if (Dots.Counter == 0)
            Dots.Counter = 1;
        SetPixel(X, Y, Dots.Counter < 32 ? clWhite : clRed);
    };
    // Each edge leaves out its last point, which is the start of the next edge, so no corner is
    // drawn twice.
    LineDDA(StartX, StartY, EndX, StartY, dot);
    LineDDA(EndX, StartY, EndX, EndY, dot);
    LineDDA(EndX, EndY, StartX, EndY, dot);
    LineDDA(StartX, EndY, StartX, StartY, dot);
}

void MarchTheRect(TDotCounters& Dots)
{
    // The start cycles 128, 32, 8, 2, then 0 resets it to 128, so four ticks make a full cycle of
    // the 8-dot pattern.
    Dots.CounterStart = static_cast<uint8_t>(Dots.CounterStart >> 2);
    if (Dots.CounterStart == 0)
        Dots.CounterStart = 128;
}

QRegion TheRectBand(int32_t StartX, int32_t StartY, int32_t EndX, int32_t EndY)
{
    const int32_t l = std::min(StartX, EndX), r = std::max(StartX, EndX);
    const int32_t t = std::min(StartY, EndY), b = std::max(StartY, EndY);
    // Outer: the ordered rectangle grown by one; inner: shrunk by one. Right
    // and bottom are exclusive, as in the system's rectangles.
    QRegion band(QRect(QPoint(l - 1, t - 1), QPoint(r, b)));
    // A box two pixels wide or less keeps its whole outer rectangle, because there is no inner
    // hole to cut.
    if (r - l > 2 && b - t > 2)
        band -= QRegion(QRect(QPoint(l + 1, t + 1), QPoint(r - 2, b - 2)));
    return band;
}

TCaptureBoxOverlay::TCaptureBoxOverlay(IScreen& Screen, TDotCounters& Dots, QWidget* Parent)
    : TCaptureOverlay(Screen, okCoverAll, Parent),
      FDots(Dots),
      FSnapshot(std::make_unique<TBitmap>()),
      FResult(std::make_unique<TBitmap>())
{
    // The fixed-size boxes follow the mouse with no button held.
    setMouseTracking(true);
    // The pattern restarts for each new overlay, while the counters object itself is shared across
    // overlays.
    FDots.CounterStart = 128;
    FDots.Looper = 0;
    Timer1.setInterval(100);
    // The timer's work also runs through Guarded, so a failure while drawing ends the overlay
    // instead of escaping the event loop.
    connect(&Timer1, &QTimer::timeout, this, [this] {
        Guarded([this] {
            MarchTheRect(FDots);
            DrawTheRect();
        });
    });
    Timer1.start();
}

TCaptureBoxOverlay::~TCaptureBoxOverlay() = default;

void TCaptureBoxOverlay::DrawTheRect()
{
    ::DrawTheRect(FDots, StartX, StartY, EndX, EndY,
                  [this](int32_t X, int32_t Y, TColor Color) { SetPicturePixel(X, Y, Color); });
    // This only schedules a repaint. The dots reach the screen on the next paint.
    UpdateDevice(TheRectBand(StartX, StartY, EndX, EndY));
}

void TCaptureBoxOverlay::RemoveTheRect()
{
    const QRegion band = TheRectBand(StartX, StartY, EndX, EndY);
    RestorePicture(*FSnapshot, band);
    // The repaint is immediate, so the old box is gone from the screen before the next step.
    // Before the window is shown there is nothing on screen to repaint.
    if (isVisible())
        RepaintDevice(band);
}

void TCaptureBoxOverlay::FreezeScreen(const TRect& Area)
{
    FScreen.Grab(Area, *FSnapshot);
    DoPixelFormatFix(FSnapshot.get());
    SetPicture(*FSnapshot);
}

void TCaptureBoxOverlay::CopyFromScreen(const TRect& Area, TBitmap& Dest)
{
    // The order matters: the box is removed, then the hint is hidden, then everything is flushed.
    // Only after that is the live screen grabbed, so the overlay's picture under Area carries no
    // marks.
    RemoveTheRect();
    HideHintText();
    FlushToScreen();
    // Area is in overlay coordinates and is shifted by the overlay's desktop bounds before the
    // grab.
    FScreen.Grab(OverlayToDesktop(BoundsOnDesktop(), Area), Dest);
}

TRect ChooseOverlayMonitor(IScreen& Screen, int32_t ForceMonitorNum)
{
    const std::vector<TMonitor> monitors = Screen.Monitors();
    const int32_t k = ChooseMonitor(monitors, ForceMonitorNum, Screen.CursorPos());
    // A negative index means ChooseMonitor found no monitor.
    if (k < 0)
        throw EScreenError("No monitor to capture");
    return monitors[size_t(k)].BoundsRect;
}

TRect PrimaryScreenBounds(IScreen& Screen)
{
    const std::vector<TMonitor> monitors = Screen.Monitors();
    if (monitors.empty())
        throw EScreenError("No monitor to capture");
    TRect primary = monitors.front().BoundsRect;
    // The monitor flagged as primary is used, or the first monitor when none is flagged. Only its
    // size is kept, and it is placed at 0,0.
    for (const TMonitor& m : monitors)
        if (m.Primary) {
            primary = m.BoundsRect;
            break;
        }
    return Rect(0, 0, primary.Width(), primary.Height());
}

TRect OverlayToDesktop(const TRect& Bounds, const TRect& R)
{
    // Sums are made in 64 bits and clamped, so edges near INT32_MAX stay at the limit instead of
    // wrapping.
    auto sat = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return Rect(sat(int64_t(Bounds.Left) + R.Left), sat(int64_t(Bounds.Top) + R.Top),
                sat(int64_t(Bounds.Left) + R.Right), sat(int64_t(Bounds.Top) + R.Bottom));
}
