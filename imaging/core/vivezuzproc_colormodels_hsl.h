// The HSL colour model of the processing unit (hue, saturation and lightness
// as doubles in 0..1), below the bitmap's blend modes that use it; the other
// models are in imaging/pixel/vivezuzproc_colormodels.h.
#pragma once

#include "imaging/core/iedefs.h"

void RGB2HSL(TRGB colour, double& hue, double& saturation, double& lightness);
// Saturation and lightness are clamped; each channel is rounded (halves to
// even) and clamped to 0..255.
void HSL2RGB(TRGB& colour, double hue, double saturation, double lightness);
