// The component's save-parameters dialog on the X session, driven with the
// real pointer and keyboard: the choices made in it reach the file written
// afterwards, as independent readers see it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/dialogs/ieiopreviews.h"
#include "imaging/io/vivezuzio.h"
#include "tests/imaging/multi/MViewTestEnv.h"

namespace {

// Returns Xdo arguments: move to the widget's centre, wait 0.1 s, then click button 1.
QStringList ClickOn(QWidget* W)
{
    const QPoint c = W->mapToGlobal(W->rect().center());
    return {"mousemove", QString::number(c.x()), QString::number(c.y()), "sleep", "0.1", "click", "1"};
}

// Output of a program, "" when it fails.
QString Output(const QString& Program, const QStringList& Args)
{
    // A 30 s timeout or a non-zero exit gives an empty string, so any comparison with the expected
    // output fails.
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class IOPreviewsX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        IEInitialize();
        ASSERT_TRUE(dir.isValid());
        // A picture with many colours, so that a palette of few shows.
        io.IEBitmap()->Allocate(96, 64, ie24RGB);
        for (int y = 0; y < 64; ++y) {
            auto* row = static_cast<TRGB*>(io.IEBitmap()->GetScanLine(y));
            for (int x = 0; x < 96; ++x)
                row[x] = TRGB{uint8_t(x * 2), uint8_t(y * 4), uint8_t((x + y) * 3)};
        }
    }

    // Opens the dialog through the component; Drive runs with the dialog
    // shown and active, and ends by pressing a button in it.
    bool Previews(TPreviewParams Pages, const std::function<void(TfIOPreviews&)>& Drive)
    {
        // The component calls this with its dialog. The zero-delay shot runs Drive inside the
        // dialog's modal loop.
        io.OnIOPreview = [&](TObject*, QObject* Dialog) {
            auto* form = qobject_cast<TfIOPreviews*>(Dialog);
            ASSERT_NE(form, nullptr);
            QTimer::singleShot(0, form, [form, &Drive] {
                const bool shown = WaitFor(
                    [form] { return form->windowHandle() && form->windowHandle()->isExposed(); }, 10000);
                form->activateWindow();
                const bool active = WaitFor([form] { return form->isActiveWindow(); }, 5000);
                // Both waits run before the check. On failure the dialog is rejected, so
                // DoPreviews still returns.
                if (!shown || !active) {
                    ADD_FAILURE() << "the dialog was never shown and active";
                    form->reject();
                    return;
                }
                Drive(*form);
            });
        };
        // Returns whether the dialog was accepted: true when Drive presses Button1, false when it
        // sends Escape.
        return io.DoPreviews(Pages);
    }

    QString Saved(const char* Name)
    {
        const QString path = dir.filePath(Name);
        // Writes io's bitmap with the current parameters. The result is not checked; a failed
        // write shows up as empty or wrong reader output.
        io.SaveToFile(path.toStdString());
        return path;
    }

    // The folder and the saved files are removed with the fixture.
    QTemporaryDir dir;
    TVivezUzIO io;
};

