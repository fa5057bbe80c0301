// The processing preview dialog over a 1920 x 1080 image (offscreen
// platform): for each page, the update of the preview after a change of a
// control (restore the plain preview, apply the page, repaint the result
// view) against the same page's operation run on a copy of the reduced
// preview plus one repaint of the result view (its recompute and the paint
// of its client area). Prints
// "ratio <page>: update/operation" from the medians of rounds that time both
// one after the other; the update should be at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>

#include "bench_image.h"
#include "imaging/core/iebitmap.h"
#include "imaging/dialogs/iepreviews.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

struct TSetup {
    TVivezUzProc Proc;
    TIEBitmap Source;
    std::unique_ptr<TfPreviews> Form;
};

TSetup& Setup()
{
    static TSetup s;
    if (!s.Form) {
        s.Source.SetLocation(ieMemory);
        s.Source.Allocate(W, H, ie24RGB);
        for (int32_t y = 0; y < H; ++y) {
            auto* row = static_cast<uint8_t*>(s.Source.GetScanLine(y));
            for (int32_t i = 0; i < W * 3; ++i)
                row[i] = static_cast<uint8_t>(i * 7 + y * 13 + (i >> 5));
        }
        s.Proc.PreviewsParams = 1u << prppDefaultLockPreview;
        // Values that make every page do some work.
        TIPDialogParams& p = s.Proc.IPDialogParams;
        p.CONTRAST_CONTRAST = 30, p.HSV_H = 40, p.HSL_S = 20, p.RGB_R = 30;
        p.USERFILTER.Values[0][1] = 1, p.USERFILTER.Divisor = 2;
        p.MORPH_WINSIZE = 2, p.ROTATE_ANGLE = 15, p.GAMMACORRECTION_VALUE = 2, p.SHARPEN_SHARPEN = 10;
        p.FFT_LEFT = 60, p.FFT_TOP = 60, p.FFT_RIGHT = 70, p.FFT_BOTTOM = 70;
        s.Form = std::make_unique<TfPreviews>(s.Proc, IEPreviewBit(peAll), s.Source);
        s.Form->show();
        QApplication::processEvents();
    }
    return s;
}

void Activate(TPreviewEffect page)
{
    TfPreviews& f = *Setup().Form;
    if (f.ActiveEffect() != page)
        f.SetActiveEffect(page);
    QApplication::processEvents();
}

void UpdateOnce()
{
    Setup().Form->UpdatePreview();
    benchmark::ClobberMemory();
}

// The page's operation on a copy of the plain preview, and one repaint.
struct TPeer {
    TIEBitmap Plain, Work;
    TIEPreviewExtras Extras;
    TPeer()
    {
        TfPreviews& f = *Setup().Form;
        Plain.SetLocation(ieMemory);
        Plain.Assign(f.PlainPreview());
        Work.SetLocation(ieMemory);
        Extras = f.Extras;
        Extras.Zoom = f.VivezUz1->Zoom();
        Extras.OriginX = f.VivezUz1->ViewX(), Extras.OriginY = f.VivezUz1->ViewY();
        f.UpdatePreview();
    }
    void Run(TPreviewEffect page)
    {
        TfPreviews& f = *Setup().Form;
        Work.Assign(&Plain);
        TProgressRec progress;
        // The Fourier page applies its stored transform like the dialog.
        TIEPreviewExtras x = Extras;
        x.Ft = f.FourierImage();
        IEApplyPreviewPage(&Work, page, f.Values, x, progress);
        f.VivezUz2->Update();
        f.VivezUz2->viewport()->repaint();
        benchmark::ClobberMemory();
    }
};

const TPreviewEffect kPages[] = {peContrast, peHSV,    peHSL,    peRGB, peUserFilt, peEqualize, peBumpMap,
                                 peLens,     peWave,   peMorph,  peRotate, peFFT,   peGamma,    peSharpen};
const char* const kNames[] = {"", "Contrast", "HSV", "HSL", "RGB", "UserFilter", "Equalize", "BumpMap",
                              "Lens", "Wave", "Morph", "Rotate", "FFT", "Gamma", "Sharpen"};

void BM_PreviewUpdate(benchmark::State& state)
{
    const auto page = static_cast<TPreviewEffect>(state.range(0));
    Activate(page);
    for (auto _ : state)
        UpdateOnce();
    state.SetLabel(kNames[page]);
}

void BM_OperationAndRepaint(benchmark::State& state)
{
    const auto page = static_cast<TPreviewEffect>(state.range(0));
    Activate(page);
    TPeer peer;
    for (auto _ : state)
        peer.Run(page);
    state.SetLabel(kNames[page]);
}

void Args(benchmark::internal::Benchmark* b)
{
    for (TPreviewEffect p : kPages)
        b->Arg(p);
}

}  // namespace

BENCHMARK(BM_PreviewUpdate)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OperationAndRepaint)->Apply(Args)->Unit(benchmark::kMillisecond);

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
    for (TPreviewEffect page : kPages) {
        Activate(page);
        TPeer peer;
        std::vector<double> tu, tp;
        for (int i = 0; i < 33; ++i) {
            const auto t0 = Clock::now();
            peer.Run(page);
            const auto t1 = Clock::now();
            UpdateOnce();
            const auto t2 = Clock::now();
            if (i < 3)
                continue;  // warming up
            tp.push_back(ms(t0, t1));
            tu.push_back(ms(t1, t2));
        }
        const double u = BenchMedianOf(tu), p = BenchMedianOf(tp);
        std::printf("interleaved %s: update %.3f ms, operation+repaint %.3f ms\n", kNames[page], u, p);
        std::printf("ratio %s: %.2f\n", kNames[page], u / p);
    }
    Setup().Form.reset();
    benchmark::Shutdown();
    return 0;
}
