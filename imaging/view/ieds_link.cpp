/*
 * Keeps a process-wide map from handle to live link under one mutex. Construction takes the next
 * counter value and registers the object, and destruction removes it. FromHandle finds only
 * objects that are still registered.
 */
#include "imaging/view/ieds_link.h"

#include <map>
#include <mutex>

namespace {

std::mutex gLiveLock;
std::map<intptr_t, TIEDirectShowLink*>& Live()
{
    static std::map<intptr_t, TIEDirectShowLink*> live;
    return live;
}
intptr_t gNextHandle = 1;

}  // namespace

TIEDirectShowLink::TIEDirectShowLink()
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    FHandle = gNextHandle++;
    Live()[FHandle] = this;
}

TIEDirectShowLink::~TIEDirectShowLink()
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    Live().erase(FHandle);
}

TIEDirectShowLink* TIEDirectShowLink::FromHandle(intptr_t Handle)
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    auto it = Live().find(Handle);
    return it == Live().end() ? nullptr : it->second;
}
