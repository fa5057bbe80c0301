// A deterministic photo-like test image shared by the benchmarks that compare
// pixel work with a peer: smooth shading, edges and some noise.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"

inline void BenchPhoto(TIEBitmap& b, int32_t w, int32_t h)
{
    b.MinFileSize = 0x7FFFFFFF;
    b.SetLocation(ieMemory);
    b.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            uint32_t n = uint32_t(x) * 2654435761u ^ uint32_t(y) * 2246822519u;
            n ^= n >> 15;
            const double u = double(x) / w, v = double(y) / h;
            const double s = std::sin(u * 17 + v * 5) * 0.5 + std::sin(u * 3 - v * 11) * 0.3;
            const int edge = ((x / 97 + y / 61) & 1) * 40;
            auto clamp = [](double c) { return uint8_t(c < 0 ? 0 : c > 255 ? 255 : c); };
            row[x] = TRGB{clamp(90 + 80 * s + edge + int(n & 15)), clamp(120 + 60 * s * v + int((n >> 4) & 15)),
                          clamp(60 + 150 * u - edge + int((n >> 8) & 15))};
        }
    }
}

// A copy in memory of the pixels and, when there is one, the alpha channel.
inline void BenchCopyBitmap(TIEBitmap& from, TIEBitmap& to)
{
    to.MinFileSize = 0x7FFFFFFF;
    to.SetLocation(ieMemory);
    to.Allocate(from.GetWidth(), from.GetHeight(), from.GetPixelFormat());
    for (int32_t y = 0; y < from.GetHeight(); ++y)
        std::memcpy(to.GetScanLine(y), from.GetScanLine(y), size_t(from.GetRowLen()));
    if (from.GetHasAlphaChannel())
        for (int32_t y = 0; y < from.GetHeight(); ++y)
            std::memcpy(to.GetAlphaChannel()->GetScanLine(y), from.GetAlphaChannel()->GetScanLine(y),
                        size_t(from.GetWidth()));
}

inline double BenchMedianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
