/*
 * Packs and unpacks RGB triples and TColor values, with red in the low byte, green next and blue
 * above, and computes a weighted grey.
 */
#include "imaging/core/vivezuzproc_helpers_colors.h"

#include "platform/base/Numbers.h"

TRGB CreateRGB(uint8_t r, uint8_t g, uint8_t b)
{
    TRGB v;
    v.r = r;
    v.g = g;
    v.b = b;
    return v;
}

TColor TRGB2TColor(const TRGB& rgb)
{
    return RGB2TColor(rgb.r, rgb.g, rgb.b);
}

TColor RGB2TColor(int32_t r, int32_t g, int32_t b)
{
    // E.g. (1,2,3) gives 0x030201.
    return r | Shl(g, 8) | Shl(b, 16);
}

TRGB TColor2TRGB(TColor c)
{
    uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
    return CreateRGB(static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16));
}

bool EqualRGB(const TRGB& a, const TRGB& b)
{
    return a == b;
}

int32_t _RGBToGray(const TRGB& rgb)
{
    // The weighted sum is divided by 100 with integer truncation.
    return (rgb.r * gRedToGrayCoef + rgb.g * gGreenToGrayCoef + rgb.b * gBlueToGrayCoef) / 100;
}
