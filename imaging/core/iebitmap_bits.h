// Bit and sample helpers shared by the bitmap's copies (core) and its
// format conversions (imaging/pixel/iebitmap_convert.cpp).
#pragma once

#include <algorithm>
#include <cstdint>

namespace iebits {

// Floats are clamped to 0..1 before scaling (NaN counts as 0): values
// outside would wrap once stored in an integer format.
inline double Clamp01(float s)
{
    if (!(s > 0))
        return 0;
    return s >= 1 ? 1.0 : s;
}

inline bool GetBit(const uint8_t* row, int32_t x)
{
    return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
}

// Copies `count` bits starting at bit `srcBit` of src to bit `dstBit` of dst
// (most significant bit first), keeping dst's other bits.
inline void CopyBitRun(uint8_t* dst, int32_t dstBit, const uint8_t* src, int32_t srcBit, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const int32_t s = srcBit + i, d = dstBit + i;
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (d & 7));
        if (src[s >> 3] & (0x80 >> (s & 7)))
            dst[d >> 3] |= mask;
        else
            dst[d >> 3] &= static_cast<uint8_t>(~mask);
    }
}

// Clips a copy of width x height from (sx, sy) of a sw x sh source to (dx, dy)
// of a dw x dh destination; false when nothing is left.
inline bool ClipCopy(int32_t& sx, int32_t& sy, int32_t& dx, int32_t& dy, int32_t& width, int32_t& height, int32_t sw,
              int32_t sh, int32_t dw, int32_t dh)
{
    int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = width, ch = height;
    if (x0 < 0) {
        x1 -= x0;
        cw += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        y1 -= y0;
        ch += y0;
        y0 = 0;
    }
    if (x1 < 0) {
        x0 -= x1;
        cw += x1;
        x1 = 0;
    }
    if (y1 < 0) {
        y0 -= y1;
        ch += y1;
        y1 = 0;
    }
    cw = std::min({cw, int64_t(sw) - x0, int64_t(dw) - x1});
    ch = std::min({ch, int64_t(sh) - y0, int64_t(dh) - y1});
    if (cw <= 0 || ch <= 0)
        return false;
    sx = int32_t(x0);
    sy = int32_t(y0);
    dx = int32_t(x1);
    dy = int32_t(y1);
    width = int32_t(cw);
    height = int32_t(ch);
    return true;
}

}  // namespace iebits
