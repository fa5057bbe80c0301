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
