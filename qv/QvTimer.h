// A timer that fires OnTimer at a fixed interval from a thread of its own
// (by default handing each tick to the user-interface thread, which it waits
// for) or, with Threaded off, from a timer on the user-interface thread. It
// ticks only while Interval is not 0, Enabled is set and OnTimer is set; the
// first tick comes one full interval after it is armed.
#pragma once

#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/gui/Component.h"

namespace qv {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TQvTimer : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(unsigned Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(bool SyncEvent READ SyncEvent WRITE SetSyncEvent)
    Q_PROPERTY(bool Threaded READ Threaded WRITE SetThreaded)

public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;

    explicit TQvTimer(QObject* AOwner = nullptr);
    // Stops the thread and waits for it: a tick in progress finishes first,
    // a pending Synchronize is cancelled, no tick arrives afterwards.
    ~TQvTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Value);
    bool SyncEvent() const { return FSyncEvent; }
    void SetSyncEvent(bool Value) { FSyncEvent = Value; }
    bool Threaded() const { return FThreaded; }
    void SetThreaded(bool Value);
    TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority Value);
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Value);

    // Runs Method on the user-interface thread and waits for it while the
    // timer's thread runs; otherwise calls it directly. Cancelled (Method
    // not run) when the timer is being destroyed.
    void Synchronize(const std::function<void()>& Method);

protected:
    virtual void Timer();

private:
    struct TSyncCall;
    // Runs the pending synchronised call and reports the timer thread's
    // exceptions, on the user-interface thread. Everything it takes comes
    // through FLock, so the hand-over is ordered by our own lock.
    Q_INVOKABLE void RunPending();
    void ReportException(const std::exception& E);
    void UpdateTimer();
    void Execute();
    void ApplyPriority();

    std::atomic<bool> FEnabled{true};
    unsigned FInterval = 1000;
    std::atomic<bool> FSyncEvent{true};
    bool FThreaded = true;
    TThreadPriority FThreadPriority = tpNormal;
    TNotifyEvent FOnTimer;
    std::mutex FEventLock;  // guards FOnTimer against a tick on the thread

    // The thread's state, under FLock.
    std::mutex FLock;
    std::condition_variable FWake;
    bool FArmed = false;
    bool FStop = false;
    unsigned FThreadInterval = 1000;
    uint64_t FGeneration = 0;
    std::shared_ptr<TSyncCall> FPending;
    std::vector<std::string> FErrors;
    std::atomic<int> FThreadId{0};
    std::thread FThread;

    QTimer* FWindowTimer = nullptr;  // the user-interface thread's timer
};

} // namespace qv
