// The 38 layer blend modes: one source pixel (the upper layer) combined into
// one destination pixel (what lies below).
#pragma once

#include "imaging/core/ieutils_types.h"

// Replaces dest by the blend of source onto it; an op outside the 38 modes
// leaves dest unchanged.
void IEBlend(const TRGB& source, TRGB& dest, TIERenderOperation op);
// One channel of the channel-wise modes (ielNormal .. ielStamp): s over d,
// both 0..255; the result is 0..255 too, stored as it is in a byte.
int IEBlendChannel(int s, int d, TIERenderOperation op);
// IEBlend on the colour bytes; both alpha bytes stay as they are.
void IEBlendRGBA(const TRGBA& source, TRGBA& dest, TIERenderOperation op);
