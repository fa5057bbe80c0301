// The HSV picker offscreen: its drawn square and hue bar, the grips, picks
// by mouse at the corners, the setters' limits and the degenerate sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/pixel/vivezuzproc_colormodels.h"
#include "imaging/view/iehsvbox.h"

namespace {

struct Box {
    THSVBox box;
    int changes = 0;
    explicit Box(int w = 105, int h = 105)
    {
        box.resize(w, h);
        box.show();  // a hidden widget gets its resize event only when shown
        QApplication::processEvents();
        box.OnChange = [this](THSVBox*) { ++changes; };
    }
    void Send(QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(x, y), box.mapToGlobal(QPointF(x, y)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&box, &e);
    }
    void Click(int x, int y)
    {
        Send(QEvent::MouseButtonPress, x, y, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, x, y, Qt::NoButton);
    }
    QRgb At(int x, int y) const { return box.BackBitmap().pixel(x, y); }
};

QRgb Hsv(int h, int s, int v)
{
    TRGB c{};
    HSV2RGB(c, h, s, v);
    return qRgb(c.r, c.g, c.b);
}

}  // namespace

TEST(HSVBox, DrawsSquareGapAndHueBar)
{
    Box b;  // square 80 wide, gap 80..84, bar 85..104
    b.box.SetHue(120);
    const TRGB face = TColor2TRGB(clBtnFace);
    EXPECT_EQ(b.At(82, 50), qRgb(face.r, face.g, face.b));
    EXPECT_EQ(b.At(100, 104), Hsv(0, 99, 99));    // bottom row of the bar: hue 0
    EXPECT_EQ(b.At(100, 0), Hsv(356, 99, 99));    // trunc(104 * 360 / 105)
    EXPECT_EQ(b.At(40, 104), qRgb(0, 0, 0));      // value 0 at the bottom
    EXPECT_EQ(b.At(0, 50), Hsv(120, 0, 51));      // saturation 0 at the left: gray
    EXPECT_EQ(b.At(60, 21), Hsv(120, 75, 79));    // trunc(60 * 1.25), trunc(83 * 100/105)
}

TEST(HSVBox, GripsInvertAndASecondDrawRemovesThem)
{
    for (int hue : {0, 180, 359}) {
        SCOPED_TRACE(hue);
        Box b;
        b.box.SetHue(hue);
        b.box.SetSat(99);
        b.box.SetVal(0);  // the square grip sits in the corner, partly outside
        const QImage withGrips = b.box.BackBitmap().copy();
        b.box.DrawGrips();
        const QImage without = b.box.BackBitmap().copy();
        EXPECT_NE(withGrips, without);
        // The square grip's corner at (sx - 3, vy - 3) = (76, 101) is inverted once.
        const QRgb plain = without.pixel(76, 101);
        EXPECT_EQ(withGrips.pixel(76, 101), qRgb(255 - qRed(plain), 255 - qGreen(plain), 255 - qBlue(plain)));
        b.box.DrawGrips();
        EXPECT_EQ(b.box.BackBitmap(), withGrips);
    }
}

TEST(HSVBox, MousePicksAtTheCornersAndOnTheBar)
{
    Box b;
    b.Click(79, 0);
    EXPECT_EQ(b.box.Sat(), 99);
    EXPECT_EQ(b.box.Val(), 99);
    b.Click(0, 104);
    EXPECT_EQ(b.box.Sat(), 0);
    EXPECT_EQ(b.box.Val(), 0);
    EXPECT_EQ(b.box.Color(), clBlack);
    b.Click(104, 0);
    EXPECT_EQ(b.box.Hue(), 359);
    b.Click(90, 104);
    EXPECT_EQ(b.box.Hue(), 0);
    EXPECT_EQ(b.changes, 4);
    // The gap picks nothing.
    b.Click(82, 10);
    EXPECT_EQ(b.changes, 4);

    // A drag out of the square is held at its edges.
    b.Send(QEvent::MouseButtonPress, 40, 40, Qt::LeftButton);
    b.Send(QEvent::MouseMove, 300, -50, Qt::LeftButton);
    EXPECT_EQ(b.box.Sat(), 99);
    EXPECT_EQ(b.box.Val(), 99);
    EXPECT_EQ(b.box.Hue(), 0);
    b.Send(QEvent::MouseButtonRelease, 300, -50, Qt::NoButton);
    b.Send(QEvent::MouseMove, 10, 10, Qt::NoButton);
    EXPECT_EQ(b.box.Sat(), 99);

    // Dragging on the bar keeps to the bar.
    b.Send(QEvent::MouseButtonPress, 100, 104, Qt::LeftButton);
    b.Send(QEvent::MouseMove, 0, 0, Qt::LeftButton);
    EXPECT_EQ(b.box.Hue(), 359);
    EXPECT_EQ(b.box.Sat(), 99);
    b.Send(QEvent::MouseButtonRelease, 0, 0, Qt::NoButton);
}

