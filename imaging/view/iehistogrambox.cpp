// The histogram control. Bars, the ramp and the axes are set pixel by pixel
// so that their extents are exact; text and the line style go through
// QPainter.
#include "imaging/view/iehistogrambox.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/base/Numbers.h"
#include "platform/gui/GraphicsQt.h"

namespace {

// Writes one RGB888 pixel. Coordinates outside the image are dropped without error, so the axis
// column s - 1, which is -1 when there are no vertical labels, draws nothing.
void PutPixel(QImage& image, int32_t x, int32_t y, QRgb colour)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    uchar* p = image.scanLine(y) + size_t(x) * 3;
    p[0] = static_cast<uchar>(qRed(colour));
    p[1] = static_cast<uchar>(qGreen(colour));
    p[2] = static_cast<uchar>(qBlue(colour));
}

// hkGray and any other value read the Gray count.
uint32_t CountOf(const THistogramItem& item, THistogramKindItem kind)
{
    switch (kind) {
        case hkRed: return item.r;
        case hkGreen: return item.g;
        case hkBlue: return item.b;
        default: return item.Gray;
    }
}

}  // namespace

THistogramBox::THistogramBox(QWidget* Owner) : QWidget(Owner)
{
    // paintEvent covers the widget with an image of its size, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(256, 105);
    FBackBitmap = QImage(256, 105, QImage::Format_RGB888);
    Update();
}

THistogramBox::~THistogramBox()
{
    // The destroyed lambda captures this, so it must not fire after the box is gone.
    disconnect(FAttachedGone);
}

void THistogramBox::SetBackground(TColor Value)
{
    FBackground = Value;
    Update();
}

void THistogramBox::SetAttachedVivezUzProc(TVivezUzProc* Value)
{
    // Drops the watch on the previous component first, so FAttachedGone never holds more than one
    // connection.
    disconnect(FAttachedGone);
    FAttachedVivezUzProc = Value;
    if (Value)
        FAttachedGone = connect(Value, &QObject::destroyed, this, [this, Value] { Notification(Value, opRemove); });
}

void THistogramBox::Notification(TComponent* AComponent, TOperation Operation)
{
    // Compares pointers only; the component is never dereferenced here, so this also works from
    // its destroyed signal.
    if (Operation == opRemove && AComponent && AComponent == FAttachedVivezUzProc) {
        disconnect(FAttachedGone);
        FAttachedVivezUzProc = nullptr;
    }
}

void THistogramBox::SetHistogramKind(THistogramKind Value)
{
    // The setters skip Update when nothing changes, because Update rebuilds the whole image.
    if (Value == FHistogramKind)
        return;
    FHistogramKind = Value;
    Update();
}

void THistogramBox::SetLabels(THistogramLabels Value)
{
    if (Value == FLabels)
        return;
    FLabels = Value;
    Update();
}

void THistogramBox::SetCompBar(bool Value)
{
    if (Value == FCompBar)
        return;
    FCompBar = Value;
    Update();
}

void THistogramBox::SetHistogramStyle(THistogramStyle Value)
{
    if (Value == FHistogramStyle)
        return;
    FHistogramStyle = Value;
    Update();
}

