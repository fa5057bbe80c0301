/*
 * Screen capture component whose capture methods each hand a grab step to Frame. Frame minimises
 * the application if asked, waits Delay, runs the step, copies the result, feeds the clipboard and
 * OnCapture, and restores the application. Each step fills the shared FBitmap and usually the
 * Object rectangle. Bitmap() and CopyToClipboard read FBitmap later, so every capture overwrites
 * what they see. Interactive modes run the installed overlay runner through RunOverlay, and a
 * cancel there makes Frame return null.
 */
#include "capture/ZOVCapture.h"

#include <QPoint>
#include <QWidget>

#include "capture/CaptureForms.h"
#include "capture/PixelFormatFix.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/ScreenScale.h"

namespace {

// Copies Area of Source into Dest (sized to Area); what lies outside Source is black.
void CopyArea(const TBitmap& Source, const TRect& Area, TBitmap& Dest)
{
    // Negative widths or heights clamp to 0, giving an empty bitmap instead of a negative size.
    int32_t w = std::max(0, Area.Width()), h = std::max(0, Area.Height());
    DoPixelFormatFix(&Dest);
    Dest.SetSize(w, h);
    for (int32_t y = 0; y < h; y++) {
        auto* d = static_cast<uint32_t*>(Dest.ScanLine(y));
        int64_t sy = int64_t(Area.Top) + y;
        for (int32_t x = 0; x < w; x++) {
            int64_t sx = int64_t(Area.Left) + x;
            // The bounds test uses 64-bit coordinates so Area values near the int32 limits cannot
            // overflow.
            bool inside = sx >= 0 && sy >= 0 && sx < Source.Width() && sy < Source.Height();
            // The mask clears the top byte of each copied pixel. For Area.Left = -10, the first 10
            // columns fall outside Source and stay black.
            d[x] = inside ? static_cast<const uint32_t*>(Source.ScanLine(static_cast<int32_t>(sy)))[sx] & 0xFFFFFF : 0;
        }
    }
}

}  // namespace

bool CursorInsideEdges(int32_t X, int32_t Y, int32_t Width, int32_t Height)
{
    // For Width 1920, X passes only from 1 to 1903. The 64-bit subtraction keeps a tiny or
    // negative Width from overflowing, and any Width of 17 or less refuses every X.
    return X > 0 && Y > 0 && int64_t(X) < int64_t(Width) - 16 && int64_t(Y) < int64_t(Height) - 16;
}

ZADUDezizaDozudav::ZADUDezizaDozudav(QObject* AOwner) : TComponent(AOwner), FBitmap(std::make_unique<TBitmap>())
{
    // FBitmap exists and is 32-bit from construction, so Bitmap() can return it before any
    // capture.
    DoPixelFormatFix(FBitmap.get());
}

ZADUDezizaDozudav::~ZADUDezizaDozudav() = default;

void ZADUDezizaDozudav::DoCapture()
{
    // Fires only for a successful grab, while the application is still minimised.
    if (OnCapture)
        OnCapture(this);
}

