// Animated GIF optimisation: a 50-frame 640 x 480 animation of whole frames
// with small changes between them (a moving pointer and a growing progress
// bar over a screenshot-like picture of at most 256 colours) and no
// transparency, optimised by IEOptimizeGIF (the changed rectangle of each
// frame, the pixels in it that show what is already there transparent).
// Time against "gifsicle -O1" on the same input file, which does the same
// work of finding the rectangles; the peer runs as its own process, so each
// round also runs "gifsicle -O1" on a GIF of one pixel and its time (process
// start-up and exit) is taken off the peer's. Rounds rotate the order of the
// three. Size against "gifsicle -O2", which also makes unchanged pixels
// transparent. Prints wall and processor times, sizes and the ratios
// ours/peer; our output must be no larger than gifsicle -O1's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bench_cpu.h"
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

// Medians, in milliseconds, of ours and of the peer less its start-up, on
// the wall clock and in processor time, and of the rounds' ratios.
struct TRounds {
    double Ours = 0, Peer = 0, Start = 0, Ratio = 0;
    double OursCpu = 0, PeerCpu = 0, StartCpu = 0, RatioCpu = 0;
};

template <class TOurs, class TPeer, class TStart>
TRounds Rounds(TOurs&& ours, TPeer&& peer, TStart&& start, int rounds)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> v[8];
    const auto timed = [](auto& run, double (*clock)(), double& cpu) {
        const auto t0 = Clock::now();
        const double c0 = clock();
        run();
        cpu = clock() - c0;
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    for (int i = 0; i < rounds + 1; ++i) {
        double w[3] = {}, c[3] = {};
        for (int k = 0; k < 3; ++k) {
            switch ((i + k) % 3) {
            case 0: w[0] = timed(ours, ProcessCpuMs, c[0]); break;
            case 1: w[1] = timed(peer, ChildrenCpuMs, c[1]); break;
            default: w[2] = timed(start, ChildrenCpuMs, c[2]); break;
            }
        }
        if (i == 0)
            continue;  // warming up
        const double peerWall = std::max(w[1] - w[2], 1e-3), peerCpu = std::max(c[1] - c[2], 1e-3);
        const double all[8] = {w[0], peerWall, w[2], w[0] / peerWall, c[0], peerCpu, c[2], c[0] / peerCpu};
        for (int k = 0; k < 8; ++k)
            v[k].push_back(all[k]);
    }
    double m[8];
    for (int k = 0; k < 8; ++k) {
        std::sort(v[k].begin(), v[k].end());
        m[k] = v[k][v[k].size() / 2];
    }
    return {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]};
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
    {
        // A GIF of one pixel for gifsicle's start-up.
        TIEBitmap one;
        one.Allocate(1, 1, ie24RGB);
        TIOParamsVals p;
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        TFileStream f(Path("one.gif"), fmCreate);
        WriteGIFStream(f, &one, p, progress);
    }
    const TRounds t = Rounds([&] { ok = IEOptimizeGIF(in, Path("ours.gif")) && ok; },
                             [&] { ok = Run("gifsicle -O1 " + in + " -o " + Path("o1.gif")) && ok; },
                             [&] { ok = Run("gifsicle -O1 " + Path("one.gif") + " -o " + Path("one-o1.gif")) && ok; },
                             9);
    ok = ok && Run("gifsicle -O2 " + in + " -o " + Path("o2.gif"));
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
    std::printf("rounds: ours %.1f ms wall, %.1f ms processor; gifsicle -O1 %.1f ms wall, %.1f ms processor, "
                "after its start-up of %.1f ms wall, %.1f ms processor\n",
                t.Ours, t.OursCpu, t.Peer, t.PeerCpu, t.Start, t.StartCpu);
    std::printf("sizes: gifsicle -O1 %lld bytes, gifsicle -O2 %lld bytes\n", (long long)s1, (long long)s2);
    std::printf("ratio time ours/gifsicle-O1: %.2f wall, %.2f processor\n", t.Ratio, t.RatioCpu);
    std::printf("ratio size ours/gifsicle-O2: %.4f\n", double(ours) / double(s2));
    std::printf("ratio size ours/gifsicle-O1: %.3f (must be <= 1)\n", double(ours) / double(s1));
    benchmark::Shutdown();
    return ours <= s1 && frames == Frames ? 0 : 2;
}
