// Reduction of a 1920 x 1080 screenshot-like image (windows, text, gradients,
// a photo) to 256 colours: palette plus an index for every pixel, against
// Pillow's Image.quantize(256) on the same pixels timed inside Python.
// Prints "ratio pillow/ours" (above 1 means faster than Pillow) and the mean
// squared error per channel of both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_reporter.h"
#include "bench_screen.h"
#include "imaging/core/iebitmap.h"
#include "imaging/pixel/iequantizer.h"

namespace {

// 1920 x 1080 is 2,073,600 pixels; the index buffer and the raw byte file for Python are both
// sized from these.
constexpr int32_t W = 1920, H = 1080;
TIEBitmap gImage;
// Written at the end of each repetition, so after five repetitions it holds the last one's error,
// which main prints.
double gOurError = 0;

// The picture every run works on.
void MakeScreen()
{
    BenchScreen(gImage, W, H);
}

void BM_Quantize256(benchmark::State& state)
{
    // Allocated once, outside the timed loop, with one byte per pixel; 256 colours fit in a byte.
    std::vector<uint8_t> indices(size_t(W) * H);
    TRGB palette[256];
    for (auto _ : state) {
        // Built inside the loop over the whole image, so making the palette is timed along with
        // the per-pixel lookups.
        TIEQuantizer q(&gImage, palette, 256);
        for (int32_t y = 0; y < H; ++y) {
            const auto* row = static_cast<const TRGB*>(gImage.GetScanLine(y));
            uint8_t* out = indices.data() + size_t(y) * W;
            for (int32_t x = 0; x < W; ++x)
                out[x] = uint8_t(q.GetRGBIndex(row[x]));
        }
        benchmark::DoNotOptimize(indices.data());
    }
    // Measured after timing, from the last iteration's palette and indices. Each channel adds its
    // squared difference: pixel (10, 20, 30) shown as (12, 20, 27) adds 4 + 0 + 9 = 13.
    double err = 0;
    for (int32_t y = 0; y < H; ++y) {
        const auto* row = static_cast<const TRGB*>(gImage.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            const TRGB p = palette[indices[size_t(y) * W + x]], c = row[x];
            err += double(p.r - c.r) * (p.r - c.r) + double(p.g - c.g) * (p.g - c.g) + double(p.b - c.b) * (p.b - c.b);
        }
    }
    // Divided by the sample count, 1920 x 1080 x 3 = 6,220,800, giving the mean per channel, the
    // same measure the Python script computes over bytes.
    gOurError = err / (double(W) * H * 3);
}

BENCHMARK(BM_Quantize256)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Times Image.quantize(256) alone (median of five) and measures its error.
bool RunPillow(double& ms, double& mse)
{
    char name[] = "/tmp/dc-bench-quantize-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return false;
    // Rows are packed as R, G, B bytes with no padding, the layout Image.frombytes('RGB') reads.
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    for (int32_t y = 0; y < H; ++y) {
        const auto* row = static_cast<const TRGB*>(gImage.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* p = &rgb[(size_t(y) * W + x) * 3];
            p[0] = row[x].r;
            p[1] = row[x].g;
            p[2] = row[x].b;
        }
    }
    const bool written = ::write(fd, rgb.data(), rgb.size()) == ssize_t(rgb.size());
    ::close(fd);
    bool ok = false;
    if (written) {
        const std::string script =
            "import sys, time, statistics\n"
            "from PIL import Image\n"
            "im = Image.frombytes('RGB', (" + std::to_string(W) + ", " + std::to_string(H) +
            "), open(sys.argv[1], 'rb').read())\n"
            "times = []\n"
            "for _ in range(5):\n"
            "    t = time.perf_counter(); q = im.quantize(256); times.append(time.perf_counter() - t)\n"
            "a = im.tobytes(); b = q.convert('RGB').tobytes()\n"
            "err = sum((x - y) * (x - y) for x, y in zip(a, b)) / len(a)\n"
            "print(statistics.median(times) * 1000, err)\n";
        // The script reaches the shell inside double quotes, so it must hold none of its own; the
        // temporary file's name follows as argv[1].
        const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + name;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            // Both numbers must be parsed and Python must exit with status 0.
            ok = std::fscanf(p, "%lf %lf", &ms, &mse) == 2;
            ok = ::pclose(p) == 0 && ok;
        }
    }
    ::unlink(name);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MakeScreen();
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double pillowMs = 0, pillowError = 0;
    if (!RunPillow(pillowMs, pillowError)) {
        std::fprintf(stderr, "Pillow run failed\n");
        return 1;
    }
    std::printf("ours %.1f ms, mse %.2f; pillow %.1f ms, mse %.2f\n", reporter.Median, gOurError, pillowMs,
                pillowError);
    // Skips the ratio when no positive median was recorded, avoiding a division by zero.
    if (reporter.Median > 0)
        std::printf("ratio pillow/ours: %.2f\n", pillowMs / reporter.Median);
    benchmark::Shutdown();
    return 0;
}
