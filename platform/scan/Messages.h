// A small window-message layer on Qt's event loop, as the TWAIN protocol
// needs it: windows that receive posted messages, one queue per thread, and
// the calls to take, peek, post and dispatch messages. Qt's own loop drains
// the queue (dispatching to each window's procedure) unless a thread is
// waiting in GetMessage, which then receives the messages itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace scan {

constexpr uint32_t WM_NULL = 0x0000, WM_QUIT = 0x0012, WM_TIMER = 0x0113, WM_USER = 0x0400, WM_APP = 0x8000;

struct MsgWindow;
struct MSG {
    MsgWindow* hwnd = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

using MsgPostProc = void (*)(MsgWindow* Window, uint32_t Message, uintptr_t WParam, intptr_t LParam);
struct MsgQueue;

// A window handle. Post stays the first member: a source manager built on
// its own posts through it without sharing this code.
struct MsgWindow {
    MsgPostProc Post;
    // Handles a dispatched message; may be empty.
    std::function<void(const MSG&)> WndProc;
    bool Enabled = true;

    MsgWindow();
    ~MsgWindow();  // drops the messages still queued for it
    MsgWindow(const MsgWindow&) = delete;
    MsgWindow& operator=(const MsgWindow&) = delete;

    std::shared_ptr<MsgQueue> Queue;  // of the creating thread
};

// Queues the message for the window's thread (any thread may post).
void PostMessage(MsgWindow* Window, uint32_t Message, uintptr_t WParam = 0, intptr_t LParam = 0);
// WM_QUIT with the exit code onto this thread's queue.
void PostQuitMessage(int ExitCode);
// Waits for this thread's next message; false for WM_QUIT.
bool GetMessage(MSG& Msg);
// The next message without waiting; Remove takes it off the queue.
bool PeekMessage(MSG& Msg, bool Remove);
// Hands the message to its window's procedure (nothing without a window).
void DispatchMessage(const MSG& Msg);
// Nothing to translate on this platform; kept for the call order.
inline void TranslateMessage(const MSG&) {}

}  // namespace scan
