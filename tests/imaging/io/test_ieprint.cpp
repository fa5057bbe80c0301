// Printing: the page layout, drawing on a page and a canvas, the page preview,
// the print-preview settings record, and a job through the CUPS PDF queue.
#include "imaging/core/iebitmap.h"
#include "imaging/io/ieprint.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "platform/gui/Printers.h"
#include "tests/platform/PrintedJobs.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace {

// A w x h 24-bit image: the left half red, the right half blue.
void FillHalves(TIEBitmap& b, int32_t w, int32_t h)
{
    // Bytes go blue, green, red in each row, so red sits at offset 2.
    b.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            // For an odd w the middle column falls in the blue half. For w = 80, columns 0 to 39
            // are red.
            const bool red = x < w / 2;
            row[3 * x + 0] = red ? 0 : 255; // blue, green, red
            row[3 * x + 1] = 0;
            row[3 * x + 2] = red ? 255 : 0;
        }
    }
}

// QRect's right() and bottom() are inclusive, so +1 gives the exclusive edge the expected values
// use. Slack is the allowed difference in pixels. A failed ASSERT leaves only this helper.
void ExpectBox(const QRect& Box, double Left, double Top, double Right, double Bottom, int Slack = 2)
{
    ASSERT_FALSE(Box.isNull());
    EXPECT_NEAR(Box.left(), Left, Slack);
    EXPECT_NEAR(Box.top(), Top, Slack);
    EXPECT_NEAR(Box.right() + 1, Right, Slack);
    EXPECT_NEAR(Box.bottom() + 1, Bottom, Slack);
}

