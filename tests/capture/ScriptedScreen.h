// A screen without a display for the capture tests: a desktop whose pixel at
// (x, y) is a known function of x and y, scripted monitors, cursor and
// windows, and a log of the calls that matter to the order of a capture.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/Screen.h"

// The desktop's colour at (x, y), never black so that black means "outside".
inline uint32_t DesktopPixel(int32_t X, int32_t Y)
{
    return (uint32_t(X * 7 + 1) & 0xFF) << 16 | (uint32_t(Y * 5 + 3) & 0xFF) << 8 | 0x40;
}

class TScriptedScreen : public IScreen {
public:
    std::vector<TMonitor> MonitorList{{TRect{0, 0, 200, 100}, true}};
    TPoint Cursor{10, 10};
    TCursorImage CursorPicture;
    TWindowHandle Foreground = 0;
    std::map<TWindowHandle, TRect> Windows;
    TWindowHandle UnderPoint = 0;
    bool FailGrab = false;
    std::vector<std::string> Log;
    std::vector<TRect> Grabs;

    void Grab(const TRect& Area, TBitmap& Dest) override
    {
        Log.push_back("grab");
        Grabs.push_back(Area);
        if (FailGrab)
            throw EScreenError("grab failed");
        Dest.SetPixelFormat(pf32bit);
        Dest.SetSize(std::max(0, Area.Width()), std::max(0, Area.Height()));
        for (int32_t y = 0; y < Dest.Height(); y++)
            for (int32_t x = 0; x < Dest.Width(); x++)
                static_cast<uint32_t*>(Dest.ScanLine(y))[x] = DesktopPixel(Area.Left + x, Area.Top + y);
    }
    std::vector<TMonitor> Monitors() override { return MonitorList; }
    TRect DesktopRect() override { return MonitorsUnion(MonitorList); }
    TPoint CursorPos() override { return Cursor; }
    bool CursorImage(TCursorImage& Image) override
    {
        Log.push_back("cursor");
        if (CursorPicture.Width == 0)
            return false;
        Image = CursorPicture;
        Image.Position = Cursor;
        return true;
    }
    TWindowHandle ForegroundWindow() override { return Foreground; }
    TRect WindowRect(TWindowHandle Window) override
    {
        auto it = Windows.find(Window);
        return it == Windows.end() ? TRect{} : it->second;
    }
    TWindowHandle WindowFromPoint(TPoint) override { return UnderPoint; }
    void MinimizeApplication() override { Log.push_back("minimize"); }
    void RestoreApplication() override { Log.push_back("restore"); }
    void Flush() override {}
    void Sleep(int32_t Milliseconds) override { Log.push_back("sleep " + std::to_string(Milliseconds)); }
};

// Installs a scripted screen for the life of the object.
class TScreenScope {
public:
    explicit TScreenScope(IScreen* S) : FOld(SetScreen(S)) {}
    ~TScreenScope() { SetScreen(FOld); }

private:
    IScreen* FOld;
};
