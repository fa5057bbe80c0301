// Run-length PCX and TGA of a 1920 x 1080 screenshot-like 24-bit image:
// saving (the default parameters: 24-bit RLE PCX, 24-bit RLE TGA) into a file
// through the input/output component's stream operation, and loading the
// file, against Pillow's save into a file (PCX, TGA with compression
// "tga_rle") and load timed inside Python in the same run. Prints the ratios
// pillow/ours (above 1 means we are faster). The component's file save also
// makes the file durable before it replaces the old one (a temporary file,
// fsync, rename), which Pillow does not; it is printed for information.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QCoreApplication>

#include "bench_python.h"
#include "bench_reporter.h"
#include "bench_screen.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t W = 1920, H = 1080;
TIEBitmap gImage;
std::string gDir;

std::string Path(const std::string& name)
{
    return gDir + "/" + name;
}

void BM_Save(benchmark::State& state, const char* name)
{
    TVivezUzIO io;
    io.SetAttachedIEBitmap(&gImage);
    const int32_t format = std::string(name).find(".pcx") != std::string::npos ? ioPCX : ioTGA;
    for (auto _ : state) {
        TFileStream f(Path(name), fmCreate);
        io.SaveToStream(f, format);
        if (io.Aborting())
            state.SkipWithError("save failed");
    }
}

void BM_SafeSave(benchmark::State& state, const char* name)
{
    TVivezUzIO io;
    io.SetAttachedIEBitmap(&gImage);
    for (auto _ : state) {
        io.SaveToFile(Path(name));
        if (io.Aborting())
            state.SkipWithError("save failed");
    }
}

void BM_Load(benchmark::State& state, const char* name)
{
    TVivezUzIO io;
    for (auto _ : state) {
        io.LoadFromFile(Path(name));
        if (io.Aborting() || io.IEBitmap()->GetWidth() != W)
            state.SkipWithError("load failed");
    }
}

BENCHMARK_CAPTURE(BM_Save, PCX, "ours.pcx")->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, PCX, "ours.pcx")->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, TGA, "ours.tga")->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, TGA, "ours.tga")->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SafeSave, PCX, "safe.pcx")->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SafeSave, TGA, "safe.tga")->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Pillow's median save and load of both formats, in milliseconds.
bool RunPillow(double ms[4])
{
    const std::string script =
        "import sys, time, statistics\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "im = Image.open(d + '/ours.tga'); im.load()\n"
        "def med(f):\n"
        "    t = []\n"
        "    for _ in range(5):\n"
        "        a = time.perf_counter(); f(); t.append(time.perf_counter() - a)\n"
        "    return statistics.median(t) * 1000\n"
        "print(med(lambda: im.save(d + '/pillow.pcx')), med(lambda: Image.open(d + '/ours.pcx').load()),\n"
        "      med(lambda: im.save(d + '/pillow.tga', compression='tga_rle')),\n"
        "      med(lambda: Image.open(d + '/ours.tga').load()))\n";
    return PythonNumbers(script, gDir, ms, 4);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();
    char templ[] = "/tmp/dc-bench-pcxtga-XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    gDir = templ;
    BenchScreen(gImage, W, H);

    TMedianReporter ours[6];
    const char* names[6] = {"BM_Save/PCX", "BM_Load/PCX", "BM_Save/TGA", "BM_Load/TGA", "BM_SafeSave/PCX",
                            "BM_SafeSave/TGA"};
    for (int i = 0; i < 6; ++i)
        benchmark::RunSpecifiedBenchmarks(&ours[i], names[i]);
    double pillow[4];
    const bool ok = RunPillow(pillow);
    std::filesystem::remove_all(gDir);
    if (!ok) {
        std::fprintf(stderr, "the Pillow run failed\n");
        return 1;
    }
    const char* what[4] = {"PCX save", "PCX load", "TGA save", "TGA load"};
    for (int i = 0; i < 4; ++i)
        std::printf("%s: ours %.2f ms; pillow %.2f ms; ratio pillow/ours: %.2f (goal above 1)\n", what[i],
                    ours[i].Median, pillow[i], pillow[i] / ours[i].Median);
    std::printf("file save with temporary file, fsync and rename: PCX %.2f ms, TGA %.2f ms\n", ours[4].Median,
                ours[5].Median);
    benchmark::Shutdown();
    return 0;
}
