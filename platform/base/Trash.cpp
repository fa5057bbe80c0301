/*
 * Moves a file or folder into the trash folder. The path is made absolute and normalised, then
 * checked with lstat. The trash's files/ and info/ folders are created if missing. A free name is
 * reserved by creating its .trashinfo file exclusively, and the file records the percent-encoded
 * original path and the local deletion time. The entry is then renamed into files/. If writing or
 * renaming fails, the info file is removed, so no stale record is left behind.
 */
#include "platform/base/Trash.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/Files.h"

namespace {

// Path= holds the absolute path percent-encoded as in a URI path.
std::string EncodePath(const std::string& Path)
{
    // Letters, digits and "/-_.~" pass unchanged. Every other byte, including each byte of a
    // multi-byte UTF-8 character, becomes "%" plus two upper-case hex digits (high nibble, then
    // low), so a space (0x20) becomes "%20".
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : Path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            r += static_cast<char>(c);
        else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

// write may take only part of the text, so it loops until all of it is written. EINTR is retried,
// and any other error or a zero-byte write gives false.
bool WriteAll(int fd, const std::string& Text)
{
    size_t done = 0;
    while (done < Text.size()) {
        ssize_t n = ::write(fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string TrashDirectory()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is an absolute path. An unset, empty or relative value
    // falls back to the home folder.
    std::string base = data && data[0] == '/' ? std::string(data) : HomeDir() + "/.local/share";
    return base + "/Trash";
}

bool MoveToTrash(const std::string& Path)
{
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(Path, ec);
    if (ec || Path.empty())
        return false;
    // Removing "." and ".." makes both Path= and the trashed name exact. For example, "/a/b/.."
    // becomes "/a/", whose filename is empty and is rejected below.
    full = full.lexically_normal();
    struct stat st;
    // lstat rather than stat, so a symbolic link is trashed itself and its target stays. A missing
    // path fails here, before any folder is created.
    if (::lstat(full.c_str(), &st) != 0)
        return false;
    std::string trash = TrashDirectory();
    if (!ForceDirectories(trash + "/files") || !ForceDirectories(trash + "/info"))
        return false;
    ::chmod(trash.c_str(), 0700);

    std::string name = full.filename().string();
    if (name.empty())
        return false;
    // The info file is made exclusively first: it reserves the name, so two
    // deletions of equally named files never overwrite each other.
    std::string base = name, info;
    int fd = -1;
    // Names are tried as "x", "x.1", "x.2" and so on. Any error other than EEXIST stops the search
    // at once.
    for (int i = 1; fd < 0 && i < 10000; ++i) {
        info = trash + "/info/" + name + ".trashinfo";
        fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST)
                return false;
            name = base + "." + std::to_string(i);
        }
    }
    if (fd < 0)
        return false;
    char when[32];
    std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
    bool ok = WriteAll(fd, "[Trash Info]\nPath=" + EncodePath(full.string()) + "\nDeletionDate=" + when + "\n");
    ok = ::close(fd) == 0 && ok;
    // rename cannot cross file systems, so such a move fails and the reserved info file is
    // unlinked.
    if (ok && ::rename(full.c_str(), (trash + "/files/" + name).c_str()) == 0)
        return true;
    ::unlink(info.c_str());
    return false;
}
