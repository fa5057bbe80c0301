// The ruler control offscreen: its scale, its labels, its grips and their
// limits, and clicks sent as mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <set>
#include <vector>

#include "imaging/view/ierulerbox.h"
#include "platform/base/Exceptions.h"

namespace {

// Builds a visible ruler with an 11-pixel font, so the ruler height (21) and the label sizes do
// not depend on the machine's default font. processEvents lets the resize reach the widget before
// any check, and every grip index that OnRulerPosChange reports is appended to changes.
struct Ruler {
    TRulerBox box;
    std::vector<int> changes;
    Ruler(int w = 300, int h = 40)
    {
        QFont f = box.font();
        f.setPixelSize(11);
        box.setFont(f);
        box.resize(w, h);
        box.show();
        QApplication::processEvents();
        box.OnRulerPosChange = [this](TRulerBox*, int32_t grip) { changes.push_back(grip); };
    }
    // Columns of row y of the scale that hold the ink colour.
    std::vector<int> InkColumns(int y) const
    {
        // Only pixels exactly in the WindowText colour count, so blended edges of label text are
        // not taken for ink.
        const QRgb ink = box.palette().color(QPalette::WindowText).rgb();
        std::vector<int> xs;
        for (int x = 0; x < box.BackBitmap().width(); ++x)
            if (box.BackBitmap().pixel(x, y) == ink)
                xs.push_back(x);
        return xs;
    }
    // Rows of column x that hold the ink colour.
    std::vector<int> InkRows(int x) const
    {
        const QRgb ink = box.palette().color(QPalette::WindowText).rgb();
        std::vector<int> ys;
        for (int y = 0; y < box.BackBitmap().height(); ++y)
            if (box.BackBitmap().pixel(x, y) == ink)
                ys.push_back(y);
        return ys;
    }
    void Send(QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(x, y), box.mapToGlobal(QPointF(x, y)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&box, &e);
    }
};

}  // namespace

// With ViewPos 15 and DPU 2, a value v lies at pixel (v - 15) x 2. Ticks every 10 units fall 20
// pixels apart from -10 on, and labelled ticks every 40 units fall at 50, 130, 210 and 290.
TEST(RulerBox, ScaleTicksAtTheirPixels)
{
    Ruler r;
    EXPECT_EQ(r.box.GetRulerHeight(), 21);  // trunc(11 x 1.7) + 3
    r.box.SetViewPos(15);
    r.box.SetFrequency(10);
    r.box.SetDPU(2);
    // The nearest labelled values, 0 and 1000, lie at pixels -30 and 1970, both outside the
    // 300-pixel ruler, so row rh - 2 shows only small ticks.
    r.box.SetLabelFreq(1000);  // labelled ticks out of sight
    // Small ticks (5 pixels up from the band's inner edge) at values 10, 20,
    // ... that is at pixels -10, 10, 30, ...
    const int rh = r.box.GetRulerHeight();
    std::vector<int> expected;
    for (int p = 10; p < 300; p += 20)
        expected.push_back(p);
    EXPECT_EQ(r.InkColumns(rh - 2), expected);
    EXPECT_TRUE(r.InkColumns(rh - 6).empty()) << "small ticks are rh / 4 long";

    // Labelled ticks every 40 are twice as long, with their labels above.
    r.box.SetLabelFreq(40);
    EXPECT_EQ(r.InkColumns(rh - 6), (std::vector<int>{50, 130, 210, 290}));
    std::set<int> text;
    // Rows above rh - 11 lie clear of the longer labelled ticks, so any ink there is label text,
    // and it must lie within 12 pixels of one of the four labelled ticks.
    for (int y = 0; y < rh - 11; ++y)
        for (int x : r.InkColumns(y))
            text.insert(x);
    ASSERT_FALSE(text.empty());
    for (int x : text)
        EXPECT_TRUE(std::abs(x - 50) < 12 || std::abs(x - 130) < 12 || std::abs(x - 210) < 12 ||
                    std::abs(x - 290) < 12)
            << "label ink at " << x << " is not over a labelled tick";
}

