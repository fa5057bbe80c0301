// The window manager's client list (EWMH) read through Qt's X11 display.
#include "platform/gui/TopLevelWindows.h"

#include <QGuiApplication>

#include <algorithm>

// Xlib's macros (None, Bool, Status ...) would clash with Qt's names.
#define Screen XlibScreen
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Screen

namespace {

// A client list longer than this is taken as bogus.
constexpr long kMaxWindows = 65536;

Display* QtDisplay()
{
    // The pointer is null without an application object, or when Qt is not running on X11.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Window vanishing while it is read must not end the program: errors are
// counted, not fatal.
class TErrorTrap {
public:
    explicit TErrorTrap(Display* D) : FDisplay(D)
    {
        // Syncing first delivers errors from earlier requests to the previous handler, so they are
        // not counted here.
        XSync(FDisplay, False);
        gErrors = 0;
        // The handler is process-wide and the count is a single static, so traps must not overlap.
        FOld = XSetErrorHandler(&Handler);
    }
    ~TErrorTrap()
    {
        XSync(FDisplay, False);
        // This sync collects errors caused by requests made under the trap before the old handler
        // is put back.
        XSetErrorHandler(FOld);
    }

private:
    static int Handler(Display*, XErrorEvent*)
    {
        gErrors++;
        return 0;
    }
    static inline int gErrors = 0;
    Display* FDisplay;
    XErrorHandler FOld;
};

// A property as raw items; empty when missing or of another type or format.
std::vector<unsigned char> Property(Display* D, Window W, const char* Name, Atom Type, int Format,
                                    unsigned long& Count)
{
    Count = 0;
    std::vector<unsigned char> bytes;
    // With only_if_exists set to True, an atom that was never interned gives 0; no window can
    // carry that property, so it counts as missing.
    Atom property = XInternAtom(D, Name, True);
    if (property == 0)
        return bytes;
    Atom actualType = 0;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // At most kMaxWindows items are read. A property of another type comes back without data, and
    // one of another format is rejected by the check below, so Count is zeroed in both cases.
    if (XGetWindowProperty(D, W, property, 0, kMaxWindows, False, Type, &actualType, &format, &Count, &after,
                           &data) == Success &&
        data && actualType == Type && format == Format) {
        // Format 32 comes as longs, 8 as bytes.
        size_t size = Format == 32 ? Count * sizeof(long) : Count;
        bytes.assign(data, data + size);
    } else {
        Count = 0;
    }
    if (data)
        XFree(data);
    return bytes;
}

std::vector<unsigned long> Longs(Display* D, Window W, const char* Name, Atom Type)
{
    unsigned long count = 0;
    std::vector<unsigned char> bytes = Property(D, W, Name, Type, 32, count);
    std::vector<unsigned long> values(count);
    if (count)
        std::copy_n(reinterpret_cast<const unsigned long*>(bytes.data()), count, values.data());
    return values;
}

std::string Title(Display* D, Window W)
{
    unsigned long count = 0;
    // False here because the atom is needed as the requested type even if no client has interned
    // it yet.
    Atom utf8 = XInternAtom(D, "UTF8_STRING", False);
    std::vector<unsigned char> name = Property(D, W, "_NET_WM_NAME", utf8, 8, count);
    if (!name.empty())
        return std::string(name.begin(), name.end());
    // This falls back to the older WM_NAME of type STRING, whose bytes are returned unconverted.
    name = Property(D, W, "WM_NAME", XA_STRING, 8, count);
    return std::string(name.begin(), name.end());
}

}  // namespace

std::vector<TTopLevelWindow> TopLevelWindows()
{
    std::vector<TTopLevelWindow> windows;
    Display* d = QtDisplay();
    if (!d)
        return windows;
    // The trap covers every request below, so a window that closes between reading the list and
    // reading its properties yields empty fields instead of ending the program.
    TErrorTrap trap(d);
    Window root = DefaultRootWindow(d);
    // This is 0 when no client has interned the atom; the hidden != 0 test then leaves Minimized
    // false.
    Atom hidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", True);
    for (unsigned long w : Longs(d, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        TTopLevelWindow info;
        info.Handle = w;
        XClassHint hint{};
        if (XGetClassHint(d, w, &hint)) {
            info.InstanceName = hint.res_name ? hint.res_name : "";
            info.ClassName = hint.res_class ? hint.res_class : "";
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        }
        info.Title = Title(d, w);
        Window owner = 0;
        // A window marked transient for the root is treated as having no owner.
        if (XGetTransientForHint(d, w, &owner) && owner != root)
            info.Owner = owner;
        for (unsigned long state : Longs(d, w, "_NET_WM_STATE", XA_ATOM))
            info.Minimized = info.Minimized || (hidden != 0 && state == hidden);
        windows.push_back(std::move(info));
    }
    return windows;
}

bool ActivateTopLevelWindow(TWindowHandle Window)
{
    Display* d = QtDisplay();
    if (!d || Window == 0)
        return false;
    TErrorTrap trap(d);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window;
    // Following EWMH, the message goes to the root with the redirect mask so the window manager,
    // not the window, handles it.
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // asked for by the user, through a pager
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // The window is also mapped and raised directly. XFlush only sends the requests, so true means
    // the requests were sent, not that the window was activated.
    XMapRaised(d, Window);
    XFlush(d);
    return true;
}
