// A full repaint of a 1920 x 1080 image view (offscreen platform) showing a
// 4000 x 3000 capture at 100, 50 and 233 percent, against the bare render of
// the same rectangles with the same bitmap. "repaint" renders the back buffer
// and puts it on the window (a paint event of the whole client area); "back
// buffer" is the render into the back buffer alone. Prints
// "ratio <what> <zoom>: view/bare" for each; the repaint should be at most 1.2.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/view/vivezuzview.h"

namespace {

constexpr int32_t CW = 1920, CH = 1080, W = 4000, H = 3000;

struct TSetup {
    std::unique_ptr<QWidget> host;
    TVivezUzView* view = nullptr;
};

TSetup& Setup()
{
    static TSetup s;
    if (!s.host) {
        s.host = std::make_unique<QWidget>();
        s.host->resize(CW, CH);
        s.view = new TVivezUzView(s.host.get());
        s.view->SetBorderStyle(bsNone);
        s.view->SetScrollBars(ssNone);
        s.view->setGeometry(0, 0, CW, CH);
        s.host->show();
        QApplication::processEvents();
        TBitmap capture;
        capture.SetPixelFormat(pf24bit);
        capture.SetSize(W, H);
        for (int32_t y = 0; y < H; ++y) {
            auto* row = static_cast<uint8_t*>(capture.ScanLine(y));
            for (int32_t i = 0; i < W * 3; ++i)
                row[i] = static_cast<uint8_t>(i * 7 + y * 13 + (i >> 5));
        }
        s.view->Assign(&capture);
    }
    return s;
}

// Zoom in percent from the benchmark's argument (tenths of a percent).
double ZoomOf(const benchmark::State& state)
{
    return static_cast<double>(state.range(0)) / 10.0;
}

void Place(double zoom)
{
    TVivezUzView* v = Setup().view;
    v->SetZoom(zoom);
    v->SetViewXY(v->ZoomedWidth() / 3, v->ZoomedHeight() / 3);
}

void BM_BareRender(benchmark::State& state)
{
    Place(ZoomOf(state));
    TVivezUzView* v = Setup().view;
    int32_t xd, yd, wd, hd, xs, ys, ws, hs;
    v->GetRenderRectangles(xd, yd, wd, hd, xs, ys, ws, hs);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(CW, CH);
    TIEBitmap* source = v->GetIEBitmap();
    for (auto _ : state) {
        std::vector<void*> rows;
        std::vector<int32_t> xMap, yMap;
        source->RenderToTBitmap(&target, rows, xMap, yMap, nullptr, xd, yd, wd, hd, xs, ys, ws, hs, false, true, 255,
                                rfNone, true, ielNormal);
        benchmark::ClobberMemory();
    }
}

void BM_ViewBackBuffer(benchmark::State& state)
{
    Place(ZoomOf(state));
    TVivezUzView* v = Setup().view;
    for (auto _ : state) {
        v->UpdateRect(Rect(0, 0, CW, CH));
        v->Paint();
        benchmark::ClobberMemory();
    }
}

void BM_ViewRepaint(benchmark::State& state)
{
    Place(ZoomOf(state));
    TVivezUzView* v = Setup().view;
    for (auto _ : state) {
        v->UpdateRect(Rect(0, 0, CW, CH));
        v->viewport()->repaint();
        if (!v->viewport()->isVisible())
            state.SkipWithError("the view is not shown");
        benchmark::ClobberMemory();
    }
}

const std::vector<int64_t> kZooms = {1000, 500, 2330};

class TCollect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred)
                Times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> Times;
};

}  // namespace

BENCHMARK(BM_BareRender)->ArgsProduct({kZooms})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewBackBuffer)->ArgsProduct({kZooms})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRepaint)->ArgsProduct({kZooms})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TCollect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int64_t z : kZooms) {
        const std::string arg = "/" + std::to_string(z);
        const double bare = reporter.Times["BM_BareRender" + arg];
        if (bare <= 0)
            continue;
        for (const char* what : {"ViewRepaint", "ViewBackBuffer"}) {
            const double t = reporter.Times[std::string("BM_") + what + arg];
            if (t > 0)
                std::printf("ratio %s %.1f%%: %.2f\n", what, z / 10.0, t / bare);
        }
    }
    Setup().host.reset();
    benchmark::Shutdown();
    return 0;
}
