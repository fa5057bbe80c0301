// A feeder batch of 10 pages at 300 dpi from SANE's test backend, acquired
// through our TWAIN source manager (memory transfer) into a multi-image view,
// against SANE's own sane_open / sane_start / sane_read loop producing the
// same pages into memory, in this process. Rounds alternate. Prints
// "ratio acquire / sane_read loop"; it should be at most 1.2.
#include <sane/sane.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench_reporter.h"
#include "imaging/acquire/imscan.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/ietwain_params.h"
#include "imaging/multi/iemview.h"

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

// The peer: the same device and options, every page read into memory.
int SaneLoop()
{
    SANE_Handle h = nullptr;
    if (sane_open("test:0", &h) != SANE_STATUS_GOOD)
        std::abort();
    SANE_Int count = 0;
    sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d || !d->name)
            continue;
        if (std::string(d->name) == "resolution") {
            SANE_Word v = 300;
            sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, nullptr);
        } else if (std::string(d->name) == "source") {
            char v[64] = "Automatic Document Feeder";
            sane_control_option(h, i, SANE_ACTION_SET_VALUE, v, nullptr);
        }
    }
    int pages = 0;
    std::vector<uint8_t> page;
    while (sane_start(h) == SANE_STATUS_GOOD) {
        SANE_Parameters p;
        sane_get_parameters(h, &p);
        page.resize(size_t(p.bytes_per_line) * size_t(std::max(p.lines, 1)));
        size_t at = 0;
        SANE_Int len = 0;
        while (at < page.size() && sane_read(h, page.data() + at, SANE_Int(std::min<size_t>(page.size() - at, 1 << 20)), &len) == SANE_STATUS_GOOD)
            at += size_t(len);
        // Let the backend see the end of the page.
        while (sane_read(h, page.data(), 1, &len) == SANE_STATUS_GOOD) {
        }
        ++pages;
    }
    sane_close(h);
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
    SANE_Int version = 0;
    sane_init(&version, nullptr);
    IETW_InstallDriver();
    TVivezUzMView view;
    int ours = 0, peer = 0;
    const TInterleaved r = BenchInterleaved([&] { ours = AcquireBatch(view); }, [&] { peer = SaneLoop(); }, 5);
    std::printf("pages: acquired %d, sane_read loop %d\n", ours, peer);
    std::printf("acquire %.1f ms, sane_read loop %.1f ms\n", r.Ours, r.Peer);
    std::printf("ratio acquire / sane_read loop: %.2f (target at most 1.2)\n", r.Ratio);
    return ours == kPages && peer == kPages ? 0 : 1;
}
