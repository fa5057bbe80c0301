// The print dialogs without a display: the values they load and store, the
// layout they print (recorded in place of the printer), the page preview they
// draw, and the component's steps before a dialog opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QAction>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/dialogs/ieprnform.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/NumberText.h"
#include "platform/gui/Printers.h"
#include "tests/platform/TestFiles.h"

namespace {

// A component holding a W x H red image at 100 dpi.
void RedImage(TVivezUzIO& IO, int32_t W, int32_t H)
{
    IO.IEBitmap()->Allocate(W, H, ie24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            IO.IEBitmap()->SetPixels_ie24RGB(x, y, TRGB{0, 0, 255});
    IO.Params().DPIX = 100;
    IO.Params().DPIY = 100;
}

// The forms with their printing recorded instead of sent.
template <class TForm>
struct TRecording : TForm {
    using TForm::TForm;
    // Each layout handed to PrintPage is kept in order, so a test can count the pages and read
    // what each one would have printed.
    std::vector<TIEPrnFormLayout> Printed;
    // Replacing the printing step lets a form accept or print without a printer.
    void PrintPage(const TIEPrnFormLayout& L) override { Printed.push_back(L); }
};
using TForm2 = TRecording<TfiePrnForm2>;
using TForm1 = TRecording<TfiePrnForm1>;

// Each test gets a fresh component and fresh settings, so what one dialog stores does not reach
// the next test.
struct PrnForm : ::testing::Test {
    TVivezUzIO io;
    // The forms load these settings on opening and store back into them, so the tests read them
    // directly to see what was stored.
    TIOPrintPreviewParams params;
    // Runs once before the suite; the tests compare captions such as "Fit to page" and "Print",
    // which come from the translation words.
    static void SetUpTestSuite() { IESetDefaultTranslationWords(); }
    // At 100 dpi, 300 x 150 pixels measure 3 x 1.5 inches, the natural size the tests expect.
    void SetUp() override { RedImage(io, 300, 150); }
};

TEST_F(PrnForm, OpensWithTheDefaultsAndTheImagesNaturalSize)
{
    // With default settings the form shows one-inch margins, the centre position (the fifth of the
    // nine position buttons) and fit to page, while the size edits still show the natural 3 x 1.5
    // inches and gamma 1.
    TForm2 form(io, ieduInches, msEnglish, "job", params, false);
    form.show();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form.Edit[i]->Text(), "1") << i;
    EXPECT_TRUE(form.SpeedButton[4]->isChecked());
    EXPECT_EQ(form.ComboBox1->currentText().toStdString(), "Fit to page");
    EXPECT_EQ(form.Edit[4]->Text(), "3");
    EXPECT_EQ(form.Edit[5]->Text(), "1.5");
    EXPECT_EQ(form.Edit[6]->Text(), "1");
    EXPECT_FALSE(form.Edit[4]->isEnabled()) << "size edits only for a specified size";
    EXPECT_FALSE(form.GroupBox6->isVisibleTo(&form)) << "no unit selector for a fixed unit";
    EXPECT_EQ(form.windowTitle().toStdString(), "Print");
    // A width above one pixel shows the preview was drawn as a page, not left empty.
    EXPECT_GT(form.VivezUzView1->GetIEBitmap()->GetWidth(), 1) << "the preview is drawn";

    // In centimetres the natural size shows in centimetres.
    TForm2 cm(io, ieduCm, msEnglish, "job", params, false);
    // Calling FormActivate directly loads the values without showing the window; the natural width
    // of 3 inches shows as 3 x 2.54 = 7.62 cm.
    cm.FormActivate();
    EXPECT_EQ(cm.Edit[4]->Text(), "7.62");
    EXPECT_EQ(cm.Edit[0]->Text(), "1") << "stored margins show as stored";
}

TEST_F(PrnForm, SwitchingToCentimetresKeepsTheLayout)
{
    // A selectable unit shows the unit group, and a default of inches selects its first entry.
    TForm2 form(io, ieduSelectableDefInches, msEnglish, "job", params, false);
    form.FormActivate();
    EXPECT_TRUE(form.GroupBox6->isVisibleTo(&form));
    EXPECT_EQ(form.ComboBox2->currentIndex(), 0);
    // A margin and the gamma are typed before switching, so the conversion of a typed length and
    // of a unitless value are both checked.
    form.Edit[2]->SetText("0.5");
    form.Edit[6]->SetText("1.2");
    const TIEPrnFormLayout before = form.Layout();
    // Index 1 is centimetres: each length edit is multiplied by 2.54 (1 -> 2.54, 0.5 -> 1.27, 3 ->
    // 7.62), the group titles follow, and Layout() must give the same numbers as before the
    // switch.
    form.ComboBox2->setCurrentIndex(1);
    EXPECT_EQ(form.MeasureUnit(), ieduSelectableDefCm);
    EXPECT_EQ(form.Edit[0]->Text(), "2.54");
    EXPECT_EQ(form.Edit[2]->Text(), "1.27");
    EXPECT_EQ(form.Edit[4]->Text(), "7.62");
    EXPECT_EQ(form.Edit[6]->Text(), "1.2") << "gamma has no unit";
    EXPECT_EQ(form.GroupBox1->title().toStdString(), " Margins (cm) ");
    const TIEPrnFormLayout after = form.Layout();
    EXPECT_DOUBLE_EQ(after.MarginTop, before.MarginTop);
    EXPECT_DOUBLE_EQ(after.MarginRight, before.MarginRight);
    EXPECT_DOUBLE_EQ(after.Width, before.Width);
    EXPECT_DOUBLE_EQ(after.Gamma, before.Gamma);
    // Switching back divides by 2.54 again, so 2.54 shows as 1 with no rounding drift.
    form.ComboBox2->setCurrentIndex(0);
    EXPECT_EQ(form.Edit[0]->Text(), "1");
    EXPECT_EQ(form.GroupBox1->title().toStdString(), " Margins (inches) ");

    // A default of centimetres selects the second entry on opening.
    TForm2 cm(io, ieduSelectableDefCm, msEnglish, "job", params, false);
    cm.FormActivate();
    EXPECT_EQ(cm.ComboBox2->currentIndex(), 1);
}

TEST_F(PrnForm, UpDownsStepAndNeverGoBelowZero)
{
    TForm2 form(io, ieduInches, msEnglish, "job", params, false);
    form.FormActivate();
    // Each case types a text into one edit, steps it and expects the text after: margins and sizes
    // step by 0.01, gamma by 0.1, and the result is clamped at zero.
    struct Case {
        int edit;
        const char* text;
        int steps;
        const char* result;
    } cases[] = {
        {0, "0.004", -1, "0"}, {1, "1", 1, "1.01"},  {3, "0.02", -3, "0"}, {4, "2", -2, "1.98"},
        {6, "1", 1, "1.1"},    {6, "0.05", -1, "0"}, {2, "abc", 1, "0.01"},
    };
    // "abc" reads as zero, so one step up gives 0.01; 0.004 stepped down once would go negative
    // and becomes 0.
    for (const Case& c : cases) {
        form.Edit[c.edit]->SetText(c.text);
        form.Edit[c.edit]->stepBy(c.steps);
        EXPECT_EQ(form.Edit[c.edit]->Text(), c.result) << c.edit << " " << c.text;
    }
}

TEST_F(PrnForm, OkStoresAndPrintsOnceCancelDoesNeither)
{
    {
        // The block ends before the next form is made, so the cancelled form is gone before the
        // accepted one opens on the same settings.
        TForm2 form(io, ieduInches, msEnglish, "job", params, false);
        form.FormActivate();
        form.Edit[0]->SetText("2");
        // Button2 cancels: the dialog is rejected, nothing is printed and the typed margin of 2 is
        // not stored.
        form.Button2->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_TRUE(form.Printed.empty());
        EXPECT_EQ(params.MarginTop, 1.0);
    }
    TForm2 form(io, ieduInches, msEnglish, "job", params, false);
    form.FormActivate();
    form.Edit[0]->SetText("2,5"); // either decimal separator
    // The ninth position button is bottom right; index 3 of the size list is a specified size,
    // which enables the size edits.
    form.SpeedButton[8]->click();
    form.ComboBox1->setCurrentIndex(3);
    EXPECT_TRUE(form.Edit[4]->isEnabled());
    form.Edit[4]->SetText("0");
    form.Edit[5]->SetText("2");
    // Button1 accepts: one page is printed with the typed layout and the settings are stored.
    form.Button1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(form.Printed.size(), 1u);
    const TIEPrnFormLayout& p = form.Printed[0];
    EXPECT_DOUBLE_EQ(p.MarginTop, 2.5);
    EXPECT_EQ(p.VerticalPos, ievpBOTTOM);
    EXPECT_EQ(p.HorizontalPos, iehpRIGHT);
    EXPECT_EQ(p.Size, iesSPECIFIEDSIZE);
    EXPECT_DOUBLE_EQ(p.Width, 0.001) << "a width of 0 prints as a thousandth";
    EXPECT_DOUBLE_EQ(p.Height, 2);
    EXPECT_EQ(params.MarginTop, 2.5);
    EXPECT_EQ(params.Position, TIOPrintPreviewPosition::ppBottomRight);
    EXPECT_EQ(params.Size, TIOPrintPreviewSize::psSpecifiedSize);
    // The typed size is stored although none was before (-1), so a print
    // from the settings prints what the dialog did.
    EXPECT_EQ(params.Width, 0);
    EXPECT_EQ(params.Height, 2);

    // Unreadable values store their defaults; an unset size stays unset
    // when the size is not specified.
    TIOPrintPreviewParams fresh;
    // Fresh settings hold -1 for width and height, meaning no size is set.
    TForm2 again(io, ieduInches, msEnglish, "job", fresh, false);
    again.FormActivate();
    // Neither "x" nor an empty text reads as a number, so the left margin and gamma store their
    // defaults of 1.
    again.Edit[1]->SetText("x");
    again.Edit[6]->SetText("");
    again.Button1->click();
    EXPECT_EQ(fresh.MarginLeft, 1.0);
    EXPECT_EQ(fresh.Gamma, 1.0);
    EXPECT_EQ(fresh.Width, -1);
    EXPECT_EQ(fresh.Height, -1);
}

TEST_F(PrnForm, APrinterErrorClosesTheDialogForItsCaller)
{
    // The form's printing always throws a printer error.
    struct TFailing : TfiePrnForm2 {
        using TfiePrnForm2::TfiePrnForm2;
        void PrintPage(const TIEPrnFormLayout&) override { throw EPrinter("Printer selected is not valid"); }
    } form(io, ieduInches, msEnglish, "job", params, false);
    form.FormActivate();
    // The exception does not leave the click; the form keeps it in PrintError and closes rejected,
    // so the caller can rethrow it.
    form.Button1->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_TRUE(form.PrintError);
    EXPECT_THROW(std::rethrow_exception(form.PrintError), EPrinter);
}

// A page of a large image takes seconds with the event loop waiting: while it
// is made the controls are off and the bar follows the component's progress,
// which the caller's own handler still hears; afterwards both are back.
TEST_F(PrnForm, PrintingShowsItsProgressUntilThePageIsMade)
{
    // The page goes to a PDF file in a scratch directory, so a real page is made and can be
    // measured afterwards.
    TScratchDir dir;
    const std::string pdf = dir.Path() + "/page.pdf";
    Printer()->OutputFileName = pdf;
    // At 100 dpi this image is 12 x 9 inches, large enough that making the page reports progress.
    RedImage(io, 1200, 900);
    TfiePrnForm2 form(io, ieduInches, msEnglish, "job", params, false);
    form.show();
    form.FormActivate();
    ASSERT_TRUE(form.PrintProgress->isHidden());
    std::vector<int> seen;
    bool shown = true;
    // At each call the handler records the percentage and checks that the bar is visible with that
    // value and that both buttons are off.
    io.OnProgress = [&](TObject*, int Percent) {
        seen.push_back(Percent);
        shown = shown && form.PrintProgress->isVisible() && form.PrintProgress->value() == Percent &&
                !form.Button1->isEnabled() && !form.Button2->isEnabled();
    };
    form.Button1->click();
    // Cleared at once so later tests do not print into this file.
    Printer()->OutputFileName.clear();
    EXPECT_FALSE(form.PrintError);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // For this page the component reports 0, 50 and 100, and the form passed each one on to the
    // handler set here.
    EXPECT_EQ(seen, (std::vector<int>{0, 50, 100}));
    EXPECT_TRUE(shown) << "the progress was not on show, or the controls stayed on";
    EXPECT_TRUE(form.PrintProgress->isHidden());
    EXPECT_TRUE(form.Button1->isEnabled());
    // The caller's handler is the component's own again.
    shown = true;
    // A direct call appends 77 through the test's own lambda.
    io.OnProgress(nullptr, 77);
    EXPECT_EQ(seen.back(), 77);
    EXPECT_GT(std::filesystem::file_size(pdf), 0u);
}

TEST_F(PrnForm, LoadsStoredValuesBack)
{
    // Values unlike the defaults ensure that each edit, button and list entry shown came from the
    // stored settings.
    params.MarginLeft = 0.25;
    params.Position = TIOPrintPreviewPosition::ppTop;
    params.Size = TIOPrintPreviewSize::psSpecifiedSize;
    params.Width = 4.125;
    params.Height = 2;
    params.Gamma = 2.2;
    TForm1 form(io, ieduInches, msEnglish, "job", params, false);
    form.FormActivate();
    EXPECT_EQ(form.Edit[1]->Text(), "0.25");
    // ppTop selects the second position button; a specified size selects the fourth size entry and
    // enables the size edits.
    EXPECT_TRUE(form.SpeedButton[1]->isChecked());
    EXPECT_EQ(form.ComboBox1->currentIndex(), 3);
    EXPECT_TRUE(form.Edit[4]->isEnabled());
    EXPECT_EQ(form.Edit[4]->Text(), "4.125");
    EXPECT_EQ(form.Edit[6]->Text(), "2.2");
}

// The preview draws the page at the layout's place: a table over positions,
// size modes, margins and units on a Letter page without printer margins.
TEST_F(PrnForm, PreviewShowsTheImageWhereTheLayoutPutsIt)
{
    // Full page removes the printer margins, so the page is the whole 8.5 x 11 inch Letter sheet
    // and the layout margins are the only offsets.
    QPrinter* printer = Printer()->Handle();
    printer->setFullPage(true);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    printer->setPageOrientation(QPageLayout::Portrait);
    TForm2 form(io, ieduSelectableDefInches, msEnglish, "job", params, false);
    form.VivezUzView1->setFixedSize(430, 560);
    form.FormActivate();
    // The preview's resolution as the page scale gives it.
    const double s = IEPreviewScale(430, 560, Printer()->PageWidth(), Printer()->PageHeight());
    const int dpi = static_cast<int>(Printer()->GetDeviceCaps(LOGPIXELSX) * s);
    // Above ten pixels per inch, the one-pixel tolerance below is under a tenth of an inch.
    ASSERT_GT(dpi, 10);
    const double pageW = 8.5, pageH = 11;

    // position is the position button's index, row by row from top left; size is the size list's
    // index: natural, fit, stretch, specified.
    struct Case {
        const char* what;
        int position, size;
        bool cm;
        double top, left, right, bottom, w, h; // margins; a specified size
        double x, y, iw, ih;                   // expected, in inches
    };
    // The image is 3 x 1.5 inches at its resolution.
    const Case cases[] = {
        {"top left", 0, 0, false, 1, 1, 1, 1, 0, 0, 1, 1, 3, 1.5},
        {"top", 1, 0, false, 1, 1, 1, 1, 0, 0, 2.75, 1, 3, 1.5},
        {"top right", 2, 0, false, 1, 1, 1, 1, 0, 0, 4.5, 1, 3, 1.5},
        {"left", 3, 0, false, 1, 1, 1, 1, 0, 0, 1, 4.75, 3, 1.5},
        {"centre", 4, 0, false, 1, 1, 1, 1, 0, 0, 2.75, 4.75, 3, 1.5},
        {"right", 5, 0, false, 1, 1, 1, 1, 0, 0, 4.5, 4.75, 3, 1.5},
        {"bottom left", 6, 0, false, 1, 1, 1, 1, 0, 0, 1, 8.5, 3, 1.5},
        {"bottom", 7, 0, false, 1, 1, 1, 1, 0, 0, 2.75, 8.5, 3, 1.5},
        {"bottom right", 8, 0, false, 1, 1, 1, 1, 0, 0, 4.5, 8.5, 3, 1.5},
        {"uneven margins", 8, 0, false, 0.5, 1, 1.5, 2, 0, 0, 4, 7.5, 3, 1.5},
        {"fit to page", 4, 1, false, 1, 1, 1, 1, 0, 0, 1, 3.875, 6.5, 3.25},
        {"stretch to page", 4, 2, false, 1, 1, 1, 1, 0, 0, 1, 1, 6.5, 9},
        {"specified size", 2, 3, false, 1, 1, 1, 1, 2, 1, 5.5, 1, 2, 1},
        {"centimetres", 0, 3, true, 2.54, 5.08, 2.54, 2.54, 5.08, 2.54, 2, 1, 2, 1},
    };
    // Example: top right with one-inch margins gives x = 8.5 - 1 - 3 = 4.5; centred vertically, y
    // = 1 + (9 - 1.5) / 2 = 4.75; fit to page scales to the 6.5 inch width, 3.25 high, at y = 1 +
    // (9 - 3.25) / 2 = 3.875.
    for (const Case& c : cases) {
        // The unit is chosen first, so the values typed next are read in that unit; the centimetre
        // case's 5.08 cm left margin and 5.08 x 2.54 cm size become 2 x 1 inches at (2, 1).
        form.ComboBox2->setCurrentIndex(c.cm ? 1 : 0);
        form.SpeedButton[c.position]->click();
        form.ComboBox1->setCurrentIndex(c.size);
        const double v[6] = {c.top, c.left, c.right, c.bottom, c.w, c.h};
        for (int i = 0; i < 6; ++i)
            form.Edit[i]->SetText(FloatToStrF(v[i], ffGeneral, 4, 0));
        TIEBitmap* page = form.VivezUzView1->GetIEBitmap();
        ASSERT_EQ(page->GetWidth(), static_cast<int>(pageW * dpi)) << c.what;
        ASSERT_EQ(page->GetHeight(), static_cast<int>(pageH * dpi)) << c.what;
        // The bounds start inverted, so the first red pixel sets all four; r and b are one past
        // the last red column and row.
        int l = page->GetWidth(), t = page->GetHeight(), r = -1, b = -1;
        for (int y = 0; y < page->GetHeight(); ++y)
            for (int x = 0; x < page->GetWidth(); ++x) {
                const TRGB p = page->GetPixels_ie24RGB(x, y);
                // Red is matched by thresholds rather than exact values, so scaled edge pixels
                // still count.
                if (p.r > 200 && p.g < 60 && p.b < 60) {
                    l = std::min(l, x);
                    t = std::min(t, y);
                    r = std::max(r, x + 1);
                    b = std::max(b, y + 1);
                }
            }
        // An r still at -1 means no red pixel was found.
        ASSERT_GE(r, 0) << c.what << ": no image on the preview";
        // Each edge may be one pixel off; at 40 pixels per inch a left edge of 4.5 inches expects
        // 180.
        EXPECT_NEAR(l, c.x * dpi, 1) << c.what;
        EXPECT_NEAR(t, c.y * dpi, 1) << c.what;
        EXPECT_NEAR(r, (c.x + c.iw) * dpi, 1) << c.what;
        EXPECT_NEAR(b, (c.y + c.ih) * dpi, 1) << c.what;
    }
    // The full-page Letter settings on the shared printer are reset, so they do not carry into
    // later tests.
    Printer()->ResetSettings();
}

TEST_F(PrnForm, FullWindowPrintsWithoutClosingAndItsTwoClosesStoreOrNot)
{
    TForm1 form(io, ieduInches, msEnglish, "job", params, false);
    form.resize(800, 600);
    form.FormActivate();
    // SpeedButton11 and the Print1 action each print one page, so two layouts are recorded.
    form.SpeedButton11->click();
    form.Print1->trigger();
    EXPECT_EQ(form.Printed.size(), 2u);
    EXPECT_EQ(form.result(), 0) << "printing does not close";
    EXPECT_EQ(params.MarginTop, 1.0) << "printing does not store";

    form.Edit[0]->SetText("3");
    // Exit1 closes accepted, yet the stored top margin stays 1 although 3 was typed.
    form.Exit1->trigger();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(params.MarginTop, 1.0) << "the menu's Close does not store";

    TForm1 other(io, ieduInches, msEnglish, "job", params, false);
    other.resize(800, 600);
    other.FormActivate();
    other.Edit[0]->SetText("3");
    // SpeedButton12 stores the typed 3 and closes accepted, printing nothing.
    other.SpeedButton12->click();
    EXPECT_EQ(other.result(), QDialog::Accepted);
    EXPECT_EQ(params.MarginTop, 3.0) << "the toolbar's Close stores";
    EXPECT_TRUE(other.Printed.empty());
}

TEST_F(PrnForm, FullWindowRestsBelowAHundredPixels)
{
    TForm1 form(io, ieduInches, msEnglish, "job", params, false);
    form.resize(800, 600);
    // The view's size before activation sets the width of the first page drawn.
    form.VivezUzView1->resize(400, 400);
    form.FormActivate();
    TIEBitmap* page = form.VivezUzView1->GetIEBitmap();
    const int w = page->GetWidth();
    ASSERT_GT(w, 1);
    // Below 100 pixels in either direction the form neither redraws the preview nor prints.
    for (QSize small : {QSize(99, 600), QSize(800, 99)}) {
        form.resize(small);
        // A redraw would size the page to the smaller view.
        form.VivezUzView1->resize(200, 200);
        form.Edit[0]->SetText("0.5");
        EXPECT_EQ(page->GetWidth(), w) << small.width() << "x" << small.height();
        form.SpeedButton11->click();
        EXPECT_TRUE(form.Printed.empty());
    }
    // At exactly 100 x 100 the edit redraws the page for the 200 x 200 view, narrower than before.
    form.resize(100, 100);
    form.VivezUzView1->resize(200, 200);
    form.Edit[0]->SetText("0.6");
    EXPECT_LT(page->GetWidth(), w) << "redrawn at 100 x 100";
}

// The component's own steps: the printer reset, the one-pixel rule and the
// dialog types.
TEST_F(PrnForm, ComponentResetsThePrinterAndRefusesOnePixel)
{
    RedImage(io, 1, 1);
    QPrinter* printer = Printer()->Handle();
    printer->setPageOrientation(QPageLayout::Landscape);
    io.ResetPrinterOnDialog = false;
    // With the reset off, the landscape orientation set above survives the call.
    EXPECT_FALSE(io.DoPrintPreviewDialog(iedtDialog));
    EXPECT_EQ(Printer()->Handle()->pageLayout().orientation(), QPageLayout::Landscape);
    // With the reset on, the printer is reset before the one-pixel check, so the orientation
    // returns to portrait although no dialog opens.
    io.ResetPrinterOnDialog = true;
    EXPECT_FALSE(io.DoPrintPreviewDialog(iedtDialog)) << "one pixel opens no dialog";
    EXPECT_EQ(Printer()->Handle()->pageLayout().orientation(), QPageLayout::Portrait) << "back to the defaults";

    // The dialog hook is saved and replaced by a counter, then restored, so other tests open the
    // real forms.
    auto saved = IEIODialogs().PrintPreview;
    int shown = 0;
    IEIODialogs().PrintPreview = [&](TVivezUzIO&, TIEDialogType, const std::string&, bool, const std::string&) {
        ++shown;
        return true;
    };
    // With one pixel the call answers false without reaching the hook.
    EXPECT_FALSE(io.DoPrintPreviewDialog(iedtDialog));
    // A 1 x 2 image passes the one-pixel rule, so the hook is called once and its true answer is
    // returned.
    RedImage(io, 1, 2);
    EXPECT_TRUE(io.DoPrintPreviewDialog(iedtDialog));
    EXPECT_EQ(shown, 1);
    IEIODialogs().PrintPreview = saved;
}

// Through the component: the form it opens, modal, with the component's
// settings; Cancel stores nothing and answers false.
TEST_F(PrnForm, ComponentOpensTheDialogOfItsTypeOnItsSettings)
{
    for (TIEDialogType type : {iedtDialog, iedtMaxi}) {
        // A local component shadows the fixture's, so each dialog type starts from its own
        // settings with a top margin of 0.75.
        TVivezUzIO io;
        RedImage(io, 20, 10);
        io.PrintPreviewParams.MarginTop = 0.75;
        io.ResetPrinterOnDialog = false;
        bool seen = false, form2 = false;
        std::string top, caption;
        // OnIOPreview gets the dialog before it runs modally; the zero-delay timer then fires
        // inside its event loop, reads what the form loaded, types a new margin and cancels.
        io.OnIOPreview = [&](TObject* Sender, QObject* Dialog) {
            EXPECT_EQ(Sender, &io);
            auto* form = dynamic_cast<TIEPrnFormBase*>(Dialog);
            ASSERT_NE(form, nullptr);
            seen = true;
            form2 = dynamic_cast<TfiePrnForm2*>(form) != nullptr;
            QTimer::singleShot(0, form, [&, form] {
                top = form->Edit[0]->Text();
                caption = form->windowTitle().toStdString();
                form->Edit[0]->SetText("2");
                form->reject();
            });
        };
        // The caption argument becomes the window title, and the cancel makes the call answer
        // false.
        EXPECT_FALSE(io.DoPrintPreviewDialog(type, "task", false, "Caption"));
        ASSERT_TRUE(seen);
        EXPECT_EQ(top, "0.75");
        EXPECT_EQ(caption, "Caption");
        EXPECT_EQ(io.PrintPreviewParams.MarginTop, 0.75);
        // iedtDialog opens a TfiePrnForm2; iedtMaxi opens another form type.
        EXPECT_EQ(type == iedtDialog, form2);
    }
}

} // namespace
