// Numeric and colour helpers of the processing unit, shared by every worker,
// the codecs and the other image subsystems. Pure functions, no state.
#pragma once

#include <cstdint>

#include "imaging/core/ieutils_types.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "platform/gui/Colors.h"

// ---- Scalars ----

// Truncation plus 1 for a positive fraction (-2.5 gives -2); saturated to 32 bits.
int32_t IECeil(double x);
// Truncation minus 1 for a negative fraction (-2.5 gives -3).
int32_t _IEFloor(double x);

inline int32_t imin(int32_t a, int32_t b)
{
    return a > b ? b : a;
}
inline int32_t imax(int32_t a, int32_t b)
{
    return a < b ? b : a;
}
// On equality both return the second argument.
inline double dmin(double a, double b)
{
    return a < b ? a : b;
}
inline double dmax(double a, double b)
{
    return a > b ? a : b;
}
// Low is tested first, so an inverted range yields low.
inline int32_t ilimit(int32_t v, int32_t low, int32_t high)
{
    if (v <= low)
        return low;
    if (v >= high)
        return high;
    return v;
}
inline int32_t blimit(int32_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

void iswap(int32_t& a, int32_t& b);
void dwswap(uint32_t& a, uint32_t& b);
void bswap(uint8_t& a, uint8_t& b);
void iedswap(double& a, double& b);
// Orders the corners: x1 <= x2, y1 <= y2.
void OrdCor(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);

double _IEArcTan2(double y, double x);
double _IEArcSin(double x);
double _IEArcCos(double x);
double _IETan(double a);
double _IELog10(double x);

// The colour pair helpers are in imaging/core/vivezuzproc_helpers_colors.h.

// ---- 1-bit rows (most significant bit = leftmost pixel) ----

// Non-zero (the pixel's own bit, not 1) when pixel x is set.
uint8_t _GetPixelbw(const uint8_t* row, int32_t x);
void _SetPixelbw(uint8_t* row, int32_t x, int32_t value);
