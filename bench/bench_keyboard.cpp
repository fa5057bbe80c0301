/*
 * Opens its own X connection, checks that it has the XTEST extension, and sends fake key events
 * for a Ctrl+Alt+digit chord. Callers hold Ctrl and Alt, press a digit, then release everything
 * with the same digit. Each step ends with XSync, so the server has handled the events before the
 * method returns.
 */
#include "bench_keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The keysym becomes a keycode through the server's current keyboard map. CurrentTime asks XTest
// to send the event with no delay.
void Key(Display* D, KeySym Sym, bool Press)
{
    XTestFakeKeyEvent(D, XKeysymToKeycode(D, Sym), Press ? True : False, CurrentTime);
}

} // namespace

TBenchKeyboard::TBenchKeyboard()
{
    Display* d = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!d || !XTestQueryExtension(d, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "no X display with the XTEST extension\n");
        std::exit(1);
    }
    FDisplay = d;
}

TBenchKeyboard::~TBenchKeyboard()
{
    XCloseDisplay(static_cast<Display*>(FDisplay));
}

void TBenchKeyboard::HoldCtrlAlt()
{
    auto* d = static_cast<Display*>(FDisplay);
    Key(d, XK_Control_L, true);
    Key(d, XK_Alt_L, true);
    XSync(d, False);
}

void TBenchKeyboard::PressDigit(int Digit)
{
    auto* d = static_cast<Display*>(FDisplay);
    // XK_0 to XK_9 are consecutive, so a digit of 3 gives XK_3.
    Key(d, XK_0 + KeySym(Digit), true);
    XSync(d, False);
}

void TBenchKeyboard::ReleaseAll(int Digit)
{
    auto* d = static_cast<Display*>(FDisplay);
    Key(d, XK_0 + KeySym(Digit), false);
    Key(d, XK_Alt_L, false);
    Key(d, XK_Control_L, false);
    XSync(d, False);
}
