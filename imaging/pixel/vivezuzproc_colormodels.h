// Colour models of the processing unit, shared with the bitmap core's blend
// modes and the tone operations:
// - HSL: hue, saturation and lightness as doubles in 0..1;
// - HSV: hue 0..359 degrees, saturation and value 0..99 (integers);
// - HSB: hue 0..359, saturation and brightness 0..255 (words).
// Every conversion back to RGB takes any hue and reduces it modulo the full
// circle first, so a hue far outside the range still names a colour.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_types.h"
#include "imaging/core/vivezuzproc_colormodels_hsl.h"

class TIEBitmap;

// Channels are first put on the 0..99 grid, so levels are lost.
void RGB2HSV(TRGB colour, int32_t& hue, int32_t& saturation, int32_t& value);
// Saturation and value are clamped to 0..99.
void HSV2RGB(TRGB& colour, int32_t hue, int32_t saturation, int32_t value);

void IERGBtoHSB(uint8_t red, uint8_t green, uint8_t blue, uint16_t& hue, uint16_t& saturation, uint16_t& brightness);
void IEHSBtoRGB(uint16_t hue, uint16_t saturation, uint16_t brightness, uint8_t& red, uint8_t& green, uint8_t& blue);

// Re-weights every pixel of a 24-bit bitmap from one set of luma weights to
// another (old red, green, blue, then new red, green, blue).
void IEChangeYCbCrCoefficients(TIEBitmap* bitmap, double oldRed, double oldGreen, double oldBlue, double newRed,
                               double newGreen, double newBlue);

// The hue variation workers: columns x1..x2 and rows y1..y2 (exclusive,
// clipped), 24-bit bitmaps only. HSL offsets: hue in degrees, saturation and
// lightness in percent; HSV offsets in HSV units.
void _HSLvar(TIEBitmap* bitmap, int32_t hue, int32_t saturation, int32_t lightness, int32_t x1, int32_t y1, int32_t x2,
             int32_t y2, const TIEProgressEvent& onProgress, TObject* sender);
void _HSVvar(TIEBitmap* bitmap, int32_t hue, int32_t saturation, int32_t value, int32_t x1, int32_t y1, int32_t x2,
             int32_t y2, const TIEProgressEvent& onProgress, TObject* sender);
