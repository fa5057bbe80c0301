// The open dialog against its peers, in one run each, rounds interleaved
// (each round with the other side first; median times and the median of the
// rounds' ratios). Goals, each at most 1.2:
// - the preview of a 4000 x 3000 JPEG without an embedded thumbnail (from
//   the selection to the texts and the painted view) against
//   `djpeg -scale 1/N` of the same file, N the scale the panel chose;
// - listing a folder of 2,000 images against the same Qt file dialog, with
//   the same filters, without the preview panel.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_files.h"
#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/dialogs/iefiledlg.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"

namespace {

// The selection as the Qt dialog reports it.
class TBenchDialog : public TOpenVivezUzDialog {
public:
    void Select(const std::string& Path)
    {
        FSelected = Path;
        DoSelectionChange();
    }
};

constexpr int kFiles = 2000;

// Waits (bounded) until the dialog's list shows every file; false on time-out.
bool WaitListed(QFileDialog* D)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        for (auto* v : D->findChildren<QAbstractItemView*>())
            if (v->isVisible() && (v->objectName() == "listView" || v->objectName() == "treeView") &&
                v->model()->rowCount(v->rootIndex()) == kFiles)
                return true;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return false;
}

bool BenchPreview()
{
    const std::string dir = BenchFolder();
    const std::string file = dir + "/photo.jpg";
    {
        TVivezUzIO io;
        TIEBitmap b;
        BenchPhoto(b, 4000, 3000);
        io.SetIEBitmap(&b);
        io.SaveToFile(file);
    }

    TBenchDialog dlg;
    dlg.SetInitialDir(dir);
    int ok = 0;
    TInterleaved r;
    int scale = 0;
    dlg.OnShow = [&](TObject*) {
        QTimer::singleShot(0, dlg.Dialog(), [&] {
            dlg.Dialog()->resize(1000, 600);
            QApplication::processEvents();
            dlg.Select(file);
            scale = dlg.VivezUzView->GetVivezUzIO()->Params().JPEG_SCALE_USED;
            const QStringList djpeg = {"-scale", QString("1/%1").arg(scale), "-bmp", "-outfile", "/dev/null",
                                       QString::fromStdString(file)};
            r = BenchInterleaved(
                [&] {
                    dlg.Select(dir + "/none.jpg");  // empties the panel between rounds
                    dlg.Select(file);
                    dlg.VivezUzView->repaint();
                    ok += dlg.PicLabel1->text() == "4000 x 3000 pixel";
                },
                [&] {
                    QProcess p;
                    p.start("/usr/bin/djpeg", djpeg);
                    p.waitForFinished(30000);
                    ok += p.exitCode() == 0 ? 0 : -1000;
                },
                15);
            dlg.Dialog()->reject();
        });
    };
    dlg.Execute();
    std::filesystem::remove_all(dir);
    if (ok != 16) {
        std::fprintf(stderr, "a preview or a djpeg run failed (%d)\n", ok);
        return false;
    }
    std::printf("panel preview %.1f ms; djpeg -scale 1/%d %.1f ms\n", r.Ours, scale, r.Peer);
    std::printf("ratio preview/djpeg: %.3f (goal at most 1.2)\n", r.Ratio);
    return true;
}

bool BenchListing()
{
    const std::string dir = BenchFolder();
    // One small PNG under 2,000 names: listing reads names, never contents.
    {
        TIEBitmap b;
        b.Allocate(8, 8, ie24RGB);
        TVivezUzIO io;
        io.SetIEBitmap(&b);
        io.SaveToFile(dir + "/image0.png");
    }
    for (int i = 1; i < kFiles; ++i)
        std::filesystem::copy_file(dir + "/image0.png", dir + "/image" + std::to_string(i) + ".png");

    const QStringList filters = IEFilterToQt(IEBuildStrFilter(false, "", msEnglish));
    int listed = 0;
    const TInterleaved r = BenchInterleaved(
        [&] {
            TOpenVivezUzDialog dlg;
            dlg.SetInitialDir(dir);
            dlg.OnShow = [&](TObject*) {
                QTimer::singleShot(0, dlg.Dialog(), [&] {
                    listed += WaitListed(dlg.Dialog());
                    dlg.Dialog()->reject();
                });
            };
            dlg.Execute();
        },
        [&] {
            QFileDialog dlg;
            dlg.setOption(QFileDialog::DontUseNativeDialog, true);
            dlg.setNameFilters(filters);
            dlg.setDirectory(QString::fromStdString(dir));
            QTimer::singleShot(0, &dlg, [&] {
                listed += WaitListed(&dlg);
                dlg.reject();
            });
            dlg.exec();
        },
        25);
    std::filesystem::remove_all(dir);
    if (listed != 52) {
        std::fprintf(stderr, "a listing did not finish (%d of 52)\n", listed);
        return false;
    }
    std::printf("open dialog %.1f ms; plain Qt file dialog %.1f ms\n", r.Ours, r.Peer);
    std::printf("ratio ours/plain: %.3f (goal at most 1.2)\n", r.Ratio);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();
    const bool ok = BenchPreview() && BenchListing();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
