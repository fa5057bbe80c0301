// A full repaint of a 1920 x 1080 image view (offscreen platform) showing a
// 4000 x 3000 capture at 100, 50 and 233 percent, against the bare render of
// the same rectangles with the same bitmap. "repaint" renders the back buffer
// and puts it on the window (a paint event of the whole client area); "back
// buffer" is the render into the back buffer alone. Prints
// "ratio <what> <zoom>: view/bare" for each; the repaint should be at most 1.2.
// The ratios come from the medians of rounds that time the bare render, the
// repaint and the back buffer one after another, so that a machine loaded
// by other work weighs on all three alike; the benchmark table above them
// shows the times of each measured on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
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

// One bare render of the view's rectangles into a 24-bit target.
struct TBare {
    TBitmap Target;
    int32_t xd = 0, yd = 0, wd = 0, hd = 0, xs = 0, ys = 0, ws = 0, hs = 0;
    TBare()
    {
        Setup().view->GetRenderRectangles(xd, yd, wd, hd, xs, ys, ws, hs);
        Target.SetPixelFormat(pf24bit);
        Target.SetSize(CW, CH);
    }
    void Run()
    {
        std::vector<void*> rows;
        std::vector<int32_t> xMap, yMap;
        Setup().view->GetIEBitmap()->RenderToTBitmap(&Target, rows, xMap, yMap, nullptr, xd, yd, wd, hd, xs, ys, ws,
                                                     hs, false, true, 255, rfNone, true, ielNormal);
        benchmark::ClobberMemory();
    }
};

void BackBufferOnce()
{
    TVivezUzView* v = Setup().view;
    v->UpdateRect(Rect(0, 0, CW, CH));
    v->Paint();
    benchmark::ClobberMemory();
}

bool RepaintOnce()
{
    TVivezUzView* v = Setup().view;
    v->UpdateRect(Rect(0, 0, CW, CH));
    v->viewport()->repaint();
    benchmark::ClobberMemory();
    return v->viewport()->isVisible();
}

void BM_BareRender(benchmark::State& state)
{
    Place(ZoomOf(state));
    TBare bare;
    for (auto _ : state)
        bare.Run();
}

void BM_ViewBackBuffer(benchmark::State& state)
{
    Place(ZoomOf(state));
    for (auto _ : state)
        BackBufferOnce();
}

void BM_ViewRepaint(benchmark::State& state)
{
    Place(ZoomOf(state));
    for (auto _ : state)
        if (!RepaintOnce())
            state.SkipWithError("the view is not shown");
}

// Medians in milliseconds of rounds of bare render, repaint and back buffer.
struct TInterleaved {
    double Bare = 0, Repaint = 0, BackBuffer = 0;
};

TInterleaved Interleaved(double zoom, int rounds)
{
    Place(zoom);
    TBare bare;
    using Clock = std::chrono::steady_clock;
    std::vector<double> tb, tr, tk;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    for (int i = 0; i < rounds + 5; ++i) {
        const auto t0 = Clock::now();
        bare.Run();
        const auto t1 = Clock::now();
        RepaintOnce();
        const auto t2 = Clock::now();
        BackBufferOnce();
        const auto t3 = Clock::now();
        if (i < 5)
            continue;  // warming up
        tb.push_back(ms(t0, t1));
        tr.push_back(ms(t1, t2));
        tk.push_back(ms(t2, t3));
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return {median(tb), median(tr), median(tk)};
}

const std::vector<int64_t> kZooms = {1000, 500, 2330};

}  // namespace

BENCHMARK(BM_BareRender)->ArgsProduct({kZooms})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewBackBuffer)->ArgsProduct({kZooms})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRepaint)->ArgsProduct({kZooms})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (int64_t z : kZooms) {
        const TInterleaved t = Interleaved(z / 10.0, 300);
        std::printf("interleaved %.1f%%: bare %.3f ms, repaint %.3f ms, back buffer %.3f ms\n", z / 10.0, t.Bare,
                    t.Repaint, t.BackBuffer);
        std::printf("ratio ViewRepaint %.1f%%: %.2f\n", z / 10.0, t.Repaint / t.Bare);
        std::printf("ratio ViewBackBuffer %.1f%%: %.2f\n", z / 10.0, t.BackBuffer / t.Bare);
    }
    Setup().host.reset();
    benchmark::Shutdown();
    return 0;
}
