#include "platform/gui/LineDDA.h"

#include <algorithm>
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

void LineDDAClipped(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t ClipX1, int32_t ClipY1, int32_t ClipX2,
                    int32_t ClipY2, const std::function<void(int32_t X, int32_t Y, int64_t Step)>& Proc)
{
    const int64_t dx = std::llabs(int64_t(X2) - X1), dy = std::llabs(int64_t(Y2) - Y1);
    const bool xMajor = dx >= dy;
    const int64_t steps = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    if (steps == 0 || ClipX1 >= ClipX2 || ClipY1 >= ClipY2)
        return;
    const int64_t major0 = xMajor ? X1 : Y1, minor0 = xMajor ? Y1 : X1;
    const int64_t majorStep = (xMajor ? X2 >= X1 : Y2 >= Y1) ? 1 : -1;
    const int64_t minorStep = (xMajor ? Y2 >= Y1 : X2 >= X1) ? 1 : -1;
    const int64_t majorLo = xMajor ? ClipX1 : ClipY1, majorHi = xMajor ? ClipX2 : ClipY2;
    const int64_t minorLo = xMajor ? ClipY1 : ClipX1, minorHi = xMajor ? ClipY2 : ClipX2;
    // LineDDA's error term starts at steps / 2, loses minor each step and
    // gains steps at each minor step, staying in [0, steps): after k steps
    // the minor axis has moved ceil((k * minor - steps / 2) / steps) times.
    const __int128 start = steps / 2;
    auto minorAt = [&](int64_t k) {
        const __int128 owed = __int128(k) * minor - start;
        const int64_t moves = owed <= 0 ? 0 : int64_t((owed + steps - 1) / steps);
        return minor0 + minorStep * moves;
    };
    // The steps whose major coordinate is inside the box.
    int64_t first = majorStep > 0 ? majorLo - major0 : major0 - (majorHi - 1);
    int64_t end = majorStep > 0 ? majorHi - major0 : major0 - majorLo + 1;
    first = std::max<int64_t>(first, 0);
    end = std::min(end, steps);
    if (first >= end)
        return;
    // The minor coordinate moves one way only: the first step not before
    // the box and the first step past it, by bisection.
    auto firstWhere = [&](auto&& pred) {
        int64_t lo = first, hi = end;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (pred(minorAt(mid)))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const int64_t from = minorStep > 0 ? firstWhere([&](int64_t m) { return m >= minorLo; })
                                       : firstWhere([&](int64_t m) { return m < minorHi; });
    const int64_t to = minorStep > 0 ? firstWhere([&](int64_t m) { return m >= minorHi; })
                                     : firstWhere([&](int64_t m) { return m < minorLo; });
    for (int64_t k = from; k < to; ++k) {
        const int64_t a = major0 + majorStep * k, b = minorAt(k);
        Proc(static_cast<int32_t>(xMajor ? a : b), static_cast<int32_t>(xMajor ? b : a), k);
    }
}
