// Histogram equalisation (_HistAutoEqualize, the worker of HistAutoEqualize),
// the histogram (_GetHistogram) and the colour count (_GetImageNumColors) of
// a photo-like 24-bit image and of its grey version, against Pillow's
// ImageOps.equalize, Image.histogram() and Image.getcolors(2**24) on the same
// pixels, timed inside one Python process that runs a call whenever asked,
// so that ours and Pillow's alternate round by round; Pillow keeps the
// memory it frees, as ours keeps its pixel blocks. Prints the wall and
// processor times and their ratios ours/pillow (at most 1 meets the goal) at
// 12 megapixels, the histogram
// also against one read of the image's bytes, and every operation's time per
// megapixel at 1, 4 and 12 megapixels (12 within 1.5 times 1 meets the goal).
// Also times the reduced-copy colour equalisation (AutoVivezUzhance1's
// worker) on a 12-megapixel image.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_image.h"
#include "bench/bench_peer_times.h"
#include "bench/bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc_analysis.h"
#include "imaging/proc/vivezuzproc_enhance.h"
#include "imaging/proc/vivezuzproc_levels.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Pillow in one Python process holding named images; "<call> <name>" runs
// one call on one of them and answers its wall and processor time.
const char* const PillowScript = R"PY(
from PIL import ImageOps
images = {}
calls = {'equalize': lambda im: ImageOps.equalize(im), 'histogram': lambda im: im.histogram(),
         'getcolors': lambda im: im.getcolors(2**24)}
for line in sys.stdin:
    words = line.split()
    if words[0] == 'load':
        images[words[1]] = Image.frombytes('RGB', (int(words[3]), int(words[4])), open(words[2], 'rb').read())
        print(0, 0, flush=True)
        continue
    im = images[words[1]]; call = calls[words[0]]
    timed(lambda: call(im))
)PY";

// The bitmap's pixels as R, G, B bytes in a temporary file Python reads.
bool Load(TPythonPeer& pillow, const std::string& name, TIEBitmap& b)
{
    char path[] = "/tmp/dc-bench-levels-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return false;
    const int32_t w = b.GetWidth(), h = b.GetHeight();
    std::vector<uint8_t> row(size_t(w) * 3);
    bool ok = true;
    for (int32_t y = 0; y < h && ok; ++y) {
        const auto* s = static_cast<const TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            row[size_t(3 * x)] = s[x].r;
            row[size_t(3 * x + 1)] = s[x].g;
            row[size_t(3 * x + 2)] = s[x].b;
        }
        ok = ::write(fd, row.data(), row.size()) == ssize_t(row.size());
    }
    ::close(fd);
    double wall = -1, cpu = -1;
    ok = ok && pillow.Ask("load " + name + " " + path + " " + std::to_string(w) + " " + std::to_string(h), wall, cpu) &&
         wall == 0;
    ::unlink(path);
    return ok;
}

void InMemory(TIEBitmap& b)
{
    b.MinFileSize = 0x7FFFFFFF;
    b.SetLocation(ieMemory);
}

// The photo with every pixel at its grey level.
void GreyVersion(TIEBitmap& source, TIEBitmap& grey)
{
    InMemory(grey);
    grey.Allocate(source.GetWidth(), source.GetHeight(), ie24RGB);
    for (int32_t y = 0; y < source.GetHeight(); ++y) {
        const TRGB* s = static_cast<const TRGB*>(source.GetScanLine(y));
        TRGB* d = static_cast<TRGB*>(grey.GetScanLine(y));
        for (int32_t x = 0; x < source.GetWidth(); ++x) {
            const uint8_t g = uint8_t((s[x].r * 21 + s[x].g * 71 + s[x].b * 8) / 100);
            d[x] = TRGB{g, g, g};
        }
    }
}

struct TSize {
    const char* Name;
    int32_t W, H;
};
constexpr TSize Sizes[] = {{"1", 1155, 866}, {"4", 2309, 1732}, {"12", 4000, 3000}};

TIEBitmap gImages[3], gGrey, gWork;
volatile uint64_t gSink;

// One of our three operations on an image; equalisation works on a fresh
// copy of the image, made before the clock starts.
enum TOp { opEqualize, opHistogram, opColours };
const char* const OpNames[] = {"HistAutoEqualize", "histogram", "colour count"};
const char* const PeerCalls[] = {"equalize", "histogram", "getcolors"};

void Prepare(TOp op, TIEBitmap& b)
{
    if (op == opEqualize) {
        InMemory(gWork);
        gWork.Allocate(b.GetWidth(), b.GetHeight(), ie24RGB);
        std::memcpy(gWork.GetScanLine(b.GetHeight() - 1), b.GetScanLine(b.GetHeight() - 1),
                    size_t(b.GetRowLen()) * b.GetHeight());
    }
}

