// The ruler control. All drawing goes to the off-screen image; painting only
// copies it, so the control never flickers. Dragging a grip beyond either
// end scrolls the view one pixel per timer round while the button is held.
#include "imaging/view/ierulerbox.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "platform/base/Exceptions.h"
#include "platform/base/NumberText.h"
#include "platform/base/Numbers.h"
#include "platform/base/Strings.h"
#include "platform/gui/GraphicsQt.h"

namespace {

// Pixel coordinates far outside any control, where rounding cannot overflow.
constexpr double kFarPixel = 1 << 20;

// Clamping to ±2^20 before rounding keeps Round32 in range when a value lies far outside the view
// or the scale is very dense. A position a million units off at 10 dots per unit lands at pixel
// 1048576 rather than overflowing.
int32_t PixelOf(double v)
{
    return Round32(std::clamp(v, -kFarPixel, kFarPixel));
}

// Each timer round scrolls one pixel, so a held drag beyond an end moves the view by at most about
// 100 pixels a second.
constexpr int kAutoScrollMs = 10;

}  // namespace

// Opaque painting is safe because paintEvent covers the widget with the off-screen image. The
// 11-pixel font gives a scale band of Trunc(11 * 1.7) + 3 = 21 pixels. The control starts with one
// grip at position 0 whose Min and Max are both 0, so it is not clamped.
TRulerBox::TRulerBox(QWidget* Owner) : QWidget(Owner), FScrollTimer(new QTimer(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    resize(300, 40);
    // Update at the end of the constructor draws into this image; resizeEvent later replaces it
    // with one of the widget's real size.
    FBackBitmap = QImage(300, 40, QImage::Format_RGB888);
    FGrips.resize(1);
    FScrollTimer->setInterval(kAutoScrollMs);
    connect(FScrollTimer, &QTimer::timeout, this, [this] { AutoScrollStep(); });
    Update();
}

TRulerBox::~TRulerBox() = default;

// --- grips -------------------------------------------------------------------------

const TRulerBox::TGrip* TRulerBox::Grip(int32_t i) const
{
    // Negative indices throw. Indices at or past the count give nullptr, which each setter treats
    // as "do nothing" and each getter as "return the default".
    if (i < 0)
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return i < GetGripsCount() ? &FGrips[size_t(i)] : nullptr;
}

TRulerBox::TGrip* TRulerBox::Grip(int32_t i)
{
    // Both overloads share one bounds check by going through the const overload.
    return const_cast<TGrip*>(std::as_const(*this).Grip(i));
}

// Shrinking drops grips from the end. Growing appends grips at Pos 0, coloured with the background
// and limited to the current view range. A negative or unchanged count returns before any redraw.
void TRulerBox::SetGripsCount(int32_t Value)
{
    if (Value < 0 || Value == GetGripsCount())
        return;
    TGrip added;
    added.Color = FBackground;
    added.Min = FViewMin;
    added.Max = FViewMax;
    FGrips.resize(size_t(Value), added);
    Update();
}

double TRulerBox::GetGripsPos(int32_t i) const
{
    const TGrip* g = Grip(i);
    return g ? g->Pos : 0;
}

// When Value is outside the limits, AdjustGripLimits calls back into this setter with the clamped
// value, so listeners hear twice. With Min 0, Max 100 and Value 150, the inner call stores 100 and
// fires, then this call fires again, also seeing 100. Update schedules a redraw and Paint forces
// it at once.
void TRulerBox::SetGripsPos(int32_t i, double Value)
{
    TGrip* g = Grip(i);
    if (!g)
        return;
    g->Pos = Value;
    AdjustGripLimits(i);
    if (OnRulerPosChange)
        OnRulerPosChange(this, i);
    Update();
    Paint();
}

TColor TRulerBox::GetGripsCol(int32_t i) const
{
    const TGrip* g = Grip(i);
    return g ? g->Color : 0;
}

// Update runs whatever the index, even when nothing was changed.
void TRulerBox::SetGripsCol(int32_t i, TColor Value)
{
    if (TGrip* g = Grip(i))
        g->Color = Value;
    Update();
}

TGripKind TRulerBox::GetGripsKind(int32_t i) const
{
    const TGrip* g = Grip(i);
    return g ? g->Kind : gkTriangle;
}

void TRulerBox::SetGripsKind(int32_t i, TGripKind Value)
{
    if (TGrip* g = Grip(i))
        g->Kind = Value;
    Update();
}

double TRulerBox::GetGripsMin(int32_t i) const
{
    const TGrip* g = Grip(i);
    return g ? g->Min : 0;
}

// Every grip is re-clamped, not only grip i. A grip whose Min is not below its Max is skipped by
// AdjustGripLimits and keeps any position.
void TRulerBox::SetGripsMin(int32_t i, double Value)
{
    TGrip* g = Grip(i);
    if (!g)
        return;
    g->Min = Value;
    for (int32_t k = 0; k < GetGripsCount(); ++k)
        AdjustGripLimits(k);
    Update();
}

double TRulerBox::GetGripsMax(int32_t i) const
{
    const TGrip* g = Grip(i);
    return g ? g->Max : 0;
}

void TRulerBox::SetGripsMax(int32_t i, double Value)
{
    TGrip* g = Grip(i);
    if (!g)
        return;
    g->Max = Value;
    for (int32_t k = 0; k < GetGripsCount(); ++k)
        AdjustGripLimits(k);
    Update();
}

// Clamping is off while Max <= Min, which is the case for default grips until a range is set.
// Clamping goes through SetGripsPos, so it fires OnRulerPosChange and redraws.
void TRulerBox::AdjustGripLimits(int32_t i)
{
    const TGrip* g = Grip(i);
    if (!g || g->Max <= g->Min)
        return;
    if (g->Pos < g->Min)
        SetGripsPos(i, g->Min);
    else if (g->Pos > g->Max)
        SetGripsPos(i, g->Max);
}

// --- properties --------------------------------------------------------------------

void TRulerBox::SetViewPos(double Value)
{
    // AdjustViewLimits may move the value that was just stored back into the view range.
    FViewPos = Value;
    AdjustViewLimits();
    Update();
    Paint();
}

void TRulerBox::SetBackground(TColor Value)
{
    FBackground = Value;
    Update();
}

void TRulerBox::SetGripBaseDim(int32_t Value)
{
    FGripBaseDim = Value;
    Update();
}

void TRulerBox::SetGripsDir(TGripsDir Value)
{
    FGripsDir = Value;
    Update();
}

void TRulerBox::SetRuler(bool Value)
{
    FRuler = Value;
    Update();
}

// The !(Value > 0) test also rejects NaN. While FitInView applies, Update overwrites the stored
// value from the width anyway.
void TRulerBox::SetDPU(double Value)
{
    if (!(Value > 0) || !std::isfinite(Value))
        return;
    FDotPerUnit = Value;
    Update();
    Paint();
}

void TRulerBox::SetFrequency(double Value)
{
    if (!(Value > 0) || !std::isfinite(Value))
        return;
    FFrequency = Value;
    Update();
    Paint();
}

void TRulerBox::SetLabelFreq(double Value)
{
    if (!(Value > 0) || !std::isfinite(Value))
        return;
    FLabelFreq = Value;
    Update();
    Paint();
}

void TRulerBox::SetRulerColor(TColor Value)
{
    FRulerColor = Value;
    Update();
}

void TRulerBox::SetRulerDir(TRulerDir Value)
{
    FRulerDir = Value;
    Update();
}

// Every grip's Min is reset to the view minimum, which discards per-grip limits. Grip positions
// are not re-clamped here; that waits for the next SetGripsPos, SetGripsMin or SetGripsMax.
void TRulerBox::SetViewMin(double Value)
{
    FViewMin = Value;
    AdjustViewLimits();
    for (TGrip& g : FGrips)
        g.Min = Value;
    Update();
}

// As SetViewMin, but this resets every grip's Max.
void TRulerBox::SetViewMax(double Value)
{
    FViewMax = Value;
    AdjustViewLimits();
    for (TGrip& g : FGrips)
        g.Max = Value;
    Update();
}

void TRulerBox::SetFitInView(bool Value)
{
    FFitInView = Value;
    Update();
}

void TRulerBox::SetHexLabels(bool Value)
{
    FHexLabels = Value;
    Update();
}

// --- geometry ----------------------------------------------------------------------

int32_t TRulerBox::GetRulerHeight() const
{
    // With the 11-pixel font set in the constructor, this gives 18 + 3 = 21.
    if (!FRuler)
        return 0;
    return Trunc32(std::abs(QFontInfo(font()).pixelSize()) * 1.7) + 3;
}

double TRulerBox::GetWidthInUnit() const
{
    // The image width divided by dots per unit: 300 pixels at 2 dots per unit is 150 units.
    return FBackBitmap.width() / FDotPerUnit;
}

int32_t TRulerBox::Along() const
{
    return FRulerDir == rdHorizontal ? FBackBitmap.width() : FBackBitmap.height();
}

int32_t TRulerBox::Across() const
{
    return FRulerDir == rdHorizontal ? FBackBitmap.height() : FBackBitmap.width();
}

// Units become pixels relative to the view start: Pos 50 with ViewPos 20 at 2 dots per unit gives
// pixel 60.
int32_t TRulerBox::GetXGripPos(int32_t i) const
{
    return PixelOf((GetGripsPos(i) - FViewPos) * FDotPerUnit);
}

// The shape is built as if the scale were horizontal: x runs along the scale and y across it. y0
// is the base at the outer edge and y1 the tip touching the scale band, which is swapped below for
// vertical rulers. With 40 pixels across, a band of 21 and gdUp, y0 is 39 and y1 is 21.
// GripBaseDim 12 gives h 6, so a triangle at 60 is (54,39), (66,39), (60,21).
int32_t TRulerBox::GetGripPoly(int32_t i, TPoint (&Points)[7]) const
{
    const int32_t b = GetXGripPos(i);
    const int32_t e = Across() - 1;
    const int32_t rh = GetRulerHeight();
    const int32_t y0 = FGripsDir == gdUp ? e : 0;
    const int32_t y1 = FGripsDir == gdUp ? rh : e - rh;
    const int32_t h = FGripBaseDim / 2, q = FGripBaseDim / 4;
    int32_t n = 0;
    auto add = [&](int32_t x, int32_t y) { Points[n++] = TPoint{x, y}; };
    switch (GetGripsKind(i)) {
    case gkTriangle:
        add(b - h, y0), add(b + h, y0), add(b, y1);
        break;
    case gkLeftTriangle:
        add(b - h, y0), add(b, y0), add(b, y1);
        break;
    case gkRightTriangle:
        add(b, y0), add(b + h, y0), add(b, y1);
        break;
    case gkArrow: {
        // In both directions the arrow head takes the third nearest the tip: with y0 39 and y1 21,
        // m is 27. The shaft is q wide each side and the head h wide each side.
        const int32_t m = FGripsDir == gdUp ? y1 + (y0 - y1) / 3 : y0 + ((y1 - y0) / 3) * 2;
        add(b - q, y0), add(b + q, y0), add(b + q, m), add(b + h, m), add(b, y1), add(b - h, m), add(b - q, m);
        break;
    }
    case gkArrow2: {
        // A pentagon: a full-width body up to the midpoint, then a point to the tip.
        const int32_t m = FGripsDir == gdUp ? y1 + (y0 - y1) / 2 : y0 + (y1 - y0) / 2;
        add(b - h, y0), add(b + h, y0), add(b + h, m), add(b, y1), add(b - h, m);
        break;
    }
    }
    if (FRulerDir == rdVertical)
        for (int32_t k = 0; k < n; ++k)
            std::swap(Points[k].X, Points[k].Y);
    return n;
}

// The bounds of the polygon, one pixel wider and taller so the outline's last row and column count
// as hits. The triangle above gives Left 54, Top 21, Right 67, Bottom 40.
TRect TRulerBox::GetGripRect(int32_t i) const
{
    TPoint p[7];
    const int32_t n = GetGripPoly(i, p);
    TRect r{p[0].X, p[0].Y, p[0].X, p[0].Y};
    for (int32_t k = 1; k < n; ++k) {
        r.Left = std::min(r.Left, p[k].X);
        r.Top = std::min(r.Top, p[k].Y);
        r.Right = std::max(r.Right, p[k].X);
        r.Bottom = std::max(r.Bottom, p[k].Y);
    }
    ++r.Right;
    ++r.Bottom;
    return r;
}

// The search runs from the last grip down because RepaintGrips draws in index order, so later
// grips lie on top and should win the click.
int32_t TRulerBox::GetClickedGrip(int32_t X, int32_t Y) const
{
    for (int32_t i = GetGripsCount() - 1; i >= 0; --i) {
        const TRect r = GetGripRect(i);
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return i;
    }
    return -1;
}

// Keeps the view start within Min .. Max minus the view width, and does nothing while the range is
// empty. With range 0..1000, a width of 150 units and ViewPos 900, the start becomes 850. When the
// range is narrower than the view, the lower bound is 0 rather than ViewMin.
void TRulerBox::AdjustViewLimits()
{
    if (FViewMin >= FViewMax)
        return;
    if (FViewPos < FViewMin)
        FViewPos = FViewMin;
    else if (FViewMax - GetWidthInUnit() < FViewPos)
        FViewPos = std::max(FViewMax - GetWidthInUnit(), 0.0);
}

// Decimal labels use the general format with 15 significant digits. Hex labels show the truncated
// magnitude with a leading minus, capped below 2^64 so the uint64_t conversion stays in range.
std::string TRulerBox::LabelText(double Value) const
{
    if (!FHexLabels)
        return FloatToStrF(Value, ffGeneral, 15, 3);
    const double a = std::min(std::trunc(std::abs(Value)), 18446744073709549568.0);
    std::string s = IntToHex(static_cast<uint64_t>(a), 6);
    // Leading zeros from the 6-digit padding are removed; the min handles npos when every digit is
    // zero. So 0 gives "0" and -16.7 gives "-10".
    s.erase(0, std::min(s.find_first_not_of('0'), s.size()));
    if (s.empty())
        s = "0";
    return Value < 0 ? "-" + s : s;
}

// --- drawing -----------------------------------------------------------------------

void TRulerBox::Update()
{
    // Under FitInView, a width of 300 pixels over a range of 0..150 gives 2 dots per unit. The
    // view is clamped again because its width in units changed. The scale is drawn after the
    // grips, so where their areas meet the scale's band is on top.
    if (FFitInView && FViewMax > FViewMin && FBackBitmap.width() > 0) {
        FDotPerUnit = FBackBitmap.width() / (FViewMax - FViewMin);
        AdjustViewLimits();
    }
    RepaintGrips();
    RepaintRuler();
    update();
}

// repaint() paints synchronously, unlike update() in Update, so drag feedback shows before the
// next event is handled.
void TRulerBox::Paint()
{
    repaint();
}

// Clears the area beside the scale to the background colour; without a scale, rh is 0 and the area
// is the whole image. Each grip is then filled with its colour and outlined in black.
void TRulerBox::RepaintGrips()
{
    if (FBackBitmap.isNull())
        return;
    const int32_t W = FBackBitmap.width(), H = FBackBitmap.height(), rh = GetRulerHeight();
    QRect area;
    if (FRulerDir == rdHorizontal)
        area = FGripsDir == gdUp ? QRect(QPoint(0, rh), QPoint(W - 1, H - 1)) : QRect(QPoint(0, 0), QPoint(W - 1, H - rh - 1));
    else
        area = FGripsDir == gdUp ? QRect(QPoint(rh, 0), QPoint(W - 1, H - 1)) : QRect(QPoint(0, 0), QPoint(W - rh - 1, H - 1));
    QPainter p(&FBackBitmap);
    p.fillRect(area, TColorToQColor(FBackground));
    p.setPen(Qt::black);
    for (int32_t i = 0; i < GetGripsCount(); ++i) {
        TPoint pts[7];
        const int32_t n = GetGripPoly(i, pts);
        QPoint q[7];
        for (int32_t k = 0; k < n; ++k)
            q[k] = QPoint(pts[k].X, pts[k].Y);
        p.setBrush(TColorToQColor(FGrips[size_t(i)].Color));
        p.drawPolygon(q, n);
    }
}

void TRulerBox::RepaintRuler()
{
    if (!FRuler || FBackBitmap.isNull())
        return;
    const int32_t W = FBackBitmap.width(), H = FBackBitmap.height(), rh = GetRulerHeight();
    // Labelled ticks reach half across the band and plain ticks a quarter.
    const int32_t longTick = rh / 2, shortTick = rh / 4;
    const int32_t L = Along();
    const bool horizontal = FRulerDir == rdHorizontal, up = FGripsDir == gdUp;
    QPainter p(&FBackBitmap);
    QRect band;
    if (horizontal)
        band = up ? QRect(QPoint(0, 0), QPoint(W - 1, rh)) : QRect(QPoint(0, H - rh), QPoint(W - 1, H - 1));
    else
        band = up ? QRect(QPoint(0, 0), QPoint(rh - 1, H - 1)) : QRect(QPoint(W - rh, 0), QPoint(W - 1, H - 1));
    p.fillRect(band, TColorToQColor(FRulerColor));
    const QColor ink = palette().color(QPalette::WindowText);
    p.setPen(ink);
    p.setFont(font());
    const int32_t fontHeight = std::abs(QFontInfo(font()).pixelSize());

    // A tick of `len` pixels from the band's inner edge outward at pixel pos.
    auto tick = [&](int32_t pos, int32_t len) {
        if (len <= 0)
            return;
        if (horizontal)
            up ? p.drawLine(pos, rh, pos, rh - len + 1) : p.drawLine(pos, H - rh, pos, H - rh + len - 1);
        else
            up ? p.drawLine(rh, pos, rh - len + 1, pos) : p.drawLine(W - rh, pos, W - rh + len - 1, pos);
    };
    // Horizontal labels are centred on their tick at the image's top or bottom edge. Vertical
    // labels are rotated to read upward on the left or downward on the right, centred on the tick.
    auto label = [&](int32_t pos, double value) {
        const QString text = QString::fromStdString(LabelText(value));
        const int32_t tw = QFontMetrics(font()).horizontalAdvance(text);
        const int32_t ascent = QFontMetrics(font()).ascent();
        if (horizontal) {
            const int32_t y = up ? 0 : H - fontHeight;
            p.drawText(pos - tw / 2, y + ascent, text);
            return;
        }
        p.save();
        if (up) {
            p.translate(0, pos + tw / 2);
            p.rotate(-90);
        } else {
            p.translate(W, pos - tw / 2);
            p.rotate(90);
        }
        p.drawText(0, ascent, text);
        p.restore();
    };
    // Ticks every `step` units; none when they would be denser than pixels.
    auto ticks = [&](double step, int32_t len, bool withLabels) {
        // n is the number of whole steps across the view. It is skipped when steps would be closer
        // than a pixel, or when the value is NaN. With 300 pixels at 2 dots per unit and step 10,
        // n is 15 and 17 ticks are drawn so that both partial ends are covered. ViewPos 23 starts
        // at value 20, 6 pixels before the edge.
        const double n = std::trunc(L / FDotPerUnit / step);
        if (!(n >= 0) || n > L)
            return;
        const double first = std::trunc(FViewPos / step) * step;
        for (int32_t k = 0; k <= int32_t(n) + 1; ++k) {
            const double value = first + k * step;
            const int32_t pos = PixelOf((value - FViewPos) * FDotPerUnit);
            tick(pos, len);
            if (withLabels)
                label(pos, value);
        }
    };
    // Plain ticks come first so the labelled ticks are drawn over them.
    ticks(FFrequency, shortTick, false);
    ticks(FLabelFreq, longTick, true);
}

// --- events ------------------------------------------------------------------------

void TRulerBox::paintEvent(QPaintEvent*)
{
    // Only copies the image; all drawing happens earlier in RepaintGrips and RepaintRuler.
    QPainter p(this);
    p.drawImage(0, 0, FBackBitmap);
}

void TRulerBox::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // At least 1x1 keeps the image non-null. The fill keeps uninitialised QImage memory from
    // showing in pixels the repaint does not cover.
    FBackBitmap = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB888);
    FBackBitmap.fill(TColorToQColor(FBackground));
    Update();
}

