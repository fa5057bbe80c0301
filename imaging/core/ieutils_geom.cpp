/*
 * Integer and floating-point helpers for the imaging core: row byte lengths and bit counts for
 * pixel formats, conversions between format enums, and rectangle hit tests. It also measures
 * distances to lines, segments and polylines, and provides a floor, two power functions and byte
 * and bit reversal. Results that can exceed 32 bits are computed in 64 bits, then either wrapped
 * by Wrap32 or clamped by Saturate32, so overflow stays defined. Segment distances that are not
 * finite, or that lie far past a segment end, come back as kFarAway. Bit reversal uses a 256-entry
 * table built at compile time.
 */
#include "imaging/core/ieutils_geom.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/base/Numbers.h"

namespace {

// Returned when nothing was measured, for example by _DistPoint2Polyline with fewer than two
// points.
constexpr double kFarAway = 1000000;
// A point more than this far in x or y beyond the nearer segment end counts as far away without
// its distance being computed.
constexpr int64_t kSegLimit = 45000;

// 32-bit arithmetic that wraps as the original's did, without undefined behaviour.
int32_t Wrap32(int64_t v)
{
    // Keeps the low 32 bits as two's complement, so 2^31 becomes -2^31.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int32_t Saturate32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

constexpr std::array<uint8_t, 256> MakeReverseTable()
{
    // Bit 7 - k of i moves to bit k. For example, 0x01 becomes 0x80 and 0x06 becomes 0x60.
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int k = 0; k < 8; ++k)
            if (i & (1 << (7 - k)))
                r |= 1 << k;
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}

constexpr std::array<uint8_t, 256> kReverseTable = MakeReverseTable();

// |Exponent| is at most 2^31, so the loop runs at most 32 times.
double PowerBySquaring(double Base, uint64_t Exponent)
{
    // Multiplies in Base for each set bit of Exponent while squaring it. For example, Base 3 with
    // Exponent 5 (binary 101) gives 3 * 81 = 243.
    double result = 1;
    while (Exponent != 0) {
        if (Exponent & 1)
            result *= Base;
        Base *= Base;
        Exponent >>= 1;
    }
    return result;
}

}  // namespace

// ---- Pixel-format arithmetic ----

int32_t IEBitmapRowLen(int32_t Width, int32_t BitsPerPixel, int32_t Alignment)
{
    // For 32-bit alignment the bits are rounded up to whole 32-bit words of 4 bytes each: width 10
    // at 24 bpp gives p = 240, (240 + 31) >> 5 = 8 words, so 32 bytes. For 16-bit alignment, width
    // 10 at 1 bpp gives q = 1 and a result of 2 bytes.
    int32_t p = Wrap32(static_cast<int64_t>(Width) * BitsPerPixel);
    if (Alignment == 32)
        return Wrap32(static_cast<int64_t>((static_cast<uint32_t>(p) + 31u) >> 5) * 4);
    // (p + a - 1) div a * (a div 8) is 0 for every a below 8; testing first
    // also keeps a zero alignment from dividing by zero.
    if (Alignment < 8)
        return 0;
    int32_t q = Wrap32(static_cast<int64_t>(p) + Alignment - 1) / Alignment;
    return Wrap32(static_cast<int64_t>(q) * (Alignment / 8));
}

int32_t _PixelFormat2RowLen(int32_t Width, TPixelFormat PixelFormat)
{
    return IEBitmapRowLen(Width, _Pixelformat2BitCount(PixelFormat), 32);
}

int32_t _Pixelformat2BitCount(TPixelFormat PixelFormat)
{
    // Indexed by the enum's value up to pfCustom. pfCustom, and any value outside that range,
    // gives 0.
    static constexpr int32_t bits[] = {0, 1, 4, 8, 15, 16, 24, 32, 0};
    int i = static_cast<int>(PixelFormat);
    return i >= 0 && i <= static_cast<int>(pfCustom) ? bits[i] : 0;
}

TIEPixelFormat IEVCLPixelFormat2VivezUzPixelFormat(TPixelFormat PixelFormat)
{
    switch (PixelFormat) {
    case pf1bit:
        return ie1g;
    case pf4bit:
    case pf8bit:
        return ie8p;
    default:
        return ie24RGB;
    }
}

