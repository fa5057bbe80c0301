// Curves and text: Qt renders them into a coverage mask over the area that
// can be seen, and the canvas's own pixel operations apply that mask.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/Numbers.h"
#include "platform/gui/GraphicsInternal.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/GraphicsTextAngle.h"
#include "platform/gui/GraphicsTextShaper.h"

namespace {

// The part of R that lies within W, or an empty rectangle.
TRect Intersect(const TRect& R, const TRect& W)
{
    TRect r{std::max(R.Left, W.Left), std::max(R.Top, W.Top), std::min(R.Right, W.Right),
            std::min(R.Bottom, W.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
}

// The pixels of Area whose mask alpha is at least Threshold; with Out, the
// spans go there row by row instead and the region stays empty.
TRegion MaskToRegion(const QImage& Mask, const TRect& Area, int Threshold,
                     const TCanvasDrawer::TSpanSink* Out = nullptr)
{
    TRegion r;
    const int w = Mask.width(), h = Mask.height();
    // Alpha is the top byte: alpha >= Threshold when the whole pixel is at least Threshold << 24.
    const uint32_t least = static_cast<uint32_t>(std::clamp(Threshold, 0, 255)) << 24;
    for (int y = 0; y < h; y++) {
        auto* line = reinterpret_cast<const uint32_t*>(Mask.constScanLine(y));
        int x = 0;
        while (x < w) {
            // Empty stretches eight pixels at a time.
            while (x + 8 <= w &&
                   std::max({line[x], line[x + 1], line[x + 2], line[x + 3], line[x + 4], line[x + 5], line[x + 6],
                             line[x + 7]}) < least)
                x += 8;
            while (x < w && line[x] < least)
                x++;
            int start = x;
            while (x < w && line[x] >= least)
                x++;
            if (x > start) {
                if (Out)
                    (*Out)(Area.Top + y, Area.Left + start, Area.Left + x);
                else
                    r.AddSpan(Area.Top + y, Area.Left + start, Area.Left + x);
            }
        }
    }
    r.Normalize();
    return r;
}

// Renders with Paint into a transparent image covering Area (in bitmap
// coordinates). Small masks reuse one buffer per thread, so the image is only
// valid until the next call on the same thread.
template <class F>
QImage RenderMask(const TRect& Area, F&& Paint)
{
    constexpr int64_t ReusedLimit = int64_t(1) << 20;  // pixels kept between calls
    thread_local std::vector<uint32_t> reused;
    const int64_t pixels = int64_t(Area.Width()) * Area.Height();
    QImage img;
    if (pixels <= ReusedLimit) {
        if (reused.size() < static_cast<size_t>(pixels))
            reused.resize(static_cast<size_t>(pixels));
        std::fill_n(reused.begin(), pixels, 0u);
        img = QImage(reinterpret_cast<uchar*>(reused.data()), Area.Width(), Area.Height(), Area.Width() * 4,
                     QImage::Format_ARGB32_Premultiplied);
    } else {
        img = QImage(Area.Width(), Area.Height(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
    }
    QPainter p(&img);
    p.translate(-Area.Left, -Area.Top);
    Paint(p);
    p.end();
    return img;
}

// An aliased black pen of the given width and no brush: outlines drawn into
// a coverage mask.
void OutlinePen(QPainter& p, int32_t PenWidth)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black);
    pen.setWidth(PenWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// The installed fonts through Qt.
class TQtTextShaper : public TTextShaper {
public:
    int32_t Width(const TFont& Font, const std::string& Text) override
    {
        return QFontMetrics(TFontToQFont(Font)).horizontalAdvance(QString::fromStdString(Text));
    }
    TTextMetrics Metrics(const TFont& Font) override
    {
        QFontMetrics fm(TFontToQFont(Font));
        return TTextMetrics{fm.height(), fm.ascent(), std::max(0, fm.height() - TFontToQFont(Font).pixelSize())};
    }
    TSize GlyphBox(const TFont& Font, const std::string& Ch) override
    {
        const QString s = QString::fromStdString(Ch);
        if (s.isEmpty())
            return TSize{0, 0};
        QRect r = QFontMetrics(TFontToQFont(Font)).boundingRect(s.at(0));
        return TSize{r.width(), r.height()};
    }
    void Draw(QPainter& P, const TFont& Font, double X, double Y, const std::string& Text) override
    {
        P.setFont(TFontToQFont(Font));
        P.setPen(Qt::black);
        P.drawText(QPointF(X, Y), QString::fromStdString(Text));
    }
};

TQtTextShaper QtShaper;
TTextShaper* Shaper = &QtShaper;

}  // namespace

TTextShaper* CurrentTextShaper()
{
    return Shaper;
}

TTextShaper* SetTextShaper(TTextShaper* NewShaper)
{
    TTextShaper* old = Shaper == &QtShaper ? nullptr : Shaper;
    Shaper = NewShaper ? NewShaper : &QtShaper;
    return old;
}

QFont TFontToQFont(const TFont& f)
{
    QFont q(QString::fromStdString(f.Name));
    // A negative height is the character height, a positive one the cell height.
    int px = f.Height < 0 ? -f.Height : std::max(1, f.Height * 4 / 5);
    q.setPixelSize(std::clamp(px, 1, 4096));
    q.setBold(f.Style & FontStyleBit(fsBold));
    q.setItalic(f.Style & FontStyleBit(fsItalic));
    q.setUnderline(f.Style & FontStyleBit(fsUnderline));
    q.setStrikeOut(f.Style & FontStyleBit(fsStrikeOut));
    return q;
}

void QFontToTFont(const QFont& Source, TFont& Dest)
{
    Dest.Name = Source.family().toStdString();
    int px = Source.pixelSize();
    if (px <= 0)
        px = static_cast<int>(std::lround(Source.pointSizeF() * 96.0 / 72.0));
    Dest.Height = -std::clamp(px, 1, 4096);
    Dest.Style = static_cast<TFontStyles>((Source.bold() ? FontStyleBit(fsBold) : 0) |
                                          (Source.italic() ? FontStyleBit(fsItalic) : 0) |
                                          (Source.underline() ? FontStyleBit(fsUnderline) : 0) |
                                          (Source.strikeOut() ? FontStyleBit(fsStrikeOut) : 0));
}

QColor TColorToQColor(TColor Color)
{
    auto c = static_cast<uint32_t>(ColorToRGB(Color));
    return QColor(static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255), static_cast<int>((c >> 16) & 255));
}

TRegion TCanvasDrawer::EllipseInterior(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const TRect& Within,
                                       const TSpanSink* Out)
{
    TRect area = Intersect(TRect{X1, Y1, X2, Y2}, Within);
    if (area.IsEmpty() || X2 - X1 < 2 || Y2 - Y1 < 2)
        return TRegion();
    QImage img = RenderMask(area, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        QPainterPath path;
        // Centre-sampled fill of the ellipse through the outline's pixel centres.
        path.addEllipse(QRectF(X1 + 0.5, Y1 + 0.5, X2 - X1 - 1.0, Y2 - Y1 - 1.0));
        p.fillPath(path, Qt::black);
    });
    return MaskToRegion(img, area, 128, Out);
}

TRegion TCanvasDrawer::EllipseOutline(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t PenWidth,
                                      const TRect& Within, const TSpanSink* Out)
{
    int32_t pad = PenWidth / 2 + 1;
    TRect area = Intersect(TRect{X1 - pad, Y1 - pad, X2 + pad, Y2 + pad}, Within);
    if (area.IsEmpty() || X2 <= X1 || Y2 <= Y1)
        return TRegion();
    QImage img = RenderMask(area, [&](QPainter& p) {
        OutlinePen(p, PenWidth);
        // An aliased outline of QRect(x, y, w, h) covers x .. x + w.
        p.drawEllipse(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
    });
    return MaskToRegion(img, area, 128, Out);
}

TRegion TCanvasDrawer::ArcOutline(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                                  int32_t Y4, int32_t PenWidth, const TRect& Within, const TSpanSink* Out)
{
    int32_t pad = PenWidth / 2 + 1;
    TRect area = Intersect(TRect{X1 - pad, Y1 - pad, X2 + pad, Y2 + pad}, Within);
    if (area.IsEmpty() || X2 <= X1 || Y2 <= Y1)
        return TRegion();
    // The radials' angles as Qt's arcs take them: parametric on the ellipse,
    // counter-clockwise as seen on the screen (y grows downwards).
    const QRectF box(X1, Y1, X2 - X1 - 1.0, Y2 - Y1 - 1.0);
    const double cx = box.center().x(), cy = box.center().y();
    const double rx = std::max(box.width() / 2, 0.5), ry = std::max(box.height() / 2, 0.5);
    auto angle = [&](int32_t X, int32_t Y) { return std::atan2(-(Y - cy) / ry, (X - cx) / rx) * 180.0 / M_PI; };
    const double start = angle(X3, Y3);
    double sweep = angle(X4, Y4) - start;
    while (sweep <= 0)
        sweep += 360.0;
    QImage img = RenderMask(area, [&](QPainter& p) {
        OutlinePen(p, PenWidth);
        QPainterPath path;
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep);
        p.drawPath(path);
    });
    return MaskToRegion(img, area, 128, Out);
}

int32_t TFont::Size() const
{
    return -MulDiv(Height, 72, PixelsPerInch);
}

void TFont::SetSize(int32_t Points)
{
    Height = -MulDiv(Points, PixelsPerInch, 72);
}

void TFont::Assign(const TFont& Source)
{
    *this = Source;
}

TSize TCanvas::TextExtent(const std::string& Text)
{
    return TSize{Shaper->Width(Font, Text), Shaper->Metrics(Font).Height};
}

void TCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text)
{
    TSize ext = TextExtent(Text);
    TextRect(TRect{X, Y, ClampCoord(int64_t(X) + ext.cx, INT32_MAX), ClampCoord(int64_t(Y) + ext.cy, INT32_MAX)}, X,
             Y, Text);
    FPenPos = TPoint{ClampCoord(int64_t(X) + ext.cx, INT32_MAX), Y};
}

void TCanvas::TextRect(const TRect& R, int32_t X, int32_t Y, const std::string& Text)
{
    TRect area = Intersect(R, TCanvasDrawer::BitmapRect(*this));
    if (area.IsEmpty())
        return;
    // Text far outside cannot reach the bitmap; nearer, Qt takes the coordinates.
    X = ClampCoord(X, int64_t(1) << 23);
    Y = ClampCoord(Y, int64_t(1) << 23);
    TSize ext = TextExtent(Text);
    if (Brush.Style != bsClear) {
        TRect cell = Intersect(TRect{X, Y, X + ext.cx, Y + ext.cy}, area);
        if (!cell.IsEmpty())
            TCanvasDrawer::PaintRegion(*this, TRegion::FromRect(cell.Left, cell.Top, cell.Right, cell.Bottom),
                                       FBitmap->ColorToPixel(Brush.Color), pmCopy);
    }
    const int32_t ascent = Shaper->Metrics(Font).Ascent;
    QImage img = RenderMask(area, [&](QPainter& p) { Shaper->Draw(p, Font, X, Y + ascent, Text); });
    TBitmap& b = *FBitmap;
    auto fc = static_cast<uint32_t>(ColorToRGB(Font.Color));
    if (PixelFormatBits(b.PixelFormat()) <= 8) {
        // A colour table has no in-between shades: the glyphs are cut at half cover.
        TCanvasDrawer::PaintRegion(*this, MaskToRegion(img, area, 128), b.ColorToPixel(Font.Color), pmCopy);
    } else {
        TRegion cover = MaskToRegion(img, area, 1);
        for (int32_t y = cover.Top(); y < cover.Bottom(); y++)
            for (const TRegion::TSpan& s : cover.Row(y))
                TCanvasDrawer::VisibleSpans(*this, y, s.X1, s.X2, [&](int32_t a, int32_t e) {
                    auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y - area.Top));
                    for (int32_t x = a; x < e; x++) {
                        uint32_t al = qAlpha(line[x - area.Left]);
                        auto d = static_cast<uint32_t>(b.PixelColor(x, y));
                        uint32_t out = 0;
                        for (int sh = 0; sh < 24; sh += 8) {
                            uint32_t dc = (d >> sh) & 255, sc = (fc >> sh) & 255;
                            out |= ((sc * al + dc * (255 - al) + 127) / 255) << sh;
                        }
                        b.SetPixelValue(x, y, b.ColorToPixel(static_cast<TColor>(out)));
                    }
                });
    }
    Changed();
}