TEST(PrintLayout, Table)
{
    struct Case {
        const char* what;
        int32_t iw, ih, idpi, ddpi;
        double pw, ph, ml, mt, mr, mb;
        TIEVerticalPos v;
        TIEHorizontalPos h;
        TIESize size;
        double sw, sh;
        bool prints;
        double x = 0, y = 0, w = 0, hh = 0;
    };
    // Sizes and positions are in inches. In the first case, 300 px at 300 DPI is 1 inch; the area
    // inside 1-inch margins is 6.5 x 9, so centring gives x = 1 + (6.5 - 1) / 2 = 3.75 and y = 1 +
    // (9 - 1) / 2 = 5. In the overflow case, 3000 px at 100 DPI is 30 inches, so x = 1 + (6.5 -
    // 30) / 2 = -10.75. Margins of 4.25 + 4.25 leave a zero width, which is already refused.
    const Case cases[] = {
        {"natural size, centred", 300, 300, 300, 600, 8.5, 11, 1, 1, 1, 1, ievpCENTER, iehpCENTER, iesNORMAL, 0, 0,
         true, 3.75, 5.0, 1, 1},
        {"fit to page enlarges", 300, 300, 300, 600, 8.5, 11, 1, 1, 1, 1, ievpCENTER, iehpCENTER, iesFITTOPAGE, 0,
         0, true, 1.0, 2.25, 6.5, 6.5},
        {"DPI 1 is the device's", 600, 300, 1, 600, 8.5, 11, 0, 0, 0, 0, ievpTOP, iehpLEFT, iesNORMAL, 0, 0, true,
         0, 0, 1, 0.5},
        {"DPI 0 is the device's", 600, 300, 0, 300, 8.5, 11, 0, 0, 0, 0, ievpBOTTOM, iehpRIGHT, iesNORMAL, 0, 0,
         true, 6.5, 10, 2, 1},
        {"stretch fills the area", 10, 300, 72, 300, 8.5, 11, 0.5, 1, 1, 0.5, ievpTOP, iehpLEFT,
         iesFITTOPAGESTRETCH, 0, 0, true, 0.5, 1, 7, 9.5},
        {"specified size, bottom right", 10, 10, 72, 300, 8.5, 11, 1, 1, 1, 1, ievpBOTTOM, iehpRIGHT,
         iesSPECIFIEDSIZE, 2, 3, true, 5.5, 7, 2, 3},
        {"larger than the area overflows both sides", 3000, 300, 100, 300, 8.5, 11, 1, 1, 1, 1, ievpTOP,
         iehpCENTER, iesNORMAL, 0, 0, true, -10.75, 1, 30, 3},
        {"no image", 0, 0, 300, 600, 8.5, 11, 1, 1, 1, 1, ievpCENTER, iehpCENTER, iesFITTOPAGE, 0, 0, false},
        {"no height", 10, 0, 300, 600, 8.5, 11, 1, 1, 1, 1, ievpCENTER, iehpCENTER, iesNORMAL, 0, 0, false},
        {"margins wider than the page", 300, 300, 300, 600, 8.5, 11, 5, 1, 5, 1, ievpCENTER, iehpCENTER,
         iesFITTOPAGE, 0, 0, false},
        {"margins taller than the page", 300, 300, 300, 600, 8.5, 11, 1, 6, 1, 6, ievpCENTER, iehpCENTER,
         iesNORMAL, 0, 0, false},
        {"margins meeting", 300, 300, 300, 600, 8.5, 11, 4.25, 1, 4.25, 1, ievpCENTER, iehpCENTER, iesNORMAL, 0, 0,
         false},
        {"no device resolution", 300, 300, 300, 0, 8.5, 11, 1, 1, 1, 1, ievpCENTER, iehpCENTER, iesFITTOPAGE, 0, 0,
         false},
        {"specified size of nothing", 10, 10, 72, 300, 8.5, 11, 1, 1, 1, 1, ievpTOP, iehpLEFT, iesSPECIFIEDSIZE, 0,
         3, false},
        {"specified size not set", 10, 10, 72, 300, 8.5, 11, 1, 1, 1, 1, ievpTOP, iehpLEFT, iesSPECIFIEDSIZE, -1,
         -1, false},
    };
    for (const Case& c : cases) {
        TIEPrintPlacement p;
        // One resolution serves for both axes of the image and of the device.
        const bool prints = IEPrintLayout(c.iw, c.ih, c.idpi, c.idpi, c.ddpi, c.ddpi, c.pw, c.ph, c.ml, c.mt, c.mr,
                                          c.mb, c.v, c.h, c.size, c.sw, c.sh, p);
        ASSERT_EQ(prints, c.prints) << c.what;
        if (!prints)
            continue;
        EXPECT_DOUBLE_EQ(p.X, c.x) << c.what;
        EXPECT_DOUBLE_EQ(p.Y, c.y) << c.what;
        EXPECT_DOUBLE_EQ(p.Width, c.w) << c.what;
        EXPECT_DOUBLE_EQ(p.Height, c.hh) << c.what;
    }
}

