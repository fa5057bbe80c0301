/*
 * Provides file, directory and path helpers over POSIX calls. The path functions treat only '/' as
 * a separator and work on the strings without touching the disk. The existence and size queries
 * use stat, which follows symbolic links. ForceDirectories builds on ExtractFilePath and
 * DirectoryExists recursively.
 */
#include "platform/base/Files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

bool FileExists(const std::string& FileName)
{
    struct stat st;
    // Anything that exists and is not a directory counts as a file, devices and pipes included.
    return !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Dir)
{
    struct stat st;
    return !Dir.empty() && ::stat(Dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& FileName)
{
    return ::unlink(FileName.c_str()) == 0;
}

bool RenameFile(const std::string& OldName, const std::string& NewName)
{
    return ::rename(OldName.c_str(), NewName.c_str()) == 0;
}

bool ForceDirectories(const std::string& Dir)
{
    if (Dir.empty())
        return false;
    std::string d = Dir;
    // Trailing slashes are stripped so ExtractFilePath yields the parent: "/a/b/" becomes "/a/b"
    // with parent "/a/". Recursion ends at "/" or an empty parent, as for "a".
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (DirectoryExists(d))
        return true;
    std::string parent = ExtractFilePath(d);
    if (!parent.empty() && parent != d + "/" && parent != "/")
        if (!ForceDirectories(parent))
            return false;
    // EEXIST counts as success, for example when the directory appeared after the DirectoryExists
    // check.
    return ::mkdir(d.c_str(), 0777) == 0 || errno == EEXIST;
}

int64_t FileSizeOf(const std::string& FileName)
{
    struct stat st;
    if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t DiskFreeSpace(const std::string& Path)
{
    struct statvfs vs;
    if (::statvfs(Path.c_str(), &vs) != 0)
        return -1;
    // Multiplies the blocks available to unprivileged users by the fragment size: 1000 blocks of
    // 4096 give 4096000 bytes.
    return static_cast<int64_t>(vs.f_bavail) * static_cast<int64_t>(vs.f_frsize);
}

std::string ExtractFilePath(const std::string& FileName)
{
    size_t p = FileName.rfind('/');
    return p == std::string::npos ? std::string() : FileName.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& FileName)
{
    size_t p = FileName.rfind('/');
    return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

std::string ExtractFileExt(const std::string& FileName)
{
    size_t slash = FileName.rfind('/');
    size_t dot = FileName.rfind('.');
    // A dot before the last slash belongs to a directory, so "a.d/file" has no extension, while
    // "x.tar.gz" gives ".gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return FileName.substr(dot);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext)
{
    size_t slash = FileName.rfind('/');
    size_t dot = FileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return FileName + Ext;
    return FileName.substr(0, dot) + Ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& Dir)
{
    if (!Dir.empty() && Dir.back() == '/')
        return Dir;
    return Dir + "/";
}

std::string GetTempPath()
{
    const char* t = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set, non-empty and an existing directory; the result always
    // ends in '/'.
    if (t && *t && DirectoryExists(t))
        return IncludeTrailingPathDelimiter(t);
    return "/tmp/";
}

bool CreateFileExclusive(const std::string& Name)
{
    // O_EXCL fails if the name already exists, so success means this call created it. The
    // descriptor is closed at once, leaving an empty file readable only by its owner.
    int fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

uint32_t TempRandom()
{
    static std::mutex m;
    static std::mt19937 gen{std::random_device{}()};
    std::lock_guard<std::mutex> lock(m);
    // One generator, seeded once, is shared by all callers under the mutex, and it returns values
    // from 0 to 2147483646.
    return std::uniform_int_distribution<uint32_t>(0, 2147483646u)(gen);
}

std::string HomeDir()
{
    const char* h = std::getenv("HOME");
    if (h && *h)
        return h;
    if (struct passwd* pw = ::getpwuid(::getuid()))
        return pw->pw_dir;
    return "/";
}

std::string ExecutablePath()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string UserConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only if it is absolute, otherwise the home directory plus ".config";
    // trailing slashes are then removed.
    std::string base = xdg && xdg[0] == '/' ? std::string(xdg) : IncludeTrailingPathDelimiter(HomeDir()) + ".config";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}
