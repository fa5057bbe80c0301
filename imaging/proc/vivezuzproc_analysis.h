// Measurements of images that change nothing: histograms, colour counts,
// byte equality, difference statistics, similarity with a difference map,
// channel means and the row and column density profiles. Rectangles are
// x1..x2, y1..y2 with x2 and y2 exclusive, clipped to the bitmap.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/core/iedefs.h"

class TBitmap;
class TIEBitmap;
class TIEMask;
class TObject;

// Counts of one level: red, green, blue and grey.
struct THistogramItem {
    uint32_t r = 0, g = 0, b = 0, Gray = 0;
};
using THistogram = std::array<THistogramItem, 256>;
static_assert(sizeof(THistogram) == 4096);

// The histogram of the rectangle's pixels inside the mask (all of them when
// the mask is nil or empty); 24-bit bitmaps only, others leave it untouched.
void _GetHistogram(TIEBitmap* bitmap, THistogram* histogram, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   TIEMask* mask);
// Distinct 24-bit colours in the rectangle; 0 for other formats.
int32_t _GetImageNumColors(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Same size, format and pixel bytes.
bool _BitmapCompareX(TBitmap* a, TBitmap* b);
// Same size, format, alpha presence, row bytes and alpha bytes.
bool _BitmapCompareXEx(TIEBitmap* a, TIEBitmap* b);
// Difference statistics of two 24-bit bitmaps of one size (see
// TVivezUzProc::ComputeImageEquality); equal is false when any channel differs.
void _IEComputeDiff(TIEBitmap* a, TIEBitmap* b, double& psnrMin, double& psnrMax, double& mseMin, double& mseMax,
                    double& rmseMin, double& rmseMax, double& peakMin, double& peakMax, double& maeMin,
                    double& maeMax, bool& equal);
// 1 - mean |grey(a) - grey(b)| / 255 over the common size of two 24-bit
// bitmaps (0 for other formats). `map`, when given, becomes an ie8g bitmap of
// that size holding |grey(a) - grey(b)|.
double IECompareImages(TIEBitmap* a, TIEBitmap* b, TIEBitmap* map);
// Differences of the channel means (each mean truncated) of two bitmaps of
// one size and format, 24- or 48-bit; 0 otherwise.
void IEGetLuminosityDiff(TIEBitmap* a, TIEBitmap* b, int32_t& red, int32_t& green, int32_t& blue);
// Grey (24-bit) or set-pixel (1-bit) sums per row and per column of the
// rectangle, scaled so that the largest becomes rowScale / columnScale. The
// arrays hold y2 - y1 and x2 - x1 entries; other formats give zeros.
void _CalcDensityHistogram(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const TIEProgressEvent& onProgress, TObject* sender, int32_t* rows, int32_t* columns,
                           int32_t rowScale, int32_t columnScale);
// Sum of the squared differences of consecutive rows of the row profile
// (scale 1000); saturates at the largest int32.
int32_t _IECalcVertOrientationFitness(TIEBitmap* bitmap);