// A white page of 8.5 x 11 inches at 40 dots per inch.
QImage Page()
{
    // 8.5 x 11 inches at 40 dots per inch is 340 x 440 pixels. The page also carries 40 DPI in
    // dots per metre, which the pixel boxes in the tests below assume.
    QImage page(340, 440, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(qRound(40 / 0.0254));
    page.setDotsPerMeterY(qRound(40 / 0.0254));
    return page;
}

TEST(PrintImage, PlacesTheImageOnThePage)
{
    TVivezUzIO io;
    FillHalves(*io.IEBitmap(), 80, 40);
    io.Params().DPIX = 40;
    io.Params().DPIY = 40;
    QImage page = Page();
    {
        QPainter painter(&page);
        // 2 x 1 inches at its own resolution, bottom right inside 1-inch margins.
        io.PrintImage(&painter, 1, 1, 1, 1, ievpBOTTOM, iehpRIGHT, iesNORMAL, 0, 0, 1.0);
    }
    // The image is 80 x 40 at 40 DPI, which is 2 x 1 inches. Bottom right inside 1-inch margins
    // puts it from 5.5 to 7.5 inches across and 9 to 10 inches down. The red half ends at 6.5
    // inches, 260 pixels, with no slack.
    ExpectBox(ColourBox(page, qRgb(255, 0, 0)), 5.5 * 40, 9 * 40, 6.5 * 40, 10 * 40, 0);
    ExpectBox(ColourBox(page, qRgb(0, 0, 255)), 6.5 * 40, 9 * 40, 7.5 * 40, 10 * 40, 0);
}

TEST(PrintImage, EmptyImageAndNoRoomPrintNothing)
{
    TVivezUzIO io;
    io.IEBitmap()->Allocate(0, 0, ie24RGB);
    QImage page = Page();
    // A QImage copy shares its data until written, so blank keeps the untouched white page.
    const QImage blank = page;
    {
        QPainter painter(&page);
        for (TIESize size : {iesNORMAL, iesFITTOPAGE, iesFITTOPAGESTRETCH, iesSPECIFIEDSIZE})
            io.PrintImage(&painter, 0, 0, 0, 0, ievpCENTER, iehpCENTER, size, 1, 1, 1.0);
        io.PrintImagePos(&painter, 1, 1, 2, 2, 1.0);
        FillHalves(*io.IEBitmap(), 8, 8);
        // Side margins of 5 + 5 exceed the 8.5-inch width, and below, 6 + 6 exceed the 11-inch
        // height, so the 8 x 8 image finds no room.
        io.PrintImage(&painter, 5, 1, 5, 1, ievpCENTER, iehpCENTER, iesFITTOPAGE, 0, 0, 1.0);
        io.PrintImage(&painter, 1, 6, 1, 6, ievpCENTER, iehpCENTER, iesFITTOPAGESTRETCH, 0, 0, 1.0);
    }
    EXPECT_EQ(page, blank);
}

TEST(PrintImage, ReducedImagesAreFilteredEnlargedOnesNot)
{
    // A one-pixel checkerboard: any filter makes greys, a plain copy never.
    TVivezUzIO io;
    TIEBitmap& b = *io.IEBitmap();
    b.Allocate(64, 64, ie24RGB);
    for (int32_t y = 0; y < 64; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t x = 0; x < 64 * 3; ++x)
            row[x] = ((x / 3 + y) % 2) ? 255 : 0;
    }
    // Counts bytes that are neither 0 nor 255 in the top-left w x h pixels of a 24-bit bitmap.
    auto greys = [](TBitmap& bmp, int32_t w, int32_t h) {
        int n = 0;
        for (int32_t y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(bmp.ScanLine(y));
            for (int32_t x = 0; x < w * 3; ++x)
                n += row[x] != 0 && row[x] != 255;
        }
        return n;
    };
    io.PrintResampleFilter = rfFastLinear;
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(128, 128);
    // 1.28 inches at 100 DPI is 128 pixels, twice the 64-pixel image, and it comes out with no
    // greys even under rfFastLinear.
    io.PrintImagePosEx(target.Canvas(), 100, 100, 0, 0, 1.28, 1.28, 1.0); // enlarged twice
    EXPECT_EQ(greys(target, 128, 128), 0);
    // 0.5 inch is 50 pixels, a reduction from 64, which the filter turns into greys.
    io.PrintImagePosEx(target.Canvas(), 100, 100, 0, 0, 0.5, 0.5, 1.0); // reduced
    EXPECT_GT(greys(target, 50, 50), 100);
    io.PrintResampleFilter = rfNone;
    target.SetSize(1, 1);
    target.SetSize(50, 50);
    io.PrintImagePosEx(target.Canvas(), 100, 100, 0, 0, 0.5, 0.5, 1.0);
    EXPECT_EQ(greys(target, 50, 50), 0);
}

