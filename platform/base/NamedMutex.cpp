/*
 * Emulates named mutex handles with flock on one lock file per name. CreateMutex opens the file
 * and probes the lock. It records the descriptor and an ownership flag under a small integer
 * handle, in a process-wide map guarded by gHandlesLock. ReleaseMutex and CloseHandle look that
 * handle up.
 */
#include "platform/base/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

struct TMutexEntry {
    int Fd = -1;
    bool Owned = false;
};

std::mutex gHandlesLock;
std::map<HANDLE, TMutexEntry> gHandles;
// Handles start at 1 and only grow, so none equals INVALID_HANDLE and none is reused.
HANDLE gNextHandle = 1;
// Kept per thread, so a CreateMutex on one thread never changes what another thread reads.
thread_local uint32_t tLastError = ERROR_SUCCESS;

} // namespace

std::string MutexLockPath(const std::string& Name)
{
    // The name becomes one file name: no separators, nothing hidden.
    std::string file;
    // "a/b" becomes "a_b"; ".x" becomes "_.x", and an empty name becomes "_".
    for (char c : Name)
        file += (c == '/' || c == '\0') ? '_' : c;
    if (file.empty() || file[0] == '.')
        file.insert(0, "_");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/" + file + ".lock";
    // /tmp is shared by all users: keep one lock per user.
    return "/tmp/" + file + "-" + std::to_string(getuid()) + ".lock";
}

HANDLE CreateMutex(bool InitialOwner, const std::string& Name)
{
    // O_CLOEXEC keeps the descriptor, and the lock with it, out of programs this process starts.
    int fd = open(MutexLockPath(Name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        tLastError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE;
    }
    TMutexEntry entry;
    entry.Fd = fd;
    // Probe with a lock of our own: refused means another holder exists.
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    // Any refusal other than EINTR is reported as ERROR_ALREADY_EXISTS, and the handle is still
    // made, with its descriptor left open.
    if (rc != 0) {
        tLastError = ERROR_ALREADY_EXISTS;
    } else {
        tLastError = ERROR_SUCCESS;
        if (InitialOwner)
            entry.Owned = true;
        else
            flock(fd, LOCK_UN);
    }
    std::lock_guard<std::mutex> guard(gHandlesLock);
    HANDLE handle = gNextHandle++;
    gHandles[handle] = entry;
    return handle;
}

bool ReleaseMutex(HANDLE Mutex)
{
    std::lock_guard<std::mutex> guard(gHandlesLock);
    auto it = gHandles.find(Mutex);
    if (it == gHandles.end() || !it->second.Owned)
        return false;
    flock(it->second.Fd, LOCK_UN);
    it->second.Owned = false;
    return true;
}

bool CloseHandle(HANDLE Handle)
{
    std::lock_guard<std::mutex> guard(gHandlesLock);
    auto it = gHandles.find(Handle);
    if (it == gHandles.end())
        return false;
    close(it->second.Fd); // drops the lock with it
    gHandles.erase(it);
    return true;
}

uint32_t GetLastError()
{
    return tLastError;
}
