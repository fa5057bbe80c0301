// Copies between 24-bit bitmaps take their own path; they must give the
// pixels of the general copy, which 32-bit bitmaps still take: stretched,
// shrunk with and without halftone, mirrored, partly outside either bitmap,
// through a clip region, and within one bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "platform/gui/Graphics.h"

namespace {

void Pattern(TBitmap& b, TPixelFormat f, int32_t w, int32_t h)
{
    b.SetPixelFormat(f);
    b.SetSize(w, h);
    // Colours are passed through ColorToPixel, so the 24-bit and 32-bit bitmaps hold the same
    // colours at the same places.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixelValue(x, y, b.ColorToPixel(TColor((x * 37 + y * 11) & 255) | TColor(((x * y) & 255) << 8) |
                                                 TColor(((x + 3 * y) & 255) << 16)));
}

}  // namespace

TEST(GraphicsStretch24, SameAsTheGeneralCopy)
{
    // The fixed seed keeps all 300 rounds the same from run to run.
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        // The three flags cycle at different periods, so their combinations vary across the
        // rounds.
        const bool self = round % 5 == 0, halftone = round % 2 == 0, clip = round % 3 == 0;
        TBitmap d24, d32, s24, s32;
        Pattern(d24, pf24bit, 37, 29);
        Pattern(d32, pf32bit, 37, 29);
        Pattern(s24, pf24bit, 23, 31);
        Pattern(s32, pf32bit, 23, 31);
        // The ranges include negative sizes, which mirror the copy, and origins off either bitmap.
        const int x = pick(-10, 30), y = pick(-10, 25), w = pick(-40, 40), h = pick(-35, 35);
        const int sx = pick(-5, 20), sy = pick(-5, 28), sw = pick(-30, 30), sh = pick(-30, 30);
        // XOR of two overlapping rectangles gives a clip region that is not a single rectangle.
        const TRegion region = TRegion::Combine(TRegion::FromRect(3, 2, 30, 20), TRegion::FromRect(10, 8, 36, 28), RGN_XOR);
        for (TBitmap* d : {&d24, &d32}) {
            d->Canvas()->StretchMode = halftone ? HALFTONE : COLORONCOLOR;
            d->Canvas()->SetClipRegion(clip ? &region : nullptr);
        }
        // Both copies get identical arguments; in a self round, each bitmap is its own source.
        StretchBlt(d24.Canvas(), x, y, w, h, self ? d24.Canvas() : s24.Canvas(), sx, sy, sw, sh, cmSrcCopy);
        StretchBlt(d32.Canvas(), x, y, w, h, self ? d32.Canvas() : s32.Canvas(), sx, sy, sw, sh, cmSrcCopy);
        for (int32_t py = 0; py < d24.Height(); ++py)
            for (int32_t px = 0; px < d24.Width(); ++px)
                ASSERT_EQ(d24.PixelColor(px, py), d32.PixelColor(px, py))
                    << "round " << round << " at " << px << "," << py << ": (" << x << "," << y << "," << w << ","
                    << h << ") from (" << sx << "," << sy << "," << sw << "," << sh << ")";
    }
}