TEST(PreviewPrintImage, ScaleAndPage)
{
    EXPECT_DOUBLE_EQ(IEPreviewScale(405, 605, 4000, 6000), 0.1);
    EXPECT_DOUBLE_EQ(IEPreviewScale(405, 10005, 4000, 6000), 0.1);
    // The margin above 400 x 600 decides the result: 405 x 605 gives exactly 0.1 for 4000 x 6000,
    // one pixel less in width drops it to 0.09, and a width of 5 gives 0.
    EXPECT_DOUBLE_EQ(IEPreviewScale(404, 605, 4000, 6000), 0.09); // whole percentages
    EXPECT_DOUBLE_EQ(IEPreviewScale(5, 605, 4000, 6000), 0);
    // A zero page width yields 0 rather than a division by zero.
    EXPECT_DOUBLE_EQ(IEPreviewScale(405, 605, 0, 6000), 0);

    TPrinter printer;
    printer.OutputFileName = "/dev/null"; // a PDF page: no queue needed
    const int32_t pw = printer.GetDeviceCaps(HORZRES), ph = printer.GetDeviceCaps(VERTRES);
    ASSERT_GT(pw, 0);
    TVivezUzIO io;
    FillHalves(*io.IEBitmap(), 8, 4);
    TBitmap preview;
    io.PreviewPrintImage(&preview, 205, 305, &printer, 0.5, 0.5, 0.5, 0.5, ievpCENTER, iehpCENTER, iesFITTOPAGE, 0,
                         0, 1.0);
    const double s = IEPreviewScale(205, 305, pw, ph);
    // The preview bitmap takes the page's size times the same scale IEPreviewScale returns for 205
    // x 305.
    EXPECT_EQ(preview.Width(), static_cast<int32_t>(pw * s));
    EXPECT_EQ(preview.Height(), static_cast<int32_t>(ph * s));
    EXPECT_LE(preview.Width(), 200);
    // The image fills the width between the margins, centred down the page.
    const TColor red = preview.Canvas()->Pixels(preview.Width() / 4, preview.Height() / 2);
    const TColor blue = preview.Canvas()->Pixels(preview.Width() * 3 / 4, preview.Height() / 2);
    // TColor keeps red in the low byte: red reads 0x0000ff and blue 0xff0000.
    EXPECT_EQ(red & 0xffffff, 0x0000ff);
    EXPECT_EQ(blue & 0xffffff, 0xff0000);
    // The 8 x 4 image fitted to the width is half as tall as it is wide, so the top of the centred
    // page stays white.
    EXPECT_EQ(preview.Canvas()->Pixels(preview.Width() / 2, 2) & 0xffffff, 0xffffff);

    // A preview too small for a resolution still gets one, and no division by 0.
    TBitmap tiny;
    io.PreviewPrintImage(&tiny, 7, 7, &printer, 0, 0, 0, 0, ievpCENTER, iehpCENTER, iesFITTOPAGE, 0, 0, 1.0);
    EXPECT_GE(tiny.Width(), 1);
}

