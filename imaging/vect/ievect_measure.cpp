// Unit coefficients, value text and the measures of polygons and angles.
#include "imaging/vect/ievect_measure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#include "imaging/core/iemask.h"
#include "imaging/core/ieutils_draw.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_geom.h"
#include "platform/base/NumberText.h"
#include "platform/base/Numbers.h"
#include "platform/gui/GraphicsArc.h"
#include "platform/gui/GraphicsTextAngle.h"

namespace {

// Units per inch; pixels have none.
const double kUnitFactor[] = {0, 1, 2.54 / 100000, 2.54 / 100, 2.54, 2.54 * 10, 2.54 * 10000, 2.54 * 10000000};

inline bool Separator(const TPoint& p)
{
    // A point whose X equals IEPolySelSeparator ends one sub-polygon and starts the next; its Y is
    // not looked at.
    return p.X == IEPolySelSeparator;
}

// Points up to a trailing run of separators: a sub-polygon only just begun
// adds nothing.
int32_t UsedCount(const TPoint* P, int32_t n)
{
    // A null array counts as empty, so every measure built on it returns 0.
    if (!P)
        return 0;
    // Example: A, B, sep, sep gives 2, so the unfinished sub-polygon adds neither edges nor area.
    while (n > 0 && Separator(P[n - 1]))
        --n;
    return n;
}

double EdgeLen(double xa, double ya, double xb, double yb, double cx, double cy)
{
    // Each axis is scaled by its own coefficient before the hypotenuse, so unequal horizontal and
    // vertical DPI still give a true length. Example: (0,0) to (3,4) with cx = cy = 1 gives 5.
    const double dx = std::fabs(xb - xa) * cx, dy = std::fabs(yb - ya) * cy;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

const char* IEVUnitName(int32_t Unit)
{
    // Indices outside 0..7 give an empty name instead of reading past IEUnitNames.
    return Unit >= 0 && Unit < 8 ? IEUnitNames[Unit] : "";
}

void IEVCalcCoef(int32_t Unit, int32_t DpiX, int32_t DpiY, double Scale, double& cx, double& cy)
{
    // Unit 0 has factor 0 in kUnitFactor, so it and any out-of-range unit fall back to one unit
    // per pixel. Otherwise the coefficient is the factor divided by DPI. Example: Unit 4 (factor
    // 2.54) at 100 DPI gives 0.0254 per pixel.
    if (Unit <= 0 || Unit >= 8) {
        cx = cy = 1;
    } else {
        // std::max keeps a zero or negative DPI from dividing by zero or flipping the sign.
        cx = 1.0 / std::max(DpiX, 1) * kUnitFactor[Unit];
        cy = 1.0 / std::max(DpiY, 1) * kUnitFactor[Unit];
    }
    // Scale is applied after the unit choice, so it also multiplies the one-per-pixel case.
    cx *= Scale;
    cy *= Scale;
}

std::string IEVFormatValue(double Value, int32_t Precision, int32_t Digits, char DecimalSeparator)
{
    // Out-of-range settings are clamped here, so callers may store any value.
    Precision = std::clamp(Precision, 1, 17);
    Digits = std::clamp(Digits, 0, 18);
    if (!std::isfinite(Value))
        return std::isnan(Value) ? "NAN" : Value < 0 ? "-INF" : "INF";
    // 17 significant decimal digits and the exponent of the first.
    char buf[40];
    // One digit before the point and 16 after give 17 significant digits. Example: 123.456 becomes
    // "1.2345600000000000e+02".
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, 16);
    std::string d;
    const char* p = buf;
    // Only the digits before the exponent are collected, with the point dropped, so d holds the
    // significand alone.
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            d += *p;
    // The exponent plus one is the count of integer digits. Example: e+02 gives 3, and 0.05
    // (5e-02) gives -1.
    int32_t intDigits = std::atoi(p + 1) + 1;
    if (Value == 0)
        intDigits = 1;
    // Values with more integer digits than Precision are formatted by FloatToStrF in general
    // format instead of by the code below.
    if (intDigits > Precision) {
        TFormatSettings fs;
        fs.DecimalSeparator = DecimalSeparator;
        return FloatToStrF(Value, ffGeneral, Precision, Digits, fs);
    }
    // One rounding, halves away from zero, at the last digit shown.
    const int32_t keep = std::min(Precision, intDigits + Digits);
    // A negative keep means every shown place lies above the first significant digit. Example:
    // 0.0006 with Digits 2 gives intDigits -3 and keep -1, so it prints "0.00".
    if (keep < 0) {
        d.assign(d.size(), '0');
    } else {
        bool up = size_t(keep) < d.size() && d[size_t(keep)] >= '5';
        for (size_t i = size_t(keep); i < d.size(); ++i)
            d[i] = '0';
        for (int32_t i = keep - 1; up && i >= 0; --i) {
            if (d[size_t(i)] == '9') {
                d[size_t(i)] = '0';
            } else {
                ++d[size_t(i)];
                up = false;
            }
        }
        // A carry out of the leading digit adds a new one. Example: 99.96 with Digits 1 becomes
        // "1000" with intDigits 3, printed as "100.0". With keep 0 the same path turns 0.006 at
        // Digits 2 into "0.01".
        if (up) {
            d.insert(d.begin(), '1');
            ++intDigits;
        }
    }
    // Indices before or beyond d read as '0'. Negative intDigits therefore yield the leading zeros
    // after the separator.
    auto digitAt = [&](int32_t i) { return i >= 0 && size_t(i) < d.size() ? d[size_t(i)] : '0'; };
    std::string s;
    // A value below 1 still shows a single integer zero.
    if (intDigits <= 0)
        s = "0";
    for (int32_t i = 0; i < intDigits; ++i)
        s += digitAt(i);
    if (Digits > 0) {
        s += DecimalSeparator;
        for (int32_t j = 0; j < Digits; ++j)
            s += digitAt(intDigits + j);
    }
    // The sign is added only when a nonzero digit is shown, so -0.001 at two digits prints "0.00",
    // not "-0.00".
    if (Value < 0 && s.find_first_of("123456789") != std::string::npos)
        s.insert(s.begin(), '-');
    return s;
}

double IEVPolySelLen(const TPoint* P, int32_t Count, bool Closed, bool Track, const TIEVDPoint& Mouse, double cx,
                     double cy)
{
    const int32_t n = UsedCount(P, Count);
    if (n < 2)
        return 0;
    double len = 0;
    // s is the index of the first point of the current sub-polygon.
    int32_t s = 0;
    auto edge = [&](const TPoint& a, const TPoint& b) { len += EdgeLen(a.X, a.Y, b.X, b.Y, cx, cy); };
    for (int32_t i = 0; i <= n - 2; ++i) {
        if (Separator(P[i]))
            continue; // a doubled separator: no edge through it
        // When the next point is a separator, the edge added runs from the sub-polygon's first
        // point to its last one. s then moves past the separator, and the separator itself is
        // skipped. Example: A,B,C,sep,D,E adds AB, BC and CA, then DE.
        if (Separator(P[i + 1])) {
            edge(P[s], P[i]);
            s = i + 2;
            ++i;
        } else {
            edge(P[i], P[i + 1]);
        }
    }
    // Only the last sub-polygon's closing edge depends on Closed. Example: A,B,C with Closed gives
    // AB+BC+CA.
    if (Closed && n > 2 && s < n)
        edge(P[s], P[n - 1]);
    // While a polygon is still open, a rubber-band segment from the last point to the mouse is
    // added.
    if (Track && !Closed)
        len += EdgeLen(P[n - 1].X, P[n - 1].Y, Mouse.X, Mouse.Y, cx, cy);
    return len;
}

double IEVPolySelArea(const TPoint* P, int32_t Count, double cx, double cy)
{
    const int32_t n = UsedCount(P, Count);
    if (n <= 2)
        return 0;
    double sum = 0;
    int32_t s = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The point after a separator starts the next sub-polygon.
        if (Separator(P[i])) {
            s = i + 1;
            continue;
        }
        // The sub-polygon's last point closes back to its first.
        const bool lastOfSub = i + 1 >= n || Separator(P[i + 1]);
        const TPoint& b = lastOfSub ? P[s] : P[i + 1];
        // Shoelace term in trapezoid form, with the sub-polygon's last point joining back to its
        // first. Example: square (0,0),(2,0),(2,2),(0,2) sums to 8, so the area is 4.
        sum += (double(P[i].X) - b.X) * (double(P[i].Y) + b.Y);
    }
    // The signed sums of all sub-polygons are added before the absolute value, so opposite
    // windings cancel each other.
    return std::fabs(sum / 2) * cx * cy;
}