void TextOutAngle(TCanvas* Canvas, int32_t X, int32_t Y, const std::string& Text, int32_t Escapement)
{
    if (!Canvas || !Canvas->Bitmap())
        return;
    Escapement %= 3600;
    if (Escapement == 0) {
        Canvas->TextOut(X, Y, Text);
        return;
    }
    TextOutTurned(Canvas, X, Y, Text, Escapement, false);
}

void TextOutTurned(TCanvas* Canvas, int32_t X, int32_t Y, const std::string& Text, int32_t Escapement,
                   bool BaselineCentre)
{
    if (!Canvas || !Canvas->Bitmap())
        return;
    const TRect area = TCanvasDrawer::BitmapRect(*Canvas);
    if (area.IsEmpty())
        return;
    X = ClampCoord(X, int64_t(1) << 23);
    Y = ClampCoord(Y, int64_t(1) << 23);
    const TFont& font = Canvas->Font;
    const double dx = BaselineCentre ? -Shaper->Width(font, Text) / 2.0 : 0.0;
    const double dy = BaselineCentre ? 0.0 : Shaper->Metrics(font).Ascent;
    QImage img = RenderMask(area, [&](QPainter& p) {
        p.translate(X, Y);
        // Escapement turns counter-clockwise as seen; Qt turns clockwise on
        // a y-down surface.
        p.rotate(-(Escapement % 3600) / 10.0);
        Shaper->Draw(p, font, dx, dy, Text);
    });
    TCanvasDrawer::PaintRegion(*Canvas, MaskToRegion(img, area, 128), Canvas->Bitmap()->ColorToPixel(Canvas->Font.Color),
                               pmCopy);
    Canvas->Changed();
}
