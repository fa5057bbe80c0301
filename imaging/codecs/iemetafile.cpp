// Metafile loading, checking and playback. The libraries play the records;
// this file only checks the record frame they walk (sizes, counts, the end
// record), reads the frame the drawing is measured by, and puts the result
// on the caller's pixels.
#include "imaging/codecs/iemetafile.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <emf2svg.h>
// Last: its headers define the system's drawing constants as macros.
#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kEmrEof = 14;
constexpr size_t kEmfHeaderSize = 88;  // up to szlMillimeters
constexpr size_t kWmfHeaderSize = 18;
constexpr size_t kPlaceableSize = 22;

[[noreturn]] void Invalid(const char* why)
{
    throw EInvalidGraphic(std::string("Invalid metafile: ") + why);
}

// libemf2svg is loaded on first use with its libuemf kept local to it:
// libuemf exports a wmf_free of its own, which in the global scope would
// take the place of libwmf's.
struct TEmfLibrary {
    int (*Convert)(char* Contents, size_t Length, char** Out, size_t* OutLength, generatorOptions* Options) = nullptr;
    int (*RecordSafe)(const char* Record) = nullptr;
};

const TEmfLibrary& EmfLibrary()
{
    static const TEmfLibrary lib = [] {
        TEmfLibrary l;
        if (void* h = dlopen("libemf2svg.so.1", RTLD_NOW | RTLD_LOCAL)) {
            l.Convert = reinterpret_cast<decltype(l.Convert)>(dlsym(h, "emf2svg"));
            l.RecordSafe = reinterpret_cast<decltype(l.RecordSafe)>(dlsym(h, "U_emf_record_safe"));
        }
        return l;
    }();
    if (!lib.Convert || !lib.RecordSafe)
        Invalid("the enhanced metafile player (libemf2svg) is not installed");
    return lib;
}

uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t GetLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

int32_t GetLE32s(const uint8_t* p)
{
    return static_cast<int32_t>(GetLE32(p));
}

int16_t GetLE16s(const uint8_t* p)
{
    return static_cast<int16_t>(GetLE16(p));
}

// A length in units of 1/UnitsPerInch inch as whole screen pixels.
int32_t ScreenPixels(int64_t Units, double UnitsPerInch)
{
    if (Units <= 0 || UnitsPerInch <= 0)
        return 0;
    const double px = std::nearbyint(double(Units) * IEMetafilePixelsPerInch / UnitsPerInch);
    return static_cast<int32_t>(std::min(px, double(INT32_MAX)));
}

} // namespace

// The enhanced metafile player finalises fontconfig after drawing text, which
// takes the font caches from under the framework's font database (an
// assertion in fontconfig, or memory used after it was freed, the next time
// either looks a font up). The program keeps fontconfig for its whole life:
// this definition is exported from every program (see imaging/CMakeLists.txt)
// and so takes the place of fontconfig's own for the player.
extern "C" void FcFini(void) {}

bool IEMetafileDrawingSize(int32_t AskedWidth, int32_t AskedHeight, int32_t OwnWidth, int32_t OwnHeight,
                           int32_t& Width, int32_t& Height)
{
    // 64 bits: the products of declared sizes overflow 32.
    int64_t w = AskedWidth, h = AskedHeight;
    if (AskedWidth < 0 && AskedHeight < 0) {
        w = OwnWidth;
        h = OwnHeight;
    } else if (AskedWidth < 0) {
        w = OwnHeight > 0 ? h * OwnWidth / OwnHeight : 0;
    } else if (AskedHeight < 0) {
        h = OwnWidth > 0 ? w * OwnHeight / OwnWidth : 0;
    }
    if (w <= 0 || h <= 0) {
        Width = Height = 0;
        return false;
    }
    if (w > IEMetafileMaxSide || h > IEMetafileMaxSide) {
        if (w < h) {
            w = std::max<int64_t>(1, w * IEMetafileMaxSide / h);
            h = IEMetafileMaxSide;
        } else {
            h = std::max<int64_t>(1, h * IEMetafileMaxSide / w);
            w = IEMetafileMaxSide;
        }
    }
    Width = static_cast<int32_t>(w);
    Height = static_cast<int32_t>(h);
    return true;
}

