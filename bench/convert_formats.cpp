// Pixel-format conversions of a 4000 x 3000 image against memcpy of the larger
// of the two buffers. Prints "ratio <conversion>: conversion/memcpy" for each;
// each should be at most 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"

namespace {

// The size is fixed for every benchmark here, so each conversion and each memcpy handle the same
// number of pixels.
constexpr int32_t W = 4000, H = 3000;

// A source of the given format, filled with varied content, in memory.
TIEBitmap* Source(TIEPixelFormat f)
{
    // Keeps one bitmap per pixel format for the rest of the run, built on first request, so the
    // repetitions and argument sets of BM_Convert share it and it is filled only once.
    static std::map<TIEPixelFormat, std::unique_ptr<TIEBitmap>> sources;
    auto& b = sources[f];
    if (!b) {
        b = std::make_unique<TIEBitmap>();
        b->MinFileSize = 0x7FFFFFFF;
        b->SetLocation(ieMemory);
        b->Allocate(W, H, f);
        for (int32_t y = 0; y < H; ++y) {
            auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
            // Every byte of each row, padding included, gets a value that varies along and across
            // rows; for i = 40, y = 2 it is 280 + 26 + 1 = 307, stored as 51.
            for (int32_t i = 0; i < b->GetRowLen(); ++i)
                row[i] = static_cast<uint8_t>(i * 7 + y * 13 + (i >> 5));
        }
        // The palette is set only for ie8p, so its conversion reads distinct entries; entry 100 is
        // (100, 155, 44), with the blue 300 wrapping to 44.
        if (f == ie8p)
            for (int i = 0; i < 256; ++i)
                b->SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    }
    return b.get();
}

void BM_Memcpy(benchmark::State& state)
{
    // The argument is bytes per pixel: 3 gives 36,000,000 bytes per buffer and 6 gives 72,000,000;
    // both vectors are filled before timing, so their pages are already mapped.
    const size_t size = size_t(W) * H * size_t(state.range(0));
    std::vector<uint8_t> a(size, 1), b(size, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), size);
        benchmark::ClobberMemory();
    }
}

void BM_Convert(benchmark::State& state)
{
    const auto from = static_cast<TIEPixelFormat>(state.range(0));
    const auto to = static_cast<TIEPixelFormat>(state.range(1));
    TIEBitmap* src = Source(from);
    TIEBitmap dst;
    dst.MinFileSize = 0x7FFFFFFF;
    dst.SetLocation(ieMemory);
    dst.Allocate(W, H, to);
    // The ie1g row in main is labelled "ordered" because of this setting.
    dst.DitherMethod = ieOrdered;
    std::memset(dst.GetScanLine(H - 1), 0, size_t(dst.GetRowLen()) * H);  // pages touched
    for (auto _ : state) {
        dst.CopyAndConvertFormat(src);
        benchmark::ClobberMemory();
    }
}

// Bytes per pixel of the larger buffer of each conversion: 3, 3, 3, 6.
// Medians of several runs: the machine may be shared.
BENCHMARK(BM_Memcpy)->Arg(3)->Arg(6)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)
    ->Args({ie24RGB, ie8g})
    ->Args({ie24RGB, ie1g})
    ->Args({ie8p, ie24RGB})
    ->Args({ie48RGB, ie24RGB})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Keeps only the median aggregate of each benchmark, keyed as function name and argument
        // string, such as "BM_Memcpy/3"; every run still goes on to the console.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                Times[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Row {
        const char* name;
        int from, to, bytes;
    } rows[] = {{"ie24RGB to ie8g", ie24RGB, ie8g, 3},
                {"ie24RGB to ie1g ordered", ie24RGB, ie1g, 3},
                {"ie8p to ie24RGB", ie8p, ie24RGB, 3},
                {"ie48RGB to ie24RGB", ie48RGB, ie24RGB, 6}};
    for (const Row& r : rows) {
        // The keys use the formats' integer values, the form the Args registration gives them; a
        // row whose benchmarks were filtered out finds nothing and is skipped, and m->second > 0
        // keeps the division defined.
        const auto c = reporter.Times.find("BM_Convert/" + std::to_string(r.from) + "/" + std::to_string(r.to));
        const auto m = reporter.Times.find("BM_Memcpy/" + std::to_string(r.bytes));
        if (c != reporter.Times.end() && m != reporter.Times.end() && m->second > 0)
            std::printf("ratio %s: %.2f\n", r.name, c->second / m->second);
    }
    benchmark::Shutdown();
    return 0;
}
