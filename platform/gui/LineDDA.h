// The system's line rasteriser for callers that place points themselves:
// every point from the start toward the end, the end point left out.
#pragma once

#include <cstdint>
#include <functional>

// Calls Proc for each point of the line from (X1, Y1) to (X2, Y2), stepping
// along the longer axis; (X2, Y2) itself is not visited, so a zero-length
// line visits nothing.
void LineDDA(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const std::function<void(int32_t X, int32_t Y)>& Proc);
