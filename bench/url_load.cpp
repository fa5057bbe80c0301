// Loading a 4000 x 3000 (12-megapixel) JPEG from an internet address on a
// loopback HTTP server through the input/output component, against libcurl
// fetching the same address into memory followed by the component's load of
// those bytes. The ratio ours/peer comes from rounds in which the two
// alternate; it should be at most 1.2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "platform/base/Streams.h"
#include "platform/base/bench/CurlPeer.h"
#include "tests/platform/HttpTestServer.h"

namespace {

THttpTestServer* gServer = nullptr;
std::string gUrl;
size_t gSize = 0;

int32_t gWidth = 0;

void Ours()
{
    TVivezUzIO io;
    io.LoadFromURL(gUrl);
    gWidth = io.IEBitmap()->GetWidth();
    benchmark::DoNotOptimize(io.IEBitmap()->GetScanLine(0));
}

void Peer()
{
    TVivezUzIO io;
    TStringStream s(CurlPeerFetch(gUrl));
    io.LoadFromStream(s);
    gWidth = io.IEBitmap()->GetWidth();
    benchmark::DoNotOptimize(io.IEBitmap()->GetScanLine(0));
}

void Run(benchmark::State& state, void (*work)())
{
    for (auto _ : state)
        work();
}

BENCHMARK_CAPTURE(Run, LoadFromURL, Ours)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, CurlThenLoad, Peer)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    IEIOInitialize();
    CurlPeerInit();
    THttpTestServer server;
    gServer = &server;
    {
        TVivezUzIO io;
        BenchPhoto(*io.IEBitmap(), 4000, 3000);
        io.Params().JPEG_QUALITY = 80;
        TStringStream s;
        io.SaveToStreamJpeg(s);
        gSize = s.DataString().size();
        server.Serve("/photo.jpg", {200, "image/jpeg", s.DataString()});
    }
    gUrl = server.Address() + "/photo.jpg";
    // Both sides must load the whole picture for the times to compare.
    for (void (*side)() : {Ours, Peer}) {
        gWidth = 0;
        side();
        if (gWidth != 4000) {
            std::printf("a side did not load the picture\n");
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    const TInterleaved r = BenchInterleaved(Ours, Peer, 15);
    std::printf("JPEG %zu bytes over loopback HTTP; ours %.2f ms, libcurl + load %.2f ms\n", gSize, r.Ours, r.Peer);
    std::printf("ratio LoadFromURL / (libcurl fetch + load): %.3f (target at most 1.2)\n", r.Ratio);
    benchmark::Shutdown();
    CurlPeerDone();
    return 0;
}