void Run(TOp op, TIEBitmap& b)
{
    switch (op) {
    case opEqualize:
        _HistAutoEqualize(&gWork, 0, 0, gWork.GetWidth(), gWork.GetHeight(), {}, nullptr);
        break;
    case opHistogram: {
        THistogram h;
        _GetHistogram(&b, &h, 0, 0, b.GetWidth(), b.GetHeight(), nullptr);
        gSink = h[17].Gray;
        break;
    }
    case opColours:
        gSink = uint64_t(_GetImageNumColors(&b, 0, 0, b.GetWidth(), b.GetHeight()));
        break;
    }
}

// One read of every byte of the image.
void ReadOnce(TIEBitmap& b)
{
    const auto* p = static_cast<const uint64_t*>(b.GetScanLine(b.GetHeight() - 1));
    const size_t n = size_t(b.GetRowLen()) * b.GetHeight() / 8;
    uint64_t a = 0, c = 0, d = 0, e = 0;
    for (size_t i = 0; i + 4 <= n; i += 4) {
        a ^= p[i];
        c ^= p[i + 1];
        d ^= p[i + 2];
        e ^= p[i + 3];
    }
    gSink = a ^ c ^ d ^ e;
}

TPaired Against(TPythonPeer& pillow, TOp op, TIEBitmap& b, const std::string& name, int rounds)
{
    return Alternate(
        pillow, std::string(PeerCalls[op]) + " " + name, [&] { Prepare(op, b); }, [&] { Run(op, b); }, rounds);
}

// Ours alone, through Google Benchmark: median of the repetitions.
TOp gOp;
TIEBitmap* gImage;
void BM_Op(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(gOp, *gImage);
        state.ResumeTiming();
        Run(gOp, *gImage);
    }
}

void BM_Read(benchmark::State& state)
{
    for (auto _ : state)
        ReadOnce(*gImage);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // "--only=histogram" and the like run one operation.
    const std::string only = argc > 1 && std::strncmp(argv[1], "--only=", 7) == 0 ? argv[1] + 7 : "";
    for (int i = 0; i < 3; ++i) {
        InMemory(gImages[i]);
        BenchPhoto(gImages[i], Sizes[i].W, Sizes[i].H);
    }
    GreyVersion(gImages[2], gGrey);
    TPythonPeer pillow;
    if (!pillow.Start(std::string(kPeerPreamble) + PillowScript) || !Load(pillow, "colour", gImages[2]) || !Load(pillow, "grey", gGrey)) {
        std::fprintf(stderr, "the Pillow process failed\n");
        return 1;
    }
    std::vector<std::string> lines;
    char text[400];
    for (TOp op : {opEqualize, opHistogram, opColours}) {
        if (!only.empty() && only != PeerCalls[op])
            continue;
        for (const char* kind : {"colour", "grey"}) {
            TIEBitmap& b = std::string(kind) == "grey" ? gGrey : gImages[2];
            // getcolors takes seconds: fewer rounds of it.
            const TPaired t = Against(pillow, op, b, kind, op == opColours ? 3 : op == opHistogram ? 15 : 9);
            std::snprintf(text, sizeof text, "%s 4000x3000 %s against pillow %s: %s", OpNames[op], kind,
                          PeerCalls[op], PairedText(t).c_str());
            lines.push_back(text);
        }
        double perMP[3];
        for (int i = 0; i < 3; ++i) {
            gOp = op;
            gImage = &gImages[i];
            const double ms = BenchMedian(BM_Op, (std::string(OpNames[op]) + "/" + Sizes[i].Name + "MP").c_str());
            perMP[i] = ms / (double(Sizes[i].W) * Sizes[i].H / 1e6);
        }
        std::snprintf(text, sizeof text,
                      "%s per megapixel: 1 MP %.2f ms, 4 MP %.2f ms, 12 MP %.2f ms; 12 MP / 1 MP %.2f", OpNames[op],
                      perMP[0], perMP[1], perMP[2], perMP[2] / perMP[0]);
        lines.push_back(text);
    }
    if (only.empty() || only == "histogram") {
        gImage = &gImages[2];
        gOp = opHistogram;
        const double histogram = BenchMedian(BM_Op, "histogram/12MP again");
        const double read = BenchMedian(BM_Read, "read/12MP");
        std::snprintf(text, sizeof text, "histogram 4000x3000: ours %.2f ms, one read of its bytes %.2f ms, ratio %.2f",
                      histogram, read, histogram / read);
        lines.push_back(text);
    }
    if (only.empty() || only == "ace") {
        // The colour equalisation on its reduced copy, once per reduced width.
        for (int reduced : {100, 200}) {
            InMemory(gWork);
            gWork.Assign(&gImages[2]);
            const auto t0 = Clock::now();
            IEACE(&gWork, reduced, 60, 50, 2, {}, nullptr);
            const int32_t n = std::max(4000 / reduced, 1);
            std::snprintf(text, sizeof text, "AutoVivezUzhance1 4000x3000, reduced width %d (copy %dx%d), window 2: %.0f ms",
                          reduced, 4000 / n, 3000 / n, Ms(t0));
            lines.push_back(text);
        }
    }
    for (const std::string& l : lines)
        std::printf("%s\n", l.c_str());
    benchmark::Shutdown();
    return 0;
}