TEST_F(IOPreviewsX11, TypedJPEGQualityReachesTheFile)
{
    // Turning simplified pages off gives the full JPEG and TIFF pages, which hold Edit22 and
    // ComboBox2.
    io.SetSimplifiedParamsDialogs(false);
    io.Params().FILETYPE = ioJPEG;
    const bool ok = Previews(IEPreviewPage(ppJPEG), [](TfIOPreviews& f) {
        ASSERT_TRUE(Xdo(ClickOn(f.Edit22)));
        // ctrl+a selects the existing value so that "35" replaces it.
        ASSERT_TRUE(Xdo({"key", "ctrl+a", "type", "--delay", "50", "35"}));
        EXPECT_TRUE(WaitFor([&] { return f.Edit22->text() == "35"; }, 5000)) << f.Edit22->text().toStdString();
        Xdo(ClickOn(f.Button1));
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(io.Params().JPEG_QUALITY, 35);
    const QString path = Saved("out.jpg");
    // identify's %Q prints the quality it reads from the written JPEG.
    EXPECT_EQ(Output("/usr/bin/identify", {"-format", "%Q", path}).trimmed(), "35");
}

TEST_F(IOPreviewsX11, ChosenTIFFCompressionReachesTheFile)
{
    io.SetSimplifiedParamsDialogs(false);
    io.Params().FILETYPE = ioTIFF;
    const bool ok = Previews(IEPreviewPage(ppTIFF), [](TfIOPreviews& f) {
        // The list's last entry is PACKBITS with or without LZW.
        ASSERT_TRUE(Xdo(ClickOn(f.ComboBox2)));
        // End jumps to the last entry and Return picks it.
        ASSERT_TRUE(Xdo({"key", "End", "sleep", "0.1", "key", "Return"}));
        EXPECT_TRUE(WaitFor([&] { return f.ComboBox2->currentText() == "PACKBITS"; }, 5000));
        Xdo(ClickOn(f.Button1));
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(io.Params().TIFF_COMPRESSION, ioTIFF_PACKBITS);
    // Choosing a compression must not change the file type.
    EXPECT_EQ(io.Params().FILETYPE, ioTIFF);
    const QString info = Output("/usr/bin/tiffinfo", {Saved("out.tif")});
    EXPECT_TRUE(info.contains("Compression Scheme: PackBits")) << info.toStdString();
}

TEST_F(IOPreviewsX11, ChosenGIFColoursReachTheFile)
{
    // The simplified pages, as the component offers them by default.
    ASSERT_TRUE(io.SimplifiedParamsDialogs());
    io.Params().FILETYPE = ioGIF;
    const bool ok = Previews(IEPreviewPage(ppGIF), [](TfIOPreviews& f) {
        EXPECT_EQ(f.ActivePage(), TfIOPreviews::pgGIF2);
        ASSERT_TRUE(Xdo(ClickOn(f.ComboBox18)));
        // Home then three Downs picks the fourth entry, expected to be "16". That maps to 4 bits
        // per sample, since 2^4 = 16.
        ASSERT_TRUE(Xdo({"key", "Home", "Down", "Down", "Down", "sleep", "0.1", "key", "Return"}));
        EXPECT_TRUE(WaitFor([&] { return f.ComboBox18->currentText() == "16"; }, 5000));
        Xdo(ClickOn(f.Button1));
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 4);
    const QString path = Saved("out.gif");
    const QString verbose = Output("/usr/bin/identify", {"-verbose", path});
    EXPECT_TRUE(verbose.contains("Colormap entries: 16")) << verbose.toStdString();
    // %k counts the distinct colours actually used, which must be more than one and at most the
    // 16-entry palette.
    const int colours = Output("/usr/bin/identify", {"-format", "%k", path}).trimmed().toInt();
    EXPECT_GT(colours, 1);
    EXPECT_LE(colours, 16);
}

TEST_F(IOPreviewsX11, CancelLeavesTheRecord)
{
    io.Params().FILETYPE = ioJPEG;
    io.Params().JPEG_QUALITY = 80;
    const bool ok = Previews(IEPreviewPage(ppJPEG), [](TfIOPreviews& f) {
        ASSERT_TRUE(Xdo(ClickOn(f.Edit16)));
        ASSERT_TRUE(Xdo({"key", "ctrl+a", "type", "12"}));
        // The wait reads f.Values rather than the edit, so it checks that the record follows
        // typing while the dialog is open.
        EXPECT_TRUE(WaitFor([&] { return f.Values.JPEG_QUALITY == 12; }, 5000));
        // Escape cancels: the changed Values must not reach io, whose quality stays 80.
        Xdo({"key", "Escape"});
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(io.Params().JPEG_QUALITY, 80);
}

}  // namespace
