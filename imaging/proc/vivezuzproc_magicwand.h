// The magic wand: the pixels whose red, green and blue each lie within a
// tolerance of those of a start pixel, as the 4-connected region around it
// (its outline or its mask) or over the whole image. A start outside the
// image (x or y below 0 or at or past the width or height) selects nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/GraphicsTypes.h"

class TIEBitmap;
class TIEMask;

// The outline of the connected region as a closed polygon of vertices in
// image coordinates; empty when nothing is selected. grow adds the region's
// 8 neighbours, within its bounding box.
std::vector<TPoint> _MakeMagicWandPoints(TIEBitmap* bitmap, int32_t x, int32_t y, bool grow, int32_t tolerance);
// Sets the mask to value at every pixel of the connected region (with grow,
// at its 3 x 3 neighbourhood inside the image too); other pixels stay.
void _MakeMagicWandPointsEx(TIEBitmap* bitmap, int32_t x, int32_t y, bool grow, int32_t tolerance, TIEMask* mask,
                            int32_t value);
// Sets the mask to value at every matching pixel of the image, connected or not.
void _MakeMagicWandPointsEx2(TIEBitmap* bitmap, int32_t x, int32_t y, int32_t tolerance, TIEMask* mask,
                             int32_t value);
