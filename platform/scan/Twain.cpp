#include "platform/scan/Twain.h"

#include <cmath>

TW_FIX32 TwainDoubleToFix32(double X)
{
    TW_FIX32 f{0, 0};
    const double scaled = X * 65536.0 + (X >= 0 ? 0.5 : -0.5);
    // Out of range (or not a number) leaves the field as it was.
    if (!(scaled > -2147483648.0 && scaled < 2147483648.0))
        return f;
    const int32_t n = static_cast<int32_t>(scaled);
    f.Whole = static_cast<TW_INT16>(n >> 16);
    f.Frac = static_cast<TW_UINT16>(n & 0xFFFF);
    return f;
}
