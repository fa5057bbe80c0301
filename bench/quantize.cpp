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

#include "imaging/codecs/iequantizer.h"
#include "imaging/core/iebitmap.h"
#include "bench_reporter.h"

namespace {

constexpr int32_t W = 1920, H = 1080;
TIEBitmap gImage;
double gOurError = 0;

uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

// Deterministic screen: a desktop gradient, two windows with title bars and
// lines of anti-aliased "text", a photo-like panel and a colour ramp.
void MakeScreen()
{
    gImage.MinFileSize = 0x7FFFFFFF;
    gImage.SetLocation(ieMemory);
    gImage.Allocate(W, H, ie24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<TRGB*>(gImage.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            int r = 30 + y * 60 / H, g = 60 + y * 80 / H, b = 120 + x * 100 / W;  // desktop
            const bool win1 = x >= 80 && x < 1100 && y >= 60 && y < 900;
            const bool win2 = x >= 1000 && x < 1860 && y >= 300 && y < 1040;
            if (win1 || win2) {
                const int wx = win2 ? x - 1000 : x - 80, wy = win2 ? y - 300 : y - 60;
                if (wy < 28) {  // title bar
                    r = win2 ? 40 : 220 - wx / 8;
                    g = win2 ? 90 : 220 - wx / 8;
                    b = win2 ? 170 : 230;
                } else if (win2 && wx >= 20 && wx < 840 && wy >= 40 && wy < 420) {  // photo
                    const double u = wx / 820.0, v = (wy - 40) / 380.0;
                    const double s = std::sin(u * 9 + v * 4) * 0.5 + std::sin(u * 23 - v * 17) * 0.2;
                    const int n = int(Hash(uint32_t(x * 7919 + y)) & 15) - 8;
                    r = int(120 + 90 * s + 60 * v) + n;
                    g = int(100 + 70 * std::cos(u * 5) + 40 * s) + n;
                    b = int(60 + 50 * v + 80 * u) + n;
                } else if (win2 && wy >= 440 && wy < 470) {  // colour ramp
                    r = (wx * 255 / 860);
                    g = 255 - (wx * 255 / 860);
                    b = (wx * 3) & 255;
                } else {  // page with text lines
                    r = g = b = 250;
                    const int line = wy % 22, col = wx % 9;
                    const uint32_t hsh = Hash(uint32_t((wy / 22) * 4099 + wx / 9));
                    if (line >= 6 && line < 18 && (hsh & 7) != 0 && wx > 20 && wx < 980) {
                        // Glyph strokes with grey anti-aliased edges.
                        const bool stroke = ((hsh >> (line + col)) & 1) != 0;
                        const int edge = (col == 0 || col == 7) ? 120 : 0;
                        const int v = stroke ? 30 + edge : 250;
                        r = g = b = v;
                        if ((hsh & 0x300) == 0x300 && stroke)  // links
                            r = 20, g = 60, b = 200;
                    }
                }
            }
            row[x] = TRGB{uint8_t(std::clamp(b, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                          uint8_t(std::clamp(r, 0, 255))};
        }
    }
}

void BM_Quantize256(benchmark::State& state)
{
    std::vector<uint8_t> indices(size_t(W) * H);
    TRGB palette[256];
    for (auto _ : state) {
        TIEQuantizer q(&gImage, palette, 256);
        for (int32_t y = 0; y < H; ++y) {
            const auto* row = static_cast<const TRGB*>(gImage.GetScanLine(y));
            uint8_t* out = indices.data() + size_t(y) * W;
            for (int32_t x = 0; x < W; ++x)
                out[x] = uint8_t(q.GetRGBIndex(row[x]));
        }
        benchmark::DoNotOptimize(indices.data());
    }
    double err = 0;
    for (int32_t y = 0; y < H; ++y) {
        const auto* row = static_cast<const TRGB*>(gImage.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            const TRGB p = palette[indices[size_t(y) * W + x]], c = row[x];
            err += double(p.r - c.r) * (p.r - c.r) + double(p.g - c.g) * (p.g - c.g) + double(p.b - c.b) * (p.b - c.b);
        }
    }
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
        const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + name;
        if (FILE* p = ::popen(command.c_str(), "r")) {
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
    if (reporter.Median > 0)
        std::printf("ratio pillow/ours: %.2f\n", pillowMs / reporter.Median);
    benchmark::Shutdown();
    return 0;
}
