// Worker threads of the input/output component.
#include <cstdio>
#include <exception>

#include "imaging/io/vivezuzio.h"

TIEIOThread::TIEIOThread(TVivezUzIO* Owner, TIEIOMethodTypes MethodType, std::function<void()> Method)
    : FOwner(Owner), FMethodType(MethodType), FMethod(std::move(Method))
{
}

void TIEIOThread::Execute()
{
    FThreadId.store(std::this_thread::get_id());
    try {
        FMethod();
    } catch (...) {
        std::fputs("Exception in TIEIOThread.Execute\n", stderr);
        FOwner->SetAborting(true);
    }
}

void TVivezUzIO::StartWorker(TIEIOMethodTypes MethodType, std::function<void()> Method)
{
    // The worker frees itself: the thread owns it and ends right after it
    // left the list, touching nothing of the component from then on.
    auto worker = std::make_unique<TIEIOThread>(this, MethodType, std::move(Method));
    TIEIOThread* w = worker.get();
    {
        std::lock_guard<std::mutex> lock(FThreadsLock);
        FThreads.push_back(w);
    }
    try {
        std::thread([owned = std::move(worker)]() mutable {
            owned->Execute();
            TVivezUzIO* owner = owned->FOwner;
            owner->RemoveWorker(owned.get());
        }).detach();
    } catch (...) {
        // No thread could be started: the operation never ran.
        RemoveWorker(w);
        SetAborting(true);
        throw;
    }
}

void TVivezUzIO::RemoveWorker(TIEIOThread* Worker)
{
    std::lock_guard<std::mutex> lock(FThreadsLock);
    std::erase(FThreads, Worker);
    // Signalled under the lock: a waiter can destroy the component only
    // after this thread released it.
    FThreadsChanged.notify_all();
}

bool TVivezUzIO::IsInsideAsyncThreads()
{
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(FThreadsLock);
    for (const TIEIOThread* w : FThreads)
        if (w->ThreadId() == me)
            return true;
    return false;
}

void TVivezUzIO::WaitThreads(bool Abort)
{
    std::unique_lock<std::mutex> lock(FThreadsLock);
    if (Abort)
        FAborting.store(true);
    FThreadsChanged.wait(lock, [this] { return FThreads.empty(); });
}

int32_t TVivezUzIO::GetThreadsCount()
{
    std::lock_guard<std::mutex> lock(FThreadsLock);
    return static_cast<int32_t>(FThreads.size());
}

bool TVivezUzIO::RunsAsync()
{
    return !FOwnsBitmap && AsyncMode() && !IsInsideAsyncThreads();
}
