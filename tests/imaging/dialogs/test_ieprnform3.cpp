// The multi-page print preview: thumbnails of the component's images, Print
// All and Print Selected checked page by page on the CUPS PDF queue with
// pdfinfo and pdftoppm, thumbnail zoom, and the component opening the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "imaging/core/iebitmap.h"
#include "imaging/dialogs/ieprnform3.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemview.h"
#include "platform/gui/Printers.h"
#include "tests/imaging/multi/MViewTestEnv.h"
#include "tests/platform/PrintedJobs.h"

namespace {

// Each colour's position in this array is the number that PageColours reports for a page.
// ThreeImages appends the images in this order, so the expected vectors {0, 1, 2} and {2, 0}
// depend on it.
const QRgb kColours[3] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255)};

// A view of three images: red, green, blue.
std::unique_ptr<TVivezUzMView> ThreeImages()
{
    // The returned view owns the three 60x40 images. The MIO taken from it in each test stays
    // valid only while the view lives.
    auto v = std::make_unique<TVivezUzMView>();
    for (QRgb c : kColours) {
        TIEBitmap b(60, 40, ie24RGB);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c))});
        // AppendImage adds a slot and returns its index, which SetIEBitmap then fills from the
        // local bitmap.
        v->SetIEBitmap(v->AppendImage(), &b);
    }
    return v;
}

