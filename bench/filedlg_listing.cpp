// Listing a folder of 2,000 images in the open dialog (with its preview
// panel) against the same Qt file dialog, same filters, without the panel:
// from showing the dialog to every file in its list. Goal: at most 1.2 times
// the plain dialog. The rounds alternate, each with the other side first;
// prints the median times and the median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_files.h"
#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/dialogs/iefiledlg.h"
#include "imaging/io/vivezuzio.h"

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();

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
        11);
    std::filesystem::remove_all(dir);
    if (listed != 24) {
        std::fprintf(stderr, "a listing did not finish (%d of 24)\n", listed);
        return 1;
    }
    std::printf("open dialog %.1f ms; plain Qt file dialog %.1f ms\n", r.Ours, r.Peer);
    std::printf("ratio ours/plain: %.3f (goal at most 1.2)\n", r.Ratio);
    benchmark::Shutdown();
    return 0;
}
