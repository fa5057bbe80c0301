// Global hot keys on the X session: presses made with xdotool reach the
// registered window; a key another client holds is refused quietly.
#include "platform/gui/HotKeys.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <vector>

namespace {

class TRecorder : public QObject {
public:
    struct THit {
        int Msg;
        intptr_t WParam, LParam;
    };
    std::vector<THit> Hits;

protected:
    bool event(QEvent* Event) override
    {
        if (Event->type() == WM_HOTKEY_EVENT) {
            auto* m = static_cast<TMessageEvent*>(Event);
            Hits.push_back({m->Msg, m->WParam, m->LParam});
            return true;
        }
        return QObject::event(Event);
    }
};

void Press(const char* Keys)
{
    const std::string cmd = std::string("xdotool key ") + Keys;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Processes events until Recorder has Count hits or Ms pass.
void WaitFor(TRecorder& Recorder, size_t Count, int Ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (Recorder.Hits.size() < Count && t.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A second X client, as another program would be.
class TOtherClient {
public:
    TOtherClient() : FDisplay(XOpenDisplay(nullptr)) {}
    ~TOtherClient()
    {
        if (FDisplay)
            XCloseDisplay(FDisplay);
    }
    // Grabs the key; false when the server refused it (BadAccess).
    bool Grab(KeySym Sym, unsigned Mods)
    {
        gFailed = false;
        XErrorHandler old = XSetErrorHandler(&OnError);
        XGrabKey(FDisplay, XKeysymToKeycode(FDisplay, Sym), Mods, DefaultRootWindow(FDisplay), True, GrabModeAsync,
                 GrabModeAsync);
        XSync(FDisplay, False);
        XSetErrorHandler(old);
        return !gFailed;
    }
    Display* FDisplay;

private:
    static int OnError(Display*, XErrorEvent*)
    {
        gFailed = true;
        return 0;
    }
    static inline bool gFailed = false;
};

TEST(HotKeysX11, PressReachesTheRegisteredWindowWithAndWithoutLockKeys)
{
    TRecorder window;
    ASSERT_TRUE(RegisterHotKey(&window, 7, MOD_CONTROL | MOD_ALT, 0x31));
    EXPECT_FALSE(RegisterHotKey(&window, 7, MOD_ALT, 'F'));               // id taken
    EXPECT_FALSE(RegisterHotKey(&window, 8, MOD_CONTROL | MOD_ALT, 0x31)); // key taken
    EXPECT_FALSE(RegisterHotKey(&window, 9, MOD_ALT, 0x07));               // no such key

    Press("ctrl+alt+1");
    WaitFor(window, 1);
    ASSERT_EQ(window.Hits.size(), 1u);
    EXPECT_EQ(window.Hits[0].Msg, WM_HOTKEY);
    EXPECT_EQ(window.Hits[0].WParam, 7);
    EXPECT_EQ(window.Hits[0].LParam, (0x31 << 16) | 3);

    // Caps Lock and Num Lock on do not hide the key.
    Press("Caps_Lock ctrl+alt+1 Caps_Lock");
    Press("Num_Lock ctrl+alt+1 Num_Lock");
    WaitFor(window, 3);
    EXPECT_EQ(window.Hits.size(), 3u);

    // Other modifiers are another key.
    Press("ctrl+1 ctrl+shift+alt+1");
    WaitFor(window, 4, 400);
    EXPECT_EQ(window.Hits.size(), 3u);

    EXPECT_TRUE(UnregisterHotKey(&window, 7));
    EXPECT_FALSE(UnregisterHotKey(&window, 7));
    Press("ctrl+alt+1");
    WaitFor(window, 4, 400);
    EXPECT_EQ(window.Hits.size(), 3u);
    // Released for good: another client can take it now.
    TOtherClient other;
    ASSERT_NE(other.FDisplay, nullptr);
    EXPECT_TRUE(other.Grab(XK_1, ControlMask | Mod1Mask));
}

TEST(HotKeysX11, KeyHeldByAnotherClientIsQuietlyNotRegistered)
{
    TOtherClient other;
    ASSERT_NE(other.FDisplay, nullptr);
    ASSERT_TRUE(other.Grab(XK_2, ControlMask | Mod1Mask));

    TRecorder window;
    EXPECT_FALSE(RegisterHotKey(&window, 1, MOD_CONTROL | MOD_ALT, 0x32));
    ASSERT_TRUE(RegisterHotKey(&window, 2, MOD_CONTROL | MOD_ALT, 0x33));
    Press("ctrl+alt+2 ctrl+alt+3");
    WaitFor(window, 1);
    WaitFor(window, 2, 300);
    ASSERT_EQ(window.Hits.size(), 1u);
    EXPECT_EQ(window.Hits[0].WParam, 2);
    // Nothing of the failed grab stays behind: once the other client lets
    // go, the key can be registered.
    XUngrabKey(other.FDisplay, XKeysymToKeycode(other.FDisplay, XK_2), AnyModifier, DefaultRootWindow(other.FDisplay));
    XSync(other.FDisplay, False);
    EXPECT_TRUE(RegisterHotKey(&window, 1, MOD_CONTROL | MOD_ALT, 0x32));
    EXPECT_TRUE(UnregisterHotKey(&window, 1));
    EXPECT_TRUE(UnregisterHotKey(&window, 2));
}

TEST(HotKeysX11, DestroyedWindowLetsItsKeysGo)
{
    {
        TRecorder window;
        ASSERT_TRUE(RegisterHotKey(&window, 0, MOD_SHIFT | MOD_CONTROL, 'I'));
    }
    TOtherClient other;
    ASSERT_NE(other.FDisplay, nullptr);
    EXPECT_TRUE(other.Grab(XK_i, ShiftMask | ControlMask));
}

} // namespace

namespace {

// The tray is there exactly when a client owns the system-tray selection.
TEST(TrayX11, AvailableWhenATrayHostRuns)
{
    TOtherClient other;
    ASSERT_NE(other.FDisplay, nullptr);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(other.FDisplay));
    const Window owner = XGetSelectionOwner(other.FDisplay, XInternAtom(other.FDisplay, name.c_str(), False));
    EXPECT_EQ(IsTrayAvailable(), owner != None);
    // The X session of the tests runs a tray host.
    EXPECT_TRUE(IsTrayAvailable());
}

} // namespace
