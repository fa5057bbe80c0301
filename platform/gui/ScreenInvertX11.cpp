/*
 * Every drawing here goes through an X graphics context on the root window whose function is
 * GXinvert, with IncludeInferiors so that it reaches over child windows, so each pixel it touches
 * flips and the same drawing done twice restores the screen. Both entry points run their drawing
 * inside WithInvertGC, which makes the context, runs the drawing, frees the context and syncs with
 * the server before returning. Without Qt's X11 display nothing is drawn and the result is false.
 */
#include "platform/gui/ScreenInvert.h"

#include <QGuiApplication>

#include <algorithm>

#define Screen XlibScreen
#include <X11/Xlib.h>
#undef Screen

namespace {

Display* QtDisplay()
{
    // No application object, or a Qt platform other than X11, gives no native interface and so a
    // null display.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// An inverting graphics context on the root window that draws over its children.
template <typename Draw>
bool WithInvertGC(Draw DrawWith)
{
    Display* d = QtDisplay();
    if (!d)
        return false;
    XGCValues values{};
    values.function = GXinvert;
    values.subwindow_mode = IncludeInferiors;
    // Every bit plane of each pixel is inverted, not only some of its channels.
    values.plane_mask = AllPlanes;
    Window root = DefaultRootWindow(d);
    GC gc = XCreateGC(d, root, GCFunction | GCSubwindowMode | GCPlaneMask, &values);
    DrawWith(d, root, gc);
    XFreeGC(d, gc);
    // Waits until the server has drawn, so the inversion is on screen when the call returns.
    XSync(d, False);
    return true;
}

}  // namespace

bool InvertScreenRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    // Corners may come in either order; after the swaps Left <= Right and Top <= Bottom.
    if (Left > Right)
        std::swap(Left, Right);
    if (Top > Bottom)
        std::swap(Top, Bottom);
    return WithInvertGC([&](Display* d, Window root, GC gc) {
        // A rectangle of zero width or height draws nothing but still returns true; X rectangle
        // sizes are 16-bit unsigned, hence the cap at 65535.
        if (Right > Left && Bottom > Top)
            XFillRectangle(d, root, gc, Left, Top, static_cast<unsigned>(std::min(Right - Left, 65535)),
                           static_cast<unsigned>(std::min(Bottom - Top, 65535)));
    });
}

bool InvertScreenPoints(const std::vector<TPoint>& Points)
{
    // A point listed twice is inverted twice and so shows unchanged.
    return WithInvertGC([&](Display* d, Window root, GC gc) {
        std::vector<XPoint> batch;
        for (const TPoint& p : Points) {
            // X coordinates are 16 bits; points beyond them are off every screen.
            if (p.X < -32768 || p.X > 32767 || p.Y < -32768 || p.Y > 32767)
                continue;
            batch.push_back(XPoint{static_cast<short>(p.X), static_cast<short>(p.Y)});
            // Points go out in batches of at most 4096, so that no single request grows with the
            // size of the list.
            if (batch.size() == 4096) {
                XDrawPoints(d, root, gc, batch.data(), static_cast<int>(batch.size()), CoordModeOrigin);
                batch.clear();
            }
        }
        if (!batch.empty())
            XDrawPoints(d, root, gc, batch.data(), static_cast<int>(batch.size()), CoordModeOrigin);
    });
}
