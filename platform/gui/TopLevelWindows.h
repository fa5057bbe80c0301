// The top-level windows of every program on the X display as the window
// manager lists them, and asking the window manager to activate one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A top-level window of the display (an X window id); 0 is none.
using TWindowHandle = uint64_t;

struct TTopLevelWindow {
    TWindowHandle Handle = 0;
    std::string ClassName;     // the class part of WM_CLASS
    std::string InstanceName;  // its instance part
    std::string Title;         // _NET_WM_NAME, else WM_NAME
    TWindowHandle Owner = 0;   // WM_TRANSIENT_FOR
    bool Minimized = false;
};

// Oldest first; empty without an X display or a window manager's list.
std::vector<TTopLevelWindow> TopLevelWindows();
// Asks the window manager to activate the window, restoring it when it is
// minimised. False without an X display.
bool ActivateTopLevelWindow(TWindowHandle Window);
