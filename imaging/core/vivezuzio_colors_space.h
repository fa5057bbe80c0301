// The colour spaces that rows of image files come in, and the library's
// inverted CMYK pair: below the bitmap, which stores CMYK pixels, and the
// colour profiles; the row conversion hook is in imaging/pixel/vivezuzio_colors.h.
#pragma once

#include "imaging/core/iedefs.h"

enum TIEColorSpace {
    iecmsRGB,       // 3 bytes red, green, blue
    iecmsBGR,       // 3 bytes blue, green, red (TRGB)
    iecmsCMYK,      // TCMYK, 255 = no ink
    iecmsCMYK6,     // 6 bytes a pixel, the first four C, M, Y, K with 0 = no ink
    iecmsCIELab,    // TCIELab
    iecmsGray8,     // 1 byte
    iecmsRGB48,     // three little-endian words red, green, blue
    iecmsRGB48_SE,  // three big-endian words red, green, blue
    iecmsYCBCR,
};

// For the library's inverted CMYK (255 = no ink).
TRGB IECMYK2RGB(const TCMYK& cmyk);
TCMYK IERGB2CMYK(const TRGB& rgb);
