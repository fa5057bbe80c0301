// Zoomed rendering of a 4000 x 3000 24-bit image into a 1920 x 1080 24-bit
// target at 100, 50 and 233 percent, without filter and with the view's
// default linear filter (rfFastLinear), against QPainter::drawImage of the
// same pixels held as Format_RGB32 into a Format_RGB32 target (fast and smooth
// transformation): Qt's fastest path, the one a Qt program would take. The
// benchmark table shows each side measured on its own; the ratios come from
// the medians of rounds that time ours and Qt's one after the other (the
// order alternating), so that a machine loaded by other work weighs on both
// alike. Prints "ratio ours/qt" per case: at most 1 meets the target.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_image.h"
#include "bench_reporter.h"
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

void RenderOurs(int zoom, bool filtered)
{
    int32_t w, h;
    SourceRect(zoom, w, h);
    std::vector<void*> rows;
    std::vector<int32_t> xm, ym;
    gSource.RenderToTIEBitmap(&gTarget, rows, xm, ym, nullptr, 0, 0, DW, DH, 0, 0, w, h, true, false, 255,
                              filtered ? rfFastLinear : rfNone, true, ielNormal);
    benchmark::DoNotOptimize(gTarget.GetScanLine(0));
}

void RenderQt(int zoom, bool smooth)
{
    int32_t w, h;
    SourceRect(zoom, w, h);
    QPainter p(&gQTarget);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(0, 0, DW, DH), gQSource, QRectF(0, 0, w, h));
    p.end();
    benchmark::DoNotOptimize(gQTarget.constBits());
}

void BM_Ours(benchmark::State& state)
{
    for (auto _ : state)
        RenderOurs(int(state.range(0)), state.range(1) != 0);
}

void BM_Qt(benchmark::State& state)
{
    for (auto _ : state)
        RenderQt(int(state.range(0)), state.range(1) != 0);
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int filter : {0, 1})
        for (int zoom : {100, 50, 233})
            b->Args({zoom, filter});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Ours)->Apply(Args);
BENCHMARK(BM_Qt)->Apply(Args);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchPhoto(gSource, SW, SH);
    gTarget.MinFileSize = 0x7FFFFFFF;
    gTarget.SetLocation(ieMemory);
    gTarget.Allocate(DW, DH, ie24RGB);
    gQSource = QImage(SW, SH, QImage::Format_RGB32);
    for (int32_t y = 0; y < SH; ++y) {
        const auto* s = static_cast<const TRGB*>(gSource.GetScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(gQSource.scanLine(y));
        for (int32_t x = 0; x < SW; ++x)
            d[x] = qRgb(s[x].r, s[x].g, s[x].b);
    }
    gQTarget = QImage(DW, DH, QImage::Format_RGB32);
    gQTarget.fill(0);
    benchmark::RunSpecifiedBenchmarks();
    for (int filter : {0, 1})
        for (int zoom : {100, 50, 233}) {
            const TInterleaved t = BenchInterleaved([&] { RenderOurs(zoom, filter != 0); },
                                                    [&] { RenderQt(zoom, filter != 0); }, 150, 3);
            const double ours = t.Ours, qt = t.Peer;
            std::printf("zoom %d%%, %s: ours %.2f ms, qt %.2f ms, ratio ours/qt %.2f\n", zoom,
                        filter ? "rfFastLinear / smooth" : "no filter / fast", ours, qt, ours / qt);
        }
    benchmark::Shutdown();
    return 0;
}