struct TIEMetafile::TData {
    std::vector<uint8_t> Bytes;
    // EMF: the frame in device pixels of the reference device, as the SVG
    // of the records counts them (from the bounds' top-left corner).
    double FrameX = 0, FrameY = 0, FrameW = 0, FrameH = 0;
    // WMF: the frame in the player's units (points): the placeable
    // header's, else what the records cover.
    float BoxX0 = 0, BoxY0 = 0, BoxX1 = 0, BoxY1 = 0;
};

TIEMetafile::TIEMetafile() = default;
TIEMetafile::~TIEMetafile() = default;

void TIEMetafile::LoadFromFile(const std::string& FileName)
{
    TFileStream s(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(s);
}

namespace {

// The records of an EMF from its header to the end record, each one inside
// the file and well-formed for libuemf.
void CheckEmfRecords(const std::vector<uint8_t>& b)
{
    const auto recordSafe = EmfLibrary().RecordSafe;
    const size_t n = b.size();
    size_t off = 0;
    while (off + 8 <= n) {
        const uint32_t type = GetLE32(&b[off]);
        const uint32_t size = GetLE32(&b[off + 4]);
        if (size < 8 || size % 4 != 0 || size > n - off)
            Invalid("a record runs past the end of the file");
        if (off > 0 && type == 1)
            Invalid("a second header record");
        if (!recordSafe(reinterpret_cast<const char*>(&b[off])))
            Invalid("a record's contents do not fit its size");
        if (type == kEmrEof)
            return;
        off += size;
    }
    Invalid("no end record");
}

// The records of a WMF up to the end record, each one inside the file. The
// header's largest-record field, which the player allocates by, becomes the
// largest record found, so that no header can ask for more than the file.
void CheckWmfRecords(std::vector<uint8_t>& b, size_t header)
{
    const size_t n = b.size();
    const uint16_t headerWords = GetLE16(&b[header + 2]);
    if (headerWords != 9)
        Invalid("a header of an unknown size");
    size_t off = header + kWmfHeaderSize;
    uint64_t largest = 3;
    while (off + 6 <= n) {
        const uint64_t words = GetLE32(&b[off]);
        const uint16_t function = GetLE16(&b[off + 4]);
        if (function == 0) {
            // The end record.
            uint8_t* maxRecord = &b[header + 12];
            for (int i = 0; i < 4; ++i)
                maxRecord[i] = uint8_t(largest >> (8 * i));
            return;
        }
        if (words < 3 || words * 2 > n - off)
            Invalid("a record runs past the end of the file");
        largest = std::max(largest, words);
        off += words * 2;
    }
    Invalid("no end record");
}


// Text is measured and drawn with Qt's fonts, which abort the process
// without a GUI application object: the players refuse to start instead.
void RequireGuiApplication()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        Invalid("metafiles are drawn only in a GUI application (none was created)");
}

// libwmf maps an isotropic or anisotropic window through a viewport that it
// does not take from the frame, which puts the drawing outside it (nothing
// shows, whichever way the window runs). In such a file the mapping mode's
// record becomes one the player passes over (META_SETRELABS, which does
// nothing): it then plays as a file of the frame's units, keeping the
// window's origin and direction (a negative extent flips), and Width and
// Height give the window's extent for the caller to map onto the frame; 0
// when the file plays as it is.
void PlayWindowUnmapped(std::vector<uint8_t>& b, size_t header, int32_t& Width, int32_t& Height)
{
    Width = Height = 0;
    uint8_t* mode = nullptr;
    // The records are whole and end with the end record (CheckWmfRecords).
    for (size_t off = header + kWmfHeaderSize; off + 6 <= b.size();) {
        const uint32_t words = GetLE32(&b[off]);
        const uint16_t function = GetLE16(&b[off + 4]);
        if (function == 0)
            break;
        if (function == 0x0103 && words >= 4)
            mode = &b[off + 6];
        if (function == 0x020C && words >= 5 && Width == 0 && Height == 0) {
            Height = GetLE16s(&b[off + 6]);
            Width = GetLE16s(&b[off + 8]);
        }
        off += size_t(words) * 2;
    }
    const uint16_t m = mode ? GetLE16(mode) : 1;
    if ((m == 7 || m == 8) && Width != 0 && Height != 0) {
        mode[-2] = 0x05;
        mode[-1] = 0x01;
    } else {
        Width = Height = 0;
    }
}

// The enhanced player writes what it cannot compute (a window of no extent,
// a singular transform) as "nan" or "inf" in its attribute values, which
// the SVG renderer then draws as nothing.
bool HasNonFiniteNumbers(const QByteArray& Svg)
{
    bool inTag = false, inValue = false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (qsizetype i = 0; i < Svg.size(); ++i) {
        const char c = Svg[i];
        if (!inTag) {
            inTag = c == '<';
        } else if (c == '"') {
            inValue = !inValue;
        } else if (!inValue) {
            inTag = c != '>';
        } else if (i + 3 <= Svg.size() && (i == 0 || !letter(Svg[i - 1])) &&
                   (i + 3 == Svg.size() || !letter(Svg[i + 3]))) {
            const QByteArray word = Svg.mid(i, 3).toLower();
            if (word == "nan" || word == "inf")
                return true;
        }
    }
    return false;
}

// --- classic metafiles: libwmf's player on a QPainter device layer ------------------

// The player hands the layer shapes in its own units; they are mapped from
// the frame to the target's pixels here.
struct TWmfDevice {
    QPainter* Painter = nullptr;
    float X0 = 0, Y0 = 0;
    double Sx = 1, Sy = 1;
};

TWmfDevice& Device(wmfAPI* API)
{
    return **static_cast<TWmfDevice**>(API->device_data);
}

QPointF Map(const TWmfDevice& d, wmfD_Coord c)
{
    return {(double(c.x) - d.X0) * d.Sx, (double(c.y) - d.Y0) * d.Sy};
}

QColor ColorOf(const wmfRGB& c)
{
    return QColor(c.r, c.g, c.b);
}

QPen PenOf(const TWmfDevice& d, const wmfDC* dc)
{
    const wmfPen* pen = dc->pen;
    if (!pen || (pen->lopnStyle & PS_STYLE_MASK) == PS_NULL)
        return Qt::NoPen;
    // A pen of width 0 or 1 is one pixel whatever the scale, as on screen.
    QPen p(ColorOf(pen->lopnColor), std::max(1.0, pen->width * d.Sx));
    switch (pen->lopnStyle & PS_STYLE_MASK) {
    case PS_DASH: p.setStyle(Qt::DashLine); break;
    case PS_DOT: p.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: p.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: p.setStyle(Qt::DashDotDotLine); break;
    default: break;
    }
    switch (pen->lopnStyle & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: p.setCapStyle(Qt::SquareCap); break;
    case PS_ENDCAP_FLAT: p.setCapStyle(Qt::FlatCap); break;
    default: p.setCapStyle(Qt::RoundCap); break;
    }
    switch (pen->lopnStyle & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: p.setJoinStyle(Qt::BevelJoin); break;
    case PS_JOIN_MITER: p.setJoinStyle(Qt::MiterJoin); break;
    default: p.setJoinStyle(Qt::RoundJoin); break;
    }
    return p;
}

QBrush BrushOf(const wmfDC* dc)
{
    const wmfBrush* b = dc->brush;
    if (!b || b->lbStyle == BS_NULL)
        return Qt::NoBrush;
    if (b->lbStyle == BS_HATCHED) {
        static constexpr Qt::BrushStyle hatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                   Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(ColorOf(b->lbColor), b->lbHatch < 6 ? hatch[b->lbHatch] : Qt::SolidPattern);
    }
    // Pattern brushes are drawn in their colour.
    return QBrush(ColorOf(b->lbColor));
}

Qt::FillRule FillRuleOf(const wmfDC* dc)
{
    return dc->polyfillmode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
}

void Prepare(const TWmfDevice& d, const wmfDC* dc, bool Fill)
{
    d.Painter->setPen(PenOf(d, dc));
    d.Painter->setBrush(Fill ? BrushOf(dc) : QBrush(Qt::NoBrush));
}

void NoOp(wmfAPI*) {}

void DrawPixel(wmfAPI* API, wmfDrawPixel_t* p)
{
    const TWmfDevice& d = Device(API);
    const QPointF at = Map(d, p->pt);
    d.Painter->fillRect(QRectF(at, QSizeF(std::max(1.0, p->pixel_width * d.Sx), std::max(1.0, p->pixel_height * d.Sy))),
                        ColorOf(p->color));
}

QRectF Box(const TWmfDevice& d, wmfD_Coord TL, wmfD_Coord BR)
{
    return QRectF(Map(d, TL), Map(d, BR)).normalized();
}

// The angle on the ellipse of a point given from its centre, as Qt counts
// it (counter-clockwise, y up).
double ArcAngle(wmfD_Coord p, double rx, double ry)
{
    return std::atan2(-double(p.y) / std::max(ry, 1e-9), double(p.x) / std::max(rx, 1e-9)) * 180.0 / M_PI;
}

enum TArcKind { akArc, akPie, akChord };

void DrawArcKind(wmfAPI* API, wmfDrawArc_t* a, TArcKind Kind)
{
    const TWmfDevice& d = Device(API);
    const QRectF r = Box(d, a->TL, a->BR);
    const double rx = (double(a->BR.x) - a->TL.x) / 2, ry = (double(a->BR.y) - a->TL.y) / 2;
    // The player hands the record's radials swapped (its layers draw
    // clockwise from start to end): counter-clockwise, as the format draws,
    // runs from its end to its start.
    const double start = ArcAngle(a->end, rx, ry);
    double sweep = ArcAngle(a->start, rx, ry) - start;
    if (sweep <= 0)
        sweep += 360;
    QPainterPath path;
    if (Kind == akPie)
        path.moveTo(r.center());
    else
        path.arcMoveTo(r, start);
    path.arcTo(r, start, sweep);
    if (Kind != akArc)
        path.closeSubpath();
    Prepare(d, a->dc, Kind != akArc);
    d.Painter->drawPath(path);
}

void DrawPie(wmfAPI* API, wmfDrawArc_t* a)
{
    DrawArcKind(API, a, akPie);
}
void DrawChord(wmfAPI* API, wmfDrawArc_t* a)
{
    DrawArcKind(API, a, akChord);
}
void DrawArc(wmfAPI* API, wmfDrawArc_t* a)
{
    DrawArcKind(API, a, akArc);
}

void DrawEllipse(wmfAPI* API, wmfDrawArc_t* a)
{
    const TWmfDevice& d = Device(API);
    Prepare(d, a->dc, true);
    d.Painter->drawEllipse(Box(d, a->TL, a->BR));
}

void DrawLine(wmfAPI* API, wmfDrawLine_t* l)
{
    const TWmfDevice& d = Device(API);
    Prepare(d, l->dc, false);
    d.Painter->drawLine(Map(d, l->from), Map(d, l->to));
}

QPolygonF PolygonOf(const TWmfDevice& d, const wmfD_Coord* pt, U16 count)
{
    QPolygonF poly;
    poly.reserve(count);
    for (U16 i = 0; i < count; ++i)
        poly << Map(d, pt[i]);
    return poly;
}

void PolyLine(wmfAPI* API, wmfPolyLine_t* p)
{
    const TWmfDevice& d = Device(API);
    Prepare(d, p->dc, false);
    d.Painter->drawPolyline(PolygonOf(d, p->pt, p->count));
}

void DrawPolygon(wmfAPI* API, wmfPolyLine_t* p)
{
    const TWmfDevice& d = Device(API);
    Prepare(d, p->dc, true);
    d.Painter->drawPolygon(PolygonOf(d, p->pt, p->count), FillRuleOf(p->dc));
}

void DrawPolyPolygon(wmfAPI* API, wmfPolyPoly_t* p)
{
    const TWmfDevice& d = Device(API);
    QPainterPath path;
    path.setFillRule(FillRuleOf(p->dc));
    for (U16 i = 0; i < p->npoly; ++i)
        if (p->pt[i] && p->count[i] > 0)
            path.addPolygon(PolygonOf(d, p->pt[i], p->count[i]));
    path.closeSubpath();
    Prepare(d, p->dc, true);
    d.Painter->drawPath(path);
}

void DrawRectangle(wmfAPI* API, wmfDrawRectangle_t* r)
{
    const TWmfDevice& d = Device(API);
    Prepare(d, r->dc, true);
    const QRectF box = Box(d, r->TL, r->BR);
    if (r->width > 0 && r->height > 0)
        d.Painter->drawRoundedRect(box, r->width * d.Sx / 2, r->height * d.Sy / 2);
    else
        d.Painter->drawRect(box);
}

// Pattern fills of a rectangle; the raster operations that read the target
// are left out.
void RopDraw(wmfAPI* API, wmfROP_Draw_t* r)
{
    const TWmfDevice& d = Device(API);
    const QRectF box = Box(d, r->TL, r->BR);
    switch (r->ROP) {
    case PATCOPY: d.Painter->fillRect(box, BrushOf(r->dc)); break;
    case BLACKNESS: d.Painter->fillRect(box, Qt::black); break;
    case WHITENESS: d.Painter->fillRect(box, Qt::white); break;
    default: break;
    }
}

void BmpDraw(wmfAPI* API, wmfBMP_Draw_t* b)
{
    const TWmfDevice& d = Device(API);
    if (!b->bmp.data || b->crop.w == 0 || b->crop.h == 0)
        return;
    QImage img(b->crop.w, b->crop.h, QImage::Format_RGB32);
    if (img.isNull())
        return;
    for (int y = 0; y < b->crop.h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < b->crop.w; ++x) {
            wmfRGB c{0, 0, 0};
            // libwmf counts bitmap rows from the bottom.
            wmf_ipa_bmp_color(API, &b->bmp, &c, unsigned(b->crop.x + x), unsigned(b->crop.y + b->crop.h - 1 - y));
            row[x] = qRgb(c.r, c.g, c.b);
        }
    }
    const QPointF at = Map(d, b->pt);
    d.Painter->drawImage(QRectF(at, QSizeF(b->crop.w * b->pixel_width * d.Sx, b->crop.h * b->pixel_height * d.Sy)), img);
}