TPixelFormat _Bitcount2Pixelformat(int32_t Bits)
{
    switch (Bits) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 15:
        return pf15bit;
    case 16:
        return pf16bit;
    case 24:
        return pf24bit;
    case 32:
        return pf32bit;
    default:
        return pfCustom;
    }
}

int32_t _GetBitCount(uint32_t Mask)
{
    // Finds the lowest set bit, then counts the run of set bits that starts there. For example,
    // 0x07E0 gives 6, 0x0F0F counts only its low run and gives 4, and 0 gives 0.
    int bit = 0;
    while (bit < 31 && !(Mask & (1u << bit)))
        ++bit;
    int32_t count = 0;
    while (bit <= 31 && (Mask & (1u << bit))) {
        ++count;
        ++bit;
    }
    return count;
}

int32_t _NColToBitsPixel(int32_t Colors)
{
    // Returns the smallest b with 2^b >= Colors: 256 gives 8, 257 gives 9 and 1 gives 0. The
    // 64-bit shift keeps b = 31 from overflowing.
    if (Colors <= 0)
        return -1;
    int32_t b = 0;
    while ((int64_t{1} << b) < Colors)
        ++b;
    return b;
}

int32_t _GetNumCol(int32_t BitsPerSample, int32_t SamplesPerPixel)
{
    // 2^BitsPerSample itself wraps to 0 from 32 bits on.
    uint32_t factor = BitsPerSample >= 0 && BitsPerSample < 32 ? 1u << BitsPerSample : 0u;
    // For example, 8 bits by 3 samples gives 256^3 = 16777216, while 8 by 4 wraps to 0 and ends
    // the loop. BitsPerSample 0 gives 1 after one step, and a negative BitsPerSample gives 0
    // unless there are no samples.
    uint32_t result = 1;
    // A factor of 2 or more has wrapped the product to 0 after 32 steps, so a
    // huge sample count from a file cannot make this loop long.
    for (int32_t i = 0; i < SamplesPerPixel && result != 0; ++i) {
        result *= factor;
        if (factor == 1)
            break;
    }
    return static_cast<int32_t>(result);
}

// ---- Geometry ----

void _CastPolySelCC(int32_t X0, int32_t Y0, int32_t& X, int32_t& Y)
{
    int64_t dx = std::llabs(int64_t{X0} - X);
    int64_t dy = std::llabs(int64_t{Y0} - Y);
    // A slope more than 30 pixels steeper than diagonal snaps to the vertical through X0, and one
    // more than 30 flatter snaps to the horizontal through Y0.
    if (dy > dx + 30) {
        X = X0;
        return;
    }
    if (dy < dx - 30) {
        Y = Y0;
        return;
    }
    // Otherwise the point is pushed toward the 45-degree line by the difference of the distances.
    // For example, anchor (0, 0) and point (100, 80) give d = 20 and the result (100, 100).
    int64_t d = std::llabs(dx - dy);
    int64_t x = X, y = Y;
    bool xWide = dx >= dy;
    if (X > X0 && Y > Y0) {
        (xWide ? y : x) += d;
    } else if (X < X0 && Y < Y0) {
        // Above and to the left the larger distance shrinks instead.
        (xWide ? x : y) += d;
    } else if (X < X0 && Y >= Y0) {
        if (xWide)
            y += d;
        else
            x -= d;
    } else if (X >= X0 && Y < Y0) {
        if (xWide)
            y -= d;
        else
            x += d;
    }
    X = Saturate32(x);
    Y = Saturate32(y);
}

bool _RectXRect(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, int32_t BX1, int32_t BY1, int32_t BX2,
                int32_t BY2)
{
    // Only rectangle A is put in order; B must already have B1 <= B2. Edges that merely touch
    // count as overlapping.
    if (AX1 > AX2)
        std::swap(AX1, AX2);
    if (AY1 > AY2)
        std::swap(AY1, AY2);
    return BX1 <= AX2 && BX2 >= AX1 && BY1 <= AY2 && BY2 >= AY1;
}

