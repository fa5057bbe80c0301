// The screen layer on an X11 display, reached through Qt's native interface:
// grabs of the root window (MIT-SHM when the server offers it), the cursor
// picture from XFixes, the active window and its frame from the window
// manager's EWMH properties.
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/gui/Controls.h"
#include "platform/gui/Screen.h"
#include "platform/gui/ScreenScale.h"

// Xlib's macros (None, Bool, Status ...) would clash with Qt's names, so its
// headers come after Qt's; its Screen type is renamed, as our Screen() is a function.
#define Screen XlibScreen
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#undef Screen

namespace {

// Catches the X errors of the requests made between its creation and Failed();
// a window that vanishes while we read it must not end the program.
class TXErrorTrap {
public:
    explicit TXErrorTrap(Display* D) : FDisplay(D)
    {
        XSync(FDisplay, False);
        gError = false;
        FOld = XSetErrorHandler(&Handler);
    }
    ~TXErrorTrap() { XSetErrorHandler(FOld); }
    bool Failed()
    {
        XSync(FDisplay, False);
        return gError;
    }

private:
    static int Handler(Display*, XErrorEvent*)
    {
        gError = true;
        return 0;
    }
    static inline bool gError = false;
    Display* FDisplay;
    XErrorHandler FOld;
};

// Cursors and images larger than this are refused as implausible.
constexpr int64_t kMaxCursorPixels = 1024 * 1024;

class TX11Screen : public IScreen {
public:
    explicit TX11Screen(Display* D) : FDisplay(D), FRoot(DefaultRootWindow(D))
    {
        int major = 0, minor = 0;
        Bool pixmaps = False;
        FHasShm = XShmQueryExtension(FDisplay) && XShmQueryVersion(FDisplay, &major, &minor, &pixmaps);
        int event = 0, error = 0;
        FHasFixes = XFixesQueryExtension(FDisplay, &event, &error);
    }
    // The display may be closed already (the screen outlives the application
    // object): only the local side is released; the server lets go of the
    // segment when the connection ends.
    ~TX11Screen() override
    {
        if (FShmImage) {
            shmdt(FShmInfo.shmaddr);
            FShmImage->data = nullptr;
            XDestroyImage(FShmImage);
        }
    }

    void Grab(const TRect& Area, TBitmap& Dest) override
    {
        int32_t w = std::max(0, Area.Width()), h = std::max(0, Area.Height());
        Dest.SetPixelFormat(pf32bit);
        Dest.SetSize(w, h);
        if (w == 0 || h == 0)
            return;
        XWindowAttributes root{};
        if (!XGetWindowAttributes(FDisplay, FRoot, &root)) {
            FillBlack(Dest);
            throw EScreenError("The screen cannot be read.");
        }
        // Only the part that lies on the root window can be read; the rest
        // is black.
        int64_t x1 = std::max<int64_t>(Area.Left, 0), y1 = std::max<int64_t>(Area.Top, 0);
        int64_t x2 = std::min<int64_t>(int64_t(Area.Left) + w, root.width);
        int64_t y2 = std::min<int64_t>(int64_t(Area.Top) + h, root.height);
        if (x1 != Area.Left || y1 != Area.Top || x2 != int64_t(Area.Left) + w || y2 != int64_t(Area.Top) + h)
            FillBlack(Dest);
        if (x1 >= x2 || y1 >= y2)
            return;
        int32_t gw = static_cast<int32_t>(x2 - x1), gh = static_cast<int32_t>(y2 - y1);
        int32_t dx = static_cast<int32_t>(x1 - Area.Left), dy = static_cast<int32_t>(y1 - Area.Top);

        XImage* image = nullptr;
        bool shm = false;
        if (FHasShm && PrepareShm(root.visual, root.depth, gw, gh)) {
            // The shared image is as large as the largest grab so far; a
            // smaller grab reads into its top-left part.
            FShmImage->width = gw;
            FShmImage->height = gh;
            int pad = FShmImage->bitmap_pad > 0 ? FShmImage->bitmap_pad : 32;
            FShmImage->bytes_per_line = static_cast<int>((int64_t(gw) * FShmImage->bits_per_pixel + pad - 1) / pad * pad / 8);
            TXErrorTrap trap(FDisplay);
            Bool ok = XShmGetImage(FDisplay, FRoot, FShmImage, static_cast<int>(x1), static_cast<int>(y1), AllPlanes);
            if (ok && !trap.Failed()) {
                image = FShmImage;
                shm = true;
            }
        }
        if (!image) {
            TXErrorTrap trap(FDisplay);
            image = XGetImage(FDisplay, FRoot, static_cast<int>(x1), static_cast<int>(y1), static_cast<unsigned>(gw),
                              static_cast<unsigned>(gh), AllPlanes, ZPixmap);
            if (trap.Failed() && image) {
                XDestroyImage(image);
                image = nullptr;
            }
        }
        if (!image) {
            FillBlack(Dest);
            throw EScreenError("The screen cannot be read.");
        }
        CopyImage(image, Dest, dx, dy, gw, gh);
        if (!shm)
            XDestroyImage(image);
    }

