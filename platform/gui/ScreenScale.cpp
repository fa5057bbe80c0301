/*
 * Converts between Qt's logical pixels and device pixels one screen at a time. Each conversion
 * picks a screen, keeps its geometry's top-left corner as the same point in both spaces and scales
 * only the offset from it by devicePixelRatio, rounding as Qt does, with results clamped to 32
 * bits. Device points find their screen through DeviceRectOf, logical points through Qt's
 * screenAt; both fall back to the primary screen, and a null screen falls back to using the values
 * unscaled.
 */
#include "platform/gui/ScreenScale.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Qt's own rounding of logical to device values (half away from zero).
int64_t QtRound(double V)
{
    // Half away from zero: 2.5 gives 3, -2.5 gives -3.
    return std::llround(V);
}

int32_t Clamp32(int64_t V)
{
    return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
}

const QScreen* ScreenAtDevice(TPoint P)
{
    for (const QScreen* s : QGuiApplication::screens()) {
        const TRect r = DeviceRectOf(s);
        if (P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom)
            return s;
    }
    // Null when Qt has no screens; callers fall back to unscaled values.
    return QGuiApplication::primaryScreen();
}

const QScreen* ScreenAtLogical(const QPointF& P)
{
    if (const QScreen* s = QGuiApplication::screenAt(P.toPoint()))
        return s;
    return QGuiApplication::primaryScreen();
}

}  // namespace

TRect DeviceRectOf(const QScreen* Screen)
{
    if (!Screen)
        return TRect{};
    const QRect g = Screen->geometry();
    const double f = Screen->devicePixelRatio();
    // The corner stays, the size is scaled: a 1920 x 1080 screen at left 0 and ratio 1.5 spans
    // device 0 to 2880.
    return TRect{g.left(), g.top(), Clamp32(g.left() + QtRound(g.width() * f)),
                 Clamp32(g.top() + QtRound(g.height() * f))};
}

QRect DeviceToLogical(const TRect& R, const QPoint& Origin, double Ratio)
{
    // A zero, negative or NaN ratio is taken as 1.
    if (!(Ratio > 0))
        Ratio = 1;
    // Qt takes a window's device corner as Origin + round((L - Origin) * Ratio)
    // and its device size as round(size * Ratio): the nearest corner, then
    // enough logical pixels to reach R's far edges.
    auto axis = [Ratio](int64_t Start, int64_t End, int64_t O, int64_t& L, int64_t& Size) {
        // E.g. ratio 1.5, origin 0, R from 100 to 400: L = round(66.7) = 67, whose device corner
        // is round(100.5) = 101; Size = ceil(299 / 1.5) = 200, and 200 * 1.5 = 300 reaches the far
        // edge.
        L = QtRound(double(Start - O) / Ratio);
        const int64_t deviceStart = O + QtRound(double(L) * Ratio);
        L += O;
        // The small epsilon stops an exact quotient from being pushed up a pixel by floating
        // error; a far edge at or before the corner gives size 0.
        Size = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(double(End - deviceStart) / Ratio - 1e-9)));
        // Size * Ratio rounds to at least what is asked.
        while (QtRound(double(Size) * Ratio) < End - deviceStart)
            Size++;
    };
    int64_t x = 0, w = 0, y = 0, h = 0;
    axis(R.Left, R.Right, Origin.x(), x, w);
    axis(R.Top, R.Bottom, Origin.y(), y, h);
    return QRect(Clamp32(x), Clamp32(y), Clamp32(w), Clamp32(h));
}

QRect DeviceToLogical(const TRect& R)
{
    const QScreen* s = ScreenAtDevice(TPoint{R.Left, R.Top});
    // Without any screen the device rectangle is taken as logical unchanged.
    if (!s)
        return QRect(R.Left, R.Top, R.Width(), R.Height());
    return DeviceToLogical(R, s->geometry().topLeft(), s->devicePixelRatio());
}

QPoint DeviceToLogical(TPoint P)
{
    // A one-pixel rectangle, so the point maps as a window corner would.
    return DeviceToLogical(TRect{P.X, P.Y, P.X + 1, P.Y + 1}).topLeft();
}

TPoint LogicalToDevice(const QPointF& P)
{
    const QScreen* s = ScreenAtLogical(P);
    if (!s)
        return TPoint{Clamp32(QtRound(P.x())), Clamp32(QtRound(P.y()))};
    const QPoint o = s->geometry().topLeft();
    const double f = s->devicePixelRatio();
    // E.g. screen at logical (1920, 0) with ratio 2: logical x 2000 gives 1920 + 160 = 2080.
    return TPoint{Clamp32(o.x() + QtRound((P.x() - o.x()) * f)), Clamp32(o.y() + QtRound((P.y() - o.y()) * f))};
}

QRect LocalToLogical(const QRect& R, double Ratio)
{
    // An empty rectangle gives a null QRect, whatever the ratio.
    if (R.isEmpty())
        return QRect();
    if (!(Ratio > 0))
        Ratio = 1;
    // Outward: every device pixel the rectangle touches.
    const int64_t l = static_cast<int64_t>(std::floor(R.left() / Ratio));
    const int64_t t = static_cast<int64_t>(std::floor(R.top() / Ratio));
    const int64_t r = static_cast<int64_t>(std::ceil((int64_t(R.left()) + R.width()) / Ratio));
    const int64_t b = static_cast<int64_t>(std::ceil((int64_t(R.top()) + R.height()) / Ratio));
    return QRect(Clamp32(l), Clamp32(t), Clamp32(r - l), Clamp32(b - t));
}
