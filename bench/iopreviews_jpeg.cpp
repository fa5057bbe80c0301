// The save-parameters dialog's live preview of a 1920 x 1080 capture as JPEG
// after a quality change (offscreen platform, preview locked on): the track
// bar moves, the dialog encodes into memory, decodes into its result view
// and repaints it. The peer is our own JPEG encode and decode of the same
// image at the same qualities through two input/output components, without
// the dialog. Rounds alternate; the ratio should be at most 1.2.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_reporter.h"
#include "bench_screen.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/dialogs/ieiopreviews.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/view/vivezuz.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
TIEBitmap* gCapture = nullptr;
TfIOPreviews* gDialog = nullptr;
int gQuality = 80;

// The next quality: 80 and 81 in turn, so that every call is a change.
int NextQuality()
{
    gQuality = gQuality == 80 ? 81 : 80;
    return gQuality;
}

void DialogPreview()
{
    gDialog->TrackBar13->setValue(NextQuality());
    benchmark::DoNotOptimize(gDialog->VivezUz2->GetIEBitmap()->GetScanLine(0));
}

void EncodeDecode()
{
    static TVivezUzIO writer, reader;
    writer.SetIEBitmap(gCapture);
    writer.Params().JPEG_QUALITY = NextQuality();
    TMemoryStream s;
    writer.SaveToStreamJpeg(s);
    s.Seek(0, soBeginning);
    reader.LoadFromStreamJpeg(s);
    benchmark::DoNotOptimize(reader.IEBitmap()->GetScanLine(0));
}

void Run(benchmark::State& state, void (*work)())
{
    for (auto _ : state)
        work();
}

BENCHMARK_CAPTURE(Run, DialogPreview, DialogPreview)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, EncodeDecode, EncodeDecode)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    IEInitialize();
    benchmark::Initialize(&argc, argv);

    TIEBitmap capture;
    BenchScreen(capture, kWidth, kHeight);
    gCapture = &capture;
    TIOParamsVals params;
    params.FILETYPE = ioJPEG;
    TfIOPreviews dialog;
    dialog.EditedParams = &params;
    dialog.DefaultLockPreview = true;
    dialog.VivezUz1->SetExternalBitmap(&capture);
    dialog.SetPreviewParams(IEPreviewPage(ppJPEG));
    dialog.show();
    gDialog = &dialog;

    benchmark::RunSpecifiedBenchmarks();
    const TInterleaved r = BenchInterleaved(DialogPreview, EncodeDecode, 21);
    std::printf("preview after a quality change %.2f ms; JPEG encode and decode %.2f ms\n", r.Ours, r.Peer);
    std::printf("ratio preview / encode and decode: %.3f (target at most 1.2)\n", r.Ratio);
    dialog.VivezUz1->SetExternalBitmap(nullptr);
    benchmark::Shutdown();
    return 0;
}
