#include "imaging/multi/ieds.h"

#include <map>
#include <mutex>

namespace {

std::mutex gLiveLock;
std::map<intptr_t, TIEDirectShow*>& Live()
{
    static std::map<intptr_t, TIEDirectShow*> live;
    return live;
}
intptr_t gNextHandle = 1;

}  // namespace

TIEDirectShow::TIEDirectShow()
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    FHandle = gNextHandle++;
    Live()[FHandle] = this;
}

TIEDirectShow::~TIEDirectShow()
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    Live().erase(FHandle);
}

TIEDirectShow* TIEDirectShow::FromHandle(intptr_t Handle)
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    auto it = Live().find(Handle);
    return it == Live().end() ? nullptr : it->second;
}
