// Morphology and noise removal: the rank filter of 24-bit images by grey
// level, dilation and erosion of 1-bit images, isolated-pixel removal and the
// kFill salt-and-pepper filter.
#pragma once

#include <cstdint>

#include "imaging/core/ieutils_types.h"

class TIEBitmap;

// ie24RGB, pixels x1..x2-1, y1..y2-1. Op 0 maximum, 1 minimum, 2 opening
// (minimum then maximum), 3 closing; the window is (2 WinSize + 1) square,
// clamped to the rectangle; each pixel takes the whole colour of the
// brightest (darkest) grey in its window, the first in scan order on ties,
// and keeps its own when none beats 0 (255). WinSize < 0: nothing.
void _MorphFilter(TIEBitmap* bitmap, int32_t WinSize, int32_t Op, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  const TIEProgressEvent& OnProgress = {}, TObject* Sender = nullptr);
// ie1g, whole bitmap: Op 1 dilation, 2 erosion, 3 and 4 alternate from
// dilation / erosion; the window is WinSize div 2 to each side; with Invert
// the black pixels are the ones grown or shrunk. A frame of WinSize div 2 + 1
// pixels comes out clear (white with Invert). WinSize < 1: nothing.
void IEmorph1bit(TIEBitmap* bitmap, int32_t Passes, int32_t Op, int32_t WinSize, bool Invert,
                 const TIEProgressEvent& OnProgress = {}, TObject* Sender = nullptr);
// ie1g: pixels of the colour (set bit when Color is not 0) with 1..MaxCount
// pixels of that colour in their 3 x 3 block (itself included, inside the
// rectangle) take the other colour.
void _IERemoveIsolatedPixels1Bit(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Color,
                                 int32_t MaxCount);
// kFill on an ie1g bitmap: WindowSize 3..7, Iterations 1..120 (taken into
// those ranges). The outermost rows and columns never change.
void _kf_kfill(TIEBitmap* bitmap, bool CheckConnectivity, bool StrictOffFill, int32_t Iterations, int32_t WindowSize,
               bool Invert);
// The kFill decision table of an s x s window (2^(4s-4) entries) for fills
// with ON (onFill) or OFF, indexed by the ring pattern (bit i: ring position
// i, clockwise from the top-left corner, is ON).
void IEKFillTable(int32_t s, bool onFill, bool CheckConnectivity, bool StrictOffFill, uint8_t* table);