void TRulerBox::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // A font change alters the band height and label sizes. A palette change alters the WindowText
    // colour used for ticks and labels.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange)
        Update();
}

// The press point and the grip's pixel at press time are recorded so dragging keeps the pointer's
// offset from the grip instead of snapping the grip to it. A click off any grip reports X /
// DotPerUnit + ViewPos: X 60 at 2 dots per unit with ViewPos 20 gives 50.
void TRulerBox::MouseDown(int32_t X, int32_t Y, bool Double)
{
    FPressedGrip = GetClickedGrip(X, Y);
    FPressX = X;
    FPressY = Y;
    FPointerAlong = FRulerDir == rdHorizontal ? X : Y;
    if (FPressedGrip >= 0) {
        if (Double && OnRulerGripDblClick)
            OnRulerGripDblClick(this, FPressedGrip);
        FPressedGripX = GetXGripPos(FPressedGrip);
    } else if (OnRulerClick) {
        OnRulerClick(this, X / FDotPerUnit + FViewPos);
    }
}

void TRulerBox::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    if (Event->button() == Qt::LeftButton)
        MouseDown(Event->position().toPoint().x(), Event->position().toPoint().y(), false);
}

void TRulerBox::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QWidget::mouseDoubleClickEvent(Event);
    if (Event->button() == Qt::LeftButton)
        MouseDown(Event->position().toPoint().x(), Event->position().toPoint().y(), true);
}

