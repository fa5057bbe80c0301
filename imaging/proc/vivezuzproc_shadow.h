// Shadows cast through the alpha channel, and rounded corners.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"

class TIEBitmap;

// How far a shadow of this radius and offset reaches past the shape:
// max(2 max(|ox|, |oy|) + trunc(5 radius), 1).
int32_t IEShadowGrowth(double radius, int32_t ox, int32_t oy);
// The blurred alpha, offset by (ox, oy), becomes a shadow in `colour` where
// the image was transparent; with adapt the canvas first grows by the
// growth, the image centred. Every pixel format keeps its shape's alpha.
void _IEAddSoftShadow(TIEBitmap* bitmap, double radius, int32_t ox, int32_t oy, bool adapt, TRGB colour,
                      const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// ie24RGB: colours move toward `colour` where the blurred, offset alpha
// drops, inside the shape; the alpha stays.
void _IEAddInnerShadow(TIEBitmap* bitmap, double radius, int32_t ox, int32_t oy, TRGB colour,
                       const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// A black soft shadow of the inclusive rectangle's shape; radius 0 blurs
// with the 3 x 3 "Blur" preset and counts as 2. Returns the growth.
int32_t _IEAddSoftShadowRect(TIEBitmap* bitmap, double radius, int32_t ox, int32_t oy, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2);
// ie24RGB only: a soft shadow of the edges of the shape inside the inclusive
// rectangle, stamped with a Gaussian kernel of n values (intensity p
// percent) at the offset (ox, oy), into the alpha of the rectangle grown by
// n / 2; transparent pixels there turn black. What the stamps would put
// outside the grown rectangle is dropped.
void _IEAddSoftShadowRect2(TIEBitmap* bitmap, int32_t n, double p, int32_t ox, int32_t oy, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2);
// Clears the alpha outside quarter Bezier curves of rx x ry at the corners;
// nothing when a side or a radius is 0 or below.
void _IERoundImage(TIEBitmap* bitmap, int32_t rx, int32_t ry, const TIEProgressEvent& progress = {},
                   TObject* sender = nullptr);