TEST(RulerBox, VerticalScalesOnEitherSide)
{
    // The same scale down the left edge (labels turned a quarter left) and
    // down the right edge (a quarter right): ticks at the same rows.
    for (TGripsDir dir : {gdUp, gdDown}) {
        SCOPED_TRACE(int(dir));
        Ruler r(40, 300);
        r.box.SetRulerDir(rdVertical);
        r.box.SetGripsDir(dir);
        r.box.SetViewPos(15);
        r.box.SetDPU(2);
        r.box.SetLabelFreq(40);
        const int rh = r.box.GetRulerHeight();
        // For gdUp the small and the labelled ticks are sampled at columns 19 and 15. For gdDown,
        // with the band against the right edge of the 40-pixel box, they are sampled at columns 21
        // and 25.
        const int smallTick = dir == gdUp ? rh - 2 : 40 - rh + 2;
        const int longTick = dir == gdUp ? rh - 6 : 40 - rh + 6;
        std::vector<int> small;
        for (int p = 10; p < 300; p += 20)
            small.push_back(p);
        EXPECT_EQ(r.InkRows(smallTick), small);
        EXPECT_EQ(r.InkRows(longTick), (std::vector<int>{50, 130, 210, 290}));
        // Label ink lies in the band's outer part, beside the labelled ticks.
        const int outer = dir == gdUp ? 2 : 40 - 3;
        // Column 2, or 37 for gdDown, lies in the label part of the band away from every tick, so
        // all ink found there must be near a labelled row.
        EXPECT_FALSE(r.InkRows(outer).empty()) << "no labels drawn";
        for (int y : r.InkRows(outer))
            EXPECT_TRUE(std::abs(y - 50) < 12 || std::abs(y - 130) < 12 || std::abs(y - 210) < 12 ||
                        std::abs(y - 290) < 12)
                << "label ink at row " << y;
    }
}

// Hex labels keep the sign and drop the fraction, so 255.9 gives FF and not 100. Decimal labels
// switch to exponent form for 0.00001 and 1e20, with a three-digit exponent that carries a sign
// only when negative. They keep 15 significant digits, which prints 0.1 + 0.2 as 0.3.
TEST(RulerBox, LabelTexts)
{
    TRulerBox box;
    struct Case {
        bool hex;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {true, -26, "-1A"},  {true, 0, "0"},          {true, 255.9, "FF"},     {true, 0x123456, "123456"},
        {false, 40, "40"},   {false, -2.25, "-2.25"}, {false, 0.0001, "0.0001"}, {false, 0.00001, "1E-005"},
        {false, 1e20, "1E020"}, {false, 123456789012345678.0, "1.23456789012346E017"}, {false, 0.1 + 0.2, "0.3"},
    };
    for (const Case& c : cases) {
        box.SetHexLabels(c.hex);
        EXPECT_EQ(box.LabelText(c.value), c.text) << c.value;
    }
}

