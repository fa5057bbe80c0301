// Every transition effect's frame at 1920 x 1080 against one QPainter::drawImage
// of a whole Format_RGB32 frame of that size onto a Format_RGB32 image, the
// cost of showing one frame. A run of each effect draws 30 frames from
// progress 0 to 1024 into the engine's current frame, as each tick of a
// played transition does before it shows the frame; rounds of that run and
// of 30 drawImage calls alternate, each round with the other side first.
// Prints "ratio <effect>: frame/drawImage" for every effect, the median
// effect and the slowest ten; the frames per second of the median effect on
// one core count the frame's drawing and its copy out of the engine
// (CreateBitmapFrame, measured apart). The median should be at most 2 and
// play at 60 fps or more.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/view/iextratransitions.h"
#include "imaging/view/transitions.h"
#include "imaging/view/vivezuzview.h"

namespace {

constexpr int32_t W = 1920, H = 1080, Frames = 30;

void Pattern(TBitmap& b, int seed)
{
    b.SetPixelFormat(pf24bit);
    b.SetSize(W, H);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(b.ScanLine(y));
        for (int32_t i = 0; i < W * 3; ++i)
            row[i] = static_cast<uint8_t>(i * (7 + seed) + y * 13 + (i >> 5) * seed);
    }
}

struct TSetup {
    std::unique_ptr<TVivezUzView> view;
    std::unique_ptr<TIETransitionEffects> engine;
    TBitmap start, end, out;
    TIEBitmap panZoom;
    QImage peerSource, peerTarget;
    std::unique_ptr<QPainter> painter;

    TSetup()
    {
        view = std::make_unique<TVivezUzView>();
        engine = std::make_unique<TIETransitionEffects>(view.get());
        Pattern(start, 1);
        Pattern(end, 2);
        panZoom.Allocate(W, H, ie24RGB);
        panZoom.Fill(clGreen);
        engine->PanZoomBitmap = &panZoom;
        engine->StartRect = Rect(0, 0, W, H);
        engine->EndRect = Rect(W / 4, H / 4, 3 * W / 4, 3 * H / 4);
        peerSource = QImage(W, H, QImage::Format_RGB32);
        for (int y = 0; y < H; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(peerSource.scanLine(y));
            for (int x = 0; x < W; ++x)
                row[x] = 0xFF000000u | static_cast<uint32_t>(x * 2654435761u + y * 40503u);
        }
        peerTarget = QImage(W, H, QImage::Format_RGB32);
        peerTarget.fill(Qt::black);
        painter = std::make_unique<QPainter>(&peerTarget);
    }
    void Prepare(TIETransitionType t)
    {
        engine->Transition = t;
        engine->PrepareBitmap(&start, &end);
    }
    // The frames as a played transition draws them.
    void RunFrames()
    {
        for (int k = 0; k < Frames; ++k)
            engine->DrawEffect(k * 1024 / (Frames - 1));
        benchmark::ClobberMemory();
    }
    // The same frames each copied out as CreateBitmapFrame gives them.
    void RunBitmapFrames()
    {
        for (int k = 0; k < Frames; ++k)
            engine->CreateBitmapFrame(k * 1000 / (Frames - 1), &out);
        benchmark::ClobberMemory();
    }
    void PeerFrames()
    {
        for (int k = 0; k < Frames; ++k)
            painter->drawImage(0, 0, peerSource);
        benchmark::ClobberMemory();
    }
};

TSetup& Setup()
{
    static TSetup s;
    return s;
}

std::string NameOf(int t)
{
    return t == iettPanZoom ? std::string("Pan Zoom") : std::string(IETransitionList[t - 1].Name);
}

void BM_DrawImage(benchmark::State& state)
{
    for (auto _ : state)
        Setup().PeerFrames();
    state.SetItemsProcessed(state.iterations() * Frames);
}

void BM_Effect(benchmark::State& state)
{
    const auto t = static_cast<TIETransitionType>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Setup().Prepare(t);
        state.ResumeTiming();
        Setup().RunBitmapFrames();
    }
    state.SetLabel(NameOf(t));
    state.SetItemsProcessed(state.iterations() * Frames);
}

struct TResult {
    int Type;
    double Ratio, FrameMs;
};

// Milliseconds of one frame of effect t drawn and copied out, median of three runs.
double BitmapFrameMs(int t)
{
    std::vector<double> v;
    for (int i = 0; i < 3; ++i) {
        Setup().Prepare(static_cast<TIETransitionType>(t));
        const auto t0 = std::chrono::steady_clock::now();
        Setup().RunBitmapFrames();
        v.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / Frames);
    }
    std::sort(v.begin(), v.end());
    return v[1];
}

}  // namespace

BENCHMARK(BM_DrawImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect)
    ->Arg(iettCrossDissolve)
    ->Arg(iettRandomPoints)
    ->Arg(iettCenterZoom1)
    ->Arg(iettCurvedWipeFromLeft)
    ->Arg(iettBarsFromTopAndBottom)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    TSetup& s = Setup();
    constexpr int Rounds = 3;
    std::vector<TResult> results;
    for (int t = 1; t <= iettPanZoom; ++t) {
        std::vector<double> ratios, ours;
        for (int round = 0; round <= Rounds; ++round) {
            s.Prepare(static_cast<TIETransitionType>(t));
            double o, p;
            if (round % 2 == 0) {
                const auto t0 = Clock::now();
                s.RunFrames();
                const auto t1 = Clock::now();
                s.PeerFrames();
                const auto t2 = Clock::now();
                o = ms(t0, t1);
                p = ms(t1, t2);
            } else {
                const auto t0 = Clock::now();
                s.PeerFrames();
                const auto t1 = Clock::now();
                s.RunFrames();
                const auto t2 = Clock::now();
                p = ms(t0, t1);
                o = ms(t1, t2);
            }
            if (round == 0)
                continue;  // warming up
            ratios.push_back(o / p);
            ours.push_back(o / Frames);
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(ours.begin(), ours.end());
        results.push_back({t, ratios[ratios.size() / 2], ours[ours.size() / 2]});
        std::printf("ratio %s: %.2f (%.3f ms a frame)\n", NameOf(t).c_str(), results.back().Ratio,
                    results.back().FrameMs);
    }
    std::sort(results.begin(), results.end(), [](const TResult& a, const TResult& b) { return a.Ratio < b.Ratio; });
    const TResult& median = results[results.size() / 2];
    const double played = BitmapFrameMs(median.Type);
    std::printf("median effect %s: ratio %.2f, %.3f ms a frame; drawn and copied out %.3f ms, %.0f frames per second\n",
                NameOf(median.Type).c_str(), median.Ratio, median.FrameMs, played, 1000.0 / played);
    std::printf("slowest ten:\n");
    for (size_t i = results.size(); i-- > results.size() - 10;)
        std::printf("  %s: %.2f (%.3f ms a frame)\n", NameOf(results[i].Type).c_str(), results[i].Ratio,
                    results[i].FrameMs);
    s.painter.reset();
    benchmark::Shutdown();
    return 0;
}