// A bitmap record's DIB is decoded only when its header's size is sane and
// an uncompressed one has its pixels in the record: the decoder would
// otherwise allocate what the header claims.
void BmpRead(wmfAPI* API, wmfBMP_Read_t* r)
{
    r->bmp.data = nullptr;
    if (!r->buffer || r->length < 40)
        return;
    const uint8_t* h = r->buffer;
    const int64_t w = std::abs(int64_t(GetLE32s(h + 4))), ht = std::abs(int64_t(GetLE32s(h + 8)));
    const uint32_t headerSize = GetLE32(h), compression = GetLE32(h + 16);
    const uint16_t bits = GetLE16(h + 14);
    if (headerSize < 40 || w == 0 || ht == 0 || w > 32767 || ht > 32767 || bits == 0 || bits > 32)
        return;
    if (compression == 0 && (w * bits + 31) / 32 * 4 * ht > r->length)
        return;
    if (w * ht > int64_t(r->length) * 256)  // beyond what run-length coding packs
        return;
    wmf_ipa_bmp_read(API, r);
}

void BmpFree(wmfAPI* API, wmfBMP* b)
{
    wmf_ipa_bmp_free(API, b);
}

QFont FontOf(const wmfFont* f)
{
    QFont font(f && f->lfFaceName ? QString::fromLatin1(f->lfFaceName) : QString());
    if (f) {
        font.setWeight(QFont::Weight(std::clamp<int>(f->lfWeight ? f->lfWeight : 400, 1, 1000)));
        font.setItalic(f->lfItalic != 0);
        font.setUnderline(f->lfUnderline != 0);
        font.setStrikeOut(f->lfStrikeOut != 0);
    }
    return font;
}

