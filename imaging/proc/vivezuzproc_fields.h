// Feature-based morphing by line pairs: the field warp that moves an image
// from where its features are toward where they should go, one frame a step.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TIEBitmap;

// A line segment: start x, start y, end x, end y.
struct TIELine {
    int32_t X1, Y1, X2, Y2;
};
static_assert(sizeof(TIELine) == 16);

// Appends steps - 1 new frames: frame k (k = 1 .. steps - 1) is the ie24RGB
// bitmap warped by the pairs of lines interpolated k / steps of the way from
// the source to the destination set. The bitmap is not changed. Refused,
// with no frame and false, for a bitmap other than a non-empty ie24RGB one,
// a count outside 1 .. 100, or any line (also in between) of zero length.
bool IEFields_warp(TIEBitmap* bitmap, const TIELine* sourceLines, const TIELine* destLines, int32_t lineCount,
                   int32_t steps, std::vector<std::unique_ptr<TIEBitmap>>& frames);
