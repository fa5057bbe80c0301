// The HSV picker control.
#include "imaging/view/iehsvbox.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/pixel/vivezuzproc_colormodels.h"
#include "platform/base/Numbers.h"
#include "platform/gui/GraphicsQt.h"

namespace {

// No bounds check: callers keep x and y inside the image.
void PutRGB(QImage& image, int32_t x, int32_t y, const TRGB& c)
{
    uchar* p = image.scanLine(y) + size_t(x) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

}  // namespace

THSVBox::THSVBox(QWidget* Owner) : QWidget(Owner)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(105, 105);
    FBackBitmap = QImage(105, 105, QImage::Format_RGB888);
    // The parts are skipped when the widget is too narrow, and a fresh QImage holds undefined
    // bytes, so the fill gives a defined background.
    FBackBitmap.fill(TColorToQColor(FBackground));
    RedrawAll();
}

THSVBox::~THSVBox() = default;

int32_t THSVBox::SquareWidth() const
{
    // What is left of the width after the gap and the hue bar: 105 - 5 - 20 = 80. It can be zero
    // or negative, which every drawing and mouse path checks.
    return FBackBitmap.width() - FBarsDistance - FHueBarWidth;
}

void THSVBox::RecomputeColor()
{
    TRGB c{};
    HSV2RGB(c, FHue, FSat, FVal);
    FRed = c.r;
    FGreen = c.g;
    FBlue = c.b;
    FColor = TRGB2TColor(c);
}

void THSVBox::RedrawAll()
{
    DrawHue();
    DrawValSat();
    DrawGrips();
}

void THSVBox::SetHue(int32_t Value)
{
    // Grips are drawn by inversion, which undoes itself, so they must be erased before the fields
    // move and redrawn after. Swapping the order leaves stray outlines.
    DrawGrips();
    FHue = std::clamp(Value, 0, 359);
    RecomputeColor();
    // Only the hue changes the square's content; SetSat and SetVal just move the grip.
    DrawValSat();
    DrawGrips();
    Paint();
}

void THSVBox::SetSat(int32_t Value)
{
    DrawGrips();
    FSat = std::clamp(Value, 0, 99);
    RecomputeColor();
    DrawGrips();
    Paint();
}

void THSVBox::SetVal(int32_t Value)
{
    DrawGrips();
    FVal = std::clamp(Value, 0, 99);
    RecomputeColor();
    DrawGrips();
    Paint();
}

void THSVBox::SetRGB(uint8_t Red, uint8_t Green, uint8_t Blue)
{
    DrawGrips();
    FRed = Red;
    FGreen = Green;
    FBlue = Blue;
    const TRGB c = CreateRGB(Red, Green, Blue);
    RGB2HSV(c, FHue, FSat, FVal);
    FColor = TRGB2TColor(c);
    DrawValSat();
    DrawGrips();
    Paint();
}

void THSVBox::SetColor(TColor Value)
{
    DrawGrips();
    const TRGB c = TColor2TRGB(Value);
    FRed = c.r;
    FGreen = c.g;
    FBlue = c.b;
    RGB2HSV(c, FHue, FSat, FVal);
    FColor = Value;
    DrawValSat();
    DrawGrips();
    Paint();
}

void THSVBox::SetBackground(TColor Value)
{
    FBackground = Value;
    // RedrawAll repaints both parts completely, which wipes the old grips, so no erase comes
    // first.
    RedrawAll();
    update();
}

void THSVBox::SetHueBarWidth(int32_t Value)
{
    // Zero is accepted: a zero-width hue bar draws nothing, and the square takes the space.
    if (Value < 0)
        return;
    FHueBarWidth = Value;
    RedrawAll();
    update();
}

void THSVBox::SetBarsDistance(int32_t Value)
{
    if (Value < 0)
        return;
    FBarsDistance = Value;
    RedrawAll();
    update();
}

TColor THSVBox::GetColorAt(int32_t X, int32_t Y) const
{
    const int32_t w = SquareWidth(), h = FBackBitmap.height();
    // A one-pixel-high square has no vertical scale to map Y on.
    if (w < 2 || X >= w || h < 2)
        return FColor;
    TRGB c{};
    // X maps 0..w-1 to saturation 0..99 and Y maps 0..h-1 to value 99..0. With w = 80, X = 40
    // gives Round(40 / 79 * 99) = 50.
    HSV2RGB(c, FHue, Round32(X / double(w - 1) * 99), 99 - Round32(Y / double(h - 1) * 99));
    return TRGB2TColor(c);
}

void THSVBox::DrawHue()
{
    const int32_t w = SquareWidth(), h = FBackBitmap.height(), width = FBackBitmap.width();
    if (w <= 0 || h <= 0)
        return;
    const TRGB back = TColor2TRGB(FBackground);
    for (int32_t r = 0; r < h; ++r) {
        const int32_t y = h - 1 - r;
        for (int32_t x = w; x < std::min(w + FBarsDistance, width); ++x)
            PutRGB(FBackBitmap, x, y, back);
        TRGB c{};
        // The bottom row gets hue 0 and the top just under 360: with h = 105, row 104 gives 104 *
        // 360 / 105 = 356. The 64-bit product cannot overflow.
        HSV2RGB(c, int32_t(int64_t(r) * 360 / h), 99, 99);
        for (int32_t x = w + FBarsDistance; x < width; ++x)
            PutRGB(FBackBitmap, x, y, c);
    }
}

