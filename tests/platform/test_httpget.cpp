// The plain-HTTP GET against a small server on the loopback address.
#include "platform/base/HttpGet.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/platform/HttpTestServer.h"

namespace {

// Aims the request at the test server's port on the loopback address. Each test then overrides
// what it needs, such as Host, Limits or the callbacks.
THttpGetRequest RequestTo(const THttpTestServer& Server, const std::string& Object)
{
    THttpGetRequest r;
    r.Host = "127.0.0.1";
    r.Port = Server.Port();
    r.Object = Object;
    r.UserAgent = "Mozilla/4.*";
    return r;
}

// Fills byte i with i*7+3, truncated to char. So byte 0 is 3, byte 1 is 10, and byte 37 wraps from
// 262 to 6. Because the value depends on the position, a reordered, repeated or dropped chunk
// makes the body comparison fail.
std::string Bytes(size_t N)
{
    std::string s(N, '\0');
    for (size_t i = 0; i < N; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

} // namespace

TEST(HttpGet, SendsTheRequestAndCollectsTheBodyWithProgress)
{
    THttpTestServer server;
    // At 200000 bytes the body arrives over several reads. The progress callback can then fire
    // more than once, and only its last call must report the full count.
    const std::string body = Bytes(200000);
    server.Serve("/a/b.png?x=1", {200, "image/png", body});
    THttpGetRequest request = RequestTo(server, "/a/b.png?x=1");
    std::vector<std::pair<int64_t, int64_t>> progress;
    // Each call records the bytes received so far and the announced length. After the last call,
    // both must equal 200000.
    request.OnData = [&](int64_t Received, int64_t Length) { progress.emplace_back(Received, Length); };
    const THttpGetResult r = HttpGet(request);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body, body);
    EXPECT_EQ(r.ContentType, "image/png");
    EXPECT_EQ(r.ContentLength, 200000);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, 200000);
    EXPECT_EQ(progress.back().second, 200000);
    const std::string head = server.LastRequest();
    // The request line must carry the object exactly as given, query included, and must name
    // HTTP/1.1.
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /a/b.png?x=1 HTTP/1.1");
    // The Host header is matched only up to the colon, because the port is whatever the server was
    // given.
    for (const char* line : {"\r\nUser-Agent: Mozilla/4.*", "\r\nHost: 127.0.0.1:", "\r\nCache-Control: no-cache"})
        EXPECT_NE(head.find(line), std::string::npos) << line << " in " << head;
}

// These are the two ways a body arrives without a Content-Length: chunked, and ended by closing
// the connection. Both must yield the whole body and announce -1 as the length. The server knows
// only the literal path "/x/../d", so the second request succeeds only if the dot segments are
// left in place.
TEST(HttpGet, BodiesWithoutLengthAndDotSegmentsAsSent)
{
    THttpTestServer server;
    const std::string body = Bytes(5000);
    THttpTestReply chunked{200, "image/gif", body};
    chunked.Chunked = true;
    server.Serve("/c", chunked);
    THttpTestReply closed{200, "image/gif", body};
    closed.SendLength = false;
    server.Serve("/x/../d", closed);
    for (const char* object : {"/c", "/x/../d"}) {
        THttpGetRequest request = RequestTo(server, object);
        int64_t announced = 0;
        // Only the last announced length is kept. -1 stands for a length not known in advance.
        request.OnData = [&](int64_t, int64_t Length) { announced = Length; };
        const THttpGetResult r = HttpGet(request);
        ASSERT_TRUE(r.Ok) << object << ": " << r.Error;
        EXPECT_EQ(r.Body, body) << object;
        EXPECT_EQ(announced, -1) << object;
    }
}

