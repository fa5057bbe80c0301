// The console reporter of the benchmarks that compare one operation with a
// peer: it keeps the median of the repetitions for the ratio.
#pragma once

#include <benchmark/benchmark.h>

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