void DrawText(wmfAPI* API, wmfDrawText_t* t)
{
    const TWmfDevice& d = Device(API);
    if (!t->str || t->font_height <= 0)
        return;
    QPainter& p = *d.Painter;
    const QString text = QString::fromLatin1(t->str);
    if (t->dc->bgmode == OPAQUE) {
        const QPolygonF cell{Map(d, t->bbox.TL), Map(d, t->bbox.TR), Map(d, t->bbox.BR), Map(d, t->bbox.BL)};
        p.setPen(Qt::NoPen);
        p.setBrush(ColorOf(t->dc->bgcolor));
        p.drawPolygon(cell);
    }
    QFont font = FontOf(t->dc->font);
    font.setPixelSize(std::max(1, int(std::lround(t->font_height * d.Sy))));
    p.save();
    p.setFont(font);
    p.setPen(ColorOf(t->dc->textcolor));
    p.translate(Map(d, t->pt));
    if (t->dc->font)
        p.rotate(-t->dc->font->lfEscapement / 10.0);
    p.drawText(QPointF(0, 0), text);
    p.restore();
}

void RegionRects(wmfAPI* API, wmfPolyRectangle_t* r, QPainterPath& path)
{
    const TWmfDevice& d = Device(API);
    for (unsigned i = 0; i < r->count; ++i)
        path.addRect(Box(d, r->TL[i], r->BR[i]));
}

