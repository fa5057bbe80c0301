/*
 * Scalar rounding, swap, corner-ordering, trigonometry and 1-bit pixel helpers, each a free
 * function with no shared state.
 */
#include "imaging/pixel/vivezuzproc_helpers.h"

#include <cmath>
#include <limits>
#include <utility>

#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_geom.h"
#include "platform/base/Numbers.h"

int32_t IECeil(double x)
{
    // Truncation already rounds negatives up, so only a positive fraction steps up: 2.3 gives 3
    // and -2.7 gives -2. The max test keeps the increment from overflowing.
    int32_t t = Trunc32(x);
    if (Frac(x) > 0 && t < std::numeric_limits<int32_t>::max())
        ++t;
    return t;
}

int32_t _IEFloor(double x)
{
    return IEFloor(x);
}

void iswap(int32_t& a, int32_t& b)
{
    std::swap(a, b);
}

void dwswap(uint32_t& a, uint32_t& b)
{
    std::swap(a, b);
}

void bswap(uint8_t& a, uint8_t& b)
{
    std::swap(a, b);
}

void iedswap(double& a, double& b)
{
    std::swap(a, b);
}

void OrdCor(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
}

double _IEArcTan2(double y, double x)
{
    return std::atan2(y, x);
}

double _IEArcSin(double x)
{
    // atan2(x, sqrt(1 - x*x)) is the angle whose sine is x, so 0.5 gives pi/6.
    return _IEArcTan2(x, std::sqrt(1 - x * x));
}

double _IEArcCos(double x)
{
    return _IEArcTan2(std::sqrt(1 - x * x), x);
}

double _IETan(double a)
{
    return std::tan(a);
}

double _IELog10(double x)
{
    return std::log2(x) * std::log10(2.0);
}

uint8_t _GetPixelbw(const uint8_t* row, int32_t x)
{
    // x >> 3 picks the byte and x & 7 the bit within it, so x = 10 reads byte 1 with mask entry 2.
    return row[x >> 3] & iebitmask1[x & 7];
}

void _SetPixelbw(uint8_t* row, int32_t x, int32_t value)
{
    if (value != 0)
        row[x >> 3] |= iebitmask1[x & 7];
    else
        row[x >> 3] &= static_cast<uint8_t>(~iebitmask1[x & 7]);
}
