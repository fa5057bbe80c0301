// Peak resident set of resampling a 20000 x 20000 24-bit image held in a
// temporary file to 5000 x 5000, also held in a temporary file, with the
// kernel filter rfLanczos3 (two passes through a work image), rfFastLinear
// and rfBicubic. The peak (VmHWM of /proc/self/status) is reset before each
// resample, so that it counts what the process holds while the resample runs,
// and reported with the time as "peak resident set": under 100 MB meets the
// target.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_resample.h"

namespace {

constexpr int32_t SW = 20000, SH = 20000, DW = 5000, DH = 5000;
constexpr double BoundMB = 100;

// A field of /proc/self/status in kB (-1 when missing).
long StatusKB(const char* field)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::stol(line.substr(n + 1));
    return -1;
}

// Sets the peak resident set back to the current one.
bool ResetPeak()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return bool(f);
}

TIEBitmap* gSource = nullptr;

// Smooth shading with edges and noise, row by row (the rows of a file-held
// image are mapped one at a time).
void MakeSource(TIEBitmap& b)
{
    b.MinFileSize = 0;
    b.Allocate(SW, SH, ie24RGB);
    std::vector<double> cx(SW);
    for (int32_t x = 0; x < SW; ++x)
        cx[x] = std::sin(x * 17.0 / SW) * 60;
    TIEAccessScope writing(&b, iedWrite);
    for (int32_t y = 0; y < SH; ++y) {
        auto* row = static_cast<TRGB*>(b.GetScanLine(y));
        const double cy = std::sin(y * 11.0 / SH) * 50;
        for (int32_t x = 0; x < SW; ++x) {
            uint32_t n = uint32_t(x) * 2654435761u ^ uint32_t(y) * 2246822519u;
            n ^= n >> 15;
            const int edge = ((x / 397 + y / 261) & 1) * 40;
            row[x] = TRGB{uint8_t(100 + cx[x] + edge + (n & 15)), uint8_t(120 + cy + ((n >> 4) & 15)),
                          uint8_t(90 + (cx[x] + cy) / 2 - edge + ((n >> 8) & 15))};
        }
    }
    b.FreeAllMaps();
}

void BM_ResamplePeak(benchmark::State& state)
{
    const auto filter = TResampleFilter(state.range(0));
    TIEBitmap dest;
    dest.MinFileSize = 0;
    dest.Allocate(DW, DH, ie24RGB);
    if (gSource->GetLocation() != ieFile || dest.GetLocation() != ieFile) {
        state.SkipWithError("the images are not held in temporary files");
        return;
    }
    long before = 0, peak = 0;
    for (auto _ : state) {
        if (!ResetPeak()) {
            state.SkipWithError("the peak resident set cannot be reset");
            return;
        }
        before = StatusKB("VmRSS");
        _ResampleEx(gSource, &dest, filter);
        peak = StatusKB("VmHWM");
    }
    const double mb = peak / 1024.0;
    state.counters["peak_MB"] = mb;
    state.counters["before_MB"] = before / 1024.0;
    const char* name = filter == rfLanczos3 ? "rfLanczos3" : filter == rfFastLinear ? "rfFastLinear" : "rfBicubic";
    std::printf("%s: peak resident set %.1f MB (%.1f MB before the resample), %s the %.0f MB bound\n", name, mb,
                before / 1024.0, mb < BoundMB ? "under" : "OVER", BoundMB);
}

BENCHMARK(BM_ResamplePeak)
    ->Arg(rfLanczos3)
    ->Arg(rfFastLinear)
    ->Arg(rfBicubic)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TIEBitmap source;
    MakeSource(source);
    gSource = &source;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