void RegionPaint(wmfAPI* API, wmfPolyRectangle_t* r)
{
    QPainterPath path;
    RegionRects(API, r, path);
    Device(API).Painter->fillPath(path, BrushOf(r->dc));
}

void RegionFrame(wmfAPI* API, wmfPolyRectangle_t* r)
{
    const TWmfDevice& d = Device(API);
    QPainterPath outer, inner;
    RegionRects(API, r, outer);
    const QPainterPath stroke =
        QPainterPathStroker(QPen(Qt::black, std::max(1.0, 2 * r->width * d.Sx))).createStroke(outer);
    d.Painter->fillPath(stroke.intersected(outer), BrushOf(r->dc));
}

void RegionClip(wmfAPI* API, wmfPolyRectangle_t* r)
{
    const TWmfDevice& d = Device(API);
    if (r->count == 0) {
        d.Painter->setClipping(false);
        return;
    }
    QPainterPath path;
    RegionRects(API, r, path);
    d.Painter->setClipPath(path);
}

void UserData(wmfAPI*, wmfUserData_t*) {}
void Flood(wmfAPI*, wmfFlood_t*) {}

// The player's measure of text: the advance of the string at 1 point. Qt's
// fonts measure it, so alignment matches what DrawText draws.
float StringWidth(wmfAPI*, wmfFont* f, char* str)
{
    if (!str)
        return 0;
    QFont font = FontOf(f);
    font.setPixelSize(1000);
    return float(QFontMetricsF(font).horizontalAdvance(QString::fromLatin1(str)) / 1000.0);
}