// Runs a shell command and returns everything it wrote to stdout. If popen fails, the result is
// empty, and PageColours reads that as zero pages.
std::string Output(const std::string& Command)
{
    std::string out;
    if (FILE* p = popen(Command.c_str(), "r")) {
        char buf[512];
        // Reads in 512-byte chunks until fread returns 0 at the end of the stream.
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The image number (0 red, 1 green, 2 blue) printed on each page of Pdf.
std::vector<int> PageColours(const std::filesystem::path& Pdf, const std::string& Name)
{
    // Takes the count from pdfinfo's "Pages:" line. atoi skips the blanks after the 6-character
    // label, so "Pages:     3" gives 3. A missing line or failed command gives 0 pages and an
    // empty vector.
    const std::string info = Output("pdfinfo '" + Pdf.string() + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    const int pages = at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    std::vector<int> found;
    // The page images go to the temp directory under Name plus the page number. Because Name
    // carries the fixture's pid-based title, concurrent runs don't overwrite each other's files.
    const std::string prefix = (std::filesystem::temp_directory_path() / Name).string();
    for (int p = 1; p <= pages; ++p) {
        const std::string png = prefix + "-" + std::to_string(p);
        // Renders only page p at 20 dpi, which is enough to find flat colour. With -singlefile,
        // pdftoppm writes exactly png + ".png" with no page suffix, which is the file read next.
        Output("pdftoppm -r 20 -singlefile -png -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" +
               Pdf.string() + "' '" + png + "' 2>/dev/null");
        const QImage page(QString::fromStdString(png + ".png"));
        std::filesystem::remove(png + ".png");
        // which stays -1 if no colour is found and becomes -2 if more than one is found; otherwise
        // it is the colour's index. A page showing only blue gives 2, and one with red and green
        // gives -2.
        int which = -1;
        for (int c = 0; c < 3; ++c)
            if (!ColourBox(page, kColours[c]).isNull())
                which = which == -1 ? c : -2;
        found.push_back(which);
    }
    return found;
}

} // namespace

// Each test prints into the CUPS PDF queue and finds its output by file name prefix in folder.
struct PrnForm3 : ::testing::Test {
    static void SetUpTestSuite() { IESetDefaultTranslationWords(); }
    std::string title;
    std::filesystem::path folder = CupsPdfFolder();
    // Returns a predicate that is true for names starting with title + Suffix. rfind(t, 0) == 0 is
    // a prefix test, so Ours("") matches every job of this run.
    std::function<bool(const std::string&)> Ours(const std::string& Suffix)
    {
        const std::string t = title + Suffix;
        return [t](const std::string& Name) { return Name.rfind(t, 0) == 0; };
    }
    void SetUp() override
    {
        // Fails early when CUPS lists no printer, because the form would have nowhere to send the
        // job.
        ASSERT_FALSE(Printer()->Printers().empty())
            << "no printer: CUPS with the PDF queue must run (scripts/cups.sh)";
        // The process id in the title keeps parallel runs from matching each other's PDF files.
        title = std::string("dcprn3") + std::to_string(getpid());
        // Leftover files from an earlier run with the same title are removed here and again in
        // TearDown, so WaitForPrintedJob can only find this run's output.
        RemovePrintedJobs(folder, Ours(""));
    }
    void TearDown() override { RemovePrintedJobs(folder, Ours("")); }
};

TEST_F(PrnForm3, PrintAllAndPrintSelectedGivePagesInOrder)
{
    auto view = ThreeImages();
    TVivezUzMIO& mio = *view->GetVivezUzMIO();
    {
        // The job title given here is what Ours("all") later looks for in the PDF folder.
        TfiePrnForm3 form(mio, msEnglish, title + "all", false);
        form.show();
        ASSERT_EQ(form.VivezUzMView1->GetImageCount(), 3);
        EXPECT_EQ(form.VivezUzMView1->GetImageTopText(1)->Caption(), "Image 2");
        EXPECT_EQ(form.VivezUzMView1->SelectedImage(), 0);
        EXPECT_EQ(form.ComboBox1->currentIndex(), 1);  // fit to page
        EXPECT_EQ(form.ComboBox2->currentText().toStdString(), "Print All");
        // Clicking SpeedButton11 sends the job. The form is destroyed at the closing brace, before
        // any output is awaited.
        form.SpeedButton11->click();
    }
    {
        TfiePrnForm3 form(mio, msEnglish, title + "sel", false);
        form.show();
        // Image 2 is selected first and image 0 added to it. The expected pages {2, 0} show that
        // printing follows selection order, not index order.
        form.VivezUzMView1->SetSelectedItem(2);
        form.VivezUzMView1->AddingToSelection = true;
        form.VivezUzMView1->SetSelectedItem(0);
        form.VivezUzMView1->AddingToSelection = false;
        form.ComboBox2->setCurrentIndex(1);
        EXPECT_EQ(form.ComboBox2->currentText().toStdString(), "Print Selected");
        form.SpeedButton11->click();
    }
    // Waits up to 60 s for a matching PDF. Pause(10) between polls lets the application keep
    // processing events.
    const auto all = WaitForPrintedJob(folder, Ours("all"), 60000, [] { Pause(10); });
    ASSERT_FALSE(all.empty()) << "no job in " << folder << " within a minute";
    EXPECT_EQ(PageColours(all, title + "all"), (std::vector<int>{0, 1, 2}));
    const auto selected = WaitForPrintedJob(folder, Ours("sel"), 60000, [] { Pause(10); });
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(PageColours(selected, title + "sel"), (std::vector<int>{2, 0}));
}

TEST_F(PrnForm3, ZoomAndTheComponentOpeningTheForm)
{
    auto view = ThreeImages();
    TVivezUzMIO& mio = *view->GetVivezUzMIO();
    bool opened = false;
    int32_t zoomed = 0, floor = 0;
    QTimer poll;
    // DoPrintPreviewDialog blocks in a modal loop, so this 20 ms timer does the work inside it. It
    // acts once the active modal widget is the form, then stops so it runs only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = dynamic_cast<TfiePrnForm3*>(QApplication::activeModalWidget());
        if (!form)
            return;
        poll.stop();
        opened = form->windowTitle() == "Pages";
        const int32_t w = form->VivezUzMView1->ThumbWidth();
        // One Add1 followed by one Delete1 is expected to leave the thumbnails 40 pixels wider
        // than before, so the two steps don't cancel each other.
        form->Add1->trigger();
        form->Delete1->trigger();
        zoomed = form->VivezUzMView1->ThumbWidth() - w;
        // Thirty more Delete1 steps drive the thumbnails to their lower limit. Their smaller side
        // is expected to end between 10 and 19 pixels.
        for (int i = 0; i < 30; ++i)
            form->Delete1->trigger();
        floor = std::min(form->VivezUzMView1->ThumbWidth(), form->VivezUzMView1->ThumbHeight());
        // Closing through SpeedButton12 ends the modal loop. DoPrintPreviewDialog is then expected
        // to return true.
        form->SpeedButton12->click();
    });
    poll.start(20);
    mio.ResetPrinterOnPreview = false;
    EXPECT_TRUE(mio.DoPrintPreviewDialog(title, false, "Pages"));
    EXPECT_TRUE(opened);
    EXPECT_EQ(zoomed, 40);
    EXPECT_GE(floor, 10);
    EXPECT_LT(floor, 20);
}