TEST(RulerBox, GripLimitsCountsAndIndices)
{
    Ruler r;
    r.box.SetGripsMin(0, 10);
    r.box.SetGripsMax(0, 20);
    r.changes.clear();
    r.box.SetGripsPos(0, 25);
    EXPECT_EQ(r.box.GetGripsPos(0), 20);
    EXPECT_EQ(r.changes.size(), 2u) << "the correction and the setting both report";
    r.box.SetGripsPos(0, 5);
    EXPECT_EQ(r.box.GetGripsPos(0), 10);
    r.box.SetGripsMin(0, 20);
    r.box.SetGripsMax(0, 10);  // Max <= Min: no limit
    r.box.SetGripsPos(0, 500);
    EXPECT_EQ(r.box.GetGripsPos(0), 500);

    // The view range is set before the count grows, so it supplies the limits of the new grips.
    r.box.SetViewMin(-5);
    r.box.SetViewMax(900);
    r.box.SetGripsCount(3);
    r.box.SetGripsPos(1, 77);
    // Shrinking to one grip keeps grip 0 at 500. Growing again gives grips 1 and 2 fresh values:
    // position 0, limits -5 and 900 from the view range, and the background colour. Grip 1's
    // earlier 77 is gone.
    r.box.SetGripsCount(1);
    EXPECT_EQ(r.box.GetGripsPos(0), 500);
    r.box.SetGripsCount(3);
    EXPECT_EQ(r.box.GetGripsPos(1), 0);
    EXPECT_EQ(r.box.GetGripsMin(2), -5);
    EXPECT_EQ(r.box.GetGripsMax(2), 900);
    EXPECT_EQ(r.box.GetGripsCol(2), r.box.Background());

    // Indices past the end are ignored, negative ones are an error.
    r.box.SetGripsPos(3, 1);
    // With three grips, index 3 is past the end: the setter changes nothing and the getter answers
    // 0, and GetGripsKind answers gkTriangle for index 7.
    EXPECT_EQ(r.box.GetGripsPos(3), 0);
    EXPECT_EQ(r.box.GetGripsKind(7), gkTriangle);
    EXPECT_THROW(r.box.SetGripsPos(-1, 1), EListError);
    EXPECT_THROW(r.box.GetGripsPos(-1), EListError);
}

