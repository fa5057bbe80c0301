// Small reads of an 8 MB file through TIEBufferedReadStream against the same
// reads straight from the TFileStream. Prints "ratio N-byte: straight/buffered"
// for each read size; the buffered reads should be at least 5 times faster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/core/ieutils_streams.h"
#include "platform/base/Files.h"

namespace {

// At 1-byte reads, the straight walk makes 8,388,608 Read calls per iteration.
constexpr int64_t kFileSize = 8 * 1024 * 1024;
constexpr int32_t kBufferSize = 65536;
std::string gFileName;

void MakeFile()
{
    char tmpl[] = "/tmp/dc-bench-stream-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0)
        std::abort();
    ::close(fd);
    gFileName = tmpl;
    std::vector<uint8_t> data(kFileSize);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    TFileStream f(gFileName, fmCreate);
    f.WriteBuffer(data.data(), kFileSize);
}

// Reads `chunk` bytes at a time until Read returns 0 or less. chunk must not exceed the 64-byte
// buffer. The sum of each chunk's first and last byte uses the actual n, so a short final read is
// handled and the reads cannot be optimised away.
uint32_t ReadAll(TStream& s, int64_t chunk)
{
    uint8_t buf[64];
    uint32_t sum = 0;
    for (;;) {
        const int64_t n = s.Read(buf, chunk);
        if (n <= 0)
            break;
        sum += buf[0] + buf[n - 1];
    }
    return sum;
}

void BM_Straight(benchmark::State& state)
{
    for (auto _ : state) {
        TFileStream f(gFileName, fmOpenRead);
        benchmark::DoNotOptimize(ReadAll(f, state.range(0)));
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_Buffered(benchmark::State& state)
{
    for (auto _ : state) {
        TFileStream f(gFileName, fmOpenRead);
        // The buffered stream wraps f, which is declared first and so outlives it.
        TIEBufferedReadStream b(&f, kBufferSize);
        benchmark::DoNotOptimize(ReadAll(b, state.range(0)));
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

// Each Arg gives a run named like "BM_Straight/4", the name that main looks up below.
BENCHMARK(BM_Straight)->Arg(1)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Buffered)->Arg(1)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that main can print the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                Times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MakeFile();
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These sizes must match the Args registered above.
    for (int size : {1, 4, 64}) {
        const std::string arg = "/" + std::to_string(size);
        const auto s = reporter.Times.find("BM_Straight" + arg);
        const auto b = reporter.Times.find("BM_Buffered" + arg);
        // A run left out, for example by a benchmark filter, or a zero buffered time means no line
        // is printed. 400 ms straight against 50 ms buffered prints 8.0.
        if (s != reporter.Times.end() && b != reporter.Times.end() && b->second > 0)
            std::printf("ratio %d-byte: %.1f\n", size, s->second / b->second);
    }
    // The temporary file is deleted only after all runs have finished with it.
    DeleteFile(gFileName);
    benchmark::Shutdown();
    return 0;
}
