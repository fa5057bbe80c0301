// White balance, levels and colour adjustment of 24-bit images (gain and
// offset also of 48-bit ones). Whole workers process every pixel of the
// bitmap they are given; the red-eye worker takes a rectangle (x2, y2
// exclusive, clipped). Coefficient and mean arrays are in byte order:
// element 0 blue, 1 green, 2 red.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"

class TIEBitmap;
class TObject;

// Each channel through table[i] = clamped(trunc(i x coefficient)).
void IEApplyCoefficients(TIEBitmap* bitmap, const double coefficients[3], const TIEProgressEvent& onProgress,
                         TObject* sender);
// Per-channel mean of the non-zero bytes; 0 for a channel without any.
void IEGetAverageValues(TIEBitmap* bitmap, double means[3]);
// Grey world: every channel scaled to the largest mean (a channel without
// non-zero bytes keeps its levels).
void IEWhiteBalance_grayworld(TIEBitmap* bitmap, const TIEProgressEvent& onProgress, TObject* sender);
// The pixel (x, y) of the bitmap becomes the brightest colour; a point
// outside the bitmap changes nothing.
void IEWhiteBalance_3(TIEBitmap* bitmap, int32_t x, int32_t y, const TIEProgressEvent& onProgress, TObject* sender);
// Scales to the mean of the near-white pixels (1, 1, 1 without any).
void IEWhiteBalance_2(TIEBitmap* bitmap, const TIEProgressEvent& onProgress, TObject* sender);
// Stretches each channel from its minimum to its maximum (24- and 48-bit);
// a channel of one level keeps a gain of 1.
void IEAdjustGainOffset(TIEBitmap* bitmap, const TIEProgressEvent& onProgress, TObject* sender);
void _IERemoveRedEyes(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const TIEProgressEvent& onProgress, TObject* sender);
// Chroma scaled by k / 100 (100 neutral, 0 grey).
void IEAdjustSaturation(TIEBitmap* bitmap, int32_t k, const TIEProgressEvent& onProgress, TObject* sender);
// Chroma turned by `degrees`.
void IEAdjustTint(TIEBitmap* bitmap, int32_t degrees, const TIEProgressEvent& onProgress, TObject* sender);
// Equalises HSB saturation and brightness with the counts raised to the
// exponents; exponents that make the totals infinite or zero change nothing.
void IEAutoSBHist(TIEBitmap* bitmap, float saturationExponent, float brightnessExponent,
                  const TIEProgressEvent& onProgress, TObject* sender);
// Matches the target's channel histograms (24- or 48-bit) to the
// reference's (24-bit); nothing unless both have pixels.
void IEAdjustColors(TIEBitmap* reference, TIEBitmap* target);
