/*
 * Writes a file through a hidden temporary beside it, so the target is replaced only as a whole.
 * The constructor creates the temporary with mkstemp in the target's folder, where rename can
 * replace the target, and copies the target's permissions. Data goes through the inherited
 * THandleStream on FHandle. Commit flushes, closes and renames, then syncs the folder. Discard,
 * which the destructor also runs, deletes an uncommitted temporary. EditFileBeside copies an
 * existing file into such a stream and commits only when the edit answers true.
 */
#include "platform/base/SafeFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"

namespace {

std::string FolderOf(const std::string& FileName)
{
    std::string Dir = ExtractFilePath(FileName);
    return Dir.empty() ? std::string("./") : Dir;
}

} // namespace

TSafeFileStream::TSafeFileStream(const std::string& FileName) : THandleStream(-1), FFileName(FileName)
{
    // "dir/name" gives "dir/.name.XXXXXX", whose Xs mkstemp replaces in place; a bare name uses
    // "./".
    FTempName = FolderOf(FileName) + "." + ExtractFileName(FileName) + ".XXXXXX";
    FHandle = ::mkstemp(FTempName.data());
    if (FHandle < 0)
        throw EFCreateError("Cannot create file \"" + FileName + "\". " + SysErrorMessage(errno));
    ::fcntl(FHandle, F_SETFD, FD_CLOEXEC);
    // mkstemp gives 0600: keep the old file's permissions, or give a new file
    // what creating it directly would have given.
    struct stat St;
    // An existing target passes its permission bits on; otherwise umask is read by setting and
    // restoring it, and 0666 is masked with it.
    if (::stat(FileName.c_str(), &St) == 0) {
        ::fchmod(FHandle, St.st_mode & 07777);
    } else {
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        ::fchmod(FHandle, 0666 & ~Mask);
    }
}

TSafeFileStream::~TSafeFileStream()
{
    Discard();
}

void TSafeFileStream::Discard()
{
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
        if (!FCommitted)
            ::unlink(FTempName.c_str());
    }
}

void TSafeFileStream::Commit()
{
    if (FHandle < 0 || FCommitted)
        return;
    bool Ok = ::fsync(FHandle) == 0;
    int Err = errno;
    Ok = ::close(FHandle) == 0 && Ok;
    if (Ok)
        Err = 0;
    FHandle = -1;
    // Renames only after both fsync and close succeed. On any failure the temporary is deleted and
    // the target is left as it was.
    if (Ok && ::rename(FTempName.c_str(), FFileName.c_str()) != 0) {
        Err = errno;
        Ok = false;
    }
    if (!Ok) {
        ::unlink(FTempName.c_str());
        throw EWriteError("Cannot create file \"" + FFileName + "\". " + SysErrorMessage(Err));
    }
    // Set before the folder sync, whose failure is ignored because the rename has already
    // happened.
    FCommitted = true;
    // Make the rename itself durable.
    const int DirFd = ::open(FolderOf(FFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DirFd >= 0) {
        ::fsync(DirFd);
        ::close(DirFd);
    }
}

void EditFileBeside(const std::string& FileName, const std::function<bool(TStream& Copy)>& Edit)
{
    // The old file is opened without sharing write access and copied from its start. The position
    // is reset so Edit sees the start. If Edit answers false, Copy's destructor discards the
    // temporary.
    TFileStream Old(FileName, fmOpenRead | fmShareDenyWrite);
    TSafeFileStream Copy(FileName);
    Copy.CopyFrom(Old, 0);
    Copy.SetPosition(0);
    if (Edit(Copy))
        Copy.Commit();
}