void MapFont(wmfAPI*, wmfFont* f)
{
    f->user_data = nullptr;
}

void InstallDevice(wmfAPI* API)
{
    auto* fr = static_cast<wmfFunctionReference*>(API->function_reference);
    fr->device_open = NoOp;
    fr->device_close = NoOp;
    fr->device_begin = NoOp;
    fr->device_end = NoOp;
    fr->flood_interior = Flood;
    fr->flood_exterior = Flood;
    fr->draw_pixel = DrawPixel;
    fr->draw_pie = DrawPie;
    fr->draw_chord = DrawChord;
    fr->draw_arc = DrawArc;
    fr->draw_ellipse = DrawEllipse;
    fr->draw_line = DrawLine;
    fr->poly_line = PolyLine;
    fr->draw_polygon = DrawPolygon;
    fr->draw_polypolygon = DrawPolyPolygon;
    fr->draw_rectangle = DrawRectangle;
    fr->rop_draw = RopDraw;
    fr->bmp_draw = BmpDraw;
    fr->bmp_read = BmpRead;
    fr->bmp_free = BmpFree;
    fr->draw_text = DrawText;
    fr->udata_init = UserData;
    fr->udata_copy = UserData;
    fr->udata_set = UserData;
    fr->udata_free = UserData;
    fr->region_frame = RegionFrame;
    fr->region_paint = RegionPaint;
    fr->region_clip = RegionClip;
    API->device_data = wmf_malloc(API, sizeof(TWmfDevice*));
    if (API->device_data)
        *static_cast<TWmfDevice**>(API->device_data) = nullptr;
}

