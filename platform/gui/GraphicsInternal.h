// Shared by the canvas's source files: the rasteriser's pixel operations and
// the shapes that Qt renders for it. Not for use outside platform/gui.
#pragma once

#include <algorithm>
#include <functional>

#include "platform/gui/Graphics.h"

// Coordinates that the rasteriser computes with are kept within +-2^30, far
// outside any bitmap, so that sums and differences cannot overflow.
inline int32_t ClampCoord(int64_t v, int64_t Limit = int64_t(1) << 30)
{
    return static_cast<int32_t>(std::clamp(v, -Limit, Limit));
}

// Colours already mapped to a bitmap's pixel values, so that the nearest
// colour-table entry is searched once per colour.
class TPixelValueCache {
public:
    explicit TPixelValueCache(const TBitmap& Bitmap) : FBitmap(Bitmap), FSlots(4096) {}
    uint32_t Map(TColor Color)
    {
        auto u = static_cast<uint32_t>(Color);
        TSlot& slot = FSlots[(u ^ (u >> 12) ^ (u >> 20)) & 4095];
        if (slot.Color != Color) {
            slot.Color = Color;
            slot.Value = FBitmap.ColorToPixel(Color);
        }
        return slot.Value;
    }

private:
    struct TSlot {
        TColor Color = -1;
        uint32_t Value = 0;
    };
    const TBitmap& FBitmap;
    std::vector<TSlot> FSlots;
};

class TCanvasDrawer {
public:
    // Bits of a pixel value that raster operations touch.
    static uint32_t ValueMask(const TBitmap& Bitmap);
    // Combines pen value P with destination value D by a binary raster operation.
    static uint32_t Rop2(TPenMode Mode, uint32_t P, uint32_t D);
    // Combines pattern, source and destination by a ternary raster operation.
    static uint32_t Rop3(TCopyMode Rop, uint32_t P, uint32_t S, uint32_t D);

    // Calls F(x1, x2) for the parts of [X1, X2) on row Y that lie inside the
    // bitmap and the clip region.
    template <class F>
    static void VisibleSpans(const TCanvas& Canvas, int64_t Y, int64_t X1, int64_t X2, F&& Fn);
    static bool Visible(const TCanvas& Canvas, int64_t X, int64_t Y);

    // Applies Value with Mode to the visible pixels of [X1, X2) on row Y.
    static void PaintSpan(TCanvas& Canvas, int64_t Y, int64_t X1, int64_t X2, uint32_t Value, TPenMode Mode);
    // Applies Value with Mode to the visible pixels of the region.
    static void PaintRegion(TCanvas& Canvas, const TRegion& Region, uint32_t Value, TPenMode Mode);
    // The brush (solid or hatched) over the visible pixels of the region.
    static void BrushRegion(TCanvas& Canvas, const TRegion& Region, TPenMode Mode);
    // One pen segment from (X0, Y0) toward (X1, Y1); the end point is left out
    // for thin pens. Phase carries the dash pattern from segment to segment.
    static void PenSegment(TCanvas& Canvas, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1);

    // The rectangle of the bitmap, as a region's bound for rendering.
    static TRect BitmapRect(const TCanvas& Canvas);

    // Shapes rendered by Qt (GraphicsText.cpp), limited to Within. With Out,
    // the spans (row, x1, x2) are handed there row by row, each pixel once,
    // and the region returned is empty.
    using TSpanSink = std::function<void(int32_t Y, int32_t X1, int32_t X2)>;
    static TRegion EllipseInterior(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const TRect& Within,
                                   const TSpanSink* Out = nullptr);
    static TRegion EllipseOutline(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t PenWidth,
                                  const TRect& Within, const TSpanSink* Out = nullptr);
    // The part of that outline from the radial through (X3, Y3)
    // counter-clockwise to the radial through (X4, Y4).
    static TRegion ArcOutline(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                              int32_t Y4, int32_t PenWidth, const TRect& Within, const TSpanSink* Out = nullptr);
};

template <class F>
void TCanvasDrawer::VisibleSpans(const TCanvas& Canvas, int64_t Y, int64_t X1, int64_t X2, F&& Fn)
{
    const TBitmap* b = Canvas.FBitmap;
    if (Y < 0 || Y >= b->Height())
        return;
    if (X1 < 0)
        X1 = 0;
    if (X2 > b->Width())
        X2 = b->Width();
    if (X1 >= X2)
        return;
    if (!Canvas.FHasClip) {
        Fn(static_cast<int32_t>(X1), static_cast<int32_t>(X2));
        return;
    }
    for (const TRegion::TSpan& s : Canvas.FClip.Row(static_cast<int32_t>(Y))) {
        int64_t a = std::max<int64_t>(X1, s.X1), e = std::min<int64_t>(X2, s.X2);
        if (a < e)
            Fn(static_cast<int32_t>(a), static_cast<int32_t>(e));
    }
}

// StretchBlt's SRCCOPY from a 24-bit bitmap into a 24-bit canvas, with the
// extents already resolved: destination (DX0, DY0, DW, DH), source (SX0,
// SY0, SW, SH), all sizes positive (GraphicsStretch24.cpp).
void StretchCopy24(TCanvas& Dest, const TBitmap& Source, int64_t DX0, int64_t DY0, int64_t DW, int64_t DH, int64_t SX0,
                   int64_t SY0, int64_t SW, int64_t SH, bool FlipX, bool FlipY, bool Halftone);