    std::vector<TMonitor> Monitors() override
    {
        std::vector<TMonitor> result;
        XWindowAttributes root{};
        const bool haveRoot = XGetWindowAttributes(FDisplay, FRoot, &root);
        QScreen* primary = QGuiApplication::primaryScreen();
        for (QScreen* s : QGuiApplication::screens()) {
            // In device pixels, as grabs are. A scaled size rounded back may
            // overshoot by a pixel; the root window is the desktop's true edge.
            TRect r = DeviceRectOf(s);
            if (haveRoot) {
                r.Right = std::min(r.Right, root.width);
                r.Bottom = std::min(r.Bottom, root.height);
            }
            result.push_back(TMonitor{r, s == primary});
        }
        if (result.empty())
            result.push_back(TMonitor{haveRoot ? TRect{0, 0, root.width, root.height} : TRect{0, 0, 0, 0}, true});
        return result;
    }

    TRect DesktopRect() override { return MonitorsUnion(Monitors()); }

    TPoint CursorPos() override
    {
        Window rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(FDisplay, FRoot, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask))
            return TPoint{};
        return TPoint{rx, ry};
    }

    bool CursorImage(TCursorImage& Image) override
    {
        if (!FHasFixes)
            return false;
        XFixesCursorImage* c = XFixesGetCursorImage(FDisplay);
        if (!c)
            return false;
        bool ok = c->width > 0 && c->height > 0 && int64_t(c->width) * c->height <= kMaxCursorPixels && c->pixels;
        if (ok) {
            Image.Width = c->width;
            Image.Height = c->height;
            Image.XHot = c->xhot;
            Image.YHot = c->yhot;
            Image.Position = TPoint{c->x, c->y};
            // Each unsigned long holds one 32-bit ARGB value.
            size_t n = size_t(c->width) * c->height;
            Image.Pixels.resize(n);
            for (size_t i = 0; i < n; i++)
                Image.Pixels[i] = static_cast<uint32_t>(c->pixels[i]);
        }
        XFree(c);
        return ok;
    }

    TWindowHandle ForegroundWindow() override
    {
        std::vector<unsigned long> active = WindowProperty(FRoot, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (!active.empty() && active[0] != 0)
            return active[0];
        if (HasWindowManager())
            return 0;
        // No window manager: the window with the keyboard focus, as the
        // top-level window that holds it.
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(FDisplay, &focus, &revert);
        if (focus == 0 || focus == PointerRoot || focus == FRoot)
            return 0;
        return TopLevelOf(focus);
    }

    TRect WindowRect(TWindowHandle Window) override
    {
        if (Window == 0)
            return TRect{};
        TXErrorTrap trap(FDisplay);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(FDisplay, Window, &a) || trap.Failed())
            return TRect{};
        int x = 0, y = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(FDisplay, Window, FRoot, 0, 0, &x, &y, &child) || trap.Failed())
            return TRect{};
        // The outer edge of the window's own border.
        TRect r{x - a.border_width, y - a.border_width, x + a.width + a.border_width, y + a.height + a.border_width};
        std::vector<unsigned long> extents = WindowProperty(Window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (extents.size() >= 4) {
            // left, right, top, bottom; bounded so that a bogus value cannot overflow.
            auto e = [&](size_t i) { return static_cast<int32_t>(std::min<unsigned long>(extents[i], 65535)); };
            r = TRect{r.Left - e(0), r.Top - e(2), r.Right + e(1), r.Bottom + e(3)};
        }
        return r;
    }

    TRect ClientRect(TWindowHandle Window) override
    {
        if (Window == 0)
            return TRect{};
        TXErrorTrap trap(FDisplay);
        XWindowAttributes a{};
        int x = 0, y = 0;
        ::Window child = 0;
        if (!XGetWindowAttributes(FDisplay, Window, &a) || trap.Failed() ||
            !XTranslateCoordinates(FDisplay, Window, FRoot, 0, 0, &x, &y, &child) || trap.Failed())
            return TRect{};
        return TRect{x, y, x + a.width, y + a.height};
    }

