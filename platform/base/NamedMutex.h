// The named mutex that keeps the program to one instance per user session.
// Backed by flock on a lock file named after the mutex in $XDG_RUNTIME_DIR
// (else /tmp): the lock goes away with the process that holds it, however it
// ends.
#pragma once

#include <cstdint>
#include <string>

using HANDLE = intptr_t;
constexpr HANDLE INVALID_HANDLE = 0;

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;

// Opens (creating when needed) the mutex called Name. With InitialOwner the
// caller takes it at once when nobody holds it. When another process holds it
// the handle is still returned and GetLastError() gives ERROR_ALREADY_EXISTS;
// INVALID_HANDLE when the lock file cannot be opened (GetLastError() then
// gives ERROR_ACCESS_DENIED).
HANDLE CreateMutex(bool InitialOwner, const std::string& Name);
// Gives up ownership; false when the caller does not own it.
bool ReleaseMutex(HANDLE Mutex);
// Closes the handle (releasing ownership with it).
bool CloseHandle(HANDLE Handle);
// The result of this thread's last CreateMutex.
uint32_t GetLastError();

// The lock file behind a mutex name (for tests and diagnostics).
std::string MutexLockPath(const std::string& Name);