int32_t _RectPRect(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, int32_t BX1, int32_t BY1, int32_t BX2,
                   int32_t BY2)
{
    // Returns 2 when all four of B's coordinates fall inside A's ranges (A must be ordered), 1
    // when a coordinate on one axis is in range and exactly one coordinate on one axis is in
    // range, and 0 otherwise. For example, B enclosing A entirely gives 0.
    bool x1in = AX1 <= BX1 && BX1 <= AX2;
    bool x2in = AX1 <= BX2 && BX2 <= AX2;
    bool y1in = AY1 <= BY1 && BY1 <= AY2;
    bool y2in = AY1 <= BY2 && BY2 <= AY2;
    bool xOne = x1in != x2in, xAny = x1in || x2in;
    bool yOne = y1in != y2in, yAny = y1in || y2in;
    if ((xOne && yAny) || (xAny && yOne))
        return 1;
    if (x1in && x2in && y1in && y2in)
        return 2;
    return 0;
}

bool _InRect(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    // Both bounds are inclusive, and X1 <= X2, Y1 <= Y2 are assumed; _InRectO orders them first.
    return X >= X1 && X <= X2 && Y >= Y1 && Y <= Y2;
}

bool _InRectO(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    return _InRect(X, Y, X1, Y1, X2, Y2);
}

// The products are formed in doubles: exact wherever the original's 32-bit
// integers did not overflow, and still right where they would have.
double _DistPoint2Point(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    double dx = static_cast<double>(int64_t{X2} - X1);
    double dy = static_cast<double>(int64_t{Y2} - Y1);
    return std::sqrt(dx * dx + dy * dy);
}

double _DistPoint2Line(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    if (X1 == X2 && Y1 == Y2)
        return _DistPoint2Point(X, Y, X1, Y1);
    // Uses the line through the two points in the form a*x + b*y + c = 0. For example, the line
    // (0, 0)-(10, 0) gives a = 0, b = 10, c = 0, so point (3, 4) is 40 / 10 = 4 away.
    double a = static_cast<double>(int64_t{Y1} - Y2);
    double b = static_cast<double>(int64_t{X2} - X1);
    double c = static_cast<double>(X1) * Y2 - static_cast<double>(X2) * Y1;
    return std::fabs(a * X + b * Y + c) / std::sqrt(a * a + b * b);
}

double _DistPoint2Seg(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    if (X1 == X2 && Y1 == Y2)
        return _DistPoint2Point(X, Y, X1, Y1);
    double sx = static_cast<double>(int64_t{X2} - X1);
    double sy = static_cast<double>(int64_t{Y2} - Y1);
    // t is the projection of the point onto the segment, 0 at (X1, Y1) and 1 at (X2, Y2). For
    // example, segment (0, 0)-(10, 0) and point (15, 3) give t = 1.5, so the distance is measured
    // to (10, 0), about 5.83.
    double t = (static_cast<double>(int64_t{X} - X1) * sx + static_cast<double>(int64_t{Y} - Y1) * sy) /
               (sx * sx + sy * sy);
    double result;
    if (t > 1) {
        if (std::llabs(int64_t{X} - X2) > kSegLimit || std::llabs(int64_t{Y} - Y2) > kSegLimit)
            return kFarAway;
        result = _DistPoint2Point(X, Y, X2, Y2);
    } else if (t < 0) {
        if (std::llabs(int64_t{X1} - X) > kSegLimit || std::llabs(int64_t{Y1} - Y) > kSegLimit)
            return kFarAway;
        result = _DistPoint2Point(X, Y, X1, Y1);
    } else {
        result = _DistPoint2Line(X, Y, X1, Y1, X2, Y2);
    }
    return std::isfinite(result) ? result : kFarAway;
}