void TRulerBox::mouseMoveEvent(QMouseEvent* Event)
{
    QWidget::mouseMoveEvent(Event);
    // Only a left-button drag that started on a grip that still exists moves anything.
    if (!(Event->buttons() & Qt::LeftButton) || FPressedGrip < 0 || FPressedGrip >= GetGripsCount())
        return;
    const QPoint pt = Event->position().toPoint();
    FPointerAlong = FRulerDir == rdHorizontal ? pt.x() : pt.y();
    const int32_t t = FPointerAlong;
    // d is the grip's offset from the press point. Pressing at 65 on a grip drawn at 60 gives d
    // -5, so a pointer at 85 puts the grip at 80 / 2 + 20 = 60 units.
    const int32_t d = FPressedGripX - (FRulerDir == rdHorizontal ? FPressX : FPressY);
    if (t >= 0 && t <= Along()) {
        FScrollTimer->stop();
        SetGripsPos(FPressedGrip, (t + d) / FDotPerUnit + FViewPos);
        Paint();
        return;
    }
    // Beyond either end, the first step runs at once and the timer repeats it until the pointer
    // returns or the button is released.
    if (!FScrollTimer->isActive()) {
        AutoScrollStep();
        FScrollTimer->start();
    }
}

// Timer rounds carry no mouse event, so the global button state is read. The grip is held one
// pixel beyond the edge, at the pressed offset, and the view moves one pixel's worth of units; at
// 2 dots per unit that is 0.5. The image is redrawn directly without Update, so FitInView is not
// reapplied. AdjustGripLimits may itself fire OnRulerPosChange before the final call does.
void TRulerBox::AutoScrollStep()
{
    const int32_t L = Along();
    const bool back = FPointerAlong < 0, forward = FPointerAlong > L;
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || FPressedGrip < 0 || FPressedGrip >= GetGripsCount() ||
        (!back && !forward)) {
        FScrollTimer->stop();
        return;
    }
    const int32_t d = FPressedGripX - (FRulerDir == rdHorizontal ? FPressX : FPressY);
    const double step = 1 / FDotPerUnit;
    TGrip& g = FGrips[size_t(FPressedGrip)];
    if (back) {
        g.Pos = d / FDotPerUnit + FViewPos - step;
        AdjustGripLimits(FPressedGrip);
        FViewPos -= step;
    } else {
        g.Pos = (L + d - 1) / FDotPerUnit + FViewPos + step;
        AdjustGripLimits(FPressedGrip);
        FViewPos += step;
    }
    AdjustViewLimits();
    RepaintGrips();
    RepaintRuler();
    Paint();
    if (OnRulerPosChange)
        OnRulerPosChange(this, FPressedGrip);
}

// A grip click is reported only when the release lands on exactly the press pixel; any movement
// counts as a drag. The timer stops on any button release.
void TRulerBox::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    FScrollTimer->stop();
    const QPoint pt = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && FPressedGrip >= 0 && pt.x() == FPressX && pt.y() == FPressY &&
        OnRulerGripClick)
        OnRulerGripClick(this, FPressedGrip);
}
