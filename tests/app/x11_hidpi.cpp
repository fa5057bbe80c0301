// The program's windows on a scaled screen (CTest runs these at
// QT_SCALE_FACTOR 1, 1.5 and 2): each opens with its frame inside the screen.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/MainForm.h"
#include "app/OptionsForm.h"
#include "app/WizardForm.h"
#include "imaging/core/ieinit.h"
#include "platform/gui/Screen.h"

namespace {

// The screen's size in device pixels, as xdpyinfo tells it.
QSize DeviceScreenSize()
{
    QProcess xdpyinfo;
    xdpyinfo.start("xdpyinfo", {});
    xdpyinfo.waitForFinished(10000);
    const std::string info = xdpyinfo.readAllStandardOutput().toStdString();
    int width = 0, height = 0;
    const size_t at = info.find("dimensions:");
    if (at == std::string::npos || std::sscanf(info.c_str() + at, "dimensions: %dx%d", &width, &height) != 2)
        return QSize();
    return QSize(width, height);
}

}  // namespace

TEST(HighDpiWindows, OpenInsideTheScreen)
{
    IEInitialize();
    const QSize screen = DeviceScreenSize();
    ASSERT_FALSE(screen.isEmpty());
    const struct {
        const char* Name;
        std::function<QWidget*()> Create;
    } windows[] = {
        {"main window", [] { return FormMain = new TFormMain(); }},
        {"options", [] { return new TFormOptions(); }},
        {"wizard", [] { return new TFormWizard(); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.Name);
        std::unique_ptr<QWidget> window(w.Create());
        window->show();
        QElapsedTimer t;
        t.start();
        // Shown, framed and placed by the window manager.
        while (t.elapsed() < 10000 &&
               !(window->windowHandle() && window->windowHandle()->isExposed() && t.elapsed() > 1000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        Screen().Flush();
        // Device pixels with the window manager's frame.
        const TRect frame = Screen().WindowRect(window->winId());
        EXPECT_GT(frame.Height(), window->height());
        EXPECT_GE(frame.Left, 0);
        EXPECT_GE(frame.Top, 0);
        EXPECT_LE(frame.Right, screen.width());
        EXPECT_LE(frame.Bottom, screen.height());
        window.reset();
        FormMain = nullptr;
    }
}

// Unscaled only (not a high-DPI test): the full screen has room.
TEST(MainWindowSize, KeepsItsOwnSizeWhereThereIsRoom)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1);
    TFormMain main;
    EXPECT_EQ(main.size(), QSize(900, 650));
}
