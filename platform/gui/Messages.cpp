/*
 * PostMessage wraps the message in a TMessageEvent and queues it; Qt owns the event once posted.
 */
#include "platform/gui/Messages.h"

#include <QCoreApplication>

bool PostMessage(QObject* Target, int Msg, intptr_t WParam, intptr_t LParam)
{
    if (!Target || Msg < QEvent::User || Msg > QEvent::MaxUser)
        return false;
    QCoreApplication::postEvent(Target, new TMessageEvent(Msg, WParam, LParam));
    return true;
}
