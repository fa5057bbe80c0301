/*
 * Gives each thread one message queue, made on its first use and shared with every window created
 * there. A post appends under the queue's lock, wakes a GetMessage blocked on the condition
 * variable, and queues a Pump call on the thread's QObject, through which Qt's loop dispatches.
 * While GetMessage runs, Waiting is above zero and Pump leaves the queue alone, so that call takes
 * every message itself.
 */
#include "platform/scan/Messages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace scan {

struct MsgQueue {
    std::mutex Lock;
    std::condition_variable Posted;
    std::deque<MSG> Messages;
    int Waiting = 0;  // GetMessage calls running on the owning thread
    QPointer<QObject> Pump;  // lives in the owning thread
    QThread* Thread = nullptr;
    ~MsgQueue() { delete Pump.data(); }
};

namespace {

std::shared_ptr<MsgQueue> ThisThreadQueue()
{
    // The lambda runs once per thread, on that thread's first call; Pump exists only when a
    // QCoreApplication does, and without it a post only wakes GetMessage.
    thread_local std::shared_ptr<MsgQueue> queue = [] {
        auto q = std::make_shared<MsgQueue>();
        q->Thread = QThread::currentThread();
        if (q->Thread && QCoreApplication::instance())
            q->Pump = new QObject();  // freed with the thread's queue below
        return q;
    }();
    return queue;
}

// Qt's loop runs this for every posted message: it dispatches whatever is
// queued unless a GetMessage of the thread is there to take it.
void Pump(const std::weak_ptr<MsgQueue>& Weak)
{
    for (;;) {
        std::shared_ptr<MsgQueue> q = Weak.lock();
        if (!q)
            return;
        MSG m;
        {
            std::lock_guard<std::mutex> g(q->Lock);
            if (q->Waiting || q->Messages.empty())
                return;
            m = q->Messages.front();
            q->Messages.pop_front();
        }
        if (m.message == WM_QUIT) {
            // WM_QUIT reaching Qt's loop ends the application with the posted code:
            // PostQuitMessage(3) exits with 3.
            QCoreApplication::exit(static_cast<int>(m.wParam));
            return;
        }
        // The lock is already released here, so a procedure that posts to this same queue does not
        // block on it.
        DispatchMessage(m);
    }
}

void Enqueue(const std::shared_ptr<MsgQueue>& Q, const MSG& M)
{
    {
        std::lock_guard<std::mutex> g(Q->Lock);
        Q->Messages.push_back(M);
    }
    // Notified after the lock is dropped; every post queues its own Pump call, and any call that
    // finds the queue empty returns at once.
    Q->Posted.notify_all();
    if (Q->Pump) {
        std::weak_ptr<MsgQueue> weak = Q;
        QMetaObject::invokeMethod(Q->Pump.data(), [weak] { Pump(weak); }, Qt::QueuedConnection);
    }
}

void PostThrough(MsgWindow* Window, uint32_t Message, uintptr_t WParam, intptr_t LParam)
{
    PostMessage(Window, Message, WParam, LParam);
}

}  // namespace

MsgWindow::MsgWindow() : Post(&PostThrough), Queue(ThisThreadQueue()) {}

MsgWindow::~MsgWindow()
{
    std::lock_guard<std::mutex> g(Queue->Lock);
    // Only messages still queued are dropped; one addressed to this window would otherwise reach
    // its procedure after the window is gone.
    std::erase_if(Queue->Messages, [this](const MSG& m) { return m.hwnd == this; });
}

void PostMessage(MsgWindow* Window, uint32_t Message, uintptr_t WParam, intptr_t LParam)
{
    // A null window posts to the calling thread's queue, where DispatchMessage ignores it and only
    // GetMessage or PeekMessage see it.
    Enqueue(Window ? Window->Queue : ThisThreadQueue(), MSG{Window, Message, WParam, LParam});
}

void PostQuitMessage(int ExitCode)
{
    Enqueue(ThisThreadQueue(), MSG{nullptr, WM_QUIT, static_cast<uintptr_t>(ExitCode), 0});
}

bool PeekMessage(MSG& Msg, bool Remove)
{
    const std::shared_ptr<MsgQueue> q = ThisThreadQueue();
    std::lock_guard<std::mutex> g(q->Lock);
    if (q->Messages.empty())
        return false;
    Msg = q->Messages.front();
    // Without Remove the message stays at the front, so the next peek or GetMessage returns it
    // again; Qt's events are not run here.
    if (Remove)
        q->Messages.pop_front();
    return true;
}

bool GetMessage(MSG& Msg)
{
    const std::shared_ptr<MsgQueue> q = ThisThreadQueue();
    {
        std::lock_guard<std::mutex> g(q->Lock);
        ++q->Waiting;
    }
    struct Leave {
        MsgQueue* Q;
        ~Leave()
        {
            std::lock_guard<std::mutex> g(Q->Lock);
            --Q->Waiting;
        }
    } leave{q.get()};
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (;;) {
        {
            std::unique_lock<std::mutex> g(q->Lock);
            if (!q->Messages.empty()) {
                Msg = q->Messages.front();
                q->Messages.pop_front();
                // WM_QUIT is taken off the queue too, with the exit code in Msg.wParam.
                return Msg.message != WM_QUIT;
            }
            if (!dispatcher) {
                q->Posted.wait(g, [&] { return !q->Messages.empty(); });
                continue;
            }
        }
        // Qt's events (dialogs, timers, sockets) run while we wait; a post
        // wakes the dispatcher through the pump's queued call.
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void DispatchMessage(const MSG& Msg)
{
    if (Msg.hwnd && Msg.hwnd->WndProc)
        Msg.hwnd->WndProc(Msg);
}

}  // namespace scan
