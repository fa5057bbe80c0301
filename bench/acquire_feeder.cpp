// A feeder batch of 10 pages at 300 dpi from SANE's test backend, acquired
// through our TWAIN source manager (memory transfer) into a multi-image view,
// against SANE's own sane_open / sane_start / sane_read loop producing the
// same pages into memory, in this process. Rounds alternate. Prints
// "ratio acquire / sane_read loop"; it should be at most 1.2.
#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench_cpu.h"
#include "bench_reporter.h"
#include "imaging/acquire/imscan.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/ietwain_params.h"
#include "imaging/multi/iemview.h"
#include "platform/scan/bench/SanePeer.h"

namespace {

constexpr int kPages = 10;

int AcquireBatch(TVivezUzMView& View)
{
    View.Clear();
    TIETWainParams params(nullptr);
    params.ShowSourceDialog = false;
    params.SelectSourceByName("test:0");
    params.Capabilities().XResolution.SetCurrentValue(300);
    params.Capabilities().YResolution.SetCurrentValue(300);
    params.SetFeederEnabled(true);
    params.SetBufferedTransfer(true);
    int pages = 0;
    IETW_Acquire(nullptr, true,
                 [&](TIEBitmap* Page, TObject*&) {
                     const int32_t i = View.AppendImage();
                     View.SetIEBitmap(i, Page);
                     ++pages;
                 },
                 &params, nullptr, nullptr, params.Shared(), nullptr, false);
    return pages;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string conf = dir.path().toStdString();
    std::ofstream(conf + "/dll.conf") << "test\n";
    {
        std::ifstream src("/etc/sane.d/test.conf");
        std::ofstream(conf + "/test.conf") << src.rdbuf();
    }
    setenv("SANE_CONFIG_DIR", conf.c_str(), 1);
    setenv("DOLMARIN_TWAIN_DSM", DC_TWAIN_SANE, 1);
    SanePeerInit();
    IETW_InstallDriver();
    TVivezUzMView view;
    int ours = 0, peer = 0;
    // Processor time too: our source reads on a thread of its own while the
    // pages are converted and stored, so it spends more than it waits.
    double oursCpu = 0, peerCpu = 0;
    const TInterleaved r = BenchInterleaved(
        [&] {
            const double t = ProcessCpuMs();
            ours = AcquireBatch(view);
            oursCpu += ProcessCpuMs() - t;
        },
        [&] {
            const double t = ProcessCpuMs();
            peer = SanePeerFeederBatch("test:0", 300);
            peerCpu += ProcessCpuMs() - t;
        },
        15);
    std::printf("pages: acquired %d, sane_read loop %d; page 1 of the view %d x %d\n", ours, peer,
                view.GetImageWidth(0), view.GetImageHeight(0));
    std::printf("acquire %.1f ms, sane_read loop %.1f ms\n", r.Ours, r.Peer);
    std::printf("ratio acquire / sane_read loop: %.2f (target at most 1.2)\n", r.Ratio);
    std::printf("processor time, all rounds: acquire / sane_read loop %.2f\n", oursCpu / peerCpu);
    return ours == kPages && peer == kPages ? 0 : 1;
}
