/*
 * Converts between doubles and the protocol's FIX32, and gives the byte size of a container item
 * type, for code that fills or reads TWAIN capability containers.
 */
#include "platform/scan/Twain.h"

#include <cmath>
#include <cstring>

TW_FIX32 TwainDoubleToFix32(double X)
{
    TW_FIX32 f{0, 0};
    // Adding ±0.5 before the truncating cast rounds half away from zero: -1.5 gives -98304.5,
    // which truncates to -98304, so Whole is -2 and Frac is 0x8000.
    const double scaled = X * 65536.0 + (X >= 0 ? 0.5 : -0.5);
    // Out of range (or not a number) leaves the field as it was.
    if (!(scaled > -2147483648.0 && scaled < 2147483648.0))
        return f;
    const int32_t n = static_cast<int32_t>(scaled);
    f.Whole = static_cast<TW_INT16>(n >> 16);
    f.Frac = static_cast<TW_UINT16>(n & 0xFFFF);
    return f;
}

uint32_t TwainFix32Bits(double X)
{
    const TW_FIX32 f = TwainDoubleToFix32(X);
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof f);
    return bits;
}

size_t TwainItemSize(TW_UINT16 Type)
{
    switch (Type) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    default: return 0;
    }
}
