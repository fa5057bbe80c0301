// A click among 10,000 mixed vector objects over a 1920 x 1080 view (the
// object under the mouse found by the hit test) against one paint of the same
// objects through the direct path without antialiasing. Prints
// "ratio VectHitTest: click/paint"; it should be at most 0.1. The ratio comes
// from the medians of interleaved rounds (a paint, then a batch of clicks at
// random points), so that a loaded machine weighs on both alike.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"

namespace {

// Builds, once, a view holding 10,000 random vector objects over a white 1920 x 1080 bitmap, plus
// 64 random click points, then times painting every object into an offscreen 24-bit bitmap against
// hit tests at those points. Setup() is lazy and shared by the Google Benchmark cases and main's
// own loop. It creates Qt widgets, so it can only run after main has made the QApplication. main
// alternates one paint with a batch of 64 clicks for 30 rounds and divides the median time of one
// click by the median paint time.
constexpr int32_t CW = 1920, CH = 1080, Objects = 10000;

struct TSetup {
    std::unique_ptr<QWidget> host;
    TVivezUzVect* view = nullptr;
    std::unique_ptr<TBitmap> target;
    std::vector<TPoint> clicks;
};

// The first call builds everything and later calls return the same objects. The fixed seed 35
// gives the same objects and clicks on every run.
TSetup& Setup()
{
    static TSetup s;
    if (s.host)
        return s;
    s.host = std::make_unique<QWidget>();
    s.host->resize(CW, CH);
    // The view is parented to host, so Qt deletes it when host is destroyed.
    s.view = new TVivezUzVect(s.host.get());
    s.view->SetBorderStyle(bsNone);
    s.view->SetScrollBars(ssNone);
    s.view->setGeometry(0, 0, CW, CH);
    s.host->show();
    // Lets the pending show and resize events be handled before the view's bitmap is allocated.
    QApplication::processEvents();
    s.view->GetIEBitmap()->Allocate(CW, CH, ie24RGB);
    s.view->GetIEBitmap()->Fill(clWhite);
    s.view->Update();
    std::mt19937 rng(35);
    auto rnd = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const TIEVObjectKind kinds[] = {iekLINE, iekBOX, iekELLIPSE, iekPOLYLINE, iekRULER};
    for (int32_t i = 0; i < Objects; ++i) {
        const int h = s.view->AddNewObject();
        // Cycling through the five kinds gives each kind 2,000 objects.
        const TIEVObjectKind k = kinds[i % 5];
        const int32_t x = rnd(0, CW - 1), y = rnd(0, CH - 1);
        s.view->SetObjKind(h, k);
        // Sides are 4 to 120 pixels, with the right and bottom edges clamped into the view. For
        // example, x = 1900 and a width of 100 gives 2000, which is clamped to 1919.
        s.view->SetObjRect(h, TRect{x, y, std::min(x + rnd(4, 120), CW - 1), std::min(y + rnd(4, 120), CH - 1)});
        s.view->SetObjPenColor(h, static_cast<TColor>(rnd(0, 0xFFFFFF)));
        s.view->SetObjPenWidth(h, rnd(1, 4));
        s.view->SetObjBrushStyle(h, i % 2 ? bsSolid : bsClear);
        if (k == iekPOLYLINE) {
            std::vector<TPoint> pts;
            for (int j = 0; j < 6; ++j)
                pts.push_back({x + rnd(0, 80), y + rnd(0, 80)});
            s.view->SetObjPolylinePoints(h, pts);
        }
    }
    s.target = std::make_unique<TBitmap>();
    s.target->SetPixelFormat(pf24bit);
    s.target->SetSize(CW, CH);
    // The clicks are drawn from the same generator after the objects, so they are also fixed by
    // the seed.
    for (int i = 0; i < 64; ++i)
        s.clicks.push_back({rnd(0, CW - 1), rnd(0, CH - 1)});
    return s;
}

void Paint(TSetup& s)
{
    s.view->DrawObjectAll(nullptr, false, s.target.get(), false, -1);
}

int Click(TSetup& s, const TPoint& p)
{
    double d;
    // Only the returned value is used; d is filled in and then dropped.
    return s.view->FindObjectAt(p.X, p.Y, d);
}

void BM_Paint(benchmark::State& state)
{
    TSetup& s = Setup();
    for (auto _ : state)
        Paint(s);
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);

void BM_Click(benchmark::State& state)
{
    TSetup& s = Setup();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Click(s, s.clicks[i++ % s.clicks.size()]));
}
BENCHMARK(BM_Click)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle value; with 30 rounds that is index 15.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    TSetup& s = Setup();
    using clock = std::chrono::steady_clock;
    std::vector<double> paint, click;
    for (int round = 0; round < 30; ++round) {
        auto t0 = clock::now();
        Paint(s);
        auto t1 = clock::now();
        for (const TPoint& p : s.clicks)
            benchmark::DoNotOptimize(Click(s, p));
        auto t2 = clock::now();
        paint.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        // The batch time is divided by 64 to give the time of a single click.
        click.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count() / double(s.clicks.size()));
    }
    const double p = Median(paint), c = Median(click);
    std::printf("interleaved: paint %.3f ms (direct path, no antialiasing), click %.4f ms\n", p, c);
    std::printf("ratio VectHitTest: %.3f\n", c / p);
    // Destroys the host and the view it owns while the QApplication still exists.
    s.host.reset();
    benchmark::Shutdown();
    return 0;
}
