// Gaussian blur, sharpening and the Shen-Castan edge detector: the workers
// behind TVivezUzProc::Blur, Sharpen and EdgeDetect_ShenCastan, also used
// on alpha channels and on selection masks (feathering).
#pragma once

#include <cstdint>

#include "imaging/core/ieutils_types.h"

class TIEBitmap;

// The Gaussian of standard deviation radius in 16.16 fixed point for the
// offsets -100 .. 100, and K, the farthest offset with a weight (1 .. 100).
struct TIEGaussKernel {
    int32_t Weights[201];
    int32_t K;
    const int32_t& operator[](int32_t offset) const { return Weights[offset + 100]; }
};
// radius must be positive.
TIEGaussKernel IEGaussKernel(double radius);

// out[i] = min(255, (32768 + sum of w[k] src[k][i]) >> 16) for i < n: the
// weighted sum of lines that both passes of the Gaussian blur make (the
// lines of a row pass are the row, ends repeated, at each tap's offset).
void IEWeightedLines(const uint8_t* const* src, const int32_t* w, int32_t taps, uint8_t* out, int32_t n);
// The whole bitmap, rows then columns, ends repeated; ie8g or ie24RGB, other
// formats and radius <= 0 unchanged.
void _IEGBlur(TIEBitmap* bitmap, double radius, const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// The inclusive rectangle x1..x2, y1..y2 of an ie8g bitmap (clipped to it),
// its edges repeated; nothing outside it changes.
void _IEGBlurRect8(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double radius);
// x2, y2 exclusive; ie24RGB. Each pixel moves away from the mean of its
// neighbourhood without its own row and column by intensity / 10.
void _Sharpen(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t intensity,
              int32_t neighbourhood, const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// A 24-bit source into an ie1g edge map of the same size (source may be
// dest): edges are clear bits. Nothing when smoothing lies outside (0, 1) or
// the source is not ie24RGB. Progress 16, 33, 50, 66, 83 and 100.
void _IEEdgeDetect_ShenCastan(TIEBitmap* source, TIEBitmap* dest, double ratio, double smoothing,
                              int32_t windowSize, int32_t thinFactor, bool doHysteresis, TProgressRec& progress);
