// Local-statistics filters of 24-bit images: the sliding-histogram median
// filter with its sharpening and edge-extraction modes, and the Wallis
// filter, which drives the local mean and contrast of the lightness.
#pragma once

#include <cstdint>

#include "imaging/core/ieutils_types.h"

class TIEBitmap;

enum TIEMedFilType { mfMedianFilter, mfSharpen, mfEdgeExtract };

// Whole ie24RGB bitmap. A window that does not fit the image (or holds one
// pixel) leaves it as it is (white in edge mode); Threshold is taken into
// 0..100.
void _IEMedianFilter(TIEBitmap* bitmap, int32_t WinWidth, int32_t WinHeight, int32_t Brightness, int32_t EdgeAmount,
                     int32_t SharpenAmount, int32_t Threshold, TIEMedFilType FilterType,
                     const TIEProgressEvent& OnProgress = {}, TObject* Sender = nullptr);
// Whole ie24RGB bitmap; windows in percent of the smaller side plus 29, at
// least 21 x 21.
void _IEWallisFilter(TIEBitmap* bitmap, int32_t WinWidth, int32_t WinHeight, int32_t Mean, int32_t StdDev,
                     int32_t Gain, int32_t MeanWeight, int32_t MaxStdDev, bool BlackWhite,
                     const TIEProgressEvent& OnProgress = {}, TObject* Sender = nullptr);

// The level of each rank (ranks[0..count-1], each within 0..window pixels - 1)
// of the window of (2 hw + 1) x (2 hh + 1) around every pixel of a w x h
// grey plane whose window fits, by a sliding histogram: the smallest level
// with more than `rank` window pixels at or below it. out[i] is a w x h
// plane; pixels whose window does not fit are left alone.
void IEWindowRanks(const uint8_t* grey, int32_t w, int32_t h, int32_t hw, int32_t hh, const int32_t* ranks,
                   int32_t count, uint8_t* const* out);