    bool IsMaximized(TWindowHandle Window) override
    {
        if (Window == 0)
            return false;
        Atom vert = XInternAtom(FDisplay, "_NET_WM_STATE_MAXIMIZED_VERT", True);
        Atom horz = XInternAtom(FDisplay, "_NET_WM_STATE_MAXIMIZED_HORZ", True);
        bool v = false, h = false;
        for (unsigned long state : WindowProperty(Window, "_NET_WM_STATE", XA_ATOM)) {
            v = v || (vert != 0 && state == vert);
            h = h || (horz != 0 && state == horz);
        }
        return v && h;
    }

    TWindowHandle WindowFromPoint(TPoint P) override
    {
        TXErrorTrap trap(FDisplay);
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(FDisplay, FRoot, &rootReturn, &parent, &children, &count))
            return 0;
        TWindowHandle found = 0;
        // Children come bottom first: the last one holding P is on top.
        for (unsigned int i = count; i-- > 0 && !found;) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(FDisplay, children[i], &a))
                continue;
            if (a.map_state != IsViewable || a.c_class != InputOutput)
                continue;
            int64_t w = a.width + 2 * a.border_width, h = a.height + 2 * a.border_width;
            if (P.X >= a.x && P.X < a.x + w && P.Y >= a.y && P.Y < a.y + h)
                found = children[i];
        }
        if (children)
            XFree(children);
        return trap.Failed() && found && !StillThere(found) ? 0 : found;
    }

    void MinimizeApplication() override
    {
        FMinimized.clear();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            Qt::WindowType type = w->windowType();
            if (type != Qt::Window && type != Qt::Dialog)
                continue;
            // A window minimised already, hidden ones included (in the tray),
            // is part of the minimised application and comes back with it.
            if (IsFormMinimized(w)) {
                FMinimized.push_back({QPointer<QWidget>(w), w->windowState()});
                continue;
            }
            if (!w->isVisible())
                continue;
            FMinimized.push_back({QPointer<QWidget>(w), w->windowState()});
            w->showMinimized();
        }
        Flush();
    }

    void RestoreApplication() override
    {
        for (auto& [w, state] : FMinimized) {
            if (!w)
                continue;
            // Minimised windows the tray hid need their hints set to normal
            // before they are mapped again.
            SetFormWindowState(w, state & ~Qt::WindowMinimized);
            w->show();
        }
        FMinimized.clear();
        Flush();
    }

    void Flush() override { XSync(FDisplay, False); }

    void Sleep(int32_t Milliseconds) override
    {
        Flush();
        if (Milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
    }

private:
    static void FillBlack(TBitmap& Dest)
    {
        for (int32_t y = 0; y < Dest.Height(); y++)
            std::memset(Dest.ScanLine(y), 0, static_cast<size_t>(Dest.Width()) * 4);
    }

    // Rows of an image into Dest at (DX, DY), as 0x00RRGGBB.
    static void CopyImage(XImage* Image, TBitmap& Dest, int32_t DX, int32_t DY, int32_t W, int32_t H)
    {
        bool direct = Image->bits_per_pixel == 32 && Image->red_mask == 0xFF0000 && Image->green_mask == 0xFF00 &&
                      Image->blue_mask == 0xFF && Image->byte_order == LSBFirst;
        if (direct) {
            for (int32_t y = 0; y < H; y++) {
                auto* s = reinterpret_cast<const uint32_t*>(Image->data + int64_t(y) * Image->bytes_per_line);
                uint32_t* d = static_cast<uint32_t*>(Dest.ScanLine(DY + y)) + DX;
                for (int32_t x = 0; x < W; x++)
                    d[x] = s[x] & 0xFFFFFF;
            }
            return;
        }
        // Any other visual: each channel scaled from its mask to 8 bits.
        auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
            if (!mask)
                return 0;
            int shift = __builtin_ctzl(mask);
            unsigned long max = mask >> shift;
            return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
        };
        for (int32_t y = 0; y < H; y++) {
            uint32_t* d = static_cast<uint32_t*>(Dest.ScanLine(DY + y)) + DX;
            for (int32_t x = 0; x < W; x++) {
                unsigned long p = XGetPixel(Image, x, y);
                d[x] = channel(p, Image->red_mask) << 16 | channel(p, Image->green_mask) << 8 |
                       channel(p, Image->blue_mask);
            }
        }
    }

    bool PrepareShm(Visual* V, int Depth, int32_t W, int32_t H)
    {
        // Rows of W pixels padded as the server pads them, H of them.
        int64_t needed = (int64_t(W) * 32 + 31) / 32 * 4 * H;
        if (FShmImage && FShmVisual == V && FShmDepth == Depth && FShmBytes >= needed)
            return true;
        ReleaseShm();
        XImage* image = XShmCreateImage(FDisplay, V, static_cast<unsigned>(Depth), ZPixmap, nullptr, &FShmInfo,
                                        static_cast<unsigned>(W), static_cast<unsigned>(H));
        if (!image)
            return false;
        size_t bytes = size_t(image->bytes_per_line) * static_cast<size_t>(image->height);
        FShmInfo.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (FShmInfo.shmid < 0) {
            XDestroyImage(image);
            FHasShm = false;
            return false;
        }
        FShmInfo.shmaddr = image->data = static_cast<char*>(shmat(FShmInfo.shmid, nullptr, 0));
        FShmInfo.readOnly = False;
        bool attached = false;
        if (FShmInfo.shmaddr != reinterpret_cast<char*>(-1)) {
            TXErrorTrap trap(FDisplay);
            attached = XShmAttach(FDisplay, &FShmInfo) && !trap.Failed();
        }
        // Marked for removal now, so the segment goes with the process whatever happens.
        shmctl(FShmInfo.shmid, IPC_RMID, nullptr);
        if (!attached) {
            // A server on another machine cannot share memory with us.
            if (FShmInfo.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(FShmInfo.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            FHasShm = false;
            return false;
        }
        FShmImage = image;
        FShmVisual = V;
        FShmDepth = Depth;
        FShmBytes = static_cast<int64_t>(bytes);
        return true;
    }

    void ReleaseShm()
    {
        if (!FShmImage)
            return;
        XShmDetach(FDisplay, &FShmInfo);
        XSync(FDisplay, False);
        shmdt(FShmInfo.shmaddr);
        FShmImage->data = nullptr;
        XDestroyImage(FShmImage);
        FShmImage = nullptr;
    }

    std::vector<unsigned long> WindowProperty(::Window W, const char* Name, Atom Type)
    {
        std::vector<unsigned long> values;
        Atom property = XInternAtom(FDisplay, Name, True);
        if (property == 0)
            return values;
        TXErrorTrap trap(FDisplay);
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int status = XGetWindowProperty(FDisplay, W, property, 0, 16, False, Type, &actualType, &format, &count,
                                        &after, &data);
        if (status == Success && !trap.Failed() && data && actualType == Type && format == 32) {
            // Format 32 comes as an array of longs.
            auto* longs = reinterpret_cast<unsigned long*>(data);
            values.assign(longs, longs + std::min<unsigned long>(count, 16));
        }
        if (data)
            XFree(data);
        return values;
    }

    bool HasWindowManager()
    {
        std::vector<unsigned long> check = WindowProperty(FRoot, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        return !check.empty() && check[0] != 0 && StillThere(check[0]);
    }

    bool StillThere(::Window W)
    {
        TXErrorTrap trap(FDisplay);
        XWindowAttributes a{};
        return XGetWindowAttributes(FDisplay, W, &a) && !trap.Failed();
    }

    // The child of the root window that holds W (bounded walk up the tree).
    ::Window TopLevelOf(::Window W)
    {
        TXErrorTrap trap(FDisplay);
        for (int depth = 0; depth < 64; depth++) {
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(FDisplay, W, &rootReturn, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == FRoot || parent == 0)
                return trap.Failed() ? 0 : W;
            W = parent;
        }
        return 0;
    }

    Display* FDisplay;
    ::Window FRoot;
    bool FHasShm = false;
    bool FHasFixes = false;
    XShmSegmentInfo FShmInfo{};
    XImage* FShmImage = nullptr;
    Visual* FShmVisual = nullptr;
    int FShmDepth = 0;
    int64_t FShmBytes = 0;
    std::vector<std::pair<QPointer<QWidget>, Qt::WindowStates>> FMinimized;
};

}  // namespace

std::unique_ptr<IScreen> CreateX11Screen(void* XDisplay)
{
    auto* display = static_cast<Display*>(XDisplay);
    if (!display) {
        auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        display = x11 ? x11->display() : nullptr;
    }
    if (!display)
        throw EScreenError("There is no X11 display.");
    return std::make_unique<TX11Screen>(display);
}
