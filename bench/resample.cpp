// Resample of a 4000 x 3000 24-bit image to 1000 x 750 with rfLanczos3, and
// of a 1000 x 750 one to 4000 x 3000 with rfBicubic, against Pillow's
// Image.resize with LANCZOS and BICUBIC on the same pixels, timed inside
// Python in the same run. Prints "ratio ours/pillow" per case: at most 1
// meets the target.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_image.h"
#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_resample.h"

namespace {

// Both sources are filled by BenchPhoto in main before any benchmark runs; RunPillow also writes
// them out, so Pillow resizes the same pixels.
TIEBitmap gLarge, gSmall;

// The destination is allocated once, outside the timed loop, so each iteration times only the
// resample into pixels that already exist.
void BM_Lanczos3Down(benchmark::State& state)
{
    TIEBitmap dst;
    dst.MinFileSize = 0x7FFFFFFF;
    dst.SetLocation(ieMemory);
    dst.Allocate(1000, 750, ie24RGB);
    for (auto _ : state) {
        _ResampleEx(&gLarge, &dst, rfLanczos3);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
}

void BM_BicubicUp(benchmark::State& state)
{
    TIEBitmap dst;
    dst.MinFileSize = 0x7FFFFFFF;
    dst.SetLocation(ieMemory);
    dst.Allocate(4000, 3000, ie24RGB);
    for (auto _ : state) {
        _ResampleEx(&gSmall, &dst, rfBicubic);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
}

BENCHMARK(BM_Lanczos3Down)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BicubicUp)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Keeps the median real time of each benchmark's five repetitions, in milliseconds (the unit set
// on both benchmarks), so it compares directly with Pillow's milliseconds.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    double Lanczos = 0, Bicubic = 0;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                // Any run whose name lacks "Lanczos" is taken as the bicubic one, which holds only
                // while these two benchmarks are the ones registered.
                const std::string name = r.run_name.str();
                (name.find("Lanczos") != std::string::npos ? Lanczos : Bicubic) = r.GetAdjustedRealTime();
            }
        // Passing the runs on keeps the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
};

// Writes bare packed red, green, blue bytes with no header, the layout Image.frombytes('RGB',
// size) expects. It stops at the first short write, and a failing fclose also counts as failure.
bool WriteRGB(TIEBitmap& b, const char* name)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return false;
    // One row of three bytes a pixel, for example 4000 × 3 = 12000 bytes.
    std::vector<uint8_t> row(size_t(b.GetWidth()) * 3);
    bool ok = true;
    for (int32_t y = 0; y < b.GetHeight() && ok; ++y) {
        const auto* s = static_cast<const TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            row[3 * x] = s[x].r;
            row[3 * x + 1] = s[x].g;
            row[3 * x + 2] = s[x].b;
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}

// Medians of five Image.resize calls each, in milliseconds.
bool RunPillow(double& lanczos, double& bicubic)
{
    // mkstemp rewrites the trailing XXXXXX in place, so these arrays must be writable; afterwards
    // they hold the created names.
    char large[] = "/tmp/dc-bench-resample-XXXXXX";
    char small[] = "/tmp/dc-bench-resample-XXXXXX";
    const int f1 = ::mkstemp(large), f2 = ::mkstemp(small);
    if (f1 < 0 || f2 < 0)
        return false;
    ::close(f1);
    ::close(f2);
    // The descriptors are closed first because WriteRGB reopens each file by name.
    bool ok = WriteRGB(gLarge, large) && WriteRGB(gSmall, small);
    if (ok) {
        // The sizes in the script must match those given to BenchPhoto in main. It prints the two
        // medians separated by a space.
        const std::string script =
            "import sys, time, statistics\n"
            "from PIL import Image\n"
            "big = Image.frombytes('RGB', (4000, 3000), open(sys.argv[1], 'rb').read())\n"
            "small = Image.frombytes('RGB', (1000, 750), open(sys.argv[2], 'rb').read())\n"
            "def med(f):\n"
            "    t = []\n"
            "    for _ in range(5):\n"
            "        s = time.perf_counter(); f(); t.append(time.perf_counter() - s)\n"
            "    return statistics.median(t) * 1000\n"
            "print(med(lambda: big.resize((1000, 750), Image.LANCZOS)),"
            " med(lambda: small.resize((4000, 3000), Image.BICUBIC)))\n";
        // The script uses only single quotes, so it stays inside the shell's double quotes.
        const std::string command =
            "/usr/bin/python3 -c \"" + script + "\" " + std::string(large) + " " + std::string(small);
        // ok becomes true again only if popen works and both numbers are read.
        ok = false;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            ok = std::fscanf(p, "%lf %lf", &lanczos, &bicubic) == 2;
            // A nonzero exit status from Python fails the run even when both numbers were read.
            ok = ::pclose(p) == 0 && ok;
        }
    }
    ::unlink(large);
    ::unlink(small);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchPhoto(gLarge, 4000, 3000);
    BenchPhoto(gSmall, 1000, 750);
    TMedianReporter reporter;
    // The benchmarks run first, so the reporter holds our medians before the ratios are printed.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double lanczos = 0, bicubic = 0;
    if (!RunPillow(lanczos, bicubic)) {
        std::fprintf(stderr, "Pillow run failed\n");
        return 1;
    }
    // For example, 40 ms ours against 50 ms for Pillow gives 0.80, which meets the target.
    std::printf("rfLanczos3 4000x3000 -> 1000x750: ours %.1f ms, pillow %.1f ms, ratio ours/pillow %.2f\n",
                reporter.Lanczos, lanczos, reporter.Lanczos / lanczos);
    std::printf("rfBicubic 1000x750 -> 4000x3000: ours %.1f ms, pillow %.1f ms, ratio ours/pillow %.2f\n",
                reporter.Bicubic, bicubic, reporter.Bicubic / bicubic);
    benchmark::Shutdown();
    return 0;
}
