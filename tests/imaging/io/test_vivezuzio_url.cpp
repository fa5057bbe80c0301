// Loading from internet addresses: the address rule, the content type's
// extension, and downloads from a small server on the loopback address.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "imaging/core/iebitmap.h"
#include "imaging/io/ieurl.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"
#include "tests/platform/HttpTestServer.h"

// Each case gives an address, the parse result expected and the host, port and object expected
// after it. A port that is empty or not a number falls back to 80, the scheme is matched in any
// case while the host keeps its own, and a ":" after the first "/" stays in the object. Every
// rejected address leaves the host and object empty and the port at 80.
TEST(IEURL, AddressRule)
{
    struct TCase {
        const char* URL;
        TIEURLParse Result;
        const char* Host;
        int32_t Port;
        const char* Object;
    } cases[] = {
        {"http://host:8080/a/b.png", ieuOk, "host", 8080, "/a/b.png"},
        {"http://host:abc/x", ieuOk, "host", 80, "/x"},
        {"http://host:/x", ieuOk, "host", 80, "/x"},
        {"HTTP://Host/a/b?c=d:e", ieuOk, "Host", 80, "/a/b?c=d:e"},
        {"http://host", ieuNoObject, "", 80, ""},
        {"https://host/x", ieuNotHttp, "", 80, ""},
        {"ftp://host/x", ieuNotHttp, "", 80, ""},
        {"http:/", ieuNotHttp, "", 80, ""},
    };
    // A fresh TIEURL per case, so parts left by one case cannot pass for the next one's result.
    for (const TCase& c : cases) {
        TIEURL parts;
        EXPECT_EQ(IEParseURL(c.URL, parts), c.Result) << c.URL;
        EXPECT_EQ(parts.Host, c.Host) << c.URL;
        EXPECT_EQ(parts.Port, c.Port) << c.URL;
        EXPECT_EQ(parts.Object, c.Object) << c.URL;
    }
}

// Only letters and digits of the server's text reach a file name.
TEST(IEURL, ContentTypeExtension)
{
    // Parameters after ";" and a "+" suffix are dropped and the case is kept. A second "/" ends
    // the extension. Nine characters give nothing while eight pass, as do "..", a missing "/" and
    // an empty subtype.
    const std::pair<const char*, const char*> cases[] = {
        {"image/jpeg", "jpeg"},       {"image/jpeg; charset=x", "jpeg"}, {"IMAGE/PNG", "PNG"},
        {"image/svg+xml", "svg"},     {"image/../../x", ""},             {"image/a/b", "a"},
        {"image/abcdefghi", ""},      {"image/abcdefgh", "abcdefgh"},    {"text", ""},
        {"", ""},                     {"image/", ""},
    };
    for (const auto& [type, ext] : cases)
        EXPECT_EQ(IEContentTypeExt(type), ext) << type;
}

namespace {

// Encodes a W by H 24-bit image as BMP into a string. For 40 by 30 the 120-byte rows need no
// padding, so 3,600 pixel bytes plus a 54-byte header give the 3,654 noted below.
std::string BmpBytes(int32_t W, int32_t H)
{
    TVivezUzIO io;
    io.IEBitmap()->Allocate(W, H, ie24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            io.IEBitmap()->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 9), uint8_t(y * 5), 77});
    TStringStream s;
    io.SaveToStreamBMP(s);
    return s.DataString();
}

// Collects progress values and counts finish events under one mutex. AbortingAtFinish keeps
// Aborting() as seen inside the finish event, so a test can tell the flag was set before the event
// fired.
struct TRecorder {
    std::vector<int> Progress;
    int Finished = 0;
    bool AbortingAtFinish = false;
    std::mutex M;
    void Hook(TVivezUzIO& IO)
    {
        IO.OnProgress = [this](TObject*, int P) {
            std::lock_guard<std::mutex> l(M);
            Progress.push_back(P);
        };
        IO.OnFinishWork = [this, &IO](TObject*) {
            std::lock_guard<std::mutex> l(M);
            ++Finished;
            AbortingAtFinish = IO.Aborting();
        };
    }
};

// Copies the global download limits and puts them back on destruction, so one test's timeout and
// size limit do not reach later tests.
struct TLimitsScope {
    THttpLimits Saved = IEURLLimits;
    ~TLimitsScope() { IEURLLimits = Saved; }
};

} // namespace

