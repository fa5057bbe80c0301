// The print dialogs on the X session, driven with the real pointer and
// keyboard: a page printed through them on the CUPS PDF queue shows the image
// at the chosen place and size; Escape prints nothing; the full-window
// preview prints twice without closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "imaging/core/iebitmap.h"
#include "imaging/dialogs/ieprnform.h"
#include "platform/gui/Printers.h"
#include "tests/platform/PrintedJobs.h"

namespace {

bool WaitFor(const std::function<bool()>& Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void Pause(int Ms)
{
    WaitFor([] { return false; }, Ms);
}

// Runs xdotool with Commands while the event loop goes on.
bool XDo(const QStringList& Commands)
{
    QProcess p;
    p.start("/usr/bin/xdotool", Commands);
    if (!p.waitForStarted(5000))
        return false;
    const bool done = WaitFor([&] { return p.state() == QProcess::NotRunning; }, 15000);
    Pause(150);
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool Click(QWidget* W)
{
    const QPoint at = W->mapToGlobal(W->rect().center());
    return XDo({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.1", "click", "1"});
}

// Clicks into an edit and types Text over what it holds.
bool Type(QWidget* W, const QString& Text)
{
    return Click(W) && XDo({"key", "ctrl+a", "type", "--delay", "30", Text});
}

// A component with a W x H image, left half red, right half blue, at 100 dpi.
void Halves(TVivezUzIO& IO, int32_t W, int32_t H)
{
    IO.IEBitmap()->Allocate(W, H, ie24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            IO.IEBitmap()->SetPixels_ie24RGB(x, y, x < W / 2 ? TRGB{0, 0, 255} : TRGB{255, 0, 0});
    IO.Params().DPIX = 100;
    IO.Params().DPIY = 100;
}

// Runs Script on the dialog the component opens, once it shows; the dialog
// is cancelled should the script leave it open.
bool RunDialog(TVivezUzIO& IO, TIEDialogType Type, const std::string& Task,
               const std::function<void(TIEPrnFormBase&)>& Script)
{
    IO.OnIOPreview = [&](TObject*, QObject* Dialog) {
        auto* form = dynamic_cast<TIEPrnFormBase*>(Dialog);
        QTimer::singleShot(0, form, [form, &Script] {
            const bool shown =
                WaitFor([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }, 10000);
            EXPECT_TRUE(shown) << "the dialog never showed";
            form->activateWindow();
            Pause(300);
            if (shown)
                Script(*form);
            if (form->isVisible() && !WaitFor([&] { return !form->isVisible(); }, 5000)) {
                ADD_FAILURE() << "the dialog stayed open";
                form->reject();
            }
        });
    };
    return IO.DoPrintPreviewDialog(Type, Task);
}

std::string Title(const char* What)
{
    return std::string("dcprn") + What + std::to_string(getpid());
}

QRect BoxOf(const QImage& Image, QRgb Colour)
{
    int l = Image.width(), t = Image.height(), r = -1, b = -1;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QRgb p = Image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(Colour)) < 60 && std::abs(qGreen(p) - qGreen(Colour)) < 60 &&
                std::abs(qBlue(p) - qBlue(Colour)) < 60) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x + 1);
                b = std::max(b, y + 1);
            }
        }
    return r < 0 ? QRect() : QRect(l, t, r - l, b - t);
}

// The page of a printed job at 50 dpi.
QImage Render(const std::filesystem::path& Pdf, const std::string& Name)
{
    const std::string png = (std::filesystem::temp_directory_path() / Name).string();
    // The backend may still be finishing the file: a few tries.
    for (int i = 0; i < 20; ++i) {
        if (std::system(("pdftoppm -r 50 -singlefile -png '" + Pdf.string() + "' '" + png + "' 2>/dev/null")
                            .c_str()) == 0)
            break;
        Pause(300);
    }
    QImage page(QString::fromStdString(png + ".png"));
    std::filesystem::remove(png + ".png");
    return page;
}

} // namespace

struct PrnFormX11 : ::testing::Test {
    static void SetUpTestSuite() { IESetDefaultTranslationWords(); }
};