double _DistPoint2Polyline(int32_t X, int32_t Y, const TPoint* Points, int32_t N, int32_t OriginX, int32_t OriginY,
                           int32_t OffsetX, int32_t OffsetY, double ZoomX, double ZoomY)
{
    double result = kFarAway;
    if (N <= 0 || !Points)
        return result;
    // Vertices are mapped into the same view coordinates as X and Y before measuring. For example,
    // origin 0, zoom 2 and offset 10 take vertex 5 to 20.
    auto mapX = [&](int32_t v) { return Round32((static_cast<double>(v) - OriginX) * ZoomX + OffsetX); };
    auto mapY = [&](int32_t v) { return Round32((static_cast<double>(v) - OriginY) * ZoomY + OffsetY); };
    int32_t px = mapX(Points[0].X), py = mapY(Points[0].Y);
    for (int32_t i = 1; i < N; ++i) {
        int32_t vx = mapX(Points[i].X), vy = mapY(Points[i].Y);
        double d = _DistPoint2Seg(X, Y, px, py, vx, vy);
        if (d < result)
            result = d;
        px = vx;
        py = vy;
    }
    return result;
}

// ---- Arithmetic ----

int32_t IEFloor(double X)
{
    // For example, -2.5 truncates to -2 with a negative fraction and becomes -3, while 2.5 stays
    // 2. The guard keeps the value from stepping below the int32 minimum.
    int32_t t = Trunc32(X);
    if (Frac(X) < 0 && t > std::numeric_limits<int32_t>::min())
        --t;
    return t;
}

double IEPower(double Base, double Exponent)
{
    // The zero-exponent test comes first, so 0^0 gives 1. An integral exponent is computed by
    // repeated squaring, which keeps negative bases valid: (-2)^3 gives -8, whereas exp(3 *
    // log(-2)) gives NaN.
    if (Exponent == 0)
        return 1;
    if (Base == 0 && Exponent > 0)
        return 0;
    if (Exponent == std::trunc(Exponent) && std::fabs(Exponent) <= 2147483647.0) {
        if (Base == 0)
            return std::numeric_limits<double>::infinity();
        double r = PowerBySquaring(Base, static_cast<uint64_t>(std::fabs(Exponent)));
        return Exponent < 0 ? 1 / r : r;
    }
    return std::exp(Exponent * std::log(Base));
}

double IEPower2(double Base, double Exponent)
{
    constexpr double C = 2147483647.0;
    // For an integral exponent, a zero base gives 0 for every i other than 0, including negative
    // ones, while IEPower gives infinity there. The small exponents from -2 to 2 skip the squaring
    // loop.
    if (std::fabs(Exponent) < C && Exponent == std::nearbyint(Exponent)) {
        int64_t i = static_cast<int64_t>(Exponent);
        if (Base == 0)
            return i == 0 ? 1 : 0;
        switch (i) {
        case 0:
            return 1;
        case 1:
            return Base;
        case 2:
            return Base * Base;
        case -1:
            return 1 / Base;
        case -2:
            return 1 / (Base * Base);
        default:
            return i > 0 ? PowerBySquaring(Base, static_cast<uint64_t>(i))
                         : 1 / PowerBySquaring(Base, static_cast<uint64_t>(-i));
        }
    }
    if (std::fabs(Exponent) >= C && Base == 0)
        return 0;
    return std::exp2(Exponent * std::log2(Base));
}

uint16_t IESwapWord(uint16_t W)
{
    // For example, 0x1234 becomes 0x3412.
    return static_cast<uint16_t>((W >> 8) | (W << 8));
}

uint32_t IESwapDWord(uint32_t D)
{
    // For example, 0x11223344 becomes 0x44332211.
    return (D >> 24) | ((D >> 8) & 0xFF00u) | ((D << 8) & 0xFF0000u) | (D << 24);
}

void ReverseBitsB(uint8_t& B)
{
    B = kReverseTable[B];
}

void ReverseBits(uint32_t& D)
{
    // Reversing the bytes' order and each byte's bits reverses all 32.
    uint32_t s = IESwapDWord(D);
    // For example, 1 swaps to 0x01000000, whose top byte reverses to 0x80, so the result is
    // 0x80000000.
    D = uint32_t{kReverseTable[s & 0xFF]} | (uint32_t{kReverseTable[(s >> 8) & 0xFF]} << 8) |
        (uint32_t{kReverseTable[(s >> 16) & 0xFF]} << 16) | (uint32_t{kReverseTable[s >> 24]} << 24);
}
