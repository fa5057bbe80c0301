// The version check against a small HTTP server on the loopback address.
#include "app/VersionCheck.h"
#include "platform/base/Download.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Answers GET requests from a table of paths; unknown paths get 404. When
// Stall is set it takes connections and never answers.
class TLoopbackServer {
public:
    // Opens a TCP socket on the loopback address with port 0 so that the kernel picks a free port.
    // It reads that port back and starts the serving thread last, so Address is usable as soon as
    // the constructor returns.
    TLoopbackServer()
    {
        FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        EXPECT_EQ(bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(FSocket, 8), 0);
        socklen_t len = sizeof a;
        // After a bind to port 0, only getsockname tells which port was assigned; without it FPort
        // would stay 0.
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    // Run sees FStop within one 50 ms poll. The listening socket is closed only after the thread
    // has joined, so Run never polls a closed descriptor.
    ~TLoopbackServer()
    {
        FStop = true;
        FThread.join();
        close(FSocket);
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    // The serving thread reads FBodies while a test calls Serve or Clear, so both take FLock.
    // Serving a path again replaces its body.
    void Serve(const std::string& Path, const std::string& Body)
    {
        std::lock_guard<std::mutex> l(FLock);
        FBodies[Path] = Body;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(FLock);
        FBodies.clear();
    }
    // Takes effect for connections accepted after it is set. Such a connection stays open with no
    // reply until the server is destroyed, so the client can only end by its own time-out.
    std::atomic<bool> Stall{false};

private:
    // One connection at a time: each is answered and closed before the next accept, unless Stall
    // keeps it.
    void Run()
    {
        std::vector<int> held;
        while (!FStop) {
            pollfd p{FSocket, POLLIN, 0};
            // A time-out or a poll error only loops back, so FStop is checked at least every 50
            // ms.
            if (poll(&p, 1, 50) <= 0)
                continue;
            int c = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            if (Stall) {
                // Held connections are kept open rather than closed, so the client sees neither
                // data nor the end of the stream.
                held.push_back(c);
                continue;
            }
            Answer(c);
            close(c);
        }
        for (int c : held)
            close(c);
    }
    // Reads until the blank line that ends the headers, or 64 KiB. The path is the text between
    // the first two spaces: for "GET /updates/x HTTP/1.0", s is 3 and e is 14, so substr(4, 10)
    // gives "/updates/x".
    void Answer(int C)
    {
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd p{C, POLLIN, 0};
            // A client that stays silent for 2 seconds, or closes early, gets no reply at all.
            if (poll(&p, 1, 2000) <= 0)
                return;
            ssize_t n = read(C, buf, sizeof buf);
            if (n <= 0)
                return;
            request.append(buf, static_cast<size_t>(n));
        }
        const size_t s = request.find(' '), e = request.find(' ', s + 1);
        const std::string path = s == std::string::npos ? "" : request.substr(s + 1, e - s - 1);
        // A path nobody served gets 404 with an empty body, which is how a case without a list is
        // produced.
        std::string body, status = "404 Not Found";
        {
            std::lock_guard<std::mutex> l(FLock);
            auto it = FBodies.find(path);
            if (it != FBodies.end()) {
                body = it->second;
                status = "200 OK";
            }
        }
        // Content-Length and Connection: close together let the client find the end of the body.
        // Run closes the socket right after this.
        const std::string reply = "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        size_t done = 0;
        // write may send only part of the reply, so the loop moves past each partial write until
        // all bytes are out or a write fails.
        while (done < reply.size()) {
            ssize_t n = write(C, reply.data() + done, reply.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FLock;
    // Maps each request path to the body answered with 200 OK.
    std::map<std::string, std::string> FBodies;
};

// The hooks of the program with the dialogs and the browser recorded.
struct TRecorded {
    // Answer is what every AskYesNo returns. The vectors keep each text passed to the hooks, and
    // Terminated counts Terminate calls.
    bool Answer = false;
    std::vector<std::string> Asked, Informed, Opened;
    int Terminated = 0;
    // Starts from the default hooks and replaces only the four that reach dialogs, the browser or
    // the end of the program. The lambdas capture this, so the returned hooks must not outlive the
    // TRecorded.
    TVersionCheckHooks Hooks()
    {
        TVersionCheckHooks h = DefaultVersionCheckHooks();
        h.AskYesNo = [this](const std::string& q) {
            Asked.push_back(q);
            return Answer;
        };
        h.Inform = [this](const std::string& t) { Informed.push_back(t); };
        h.OpenAddress = [this](const std::string& a) {
            Opened.push_back(a);
            return true;
        };
        h.Terminate = [this] { ++Terminated; };
        return h;
    }
};

// Unsets the variable on destruction rather than restoring an earlier value.
class ServerEnv {
public:
    explicit ServerEnv(const std::string& Value) { setenv("DOLMARIN_UPDATE_SERVER", Value.c_str(), 1); }
    ~ServerEnv() { unsetenv("DOLMARIN_UPDATE_SERVER"); }
};

const char* const Question =
    "New version available for download. Do you want to get new version of Dolmarin Capture?";

TEST(VersionList, ParsedWithBounds)
{
    struct Case {
        std::string text;
        bool ok;
        int version;
        std::string address;
    };
    const Case cases[] = {
        {"130 http://h/x", true, 130, "http://h/x"},
        {"  130\r\n\thttp://h/x and more", true, 130, "http://h/x"},
        {"130http://h/x", true, 130, "http://h/x"}, // as "%d %s" reads it
        {"-4 http://h/x", true, -4, "http://h/x"},
        {"130", false, 0, ""},
        {"130   \n", false, 0, ""},
        {"abc http://h/x", false, 0, ""},
        {"", false, 0, ""},
        {"+ http://h/x", false, 0, ""},
        {"99999999999 http://h/x", false, 0, ""},
        {"130 http://h/" + std::string(1023 - 9, 'a'), true, 130, "http://h/" + std::string(1023 - 9, 'a')},
        {"130 http://h/" + std::string(1024 - 9, 'a'), false, 0, ""},
        {"130 http://h/" + std::string(2000, 'a'), false, 0, ""},
    };
    for (const Case& c : cases) {
        TVersionList l;
        // Only the first 40 characters are printed, so the long-address cases keep failure
        // messages short.
        ASSERT_EQ(ParseVersionList(c.text, l), c.ok) << c.text.substr(0, 40);
        if (c.ok) {
            EXPECT_EQ(l.Version, c.version);
            EXPECT_EQ(l.Address, c.address);
        }
    }
}

TEST(VersionList, ServerFromTheEnvironment)
{
    // With the variable unset, the built-in host is used. With it set, the list's path follows the
    // given server without a doubled slash.
    unsetenv("DOLMARIN_UPDATE_SERVER");
    EXPECT_EQ(VersionListURL(), "https://dolmarin-capture.invalid/updates/dolmarincapture.lst");
    ServerEnv env("http://127.0.0.1:8080/");
    EXPECT_EQ(VersionListURL(), "http://127.0.0.1:8080/updates/dolmarincapture.lst");
}

// One server serves every case. Clear runs before each case, so a case with an empty list is
// answered 404.
TEST(VersionCheck, TableAgainstTheLoopbackServer)
{
    TLoopbackServer server;
    ServerEnv env(server.Address());
    const std::string path = "/updates/dolmarincapture.lst";

    struct Case {
        const char* what;
        std::string list; // empty: no file on the server
        bool atStartup;
        int last;     // cseLastVersion before (start-up) or cseOwnVersion (Update)
        bool answer;  // Yes to the question
        int lastAfter;
        int asked, informed;
        bool opened;
    };
    // Start-up checks compare with the last version seen and store a newer one. On-demand checks
    // compare with the program's own version, and only they report "nothing newer". Every failure,
    // whether a bad list, a non-web address, no list or a list too large, stays silent in both
    // modes.
    const Case cases[] = {
        {"newer at start-up, No", "130 http://h/x", true, 120, false, 130, 1, 0, false},
        {"same number after a restart", "130 http://h/x", true, 130, false, 130, 0, 0, false},
        {"Update compares with its own", "130 http://h/x", false, 120, false, 0, 1, 0, false},
        {"Update, Yes", "130 http://h/x", false, 120, true, 0, 1, 0, true},
        {"start-up, Yes", "131 https://h/y\n", true, 120, true, 131, 1, 0, true},
        {"Update, nothing newer", "120 http://h/x", false, 120, false, 0, 0, 1, false},
        {"not a number", "abc", true, 120, true, 120, 0, 0, false},
        {"not a number, Update", "abc", false, 120, true, 0, 0, 0, false},
        {"number only", "130", true, 120, true, 120, 0, 0, false},
        {"address too long", "130 http://h/" + std::string(2000, 'a'), true, 120, true, 120, 0, 0, false},
        {"address too long, Update", "130 http://h/" + std::string(2000, 'a'), false, 120, true, 0, 0, 0, false},
        {"not a web address", "130 file:///etc/passwd", true, 120, true, 120, 0, 0, false},
        {"a program", "130 /usr/bin/xterm", false, 120, true, 0, 0, 0, false},
        {"no list on the server", "", true, 120, true, 120, 0, 0, false},
        {"no list, Update", "", false, 120, true, 0, 0, 0, false},
        {"a list too large", "130 http://h/x\n" + std::string(100000, ' '), true, 120, true, 120, 0, 0, false},
    };
    for (const Case& c : cases) {
        server.Clear();
        if (!c.list.empty())
            server.Serve(path, c.list);
        TRecorded r;
        r.Answer = c.answer;
        // The table is const, so the start-up check gets a copy of last; CheckVersionAtStartup can
        // then update it.
        if (c.atStartup) {
            int last = c.last;
            CheckVersionAtStartup(last, r.Hooks());
            EXPECT_EQ(last, c.lastAfter) << c.what;
        } else {
            CheckVersionOnDemand(c.last, r.Hooks());
        }
        ASSERT_EQ(static_cast<int>(r.Asked.size()), c.asked) << c.what;
        if (c.asked) {
            EXPECT_EQ(r.Asked[0], Question) << c.what;
        }
        ASSERT_EQ(static_cast<int>(r.Informed.size()), c.informed) << c.what;
        if (c.informed) {
            EXPECT_EQ(r.Informed[0], "No new versions available.") << c.what;
        }
        EXPECT_EQ(r.Opened.size(), c.opened ? 1u : 0u) << c.what;
        if (c.opened) {
            EXPECT_EQ(r.Opened[0].substr(0, 4), "http") << c.what;
        }
        // Terminate is expected exactly when the download address was opened, and never otherwise.
        EXPECT_EQ(r.Terminated, c.opened ? 1 : 0) << c.what;
    }
}

TEST(VersionCheck, UnreachableServersEndSilentlyWithinTheTimeOut)
{
    // A port nobody listens on, a server that never answers, and the default
    // server, which never resolves.
    int closedPort;
    {
        // The probe is destroyed at the end of this block, so its port has no listener afterwards.
        TLoopbackServer probe;
        closedPort = std::stoi(probe.Address().substr(probe.Address().rfind(':') + 1));
    }
    TLoopbackServer stalled;
    stalled.Stall = true;
    for (const std::string& server :
         {"http://127.0.0.1:" + std::to_string(closedPort), stalled.Address(), std::string()}) {
        // The empty entry stands for the default server: no ServerEnv is made and the variable is
        // unset instead.
        std::unique_ptr<ServerEnv> env = server.empty() ? nullptr : std::make_unique<ServerEnv>(server);
        if (server.empty())
            unsetenv("DOLMARIN_UPDATE_SERVER");
        TRecorded r;
        r.Answer = true;
        int last = 120;
        const auto start = std::chrono::steady_clock::now();
        CheckVersionAtStartup(last, r.Hooks());
        CheckVersionOnDemand(120, r.Hooks());
        const auto took = std::chrono::steady_clock::now() - start;
        // Two checks, each held at most 3 seconds.
        EXPECT_LT(took, std::chrono::milliseconds(2 * 3000 + 500)) << server;
        EXPECT_EQ(last, 120) << server;
        EXPECT_TRUE(r.Asked.empty() && r.Informed.empty() && r.Opened.empty()) << server;
    }
}

TEST(Download, RefusesOtherSchemes)
{
    std::string text = "old";
    // Refused schemes still clear the output, as the empty text after a call with "old" shows.
    EXPECT_FALSE(DownloadToString("file:///etc/hostname", text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(DownloadToString("ftp://127.0.0.1/x", text));
}

} // namespace
