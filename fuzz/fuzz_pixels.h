// Comparisons the fuzz targets and the format tests share.
#pragma once

#include "imaging/core/iebitmap.h"

// Same size and the same colour at every pixel, whatever the pixel formats.
inline bool SamePixels(TIEBitmap& a, TIEBitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
            if (!(a.GetPixels(x, y) == b.GetPixels(x, y)))
                return false;
    return true;
}