TEST(PrintPreviewParams, StreamKeysAndDefaults)
{
    TIOPrintPreviewParams p;
    // Keys are matched whatever their case, as "MarginTop" and "size" show.
    EXPECT_EQ(p.GetProperty("MarginTop"), "1");
    EXPECT_EQ(p.GetProperty("POSITION"), "4");
    EXPECT_EQ(p.GetProperty("size"), "1");
    EXPECT_EQ(p.GetProperty("WIDTH"), "-1");
    EXPECT_EQ(p.GetProperty("NOSUCHKEY"), "");
    // A tab inside the key is ignored, and a decimal comma is accepted: "0,5" reads as 0.5.
    p.SetProperty("MARGIN\tLEFT", "0,5");
    p.SetProperty("marginright", "2.25");
    p.SetProperty("POSITION", "8");
    // Values that do not parse leave the first enumerator or zero, and an unknown key changes
    // nothing.
    p.SetProperty("SIZE", "x");
    p.SetProperty("HEIGHT", "abc");
    p.SetProperty("NOSUCHKEY", "7");
    EXPECT_DOUBLE_EQ(p.MarginLeft, 0.5);
    EXPECT_DOUBLE_EQ(p.MarginRight, 2.25);
    EXPECT_EQ(p.Position, TIOPrintPreviewPosition::ppBottomRight);
    EXPECT_EQ(p.Size, TIOPrintPreviewSize::psNormal);
    EXPECT_DOUBLE_EQ(p.Height, 0);
    // 8 is ppBottomRight, and 9, one past the range, falls back to ppTopLeft.
    p.SetProperty("POSITION", "9");
    EXPECT_EQ(p.Position, TIOPrintPreviewPosition::ppTopLeft);

    TIOPrintPreviewParams q;
    q.Position = TIOPrintPreviewPosition::ppBottom;
    q.Size = TIOPrintPreviewSize::psSpecifiedSize;
    q.Gamma = 2.0;
    TStringStream s;
    q.SaveToStream(s);
    const std::string& d = s.DataString();
    // The record is 58 bytes: four 8-byte margins (0 to 31), the position byte at 32, the size
    // byte at 33, width and height doubles at 34 to 49, and gamma at 50 to 57.
    ASSERT_EQ(d.size(), 58u);
    const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}; // 1.0, little-endian
    EXPECT_EQ(std::memcmp(d.data(), one, 8), 0);
    // ppBottom is stored as ordinal 7 and psSpecifiedSize as 3.
    EXPECT_EQ(uint8_t(d[32]), 7);
    EXPECT_EQ(uint8_t(d[33]), 3);
    const uint8_t two[8] = {0, 0, 0, 0, 0, 0, 0, 0x40};
    EXPECT_EQ(std::memcmp(d.data() + 50, two, 8), 0);

    TIOPrintPreviewParams r;
    s.Seek(0, soBeginning);
    r.LoadFromStream(s);
    EXPECT_EQ(r.Position, q.Position);
    EXPECT_EQ(r.Size, q.Size);
    EXPECT_DOUBLE_EQ(r.Gamma, 2.0);
    // The default width of -1, which marks no size given, survives the round trip.
    EXPECT_DOUBLE_EQ(r.Width, -1.0);

    // Ordinals outside their range read as the first value; a short stream fails.
    std::string bad = d;
    bad[32] = char(200);
    bad[33] = char(4);
    TStringStream b(bad);
    r.LoadFromStream(b);
    EXPECT_EQ(r.Position, TIOPrintPreviewPosition::ppTopLeft);
    EXPECT_EQ(r.Size, TIOPrintPreviewSize::psNormal);
    // 57 bytes, one short of the record, raise EReadError.
    TStringStream shortStream(d.substr(0, 57));
    EXPECT_THROW(r.LoadFromStream(shortStream), EReadError);

    // The process id in the name keeps parallel runs from sharing one file.
    const std::string file = std::filesystem::temp_directory_path() / ("dc-ppp-" + std::to_string(getpid()));
    q.SaveToFile(file);
    EXPECT_EQ(std::filesystem::file_size(file), 58u);
    TIOPrintPreviewParams f;
    f.LoadFromFile(file);
    EXPECT_EQ(f.Position, TIOPrintPreviewPosition::ppBottom);
    std::filesystem::remove(file);
}

// --- a job through the CUPS PDF queue ------------------------------------------

