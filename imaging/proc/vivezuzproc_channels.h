// Work on single channels of 24-bit images: extraction of an RGB or HSV
// channel as a grey image (in 24-bit form), reordering, shifting one channel,
// colour boxes to transparency and colorizing.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_types.h"

class TIEBitmap;
class TObject;

// A new bitmap (the caller's) carrying byte `channel` (0 blue, 1 green, 2 or
// above red) in all three channels; nullptr unless the source is 24-bit.
TIEBitmap* _GetRGBChannel(TIEBitmap* bitmap, int32_t channel, const TIEProgressEvent& onProgress, TObject* sender);
// The same with hue (channels other than 1 and 2), saturation (1) or value
// (2), scaled to 0..255.
TIEBitmap* _GetHSVChannel(TIEBitmap* bitmap, int32_t channel, const TIEProgressEvent& onProgress, TObject* sender);
// Red, green and blue (hue, saturation and value) into three bitmaps at once.
void _GetRGBChannelAll(TIEBitmap* bitmap, TIEBitmap* red, TIEBitmap* green, TIEBitmap* blue,
                       const TIEProgressEvent& onProgress, TObject* sender);
void _GetHSVChannelAll(TIEBitmap* bitmap, TIEBitmap* hue, TIEBitmap* saturation, TIEBitmap* value,
                       const TIEProgressEvent& onProgress, TObject* sender);
// The first three letters of `order` (any case) name the source of the new
// blue, green and red byte; any other letter keeps that byte.
void IEDisposeChannels(TIEBitmap* bitmap, const std::string& order, const TIEProgressEvent& onProgress,
                       TObject* sender);
// Byte `channel` of every pixel from the pixel (x - dx, y - dy): clamped into
// the image when fill is -1 or less, else `fill` outside it.
void IEShift(TIEBitmap* bitmap, int32_t dx, int32_t dy, int32_t channel, int32_t fill,
             const TIEProgressEvent& onProgress, TObject* sender);
// Area pixels between the two colours (1-bit: black when first.r is 0, else
// white) get `alpha` in the alpha channel.
void _SetTransparentColors(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB first, TRGB last,
                           int32_t alpha, const TIEProgressEvent& onProgress, TObject* sender);
// Every pixel gets the hue and saturation, keeping its brightness.
void IEColorize(TIEBitmap* bitmap, int32_t hue, int32_t saturation, double luminosity,
                const TIEProgressEvent& onProgress, TObject* sender);
