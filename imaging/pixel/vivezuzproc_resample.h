// Resampling: the nearest-neighbour stretch, the linear, area, box and
// projection resamplers, the separable kernel resampler in its colour, alpha
// and 1-bit forms, and the dispatcher over all fourteen filters. Every
// function writes into a destination the caller has allocated at the target
// size (the projections and the 1-bit dispatcher set its pixel format).
#pragma once

#include <cstdint>

#include "imaging/core/ieutils_types.h"

class TIEBitmap;

// ---- fast and area resamplers (vivezuzproc_resample_fast.cpp) ----

// Nearest pixel, every format; source column trunc(sW / dW x i). The palette
// of an ie8p image is not copied. Nothing when the formats differ.
void _IEBmpStretchEx(TIEBaseBitmap* source, TIEBaseBitmap* dest, const TIEProgressEvent& progress = {},
                     TObject* sender = nullptr);
// Linear interpolation when enlarging an axis, cell averages otherwise
// (17-bit fractions): 24-bit, 8-bit, and 1-bit into 24-bit grey.
void _ResampleLinearEx(TIEBaseBitmap* source, TIEBaseBitmap* dest, const TIEProgressEvent& progress = {},
                       TObject* sender = nullptr);
void _ResampleLinearAlpha(TIEBitmap* source, TIEBitmap* dest, const TIEProgressEvent& progress = {},
                          TObject* sender = nullptr);
void _ResampleLinear1BitEx(TIEBitmap* source, TIEBitmap* dest, const TIEProgressEvent& progress = {},
                           TObject* sender = nullptr);
// Box reduction of the inclusive rectangle of a 1-bit source into 24-bit grey
// (a set bit counts 255); the rectangle is clipped to the source.
void _SubResample1bitFilteredEx(TIEBaseBitmap* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                TIEBitmap* dest);
// Reductions to 1 bit that keep thin lines: keepWhite sets a destination
// pixel when any pixel of its cell is white, else clears it when any is black.
void _ResampleProject1Bit(TIEBaseBitmap* source, TIEBaseBitmap* dest, bool keepWhite,
                          const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
void _ResampleProject24Bit(TIEBaseBitmap* source, TIEBaseBitmap* dest, bool keepWhite,
                           const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// Area-weighted pieces, interpolated (bicubic 1, bilinear 0) on enlarged axes;
// 24-bit.
void _IEQResample(TIEBaseBitmap* source, TIEBaseBitmap* dest, int32_t bicubic, const TIEProgressEvent& progress = {},
                  TObject* sender = nullptr);

// ---- kernel resampler and dispatch (vivezuzproc_resample.cpp) ----

// Filtered resampling of an ie24RGB source into a 24-bit destination; other
// sources leave the destination as it is. rfNone is not a filter here.
void _ResampleEx(TIEBaseBitmap* source, TIEBaseBitmap* dest, TResampleFilter filter,
                 const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// The same for 8-bit sources (alpha channels, ie8g), without progress.
void _ResampleAlphaEx(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter);
// A 1-bit source into 24-bit grey, or into 1 bit for the projections.
void _Resample1bitEx(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter);
// Pixels and alpha channel of source into the allocated destination.
// Transparent pixels of the source turn mid grey first (see _IESetAlpha0Color).
// Sources the filters do not take are resampled through an ie24RGB copy, so
// the destination of such a source becomes ie24RGB.
void _IEResampleIEBitmap(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter,
                         const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// In place, to newWidth x newHeight.
void _IEResampleIEBitmap2(TIEBitmap* bitmap, TResampleFilter filter, int32_t newWidth, int32_t newHeight,
                          const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// ie24RGB: every pixel whose alpha is 0 takes the colour.
void _IESetAlpha0Color(TIEBitmap* bitmap, TRGB colour);
