/*
 * Tests a timer that calls its OnTimer handler once per interval, on the user-interface thread
 * when SyncEvent is on and on another thread when it is off. Each test pumps Qt's event loop
 * through WaitFor so that ticks queued for the user-interface thread get delivered, and counts
 * ticks in atomics because handlers may run elsewhere. The tests cover when the timer is armed,
 * the timing of the first tick, switching Enabled from inside the handler, destroying the timer
 * promptly, Synchronize, and how handler exceptions reach the application's handler.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/Controls.h"
#include "qv/QvTimer.h"

using namespace qv;

namespace {

// Runs the event loop until Done or the (generous) bound; false on time-out.
bool WaitFor(const std::function<bool()>& Done, int BoundMs = 20000)
{
    // The loop polls instead of blocking. processEvents delivers queued ticks, and the 5 ms cap
    // plus the 1 ms sleep keep it from spinning hot.
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > BoundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Spin(int Ms)
{
    // The condition never becomes true, so Spin waits the full time while still delivering events.
    WaitFor([] { return false; }, Ms);
}

} // namespace

TEST(QvTimer, ArmedOnlyWithIntervalEnabledAndHandler)
{
    // The threaded and unthreaded modes must obey the same arming rule.
    for (bool threaded : {true, false}) {
        std::atomic<int> ticks{0};
        auto count = [&](TObject*) { ++ticks; };
        // Each timer lacks exactly one condition: an interval, a handler, or being enabled.
        TQvTimer noInterval, noHandler, disabled;
        for (TQvTimer* t : {&noInterval, &noHandler, &disabled})
            t->SetThreaded(threaded), t->SetInterval(5);
        noInterval.SetInterval(0);
        noInterval.SetOnTimer(count);
        disabled.SetEnabled(false);
        disabled.SetOnTimer(count);
        Spin(100);
        EXPECT_EQ(ticks, 0) << threaded;

        // The disabled timer is the only one with both an interval and a handler, so enabling it
        // must start ticks.
        disabled.SetEnabled(true);
        ASSERT_TRUE(WaitFor([&] { return ticks >= 3; })) << threaded;
        disabled.SetEnabled(false);
        Spin(20);  // a tick already handed over may still arrive
        // After the grace period, no further tick may come.
        int stopped = ticks;
        Spin(100);
        EXPECT_EQ(ticks, stopped) << threaded;
    }
}

TEST(QvTimer, HandlerThreadFollowsSyncEvent)
{
    // With SyncEvent on, every handler call runs on the user-interface thread; with it off, none
    // does.
    for (bool sync : {true, false}) {
        TQvTimer timer;
        timer.SetInterval(5);
        timer.SetSyncEvent(sync);
        std::atomic<int> onGui{0}, ticks{0};
        QThread* gui = QThread::currentThread();
        timer.SetOnTimer([&](TObject* Sender) {
            EXPECT_EQ(Sender, &timer);
            onGui += QThread::currentThread() == gui;
            ++ticks;
        });
        ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
        timer.SetEnabled(false);
        // The two checks together require all calls or none to be on that thread.
        EXPECT_EQ(onGui > 0, sync);
        EXPECT_EQ(onGui == ticks, sync);
    }
}

TEST(QvTimer, FirstTickOneIntervalAfterArmingAndNoRearmWithoutChange)
{
    TQvTimer timer;
    timer.SetInterval(150);
    std::atomic<int> ticks{0};
    QElapsedTimer since;
    since.start();
    timer.SetOnTimer([&](TObject*) { ++ticks; });
    ASSERT_TRUE(WaitFor([&] { return ticks >= 1; }));
    // The 140 ms floor leaves 10 ms slack for timer granularity against the 150 ms interval.
    EXPECT_GE(since.elapsed(), 140);

    // Setting the current Enabled value, or another handler, does not
    // restart the interval: were it re-armed every 30 ms, no tick would come.
    ticks = 0;
    // Each retry re-sets Enabled and the handler and then waits 30 ms, well under the 150 ms
    // interval.
    bool ok = WaitFor([&] {
        timer.SetEnabled(true);
        timer.SetOnTimer([&](TObject*) { ++ticks; });
        Spin(30);
        return ticks >= 1;
    });
    EXPECT_TRUE(ok);
}

TEST(QvTimer, EnabledSwitchedFromTheTimerThread)
{
    TQvTimer timer;
    timer.SetInterval(5);
    timer.SetSyncEvent(false);
    std::atomic<int> ticks{0};
    // On the second tick the handler disables the timer from the timer's own thread.
    timer.SetOnTimer([&](TObject*) {
        if (++ticks == 2)
            timer.SetEnabled(false);
    });
    ASSERT_TRUE(WaitFor([&] { return !timer.Enabled(); }));
    Spin(100);
    // Exactly two ticks must have arrived. Re-enabling from the user-interface thread must then
    // start the timer again.
    EXPECT_EQ(ticks, 2);
    timer.SetEnabled(true);
    EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));
}

TEST(QvTimer, DestroyingReturnsWhileSleepingOrWaitingForSynchronize)
{
    QElapsedTimer t;
    t.start();
    {
        TQvTimer sleeping;
        // A ten-minute interval leaves the thread asleep. Destruction must not wait out the
        // interval, which the 10 s bound checks.
        sleeping.SetInterval(600000);
        sleeping.SetOnTimer([](TObject*) {});
    }
    EXPECT_LT(t.elapsed(), 10000);

    // The thread hands a tick over while the user-interface thread is busy:
    // the destructor cancels it instead of waiting for it.
    std::atomic<int> ticks{0};
    auto timer = std::make_unique<TQvTimer>();
    timer->SetInterval(1);
    timer->SetOnTimer([&](TObject*) { ++ticks; });
    ASSERT_TRUE(WaitFor([&] { return ticks >= 1; }));
    // Sleeping without pumping events lets a 1 ms timer queue a tick that is still undelivered at
    // reset.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    timer.reset();
    // No tick may be delivered after the timer is gone.
    int atStop = ticks;
    Spin(50);
    EXPECT_EQ(ticks, atStop);

    // Synchronize from the timer's own handler runs on the user-interface thread.
    QThread* gui = QThread::currentThread();
    std::atomic<bool> ranOnGui{false};
    TQvTimer syncing;
    syncing.SetInterval(5);
    // The handler runs off the user-interface thread, so Synchronize has to carry the call across.
    syncing.SetSyncEvent(false);
    syncing.SetOnTimer([&](TObject*) {
        syncing.Synchronize([&] { ranOnGui = QThread::currentThread() == gui; });
    });
    EXPECT_TRUE(WaitFor([&] { return ranOnGui.load(); }));
}

TEST(QvTimer, HandlerExceptionsReachTheApplicationAndTheTimerGoesOn)
{
    std::vector<std::string> reported;
    QThread* gui = QThread::currentThread();
    // Reports must arrive on the user-interface thread even when the handler threw on the timer
    // thread.
    SetApplicationExceptionHandler([&](const std::exception& E) {
        EXPECT_EQ(QThread::currentThread(), gui);
        reported.push_back(E.what());
    });
    for (bool sync : {true, false}) {
        reported.clear();
        TQvTimer timer;
        timer.SetInterval(5);
        timer.SetSyncEvent(sync);
        std::atomic<int> ticks{0};
        // Tick 1 throws an Exception that must be reported. Tick 2 throws EAbort, which must not
        // be reported. Ticks 3 and 4 show that the timer keeps running.
        timer.SetOnTimer([&](TObject*) {
            if (++ticks == 1)
                throw Exception("boom");
            if (ticks == 2)
                throw EAbort("silent");
        });
        EXPECT_TRUE(WaitFor([&] { return ticks >= 4 && !reported.empty(); })) << sync;
        EXPECT_EQ(reported, std::vector<std::string>{"boom"}) << sync;
    }
    // Clearing the handler stops the lambda, which captures locals, from outliving the test.
    SetApplicationExceptionHandler(nullptr);
}
