// The console reporter of the benchmarks that compare one operation with a
// peer: it keeps the median of the repetitions for the ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

class TMedianReporter : public benchmark::ConsoleReporter {
public:
    double Median = 0;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                Median = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// The median of seven repetitions of one benchmark function, in milliseconds.
inline double BenchMedian(void (*Function)(benchmark::State&), const char* Name)
{
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark(Name, Function)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
    TMedianReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    return r.Median;
}

// The machine is shared: ours and the peer run in alternation, so that a
// change of load hits both. Gives the median time of each side in
// milliseconds and the median of the rounds' ratios ours/peer, after one
// round of warming up.
struct TInterleaved {
    double Ours = 0, Peer = 0, Ratio = 0;
};

template <class TOurs, class TPeer>
TInterleaved BenchInterleaved(TOurs&& ours, TPeer&& peer, int rounds)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b, r;
    for (int i = 0; i <= rounds; ++i) {
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        peer();
        const auto t2 = Clock::now();
        if (i == 0)
            continue;
        a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        b.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        r.push_back(a.back() / b.back());
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(a), median(b), median(r)};
}
