// The histogram control offscreen: what its back buffer shows for a known
// image, the ramp under the plot, the labels' plot offset and detaching.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/iehistogrambox.h"

namespace {

// A gray image of level 10 with a single pixel of level 200.
struct Fixture {
    TIEBitmap image{100, 100, ie24RGB};
    std::unique_ptr<TVivezUzProc> proc = std::make_unique<TVivezUzProc>();
    QWidget parent;
    THistogramBox* box = new THistogramBox(&parent);
    Fixture(int w, int h, THistogramLabels labels = 0, bool compBar = false)
    {
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                image.SetPixels_ie24RGB(x, y, TRGB{10, 10, 10});
        image.SetPixels_ie24RGB(50, 50, TRGB{200, 200, 200});
        proc->SetAttachedIEBitmap(&image);
        QFont f = box->font();
        f.setPixelSize(11);
        box->setFont(f);
        box->SetLabels(labels);
        box->SetCompBar(compBar);
        box->resize(w, h);
        parent.resize(w + 20, h + 20);
        parent.show();  // a hidden widget gets its resize event only when shown
        QApplication::processEvents();
        box->SetAttachedVivezUzProc(proc.get());
        box->Update();
    }
    QRgb At(int x, int y) const { return box->BackBitmap().pixel(x, y); }
    // Height of the run of `colour` ending at the bottom row `bottom` of column x.
    int BarHeight(int x, int bottom, QRgb colour) const
    {
        int h = 0;
        while (bottom - h >= 0 && At(x, bottom - h) == colour)
            ++h;
        return h;
    }
    bool OnlyBackground() const
    {
        for (int y = 0; y < box->BackBitmap().height(); ++y)
            for (int x = 0; x < box->BackBitmap().width(); ++x)
                if (At(x, y) != qRgb(255, 255, 255))
                    return false;
        return true;
    }
};

const QRgb kBlack = qRgb(0, 0, 0), kWhite = qRgb(255, 255, 255);

}  // namespace

TEST(HistogramBox, BackgroundOnlyWithoutComponentKindsOrUpdate)
{
    THistogramBox bare;
    EXPECT_EQ(bare.width(), 256);
    EXPECT_EQ(bare.height(), 105);
    EXPECT_EQ(bare.BackBitmap().size(), QSize(256, 105));
    EXPECT_EQ(bare.BackBitmap().pixel(10, 104), kWhite);

    Fixture f(256, 100);
    EXPECT_FALSE(f.OnlyBackground());
    // Attaching alone draws nothing until the owner asks.
    THistogramBox later(&f.parent);
    later.SetAttachedVivezUzProc(f.proc.get());
    EXPECT_EQ(later.BackBitmap().pixel(10, 104), kWhite);

    f.box->SetHistogramKind(0);
    EXPECT_TRUE(f.OnlyBackground());
}

TEST(HistogramBox, BarsOneLevelPerColumnAndAtLeastOnePixel)
{
    Fixture f(256, 100);
    EXPECT_EQ(f.box->PlotLeft(), 0);  // no labels: the plot fills the control
    for (int x = 0; x < 256; ++x) {
        SCOPED_TRACE(x);
        const int expected = x == 10 ? 100 : x == 200 ? 1 : 0;
        EXPECT_EQ(f.BarHeight(x, 99, kBlack), expected);
    }
    f.box->SetGrayColor(0x00FF00);
    f.box->Update();
    EXPECT_EQ(f.At(200, 99), qRgb(0, 255, 0));
}

