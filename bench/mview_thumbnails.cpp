// Thumbnails through the multi-image view's loaders against vipsthumbnail
// (one process over the same files, VIPS_CONCURRENCY=1): 200 JPEG photos of
// 4000 x 3000 without embedded thumbnails and 200 PNGs of 2000 x 1500, at
// 128 pixels, with one loader (ratio, to be at most 1.2) and for the JPEGs
// also with one loader per core (speed-up). Then a view of 10,000 cached
// thumbnails on a 1920 x 1080 client scrolled by one screen and repainted,
// into the buffer alone and through the widget's paint event into its window
// image, against two QPainter::drawImage of a full Format_RGB32 frame, one of
// two screens into a back buffer and the buffer into a window-sized image (ratio,
// to be at most 1.0), and the resident memory the 10,000 thumbnails take against
// their pixel bytes (to be at most 1.5).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/io/vivezuzio_registry.h"
#include "imaging/multi/iemview.h"
#include "imaging/pixel/iebitmap_convert_rows.h"

namespace {

constexpr int kFiles = 200;

// Four distinct pictures saved in Format, each file of the set a hard link
// to one of them (the page cache holds them alike for both sides).
std::vector<std::string> MakeFiles(const std::string& Dir, int W, int H, const char* Ext)
{
    std::vector<std::string> names;
    std::vector<std::string> originals;
    for (int k = 0; k < 4; ++k) {
        TIEBitmap photo;
        BenchPhoto(photo, W + k, H);
        TVivezUzIO io;
        io.SetAttachedIEBitmap(&photo);
        io.Params().JPEG_QUALITY = 90;
        const std::string name = Dir + "/orig" + std::to_string(k) + Ext;
        io.SaveToFile(name);
        originals.push_back(name);
    }
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = Dir + "/img" + std::to_string(1000 + i) + Ext;
        std::filesystem::create_hard_link(originals[size_t(i % 4)], name);
        names.push_back(name);
    }
    return names;
}

