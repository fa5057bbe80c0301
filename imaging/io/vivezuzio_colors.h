// Colour-space conversion of pixel rows: the hook through which readers and
// writers turn rows of other layouts (CMYK, CIE L*a*b*, 16-bit RGB, grey)
// into the library's blue-green-red order and back.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"

class TIOParamsVals;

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

using TIEConvertColorFunction = void (*)(void* InputScanline, TIEColorSpace InputColorSpace, void* OutputScanline,
                                         TIEColorSpace OutputColorSpace, int32_t ImageWidth,
                                         TIOParamsVals* IOParams);

// Converts ImageWidth pixels. Pairs it does not know leave the output alone.
// An iecmsCMYK6 input row is inverted in place (the caller's row changes).
void IEDefaultConvertColorFunction(void* InputScanline, TIEColorSpace InputColorSpace, void* OutputScanline,
                                   TIEColorSpace OutputColorSpace, int32_t ImageWidth, TIOParamsVals* IOParams);

// The process-wide hook; a host may replace it.
extern TIEConvertColorFunction IEConvertColorFunction;
// Colour management through the parameters' ICC profiles; off at start.
extern bool iegEnableCMS;

// For the library's inverted CMYK (255 = no ink).
TRGB IECMYK2RGB(const TCMYK& cmyk);
TCMYK IERGB2CMYK(const TRGB& rgb);