// Every way a download can fail ends within its bound, with a reason and no body.
TEST(HttpGet, FailuresEndWithinTheirBounds)
{
    THttpTestServer server;
    const std::string body = Bytes(30000);
    THttpTestReply cut{200, "image/jpeg", Bytes(15000)};
    // The 15000-byte body stops after 10000 bytes. The same reply, made chunked, serves
    // "/cutchunked", so that transfer ends inside a chunk.
    cut.CutAfter = 10000;
    server.Serve("/cut", cut);
    cut.Chunked = true;
    server.Serve("/cutchunked", cut);
    // At 30000 bytes, the body exceeds the 20000-byte MaxBytes set in the loop. It does so once
    // with a declared length and once chunked, where the size only shows while reading.
    server.Serve("/big", {200, "image/jpeg", body});
    THttpTestReply bigChunked{200, "image/jpeg", body};
    bigChunked.Chunked = true;
    server.Serve("/bigchunked", bigChunked);
    THttpTestReply stall;
    stall.Stall = true;
    server.Serve("/stall", stall);
    THttpTestReply loop{302, "text/plain", ""};
    loop.Location = "/loop";
    // "/loop" redirects to itself, so following it has to stop with a redirect error instead of
    // running on forever.
    server.Serve("/loop", loop);
    THttpTestReply secure{302, "text/plain", ""};
    // This redirect points to https on the same port. The count after the loop checks that it is
    // never followed.
    secure.Location = "https://127.0.0.1:" + std::to_string(server.Port()) + "/big";
    server.Serve("/secure", secure);
    server.Serve("/empty", {204, "image/jpeg", ""});

    // An empty Error part only requires some reason, because find("") matches at position 0.
    struct TCase {
        std::string Host, Object;
        std::string Error;  // a part of the reason
    } cases[] = {
        {"127.0.0.1", "/missing", "HTTP status 404"},
        {"127.0.0.1", "/empty", "HTTP status 204"},
        {"127.0.0.1", "/cut", "partial"},
        {"127.0.0.1", "/cutchunked", ""},
        {"127.0.0.1", "/big", "larger than 20000 bytes"},
        {"127.0.0.1", "/bigchunked", "larger than 20000 bytes"},
        {"127.0.0.1", "/stall", "imeout"},
        {"127.0.0.1", "/loop", "redirect"},
        {"127.0.0.1", "/secure", ""},
        {"user@127.0.0.1", "/big", "not a valid address"},
        {"nowhere.invalid", "/big", ""},
    };
    for (const TCase& c : cases) {
        THttpGetRequest request = RequestTo(server, c.Object);
        request.Host = c.Host;
        // MaxBytes drives the two "/big" cases. The one-second idle time-out keeps "/stall" short.
        request.Limits.MaxBytes = 20000;
        request.Limits.IdleTimeoutS = 1;
        const auto start = std::chrono::steady_clock::now();
        const THttpGetResult r = HttpGet(request);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(r.Ok) << c.Object;
        EXPECT_FALSE(r.Error.empty()) << c.Object;
        EXPECT_NE(r.Error.find(c.Error), std::string::npos) << c.Object << ": " << r.Error;
        // A failed download must hand back no partial body, and with no abort flag set it never
        // counts as aborted.
        EXPECT_TRUE(r.Body.empty()) << c.Object;
        EXPECT_FALSE(r.Aborted) << c.Object;
        // A generous bound: the idle time-out is one second.
        EXPECT_LT(took, std::chrono::seconds(20)) << c.Object;
    }
    // The redirect to https was never followed: /big was asked for once, by its own case.
    int big = 0;
    // Only requests that start with "GET /big " are counted; the space leaves out "/bigchunked".
    // The cases with a bad host never reach the server, so the one request comes from the plain
    // "/big" case.
    for (const std::string& head : server.Requests())
        big += head.rfind("GET /big ", 0) == 0;
    EXPECT_EQ(big, 1);
}

TEST(HttpGet, RedirectsAreFollowedToPlainHttp)
{
    THttpTestServer server;
    server.Serve("/new", {200, "image/png", "PNGDATA"});
    // The 301 carries a relative Location. The body "moved" must be replaced by the body of
    // "/new".
    THttpTestReply moved{301, "text/plain", "moved"};
    moved.Location = "/new";
    server.Serve("/old", moved);
    const THttpGetResult r = HttpGet(RequestTo(server, "/old"));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Body, "PNGDATA");
}

// The abort flag ends a transfer that delivers data and one that waits for it.
TEST(HttpGet, AbortFlagEndsTheTransfer)
{
    THttpTestServer server;
    // 4 << 20 is 4194304 bytes, so the transfer is still running when the first progress callback
    // raises the flag.
    server.Serve("/big", {200, "image/jpeg", Bytes(4 << 20)});
    THttpTestReply stall;
    stall.Stall = true;
    server.Serve("/stall", stall);
    std::atomic<bool> abort{false};
    THttpGetRequest request = RequestTo(server, "/big");
    request.AbortFlag = &abort;
    // The first data callback sets the flag. The result must then be aborted and not Ok, and it
    // must drop whatever had arrived.
    request.OnData = [&](int64_t, int64_t) { abort = true; };
    THttpGetResult r = HttpGet(request);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Aborted);
    EXPECT_TRUE(r.Body.empty());

    // The flag is reset before reuse. Otherwise the second transfer would start already aborted
    // and its timing would prove nothing.
    abort = false;
    request = RequestTo(server, "/stall");
    request.AbortFlag = &abort;
    // The thread raises the flag 50 ms in, while HttpGet waits on a reply that never comes.
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        abort = true;
    });
    const auto start = std::chrono::steady_clock::now();
    r = HttpGet(request);  // the idle time-out alone would take 30 seconds
    // The thread is joined before anything is checked, so it never outlives the flag it writes.
    raiser.join();
    EXPECT_TRUE(r.Aborted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Proxy credentials go to the proxy, never to the server, and never into the error text.
TEST(HttpGet, ProxyGetsTheCredentials)
{
    // The test server plays the proxy. The named host and port are never contacted; they appear
    // only in the request line.
    THttpTestServer proxy;
    proxy.Serve("/p.png", {200, "image/png", "DATA"});
    THttpGetRequest request;
    request.Host = "pictures.example";
    request.Port = 8080;
    request.Object = "/p.png";
    request.UserAgent = "Mozilla/4.*";
    request.ProxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    request.ProxyUser = "ann";
    // The password contains a colon. Basic credentials are user, colon, password, so the whole
    // password still goes into the header.
    request.ProxyPassword = "s3cret:x";
    THttpGetResult r = HttpGet(request);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Body, "DATA");
    const std::string head = proxy.LastRequest();
    // A request through a proxy carries the absolute URL, with host and port, in place of the
    // path.
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET http://pictures.example:8080/p.png HTTP/1.1");
    // base64("ann:s3cret:x")
    EXPECT_NE(head.find("\r\nProxy-Authorization: Basic YW5uOnMzY3JldDp4"), std::string::npos) << head;
    // There is no Authorization header, which shows that the credentials did not go to the origin
    // server.
    EXPECT_EQ(head.find("\r\nAuthorization:"), std::string::npos) << head;

    // This 404 through the proxy gives an error text that is checked for the password.
    request.Object = "/missing";
    r = HttpGet(request);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error.find("s3cret"), std::string::npos);
}
