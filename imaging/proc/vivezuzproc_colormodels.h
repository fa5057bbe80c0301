// Colour models of the processing unit, shared with the bitmap core's blend
// modes. HSL: hue, saturation and lightness as doubles in 0..1.
#pragma once

#include "imaging/core/ieutils_types.h"

void RGB2HSL(TRGB colour, double& hue, double& saturation, double& lightness);
// The hue wraps once into 0..1; saturation and lightness are clamped; each
// channel is rounded (halves to even) and clamped to 0..255.
void HSL2RGB(TRGB& colour, double hue, double saturation, double lightness);
