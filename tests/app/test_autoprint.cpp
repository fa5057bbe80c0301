// The automatic print's job: the options' size and position on the page.
#include "app/AutoPrint.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/gui/Printers.h"

#include <QImage>
#include <QPageLayout>
#include <QPrinter>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// AutoPrintSize maps the stored size option 0 to 3, in order, onto the component's size modes, and
// any value outside that range, above or below, falls back to the normal size.
TEST(AutoPrint, SizeModes)
{
    EXPECT_EQ(AutoPrintSize(0), iesNORMAL);
    EXPECT_EQ(AutoPrintSize(1), iesFITTOPAGE);
    EXPECT_EQ(AutoPrintSize(2), iesFITTOPAGESTRETCH);
    EXPECT_EQ(AutoPrintSize(3), iesSPECIFIEDSIZE);
    EXPECT_EQ(AutoPrintSize(4), iesNORMAL);
    EXPECT_EQ(AutoPrintSize(-1), iesNORMAL);
}

// The bounding box of the pure red pixels of a rendered page.
QRect RedBox(const QImage& Page)
{
    // The box starts empty and grows by uniting 1x1 rectangles, so a page with no red pixel gives
    // an empty rectangle and the first red pixel found sets the box.
    QRect box;
    for (int y = 0; y < Page.height(); ++y)
        for (int x = 0; x < Page.width(); ++x) {
            const QRgb p = Page.pixel(x, y);
            // The loose thresholds count near-red pixels of the rasterised page as red, while the
            // white paper and anything else stays out.
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60)
                box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

TEST(AutoPrint, SpecifiedSizeIsInHundredthsOfAnInch)
{
    TVivezUzIO io;
    TIEBitmap& b = *io.IEBitmap();
    b.Allocate(20, 10, ie24RGB);
    for (int32_t y = 0; y < 10; ++y) {
        // The bytes of each 3-byte pixel are written so that the last one is 255, and the red box
        // found on the printed page confirms that every pixel comes out pure red.
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t x = 0; x < 20; ++x) {
            row[3 * x] = 0;
            row[3 * x + 1] = 0;
            row[3 * x + 2] = 255;
        }
    }
    // The process id in the base name keeps runs that happen at the same time from overwriting
    // each other's PDF and PNG.
    const std::string base = std::filesystem::temp_directory_path() / ("dc-autoprint-" + std::to_string(getpid()));
    struct Case {
        int v, h;
        double x, y; // inches inside the printable area
    };
    // 300 x 150 hundredths: 3 x 1.5 inches.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{2, 2, -1, -1}, Case{1, 1, -2, -2}}) {
        TPrinter printer;
        printer.OutputFileName = base + ".pdf";
        TAutoPrintSettings s;
        s.Size = 3;
        s.ImageWidth = 300;
        s.ImageHeight = 150;
        // The position codes 0, 1 and 2 pair with the expected offsets 0, -2 and -1: 0 puts the
        // image at the top-left of the printable area, 1 centres it and 2 puts it against the far
        // side.
        s.VerticalPos = c.v;
        s.HorizontalPos = c.h;
        s.JobName = "/tmp/Capture Desktop-1.png";
        AutoPrintIO(io, s, &printer);
        const QRectF area = printer.Handle()->pageLayout().paintRect(QPageLayout::Inch);
        // At 40 dots per inch one inch is 40 pixels, so the 3 x 1.5 inch image should cover 120 x
        // 60 pixels, and -singlefile writes base.png with no page suffix.
        ASSERT_EQ(std::system(("pdftoppm -r 40 -singlefile -png '" + base + ".pdf' '" + base + "'").c_str()), 0);
        const QImage page(QString::fromStdString(base + ".png"));
        ASSERT_FALSE(page.isNull());
        // Negative positions stand for "against the far side" (-1) or centred (-2).
        auto place = [](double p, double room, double size) {
            // Worked for a printable width W: code -1 gives W - 3 and code -2 gives (W - 3) / 2,
            // both measured from the area's left edge.
            return p >= 0 ? p : p == -1 ? room - size : (room - size) / 2;
        };
        const double x = area.left() + place(c.x, area.width(), 3.0);
        const double y = area.top() + place(c.y, area.height(), 1.5);
        const QRect box = RedBox(page);
        // The 2-pixel tolerance, one twentieth of an inch, absorbs the rounding of rasterisation.
        EXPECT_NEAR(box.left(), x * 40, 2) << c.h;
        EXPECT_NEAR(box.top(), y * 40, 2) << c.v;
        EXPECT_NEAR(box.width(), 3.0 * 40, 2);
        EXPECT_NEAR(box.height(), 1.5 * 40, 2);
    }
    std::filesystem::remove(base + ".pdf");
    std::filesystem::remove(base + ".png");

    TPrinter printer;
    TAutoPrintSettings s;
    // A printer index past the end of the list must raise EPrinter and leave no print job running.
    s.PrinterIndex = static_cast<int>(printer.Printers().size()) + 3;
    EXPECT_THROW(AutoPrintIO(io, s, &printer), EPrinter);
    EXPECT_FALSE(printer.Printing());
}

} // namespace
