// What the tests on the X session share: shell commands, the root window as
// xwd reads it, pixel comparisons, and a driver that sends xdotool input once
// a modal overlay is on the screen.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/gui/Graphics.h"
#include "platform/gui/Screen.h"

namespace x11test {

// Runs a shell command and returns its standard output.
inline std::string Shell(const std::string& Command)
{
    std::string out;
    FILE* p = popen(Command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// A binary PPM as a pf32bit bitmap; false when it is not one.
inline bool ReadPpm(const std::string& Data, TBitmap& Dest)
{
    // Four header fields, separated by white space and comments.
    size_t at = 0;
    std::string fields[4];
    for (std::string& f : fields) {
        for (;;) {
            while (at < Data.size() && std::isspace(static_cast<unsigned char>(Data[at])))
                at++;
            if (at < Data.size() && Data[at] == '#')
                at = Data.find('\n', at);
            else
                break;
        }
        while (at < Data.size() && !std::isspace(static_cast<unsigned char>(Data[at])))
            f += Data[at++];
    }
    at++;
    int w = std::atoi(fields[1].c_str()), h = std::atoi(fields[2].c_str());
    if (fields[0] != "P6" || w <= 0 || h <= 0 || fields[3] != "255" || Data.size() < at + size_t(w) * h * 3)
        return false;
    Dest.SetPixelFormat(pf32bit);
    Dest.SetSize(w, h);
    auto* p = reinterpret_cast<const uint8_t*>(Data.data()) + at;
    for (int y = 0; y < h; y++) {
        auto* d = static_cast<uint32_t*>(Dest.ScanLine(y));
        for (int x = 0; x < w; x++, p += 3)
            d[x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return true;
}

// The root window as xwd reads it.
inline std::unique_ptr<TBitmap> XwdRoot()
{
    auto b = std::make_unique<TBitmap>();
    EXPECT_TRUE(ReadPpm(Shell("xwd -root -silent | /usr/bin/convert xwd:- ppm:-"), *b));
    return b;
}

inline uint32_t Pixel(const TBitmap& B, int32_t X, int32_t Y)
{
    return static_cast<const uint32_t*>(B.ScanLine(Y))[X] & 0xFFFFFF;
}

// The number of pixels of Picture that differ from Area of Reference.
inline int64_t Differences(const TBitmap& Picture, const TBitmap& Reference, const TRect& Area)
{
    if (Picture.Width() != Area.Width() || Picture.Height() != Area.Height())
        return -1;
    int64_t n = 0;
    for (int32_t y = 0; y < Picture.Height(); y++)
        for (int32_t x = 0; x < Picture.Width(); x++) {
            int32_t rx = Area.Left + x, ry = Area.Top + y;
            bool inside = rx >= 0 && ry >= 0 && rx < Reference.Width() && ry < Reference.Height();
            if (Pixel(Picture, x, y) != (inside ? Pixel(Reference, rx, ry) : 0u))
                n++;
        }
    return n;
}

inline void Settle(int Milliseconds = 300)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Screen().Flush();
}

// Starts the xdotool commands once the modal overlay is on the screen at the
// desktop's origin; a run that hangs is cancelled after two minutes, a bound
// that a loaded machine stays well inside.
class TDriver {
public:
    explicit TDriver(const QString& Commands)
    {
        FPoll.setInterval(20);
        QObject::connect(&FPoll, &QTimer::timeout, [this, Commands] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed() ||
                w->mapToGlobal(QPoint(0, 0)) != QPoint(0, 0))
                return;
            FPoll.stop();
            Screen().Flush();
            FProcess.start("/bin/sh", {"-c", "sleep 0.2; xdotool " + Commands});
        });
        FPoll.start();
        FGuard.setSingleShot(true);
        QObject::connect(&FGuard, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        FGuard.start(120000);
    }
    ~TDriver() { FProcess.waitForFinished(5000); }

private:
    QTimer FPoll;
    QTimer FGuard;
    QProcess FProcess;
};

// A desktop picture that tells every pixel from its neighbours; never black,
// so that black in a capture means "outside".
inline uint32_t Pattern(int32_t X, int32_t Y)
{
    return uint32_t(X & 0xFF) << 16 | uint32_t(Y & 0xFF) << 8 | 0x80u | uint32_t((X >> 8) & 7) << 3 |
           uint32_t((Y >> 8) & 7);
}

}  // namespace x11test
