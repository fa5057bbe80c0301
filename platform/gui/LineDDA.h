// The system's line rasteriser for callers that place points themselves:
// every point from the start toward the end, the end point left out.
#pragma once

#include <cstdint>
#include <functional>

// Calls Proc for each point of the line from (X1, Y1) to (X2, Y2), stepping
// along the longer axis; (X2, Y2) itself is not visited, so a zero-length
// line visits nothing.
void LineDDA(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const std::function<void(int32_t X, int32_t Y)>& Proc);

// The points of LineDDA(X1, Y1, X2, Y2) that lie inside the clip box
// [ClipX1, ClipX2) x [ClipY1, ClipY2), in the same order, each with its step
// number along the whole line (0 for (X1, Y1)). Points outside the box are
// skipped without being walked, so a line far longer than the box costs no
// more than the box.
void LineDDAClipped(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t ClipX1, int32_t ClipY1, int32_t ClipX2,
                    int32_t ClipY2, const std::function<void(int32_t X, int32_t Y, int64_t Step)>& Proc);
