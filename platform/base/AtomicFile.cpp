/*
 * Saves a file by writing the new contents to a temporary file beside it, syncing it and renaming
 * it over the target; it also reads a whole regular file under a size cap and holds an exclusive
 * flock for an object's lifetime. ReplaceFileContents touches the target only through that final
 * rename, so every failure before it leaves the old contents and unlinks the temporary file. The
 * three parts share no state, and the lock excludes only other flock holders on the same lock
 * file.
 */
#include "platform/base/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"

namespace {

// Loops because write may store fewer bytes than asked; EINTR retries, and any other error returns
// false with errno still set for the caller.
bool WriteAll(int Fd, const char* Data, size_t Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, Size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Data += n;
        Size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void ReplaceFileContents(const std::string& FileName, const std::string& Data,
                         const std::function<void()>& BeforeCommit)
{
    std::string Dir = ExtractFilePath(FileName);
    if (Dir.empty())
        Dir = "./";
    // The temporary file sits in the target's folder so the rename stays on one filesystem;
    // mkstemp replaces the six X's with a unique suffix.
    std::string Temp = Dir + "." + ExtractFileName(FileName) + ".XXXXXX";
    const int Fd = ::mkstemp(Temp.data());
    if (Fd < 0)
        throw EFCreateError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(errno));
    // Keep the old file's permissions when there is one (mkstemp gives 0600).
    struct stat St;
    if (::stat(FileName.c_str(), &St) == 0)
        ::fchmod(Fd, St.st_mode & 07777);
    bool Ok = WriteAll(Fd, Data.data(), Data.size()) && ::fsync(Fd) == 0;
    const int Err = errno;
    // close is evaluated before Ok, so the descriptor is always released even after a failed
    // write, and a failed close alone also fails the save.
    Ok = ::close(Fd) == 0 && Ok;
    if (!Ok) {
        ::unlink(Temp.c_str());
        throw EWriteError("Stream write error: " + SysErrorMessage(Err));
    }
    try {
        if (BeforeCommit)
            BeforeCommit();
    } catch (...) {
        ::unlink(Temp.c_str());
        throw;
    }
    if (::rename(Temp.c_str(), FileName.c_str()) != 0) {
        const int RenameErr = errno;
        ::unlink(Temp.c_str());
        throw EWriteError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(RenameErr));
    }
    // Make the rename itself durable.
    const int DirFd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DirFd >= 0) {
        ::fsync(DirFd);
        ::close(DirFd);
    }
}

bool ReadWholeFile(const std::string& FileName, std::string& Data, int64_t MaxSize)
{
    Data.clear();
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    struct stat St;
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) || St.st_size > MaxSize) {
        ::close(Fd);
        return false;
    }
    // The size that fstat gave, and then whatever may have been appended.
    Data.resize(static_cast<size_t>(St.st_size) + 1);
    size_t Got = 0;
    for (;;) {
        if (Got == Data.size()) {
            // A full buffer at MaxSize means the file grew past the cap while being read, so the
            // result is false with Data emptied; growth doubles but stops at MaxSize + 1.
            if (static_cast<int64_t>(Got) >= MaxSize) {
                ::close(Fd);
                Data.clear();
                return false;
            }
            Data.resize(std::min<size_t>(Got * 2, static_cast<size_t>(MaxSize) + 1));
        }
        const ssize_t n = ::read(Fd, Data.data() + Got, Data.size() - Got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(Fd);
            Data.clear();
            return false;
        }
        if (n == 0)
            break;
        Got += static_cast<size_t>(n);
    }
    Data.resize(Got);
    ::close(Fd);
    return true;
}

TFileLock::TFileLock(const std::string& LockName)
{
    FHandle = ::open(LockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FHandle < 0)
        throw EFOpenError("Cannot open file \"" + LockName + "\". " + SysErrorMessage(errno));
    while (::flock(FHandle, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int Err = errno;
            ::close(FHandle);
            throw EFOpenError("Cannot open file \"" + LockName + "\". " + SysErrorMessage(Err));
        }
    }
}

TFileLock::~TFileLock()
{
    if (FHandle >= 0) {
        ::flock(FHandle, LOCK_UN);
        ::close(FHandle);
    }
}