void ZADUDezizaDozudav::CopyToClipboard()
{
    Clipboard()->Assign(*FBitmap);
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::Frame(const std::function<bool(IScreen& S)>& Grab)
{
    IScreen& s = Screen();
    // Minimize is read once, so the restore matches the minimise even if the property changes
    // during Grab.
    bool minimized = FMinimize;
    if (minimized)
        s.MinimizeApplication();
    std::unique_ptr<TBitmap> result;
    try {
        // The delay falls between minimising and the grab.
        s.Sleep(FDelay);
        if (Grab(s)) {
            result = std::make_unique<TBitmap>();
            // The copy is set to 32 bits both before and after Assign, so the returned bitmap
            // stays 32-bit whatever Assign leaves.
            DoPixelFormatFix(result.get());
            result->Assign(FBitmap.get());
            DoPixelFormatFix(result.get());
            if (FAuto)
                CopyToClipboard();
            DoCapture();
        }
    } catch (...) {
        // The application comes back even when the capture fails.
        if (minimized) {
            try {
                // A failing restore is swallowed so the grab's own exception is the one rethrown.
                s.RestoreApplication();
            } catch (...) {
            }
        }
        throw;
    }
    if (minimized)
        s.RestoreApplication();
    // Null when Grab returned false, which happens on an overlay cancel.
    return result;
}

TOverlayArgs ZADUDezizaDozudav::OverlayArgs(IScreen& S) const
{
    TOverlayArgs args;
    args.Screen = &S;
    args.ForceMonitorNum = FMonitorNum;
    args.ShowHint = FShowHint;
    // These come from CaptureSpecificSizeSelection and persist between calls.
    args.Width = FSpecificWidth;
    args.Height = FSpecificHeight;
    return args;
}

void ZADUDezizaDozudav::ReadForegroundRect(IScreen& S)
{
    // Screen coordinates; callers subtract the captured area's origin afterwards. A window at
    // (2000,100) on a monitor at (1920,0) ends at ObjectLeft 80 and ObjectTop 100.
    TRect r = S.WindowRect(S.ForegroundWindow());
    FObjectLeft = r.Left;
    FObjectTop = r.Top;
    FObjectWidth = r.Width();
    FObjectHeight = r.Height();
}

void ZADUDezizaDozudav::DrawCursor(IScreen& S, int32_t X, int32_t Y, bool EdgeRule, int32_t Size)
{
    // The edge rule measures FBitmap, so this must run after the grab has sized it.
    if (EdgeRule && !CursorInsideEdges(X, Y, FBitmap->Width(), FBitmap->Height()))
        return;
    TCursorImage cursor;
    // If no cursor image is available, the picture is left without one.
    if (!S.CursorImage(cursor))
        return;
    // The image's top-left sits at X - XHot, so the hot spot lands on (X, Y).
    DrawCursorImage(*FBitmap, X - cursor.XHot, Y - cursor.YHot, cursor, Size, Size);
}

void ZADUDezizaDozudav::GrabMonitor(IScreen& S, bool WithCursor)
{
    ReadForegroundRect(S);
    TPoint cursor = S.CursorPos();
    std::vector<TMonitor> monitors = S.Monitors();
    int32_t index = ChooseMonitor(monitors, FMonitorNum, cursor);
    // With no monitor chosen, an empty rectangle at the origin is grabbed.
    TRect monitor = index < 0 ? TRect{} : monitors[static_cast<size_t>(index)].BoundsRect;
    FObjectLeft -= monitor.Left;
    FObjectTop -= monitor.Top;
    S.Grab(monitor, *FBitmap);
    if (WithCursor)
        DrawCursor(S, cursor.X - monitor.Left, cursor.Y - monitor.Top, true);
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::SpeedCaptureDesktop()
{
    return Frame([this](IScreen& s) {
        GrabMonitor(s, FShowCursor);
        return true;
    });
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CaptureDesktop()
{
    return Frame([this](IScreen& s) {
        if (!FShowCursor) {
            GrabMonitor(s, false);
            return true;
        }
        // The user places the cursor on a frozen picture of the monitor.
        ReadForegroundRect(s);
        // The user clicks on the overlay's frozen picture.
        TOverlayOutcome outcome;
        if (!RunOverlay(s, TOverlayType::Desktop, outcome) || !outcome.Picture)
            return false;
        // This is a second delay after the overlay closes.
        s.Sleep(FDelay);
        const TRect& monitor = outcome.Monitor;
        FObjectLeft -= monitor.Left;
        FObjectTop -= monitor.Top;
        // The crop starts at (0,0) because the overlay picture is already monitor-relative.
        CopyArea(*outcome.Picture, TRect{0, 0, monitor.Width(), monitor.Height()}, *FBitmap);
        // The cursor is read after the click, and the edge rule is skipped.
        TPoint cursor = s.CursorPos();
        DrawCursor(s, cursor.X - monitor.Left, cursor.Y - monitor.Top, false);
        return true;
    });
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CaptureWholeDesktop()
{
    return Frame([this](IScreen& s) {
        ReadForegroundRect(s);
        TRect desktop = s.DesktopRect();
        // The virtual desktop can start at negative coordinates. With Left -1920, a window at
        // -1800 gives ObjectLeft 120.
        FObjectLeft -= desktop.Left;
        FObjectTop -= desktop.Top;
        TPoint cursor = s.CursorPos();
        s.Grab(desktop, *FBitmap);
        if (FShowCursor)
            DrawCursor(s, cursor.X - desktop.Left, cursor.Y - desktop.Top, true);
        return true;
    });
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CaptureActiveWindow()
{
    return Frame([this](IScreen& s) {
        // The Object rectangle is left unchanged here.
        TRect r = s.WindowRect(s.ForegroundWindow());
        s.Grab(r, *FBitmap);
        if (FShowCursor) {
            TPoint cursor = s.CursorPos();
            // Drawn at size 32 with no edge rule.
            DrawCursor(s, cursor.X - r.Left, cursor.Y - r.Top, false, 32);
        }
        return true;
    });
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CaptureObject()
{
    return Frame([this](IScreen& s) {
        TOverlayOutcome outcome;
        if (!RunOverlay(s, TOverlayType::Object, outcome) || !outcome.Picture)
            return false;
        // The overlay must be off the screen before the window under the
        // cursor is looked for.
        s.Flush();
        TPoint cursor = s.CursorPos();
        TWindowHandle window = s.WindowFromPoint(cursor);
        // With no window under the cursor, the whole desktop rectangle is used. It is shifted into
        // the monitor picture's coordinates, and any part outside that picture turns black.
        TRect r = window ? s.WindowRect(window) : s.DesktopRect();
        const TRect& monitor = outcome.Monitor;
        CopyArea(*outcome.Picture,
                 TRect{r.Left - monitor.Left, r.Top - monitor.Top, r.Right - monitor.Left, r.Bottom - monitor.Top},
                 *FBitmap);
        return true;
    });
}

bool ZADUDezizaDozudav::RunOverlay(IScreen& S, TOverlayType Type, TOverlayOutcome& Outcome)
{
    const TOverlayRunner& run = CaptureOverlayRunner();
    // Returns false when no runner is installed.
    return run && run(Type, OverlayArgs(S), Outcome);
}

bool ZADUDezizaDozudav::TakeOverlayPicture(IScreen& S, TOverlayType Type, TOverlayOutcome& Outcome)
{
    if (!RunOverlay(S, Type, Outcome))
        return false;
    FBitmap->Assign(Outcome.Picture.get());
    DoPixelFormatFix(FBitmap.get());
    return true;
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CaptureSelection()
{
    return Frame([this](IScreen& s) {
        ReadForegroundRect(s);
        TOverlayOutcome outcome;
        if (!TakeOverlayPicture(s, TOverlayType::Rect, outcome))
            return false;
        // The offset is the selection's screen origin. With the monitor at 1920, the selection at
        // 100 and the window at 2100, ObjectLeft becomes 80.
        FObjectLeft -= outcome.Monitor.Left + outcome.Selection.Left;
        FObjectTop -= outcome.Monitor.Top + outcome.Selection.Top;
        return true;
    });
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CapturePolygon()
{
    return Frame([this](IScreen& s) {
        TOverlayOutcome outcome;
        return TakeOverlayPicture(s, TOverlayType::Freehand, outcome);
    });
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CaptureIcon()
{
    return Frame([this](IScreen& s) {
        TOverlayOutcome outcome;
        return TakeOverlayPicture(s, TOverlayType::Icon, outcome);
    });
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CaptureSpecificSizeSelection(int32_t Width, int32_t Height)
{
    // These are stored before Frame so that OverlayArgs passes them to the overlay.
    FSpecificWidth = Width;
    FSpecificHeight = Height;
    return Frame([this](IScreen& s) {
        TOverlayOutcome outcome;
        return TakeOverlayPicture(s, TOverlayType::SpecificRect, outcome);
    });
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CaptureObjectByHWND(TWindowHandle Window)
{
    return Frame([this, Window](IScreen& s) {
        // The screen pixels within the window's rectangle are grabbed, so anything in front of the
        // window is included.
        s.Grab(s.WindowRect(Window), *FBitmap);
        return true;
    });
}

std::unique_ptr<TBitmap> ZADUDezizaDozudav::CaptureObjectByTControlp(QWidget* Control)
{
    // A null control returns nothing, without minimising or firing events.
    if (!Control)
        return nullptr;
    // The control's logical global corner is converted to device pixels before the window lookup.
    return CaptureObjectByHWND(Screen().WindowFromPoint(LogicalToDevice(Control->mapToGlobal(QPointF(0, 0)))));
}
