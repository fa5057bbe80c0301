// An icon of seven sizes (16, 24, 32, 48, 64, 128 and 256 pixels), each a
// 32-bit bitmap image as our writer makes them, from a 256 x 256 photo-like
// picture with a soft-edged alpha channel. Load: the 256-pixel image of that
// file through the input/output component against Pillow's
// Image.open(...).load(), which takes the largest image (goal: ours at most
// Pillow's time). Save: our file save of the seven sizes (resampling each)
// beside Pillow's Image.save(..., sizes=...), which writes PNG images; no
// goal, reported. Pillow runs in one Python process that times each request
// itself; its rounds alternate with ours, each round with the other side
// first. Prints the median times and the median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bench_image.h"
#include "bench_pillow.h"
#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kSides[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int32_t kLargest = 6;
TIEBitmap gImage;
std::string gDir;

std::string Path(const char* name)
{
    return gDir + "/" + name;
}

void SetIconTables(TIOParamsVals& p)
{
    std::fill(std::begin(p.ICO_SIZETABLE), std::end(p.ICO_SIZETABLE), TIOICOSize{});
    for (size_t i = 0; i < std::size(kSides); ++i) {
        p.ICO_SIZETABLE[i] = {kSides[i], kSides[i]};
        p.ICO_BITCOUNTTABLE[i] = 32;
    }
}

bool SaveOurs(TVivezUzIO& io, const char* name)
{
    TFileStream f(Path(name), fmCreate);
    io.SaveToStream(f, ioICO);
    return !io.Aborting();
}

bool LoadOurs(TVivezUzIO& io)
{
    io.Params().ICO_IMAGEINDEX = kLargest;
    io.LoadFromFile(Path("ours.ico"));
    return !io.Aborting() && io.IEBitmap()->GetWidth() == 256 && io.IEBitmap()->GetHasAlphaChannel();
}

void BM_Save(benchmark::State& state)
{
    TVivezUzIO io;
    io.SetAttachedIEBitmap(&gImage);
    SetIconTables(io.Params());
    for (auto _ : state)
        if (!SaveOurs(io, "save.ico"))
            state.SkipWithError("save failed");
}

void BM_Load(benchmark::State& state)
{
    TVivezUzIO io;
    for (auto _ : state)
        if (!LoadOurs(io))
            state.SkipWithError("load failed");
}

// Pillow in one Python process that answers each request ("load", "save")
// with the milliseconds it took, timed inside Python.
bool StartPillow(TPythonPeer& pillow)
{
    const char* script = "import sys, time\n"
                         "from PIL import Image\n"
                         "d = sys.argv[1]\n"
                         "src = Image.open(d + '/source.png'); src.load()\n"
                         "sizes = [(s, s) for s in (16, 24, 32, 48, 64, 128, 256)]\n"
                         "for line in sys.stdin:\n"
                         "    t = time.perf_counter()\n"
                         "    if line.strip() == 'load':\n"
                         "        im = Image.open(d + '/ours.ico'); im.load()\n"
                         "        assert im.size == (256, 256) and im.mode == 'RGBA'\n"
                         "    else:\n"
                         "        src.save(d + '/pillow.ico', sizes=sizes)\n"
                         "    print((time.perf_counter() - t) * 1000, flush=True)\n";
    return pillow.Start(script, {gDir});
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Rounds of ours and Pillow's, alternating which goes first; the first
// round warms up. False when either side failed.
template <class TOurs>
bool Interleave(TOurs&& ours, TPythonPeer& pillow, const char* request, int rounds, double& oursMs, double& peerMs,
                double& ratio)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b, r;
    for (int i = 0; i <= rounds; ++i) {
        double o = 0, p = 0;
        auto runOurs = [&] {
            const auto t0 = Clock::now();
            const bool ok = ours();
            o = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            return ok;
        };
        if (i % 2 == 0) {
            if (!runOurs())
                return false;
            p = pillow.Ask(request);
        } else {
            p = pillow.Ask(request);
            if (!runOurs())
                return false;
        }
        if (p < 0)
            return false;
        if (i == 0)
            continue;
        a.push_back(o);
        b.push_back(p);
        r.push_back(o / p);
    }
    oursMs = Median(a);
    peerMs = Median(b);
    ratio = Median(r);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();
    char templ[] = "/tmp/dc-bench-ico-XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    gDir = templ;
    BenchPhoto(gImage, 256, 256);
    TIEBitmap* alpha = gImage.GetAlphaChannel();
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            const double d = std::hypot(x - 127.5, y - 127.5);
            alpha->SetPixels_ie8(x, y, uint8_t(std::clamp((120.0 - d) * 16.0, 0.0, 255.0)));
        }
    alpha->Full = false;
    {
        TVivezUzIO io;
        io.SetAttachedIEBitmap(&gImage);
        io.SaveToFile(Path("source.png"));
        SetIconTables(io.Params());
        if (io.Aborting() || !SaveOurs(io, "ours.ico")) {
            std::fprintf(stderr, "could not write the files\n");
            return 1;
        }
    }

    TMedianReporter save, load;
    benchmark::RegisterBenchmark("BM_SaveICO", BM_Save)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
        benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&save);
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark("BM_LoadICO", BM_Load)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
        benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&load);

    TPythonPeer pillow;
    double loadOurs = 0, loadPeer = 0, loadRatio = 0, saveOurs = 0, savePeer = 0, saveRatio = 0;
    TVivezUzIO loader;
    TVivezUzIO saver;
    saver.SetAttachedIEBitmap(&gImage);
    SetIconTables(saver.Params());
    const bool ok = StartPillow(pillow) &&
                    Interleave([&] { return LoadOurs(loader); }, pillow, "load", 41, loadOurs, loadPeer, loadRatio) &&
                    Interleave([&] { return SaveOurs(saver, "save.ico"); }, pillow, "save", 21, saveOurs, savePeer,
                               saveRatio);
    const auto fileSize = [](const char* name) { return double(std::filesystem::file_size(Path(name))) / 1024; };
    const double oursKB = fileSize("ours.ico"), pillowKB = ok ? fileSize("pillow.ico") : 0;
    std::filesystem::remove_all(gDir);
    if (!ok) {
        std::fprintf(stderr, "the Pillow run failed\n");
        return 1;
    }
    std::printf("load of the 256-pixel 32-bit image: ours %.3f ms; pillow %.3f ms; ratio ours/pillow %.2f "
                "(goal at most 1)\n",
                loadOurs, loadPeer, loadRatio);
    std::printf("save of seven sizes: ours %.3f ms (bitmap images, %.0f KB); pillow %.3f ms (PNG images, %.0f KB); "
                "ratio ours/pillow %.2f (reported)\n",
                saveOurs, oursKB, savePeer, pillowKB, saveRatio);
    std::printf("Google Benchmark medians: save %.3f ms, load %.3f ms\n", save.Median, load.Median);
    benchmark::Shutdown();
    return 0;
}
