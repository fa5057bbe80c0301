// The window manager's list of top-level windows, activation through it, and
// inverting pixels on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>

#include <functional>

#include "platform/gui/ScreenInvert.h"
#include "platform/gui/TopLevelWindows.h"

namespace {

// Polls Condition, processing events for up to 20 ms between checks; returns false once Ms (15
// seconds by default) pass without the condition holding.
bool WaitFor(const std::function<bool()>& Condition, int Ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!Condition()) {
        if (t.elapsed() > Ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The result points into List, so it is valid only while that vector lives; it is null when the
// handle is not listed.
const TTopLevelWindow* Find(const std::vector<TTopLevelWindow>& List, TWindowHandle H)
{
    for (const auto& w : List)
        if (w.Handle == H)
            return &w;
    return nullptr;
}

}  // namespace

TEST(TopLevelWindows, ListsTitlesOwnersAndActivatesAMinimisedWindow)
{
    QWidget main;
    main.setWindowTitle("Top-level list test \xC3\xA9");
    main.resize(200, 100);
    main.show();
    QWidget dialog(&main, Qt::Dialog);
    dialog.setWindowTitle("Owned dialog");
    dialog.show();
    // winId forces native windows, and their handles are what the list reports.
    const TWindowHandle mainId = main.winId(), dialogId = dialog.winId();
    // The window manager lists new windows some time after they are shown, so the test waits
    // instead of reading the list once.
    ASSERT_TRUE(WaitFor([&] {
        auto list = TopLevelWindows();
        return Find(list, mainId) && Find(list, dialogId);
    })) << "the window manager never listed the windows";
    auto list = TopLevelWindows();
    EXPECT_EQ(Find(list, mainId)->Title, "Top-level list test \xC3\xA9");
    EXPECT_FALSE(Find(list, mainId)->ClassName.empty());
    // An unowned window has Owner 0; the dialog made with main as its parent is owned by main's
    // handle.
    EXPECT_EQ(Find(list, mainId)->Owner, 0u);
    EXPECT_EQ(Find(list, dialogId)->Owner, mainId);

    dialog.hide();
    main.showMinimized();
    ASSERT_TRUE(WaitFor([&] {
        auto l = TopLevelWindows();
        return Find(l, mainId) && Find(l, mainId)->Minimized;
    })) << "never minimised";
    // Activation has to both restore the minimised window and make it active, and the wait below
    // checks both.
    EXPECT_TRUE(ActivateTopLevelWindow(mainId));
    EXPECT_TRUE(WaitFor([&] {
        auto l = TopLevelWindows();
        return Find(l, mainId) && !Find(l, mainId)->Minimized && main.isActiveWindow();
    })) << "not restored and activated";
}

TEST(ScreenInvert, InvertingTwiceRestoresTheScreen)
{
    QWidget w(nullptr, Qt::FramelessWindowHint);
    w.setAutoFillBackground(true);
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    w.setPalette(white);
    w.setGeometry(40, 40, 60, 60);
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible() && !TopLevelWindows().empty(); }));
    // The window as the screen shows it, in device pixels.
    auto grab = [&] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    const double dpr = w.devicePixelRatioF();
    // mapToGlobal gives logical coordinates; multiplied by the ratio, they match the device pixels
    // of the screen grab.
    const QPoint inside = w.mapToGlobal(QPoint(30, 30)) * dpr;
    ASSERT_TRUE(WaitFor([&] { return grab().pixel(inside) == qRgb(255, 255, 255); })) << "window never painted";
    // Inverts the 10 by 10 device-pixel square around the point; the pixel 6 to the right lies
    // outside it and stays white.
    ASSERT_TRUE(InvertScreenRect(inside.x() - 5, inside.y() - 5, inside.x() + 5, inside.y() + 5));
    QImage inverted = grab();
    EXPECT_EQ(inverted.pixel(inside), qRgb(0, 0, 0));
    EXPECT_EQ(inverted.pixel(inside + QPoint(6, 0)), qRgb(255, 255, 255));
    ASSERT_TRUE(InvertScreenPoints({TPoint{inside.x() + 6, inside.y()}}));
    // The same square, given with its corners swapped, is inverted again and brings the centre
    // back to white, while the single point, inverted once, stays black.
    ASSERT_TRUE(InvertScreenRect(inside.x() + 5, inside.y() + 5, inside.x() - 5, inside.y() - 5));
    QImage back = grab();
    EXPECT_EQ(back.pixel(inside), qRgb(255, 255, 255));
    EXPECT_EQ(back.pixel(inside + QPoint(6, 0)), qRgb(0, 0, 0));
}
