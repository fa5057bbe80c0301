// The component's screen grab: the desktop, the foreground window or its
// client area through the screen layer the capture component uses too.
#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/core/iebitmap.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/io/vivezuzio.h"
#include "platform/gui/Cursors.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Screen.h"

namespace {

// The area to read and where the pointer's hot spot lands in it; false when
// there is nothing to grab.
bool SourceArea(IScreen& S, TIECSSource Source, TRect& Area)
{
    if (Source == iecsScreen) {
        Area = S.DesktopRect();
        return Area.Width() > 0 && Area.Height() > 0;
    }
    const TWindowHandle w = S.ForegroundWindow();
    if (w == 0)
        return false;
    if (Source == iecsForegroundWindowClient) {
        Area = S.ClientRect(w);
    } else {
        Area = S.WindowRect(w);
        // A maximised window's frame reaches past the desktop's left and
        // top edges; that part is not shown, so it is not taken.
        if (S.IsMaximized(w)) {
            const TRect desktop = S.DesktopRect();
            Area.Left = std::max(Area.Left, desktop.Left);
            Area.Top = std::max(Area.Top, desktop.Top);
        }
    }
    return Area.Width() > 0 && Area.Height() > 0;
}

} // namespace

void TVivezUzIO::CaptureFromScreen(TIECSSource Source, int32_t MouseCursor)
{
    if (StartedAsync(ieCaptureFromScreen, [this, Source, MouseCursor] { CaptureFromScreen(Source, MouseCursor); }))
        return;
    if (!MakeConsistentBitmap({})) {
        DoFinishWork();
        return;
    }
    TBitmap grab;
    bool grabbed = false;
    try {
        IScreen& s = Screen();
        TRect area;
        if (SourceArea(s, Source, area)) {
            s.Grab(area, grab);
            TCursorImage cursor;
            if (MouseCursor != crNone && s.CursorImage(cursor)) {
                const TPoint p = s.CursorPos();
                DrawCursorImage(grab, p.X - area.Left - cursor.XHot, p.Y - area.Top - cursor.YHot, cursor);
            }
            grabbed = true;
        }
    } catch (const EScreenError&) {
        // No display, or the screen cannot be read: the image stays.
        grabbed = false;
    }
    if (grabbed) {
        const int32_t w = grab.Width(), h = grab.Height();
        FIEBitmap->Allocate(w, h, ie24RGB);
        for (int32_t y = 0; y < h; ++y) {
            const auto* src = static_cast<const uint8_t*>(std::as_const(grab).ScanLine(y));
            auto* dst = static_cast<uint8_t*>(FIEBitmap->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x, src += 4, dst += 3)
                std::memcpy(dst, src, 3);
        }
        FParams->SetDpiX(gSystemDPIX);
        FParams->SetDpiY(gSystemDPIY);
        Update();
    }
    DoFinishWork();
}
