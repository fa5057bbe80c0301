// A deterministic 24-bit screenshot-like picture shared by the benchmarks
// that work on captures: a desktop gradient, two windows with title bars and
// lines of anti-aliased "text", a photo-like panel and a colour ramp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/core/iebitmap.h"

namespace benchscreen {

// Mixes a 32-bit value with xor-shifts and multiplies, so neighbouring inputs give unrelated bits.
// It drives both the text layout and the photo noise, so the picture comes out the same on every
// run.
inline uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

} // namespace benchscreen

inline void BenchScreen(TIEBitmap& image, int32_t W, int32_t H)
{
    using benchscreen::Hash;

    image.MinFileSize = 0x7FFFFFFF;
    image.SetLocation(ieMemory);
    image.Allocate(W, H, ie24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<TRGB*>(image.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            // Desktop gradient: with H=1080 and y=540, r=30+30=60 and g=60+40=100. Across the
            // width, b runs from 120 to 219.
            int r = 30 + y * 60 / H, g = 60 + y * 80 / H, b = 120 + x * 100 / W;  // desktop
            const bool win1 = x >= 80 && x < 1100 && y >= 60 && y < 900;
            // Where the two windows overlap (x 1000 to 1099, y 300 to 899), window 2's coordinates
            // are used, so it lies on top. The rectangles are fixed in pixels, so a smaller screen
            // shows only part of them.
            const bool win2 = x >= 1000 && x < 1860 && y >= 300 && y < 1040;
            if (win1 || win2) {
                const int wx = win2 ? x - 1000 : x - 80, wy = win2 ? y - 300 : y - 60;
                if (wy < 28) {  // title bar
                    // Window 1's title bar darkens to the right: at wx=800 both r and g are 120.
                    r = win2 ? 40 : 220 - wx / 8;
                    g = win2 ? 90 : 220 - wx / 8;
                    b = win2 ? 170 : 230;
                } else if (win2 && wx >= 20 && wx < 840 && wy >= 40 && wy < 420) {  // photo
                    const double u = wx / 820.0, v = (wy - 40) / 380.0;
                    const double s = std::sin(u * 9 + v * 4) * 0.5 + std::sin(u * 23 - v * 17) * 0.2;
                    // The low four bits of the hash give noise from -8 to 7.
                    const int n = int(Hash(uint32_t(x * 7919 + y)) & 15) - 8;
                    r = int(120 + 90 * s + 60 * v) + n;
                    g = int(100 + 70 * std::cos(u * 5) + 40 * s) + n;
                    b = int(60 + 50 * v + 80 * u) + n;
                } else if (win2 && wy >= 440 && wy < 470) {  // colour ramp
                    r = (wx * 255 / 860);
                    g = 255 - (wx * 255 / 860);
                    b = (wx * 3) & 255;
                } else {  // page with text lines
                    r = g = b = 250;
                    // Text sits in cells 22 rows by 9 columns, with one hash per cell. About one
                    // cell in eight, where (hsh & 7) is 0, stays blank like a gap between words.
                    // Only rows 6 to 17 of a line carry ink.
                    const int line = wy % 22, col = wx % 9;
                    const uint32_t hsh = Hash(uint32_t((wy / 22) * 4099 + wx / 9));
                    if (line >= 6 && line < 18 && (hsh & 7) != 0 && wx > 20 && wx < 980) {
                        // Glyph strokes with grey anti-aliased edges.
                        const bool stroke = ((hsh >> (line + col)) & 1) != 0;
                        // Strokes in columns 0 and 7 of a cell are grey 150 instead of 30.
                        const int edge = (col == 0 || col == 7) ? 120 : 0;
                        const int v = stroke ? 30 + edge : 250;
                        r = g = b = v;
                        if ((hsh & 0x300) == 0x300 && stroke)  // links
                            r = 20, g = 60, b = 200;
                    }
                }
            }
            // TRGB takes blue first. The clamp is needed because photo values plus noise can leave
            // 0 to 255.
            row[x] = TRGB{uint8_t(std::clamp(b, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                          uint8_t(std::clamp(r, 0, 255))};
        }
    }
}