TEST(HistogramBox, WiderPlotRepeatsLevelsAndKindsTakeTheirPens)
{
    Fixture f(512, 50);
    f.box->SetHistogramKind(hkRed | hkBlue);
    // Red is drawn first, then blue over it at the same height.
    EXPECT_EQ(f.BarHeight(20, 49, qRgb(0, 0, 255)), 50);
    EXPECT_EQ(f.BarHeight(21, 49, qRgb(0, 0, 255)), 50);
    EXPECT_EQ(f.BarHeight(22, 49, qRgb(0, 0, 255)), 0);
    EXPECT_EQ(f.BarHeight(400, 49, qRgb(0, 0, 255)), 1);
    EXPECT_EQ(f.BarHeight(401, 49, qRgb(0, 0, 255)), 1);

    f.box->SetHistogramKind(hkGreen);
    EXPECT_EQ(f.BarHeight(20, 49, qRgb(0, 128, 0)), 50);
}

TEST(HistogramBox, LinesReachTheTopAtTheFullestLevel)
{
    Fixture f(256, 100);
    f.box->SetHistogramStyle(hsLines);
    EXPECT_EQ(f.At(10, 0), kBlack);
    EXPECT_EQ(f.At(10, 99), kBlack);  // the polyline climbs from the bottom
    EXPECT_EQ(f.At(128, 50), kWhite);
}

TEST(HistogramBox, RampUnderThePlotShiftsTheBars)
{
    Fixture f(300, 100, 0, true);
    const int lh = 13;  // truncated(11 * 1.2)
    const int r = 100 - (lh + 2);
    for (int x : {0, 1, 150, 298, 299}) {
        SCOPED_TRACE(x);
        const int level = int(std::nearbyint(x / 300.0 * 256)) & 0xFF;
        EXPECT_EQ(f.At(x, 99), qRgb(level, level, level));
        EXPECT_EQ(f.At(x, 100 - lh), qRgb(level, level, level));
        EXPECT_EQ(f.At(x, 100 - lh - 1), kWhite);
    }
    // Level 10 is column 12 (trunc(x / 300 * 256)): a full-height bar above the ramp.
    EXPECT_EQ(f.BarHeight(12, r - 1, kBlack), r);

    f.box->SetHistogramKind(hkRed);
    EXPECT_EQ(f.At(150, 99), qRgb(128, 0, 0));
    f.box->SetHistogramKind(hkGreen | hkBlue);
    EXPECT_EQ(f.At(150, 99), qRgb(0, 128, 128));
}

TEST(HistogramBox, LabelsOffsetThePlotAndDrawTheAxes)
{
    Fixture f(300, 120, hlVertical | hlHorizontal);
    f.box->move(7, 0);
    f.box->Update();
    const int s = f.box->PlotLeft() - 7;
    EXPECT_GT(s, 2);
    const QRgb ink = f.box->palette().color(QPalette::WindowText).rgb();
    // The vertical axis runs down column s - 1 from the top.
    EXPECT_EQ(f.At(s - 1, 0), ink);
    EXPECT_EQ(f.At(s - 1, 40), ink);
    // Columns left of the axis hold text only: no bar.
    int axisRow = 0;
    while (axisRow < 120 && f.At(s + 100, axisRow) != ink)
        ++axisRow;
    ASSERT_LT(axisRow, 120);
    EXPECT_EQ(f.At(s + f.box->width() - s - 1, axisRow), ink);
    EXPECT_EQ(f.At(s + 100, axisRow - 1), kWhite);
}

TEST(HistogramBox, RemovingTheComponentDetachesIt)
{
    Fixture f(256, 100);
    f.proc.reset();
    EXPECT_EQ(f.box->AttachedVivezUzProc(), nullptr);
    f.box->Update();
    EXPECT_TRUE(f.OnlyBackground());
}

TEST(HistogramBox, ResizeKeepsTheBufferAtTheControlSize)
{
    Fixture f(256, 100);
    f.box->resize(64, 30);
    QApplication::processEvents();
    EXPECT_EQ(f.box->BackBitmap().size(), QSize(64, 30));
    // Four levels a column: level 10 falls between columns, level 200 is column 50.
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(f.BarHeight(x, 29, kBlack), x == 50 ? 1 : 0) << x;
}
