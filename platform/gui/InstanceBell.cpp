#include "platform/gui/InstanceBell.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/NamedMutex.h"

namespace {

std::string BellPath(const std::string& Name)
{
    std::string path = MutexLockPath(Name);
    return path.substr(0, path.size() - 5) + ".bell";
}

// The socket address of Path; false when the path is too long for one.
bool Address(const std::string& Path, sockaddr_un& A)
{
    std::memset(&A, 0, sizeof A);
    A.sun_family = AF_UNIX;
    if (Path.size() >= sizeof A.sun_path)
        return false;
    std::memcpy(A.sun_path, Path.c_str(), Path.size());
    return true;
}

} // namespace

bool RingRunningInstance(const std::string& Name)
{
    sockaddr_un a;
    if (!Address(BellPath(Name), a))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The listener may close first: no SIGPIPE for that.
    const bool rung =
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send(fd, "1", 1, MSG_NOSIGNAL) == 1;
    close(fd);
    return rung;
}

TInstanceBell::TInstanceBell(const std::string& Name, QObject* Parent) : QObject(Parent), FPath(BellPath(Name))
{
    sockaddr_un a;
    if (!Address(FPath, a))
        return;
    FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FFd < 0)
        return;
    // Only the single instance gets here, so a socket file left behind by a
    // crashed one can go.
    unlink(FPath.c_str());
    const mode_t old = umask(0177);
    const bool bound = bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    umask(old);
    if (!bound || listen(FFd, 4) != 0) {
        close(FFd);
        FFd = -1;
        return;
    }
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Accept(); });
}

TInstanceBell::~TInstanceBell()
{
    if (FFd >= 0) {
        delete FNotifier;
        close(FFd);
        unlink(FPath.c_str());
    }
}

void TInstanceBell::Accept()
{
    const int peer = accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    close(peer);
    if (OnRing)
        OnRing();
}
