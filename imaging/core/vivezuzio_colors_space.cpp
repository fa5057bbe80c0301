/*
 * Converts between RGB and the library's inverted CMYK, where K is the brightest RGB channel and
 * C, M, Y are the channels scaled against it.
 */
#include "imaging/core/vivezuzio_colors_space.h"

#include <algorithm>

TRGB IECMYK2RGB(const TCMYK& cmyk)
{
    TRGB r;
    r.r = static_cast<uint8_t>(cmyk.c * cmyk.k / 255);
    r.g = static_cast<uint8_t>(cmyk.m * cmyk.k / 255);
    r.b = static_cast<uint8_t>(cmyk.y * cmyk.k / 255);
    return r;
}

TCMYK IERGB2CMYK(const TRGB& rgb)
{
    int32_t k = std::max({rgb.r, rgb.g, rgb.b});
    if (k == 0)
        k = 1;
    TCMYK c;
    // E.g. (100,50,0) gives k=100, c=255, m=127, y=0; converting back truncates to (100,49,0).
    // Black takes k=1, so all channels come out 0.
    c.c = static_cast<uint8_t>(rgb.r * 255 / k);
    c.m = static_cast<uint8_t>(rgb.g * 255 / k);
    c.y = static_cast<uint8_t>(rgb.b * 255 / k);
    c.k = static_cast<uint8_t>(k);
    return c;
}
