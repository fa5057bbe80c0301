#include "platform/gui/LineDDA.h"

#include <cstdlib>

void LineDDA(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const std::function<void(int32_t X, int32_t Y)>& Proc)
{
    // 64-bit arithmetic: the differences of extreme coordinates overflow 32 bits.
    const int64_t dx = std::llabs(int64_t(X2) - X1), dy = std::llabs(int64_t(Y2) - Y1);
    const int64_t sx = X2 >= X1 ? 1 : -1, sy = Y2 >= Y1 ? 1 : -1;
    const int64_t steps = dx >= dy ? dx : dy;
    int64_t x = X1, y = Y1;
    // Bresenham's error term on the minor axis, rounding at the half step.
    int64_t err = steps / 2;
    for (int64_t k = 0; k < steps; ++k) {
        Proc(static_cast<int32_t>(x), static_cast<int32_t>(y));
        if (dx >= dy) {
            x += sx;
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
        } else {
            y += sy;
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
        }
    }
}