std::string RunOutput(const std::string& Command)
{
    // Reads the command's whole standard output. If the command cannot be started, the result is
    // an empty string.
    std::string out;
    if (FILE* p = popen(Command.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(PrintCups, JobOnTheDefaultQueueShowsTheImageWherePlaced)
{
    TPrinter printer;
    ASSERT_FALSE(printer.Printers().empty()) << "no printer: CUPS with the PDF queue must run (scripts/cups.sh)";
    // The process id makes the job title unique, so only this run's output files match.
    const std::string title = "dcprint" + std::to_string(getpid());
    printer.Title = title;
    // The queue may never have printed here: its folder comes with the job.
    const std::filesystem::path folder = CupsPdfFolder();
    // A name belongs to this run when it begins with the title: rfind from position 0 only finds a
    // prefix.
    const auto ours = [&](const std::string& Name) { return Name.rfind(title, 0) == 0; };
    // Leftovers from an earlier run with the same title would be found before the new job, so they
    // go first.
    RemovePrintedJobs(folder, ours);

    TVivezUzIO io;
    FillHalves(*io.IEBitmap(), 60, 30);
    printer.BeginDoc();
    // 3 x 1.5 inches, top left inside margins of 1 inch left and top.
    io.PrintImage(printer.Canvas(), 1, 1, 0, 0, ievpTOP, iehpLEFT, iesSPECIFIEDSIZE, 3, 1.5, 1.0);
    printer.EndDoc();
    // The printable area's offset on the sheet, in inches, is needed to place the expected boxes
    // on the rendered page.
    const QRectF area = printer.Handle()->pageLayout().paintRect(QPageLayout::Inch);

    const std::string pdf = WaitForPrintedJob(folder, ours, 60000);
    ASSERT_FALSE(pdf.empty()) << "no job in " << folder << " within a minute";
    QElapsedTimer t;
    t.start();
    // The backend may still be writing it: wait for a whole document.
    std::string info;
    while (t.elapsed() < 60000) {
        info = RunOutput("pdfinfo '" + pdf + "' 2>&1");
        if (std::regex_search(info, std::regex("Pages:\\s+1\\n")))
            break;
        QThread::msleep(200);
    }
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\\n"))) << info;
    const std::string png = std::filesystem::temp_directory_path() / title;
    // At 50 DPI an inch is 50 pixels. -singlefile writes exactly png + ".png", the name read
    // below.
    ASSERT_EQ(std::system(("pdftoppm -r 50 -singlefile -png '" + pdf + "' '" + png + "'").c_str()), 0);
    QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    // Example: with an area left at 0.25 inch, x0 = 1.25 × 50 = 62.5, and red spans 75 pixels from
    // there.
    const double x0 = (area.left() + 1) * 50, y0 = (area.top() + 1) * 50;
    // The renderer may soften the seam between the halves by a pixel or two.
    ExpectBox(ColourBox(page, qRgb(255, 0, 0)), x0, y0, x0 + 1.5 * 50, y0 + 1.5 * 50, 4);
    ExpectBox(ColourBox(page, qRgb(0, 0, 255)), x0 + 1.5 * 50, y0, x0 + 3 * 50, y0 + 1.5 * 50, 4);
    // The two halves together must span the whole 3 x 1.5 inches within the default slack of 2,
    // tighter than each half alone.
    ExpectBox(ColourBox(page, qRgb(255, 0, 0)).united(ColourBox(page, qRgb(0, 0, 255))), x0, y0, x0 + 3 * 50,
              y0 + 1.5 * 50);
    std::filesystem::remove(png + ".png");
    std::filesystem::remove(pdf);
}

} // namespace

TEST(PreviewPrintImage, RecordsOfAnySizeDrawWhatThePageShows)
{
    // Sizes and margins a damaged print-preview record can hold: the page
    // shows the part of the image it holds, and nothing of the placement's
    // size is allocated.
    TPrinter printer;
    printer.OutputFileName = "/dev/null";
    TVivezUzIO io;
    FillHalves(*io.IEBitmap(), 8, 4);
    // NaN margins compare false against everything, so any range check must still leave the page
    // drawn correctly.
    const double nan = std::nan("");
    const struct {
        const char* Name;
        double Left, Right;
        TIESize Size;
        double Width, Height, Gamma;
        TColor Centre;
    } cases[] = {
        {"a page of 1e12 inches, gamma 2.2", 0, 0, iesSPECIFIEDSIZE, 1e12, 1e12, 2.2, 0x0000ff},
        {"a page of 1e12 inches", 0, 0, iesSPECIFIEDSIZE, 1e12, 1e12, 1.0, 0x0000ff},
        {"a gamma whose inverse is infinite", 0, 0, iesSPECIFIEDSIZE, 1e12, 1e12, 1e-320, 0x0000ff},
        {"fitted far to the right", 1e12, -3e12, iesFITTOPAGE, 0, 0, 1.0, 0xffffff},
        {"margins not a number", nan, nan, iesSPECIFIEDSIZE, 1, 1, 1.0, 0xffffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap preview;
        io.PreviewPrintImage(&preview, 205, 305, &printer, c.Left, 0, c.Right, 0, ievpTOP, iehpLEFT, c.Size, c.Width,
                             c.Height, c.Gamma);
        // The preview keeps its normal size whatever the placement, rather than one grown to 1e12
        // inches.
        ASSERT_GT(preview.Width(), 10);
        // At the size of 1e12 inches placed top left, the image's red left half covers the whole
        // page, so the centre is red (0x0000ff).
        EXPECT_EQ(preview.Canvas()->Pixels(preview.Width() / 2, preview.Height() / 2) & 0xffffff, c.Centre);
    }
}
