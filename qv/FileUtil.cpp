/*
 * Copies, moves, deletes and inspects files through POSIX calls, using std::filesystem for the
 * shell-style operations. CopyFileEx is the core. The overload that reports to a progress control
 * wraps that control in a TCopyProgress callback and forwards to the callback overload. That
 * overload streams through TFd-owned descriptors with ReadBlock and WriteBlock into a temporary
 * file, which is then renamed over the destination. MoveFile falls back on that copy when a rename
 * fails, and TQvFileOperator::Execute splits ';' or '|' lists and drives CopyTree, rename and
 * removal for each item. Read-only status comes from IsReadOnly, which looks only at the owner's
 * write bit.
 */
#include "qv/FileUtil.h"

#include <QPointer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Files.h"
#include "platform/base/Registry.h"
#include "platform/base/Trash.h"
#include "platform/gui/Shell.h"
#include "qv/DateUtil.h"
#include "qv/QvPrgrss.h"
#include "qv/QvStrUtils.h"

namespace fs = std::filesystem;

namespace qv {

namespace {

constexpr size_t CopyBufSize = 8192;

// Sole owner of one descriptor: the destructor closes it, copying is deleted, and Reset closes the
// held one before taking another, so each descriptor is closed once.
class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    void Reset(int fd)
    {
        Close();
        FFd = fd;
    }
    // True when nothing was open or close succeeded. The handle is cleared either way, so a later
    // Close or the destructor does not close it again. CopyFileEx checks this result because close
    // can report a failed write.
    bool Close()
    {
        bool ok = FFd < 0 || ::close(FFd) == 0;
        FFd = -1;
        return ok;
    }

private:
    int FFd;
};

// Fills the whole buffer unless end of file comes first, retrying reads cut short by signals. A
// result below size therefore means end of file, and -1 means a read error. For example, 20000
// bytes read in 8192-byte blocks give 8192, 8192 and then 3616.
ssize_t ReadBlock(int fd, char* buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Loops over partial writes and retries after signals; a write of zero bytes counts as failure, so
// the loop cannot spin.
bool WriteBlock(int fd, const char* buf, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, buf, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buf += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool IsReadOnly(const struct stat& st)
{
    return (st.st_mode & S_IWUSR) == 0;
}

// Wildcards of a file mask: "*.*" takes every name, as the system's masks do.
bool MatchesMask(const std::string& Mask, const std::string& Name)
{
    if (Mask == "*.*" || Mask == "*")
        return true;
    // FNM_PERIOD makes a leading dot match only literally, so "*" and "?" skip names such as
    // ".cfg". The exceptions are the masks "*" and "*.*", which returned true above.
    return ::fnmatch(Mask.c_str(), Name.c_str(), FNM_PERIOD) == 0;
}

// The names separated by ';' or '|', in order, as WordCount and ExtractWord split them.
std::vector<std::string> SplitFileList(const std::string& List)
{
    static const TCharSet delims = CharSet(";|");
    std::vector<std::string> r;
    for (int i = 1, n = WordCount(List, delims); i <= n; ++i)
        r.push_back(ExtractWord(i, List, delims));
    return r;
}

} // namespace

// Appends one '/' unless it is already there; an empty name stays empty rather than becoming the
// root.
std::string NormalDir(const std::string& DirName)
{
    if (DirName.empty() || DirName.back() == '/')
        return DirName;
    return DirName + "/";
}

// A lone "/" is kept, so the root never becomes an empty string.
std::string RemoveBackSlash(const std::string& DirName)
{
    if (DirName.size() > 1 && DirName.back() == '/')
        return DirName.substr(0, DirName.size() - 1);
    return DirName;
}

bool DirExists(const std::string& Name)
{
    return DirectoryExists(Name);
}

void ForceDirectories(const std::string& Dir)
{
    if (!Dir.empty())
        ::ForceDirectories(Dir);
}

void CopyFile(const std::string& FileName, const std::string& DestName, QObject* ProgressControl)
{
    CopyFileEx(FileName, DestName, false, false, ProgressControl);
}

void CopyFileEx(const std::string& FileName, const std::string& DestName, bool OverwriteReadOnly, bool,
                QObject* ProgressControl)
{
    // Without a control the callback stays empty, and the core copy skips all reporting. QPointer
    // lets the callback notice a control deleted during the copy; it then stops reporting while
    // the copy goes on.
    TCopyProgress progress;
    if (ProgressControl) {
        QPointer<QObject> control(ProgressControl);
        int shift = -1;
        progress = [control, shift](int64_t Done, int64_t Size) mutable {
            if (!control)
                return true;
            // On the first call, shift becomes the smallest value that brings the size within
            // int32. For example, 8589934592 bytes (2^33) give shift 3 and a maximum of
            // 1073741824, and every position is shifted the same way.
            if (shift < 0) {
                for (shift = 0; (Size >> shift) > INT32_MAX; ++shift)
                    ;
                SetProgressMax(control, static_cast<int32_t>(Size >> shift));
                SetProgressMin(control, 0);
            }
            SetProgressValue(control, static_cast<int32_t>(Done >> shift));
            return true;
        };
    }
    CopyFileEx(FileName, DestName, OverwriteReadOnly, progress);
}

void CopyFileEx(const std::string& FileName, const std::string& DestName, bool OverwriteReadOnly,
                const TCopyProgress& Progress)
{
    std::string dest = DestName;
    // A destination that is an existing folder receives the file under the source's name.
    if (DirExists(dest))
        dest = NormalDir(dest) + ExtractFileName(FileName);
    // The size is read before the open and is used only in progress reports.
    int64_t size = GetFileSize(FileName);
    TFd src(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sst;
    // A folder can be opened for reading but not copied this way, so it is rejected as unopenable
    // too.
    if (src.Get() < 0 || ::fstat(src.Get(), &sst) != 0 || S_ISDIR(sst.st_mode))
        throw EFOpenError("Cannot open file " + FileName);
    // The first report (0 of size) may cancel before any folder or file is created.
    if (Progress && !Progress(0, size))
        throw EAbort("Operation aborted");
    ForceDirectories(ExtractFilePath(dest));
    struct stat dst;
    // An existing folder, or a read-only file without OverwriteReadOnly, is refused before
    // anything is written. With OverwriteReadOnly the read-only file is replaced by the final
    // rename.
    if (::stat(dest.c_str(), &dst) == 0 && (S_ISDIR(dst.st_mode) || (IsReadOnly(dst) && !OverwriteReadOnly)))
        throw EFCreateError("Cannot create file " + dest);

    // The copy goes to a new file beside the destination and replaces it only
    // when complete, so a failure never leaves a destroyed or truncated file.
    std::string temp;
    TFd out;
    // O_EXCL makes the open fail instead of reusing an existing file. Only a name clash (EEXIST)
    // is retried with a new random suffix, up to 100 times; any other error stops at once.
    for (int tries = 0; out.Get() < 0 && tries < 100; ++tries) {
        temp = dest + ".~" + std::to_string(TempRandom());
        out.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (out.Get() < 0 && errno != EEXIST)
            break;
    }
    if (out.Get() < 0)
        throw EFCreateError("Cannot create file " + dest);
    try {
        std::vector<char> buf(CopyBufSize);
        int64_t done = 0;
        for (;;) {
            ssize_t n = ReadBlock(src.Get(), buf.data(), buf.size());
            if (n < 0)
                throw EReadError("Stream read error");
            if (!WriteBlock(out.Get(), buf.data(), static_cast<size_t>(n)))
                throw EWriteError("Stream write error");
            done += n;
            if (Progress && !Progress(done, size))
                throw EAbort("Operation aborted");
            // A short block means ReadBlock reached end of file. A file of exactly 16384 bytes
            // takes a third read that returns 0 and writes nothing.
            if (static_cast<size_t>(n) < CopyBufSize)
                break;
        }
        // The copy takes the source's access and modification times, set through the still-open
        // descriptor before it is closed.
        struct timespec times[2] = {sst.st_atim, sst.st_mtim};
        ::futimens(out.Get(), times);
        if (!out.Close())
            throw EWriteError("Stream write error");
        if (::rename(temp.c_str(), dest.c_str()) != 0)
            throw EFCreateError("Cannot create file " + dest);
    } catch (...) {
        // Any failure, including a cancel from the callback, closes and removes the temporary file
        // and rethrows, leaving the destination untouched.
        out.Close();
        ::unlink(temp.c_str());
        throw;
    }
    // The final report of 0 returns a progress control to its start; its result is ignored because
    // the copy is complete.
    if (Progress)
        Progress(0, size);
}

bool MoveFile(const std::string& FileName, const std::string& DestName)
{
    std::error_code ec;
    // The destination is made absolute first, relative to the current folder.
    fs::path dest = fs::absolute(DestName, ec);
    if (ec)
        return false;
    // rename works only within one file system. Anything else goes to the copy-and-delete path,
    // which takes regular files only.
    if (::rename(FileName.c_str(), dest.c_str()) == 0)
        return true;
    struct stat st;
    if (::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    bool readOnly = IsReadOnly(st);
    // The source's owner-write bit is set for the fallback, and its original mode is restored when
    // the copy or the unlink fails, so a failed move leaves the source as it was.
    if (readOnly)
        ::chmod(FileName.c_str(), st.st_mode | S_IWUSR);
    try {
        CopyFile(FileName, dest.string());
    } catch (const Exception&) {
        if (readOnly)
            ::chmod(FileName.c_str(), st.st_mode);
        return false;
    }
    if (::unlink(FileName.c_str()) != 0) {
        if (readOnly)
            ::chmod(FileName.c_str(), st.st_mode);
        return false;
    }
    return true;
}

bool MoveFileEx(const std::string& FileName, const std::string& DestName, bool ShellDialog)
{
    if (!ShellDialog)
        return MoveFile(FileName, DestName);
    TQvFileOperator op;
    op.Source = FileName;
    op.Destination = DestName;
    // Source and destination in the same folder make a rename, otherwise a move. Undo is cleared
    // so nothing goes to the trash, and confirmation is turned off. Failure is raised as EAbort
    // rather than returned as false.
    op.Operation = ExtractFilePath(fs::absolute(FileName).string()) == ExtractFilePath(fs::absolute(DestName).string())
                       ? foRename
                       : foMove;
    op.Options = (op.Options & ~flAllowUndo) | flNoConfirmation;
    if (!op.Execute() || op.AnyAborted())
        throw EAbort("Operation aborted");
    return true;
}

int64_t GetFileSize(const std::string& FileName)
{
    return FileSizeOf(FileName);
}

TDateTime FileDateTime(const std::string& FileName)
{
    struct stat st;
    // The modification time is converted to local calendar fields; milliseconds are always 0
    // because st_mtime holds whole seconds.
    if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0)
        return NullDate;
    struct tm local;
    localtime_r(&st.st_mtime, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

int FileGetAttr(const std::string& FileName)
{
    struct stat st;
    if (FileName.empty() || ::lstat(FileName.c_str(), &st) != 0)
        return -1;
    int attr = 0;
    // lstat detects the link itself, and the other bits then describe its target. A link whose
    // target is missing reports faSymLink alone.
    if (S_ISLNK(st.st_mode)) {
        attr |= faSymLink;
        if (::stat(FileName.c_str(), &st) != 0)
            return attr;
    }
    if (IsReadOnly(st))
        attr |= faReadOnly;
    // The trailing '/' is removed first, so "cfg/.cache/" is hidden by its last component; "." and
    // ".." are not hidden.
    std::string name = ExtractFileName(RemoveBackSlash(FileName));
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attr |= faHidden;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attr |= faArchive;
    else
        attr |= faSysFile;
    return attr;
}

bool HasAttr(const std::string& FileName, int Attr)
{
    int a = FileGetAttr(FileName);
    // Every bit of Attr must be present. An unreadable file (-1) never matches, even though -1 has
    // all bits set.
    return a >= 0 && (a & Attr) == Attr;
}

bool DeleteFiles(const std::string& FileMask)
{
    std::error_code ec;
    std::string full = fs::absolute(FileMask, ec).string();
    if (ec)
        return false;
    // Only the last component is a mask; the folder part is taken literally.
    std::string dir = ExtractFilePath(full), mask = ExtractFileName(full);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return false;
    bool any = false, ok = true;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !MatchesMask(mask, name))
            continue;
        struct stat st;
        // lstat is used, so a link to a folder is deleted as a link, while real folders are
        // skipped.
        if (::lstat((dir + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        any = true;
        if (::unlink((dir + name).c_str()) != 0) {
            ok = false;
            break;
        }
    }
    ::closedir(d);
    // True needs at least one match and no failed unlink. An unlink failure stops the scan, so
    // later matches remain.
    return any && ok;
}

bool DeleteFilesEx(const std::vector<std::string>& FileMasks)
{
    // Stops at the first mask that fails; an empty list gives true.
    for (const std::string& m : FileMasks)
        if (!DeleteFiles(m))
            return false;
    return true;
}

bool ClearDir(const std::string& Path, bool Delete)
{
    if (!DirExists(Path))
        return false;
    std::string dir = NormalDir(Path);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return false;
    // Unlike DeleteFiles, a failure is recorded and the scan continues, so as much as possible is
    // removed.
    bool ok = true;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string entry = dir + name;
        struct stat st;
        if (::lstat(entry.c_str(), &st) != 0) {
            ok = false;
            continue;
        }
        // lstat: a link to a folder is removed as a link, never followed out
        // of the tree.
        if (S_ISDIR(st.st_mode)) {
            if (!ClearDir(entry, Delete))
                ok = false;
        } else {
            // Read-only files get the owner write bit before unlink. Links are skipped because
            // chmod would change their target.
            if (!S_ISLNK(st.st_mode) && IsReadOnly(st))
                ::chmod(entry.c_str(), st.st_mode | S_IWUSR);
            if (::unlink(entry.c_str()) != 0)
                ok = false;
        }
    }
    ::closedir(d);
    // The folder itself is removed only when all its contents went, and never when it is the root.
    if (Delete && ok && RemoveBackSlash(Path) != "/")
        ok = ::rmdir(Path.c_str()) == 0;
    return ok;
}

std::string GetTempDir()
{
    return GetTempPath();
}

std::string GetWindowsDir()
{
    return RemoveBackSlash(ConfigDirectory());
}

std::string GetSystemDir()
{
    return "/usr/lib";
}

bool ValidFileName(const std::string& FileName)
{
    return !FileName.empty() && FileName.find_first_of("<>\"[]|") == std::string::npos;
}

namespace {

// F_SETLK does not wait: a range held by another process fails at once with that errno. By POSIX
// rules, a LockSize of 0 covers from Offset to the end of the file and beyond.
int LockRange(int Handle, int64_t Offset, int64_t LockSize, short Type)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = Type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(Offset);
    fl.l_len = static_cast<off_t>(LockSize);
    return ::fcntl(Handle, F_SETLK, &fl) == 0 ? 0 : errno;
}

} // namespace

int FileLock(int Handle, int64_t Offset, int64_t LockSize)
{
    return LockRange(Handle, Offset, LockSize, F_WRLCK);
}

int FileUnlock(int Handle, int64_t Offset, int64_t LockSize)
{
    return LockRange(Handle, Offset, LockSize, F_UNLCK);
}

std::string ShortToLongFileName(const std::string& ShortName)
{
    struct stat st;
    // lstat is used, so a dangling link still counts as existing; the result is only the last
    // component.
    if (ShortName.empty() || ::lstat(ShortName.c_str(), &st) != 0)
        return {};
    return ExtractFileName(RemoveBackSlash(ShortName));
}

std::string LongToShortFileName(const std::string& LongName)
{
    return ShortToLongFileName(LongName);
}

std::string ShortToLongPath(const std::string& ShortName)
{
    // Component by component from the end, as the names are looked up: a
    // component that does not exist contributes an empty name.
    std::string cur = ShortName, result;
    size_t p;
    // For example, "/usr/lib" gives "/lib", then "/usr/lib", and leaves an empty remainder. For a
    // relative "a/b", the first component "a" is kept unchecked.
    while ((p = cur.rfind('/')) != std::string::npos) {
        result = "/" + ShortToLongFileName(cur) + result;
        cur = cur.substr(0, p);
    }
    return cur + result;
}

std::string LongToShortPath(const std::string& LongName)
{
    return ShortToLongPath(LongName);
}

// For example, "a;b" becomes "a", NUL, "b", NUL, NUL.
std::string MakeShellFileList(const std::string& List)
{
    if (List.empty())
        return {};
    std::string r = List;
    for (char& c : r)
        if (c == ';' || c == '|')
            c = '\0';
    r += '\0';
    r += '\0';
    return r;
}

namespace {

// symlink_status is used, so only a real folder is copied as a tree, with its links copied as
// links. Anything else, including a link to a folder, goes through CopyFileEx, whose errors become
// false.
bool CopyTree(const fs::path& From, const fs::path& To)
{
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(From, ec))) {
        fs::copy(From, To, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        return !ec;
    }
    try {
        CopyFileEx(From.string(), To.string(), false, TCopyProgress());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

bool TQvFileOperator::Execute()
{
    FAborted = false;
    std::vector<std::string> sources = SplitFileList(Source), dests = SplitFileList(Destination);
    if (sources.empty())
        return false;
    // Items run in order. A failed item makes the result false, but later items still run; the one
    // exception is a missing destination for an operation other than delete.
    bool ok = true;
    for (size_t i = 0; i < sources.size(); ++i) {
        fs::path src = sources[i];
        std::error_code ec;
        // symlink_status is used, so a dangling link still counts as an existing item.
        if (!fs::exists(fs::symlink_status(src, ec))) {
            ok = false;
            continue;
        }
        if (Operation == foDelete) {
            if (Options & flAllowUndo)
                ok = MoveToTrash(src.string()) && ok;
            else
                ok = (fs::remove_all(src, ec) > 0 && !ec) && ok;
            continue;
        }
        if (dests.empty()) {
            ok = false;
            break;
        }
        // With flMultiDest the i-th destination goes to the i-th source, falling back to the first
        // when the list is shorter; otherwise every source goes to the first destination.
        fs::path dst = (Options & flMultiDest) && i < dests.size() ? fs::path(dests[i]) : fs::path(dests[0]);
        // Copy and move go into an existing folder under the source's name; otherwise the
        // destination is a full path whose parent is created. A rename always takes the
        // destination as the new full path.
        if (Operation != foRename && fs::is_directory(dst, ec))
            dst /= src.filename();
        else if (Operation != foRename)
            ForceDirectories(dst.parent_path().string());
        // For example, an occupied "x.txt" becomes "Copy (2) of x.txt", then "Copy (3) of x.txt",
        // until a free name is found.
        if ((Options & flRenameOnCollision) && fs::exists(fs::symlink_status(dst, ec))) {
            fs::path base = dst;
            for (int n = 2; fs::exists(fs::symlink_status(dst, ec)); ++n)
                dst = base.parent_path() / ("Copy (" + std::to_string(n) + ") of " + base.filename().string());
        }
        if (Operation == foCopy) {
            ok = CopyTree(src, dst) && ok;
        } else {
            fs::rename(src, dst, ec);
            // When rename fails, as it does across file systems, a move falls back to copying and
            // then removing. The source is removed only after a full copy. A rename has no
            // fallback.
            if (ec && Operation == foMove) {
                ec.clear();
                if (CopyTree(src, dst))
                    fs::remove_all(src, ec);
                else
                    ec = std::make_error_code(std::errc::io_error);
            }
            ok = !ec && ok;
        }
    }
    return ok;
}

bool BrowseDirectory(std::string& AFolderName, const std::string& DlgText, int)
{
    // A folder that does not exist is not offered as the starting selection.
    std::string folder = DirExists(AFolderName) ? AFolderName : std::string();
    if (!BrowseForFolder(nullptr, DlgText, folder))
        return false;
    // The chosen folder is returned without a trailing '/'; on cancel AFolderName is left
    // unchanged.
    AFolderName = RemoveBackSlash(folder);
    return true;
}

bool BrowseComputer(std::string&, const std::string&, int)
{
    return false;
}

} // namespace qv
