// Top-level windows under the X session's window manager.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/gui/Controls.h"

namespace {

void Wait(int Ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// A hidden window left minimised (as starting minimised leaves the main
// window) and restored before it is shown stays restored: the toolkit maps
// it at once, and the window manager must not take the minimised state from
// the hints of before.
TEST(FormsOnTheDisplay, HiddenMinimisedWindowRestoredBeforeShowingStaysRestored)
{
    QWidget w;
    w.setWindowTitle("restored before showing");
    w.resize(200, 100);
    w.winId();  // a native window exists already, as the main window's does
    w.setWindowState(Qt::WindowMinimized);
    Wait(200);
    SetFormWindowState(&w, w.windowState() & ~Qt::WindowMinimized);
    Wait(300);
    EXPECT_FALSE(w.isMinimized());
    w.show();
    Wait(300);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
}