void THistogramBox::Update()
{
    // Fills and invalidates before any early return. With no component, an empty image or an
    // all-zero histogram, the control shows plain background.
    FBackBitmap.fill(TColorToQColor(FBackground));
    update();
    TVivezUzProc* proc = FAttachedVivezUzProc;
    TIEBitmap* image = proc ? proc->IEBitmap() : nullptr;
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return;

    THistogram hist{};
    proc->GetHistogram(&hist);
    static constexpr THistogramKindItem kKinds[] = {hkRed, hkGreen, hkBlue, hkGray};
    // Scale only over the selected kinds, so the tallest selected bin spans the full plot height
    // r.
    uint32_t max = 0;
    for (const THistogramItem& item : hist)
        for (THistogramKindItem k : kKinds)
            if (FHistogramKind & k)
                max = std::max(max, CountOf(item, k));
    // Also keeps the count / max divisions below from dividing by zero.
    if (max == 0)
        return;

    // w is the plot width, r the plot's bottom row (axis row), s its left offset; labels and the
    // ramp shrink w and r.
    int32_t w = FBackBitmap.width(), r = FBackBitmap.height(), s = 0;
    const int32_t fontHeight = QFontInfo(font()).pixelSize();
    // Line height is 1.2 times the font's pixel size. For example, 13 px gives 15, and the ramp
    // then takes 17 rows off r.
    const int32_t lh = Trunc32(std::abs(fontHeight) * 1.2);
    if (FCompBar)
        r -= lh + 2;

    QPainter p(&FBackBitmap);
    p.setFont(font());
    const QFontMetrics fm(font());
    const QColor fontColour = palette().color(QPalette::WindowText);
    // The widest count the labels can show: every pixel of the image at one level.
    const QString countText = QString::number(int64_t(image->GetWidth()) * image->GetHeight());
    const int32_t extentWidth = fm.horizontalAdvance(countText), extentHeight = fm.height();
    const auto textOut = [&](int32_t x, int32_t y, const QString& text) {
        p.drawText(QRect(x, y, fm.horizontalAdvance(text) + 1, extentHeight), Qt::AlignLeft | Qt::AlignTop, text);
    };
    p.setPen(fontColour);
    // The plot narrows by the widest possible count, so a 640 x 480 image reserves the width of
    // "307200" plus 2 px.
    if (FLabels & hlVertical) {
        textOut(0, r / 2, QString::number(max >> 1));
        textOut(0, 0, QString::number(max));
        w -= extentWidth + 2;
        s += extentWidth + 2;
    }
    if (FLabels & hlHorizontal) {
        const int32_t y = r - std::abs(fontHeight) - 1;
        // Label positions scale across the plot: with w = 200, 64 lands at 50 + s; 255 is
        // right-aligned at the end.
        for (int32_t v : {0, 64, 128, 192})
            textOut(Round32(v / 256.0 * w) + s, y, QString::number(v));
        textOut(s + w - fm.horizontalAdvance(QStringLiteral("255")), y, QStringLiteral("255"));
        // The axes are drawn only with horizontal labels: a column at s - 1 over rows 0..r-1 and
        // the row r from s - 1 to s + w - 1.
        r -= extentHeight + 2;
        // The axes take the font colour: the labels' colour.
        const QRgb axis = fontColour.rgb();
        for (int32_t y2 = 0; y2 < r; ++y2)
            PutPixel(FBackBitmap, s - 1, y2, axis);
        for (int32_t x2 = s - 1; x2 < s + w; ++x2)
            PutPixel(FBackBitmap, x2, r, axis);
    }
    // x() is the widget's position in its parent, so PlotLeft is in parent coordinates.
    FPlotLeft = x() + s;

    if (FCompBar) {
        const int32_t top = FBackBitmap.height() - lh;
        for (int32_t x2 = 0; x2 < w; ++x2) {
            const int level = static_cast<int>(Round(x2 / double(w) * 256) & 0xFF);
            // A gray selection lights all three channels, so gray alone gives a gray ramp and red
            // alone a black-to-red one.
            const int red = (FHistogramKind & (hkRed | hkGray)) ? level : 0;
            const int green = (FHistogramKind & (hkGreen | hkGray)) ? level : 0;
            const int blue = (FHistogramKind & (hkBlue | hkGray)) ? level : 0;
            for (int32_t y2 = top; y2 < FBackBitmap.height(); ++y2)
                PutPixel(FBackBitmap, s + x2, y2, qRgb(red, green, blue));
        }
    }

    // Indexed in kKinds' order: red, green and blue pens, then the configurable FGrayColor.
    const TColor pens[] = {0x0000FF, 0x008000, 0xFF0000, FGrayColor};
    for (int k = 0; k < 4; ++k) {
        const THistogramKindItem kind = kKinds[k];
        if (!(FHistogramKind & kind))
            continue;
        const QColor pen = TColorToQColor(pens[k]);
        if (FHistogramStyle == hsBars) {
            for (int32_t x2 = 0; x2 < w; ++x2) {
                // Each column samples one bin. With w = 512 every bin spans two columns; with w =
                // 128 every other bin is skipped.
                const uint32_t count = CountOf(hist[size_t(Trunc32(x2 / double(w) * 256))], kind);
                int32_t h = Round32(double(count) / max * r);
                // A nonzero count always gets at least one pixel, so rare levels stay visible.
                if (count != 0 && h < 1)
                    h = 1;
                // Fills the h rows just above the axis row r.
                for (int32_t y2 = r - 1; y2 > r - h - 1; --y2)
                    PutPixel(FBackBitmap, s + x2, y2, pen.rgb());
            }
        } else {
            QPolygon line;
            // The polyline starts at the plot's bottom-left, and a zero count sits on the axis row
            // r; pen width 0 is Qt's one-pixel cosmetic pen.
            line << QPoint(s, r - 1);
            for (int32_t x2 = 0; x2 < w; ++x2) {
                const uint32_t count = CountOf(hist[size_t(Trunc32(x2 / double(w) * 256))], kind);
                line << QPoint(s + x2, r - Round32(double(count) / max * r));
            }
            p.setPen(QPen(pen, 0));
            p.drawPolyline(line);
        }
    }
}

void THistogramBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, FBackBitmap);
}

void THistogramBox::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The new image is never smaller than 1 x 1, and its pixels stay undefined until Update fills
    // them.
    FBackBitmap = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB888);
    Update();
}
