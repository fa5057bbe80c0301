// The open dialog's preview of a 4000 x 3000 JPEG without an embedded
// thumbnail (selection to texts shown) against `djpeg -scale 1/N` of the same
// file, N being the scale the panel chose. Goal: at most 1.2 times djpeg.
// The rounds alternate, each with the other side first; prints the median
// times and the median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_image.h"
#include "bench_files.h"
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

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();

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
        return 1;
    }
    std::printf("panel preview %.1f ms; djpeg -scale 1/%d %.1f ms\n", r.Ours, scale, r.Peer);
    std::printf("ratio preview/djpeg: %.3f (goal at most 1.2)\n", r.Ratio);
    benchmark::Shutdown();
    return 0;
}
