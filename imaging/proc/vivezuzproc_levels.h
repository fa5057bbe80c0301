// Level decisions per pixel on 24-bit bitmaps: thresholds, the replacement
// of a colour box, the two-step level stretch and the histogram
// equalisation with a 3 x 3 tie-break. Each works on columns x1..x2 and rows
// y1..y2 (exclusive, clipped) and leaves other formats alone; the preview
// dialog calls them on its own bitmaps.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_types.h"

class TIEBitmap;
class TObject;

// A channel at or below the low limit takes the low value, then one above
// the high limit the high value; limits black and white change nothing.
void _Threshold(TIEBitmap* bitmap, TRGB lowLimit, TRGB highLimit, TRGB lowValue, TRGB highValue, int32_t x1,
                int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress, TObject* sender);
// The level table of Threshold2: lowerLevel..255 stretched, then the levels
// above lowerLevel scaled by upperLevel / 255.
void IEThreshold2Table(int32_t lowerLevel, int32_t upperLevel, uint8_t table[256]);
// Pixels whose channels all lie between the two colours become `cast`.
void _CastColorRange(TIEBitmap* bitmap, TRGB first, TRGB last, TRGB cast, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, const TIEProgressEvent& onProgress, TObject* sender);
// low..255 onto 0..255, then 0..high onto 0..255, per channel.
void _HistEqualize(TIEBitmap* bitmap, TRGB low, TRGB high, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   const TIEProgressEvent& onProgress, TObject* sender);
// Histogram equalisation by the whole bitmap's grey histogram; where a grey
// level spreads over several output levels the 3 x 3 neighbourhood decides.
void _HistAutoEqualize(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const TIEProgressEvent& onProgress, TObject* sender);
