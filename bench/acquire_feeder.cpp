// A ten-page feeder batch from SANE's test backend at 300 dpi in colour into
// a multi-image view (device layer, banded transfer, page decoding, inserts),
// against a plain read loop over the same device producing the same pages in
// memory. Prints "ratio acquire / read loop"; it should be at most 1.2.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench_reporter.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemview.h"
#include "platform/scan/ScanDevice.h"

namespace {

int Ours()
{
    TVivezUzMView view;
    TVivezUzMIO* mio = view.GetVivezUzMIO();
    if (!mio->Acquire(ieaWIA))
        std::abort();
    return view.GetImageCount();
}

// The peer: the device opened, its feeder chosen, and every page read whole.
int Peer()
{
    std::unique_ptr<scan::Device> dev;
    if (scan::OpenDevice("test:0", dev) != scan::Status::Good)
        std::abort();
    dev->SetText("source", "Automatic Document Feeder");
    int pages = 0;
    std::vector<std::vector<uint8_t>> kept;
    for (;;) {
        std::vector<uint8_t> page;
        scan::Parameters p;
        if (dev->ScanImage(page, p) != scan::Status::Good)
            break;
        kept.push_back(std::move(page));
        ++pages;
    }
    dev->Cancel();
    return pages;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    const std::string p = dir.path().toStdString();
    std::ofstream(p + "/dll.conf") << "test\n";
    {
        std::ifstream src("/etc/sane.d/test.conf");
        std::ofstream(p + "/test.conf") << src.rdbuf()
                                        << "\nmode Color\nresolution 300.0\ntest-picture \"Color pattern\"\n";
    }
    setenv("SANE_CONFIG_DIR", p.c_str(), 1);
    IEIOInitialize();
    if (Ours() != 10 || Peer() != 10) {
        std::fprintf(stderr, "the feeder did not give ten pages\n");
        return 1;
    }
    const TInterleaved t = BenchInterleaved([] { Ours(); }, [] { Peer(); }, 7);
    std::printf("acquire %.1f ms, read loop %.1f ms\nratio acquire / read loop: %.2f\n", t.Ours, t.Peer, t.Ratio);
    return 0;
}
