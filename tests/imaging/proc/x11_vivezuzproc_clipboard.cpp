// The processing component's clipboard against other processes on the X
// display: the selection we copy, xclip reads (decoded by ImageMagick); what
// xclip offers as PNG, BMP or JPEG, we paste.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Clipboard.h"

namespace {

// Runs a program to its end while our event loop keeps answering the
// clipboard requests it makes of us; its standard output.
QByteArray RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    EXPECT_EQ(p.state(), QProcess::NotRunning) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString();
    return p.readAllStandardOutput();
}

// The picture's pixels as ImageMagick reads them: red, green, blue bytes.
QByteArray RgbOf(const QByteArray& encoded, const QString& format)
{
    return RunProgram("/usr/bin/convert", {format + ":-", "-depth", "8", "rgb:-"}, encoded);
}

TRGB ExpectedAt(int32_t x, int32_t y)
{
    return TRGB{static_cast<uint8_t>(40 * y + 10), static_cast<uint8_t>(x * 30), static_cast<uint8_t>(255 - x * 20)};
}

TEST(ClipboardX11, CopiedSelectionReachesXclip)
{
    QWidget host;
    auto* view = new TVivezUzView(&host);
    view->SetSelectionBase(iesbBitmap);
    TIEBitmap& image = *view->GetIEBitmap();
    image.Allocate(9, 7, ie24RGB);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x)
            image.SetPixels_ie24RGB(x, y, ExpectedAt(x, y));
    view->Update();
    view->Select(2, 1, 8, 6);
    const TIEMask* mask = view->SelectionMask();
    ASSERT_FALSE(mask->IsEmpty());
    const int32_t x1 = mask->X1, y1 = mask->Y1, w = mask->X2 - x1 + 1, h = mask->Y2 - y1 + 1;
    view->GetVivezUzProc()->SelCopyToClip(true);

    const QByteArray png = RunProgram("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    ASSERT_GT(png.size(), 8);
    const QByteArray rgb = RgbOf(png, "png");
    ASSERT_EQ(rgb.size(), w * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(rgb.constData()) + 3 * (y * w + x);
            const TRGB e = ExpectedAt(x1 + x, y1 + y);
            ASSERT_EQ(p[0], e.r) << x << "," << y;
            ASSERT_EQ(p[1], e.g);
            ASSERT_EQ(p[2], e.b);
        }
    // The private format travels under its own name.
    const QByteArray targets = RunProgram("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"});
    EXPECT_TRUE(targets.contains("VIVEZUZ RAW FORMAT")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/bmp"));
}

TEST(ClipboardX11, PasteTakesWhatXclipOffers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A fixture with a different colour in every pixel.
    const QString png = dir.filePath("fixture.png");
    RunProgram("/usr/bin/convert", {"-size", "12x5", "gradient:#FF0000-#0000FF", "-swirl", "90", "-depth", "8", png});
    struct Case {
        const char* mime;
        const char* file;
        QStringList options;
        int tolerance;
    };
    // ImageMagick writes this picture as a run-length coded 8-bit BMP file,
    // or as a 24-bit one when asked.
    const Case cases[] = {{"image/png", "fixture.png", {}, 0},
                          {"image/bmp", "fixture.bmp", {}, 0},
                          {"image/bmp", "fixture24.bmp", {"-type", "TrueColor"}, 0},
                          {"image/jpeg", "fixture.jpg", {"-quality", "95"}, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = dir.filePath(c.file);
        if (file != png)
            RunProgram("/usr/bin/convert", QStringList{png} + c.options + QStringList{file});
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray expected = RgbOf(f.readAll(), QFileInfo(file).suffix());
        ASSERT_EQ(expected.size(), 12 * 5 * 3);

        // xclip in the foreground, owning the clipboard until it is killed
        // with the QProcess at the end of the round.
        QProcess xclip;
        xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", c.mime, "-i", file});
        ASSERT_TRUE(xclip.waitForStarted());
        // Wait until the offer is xclip's.
        auto offered = [] { return !QGuiApplication::clipboard()->ownsClipboard() && Clipboard()->HasFormat(CF_DIB); };
        for (int i = 0; i < 100 && !offered(); ++i) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        ASSERT_TRUE(offered());
        EXPECT_FALSE(Clipboard()->HasFormat(IERAWCLIPFORMAT));

        TIEBitmap image(2, 2, ie8g);
        TVivezUzProc proc;
        proc.SetAttachedIEBitmap(&image);
        proc.PasteFromClipboard();
        ASSERT_EQ(image.GetWidth(), 12);
        ASSERT_EQ(image.GetHeight(), 5);
        ASSERT_EQ(image.GetPixelFormat(), ie24RGB);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(expected.constData()) + 3 * (y * 12 + x);
                const TRGB got = image.GetPixels_ie24RGB(x, y);
                ASSERT_NEAR(got.r, p[0], c.tolerance) << x << "," << y;
                ASSERT_NEAR(got.g, p[1], c.tolerance);
                ASSERT_NEAR(got.b, p[2], c.tolerance);
            }
        xclip.kill();
        xclip.waitForFinished();
    }
}

}  // namespace