TEST(HSVBox, SettersLimitAndColoursFollow)
{
    Box b;
    b.box.SetHue(400);
    b.box.SetSat(150);
    b.box.SetVal(-5);
    EXPECT_EQ(b.box.Hue(), 359);
    EXPECT_EQ(b.box.Sat(), 99);
    EXPECT_EQ(b.box.Val(), 0);
    b.box.SetHue(-1);
    EXPECT_EQ(b.box.Hue(), 0);

    b.box.SetRGB(128, 128, 128);
    EXPECT_EQ(b.box.Sat(), 0);
    EXPECT_EQ(b.box.Val(), 50);
    EXPECT_EQ(b.box.Color(), 0x808080);

    b.box.SetHue(0);
    b.box.SetSat(99);
    b.box.SetVal(99);
    EXPECT_EQ(b.box.Color(), clRed);
    EXPECT_EQ(b.box.Red(), 255);
    EXPECT_EQ(b.box.Blue(), 0);

    // A system colour stays one; the channels hold what it resolves to.
    b.box.SetColor(clBtnFace);
    EXPECT_EQ(b.box.Color(), clBtnFace);
    const TColor face = ColorToRGB(clBtnFace);
    EXPECT_EQ(b.box.Red(), face & 0xFF);
    EXPECT_EQ(b.box.Green(), (face >> 8) & 0xFF);
    EXPECT_EQ(b.box.Blue(), (face >> 16) & 0xFF);
    EXPECT_EQ(b.box.GetColorAt(90, 10), clBtnFace);  // outside the square

    b.box.SetHue(120);
    EXPECT_EQ(b.box.GetColorAt(79, 0), clLime);
    EXPECT_EQ(b.box.GetColorAt(0, 104), clBlack);
}

TEST(HSVBox, NoSquareDrawsNothingAndIgnoresPicks)
{
    Box b;
    b.box.SetHueBarWidth(90);
    b.box.SetBarsDistance(-3);  // ignored
    EXPECT_EQ(b.box.BarsDistance(), 5);
    b.box.resize(90, 60);  // square width 90 - 5 - 90 < 0
    QApplication::processEvents();
    const TRGB face = TColor2TRGB(clBtnFace);
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 90; x += 7)
            ASSERT_EQ(b.At(x, y), qRgb(face.r, face.g, face.b)) << x << "," << y;
    b.Click(10, 10);
    b.Click(89, 10);
    EXPECT_EQ(b.changes, 0);
    EXPECT_EQ(b.box.Hue() + b.box.Sat() + b.box.Val(), 0);
}

TEST(HSVBox, OnePixelHighPicksNothing)
{
    Box b(105, 1);
    b.box.SetSat(40);
    b.box.SetVal(60);
    const TColor before = b.box.Color();
    b.Click(30, 0);
    b.Click(100, 0);
    EXPECT_EQ(b.changes, 0);
    EXPECT_EQ(b.box.Sat(), 40);
    EXPECT_EQ(b.box.Val(), 60);
    EXPECT_EQ(b.box.Hue(), 0);
    EXPECT_EQ(b.box.GetColorAt(30, 0), before);
}
