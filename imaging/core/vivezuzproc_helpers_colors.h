// The colour helpers of the processing unit that the bitmap itself needs:
// below every pixel kernel. Pure functions, no state.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"
#include "platform/gui/Colors.h"

// ---- Colours ----

TRGB CreateRGB(uint8_t r, uint8_t g, uint8_t b);
TColor TRGB2TColor(const TRGB& rgb);
// The arguments are not masked to bytes.
TColor RGB2TColor(int32_t r, int32_t g, int32_t b);
// System colours are resolved to their current RGB value first.
TRGB TColor2TRGB(TColor c);
bool EqualRGB(const TRGB& a, const TRGB& b);
// Weighted grey through the process-wide weights, read at every call.
int32_t _RGBToGray(const TRGB& rgb);
