/*
 * Runs a timer that ticks either on a QTimer in the user-interface thread or on its own worker
 * std::thread, as the threaded flag selects. UpdateTimer is the one place that re-reads interval,
 * enabled state and handler and arms the matching mode. The worker in Execute waits on FWake under
 * FLock and starts a fresh wait whenever FGeneration changes. With FSyncEvent, a worker tick is
 * handed to RunPending on the user-interface thread and the worker blocks until it is done.
 * FEventLock guards only the handler, and FLock guards the shared worker state.
 */
#include "qv/QvTimer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/gui/Controls.h"

namespace qv {

struct TQvTimer::TSyncCall {
    std::function<void()> Method;
    bool Started = false;
    bool Done = false;
    bool Cancelled = false;
};

// Exceptions of a tick on the timer thread go to the application's handling
// on the user-interface thread; EAbort is silent.
void TQvTimer::ReportException(const std::exception& E)
{
    if (dynamic_cast<const EAbort*>(&E))
        return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Messages are queued under FLock and drained by RunPending, so several errors before the
        // next event-loop pass are handled together.
        FErrors.push_back(E.what());
    }
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
}

void TQvTimer::RunPending()
{
    std::shared_ptr<TSyncCall> call;
    std::vector<std::string> errors;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Started keeps a second queued RunPending from running the same call twice; a call
        // cancelled by the destructor is not run.
        if (FPending && !FPending->Cancelled && !FPending->Started) {
            call = FPending;
            call->Started = true;
        }
        // Errors are swapped out under the lock, so their handlers run with FLock released.
        errors.swap(FErrors);
    }
    for (const std::string& e : errors)
        ApplicationHandleException(Exception(e));
    if (!call)
        return;
    try {
        call->Method();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ApplicationHandleException(e);
    }
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Done is set under FLock so the wait predicate in Synchronize sees it.
        call->Done = true;
    }
    FWake.notify_all();
}

TQvTimer::TQvTimer(QObject* AOwner) : TComponent(AOwner)
{
    // The worker starts at once and sleeps for as long as FArmed is false.
    FThread = std::thread([this] { Execute(); });
}

TQvTimer::~TQvTimer()
{
    SetComponentStateFlag(csDestroying, true);
    // The timer is disabled and the handler cleared before the join, so a tick already past its
    // wait does nothing and a pending synchronized call is abandoned.
    FEnabled = false;
    {
        std::lock_guard<std::mutex> lock(FEventLock);
        FOnTimer = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
        if (FPending)
            FPending->Cancelled = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
    // The window timer was created with new and no parent, so it is deleted here, after the worker
    // has stopped.
    delete FWindowTimer;
}

void TQvTimer::SetEnabled(bool Value)
{
    // Either thread may switch the timer on or off.
    if (FEnabled.exchange(Value) != Value)
        UpdateTimer();
}

void TQvTimer::SetInterval(unsigned Value)
{
    if (Value != FInterval) {
        FInterval = Value;
        UpdateTimer();
    }
}

void TQvTimer::SetThreaded(bool Value)
{
    if (Value != FThreaded) {
        FThreaded = Value;
        UpdateTimer();
    }
}

void TQvTimer::SetThreadPriority(TThreadPriority Value)
{
    if (Value != FThreadPriority) {
        FThreadPriority = Value;
        if (FThreaded)
            UpdateTimer();
    }
}

void TQvTimer::SetOnTimer(TNotifyEvent Value)
{
    bool changed = bool(Value) != bool(FOnTimer);
    {
        std::lock_guard<std::mutex> lock(FEventLock);
        FOnTimer = std::move(Value);
    }
    if (changed)
        UpdateTimer();
}

void TQvTimer::UpdateTimer()
{
    bool armed;
    {
        std::lock_guard<std::mutex> lock(FEventLock);
        armed = FInterval != 0 && FEnabled && FOnTimer;
    }
    // The window timer belongs to the user-interface thread; the timer's own
    // thread switches only the threaded mode (its ticks come from there).
    bool onGui = QThread::currentThread() == thread();
    if (FWindowTimer && onGui)
        FWindowTimer->stop();
    {
        std::lock_guard<std::mutex> lock(FLock);
        // The worker ticks only when armed in threaded mode; otherwise it stays in its untimed
        // wait.
        FArmed = armed && FThreaded;
        FThreadInterval = FInterval;
        ++FGeneration;  // a re-armed thread starts a full interval again
    }
    FWake.notify_all();
    if (FThreaded || !onGui) {
        if (armed)
            ApplyPriority();
        return;
    }
    // Created on the first non-threaded update made on the user-interface thread.
    if (!FWindowTimer) {
        FWindowTimer = new QTimer;
        QObject::connect(FWindowTimer, &QTimer::timeout, this, [this] {
            try {
                Timer();
            } catch (const EAbort&) {
            } catch (const std::exception& e) {
                ApplicationHandleException(e);
            }
        });
    }
    if (armed)
        FWindowTimer->start(static_cast<int>(std::min<unsigned>(FInterval, INT32_MAX)));
}

void TQvTimer::ApplyPriority()
{
    // Without privileges a thread can only be made nicer than the process;
    // the higher priorities keep the process's own.
    static const int nice[] = {19, 10, 5, 0, 0, 0, 0};
    // The priority applies only once the worker has stored its thread id; the table is indexed by
    // FThreadPriority.
    if (int tid = FThreadId.load())
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice[FThreadPriority]);
}

void TQvTimer::Execute()
{
    FThreadId = static_cast<int>(::syscall(SYS_gettid));
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStop) {
        if (!FArmed) {
            FWake.wait(lock);
            continue;
        }
        uint64_t generation = FGeneration;
        auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(FThreadInterval);
        // A true predicate means a stop or a re-arm came before the deadline, so the loop
        // re-checks the current settings instead of ticking.
        if (FWake.wait_until(lock, due, [&] { return FStop || FGeneration != generation; }))
            continue;
        if (!FEnabled)
            continue;
        // FLock is released during the tick, so setters, RunPending and the destructor can take it
        // meanwhile.
        lock.unlock();
        if (FSyncEvent)
            Synchronize([this] { Timer(); });
        else {
            try {
                Timer();
            } catch (const std::exception& e) {
                ReportException(e);
            }
        }
        lock.lock();
    }
}

void TQvTimer::Synchronize(const std::function<void()>& Method)
{
    // On any thread other than the worker, the method runs in place.
    if (FThreadId.load() != static_cast<int>(::syscall(SYS_gettid))) {
        Method();
        return;
    }
    // The call is cancelled by the destructor, which sets FStop under the
    // lock: the user-interface thread then never runs it, and this thread
    // stops waiting.
    auto call = std::make_shared<TSyncCall>();
    call->Method = Method;
    std::unique_lock<std::mutex> lock(FLock);
    if (FStop)
        return;
    FPending = call;
    lock.unlock();
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
    lock.lock();
    // Wakes when RunPending marks the call done or the destructor sets FStop; any other wake
    // re-checks the predicate.
    FWake.wait(lock, [&] { return call->Done || FStop; });
    FPending.reset();
}

void TQvTimer::Timer()
{
    if (!FEnabled)
        return;
    TNotifyEvent handler;
    {
        std::lock_guard<std::mutex> lock(FEventLock);
        handler = FOnTimer;
    }
    if (handler)
        handler(this);
}

} // namespace qv
