// Our bitmap's pixels as the bytes the oracle tools print.
#pragma once

#include <string>

#include "imaging/core/iebitmap.h"

// RGB bytes, or RGBA with 255 where the bitmap has no alpha channel, top row
// first.
inline std::string BitmapBytes(TIEBitmap& b, bool Alpha = false)
{
    std::string s;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = b.GetPixels(x, y);
            s += char(c.r);
            s += char(c.g);
            s += char(c.b);
            if (Alpha)
                s += char(b.GetHasAlphaChannel() ? b.GetAlpha(x, y) : 255);
        }
    return s;
}
