// Animated GIF optimisation: a 50-frame 640 x 480 animation of whole frames
// with small changes between them (a moving pointer and a growing progress
// bar over a screenshot-like picture of at most 256 colours) and no
// transparency, optimised by IEOptimizeGIF. Peers on the same input file, in
// rounds alternating with ours: "gifsicle -O1" (only the changed rectangle of
// each frame) and "gifsicle -O2" (also transparency inside the rectangles).
// Prints times and sizes, and the ratios; our output must be no larger than
// gifsicle -O1's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QCoreApplication>

#include "bench_reporter.h"
#include "bench_screen.h"
#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/giffilter_edit.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ieinit.h"
#include "imaging/io/iegifopt.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t W = 640, H = 480, Frames = 50;
std::string gDir;

std::string Path(const char* name)
{
    return gDir + "/" + name;
}

void Box(TIEBitmap& b, int32_t x0, int32_t y0, int32_t w, int32_t h, TRGB c)
{
    for (int32_t y = std::max(0, y0); y < std::min(H, y0 + h); ++y)
        for (int32_t x = std::max(0, x0); x < std::min(W, x0 + w); ++x)
            b.SetPixels_ie24RGB(x, y, c);
}

// The input: a picture reduced once to a GIF palette, then whole frames that
// differ by a 12 x 12 pointer moving 6 pixels a frame and a progress bar
// growing by 4 pixels, both in colours of that palette.
bool MakeInput(const std::string& name)
{
    TIEBitmap screen;
    BenchScreen(screen, W, H);
    TMemoryStream first;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TIOParamsVals p;
    WriteGIFStream(first, &screen, p, progress);
    first.SetPosition(0);
    TIEBitmap base;
    TIOParamsVals q;
    q.GIF_IMAGEINDEX = 0;
    int32_t count = 0;
    std::unique_ptr<TIEMask> alpha;
    ReadGIFStream(first, &base, count, q, progress, false, alpha, true);
    if (abort || base.GetPixelFormat() != ie24RGB)
        return false;
    const TRGB pointer = base.GetPixels(5, 5), bar = base.GetPixels(W - 5, H - 5);

    TMemoryStream out;
    for (int32_t i = 0; i < Frames && !abort; ++i) {
        TIEBitmap frame;
        frame.Assign(&base);
        Box(frame, 40 + 6 * i, 100 + 3 * i, 12, 12, pointer);
        Box(frame, 100, 440, 4 * (i + 1), 8, bar);
        TIOParamsVals f;
        f.GIF_IMAGEINDEX = i;
        f.GIF_DELAYTIME = 4;
        out.SetPosition(0);
        if (i == 0)
            WriteGIFStream(out, &frame, f, progress);
        else
            _InsertGIFImStream(out, &frame, f, progress);
    }
    out.SetPosition(0);
    _GIFMakeAnimateStream(out, 0, W, H);
    out.SaveToFile(name);
    return !abort;
}

bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

int64_t SizeOf(const std::string& name)
{
    std::error_code e;
    const auto n = std::filesystem::file_size(name, e);
    return e ? -1 : int64_t(n);
}

void BM_OptimizeGIF(benchmark::State& state)
{
    for (auto _ : state)
        if (!IEOptimizeGIF(Path("in.gif"), Path("ours.gif")))
            state.SkipWithError("optimisation failed");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();
    IEIOInitialize();
    char templ[] = "/tmp/dc-bench-gifopt-XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    gDir = templ;
    if (!MakeInput(Path("in.gif"))) {
        std::fprintf(stderr, "could not make the input\n");
        return 1;
    }
    const double oursMedian = BenchMedian(BM_OptimizeGIF, "BM_OptimizeGIF");

    bool ok = true;
    const std::string in = Path("in.gif");
    const TInterleaved o1 = BenchInterleaved(
        [&] { ok = IEOptimizeGIF(in, Path("ours.gif")) && ok; },
        [&] { ok = Run("gifsicle -O1 " + in + " -o " + Path("o1.gif")) && ok; }, 5);
    const TInterleaved o2 = BenchInterleaved(
        [&] { ok = IEOptimizeGIF(in, Path("ours.gif")) && ok; },
        [&] { ok = Run("gifsicle -O2 " + in + " -o " + Path("o2.gif")) && ok; }, 5);
    const int64_t inSize = SizeOf(in), ours = SizeOf(Path("ours.gif")), s1 = SizeOf(Path("o1.gif")),
                  s2 = SizeOf(Path("o2.gif"));
    const int32_t frames = EnumGIFIm(Path("ours.gif"));
    if (!std::getenv("DC_BENCH_KEEP"))
        std::filesystem::remove_all(gDir);
    if (!ok || ours < 0 || s1 < 0 || s2 < 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("input: %d frames of %d x %d, %lld bytes; optimised output frames: %d\n", Frames, W, H,
                (long long)inSize, int(frames));
    std::printf("ours: %.1f ms (benchmark median), %lld bytes\n", oursMedian, (long long)ours);
    std::printf("gifsicle -O1: %.1f ms, %lld bytes (alternating rounds: ours %.1f ms)\n", o1.Peer, (long long)s1,
                o1.Ours);
    std::printf("gifsicle -O2: %.1f ms, %lld bytes (alternating rounds: ours %.1f ms)\n", o2.Peer, (long long)s2,
                o2.Ours);
    std::printf("ratio size ours/gifsicle-O1: %.4f (must be <= 1)\n", double(ours) / double(s1));
    std::printf("ratio size ours/gifsicle-O2: %.3f\n", double(ours) / double(s2));
    std::printf("ratio time gifsicle-O1/ours: %.2f\n", 1.0 / o1.Ratio);
    std::printf("ratio time gifsicle-O2/ours: %.2f\n", 1.0 / o2.Ratio);
    benchmark::Shutdown();
    return ours <= s1 && frames == Frames ? 0 : 2;
}