void THSVBox::DrawValSat()
{
    const int32_t w = SquareWidth(), h = FBackBitmap.height();
    if (w < 1 || h <= 0)
        return;
    // The steps are single-precision factors, as the drawn square has always had.
    const float vStep = 100.0f / float(h), sStep = 100.0f / float(w);
    for (int32_t r = 0; r < h; ++r) {
        // r < h keeps v in 0..99: with h = 105, row 104 gives Trunc(99.05) = 99. The saturation
        // steps work the same way across w.
        const int32_t v = Trunc32(double(r) * vStep), y = h - 1 - r;
        for (int32_t x = 0; x < w; ++x) {
            TRGB c{};
            HSV2RGB(c, FHue, Trunc32(double(x) * sStep), v);
            PutRGB(FBackBitmap, x, y, c);
        }
    }
}

void THSVBox::InvertFrame(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    const int32_t width = FBackBitmap.width(), height = FBackBitmap.height();
    const auto invert = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uchar* p = FBackBitmap.scanLine(y) + size_t(x) * 3;
        p[0] = uchar(~p[0]);
        p[1] = uchar(~p[1]);
        p[2] = uchar(~p[2]);
    };
    // An empty or inverted rectangle inverts nothing.
    if (X2 <= X1 || Y2 <= Y1)
        return;
    // Each outline pixel once, so that the corners invert like the sides.
    for (int32_t x = X1; x < X2; ++x) {
        invert(x, Y1);
        // A one-pixel-tall or one-pixel-wide frame would otherwise invert the same pixels twice
        // and cancel out.
        if (Y2 - 1 != Y1)
            invert(x, Y2 - 1);
    }
    for (int32_t y = Y1 + 1; y < Y2 - 1; ++y) {
        invert(X1, y);
        if (X2 - 1 != X1)
            invert(X2 - 1, y);
    }
}

void THSVBox::DrawGrips()
{
    const int32_t w = SquareWidth(), h = FBackBitmap.height(), width = FBackBitmap.width();
    if (w < 2 || h < 2)
        return;
    // Hue 359 sits on row 0 and hue 0 on row h - 1. With h = 105 and hue 180, Round(104 * 179 /
    // 360) = 52, giving a band of rows 50..53 across the bar.
    const int32_t hy = Round32((h - 1) * ((359 - FHue) / 360.0));
    InvertFrame(w + FBarsDistance, hy - 2, width, hy + 2);
    const int32_t sx = Round32(FSat / 99.0 * (w - 1));
    const int32_t vy = h - 1 - Round32((h - 1) * FVal / 99.0);
    // A 6 x 6 outline centred on the choice: with w = 80 and saturation 50, sx = Round(50 / 99 *
    // 79) = 40. InvertFrame clips it at the edges.
    InvertFrame(sx - 3, vy - 3, sx + 3, vy + 3);
}

void THSVBox::Pick(int32_t X, int32_t Y)
{
    const int32_t w = SquareWidth(), h = FBackBitmap.height();
    // Too small to map a position to a value (a one-pixel height too).
    if (w < 2 || h < 2)
        return;
    DrawGrips();
    if (X < w) {
        FSat = std::clamp(Round32(X / double(w - 1) * 99), 0, 99);
        FVal = std::clamp(99 - Round32(Y / double(h - 1) * 99), 0, 99);
    } else {
        // Y = 0 gives 359 and Y = h - 1 gives 0. With h = 105, Y = 52 gives 359 - 180 = 179.
        FHue = std::clamp(359 - Round32(Y / double(h - 1) * 359), 0, 359);
        DrawValSat();
    }
    RecomputeColor();
    // Fires once the fields and Color are updated, before the grips and screen are; the setters
    // never fire it.
    if (OnChange)
        OnChange(this);
    DrawGrips();
    Paint();
}

void THSVBox::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    if (Event->button() != Qt::LeftButton)
        return;
    const int32_t w = SquareWidth(), x = Event->position().toPoint().x(), y = Event->position().toPoint().y();
    if (w <= 0)
        return;
    // A press in the gap between the two parts starts no drag.
    if (x < w) {
        FDragMode = 1;
        Pick(x, y);
    } else if (x >= FBackBitmap.width() - FHueBarWidth) {
        FDragMode = 2;
        Pick(x, y);
    } else {
        FDragMode = 0;
    }
}

void THSVBox::mouseMoveEvent(QMouseEvent* Event)
{
    QWidget::mouseMoveEvent(Event);
    // Without mouse tracking Qt reports moves only while a button holds the
    // mouse: the drag's capture.
    const int32_t w = SquareWidth(), h = FBackBitmap.height();
    // Moves count only while a left-button drag begun in one of the parts is still held.
    if (w < 1 || FDragMode == 0 || !(Event->buttons() & Qt::LeftButton))
        return;
    int32_t x = std::max(Event->position().toPoint().x(), 0);
    const int32_t y = std::clamp(Event->position().toPoint().y(), 0, std::max(h - 1, 0));
    // Clamps the point into the part the drag began in, so dragging past its edge keeps picking at
    // the edge and a hue drag always reaches Pick's hue branch.
    if (FDragMode == 1)
        x = std::min(x, w - 1);
    else
        x = std::clamp(x, w + FBarsDistance, std::max(FBackBitmap.width() - 1, w + FBarsDistance));
    Pick(x, y);
}

void THSVBox::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    FDragMode = 0;
}

void THSVBox::Paint()
{
    // repaint paints at once, unlike update, so each drag step shows before the next event.
    repaint();
}

void THSVBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, FBackBitmap);
}

void THSVBox::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    FBackBitmap = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB888);
    // Parts skipped because the new size is too small show this background rather than undefined
    // pixels.
    FBackBitmap.fill(TColorToQColor(FBackground));
    RedrawAll();
    update();
}