TPoint IEVPolySelCentroid(const TPoint* P, int32_t Count)
{
    int32_t n = UsedCount(P, Count);
    if (n <= 2)
        return {0, 0};
    // Only the first sub-polygon is used for the centroid.
    for (int32_t i = 0; i < n; ++i)
        if (Separator(P[i])) {
            n = i;
            break;
        }
    std::vector<TIEVDPoint> sub(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        sub[size_t(i)] = {double(P[i].X), double(P[i].Y)};
    return IEVPolylineCentroid(sub);
}

double IEVPolylineLen(const std::vector<TIEVDPoint>& P, double cx, double cy)
{
    double len = 0;
    for (size_t i = 1; i < P.size(); ++i)
        len += EdgeLen(P[i - 1].X, P[i - 1].Y, P[i].X, P[i].Y, cx, cy);
    return len;
}

double IEVPolylineArea(const std::vector<TIEVDPoint>& P, double cx, double cy)
{
    // An empty list has no closing point to wrap to.
    if (P.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < P.size(); ++i) {
        // Index 0 pairs with the last point, so the closing edge is always counted and the list
        // needs no repeated first point.
        const TIEVDPoint& a = P[i == 0 ? P.size() - 1 : i - 1];
        sum += (a.X - P[i].X) * (a.Y + P[i].Y);
    }
    return std::fabs(sum / 2) * cx * cy;
}

TPoint IEVPolylineCentroid(const std::vector<TIEVDPoint>& P)
{
    double a = 0, sx = 0, sy = 0;
    for (size_t i = 0; i < P.size(); ++i) {
        const TIEVDPoint& p = P[i == 0 ? P.size() - 1 : i - 1];
        const TIEVDPoint& q = P[i];
        // e is the cross product of consecutive points. Summed, a is twice the signed area, which
        // is why the centroid divides by 3a. Example: triangle (0,0),(3,0),(0,3) gives a = 9 and
        // sx = sy = 27, so the centroid is (1,1).
        const double e = p.X * q.Y - q.X * p.Y;
        a += e;
        sx += e * (p.X + q.X);
        sy += e * (p.Y + q.Y);
    }
    // A degenerate outline (collinear or empty) has no centroid and yields (0,0).
    if (a == 0)
        return {0, 0};
    // Trunc32 truncates toward zero rather than rounding.
    return {Trunc32(sx / (3 * a)), Trunc32(sy / (3 * a))};
}

double IEVAngleValue(const TPoint& A, const TPoint& B, const TPoint& C)
{
    auto dist = [](const TPoint& p, const TPoint& q) {
        const double d = std::hypot(double(p.X) - q.X, double(p.Y) - q.Y);
        // Coincident points get a distance of 1, so the law of cosines never divides by zero.
        return d == 0 ? 1.0 : d;
    };
    const double a = dist(B, C), c = dist(B, A), b = dist(A, C);
    // Law of cosines for the angle at B between BA and BC. The clamp keeps rounding errors inside
    // arccos's domain.
    const double t0 = IEArcCos(std::clamp((a * a + c * c - b * b) / (2 * a * c), -1.0, 1.0));
    // Orientation comes from the cross product of B-A and C-A and decides which side of 180
    // degrees the result lies on.
    const double d1x = double(B.X) - A.X, d1y = double(B.Y) - A.Y;
    const double d2x = double(C.X) - A.X, d2y = double(C.Y) - A.Y;
    int orientation;
    // Collinear points fall to the later tests: opposite directions count as reflex, and an
    // orientation of 0 keeps t0.
    if (d1x * d2y > d1y * d2x)
        orientation = 1;
    else if (d1x * d2y < d1y * d2x)
        orientation = -1;
    else if (d1x * d2x < 0 || d1y * d2y < 0)
        orientation = -1;
    else if (d1x * d1x + d1y * d1y < d2x * d2x + d2y * d2y)
        orientation = 1;
    else
        orientation = 0;
    // Example: A(1,0), B(0,0), C(0,1) gives t0 = 90 with orientation -1, so the result is 270
    // degrees. Swapping A and C gives 90.
    const double t = orientation == -1 ? 2 * std::numbers::pi - t0 : t0;
    return t / std::numbers::pi * 180;
}

// ---- the view's measuring members ----

void TVivezUzVect::CalcCoef(double& Cx, double& Cy, TIEUnits Unit)
{
    IEVCalcCoef(Unit, DPIX(), DPIY(), FScale, Cx, Cy);
}

void TVivezUzVect::SetMUnit(TIEUnits Value)
{
    // The unit is kept in the template as well as in FMUnit.
    FTemplate.RulerUnit = Value;
    FMUnit = Value;
    // Coefficients are recomputed before the hint is redrawn, so the hint shows the value in the
    // new unit.
    CalcCoef(FCoefX, FCoefY, FMUnit);
    UpdateHint(IEVUnsetCoord, IEVUnsetCoord);
}

void TVivezUzVect::SetScale(double Value)
{
    // A zero scale would make every later measure 0 and SetScaleFromPixels
    // divide 0 by 0; it is refused like the zero pixel count below.
    if (Value == 0 || !std::isfinite(Value))
        return;
    FScale = Value;
    CalcCoef(FCoefX, FCoefY, FMUnit);
    UpdateHint(IEVUnsetCoord, IEVUnsetCoord);
    Update();
}

void TVivezUzVect::SetScaleFromPixels(int32_t Pixels, double Value)
{
    // No pixels to measure: nothing to scale by.
    if (Pixels == 0 || FScale == 0 || FCoefX == 0)
        return;
    // FCoefX / FScale is the unscaled per-pixel coefficient, so the new scale makes Pixels measure
    // exactly Value. Example: 0.0254 per pixel, 100 pixels and Value 5 give a scale of about
    // 1.9685. Only the X coefficient is used.
    SetScale(Value / Pixels / (FCoefX / FScale));
}

void TVivezUzVect::SetScaleFromSelectionLen(double Value)
{
    // Setting both coefficients to 1 makes GetSelectionLen return pixels. They must be restored
    // before SetScaleFromPixels, which divides by FCoefX. A length below half a pixel rounds to 0
    // and is refused there.
    const double cx = FCoefX, cy = FCoefY;
    FCoefX = FCoefY = 1;
    const double len = GetSelectionLen();
    FCoefX = cx;
    FCoefY = cy;
    SetScaleFromPixels(Round32(len), Value);
}

void TVivezUzVect::SetFloatDigits(int32_t Value)
{
    // Stored unclamped; IEVFormatValue clamps it whenever a value is formatted.
    FFloatDigits = Value;
    UpdateHint(IEVUnsetCoord, IEVUnsetCoord);
}

void TVivezUzVect::SetFloatPrecision(int32_t Value)
{
    FFloatPrecision = Value;
    UpdateHint(IEVUnsetCoord, IEVUnsetCoord);
}

void TVivezUzVect::SetDPIX(int32_t Value)
{
    // The base setter runs first so that DPIX() already returns the new value when the
    // coefficients are recomputed.
    TVivezUzView::SetDPIX(Value);
    CalcCoef(FCoefX, FCoefY, FMUnit);
    UpdateHint(IEVUnsetCoord, IEVUnsetCoord);
    Update();
}

void TVivezUzVect::SetDPIY(int32_t Value)
{
    TVivezUzView::SetDPIY(Value);
    CalcCoef(FCoefX, FCoefY, FMUnit);
    UpdateHint(IEVUnsetCoord, IEVUnsetCoord);
    Update();
}

double TVivezUzVect::GetSelectionLen()
{
    // The raw mouse position is turned into bitmap coordinates to match the polygon points.
    const TIEVDPoint mouse{double(XScr2Bmp(RawMouse.X)), double(YScr2Bmp(RawMouse.Y))};
    // The polygon counts as closed once drawing ends. The rubber band to the mouse is added only
    // while drawing with MeasureTrack on.
    return IEVPolySelLen(GetPolySelArray(), GetPolySelCount(), !FPolyDrawing, MeasureTrack && FPolyDrawing, mouse,
                         FCoefX, FCoefY);
}

namespace {

// Set pixels of a 1-bit mask within its bounding box, and their sums.
int64_t MaskPixels(const TIEMask* m, double& sx, double& sy)
{
    // Sums are zeroed first, so callers read 0 for an empty or non-1-bit mask.
    sx = sy = 0;
    if (!m || m->IsEmpty() || m->BitsPerPixel != 1)
        return 0;
    int64_t n = 0;
    // The scan is limited to both the mask's bounding box and its size, so a box reaching outside
    // the mask is cut.
    for (int32_t y = std::max(m->Y1, 0); y <= std::min(m->Y2, m->Height - 1); ++y)
        for (int32_t x = std::max(m->X1, 0); x <= std::min(m->X2, m->Width - 1); ++x)
            if (m->GetPixel(x, y)) {
                ++n;
                sx += x;
                sy += y;
            }
    return n;
}

} // namespace

double TVivezUzVect::GetSelectionArea()
{
    // A polygon of more than two points is measured geometrically; otherwise the set pixels of the
    // selection mask are counted.
    if (GetPolySelCount() > 2)
        return IEVPolySelArea(GetPolySelArray(), GetPolySelCount(), FCoefX, FCoefY);
    double sx, sy;
    return double(MaskPixels(SelectionMask(), sx, sy)) * FCoefX * FCoefY;
}

TPoint TVivezUzVect::GetSelectionCentroid()
{
    if (GetPolySelCount() > 2)
        return IEVPolySelCentroid(GetPolySelArray(), GetPolySelCount());
    double sx, sy;
    const int64_t n = MaskPixels(SelectionMask(), sx, sy);
    if (n == 0)
        return {0, 0};
    // The mean pixel position is shifted by 1 and rounded; the polygon path instead returns the
    // first sub-polygon's truncated centroid.
    return {Round32(sx / double(n) + 1), Round32(sy / double(n) + 1)};
}

double TVivezUzVect::GetPolylineLen(int hobj)
{
    const TIEVObject* o = GetObj(hobj);
    return o && o->Kind == iekPOLYLINE ? IEVPolylineLen(IEVPolylinePoints(*this, *o), FCoefX, FCoefY) : 0;
}

double TVivezUzVect::GetPolylineArea(int hobj)
{
    const TIEVObject* o = GetObj(hobj);
    return o && o->Kind == iekPOLYLINE ? IEVPolylineArea(IEVPolylinePoints(*this, *o), FCoefX, FCoefY) : 0;
}

TPoint TVivezUzVect::GetPolylineCentroid(int hobj)
{
    const TIEVObject* o = GetObj(hobj);
    return o && o->Kind == iekPOLYLINE ? IEVPolylineCentroid(IEVPolylinePoints(*this, *o)) : TPoint{0, 0};
}

double TVivezUzVect::GetObjDiagLen(int hobj)
{
    const TIEVObject* o = GetObj(hobj);
    if (!o)
        return 0;
    // The box is inclusive, so x1 = 0 and x2 = 9 give a width of 10.
    const double dx = std::fabs(double(o->x2) - o->x1 + 1) * FCoefX, dy = std::fabs(double(o->y2) - o->y1 + 1) * FCoefY;
    return std::sqrt(dx * dx + dy * dy);
}

double TVivezUzVect::GetAngleValue(int hobj)
{
    const TIEVObject* o = GetObj(hobj);
    // An angle needs all three points set; fewer give 0.
    if (!o || CountAnglePoints(o->AnglePoints, 2) < 3)
        return 0;
    return IEVAngleValue(o->AnglePoints[0], o->AnglePoints[1], o->AnglePoints[2]);
}

int32_t TVivezUzVect::CountAnglePoints(const TPoint* Points, int32_t High) const
{
    int32_t n = 0;
    // Counting stops at the first unset point, after High + 1 points, or at 3, whichever comes
    // first.
    while (Points && n <= High && n < 3 && Points[n].X != IEVUnsetCoord)
        ++n;
    return n;
}

void TVivezUzVect::HintShow(int32_t X, int32_t Y)
{
    if (!FHintActive)
        return;
    // An unset coordinate reuses the last hint position, so the hint can be refreshed without a
    // mouse position.
    if (X == IEVUnsetCoord)
        X = FHintPos.X;
    if (Y == IEVUnsetCoord)
        Y = FHintPos.Y;
    X = std::max(X, 0);
    Y = std::max(Y, 0);
    double value = 0;
    std::string text;
    // A unit out of range is named with entry 0.
    const std::string unit = IEUnitNames[FMUnit < 8 ? FMUnit : 0];
    auto measured = [&](double v, const char* suffix) {
        // A zero measure shows the previous measure, and FLastMeasure keeps whatever was shown.
        value = v == 0 ? FLastMeasure : v;
        FLastMeasure = value;
        text = IEVFormatValue(value, FFloatPrecision, FFloatDigits, FormatSettings().DecimalSeparator) + " " + unit +
               suffix;
    };
    // Area takes priority over line length, which takes priority over drag length; only one
    // measure is shown.
    if (FMouseInteractVt & IEMouseVtBit(miArea)) {
        measured(GetSelectionArea(), "\xC2\xB2");
    } else if (FMouseInteractVt & IEMouseVtBit(miLineLen)) {
        measured(GetSelectionLen(), "");
    } else if (FMouseInteractVt & IEMouseVtBit(miDragLen)) {
        // The drag is inclusive (+1), scaled by the unit coefficient and divided by the zoom
        // percent. Example: 99 pixels at zoom 200 with coefficient 1 gives 50.
        const double dx = (X - FMouseDown.X + 1) * FCoefX * 100 / ZoomX();
        const double dy = (Y - FMouseDown.Y + 1) * FCoefY * 100 / ZoomY();
        measured(std::sqrt(dx * dx + dy * dy), "");
    }
    // The callback gets the text and value even when there is no canvas to draw on.
    if (OnMeasureHint)
        OnMeasureHint(this, text, value);
    TCanvas* canvas = GetCanvas();
    if (!canvas || !HasParentWindow())
        return;
    IEDrawHint(canvas, X, Y, text, MeasureHintFont, MeasureHintBrush, *FHintSaved, GetClientWidth(),
               GetClientHeight(), MeasureHintBorder1, MeasureHintBorder2);
    // The position is remembered so HintRestore can paint FHintSaved back at the same place.
    FHintPos = {X, Y};
}

void TVivezUzVect::HintRestore()
{
    // A saved picture narrower than 2 means nothing is waiting to be restored.
    if (!FHintActive || FHintSaved->Width() < 2)
        return;
    if (TCanvas* canvas = GetCanvas())
        canvas->Draw(FHintPos.X, FHintPos.Y, FHintSaved.get());
    // Width 1 marks the saved picture as used, so a second restore does nothing.
    FHintSaved->SetWidth(1);
}

void TVivezUzVect::UpdateHint(int32_t X, int32_t Y)
{
    // The old hint is painted over before the new one is drawn, so two hints never stay on screen.
    HintRestore();
    HintShow(X, Y);
}

// ---- rulers and angles ----

namespace {

// The pen, font and brush of a measuring drawing: a solid pen, the record's
// face at its height scaled to the target (never below 3 points), no fill.
void MeasureTools(TCanvas* Canvas, TColor Color, int32_t PenWidth, const TLogFont* LogFont, double Zy)
{
    Canvas->Pen.Mode = pmCopy;
    Canvas->Pen.Width = PenWidth;
    Canvas->Pen.Style = psSolid;
    Canvas->Pen.Color = Color;
    if (LogFont && LogFont->lfFaceName[0])
        Canvas->Font.Name.assign(LogFont->lfFaceName, strnlen(LogFont->lfFaceName, sizeof LogFont->lfFaceName));
    const int32_t h = LogFont ? std::abs(LogFont->lfHeight) : 0;
    // The height is divided by the target zoom and never drops below 3; a non-positive Zy also
    // gives 3.
    Canvas->Font.SetSize(std::max<int32_t>(3, Zy > 0 ? Trunc32(h / Zy) : 3));
    Canvas->Font.Color = Color;
    Canvas->Brush.Style = bsClear;
}

} // namespace

void TVivezUzVect::DrawRuler(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEUnits Unit,
                             TColor Color, int32_t PenWidth, TIEVRulerType RulerType, double Zx, double Zy,
                             TRect& R, const TLogFont* LogFont)
{
    // A zero-length ruler draws nothing and leaves R unchanged.
    if (!Canvas || (X1 == X2 && Y1 == Y2))
        return;
    MeasureTools(Canvas, Color, PenWidth, LogFont, Zy);
    const double pi = std::numbers::pi;
    double t;
    // A vertical line gets its angle directly rather than from IEAngle.
    if (X1 == X2)
        t = Y1 < Y2 ? -pi / 2 : pi / 2;
    else
        t = IEAngle(X1, Y1, X2, Y2, X1, Y2);
    const int64_t ddx = int64_t(X2) - X1, ddy = int64_t(Y2) - Y1;
    const bool sameSign = ddx != 0 && ddy != 0 && ((ddx > 0) == (ddy > 0));
    // q is perpendicular to the line and gives the tick direction; it is mirrored when dx and dy
    // share a sign.
    const double q = sameSign ? 2 * pi - t + pi / 2 : t + pi / 2;
    const double cq = std::cos(q), sq = std::sin(q);
    const double len = std::hypot(double(ddx), double(ddy));
    Canvas->MoveTo(X1, Y1);
    Canvas->LineTo(X2, Y2);
    IEVGrowRect(R, X1, Y1);
    IEVGrowRect(R, X2, Y2);
    double cx, cy;
    CalcCoef(cx, cy, Unit);
    if (RulerType == iertRULER) {
        // k / m is the pixel offset of tick k, so ticks fall every tenth of a unit, scaled by
        // zoom. A zero product would divide by zero below.
        const double m = Zx * cx * 10, n = Zy * cy * 10;
        if (m == 0 || n == 0)
            return;
        // Tick lengths are divided by Zy so they keep the same size on the target.
        const double minor = Trunc(6 / Zy), fifth = Trunc(8 / Zy), tenth = Trunc(12 / Zy);
        const double alx = X2 < X1 ? std::sin(q) : std::sin(q + pi);
        const double aly = X2 < X1 ? std::cos(q + pi) : std::cos(q);
        // Ticks closer than about two target pixels are not drawn one by
        // one: only every 10th (or 100th ...) tick level is kept, so a fine
        // unit at a small zoom cannot make a paint run for ever.
        int64_t stride = 1;
        // Example: m = 20 gives a spacing of 0.05, then 0.5, then 5 pixels, so stride ends at 100.
        while (stride < 1000000000 && std::min(double(stride) / m, double(stride) / n) < 2)
            stride *= 10;
        const double lx1 = std::min(X1, X2), lx2 = std::max(X1, X2), ly1 = std::min(Y1, Y2), ly2 = std::max(Y1, Y2);
        for (int64_t k = 0;; k += stride) {
            const double dx = double(k) / m * alx, dy = double(k) / n * aly;
            const int32_t px = X1 + Trunc32(dx), py = Y1 + Trunc32(dy);
            // j counts the ticks drawn. Every 10th is long and labelled, every 5th is medium, and
            // the label k / 10 stays in whole units at any stride.
            const int64_t j = k / stride;
            // Ticks outside the line's bounding box are skipped, but the walk goes on.
            if (px >= lx1 && px <= lx2 && py >= ly1 && py <= ly2) {
                const double h = j % 10 == 0 ? tenth : j % 5 == 0 ? fifth : minor;
                const int32_t ax = X1 + Trunc32(dx + h * cq), ay = Y1 + Trunc32(dy + h * sq);
                const int32_t bx = X1 + Trunc32(dx - h * cq), by = Y1 + Trunc32(dy - h * sq);
                Canvas->MoveTo(ax, ay);
                Canvas->LineTo(bx, by);
                IEVGrowRect(R, ax, ay);
                IEVGrowRect(R, bx, by);
                if (j % 10 == 0) {
                    const std::string label = std::to_string(k / 10);
                    const double th = 2.0 * Canvas->TextHeight(label), tw = Canvas->TextWidth(label) / 2;
                    int32_t lx, ly;
                    if (sameSign) {
                        lx = Trunc32(th * cq + ax - 2 * tw * cq + tw * sq);
                        ly = Trunc32(th * sq + ay - tw * cq) + 20;
                    } else {
                        lx = Trunc32(th * cq + ax + tw * sq);
                        ly = Trunc32(th * sq + ay + tw * cq) + 20;
                    }
                    Canvas->TextOut(lx, ly, label);
                    IEVGrowRect(R, lx - 15, ly - 15);
                    IEVGrowRect(R, lx + 15, ly + 15);
                }
            }
            // The walk ends once the offset along the line reaches the line's length.
            if (Trunc(std::hypot(dx, dy)) >= len)
                break;
        }
        return;
    }
    // Dimension line: end ticks, then the length along the line.
    const int32_t vx = Trunc32(cq * 9 / Zx), vy = Trunc32(sq * 9 / Zy);
    const int32_t wx = Trunc32(std::cos(q + pi) * 9 / Zx), wy = Trunc32(std::sin(q + pi) * 9 / Zy);
    for (const TPoint& e : {TPoint{X1, Y1}, TPoint{X2, Y2}}) {
        Canvas->MoveTo(e.X + vx, e.Y + vy);
        Canvas->LineTo(e.X + wx, e.Y + wy);
        IEVGrowRect(R, e.X + vx, e.Y + vy);
        IEVGrowRect(R, e.X + wx, e.Y + wy);
    }
    // atan2 with Y flipped gives the direction with y upward, normalised to 0..2π. p = 2π - d is
    // the same direction in canvas coordinates.
    double d = std::atan2(double(Y1) - Y2, double(X2) - X1);
    if (d < 0)
        d += 2 * pi;
    const double p = 2 * pi - d;
    // The length is inclusive (+1 per axis), scaled by the unit coefficient and by the zoom
    // factors.
    const double dX = std::fabs(double(X2) - X1 + 1) * cx * Zx, dY = std::fabs(double(Y2) - Y1 + 1) * cy * Zy;
    const std::string value = IEVFormatValue(std::sqrt(dX * dX + dY * dY), FFloatPrecision, FFloatDigits,
                                             FormatSettings().DecimalSeparator) +
                              " " + IEUnitNames[Unit < 8 ? Unit : 0];
    const double w = Canvas->TextWidth(value), h = Canvas->TextHeight(value);
    std::string text = value;
    int32_t tx = X1, ty = Y1;
    // QUOTEBEGIN puts the text at the start, QUOTECENTER centres it on the line, and any other
    // type ends it at the far end.
    if (RulerType == iertQUOTEBEGIN) {
        text = " " + value;
    } else if (RulerType == iertQUOTECENTER) {
        tx = X1 + Trunc32(std::cos(p) * (len - w) / 2);
        ty = Y1 + Trunc32(std::sin(p) * (len - w) / 2);
    } else {
        text = value + " ";
        tx = X1 + Trunc32(std::cos(p) * (len - w));
        ty = Y1 + Trunc32(std::sin(p) * (len - w));
    }
    // The text angle is passed in tenths of a degree, negated to match canvas rotation.
    TextOutAngle(Canvas, tx, ty, text, Trunc32(-p * 180 / pi * 10));
    // Far corner of the rotated text box, so R covers the whole label.
    const int32_t fx = tx + Trunc32(std::cos(p) * w - std::sin(p) * h);
    const int32_t fy = ty + Trunc32(std::sin(p) * w + std::cos(p) * h);
    for (const TPoint& e : {TPoint{tx, ty}, TPoint{fx, fy}}) {
        IEVGrowRect(R, e.X - 15, e.Y - 15);
        IEVGrowRect(R, e.X + 15, e.Y + 15);
    }
}

void TVivezUzVect::DrawAngle(TCanvas* Canvas, const TPoint* Points, TColor Color, int32_t PenWidth, TRect& R,
                             bool Screen, int32_t Factor, double Zx, double Zy, const TLogFont* LogFont)
{
    (void)Zx;
    // An angle whose first point is unset draws nothing.
    if (!Canvas || !Points || Points[0].X == IEVUnsetCoord)
        return;
    MeasureTools(Canvas, Color, PenWidth, LogFont, Zy);
    TPoint t[3];
    const int32_t n = CountAnglePoints(Points, 2);
    for (int32_t i = 0; i < n; ++i) {
        // Bitmap points are mapped to target coordinates; the value below uses the bitmap points,
        // so zoom does not change it.
        t[i] = {VXBmp2Scr(Points[i].X, Screen, Factor), VYBmp2Scr(Points[i].Y, Screen, Factor)};
        if (i == 0)
            Canvas->MoveTo(t[i].X, t[i].Y);
        else
            Canvas->LineTo(t[i].X, t[i].Y);
        IEVGrowRect(R, t[i].X, t[i].Y);
    }
    // With fewer than three points only the legs drawn so far are shown.
    if (n < 3)
        return;
    const std::string text = IEVFormatValue(IEVAngleValue(Points[0], Points[1], Points[2]), FFloatPrecision,
                                            FFloatDigits, FormatSettings().DecimalSeparator) +
                             "\xC2\xB0";
    Canvas->TextOut(t[1].X, t[1].Y, text);
    IEVGrowRect(R, t[1].X + Canvas->TextWidth(text), t[1].Y + Canvas->TextHeight(text));
    // The arc radius is a quarter of the shorter leg in target pixels.
    const int32_t r = std::min(Trunc32(std::hypot(double(t[1].X) - t[2].X, double(t[1].Y) - t[2].Y)) / 4,
                               Trunc32(std::hypot(double(t[1].X) - t[0].X, double(t[1].Y) - t[0].Y)) / 4);
    // The arc around B runs from the direction of the first point to that of the third.
    Arc(Canvas, t[1].X - r, t[1].Y - r, t[1].X + r, t[1].Y + r, t[0].X, t[0].Y, t[2].X, t[2].Y);
    IEVGrowRect(R, t[1].X - r, t[1].Y - r);
    IEVGrowRect(R, t[1].X + r, t[1].Y + r);
}