TEST(IEURL, LoadsTheImageWithTheRequestOfTheAddress)
{
    THttpTestServer server;
    const std::string bmp = BmpBytes(40, 30);
    server.Serve("/a/b.png", {200, "image/bmp", bmp});
    THttpTestReply chunked{200, "image/bmp", bmp};
    chunked.Chunked = true;
    server.Serve("/chunked", chunked);

    TVivezUzIO io;
    TRecorder events;
    events.Hook(io);
    // An upper-case scheme through LoadFromFile still takes the download path, and the file type
    // comes from the reply, not from the ".png" in the path.
    io.LoadFromFile("HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/a/b.png");
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 40);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 30);
    // TRGB lists blue first and red last, which is why BmpBytes's constant 77 is read back as r.
    EXPECT_EQ(io.IEBitmap()->GetPixels_ie24RGB(3, 2).r, 77);
    EXPECT_EQ(io.Params().FILETYPE, ioBMP);
    EXPECT_EQ(events.Finished, 1);
    const std::string head = server.LastRequest();
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /a/b.png HTTP/1.1");
    EXPECT_NE(head.find("\r\nUser-Agent: Mozilla/4.*\r\n"), std::string::npos) << head;

    // Without a length the download reports no progress of its own: only the
    // load's 100 at its end.
    events.Progress.clear();
    // Shrinking to 1 by 1 first means the width of 40 below can only come from the chunked reply.
    io.IEBitmap()->Allocate(1, 1, ie24RGB);
    io.LoadFromURL(server.Address() + "/chunked");
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 40);
    EXPECT_EQ(events.Finished, 2);
}

// Every failure ends once, with the finish event and Aborting set, and leaves
// the image as it was; an address without object is no failure.
TEST(IEURL, FailuresFinishWithAbortingSet)
{
    // A one-second idle timeout makes /stall fail quickly. 4,000 bytes admit the 3,654-byte /cut
    // body but not /big, which at 80 by 30 is 7,254 bytes.
    TLimitsScope limits;
    IEURLLimits.IdleTimeoutS = 1;
    IEURLLimits.MaxBytes = 4000;
    THttpTestServer server;
    const std::string bmp = BmpBytes(40, 30);  // 3,654 bytes
    THttpTestReply cut{200, "image/bmp", bmp};
    // The server stops after 1,000 of the 3,654 bytes.
    cut.CutAfter = 1000;
    server.Serve("/cut", cut);
    server.Serve("/big", {200, "image/bmp", BmpBytes(80, 30)});
    THttpTestReply stall;
    stall.Stall = true;
    server.Serve("/stall", stall);
    server.Serve("/text", {200, "text/plain", "no picture"});
    const std::string at = "http://127.0.0.1:" + std::to_string(server.Port());
    struct TCase {
        std::string URL;
        bool Aborting;
    } cases[] = {
        {at + "/missing", true},     {at + "/cut", true},  {at + "/big", true},
        {at + "/stall", true},       {"https://127.0.0.1/x.png", true},
        {"ftp://127.0.0.1/x.png", true}, {"http://127.0.0.1", false},
    };
    // Each case starts from a new component holding a 3 by 2 image, so a width of 3 afterwards
    // shows the image was left alone.
    for (const TCase& c : cases) {
        TVivezUzIO io;
        io.IEBitmap()->Allocate(3, 2, ie24RGB);
        TRecorder events;
        events.Hook(io);
        io.LoadFromURL(c.URL);
        EXPECT_EQ(io.Aborting(), c.Aborting) << c.URL;
        EXPECT_EQ(events.Finished, 1) << c.URL;
        EXPECT_EQ(events.AbortingAtFinish, c.Aborting) << c.URL;
        EXPECT_EQ(io.IEBitmap()->GetWidth(), 3) << c.URL;
    }
}

// An abort raised during the download loads nothing and still finishes.
TEST(IEURL, AbortDuringTheDownload)
{
    THttpTestServer server;
    server.Serve("/big.bmp", {200, "image/bmp", BmpBytes(700, 700)});
    TVivezUzIO io;
    io.IEBitmap()->Allocate(3, 2, ie24RGB);
    TRecorder events;
    events.Hook(io);
    // Replaces the recorder's progress handler, asking for an abort at the first report. At least
    // two reports are still expected, and a first value below 100 shows it came from the download
    // rather than from the load's end.
    io.OnProgress = [&](TObject*, int P) {
        events.Progress.push_back(P);
        io.SetAborting(true);
    };
    io.LoadFromURL(server.Address() + "/big.bmp");
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(events.Finished, 1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 3);
    ASSERT_GE(events.Progress.size(), 2u);
    EXPECT_LT(events.Progress.front(), 100);
}

// In asynchronous mode the download and the load run on a worker.
TEST(IEURL, AsynchronousLoad)
{
    THttpTestServer server;
    server.Serve("/p", {200, "image/bmp", BmpBytes(12, 7)});
    TIEBitmap target(1, 1, ie24RGB);
    TVivezUzIO io;
    // The worker loads into the attached target. WaitThreads blocks until it ends, so the checks
    // see its result and the thread id stored by the finish event.
    io.SetAttachedIEBitmap(&target);
    io.SetAsyncMode(true);
    std::thread::id finishedOn;
    io.OnFinishWork = [&](TObject*) { finishedOn = std::this_thread::get_id(); };
    io.LoadFromURL(server.Address() + "/p");
    io.WaitThreads(false);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(target.GetWidth(), 12);
    EXPECT_NE(finishedOn, std::thread::id());
    EXPECT_NE(finishedOn, std::this_thread::get_id());
}