TEST_F(PrnFormX11, PrintsThePageTheDialogShows)
{
    ASSERT_FALSE(Printer()->Printers().empty()) << "no printer: CUPS with the PDF queue must run (scripts/cups.sh)";
    const std::string title = Title("dlg");
    const auto ours = [&](const std::string& Name) { return Name.rfind(title, 0) == 0; };
    const std::filesystem::path folder = CupsPdfFolder();
    RemovePrintedJobs(folder, ours);

    TVivezUzIO io;
    Halves(io, 300, 150);
    // Escape closes without printing or storing.
    EXPECT_FALSE(RunDialog(io, iedtDialog, title, [](TIEPrnFormBase& F) {
        Type(F.Edit[0], "2");
        XDo({"key", "Escape"});
    }));
    EXPECT_EQ(io.PrintPreviewParams.MarginTop, 1.0);

    // Top left inside a top margin of 1.5 inches, 2 x 1 inches.
    const bool ok = RunDialog(io, iedtDialog, title, [](TIEPrnFormBase& F) {
        auto& form = static_cast<TfiePrnForm2&>(F);
        EXPECT_TRUE(Type(form.Edit[0], "1.5"));
        EXPECT_TRUE(Click(form.SpeedButton[0]));
        EXPECT_TRUE(Click(form.ComboBox1));
        EXPECT_TRUE(XDo({"key", "End", "key", "Return"}));
        EXPECT_EQ(form.ComboBox1->currentIndex(), 3);
        EXPECT_TRUE(Type(form.Edit[4], "2"));
        EXPECT_TRUE(Type(form.Edit[5], "1"));
        EXPECT_TRUE(Click(form.Button1));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(io.PrintPreviewParams.MarginTop, 1.5);
    EXPECT_EQ(io.PrintPreviewParams.Width, 2);

    const std::filesystem::path pdf = WaitForPrintedJob(folder, ours, 60000, [] { Pause(10); });
    ASSERT_FALSE(pdf.empty()) << "no job in " << folder << " within a minute";
    Pause(2000);
    EXPECT_EQ(PrintedJobs(folder, ours).size(), 1u) << "OK prints once; Escape printed nothing";
    const QImage page = Render(pdf, title);
    ASSERT_FALSE(page.isNull());
    const QRectF area = Printer()->Handle()->pageLayout().paintRect(QPageLayout::Inch);
    const double x0 = (area.left() + 1) * 50, y0 = (area.top() + 1.5) * 50;
    const QRect red = BoxOf(page, qRgb(255, 0, 0)), blue = BoxOf(page, qRgb(0, 0, 255));
    ASSERT_FALSE(red.isNull());
    ASSERT_FALSE(blue.isNull());
    const QRect all = red.united(blue);
    EXPECT_NEAR(all.left(), x0, 3);
    EXPECT_NEAR(all.top(), y0, 3);
    EXPECT_NEAR(all.width(), 2 * 50, 3);
    EXPECT_NEAR(all.height(), 1 * 50, 3);
    EXPECT_NEAR(red.right(), blue.left(), 4) << "red left of blue";
    RemovePrintedJobs(folder, ours);
}

TEST_F(PrnFormX11, FullWindowPrintsTwiceAndItsToolbarCloseStores)
{
    ASSERT_FALSE(Printer()->Printers().empty()) << "no printer: CUPS with the PDF queue must run (scripts/cups.sh)";
    const std::string title = Title("maxi");
    const auto ours = [&](const std::string& Name) { return Name.rfind(title, 0) == 0; };
    const std::filesystem::path folder = CupsPdfFolder();
    RemovePrintedJobs(folder, ours);

    TVivezUzIO io;
    Halves(io, 40, 20);
    size_t jobs = 0;
    const bool ok = RunDialog(io, iedtMaxi, title, [&](TIEPrnFormBase& F) {
        auto& form = static_cast<TfiePrnForm1&>(F);
        EXPECT_TRUE(Click(form.SpeedButton11));
        EXPECT_TRUE(WaitForPrintedJob(folder, ours, 60000, [] { Pause(10); }) != std::filesystem::path());
        EXPECT_TRUE(Click(form.SpeedButton11));
        WaitFor([&] { return PrintedJobs(folder, ours).size() >= 2; }, 60000);
        jobs = PrintedJobs(folder, ours).size();
        EXPECT_TRUE(form.isVisible()) << "printing keeps the window open";
        EXPECT_TRUE(Type(form.Edit[3], "0.5"));
        EXPECT_TRUE(Click(form.SpeedButton12));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(jobs, 2u);
    EXPECT_EQ(io.PrintPreviewParams.MarginBottom, 0.5);
    RemovePrintedJobs(folder, ours);
}