// One play of a classic metafile: the light player with our device layer
// and Qt's text measure, on the bytes in memory.
class TWmfPlayer {
public:
    explicit TWmfPlayer(std::vector<uint8_t>& Bytes)
    {
        RequireGuiApplication();
        wmfAPI_Options options{};
        options.function = InstallDevice;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR;
        if (wmf_lite_create(&FAPI, flags, &options) != wmf_E_None || !FAPI || !FAPI->device_data) {
            Fail("the metafile player cannot start");
        }
        auto* fonts = static_cast<wmfFontData*>(wmf_malloc(FAPI, sizeof(wmfFontData)));
        if (!fonts)
            Fail("the metafile player cannot start");
        fonts->map = MapFont;
        fonts->stringwidth = StringWidth;
        fonts->user_data = nullptr;
        FAPI->font_data = fonts;
        if (wmf_mem_open(FAPI, Bytes.data(), long(Bytes.size())) != wmf_E_None)
            Fail("the metafile cannot be opened");
        if (wmf_scan(FAPI, 0, &FBox) != wmf_E_None)
            Fail("the records cannot be played");
    }
    ~TWmfPlayer()
    {
        if (FAPI)
            wmf_lite_destroy(FAPI);
    }
    TWmfPlayer(const TWmfPlayer&) = delete;
    TWmfPlayer& operator=(const TWmfPlayer&) = delete;

    const wmfD_Rect& ScannedBox() const { return FBox; }

    void Play(TWmfDevice& Dev)
    {
        *static_cast<TWmfDevice**>(FAPI->device_data) = &Dev;
        const wmf_error_t err = wmf_play(FAPI, 0, &FBox);
        *static_cast<TWmfDevice**>(FAPI->device_data) = nullptr;
        if (err != wmf_E_None)
            Invalid("the records cannot be played");
    }

private:
    [[noreturn]] void Fail(const char* why)
    {
        if (FAPI)
            wmf_lite_destroy(FAPI);
        FAPI = nullptr;
        Invalid(why);
    }
    wmfAPI* FAPI = nullptr;
    wmfD_Rect FBox{};
};

} // namespace

void TIEMetafile::LoadFromStream(TStream& Stream)
{
    const int64_t left = Stream.Size() - Stream.Position();
    if (left > IEMetafileMaxFileSize)
        Invalid("the file is too large");
    auto data = std::make_unique<TData>();
    std::vector<uint8_t>& b = data->Bytes;
    b.resize(size_t(std::max<int64_t>(left, 0)));
    if (!b.empty() && Stream.Read(b.data(), int64_t(b.size())) != int64_t(b.size()))
        Invalid("the file cannot be read");
    const size_t n = b.size();

    if (n >= kEmfHeaderSize && GetLE32(&b[0]) == 1 && GetLE32(&b[40]) == kEmfSignature) {
        const uint32_t headerSize = GetLE32(&b[4]);
        if (headerSize < kEmfHeaderSize || headerSize > n)
            Invalid("a header of a wrong size");
        CheckEmfRecords(b);
        const int64_t fl = GetLE32s(&b[24]), ft = GetLE32s(&b[28]), fr = GetLE32s(&b[32]), fb = GetLE32s(&b[36]);
        const int64_t bl = GetLE32s(&b[8]), bt = GetLE32s(&b[12]);
        const int32_t devW = GetLE32s(&b[72]), devH = GetLE32s(&b[76]);
        const int32_t mmW = GetLE32s(&b[80]), mmH = GetLE32s(&b[84]);
        FWidth = ScreenPixels(fr - fl, 2540.0);
        FHeight = ScreenPixels(fb - ft, 2540.0);
        // The frame is in 0.01 mm; the records draw in the reference
        // device's pixels. A header without a device measures 96 per inch.
        const double px = devW > 0 && mmW > 0 ? double(devW) / (mmW * 100.0) : IEMetafilePixelsPerInch / 2540.0;
        const double py = devH > 0 && mmH > 0 ? double(devH) / (mmH * 100.0) : IEMetafilePixelsPerInch / 2540.0;
        data->FrameX = double(fl) * px - double(bl);
        data->FrameY = double(ft) * py - double(bt);
        data->FrameW = double(fr - fl) * px;
        data->FrameH = double(fb - ft) * py;
        FEnhanced = true;
    } else {
        size_t header = 0;
        bool framed = false;
        if (n >= 4 && GetLE32(&b[0]) == kPlaceableKey) {
            if (n < kPlaceableSize)
                Invalid("the placeable header is cut short");
            header = kPlaceableSize;
            const int16_t l = GetLE16s(&b[6]), t = GetLE16s(&b[8]), r = GetLE16s(&b[10]), bo = GetLE16s(&b[12]);
            const uint16_t inch = GetLE16(&b[14]);
            FWidth = ScreenPixels(std::abs(int64_t(r) - l), inch);
            FHeight = ScreenPixels(std::abs(int64_t(bo) - t), inch);
            if (inch > 0) {
                // libwmf plays a placeable file in points.
                const float toPoints = 72.0f / inch;
                data->BoxX0 = std::min(l, r) * toPoints;
                data->BoxY0 = std::min(t, bo) * toPoints;
                data->BoxX1 = std::max(l, r) * toPoints;
                data->BoxY1 = std::max(t, bo) * toPoints;
                framed = true;
            } else {
                // The player divides by it: the drawing keeps its own size
                // of 0 and plays, when asked to, at the customary 1440.
                b[14] = 1440 & 0xFF;
                b[15] = 1440 >> 8;
            }
        }
        if (n < header + kWmfHeaderSize || GetLE16(&b[header]) != 1 || GetLE16(&b[header + 16]) != 0)
            Invalid("no metafile header");
        CheckWmfRecords(b, header);
        int32_t windowW = 0, windowH = 0;
        PlayWindowUnmapped(b, header, windowW, windowH);
        if (framed && windowW != 0) {
            const float toPoints = 72.0f / GetLE16(&b[14]);
            data->BoxX0 = data->BoxY0 = 0;
            data->BoxX1 = float(std::abs(windowW)) * toPoints;
            data->BoxY1 = float(std::abs(windowH)) * toPoints;
        }
        FEnhanced = false;
        if (!framed) {
            // Without a frame of its own the drawing is what its records
            // cover, measured in points.
            TWmfPlayer player(data->Bytes);
            const wmfD_Rect& box = player.ScannedBox();
            data->BoxX0 = box.TL.x;
            data->BoxY0 = box.TL.y;
            data->BoxX1 = box.BR.x;
            data->BoxY1 = box.BR.y;
            if (header == 0) {
                FWidth = ScreenPixels(std::llround(std::min(double(box.BR.x) - box.TL.x, 1e12)), 72);
                FHeight = ScreenPixels(std::llround(std::min(double(box.BR.y) - box.TL.y, 1e12)), 72);
            }
        }
    }
    FData = std::move(data);
}

