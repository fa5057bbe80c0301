// The ruler control on the X session, dragged with the real pointer: grips
// follow it within their limits, dragging beyond the end scrolls the view
// within the view limits, and every move is reported.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <vector>

#include "imaging/view/ierulerbox.h"

namespace {

// Processes events until Done or the bound; Done's last answer.
bool WaitFor(const std::function<bool()>& Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void Pause(int Ms)
{
    WaitFor([] { return false; }, Ms);
}

// Runs xdotool with Commands while the event loop goes on; false when it
// fails or takes longer than the bound.
bool Pointer(const QStringList& Commands)
{
    QProcess p;
    p.start("/usr/bin/xdotool", Commands);
    if (!p.waitForStarted(5000))
        return false;
    const bool done = WaitFor([&] { return p.state() == QProcess::NotRunning; }, 15000);
    Pause(100);  // the last events
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList Drag(QPoint From, QPoint To, int HoldMs)
{
    const QString hold = QString::number(HoldMs / 1000.0);
    return {"mousemove", QString::number(From.x()), QString::number(From.y()), "sleep", "0.1",
            "mousedown", "1", "sleep", "0.1",
            "mousemove", QString::number((From.x() + To.x()) / 2), QString::number(From.y()), "sleep", "0.1",
            "mousemove", QString::number(To.x()), QString::number(To.y()), "sleep", hold,
            "mouseup", "1"};
}

}  // namespace

TEST(RulerBoxX11, GripsFollowThePointerWithinTheirLimits)
{
    TRulerBox box;
    QFont f = box.font();
    f.setPixelSize(11);
    box.setFont(f);
    box.resize(300, 40);
    box.SetViewMin(0);
    box.SetViewMax(1000);
    box.SetGripsCount(2);
    box.SetGripsPos(0, 50);
    box.SetGripsPos(1, 200);
    box.SetGripsMin(1, 150);
    box.SetGripsMax(1, 250);
    box.SetGripsKind(1, gkArrow);
    std::vector<int> changes;
    box.OnRulerPosChange = [&](TRulerBox*, int32_t g) { changes.push_back(g); };
    box.show();
    ASSERT_TRUE(WaitFor([&] { return box.windowHandle() && box.windowHandle()->isExposed(); }, 10000))
        << "the ruler was never shown";
    box.activateWindow();
    Pause(200);
    auto at = [&](int x) { return box.mapToGlobal(QPoint(x, 35)); };

    // Grip 1 dragged far right stops at its Max.
    ASSERT_TRUE(Pointer(Drag(at(200), at(290), 100)));
    EXPECT_EQ(box.GetGripsPos(1), 250);
    EXPECT_FALSE(changes.empty());
    EXPECT_TRUE(std::all_of(changes.begin(), changes.end(), [](int g) { return g == 1; }));

    // Grip 0 follows the pointer exactly.
    changes.clear();
    ASSERT_TRUE(Pointer(Drag(at(50), at(120), 100)));
    EXPECT_EQ(box.GetGripsPos(0), 120);
    EXPECT_FALSE(changes.empty());

    // Held beyond the right end, the view scrolls (one unit a round) and the
    // grip goes along, until the button is let go; never past the view's end.
    changes.clear();
    ASSERT_TRUE(Pointer(Drag(at(120), at(340), 600)));
    const double scrolled = box.ViewPos();
    EXPECT_GT(scrolled, 0);
    EXPECT_LE(scrolled, 1000 - 300);
    EXPECT_GT(box.GetGripsPos(0), 299);
    EXPECT_LE(box.GetGripsPos(0), 1000);
    EXPECT_GT(changes.size(), 2u);
    Pause(200);
    EXPECT_EQ(box.ViewPos(), scrolled) << "scrolling stops with the button";
}
