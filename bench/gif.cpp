// The default save of a capture: a 1920 x 1080 screenshot-like 24-bit image
// saved as GIF with the default parameters (quantize, LZW) through the
// input/output component, and that GIF loaded back. Peers, measured in the
// same run: Pillow's Image.save(..., "GIF") timed inside Python, and
// ImageMagick's "convert in.ppm +dither out.gif" (its default dithers, ours
// does not) less its time for a 1 x 1 image, in rounds alternating with our
// save. The load against Pillow in one Python process answering request by
// request, in alternating rounds, decoding every pixel to the same format on
// both sides: 24-bit RGB (our default; Pillow's open, load and
// convert('RGB')) and palette indices (our native pixel format; Pillow's
// open and load, mode P). Prints each ratio peer/ours for the save (above 1
// means we are faster) and ours/Pillow for the load (below 1 means we are
// faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bench_pillow.h"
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

std::string Path(const char* name)
{
    return gDir + "/" + name;
}

void BM_SaveGIF(benchmark::State& state)
{
    TVivezUzIO io;
    io.SetAttachedIEBitmap(&gImage);
    for (auto _ : state) {
        io.SaveToFile(Path("ours.gif"));
        if (io.Aborting())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveGIF)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_LoadGIF(benchmark::State& state)
{
    TVivezUzIO io;
    for (auto _ : state) {
        io.LoadFromFile(Path("ours.gif"));
        if (io.Aborting() || io.IEBitmap()->GetWidth() != W)
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_LoadGIF)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void WritePPM(const std::string& name, TIEBitmap& b)
{
    TFileStream f(name, fmCreate);
    const std::string head = "P6\n" + std::to_string(b.GetWidth()) + " " + std::to_string(b.GetHeight()) + "\n255\n";
    f.WriteBuffer(head.data(), int64_t(head.size()));
    std::vector<uint8_t> row(size_t(b.GetWidth()) * 3);
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        const auto* px = static_cast<const TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            row[size_t(x) * 3] = px[x].r;
            row[size_t(x) * 3 + 1] = px[x].g;
            row[size_t(x) * 3 + 2] = px[x].b;
        }
        f.WriteBuffer(row.data(), int64_t(row.size()));
    }
}

// Median wall time of a shell command, in milliseconds; negative on failure.
double CommandMs(const std::string& command, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return -1;
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

bool RunPillowSave(double& saveMs)
{
    const std::string script = "import sys, time, statistics\n"
                               "from PIL import Image\n"
                               "d = sys.argv[1]\n"
                               "im = Image.open(d + '/in.ppm'); im.load()\n"
                               "s = []\n"
                               "for _ in range(5):\n"
                               "    t = time.perf_counter(); im.save(d + '/pillow.gif', 'GIF'); "
                               "s.append(time.perf_counter() - t)\n"
                               "print(statistics.median(s) * 1000)\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + gDir;
    bool ok = false;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        ok = std::fscanf(p, "%lf", &saveMs) == 1;
        ok = ::pclose(p) == 0 && ok;
    }
    return ok;
}

// Pillow's load of our GIF, answering "rgb" or "p" with the milliseconds it
// took, timed inside Python.
bool StartPillowLoad(TPythonPeer& pillow)
{
    const char* script = "import sys, time\n"
                         "from PIL import Image\n"
                         "d = sys.argv[1]\n"
                         "for line in sys.stdin:\n"
                         "    t = time.perf_counter()\n"
                         "    im = Image.open(d + '/ours.gif'); im.load()\n"
                         "    if line.strip() == 'rgb':\n"
                         "        im = im.convert('RGB')\n"
                         "    assert im.size == (1920, 1080)\n"
                         "    print((time.perf_counter() - t) * 1000, flush=True)\n";
    return pillow.Start(script, {gDir});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();
    char templ[] = "/tmp/dc-bench-gif-XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    gDir = templ;
    BenchScreen(gImage, W, H);
    WritePPM(Path("in.ppm"), gImage);
    TIEBitmap one;
    one.Allocate(1, 1, ie24RGB);
    WritePPM(Path("one.ppm"), one);

    TMedianReporter saveReporter, loadReporter;
    benchmark::RunSpecifiedBenchmarks(&saveReporter, "BM_SaveGIF");
    benchmark::RunSpecifiedBenchmarks(&loadReporter, "BM_LoadGIF");

    double pillowSave = 0;
    bool pillow = RunPillowSave(pillowSave);
    // The load, rounds alternating with Pillow's, to each pixel format.
    TInterleaved loads[2];
    {
        TPythonPeer peer;
        pillow = StartPillowLoad(peer) && pillow;
        for (int k = 0; k < 2 && pillow; ++k) {
            const bool native = k == 1;
            TVivezUzIO io;
            io.Params().ISNATIVEPIXELFORMAT = native;
            const TIEPixelFormat want = native ? ie8p : ie24RGB;
            loads[k] = BenchInterleaved(
                [&] {
                    io.LoadFromFile(Path("ours.gif"));
                    pillow = pillow && !io.Aborting() && io.IEBitmap()->GetPixelFormat() == want;
                },
                [&] { pillow = peer.Ask(native ? "p" : "rgb") >= 0 && pillow; }, 9);
        }
    }
    const double im1 = CommandMs("/usr/bin/convert " + Path("one.ppm") + " +dither " + Path("one.gif"), 5);
    TVivezUzIO io;
    io.SetAttachedIEBitmap(&gImage);
    bool saved = true;  // and ImageMagick's runs succeeded
    const TInterleaved imRounds = BenchInterleaved(
        [&] {
            io.SaveToFile(Path("ours.gif"));
            saved = saved && !io.Aborting();
        },
        [&] {
            if (CommandMs("/usr/bin/convert " + Path("in.ppm") + " +dither " + Path("im.gif"), 1) < 0)
                saved = false;
        },
        7);
    const double im = imRounds.Peer;
    std::filesystem::remove_all(gDir);
    if (!pillow || im1 < 0 || !saved) {
        std::fprintf(stderr, "a peer run failed\n");
        return 1;
    }
    const double ours = saveReporter.Median, oursLoad = loadReporter.Median;
    std::printf("save: ours %.1f ms; pillow %.1f ms; imagemagick +dither %.1f ms (%.1f - %.1f for 1 x 1)\n", ours,
                pillowSave, im - im1, im, im1);
    std::printf("load: ours %.1f ms (benchmark median)\n", oursLoad);
    std::printf("load to RGB, alternating rounds: ours %.1f ms, pillow %.1f ms (open, load, convert('RGB'))\n",
                loads[0].Ours, loads[0].Peer);
    std::printf("load to palette, alternating rounds: ours %.1f ms, pillow %.1f ms (open, load)\n", loads[1].Ours,
                loads[1].Peer);
    std::printf("ratio save pillow/ours: %.2f\n", pillowSave / ours);
    std::printf("alternating rounds: ours %.1f ms, imagemagick +dither %.1f ms\n", imRounds.Ours, im - im1);
    std::printf("ratio save imagemagick/ours: %.2f\n", (im - im1) / imRounds.Ours);
    std::printf("ratio load ours/pillow to RGB: %.2f\n", loads[0].Ratio);
    std::printf("ratio load ours/pillow to palette: %.2f\n", loads[1].Ratio);
    benchmark::Shutdown();
    return 0;
}
