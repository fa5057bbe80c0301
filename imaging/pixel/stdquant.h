// Median-cut colour reduction over a 32 x 32 x 32 histogram of the top five
// bits of each channel.
#pragma once

#include <cstdint>

#include "imaging/pixel/iequantsource.h"

class TBitmap;
class TIEBitmap;
struct TIEMedianCut;

// Fills Palette[0 .. boxes made - 1] (at most Colours, at most 256 entries)
// and returns the handle that MedianCutFindIndex answers from.
TIEMedianCut* CreateMedianCutQuantizer(const TIEQuantSource& Source, TRGB* Palette, int32_t Colours);
// Source must be an ie24RGB bitmap.
TIEMedianCut* CreateMedianCutQuantizer(TIEBitmap* Source, TRGB* Palette, int32_t Colours);
// A framework bitmap of 24 bits per pixel (any other format counts as empty).
TIEMedianCut* CreateMedianCutQuantizer(TBitmap* Source, TRGB* Palette, int32_t Colours);
int32_t MedianCutFindIndex(const TIEMedianCut* Handle, TRGB Colour);
void FreeMedianCutQuantizer(TIEMedianCut* Handle);
// Number of palette entries the quantizer made.
int32_t MedianCutBoxCount(const TIEMedianCut* Handle);
