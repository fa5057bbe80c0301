// Colour-space conversion of pixel rows: the hook through which readers and
// writers turn rows of other layouts (CMYK, CIE L*a*b*, 16-bit RGB, grey)
// into the library's blue-green-red order and back.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"
#include "imaging/core/vivezuzio_colors_space.h"

class TIOParamsVals;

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
