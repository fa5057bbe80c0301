// A speed button's drop-down menu on the X session with the real mouse: a
// press pops the menu up under the button, an item picked there runs, and a
// click on the button while its menu is open only closes the menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "platform/gui/Controls.h"
#include "qv/QvSpeedButton.h"

using namespace qv;
using namespace QvCtrlTypes;

namespace {

bool WaitFor(const std::function<bool()>& Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Moves the pointer to a point of Widget (in its own coordinates) and clicks
// there, in the screen's device pixels.
void ClickAt(QWidget* Widget, QPoint Local)
{
    const QPoint g = Widget->mapToGlobal(Local);
    const qreal dpr = Widget->devicePixelRatioF();
    QProcess::startDetached("xdotool", {"mousemove", QString::number(qRound(g.x() * dpr)),
                                        QString::number(qRound(g.y() * dpr)), "click", "1"});
}

TEST(QvSpeedButtonX11, DropDownMenuWithTheRealMouse)
{
    TForm form;
    form.resize(200, 120);
    auto* button = new TQvSpeedButton(&form);
    button->setGeometry(20, 20, 60, 25);
    button->SetCaption("Tools");
    int clicks = 0;
    button->OnClick = [&](QObject*) { clicks++; };
    auto* menu = new TPopupMenu(&form);
    menu->addAction("Alpha");
    QAction* beta = menu->addAction("Beta");
    int picked = 0, shown = 0;
    QObject::connect(beta, &QAction::triggered, [&] { picked++; });
    menu->OnPopup = [&](QObject*) { shown++; };
    button->SetDropDownMenu(menu);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(WaitFor([&] {
        return form.windowHandle() && form.windowHandle()->isExposed() && QApplication::activeWindow() == &form;
    }, 20000)) << "the form was not mapped and active within 20 s";

    // Once the menu is on the screen, the next step clicks into it.
    std::function<void()> onMenu;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (onMenu && menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed()) {
            auto step = std::move(onMenu);
            onMenu = nullptr;
            step();
        }
    });
    poll.start();

    QPoint menuAt;
    onMenu = [&] {
        menuAt = menu->geometry().topLeft();
        ClickAt(menu, menu->actionGeometry(beta).center());
    };
    ClickAt(button, QPoint(30, 12));
    ASSERT_TRUE(WaitFor([&] { return picked == 1 && !menu->isVisible(); }, 30000))
        << "the menu item was not picked within 30 s (menus shown: " << shown << ")";
    EXPECT_EQ(menu->PopupPoint(), button->mapToGlobal(QPoint(-1, 25)));
    EXPECT_EQ(menuAt, menu->PopupPoint());
    EXPECT_EQ(menu->PopupComponent(), button);
    EXPECT_EQ(button->State(), rbsUp);
    EXPECT_EQ(clicks, 0);

    // A click on the button while its menu is open closes the menu and
    // neither presses the button nor opens the menu again.
    onMenu = [&] { ClickAt(button, QPoint(30, 12)); };
    ClickAt(button, QPoint(30, 12));
    ASSERT_TRUE(WaitFor([&] { return shown == 2 && !menu->isVisible() && !onMenu; }, 30000))
        << "the menu did not open and close within 30 s";
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->State(), rbsUp);
    poll.stop();
}

}  // namespace
