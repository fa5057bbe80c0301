/*
 * Locates the TWAIN source manager (environment variable first, then a path guarded by a mutex)
 * and opens it with dlopen, resolving DSM_Entry. An atomic counter records each dlopen that
 * succeeds.
 */
#include "platform/scan/TwainManager.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace scan {

namespace {
std::mutex gLock;
std::string gPath;
std::atomic<int> gLoads{0};
}  // namespace

void SetTwainManagerPath(const std::string& Path)
{
    std::lock_guard<std::mutex> g(gLock);
    gPath = Path;
}

std::string TwainManagerPath()
{
    // An empty variable counts as unset and falls through to the stored path.
    if (const char* env = std::getenv("DOLMARIN_TWAIN_DSM"); env && *env)
        return env;
    std::lock_guard<std::mutex> g(gLock);
    return gPath;
}

bool LoadTwainManager(void*& Module, DSMENTRYPROC& Entry)
{
    Module = nullptr;
    Entry = nullptr;
    const std::string path = TwainManagerPath();
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return false;
    // The count is taken right after dlopen, so a library that lacks DSM_Entry still counts.
    ++gLoads;
    auto* entry = reinterpret_cast<DSMENTRYPROC>(dlsym(h, "DSM_Entry"));
    if (!entry) {
        dlclose(h);
        return false;
    }
    Module = h;
    Entry = entry;
    return true;
}

void UnloadTwainManager(void* Module)
{
    if (Module)
        dlclose(Module);
}

int TwainManagerLoads()
{
    return gLoads;
}

}  // namespace scan
