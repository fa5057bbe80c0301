// Walking every row of a 6000 x 4000 ie24RGB bitmap (read and write each row)
// in a temporary file against the same walk in memory. Prints
// "ratio file/memory: N" (the target is at most 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"

namespace {

// At 3 bytes a pixel, one walk covers 6000 x 4000 x 3 = 72,000,000 bytes.
constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// Mean seconds per walk, by location.
double gSeconds[2];

// Every byte of every row is read into the sum and written back plus one, so each page is both
// read and dirtied. FreeAllMaps sits inside the timed span, so releasing the row maps counts
// toward the location's time.
void Walk(benchmark::State& state, TIELocation location)
{
    TIEBitmap bitmap;
    // 0 for the file and the largest int32 for memory keep the size threshold from overriding the
    // location asked for. The check after Allocate skips the run if it does anyway.
    bitmap.MinFileSize = location == ieFile ? 0 : INT32_MAX;
    bitmap.SetLocation(location);
    bitmap.Allocate(kWidth, kHeight, ie24RGB);
    if (bitmap.GetLocation() != location) {
        state.SkipWithError("the bitmap did not get the location asked for");
        return;
    }
    // Filling before timing means the first timed walk does not start on untouched pixels.
    bitmap.Fill(0);
    const int32_t rowLen = bitmap.GetRowLen();
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        uint64_t sum = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            auto* row = static_cast<uint8_t*>(bitmap.GetScanLine(y));
            for (int32_t i = 0; i < rowLen; ++i) {
                sum += row[i];
                row[i] = static_cast<uint8_t>(row[i] + 1);
            }
        }
        bitmap.FreeAllMaps();
        benchmark::DoNotOptimize(sum);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Index 0 holds memory and index 1 holds the file. The mean comes from this code's own clock,
    // not the framework's.
    gSeconds[location == ieFile] = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(rowLen) * kHeight);
}

void BM_Memory(benchmark::State& state)
{
    Walk(state, ieMemory);
}

void BM_File(benchmark::State& state)
{
    Walk(state, ieFile);
}

BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_File)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    IEInitialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratio prints only when both walks ran: memory 40 ms and file 100 ms give 2.50.
    if (gSeconds[0] > 0 && gSeconds[1] > 0)
        std::printf("ratio file/memory: %.2f (memory %.1f ms, file %.1f ms)\n", gSeconds[1] / gSeconds[0],
                    gSeconds[0] * 1000, gSeconds[1] * 1000);
    benchmark::Shutdown();
    IEFinalize();
    return 0;
}
