// A small HTTP server on the loopback address, on a thread of its own, for
// the tests and benchmarks of the internet loaders. It answers from a table
// of paths (unknown paths get 404), can leave out the length, send the body
// in chunks, cut it short or never answer, and records every request's
// head (request line and headers).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct THttpTestReply {
    THttpTestReply() = default;
    THttpTestReply(int AStatus, std::string AContentType, std::string ABody)
        : Status(AStatus), ContentType(std::move(AContentType)), Body(std::move(ABody))
    {
    }
    int Status = 200;
    std::string ContentType = "application/octet-stream";
    std::string Body;
    bool SendLength = true;  // Content-Length, else the end of the body is the end of the connection
    bool Chunked = false;    // Transfer-Encoding: chunked, in pieces of 1000 bytes
    long CutAfter = -1;      // close after this many body bytes (the head still announces all)
    bool Stall = false;      // take the request and never answer
    std::string Location;    // a Location header (for redirects)
};

class THttpTestServer {
public:
    THttpTestServer()
    {
        FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(FSocket, 16) == 0) {
            socklen_t len = sizeof a;
            getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
            FPort = ntohs(a.sin_port);
        }
        FThread = std::thread([this] { Run(); });
    }
    ~THttpTestServer()
    {
        FStop = true;
        FThread.join();
        close(FSocket);
    }
    THttpTestServer(const THttpTestServer&) = delete;
    THttpTestServer& operator=(const THttpTestServer&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>"
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    void Serve(const std::string& Path, const THttpTestReply& Reply)
    {
        std::lock_guard<std::mutex> l(FLock);
        FReplies[Path] = Reply;
    }
    // The heads of the requests so far, oldest first.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> l(FLock);
        return FRequests;
    }
    std::string LastRequest()
    {
        std::lock_guard<std::mutex> l(FLock);
        return FRequests.empty() ? std::string() : FRequests.back();
    }

private:
    void Run()
    {
        std::vector<int> held;
        while (!FStop) {
            pollfd p{FSocket, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int c = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            if (Answer(c))
                close(c);
            else
                held.push_back(c);
        }
        for (int c : held)
            close(c);
    }
    // False when the connection is to be held open unanswered.
    bool Answer(int C)
    {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd p{C, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                return true;
            const ssize_t n = read(C, buf, sizeof buf);
            if (n <= 0)
                return true;
            head.append(buf, static_cast<size_t>(n));
        }
        head = head.substr(0, head.find("\r\n\r\n"));
        const size_t s = head.find(' '), e = head.find(' ', s + 1);
        std::string path = s == std::string::npos ? "" : head.substr(s + 1, e - s - 1);
        // A proxy is sent the whole address; the table is by path.
        if (path.rfind("http://", 0) == 0) {
            const size_t slash = path.find('/', 7);
            path = slash == std::string::npos ? "/" : path.substr(slash);
        }
        THttpTestReply r;
        r.Status = 404;
        r.ContentType = "text/plain";
        r.Body = "not here";
        {
            std::lock_guard<std::mutex> l(FLock);
            FRequests.push_back(head);
            auto it = FReplies.find(path);
            if (it != FReplies.end())
                r = it->second;
        }
        if (r.Stall)
            return false;
        std::string out = "HTTP/1.1 " + std::to_string(r.Status) + " X\r\nContent-Type: " + r.ContentType + "\r\n";
        if (!r.Location.empty())
            out += "Location: " + r.Location + "\r\n";
        if (r.Chunked)
            out += "Transfer-Encoding: chunked\r\n";
        else if (r.SendLength)
            out += "Content-Length: " + std::to_string(r.Body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        const std::string body = r.CutAfter >= 0 ? r.Body.substr(0, static_cast<size_t>(r.CutAfter)) : r.Body;
        if (r.Chunked) {
            char size[32];
            for (size_t at = 0; at < body.size(); at += 1000) {
                const size_t n = std::min<size_t>(1000, body.size() - at);
                snprintf(size, sizeof size, "%zx\r\n", n);
                out += size + body.substr(at, n) + "\r\n";
            }
            if (r.CutAfter < 0)
                out += "0\r\n\r\n";
        } else {
            out += body;
        }
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = send(C, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FLock;
    std::map<std::string, THttpTestReply> FReplies;
    std::vector<std::string> FRequests;
};
