// Unit coefficients, value text and the measures of polygons and angles.
#include "imaging/vect/ievect_measure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "imaging/core/ieutils_values.h"
#include "platform/base/NumberText.h"
#include "platform/base/Numbers.h"

namespace {

const char* const kUnitNames[] = {"pixels", "inches", "km", "mt", "cm", "mm", "microns", "nanometers"};
// Units per inch; pixels have none.
const double kUnitFactor[] = {0, 1, 2.54 / 100000, 2.54 / 100, 2.54, 2.54 * 10, 2.54 * 10000, 2.54 * 10000000};

inline bool Separator(const TPoint& p)
{
    return p.X == IEPolySelSeparator;
}

// Points up to a trailing run of separators: a sub-polygon only just begun
// adds nothing.
int32_t UsedCount(const TPoint* P, int32_t n)
{
    if (!P)
        return 0;
    while (n > 0 && Separator(P[n - 1]))
        --n;
    return n;
}

double EdgeLen(double xa, double ya, double xb, double yb, double cx, double cy)
{
    const double dx = std::fabs(xb - xa) * cx, dy = std::fabs(yb - ya) * cy;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

const char* IEVUnitName(int32_t Unit)
{
    return Unit >= 0 && Unit < 8 ? kUnitNames[Unit] : "";
}

void IEVCalcCoef(int32_t Unit, int32_t DpiX, int32_t DpiY, double Scale, double& cx, double& cy)
{
    if (Unit <= 0 || Unit >= 8) {
        cx = cy = 1;
    } else {
        cx = 1.0 / std::max(DpiX, 1) * kUnitFactor[Unit];
        cy = 1.0 / std::max(DpiY, 1) * kUnitFactor[Unit];
    }
    cx *= Scale;
    cy *= Scale;
}

std::string IEVFormatValue(double Value, int32_t Precision, int32_t Digits, char DecimalSeparator)
{
    Precision = std::clamp(Precision, 1, 17);
    Digits = std::clamp(Digits, 0, 18);
    if (!std::isfinite(Value))
        return std::isnan(Value) ? "NAN" : Value < 0 ? "-INF" : "INF";
    // 17 significant decimal digits and the exponent of the first.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, 16);
    std::string d;
    const char* p = buf;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            d += *p;
    int32_t intDigits = std::atoi(p + 1) + 1;
    if (Value == 0)
        intDigits = 1;
    if (intDigits > Precision) {
        TFormatSettings fs;
        fs.DecimalSeparator = DecimalSeparator;
        return FloatToStrF(Value, ffGeneral, Precision, Digits, fs);
    }
    // One rounding, halves away from zero, at the last digit shown.
    const int32_t keep = std::min(Precision, intDigits + Digits);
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
        if (up) {
            d.insert(d.begin(), '1');
            ++intDigits;
        }
    }
    auto digitAt = [&](int32_t i) { return i >= 0 && size_t(i) < d.size() ? d[size_t(i)] : '0'; };
    std::string s;
    if (intDigits <= 0)
        s = "0";
    for (int32_t i = 0; i < intDigits; ++i)
        s += digitAt(i);
    if (Digits > 0) {
        s += DecimalSeparator;
        for (int32_t j = 0; j < Digits; ++j)
            s += digitAt(intDigits + j);
    }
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
    int32_t s = 0;
    auto edge = [&](const TPoint& a, const TPoint& b) { len += EdgeLen(a.X, a.Y, b.X, b.Y, cx, cy); };
    for (int32_t i = 0; i <= n - 2; ++i) {
        if (Separator(P[i]))
            continue; // a doubled separator: no edge through it
        if (Separator(P[i + 1])) {
            edge(P[s], P[i]);
            s = i + 2;
            ++i;
        } else {
            edge(P[i], P[i + 1]);
        }
    }
    if (Closed && n > 2 && s < n)
        edge(P[s], P[n - 1]);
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
        if (Separator(P[i])) {
            s = i + 1;
            continue;
        }
        // The sub-polygon's last point closes back to its first.
        const bool lastOfSub = i + 1 >= n || Separator(P[i + 1]);
        const TPoint& b = lastOfSub ? P[s] : P[i + 1];
        sum += (double(P[i].X) - b.X) * (double(P[i].Y) + b.Y);
    }
    return std::fabs(sum / 2) * cx * cy;
}

TPoint IEVPolySelCentroid(const TPoint* P, int32_t Count)
{
    int32_t n = UsedCount(P, Count);
    if (n <= 2)
        return {0, 0};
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
    if (P.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < P.size(); ++i) {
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
        const double e = p.X * q.Y - q.X * p.Y;
        a += e;
        sx += e * (p.X + q.X);
        sy += e * (p.Y + q.Y);
    }
    if (a == 0)
        return {0, 0};
    return {Trunc32(sx / (3 * a)), Trunc32(sy / (3 * a))};
}

double IEVAngleValue(const TPoint& A, const TPoint& B, const TPoint& C)
{
    auto dist = [](const TPoint& p, const TPoint& q) {
        const double d = std::hypot(double(p.X) - q.X, double(p.Y) - q.Y);
        return d == 0 ? 1.0 : d;
    };
    const double a = dist(B, C), c = dist(B, A), b = dist(A, C);
    const double t0 = IEArcCos(std::clamp((a * a + c * c - b * b) / (2 * a * c), -1.0, 1.0));
    const double d1x = double(B.X) - A.X, d1y = double(B.Y) - A.Y;
    const double d2x = double(C.X) - A.X, d2y = double(C.Y) - A.Y;
    int orientation;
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
    const double t = orientation == -1 ? 2 * std::numbers::pi - t0 : t0;
    return t / std::numbers::pi * 180;
}
