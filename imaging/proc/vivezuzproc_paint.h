// Operations that paint into an image: blending another image over a
// rectangle, filling, a dot grid, and colouring or making transparent the
// region a magic-wand click selects. Rectangles have x2, y2 exclusive and
// are clipped to the image.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"

class TIEBitmap;

// ie24RGB images: `other`, stretched (nearest) over the rectangle, blended
// in: each channel becomes round(v p / 100 + o (100 - p) / 100), so p = 100
// keeps the image and p = 0 gives `other`. Any format of `other` is read
// through a 24-bit copy.
void _Merge(TIEBitmap* image, TIEBitmap* other, int32_t percentage, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
            const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// ie24RGB takes the colour; ie1g sets its bits when the colour's red byte is
// not 0 and clears them otherwise; other formats: nothing.
void _Fill(TIEBitmap* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB colour,
           const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// ie24RGB: dots at (x1 + k (s + 1), y1 + m (s + 1)); s <= 0 fills.
void _PaintMark(TIEBitmap* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t spacing, TRGB colour,
                const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// The 4-connected region around (x, y) within the tolerance takes the colour
// / the alpha (low byte). A region only one row or one column high is left
// as it is.
void IECastColor(TIEBitmap* image, int32_t x, int32_t y, TRGB colour, int32_t tolerance,
                 const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
void IECastAlpha(TIEBitmap* image, int32_t x, int32_t y, int32_t alpha, int32_t tolerance,
                 const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
