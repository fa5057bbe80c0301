// The print dialogs on the X session, driven with the real pointer and
// keyboard: a page printed through them on the CUPS PDF queue shows the image
// at the chosen place and size; Escape prints nothing; the full-window
// preview prints twice without closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "imaging/core/ieannot.h"
#include "imaging/core/iebitmap.h"
#include "imaging/dialogs/ieprnform.h"
#include "platform/gui/Printers.h"
#include "tests/imaging/multi/MViewTestEnv.h"
#include "tests/platform/PrintedJobs.h"

namespace {

bool Click(QWidget* W)
{
    const QPoint at = W->mapToGlobal(W->rect().center());
    return Xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.1", "click", "1"});
}

// Clicks into an edit and types Text over what it holds.
bool Type(QWidget* W, const QString& Text)
{
    return Click(W) && Xdo({"key", "ctrl+a", "type", "--delay", "30", Text});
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
               const std::function<void(TIEPrnFormBase&)>& Script, bool Annotations = false)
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
    return IO.DoPrintPreviewDialog(Type, Task, Annotations);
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

// Each test's jobs on the PDF queue go by a title of its own.
struct PrnFormX11 : ::testing::Test {
    static void SetUpTestSuite() { IESetDefaultTranslationWords(); }
    std::string title;
    std::function<bool(const std::string&)> ours;
    std::filesystem::path folder = CupsPdfFolder();
    void SetUp() override
    {
        ASSERT_FALSE(Printer()->Printers().empty())
            << "no printer: CUPS with the PDF queue must run (scripts/cups.sh)";
        title = std::string("dcprn") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                std::to_string(getpid());
        ours = [this](const std::string& Name) { return Name.rfind(title, 0) == 0; };
        RemovePrintedJobs(folder, ours);
    }
    void TearDown() override
    {
        if (ours)
            RemovePrintedJobs(folder, ours);
    }
};

TEST_F(PrnFormX11, PrintsThePageTheDialogShows)
{
    TVivezUzIO io;
    Halves(io, 300, 150);
    // Escape closes without printing or storing.
    EXPECT_FALSE(RunDialog(io, iedtDialog, title, [](TIEPrnFormBase& F) {
        Type(F.Edit[0], "2");
        Xdo({"key", "Escape"});
    }));
    EXPECT_EQ(io.PrintPreviewParams.MarginTop, 1.0);

    // Top left inside a top margin of 1.5 inches, 2 x 1 inches.
    const bool ok = RunDialog(io, iedtDialog, title, [](TIEPrnFormBase& F) {
        auto& form = static_cast<TfiePrnForm2&>(F);
        EXPECT_TRUE(Type(form.Edit[0], "1.5"));
        EXPECT_TRUE(Click(form.SpeedButton[0]));
        EXPECT_TRUE(Click(form.ComboBox1));
        EXPECT_TRUE(Xdo({"key", "End", "key", "Return"}));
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
    const QRect red = ColourBox(page, qRgb(255, 0, 0)), blue = ColourBox(page, qRgb(0, 0, 255));
    ASSERT_FALSE(red.isNull());
    ASSERT_FALSE(blue.isNull());
    const QRect all = red.united(blue);
    EXPECT_NEAR(all.left(), x0, 3);
    EXPECT_NEAR(all.top(), y0, 3);
    EXPECT_NEAR(all.width(), 2 * 50, 3);
    EXPECT_NEAR(all.height(), 1 * 50, 3);
    EXPECT_NEAR(red.right() + 1, blue.left(), 4) << "red left of blue";
}

TEST_F(PrnFormX11, FullWindowPrintsTwiceAndItsToolbarCloseStores)
{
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
}

TEST_F(PrnFormX11, PrintsTheImagingAnnotationsBurntIntoTheImage)
{
    // A red 300 x 150 image with a filled green rectangle over its middle third.
    TVivezUzIO io;
    Halves(io, 300, 150);
    io.IEBitmap()->Fill(clRed);
    auto note = std::make_unique<TIEImagingObject>();
    note->SetType(ieiaFilledRect);
    note->SetRect(Rect(100, 50, 199, 99));
    note->SetColor1(TRGB{0, 255, 0});
    io.Params().GetImagingAnnot()->AddObject(std::move(note));
    const bool ok =
        RunDialog(
            io, iedtDialog, title,
            [](TIEPrnFormBase& F) { EXPECT_TRUE(Click(static_cast<TfiePrnForm2&>(F).Button1)); }, true);
    EXPECT_TRUE(ok);
    const std::filesystem::path pdf = WaitForPrintedJob(folder, ours, 60000, [] { Pause(10); });
    ASSERT_FALSE(pdf.empty()) << "no job in " << folder << " within a minute";
    const QImage page = Render(pdf, title);
    ASSERT_FALSE(page.isNull());
    const QRect red = ColourBox(page, qRgb(255, 0, 0)), green = ColourBox(page, qRgb(0, 255, 0));
    ASSERT_FALSE(red.isNull());
    ASSERT_FALSE(green.isNull());
    EXPECT_NEAR(green.width() * 3.0, red.width(), 15);
    EXPECT_NEAR(green.left() - red.left(), red.width() / 3.0, 3);
    EXPECT_NEAR(green.top() - red.top(), red.height() / 3.0, 3);
    EXPECT_EQ(io.IEBitmap()->GetPixels_ie24RGB(150, 75).g, 0) << "the component's own image stays as it was";
}