TEST(RulerBox, GripPolygonsOfEveryKindAndDirection)
{
    Ruler r(300, 40);  // rh 21, e = 39, GripBaseDim 12: h 6, q 3
    r.box.SetGripsPos(0, 100);
    struct Case {
        TGripKind kind;
        TGripsDir dir;
        std::vector<TPoint> points;
    };
    // The grip sits at 100 with a half base of 6, a quarter of 3 and a bottom row e of 39. A gdUp
    // triangle spans 94..106 on row 39 with its tip on row rh = 21; gdDown puts the base on row 0
    // and the tip on 39 - 21 = 18. gkArrow narrows its stem to 97..103 with shoulders 6 rows from
    // the tip (27 up, 12 down), and gkArrow2 has its shoulders 9 rows from the tip, at 30.
    const std::vector<Case> cases = {
        {gkTriangle, gdUp, {{94, 39}, {106, 39}, {100, 21}}},
        {gkLeftTriangle, gdUp, {{94, 39}, {100, 39}, {100, 21}}},
        {gkRightTriangle, gdDown, {{100, 0}, {106, 0}, {100, 18}}},
        {gkArrow, gdUp, {{97, 39}, {103, 39}, {103, 27}, {106, 27}, {100, 21}, {94, 27}, {97, 27}}},
        {gkArrow, gdDown, {{97, 0}, {103, 0}, {103, 12}, {106, 12}, {100, 18}, {94, 12}, {97, 12}}},
        {gkArrow2, gdUp, {{94, 39}, {106, 39}, {106, 30}, {100, 21}, {94, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind) * 10 + int(c.dir));
        r.box.SetGripsKind(0, c.kind);
        r.box.SetGripsDir(c.dir);
        // Seven points, the most that any kind returns (gkArrow).
        TPoint p[7];
        ASSERT_EQ(r.box.GetGripPoly(0, p), int(c.points.size()));
        for (size_t k = 0; k < c.points.size(); ++k) {
            EXPECT_EQ(p[k].X, c.points[k].X) << k;
            EXPECT_EQ(p[k].Y, c.points[k].Y) << k;
        }
    }
    // Vertical: x and y exchanged.
    r.box.SetGripsKind(0, gkTriangle);
    r.box.SetGripsDir(gdUp);
    r.box.SetRulerDir(rdVertical);
    r.box.resize(40, 300);
    QApplication::processEvents();
    TPoint p[7];
    r.box.GetGripPoly(0, p);
    // Turned vertical, the tip moves to column 21 and the grip's centre to row 100. The grip
    // rectangle spans columns 21..40 and rows 94..107, one row past the polygon's 106.
    EXPECT_EQ(p[2].X, 21);
    EXPECT_EQ(p[2].Y, 100);
    const TRect rc = r.box.GetGripRect(0);
    EXPECT_EQ(rc.Left, 21);
    EXPECT_EQ(rc.Right, 40);
    EXPECT_EQ(rc.Top, 94);
    EXPECT_EQ(rc.Bottom, 107);
}

TEST(RulerBox, ClicksOnGripsAndOnTheScale)
{
    Ruler r;
    r.box.SetGripsCount(2);
    r.box.SetGripsPos(0, 100);
    // Grip 0 spans 94..106 and grip 1 spans 98..110. So x = 101 hits both and grip 1 wins, while x
    // = 95 hits only grip 0.
    r.box.SetGripsPos(1, 104);  // overlapping: the later grip is on top
    std::vector<int> clicks;
    double scaleClick = -1;
    r.box.OnRulerGripClick = [&](TRulerBox*, int32_t g) { clicks.push_back(g); };
    r.box.OnRulerClick = [&](TRulerBox*, double v) { scaleClick = v; };
    EXPECT_EQ(r.box.GetClickedGrip(101, 35), 1);
    EXPECT_EQ(r.box.GetClickedGrip(95, 35), 0);
    EXPECT_EQ(r.box.GetClickedGrip(200, 35), -1);

    r.Send(QEvent::MouseButtonPress, 101, 35, Qt::LeftButton);
    r.Send(QEvent::MouseButtonRelease, 101, 35, Qt::NoButton);
    EXPECT_EQ(clicks, std::vector<int>{1});
    r.Send(QEvent::MouseButtonPress, 95, 35, Qt::LeftButton);
    r.Send(QEvent::MouseButtonRelease, 96, 35, Qt::NoButton);
    EXPECT_EQ(clicks, std::vector<int>{1}) << "released one pixel away: no click";
    EXPECT_EQ(r.box.PressedGrip(), 0) << "kept after the release";

    r.box.SetViewPos(10);
    r.box.SetDPU(2);
    // Outside every grip the press alone reports the scale value, 250 / DPU 2 + ViewPos 10 = 135.
    // It is checked before the release is sent, and the press sets PressedGrip to -1.
    r.Send(QEvent::MouseButtonPress, 250, 35, Qt::LeftButton);
    EXPECT_EQ(scaleClick, 250 / 2.0 + 10);
    EXPECT_EQ(r.box.PressedGrip(), -1);
    r.Send(QEvent::MouseButtonRelease, 250, 35, Qt::NoButton);
}

// A zero or negative DPU, a zero frequency and a negative label frequency are each ignored, so the
// defaults (frequency 10, label frequency 40) stay.
TEST(RulerBox, ScalesThatWouldDivideByZeroAreNotDrawn)
{
    Ruler r;
    const double dpu = r.box.DotPerUnit();
    r.box.SetDPU(0);
    r.box.SetDPU(-3);
    r.box.SetFrequency(0);
    r.box.SetLabelFreq(-1);
    EXPECT_EQ(r.box.DotPerUnit(), dpu);
    EXPECT_EQ(r.box.Frequency(), 10);
    EXPECT_EQ(r.box.LabelFreq(), 40);
    // FitInView with an empty view range leaves the scale as it is.
    r.box.SetFitInView(true);
    EXPECT_EQ(r.box.DotPerUnit(), dpu);
    // Once the view range spans 0..150 on the 300-pixel ruler, FitInView sets the scale to 300 /
    // 150 = 2.
    r.box.SetViewMin(0);
    r.box.SetViewMax(150);
    EXPECT_EQ(r.box.DotPerUnit(), 2);
    // A scale denser than the pixels is left out, never drawn tick by tick.
    r.box.SetFitInView(false);
    // Frequency and DPU of 1e-12 put ticks 1e-24 pixels apart, and row rh - 2 must still come out
    // empty.
    r.box.SetDPU(1e-12);
    r.box.SetFrequency(1e-12);
    EXPECT_TRUE(r.InkColumns(r.box.GetRulerHeight() - 2).empty());
}