void TIEMetafile::Draw(uint8_t* Bits, int32_t RowLen, int32_t Width, int32_t Height, int32_t DrawWidth,
                       int32_t DrawHeight) const
{
    if (!FData || !Bits || Width <= 0 || Height <= 0 || DrawWidth <= 0 || DrawHeight <= 0)
        return;
    RequireGuiApplication();
    QImage target(Bits, Width, Height, RowLen, QImage::Format_BGR888);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (FEnhanced) {
        generatorOptions options{};
        char noNameSpace[] = "";
        options.nameSpace = noNameSpace;
        options.svgDelimiter = true;
        // EMF+ records are left to their EMF twins.
        options.emfplus = false;
        char* svg = nullptr;
        size_t svgLength = 0;
        const int ok = EmfLibrary().Convert(reinterpret_cast<char*>(FData->Bytes.data()), FData->Bytes.size(), &svg,
                               &svgLength, &options);
        const QByteArray document = svg ? QByteArray(svg, qsizetype(svgLength)) : QByteArray();
        std::free(svg);
        if (ok != 1 || document.isEmpty())
            Invalid("the records cannot be played");
        if (HasNonFiniteNumbers(document))
            Invalid("the records place the drawing at no finite position");
        QSvgRenderer renderer(document);
        if (!renderer.isValid())
            Invalid("the records cannot be played");
        if (FData->FrameW > 0 && FData->FrameH > 0)
            renderer.setViewBox(QRectF(FData->FrameX, FData->FrameY, FData->FrameW, FData->FrameH));
        renderer.render(&painter, QRectF(0, 0, DrawWidth, DrawHeight));
        return;
    }
    TWmfPlayer player(FData->Bytes);
    TWmfDevice dev;
    dev.Painter = &painter;
    const float x0 = FData->BoxX0, y0 = FData->BoxY0, x1 = FData->BoxX1, y1 = FData->BoxY1;
    dev.X0 = x0;
    dev.Y0 = y0;
    dev.Sx = x1 > x0 ? DrawWidth / (double(x1) - x0) : 1;
    dev.Sy = y1 > y0 ? DrawHeight / (double(y1) - y0) : 1;
    player.Play(dev);
}