// Every file through the view's background loaders; true when all arrived.
bool ViewThumbnails(const std::vector<std::string>& Files, int Loaders)
{
    // Big enough that every cell is visible: every image is wanted at once.
    // A child widget, so that no screen size limits it.
    QWidget host;
    host.resize(20 * 132 + 10, 11 * 132 + 10);
    auto* view = new TVivezUzMView(&host);
    TVivezUzMView& v = *view;
    v.ShowText = false;
    v.StoreType = ietThumb;
    v.SetThumbWidth(128);
    v.SetThumbHeight(128);
    v.ThreadPoolSize = Loaders;
    v.SetGridWidth(-1);
    v.SetScrollBars(ssNone);
    v.setGeometry(0, 0, 20 * 132 + 10, 11 * 132 + 10);
    host.show();
    v.LockPaint();
    for (const std::string& f : Files)
        v.SetImageFileName(v.AppendImage(), f);
    v.DeselectNU();
    v.UnLockPaint();
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(v.GetClientWidth(), v.GetClientHeight());
    v.PaintTo(&b);
    while (v.GetJobsRunning() > 0 || v.GetJobsWaiting() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    v.StoreFinishedJobs();
    int missing = 0;
    for (int i = 0; i < v.GetImageCount(); ++i)
        if (!v.IsImagePresent(i) || v.GetImageWidth(i) != 128) {
            if (missing++ == 0)
                std::fprintf(stderr, "image %d: present %d, %d x %d\n", i, int(v.IsImagePresent(i)),
                             v.GetImageWidth(i), v.GetImageHeight(i));
        }
    if (missing)
        std::fprintf(stderr, "%d of %d thumbnails missing or wrong\n", missing, v.GetImageCount());
    return missing == 0;
}

bool Vips(const std::vector<std::string>& Files, const std::string& Out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VIPS_CONCURRENCY", "1");
    p.setProcessEnvironment(env);
    QStringList args{"--size", "128", "-o", QString::fromStdString(Out + "/%s.jpg")};
    for (const std::string& f : Files)
        args << QString::fromStdString(f);
    p.start("/usr/bin/vipsthumbnail", args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void CompareThumbnails(const char* What, const std::vector<std::string>& Files, const std::string& Out,
                       bool AllCores)
{
    bool ok = true, peerOk = true;
    const TInterleaved one = BenchInterleaved([&] { ok = ViewThumbnails(Files, 1) && ok; },
                                              [&] { peerOk = Vips(Files, Out) && peerOk; }, 3);
    std::printf("%s, one loader: view %.0f ms%s, vipsthumbnail %.0f ms%s\n", What, one.Ours,
                ok ? "" : " (view FAILED)", one.Peer, peerOk ? "" : " (vipsthumbnail FAILED)");
    std::printf("ratio %s one loader/vipsthumbnail: %.2f\n", What, one.Ratio);
    if (AllCores) {
        const int cores = int(std::thread::hardware_concurrency());
        const TInterleaved all = BenchInterleaved([&] { ok = ViewThumbnails(Files, cores) && ok; },
                                                  [&] { ok = ViewThumbnails(Files, 1) && ok; }, 3);
        std::printf("%s, %d loaders: %.0f ms; speed-up over one loader %.2f%s\n", What, cores, all.Ours,
                    all.Peer / all.Ours, ok ? "" : " (FAILED)");
    }
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(int& Count) : FCount(Count) {}
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == QEvent::Paint)
            ++FCount;
        return false;
    }

private:
    int& FCount;
};

void Repaint()
{
    constexpr int kImages = 10000, TW = 128, TH = 96;
    const double before = BenchResidentMB();
    QWidget host;
    host.resize(1920, 1080);
    auto* view = new TVivezUzMView(&host);
    TVivezUzMView& v = *view;
    v.ShowText = false;
    v.SetThumbWidth(TW);
    v.SetThumbHeight(TH);
    v.SetGridWidth(-1);
    v.SetScrollBars(ssNone);
    v.SetBorderStyle(bsNone);
    v.setGeometry(0, 0, 1920, 1080);
    host.show();
    TIEBitmap photo;
    BenchPhoto(photo, TW, TH);
    v.LockPaint();
    v.PrepareSpaceFor(TW, TH, 24, kImages);
    for (int i = 0; i < kImages; ++i)
        v.SetIEBitmapEx(v.AppendImage(), &photo);
    v.DeselectNU();
    v.UnLockPaint();
    const double thumbsMB = BenchResidentMB() - before;
    const double pixelMB = double(kImages) * TW * TH * 3 / (1024.0 * 1024.0);
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(v.GetClientWidth(), v.GetClientHeight());
    const int screen = v.GetClientHeight();
    // Both screens painted once: their display copies are cached.
    v.PaintTo(&b);
    v.SetViewY(screen);
    v.PaintTo(&b);
    // The peer shows a new screen as a double-buffered Qt program would: the
    // screen's pixels drawn into a back buffer, the buffer drawn into the
    // window's image. Like the view, it alternates between two screens, so
    // neither side finds the new screen's pixels where the last paint left them.
    QImage frames[2] = {QImage(1920, 1080, QImage::Format_RGB32), QImage(1920, 1080, QImage::Format_RGB32)};
    QImage buffer(1920, 1080, QImage::Format_RGB32), target(1920, 1080, QImage::Format_RGB32);
    frames[0].fill(Qt::darkCyan);
    frames[1].fill(Qt::darkYellow);
    buffer.fill(Qt::black);
    target.fill(Qt::black);
    int shownFrame = 0;
    const auto twoBlits = [&] {
        shownFrame ^= 1;
        {
            QPainter p(&buffer);
            p.drawImage(0, 0, frames[shownFrame]);
        }
        QPainter p(&target);
        p.drawImage(0, 0, buffer);
    };
    int y = 0;
    const auto scrollRepaint = [&] {
        y = y == 0 ? screen : 0;
        v.SetViewY(y);
        v.PaintTo(&b);
    };
    const TInterleaved t = BenchInterleaved(scrollRepaint, twoBlits, 200, 5);
    std::printf("10,000 thumbnails: scroll by a screen and repaint %.3f ms, two drawImage %.3f ms\n", t.Ours,
                t.Peer);
    std::printf("ratio scroll repaint/two drawImage: %.2f\n", t.Ratio);
    // The same scroll through the widget: a paint event renders the buffer
    // and puts it into the window's image.
    QCoreApplication::processEvents();  // the window is shown and exposed
    int paints = 0;
    TPaintCounter counter(paints);
    v.viewport()->installEventFilter(&counter);
    const TInterleaved shown = BenchInterleaved(
        [&] {
            y = y == 0 ? screen : 0;
            v.SetViewY(y);
            v.viewport()->repaint();
        },
        twoBlits, 200, 5);
    if (paints == 0)
        std::fprintf(stderr, "the view was not repainted\n");
    std::printf("10,000 thumbnails: scroll, repaint and show %.3f ms, two drawImage %.3f ms\n", shown.Ours,
                shown.Peer);
    std::printf("ratio scroll repaint and show/two drawImage: %.2f\n", shown.Ratio);
    // What the paint event's conversion alone costs: one 24-bit frame put
    // into a 32-bit image, with no layout and no reading of display copies.
    const TInterleaved convert = BenchInterleaved(
        [&] {
            for (int32_t row = 0; row < b.Height(); ++row)
                IEOpaqueRow24To32(static_cast<const uint8_t*>(b.ScanLine(row)),
                                  reinterpret_cast<uint32_t*>(target.scanLine(row)), b.Width());
        },
        twoBlits, 200, 5);
    std::printf("ratio 24-bit frame converted into a 32-bit image/two drawImage: %.2f\n", convert.Ratio);
    std::printf("10,000 thumbnails: resident %.1f MB for %.1f MB of pixels\n", thumbsMB, pixelMB);
    std::printf("ratio thumbnails resident/pixel bytes: %.2f\n", thumbsMB / pixelMB);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEIOInitialize();
    if (!std::filesystem::exists("/usr/bin/vipsthumbnail")) {
        std::fprintf(stderr, "vipsthumbnail is missing (Debian package libvips-tools)\n");
        return 1;
    }
    Repaint();
    if (argc > 1 && std::string(argv[1]) == "repaint")
        return 0;
    const std::string dir = BenchFolder();
    if (argc > 1 && std::string(argv[1]) == "check") {
        const std::vector<std::string> pngs = MakeFiles(dir, 2000, 1500, ".png");
        std::printf("check: %s\n", ViewThumbnails(pngs, 1) ? "all thumbnails" : "FAILED");
        std::filesystem::remove_all(dir);
        return 0;
    }
    std::filesystem::create_directories(dir + "/out");
    {
        const std::vector<std::string> jpegs = MakeFiles(dir, 4000, 3000, ".jpg");
        CompareThumbnails("JPEG 4000x3000", jpegs, dir + "/out", true);
        for (const auto& f : jpegs)
            std::filesystem::remove(f);
    }
    {
        const std::vector<std::string> pngs = MakeFiles(dir, 2000, 1500, ".png");
        CompareThumbnails("PNG 2000x1500", pngs, dir + "/out", false);
    }
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
