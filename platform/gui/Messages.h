// Window messages posted to a window: custom QEvent types that keep the
// message's own number and carry its two parameters. Posting is safe from any
// thread; the event is delivered on the receiver's thread.
#pragma once

#include <QEvent>

#include <cstdint>

class QObject;

constexpr int WM_USER = 1024;

// The image library's messages (WM_USER + 7000 .. 7004).
constexpr int IEM_UPDATE = 8024;
constexpr int IEM_DSHOWNEWFRAME = 8025;
constexpr int IEM_DSHOWEVENT = 8026;
constexpr int IEM_PROGRESS = 8027;
constexpr int IEM_FINISHWORK = 8028;

class TMessageEvent : public QEvent {
public:
    TMessageEvent(int Msg, intptr_t WParam, intptr_t LParam)
        : QEvent(static_cast<QEvent::Type>(Msg)), Msg(Msg), WParam(WParam), LParam(LParam)
    {
    }
    int Msg;
    intptr_t WParam;
    intptr_t LParam;
};

// Queues the message for Target (never a pointer disguised as a 32-bit value:
// parameters are pointer-sized). Returns false without a target or for a
// number outside the range Qt keeps for custom events.
bool PostMessage(QObject* Target, int Msg, intptr_t WParam, intptr_t LParam);
