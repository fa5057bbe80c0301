// Zoomed rendering of a 4000 x 3000 24-bit image into a 1920 x 1080 24-bit
// target at 100, 50 and 233 percent, without filter and with the linear
// filter, against QPainter::drawImage between Format_RGB888 images (fast and
// smooth transformation). Prints "ratio ours/qt" per case: at most 1 meets
// the target.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_image.h"
#include "imaging/core/iebitmap.h"

namespace {

constexpr int32_t SW = 4000, SH = 3000, DW = 1920, DH = 1080;
TIEBitmap gSource;
TIEBitmap gTarget;
QImage gQSource, gQTarget;

// The source rectangle shown at a zoom, from the top-left corner.
void SourceRect(int zoom, int32_t& w, int32_t& h)
{
    w = int32_t(std::lround(DW * 100.0 / zoom));
    h = int32_t(std::lround(DH * 100.0 / zoom));
}

void BM_Ours(benchmark::State& state)
{
    const int zoom = int(state.range(0));
    const TResampleFilter filter = state.range(1) ? rfFastLinear : rfNone;
    int32_t w, h;
    SourceRect(zoom, w, h);
    std::vector<void*> rows;
    std::vector<int32_t> xm, ym;
    for (auto _ : state) {
        gSource.RenderToTIEBitmap(&gTarget, rows, xm, ym, nullptr, 0, 0, DW, DH, 0, 0, w, h, true, false, 255, filter,
                                  true, ielNormal);
        benchmark::DoNotOptimize(gTarget.GetScanLine(0));
    }
}

void BM_Qt(benchmark::State& state)
{
    const int zoom = int(state.range(0));
    const bool smooth = state.range(1) != 0;
    int32_t w, h;
    SourceRect(zoom, w, h);
    for (auto _ : state) {
        QPainter p(&gQTarget);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(0, 0, DW, DH), gQSource, QRectF(0, 0, w, h));
        p.end();
        benchmark::DoNotOptimize(gQTarget.constBits());
    }
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int filter : {0, 1})
        for (int zoom : {100, 50, 233})
            b->Args({zoom, filter});
    b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Ours)->Apply(Args);
BENCHMARK(BM_Qt)->Apply(Args);

class TMedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Median;  // by "zoom/filter"
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                Median[r.run_name.str()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchPhoto(gSource, SW, SH);
    gTarget.MinFileSize = 0x7FFFFFFF;
    gTarget.SetLocation(ieMemory);
    gTarget.Allocate(DW, DH, ie24RGB);
    gQSource = QImage(SW, SH, QImage::Format_RGB888);
    for (int32_t y = 0; y < SH; ++y) {
        const auto* s = static_cast<const TRGB*>(gSource.GetScanLine(y));
        uchar* d = gQSource.scanLine(y);
        for (int32_t x = 0; x < SW; ++x) {
            d[3 * x] = s[x].r;
            d[3 * x + 1] = s[x].g;
            d[3 * x + 2] = s[x].b;
        }
    }
    gQTarget = QImage(DW, DH, QImage::Format_RGB888);
    gQTarget.fill(0);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int filter : {0, 1})
        for (int zoom : {100, 50, 233}) {
            std::string key = "/";
            key += std::to_string(zoom);
            key += '/';
            key += std::to_string(filter);
            const double ours = reporter.Median["BM_Ours" + key + "/repeats:5"];
            const double qt = reporter.Median["BM_Qt" + key + "/repeats:5"];
            if (ours > 0 && qt > 0)
                std::printf("zoom %d%%, %s: ours %.2f ms, qt %.2f ms, ratio ours/qt %.2f\n", zoom,
                            filter ? "linear filter / smooth" : "no filter / fast", ours, qt, ours / qt);
        }
    benchmark::Shutdown();
    return 0;
}
