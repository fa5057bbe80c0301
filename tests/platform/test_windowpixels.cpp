// Direct access to the pixels behind a painter: only a plain 32-bit raster
// image reached through an integer shift, and only a widget's own window
// counts as that widget's window.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/gui/WindowPixels.h"

TEST(WindowPixels, OnlyAPlainRasterImageThroughAnIntegerShift)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(0);
    QPainter p(&image);
    p.translate(3, 2);
    TWindowPixels px;
    ASSERT_TRUE(PainterWindowPixels(p, QRect(-5, 0, 10, 20), px));
    EXPECT_EQ(px.DX, 3);
    EXPECT_EQ(px.DY, 2);
    // The asked rectangle in the image's coordinates, cut to the image.
    EXPECT_EQ(px.Region, QRegion(QRect(0, 2, 8, 8)));
    EXPECT_EQ(px.Bits, image.constBits());
    EXPECT_EQ(px.Stride, image.bytesPerLine());
    QWidget widget;
    EXPECT_FALSE(IsWidgetWindow(widget, px));

    struct Case {
        const char* Name;
        void (*Set)(QPainter&);
    };
    const Case refused[] = {
        {"scaled", [](QPainter& q) { q.scale(2, 1); }},
        {"half-pixel shift", [](QPainter& q) { q.translate(0.5, 0); }},
        {"clipped", [](QPainter& q) { q.setClipRect(0, 0, 4, 4); }},
        {"translucent", [](QPainter& q) { q.setOpacity(0.5); }},
        {"other composition", [](QPainter& q) { q.setCompositionMode(QPainter::CompositionMode_Source); }},
    };
    for (const Case& c : refused) {
        p.save();
        c.Set(p);
        EXPECT_FALSE(PainterWindowPixels(p, QRect(0, 0, 4, 4), px)) << c.Name;
        p.restore();
    }
    p.end();

    QImage packed(8, 8, QImage::Format_RGB888);
    QPainter q(&packed);
    EXPECT_FALSE(PainterWindowPixels(q, QRect(0, 0, 4, 4), px));
}

namespace {

// Records, at each paint, whether the paint went into its own window.
class TProbe : public QWidget {
public:
    int Direct = 0, Window = 0, Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        TWindowPixels px;
        Paints++;
        if (PainterWindowPixels(p, rect(), px)) {
            Direct++;
            Window += IsWidgetWindow(*this, px);
        }
    }
};

}  // namespace

TEST(WindowPixels, AGrabIsNotTheWidgetsWindow)
{
    TProbe w;
    w.resize(30, 20);
    // Rendered into an image of its own: direct, but not the window.
    QImage into(30, 20, QImage::Format_RGB32);
    w.render(&into);
    EXPECT_EQ(w.Paints, 1);
    EXPECT_EQ(w.Window, 0);
    w.show();
    for (int i = 0; i < 50 && w.Paints < 2; i++)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    w.repaint();
    ASSERT_GE(w.Paints, 2);
    EXPECT_GE(w.Window, 1);
}
