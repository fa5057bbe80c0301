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

// The machine is shared: ours and the peer run in alternation, each round
// with the other side first, so that a change of load and the cache left by
// the side before hit both alike. Gives the median time of each side in
// milliseconds and the median of the rounds' ratios ours/peer, after
// Warmup rounds of warming up.
struct TInterleaved {
    double Ours = 0, Peer = 0, Ratio = 0;
};

template <class TOurs, class TPeer>
TInterleaved BenchInterleaved(TOurs&& ours, TPeer&& peer, int rounds, int Warmup = 1)
{
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto& run) {
        const auto t0 = Clock::now();
        run();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    std::vector<double> a, b, r;
    for (int i = 0; i < rounds + Warmup; ++i) {
        double o, p;
        if (i % 2 == 0) {
            o = timed(ours);
            p = timed(peer);
        } else {
            p = timed(peer);
            o = timed(ours);
        }
        if (i < Warmup)
            continue;
        a.push_back(o);
        b.push_back(p);
        r.push_back(o / p);
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(a), median(b), median(r)};
}
