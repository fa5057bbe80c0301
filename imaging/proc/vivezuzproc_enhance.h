// Automatic enhancement of 24-bit images: colour equalisation on a reduced
// copy carried back through a local lookup, multi-scale Retinex with colour
// restoration, and edge-aware sharpening. Whole workers: every pixel of the
// bitmap they are given; other formats are left alone.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/iedefs.h"

class TIEBitmap;
class TObject;

// reducedWidth must be at least 1.
void IEACE(TIEBitmap* bitmap, int32_t reducedWidth, int32_t slopeAngle, int32_t limitPercent, int32_t window,
           const TIEProgressEvent& onProgress, TObject* sender);
// Carries `reducedResult` (computed from `reducedSource`) to the full-size
// bitmap: each full value is placed between the nearest reduced source values
// above and below it in a window of 3 rows by 2 x window + 1 columns.
void IELLLUT(TIEBitmap* reducedSource, TIEBitmap* reducedResult, TIEBitmap* bitmap, int32_t window,
             const TIEProgressEvent& onProgress, TObject* sender, int32_t progressBase, double progressSpan);
// scaleCount at least 1; scale above 2 for modes 0 and 1 with more than two scales.
void IERetinex(TIEBitmap* bitmap, int32_t scaleCount, int32_t scaleMode, float dynamic, int32_t scale,
               bool luminanceOnly, const TIEProgressEvent& onProgress, TObject* sender);
// The standard deviations of the Retinex scales (max(count, 2) entries).
std::vector<double> IERetinexScales(int32_t scaleCount, int32_t scaleMode, int32_t scale);
// The third-order recursive Gaussian of one line of n samples, in place.
void IERecursiveGaussLine(float* line, int32_t n, float sigma);
void IEAutoSharp(TIEBitmap* bitmap, int32_t intensity, double rate, const TIEProgressEvent& onProgress,
                 TObject* sender);
