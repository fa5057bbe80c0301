// The screen as the capture code sees it: grabbing pixels of the desktop,
// the monitors, the mouse cursor, the foreground window and the window under
// a point, and minimising the application around a capture. Everything goes
// through IScreen so that the capture logic can run against a scripted screen
// without a display; the X11 implementation is the one the program uses.
// Every point and rectangle here is in device pixels of the desktop, whatever
// scale factor Qt's windows use (ScreenScale.h converts).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"

DC_EXCEPTION_KIND(EScreenError, Exception)

// A top-level window of the display (an X window id); 0 is none.
using TWindowHandle = uint64_t;

struct TMonitor {
    TRect BoundsRect;  // in desktop coordinates
    bool Primary = false;

    int32_t Left() const { return BoundsRect.Left; }
    int32_t Top() const { return BoundsRect.Top; }
    int32_t Width() const { return BoundsRect.Width(); }
    int32_t Height() const { return BoundsRect.Height(); }
};

// The mouse cursor's picture: Width x Height pixels, top row first, each a
// premultiplied ARGB value (alpha in the top byte), the hot spot inside it
// and the pointer's position on the desktop when it was read.
struct TCursorImage {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t XHot = 0;
    int32_t YHot = 0;
    TPoint Position;
    std::vector<uint32_t> Pixels;
};

class IScreen {
public:
    virtual ~IScreen() = default;

    // Dest becomes a pf32bit bitmap of Area's size holding the screen's pixels
    // there (the fourth byte 0); parts outside the screen are black.
    virtual void Grab(const TRect& Area, TBitmap& Dest) = 0;

    // The monitors in the system's order (never empty) and the virtual
    // desktop that holds them all.
    virtual std::vector<TMonitor> Monitors() = 0;
    virtual TRect DesktopRect() = 0;

    virtual TPoint CursorPos() = 0;
    // False when the cursor's picture cannot be read.
    virtual bool CursorImage(TCursorImage& Image) = 0;

    // The active window (0 when there is none) and a window's rectangle on
    // the desktop with the window manager's frame (without a window manager,
    // the window's own rectangle).
    virtual TWindowHandle ForegroundWindow() = 0;
    virtual TRect WindowRect(TWindowHandle Window) = 0;
    // The window's own area on the desktop, without the frame; a screen
    // that knows no frames gives WindowRect.
    virtual TRect ClientRect(TWindowHandle Window) { return WindowRect(Window); }
    // The window manager shows the window maximised.
    virtual bool IsMaximized(TWindowHandle /*Window*/) { return false; }
    // The top-level window shown at a desktop point (0 for the bare desktop).
    virtual TWindowHandle WindowFromPoint(TPoint P) = 0;

    // Minimises the application's visible windows; restores those that the
    // last MinimizeApplication minimised or found minimised (also hidden in
    // the tray), so the application comes back even when it started there.
    virtual void MinimizeApplication() = 0;
    virtual void RestoreApplication() = 0;

    // Sends what is queued to the display and waits until it has handled it,
    // so that windows just hidden or shown are gone or there on the screen.
    virtual void Flush() = 0;
    // Blocks for Milliseconds (the display is flushed first).
    virtual void Sleep(int32_t Milliseconds) = 0;
};

// The screen in use: the one set by SetScreen, else the X11 screen of the
// running application (EScreenError when the application has no X display).
IScreen& Screen();
// Replaces the screen in use (tests); nullptr goes back to the X11 screen.
// Returns the one set before (nullptr for the X11 screen).
IScreen* SetScreen(IScreen* Value);

// The X11 screen on a display; the display is Qt's when nullptr.
std::unique_ptr<IScreen> CreateX11Screen(void* XDisplay = nullptr);

// The monitor a capture takes: monitor Index when it exists, otherwise the
// monitor nearest P (the one holding it, else the one at the least distance).
int32_t ChooseMonitor(const std::vector<TMonitor>& Monitors, int32_t Index, TPoint P);
TMonitor MonitorNearest(const std::vector<TMonitor>& Monitors, TPoint P);
// The smallest rectangle that holds every monitor (empty for none).
TRect MonitorsUnion(const std::vector<TMonitor>& Monitors);

// Draws the cursor picture with its top-left at (X, Y), stretched to
// Width x Height (0 for its own size), over what Dest shows; clipped to Dest.
// Dest is pf32bit.
void DrawCursorImage(TBitmap& Dest, int32_t X, int32_t Y, const TCursorImage& Image, int32_t Width = 0,
                     int32_t Height = 0);
