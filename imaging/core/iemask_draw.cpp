// TIEMask drawing for the image view: the marching border, the shading of
// the unselected area and the inversion under the selection. All three work
// on a copy of the mask scaled to the destination size with 14-bit fixed
// point steps, filled only where the bounding box shows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/core/iemask.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"

namespace {

// Past this many destination pixels the scaled copy is refused rather than
// allocated; a view never asks for more than its client area.
constexpr int64_t MaxOutlinePixels = int64_t(1) << 28;

// Source pixels per destination pixel, in units of 1/16384. For example, Src 100 over Dest 400
// gives 4096. A zoom of 16384 times or more gives 0, which BuildOutlineCache rejects.
int32_t ScaleOf(int32_t Src, int32_t Dest)
{
    return static_cast<int32_t>(Trunc(static_cast<double>(Src) / Dest * 16384));
}

// (v shl 14) div scale on 64 bits, clamped into 32 bits.
int32_t StepsFor(int64_t v, int32_t scale)
{
    // Maps a source offset to a destination index. For example, v 10 at scale 4096 gives 40.
    const int64_t q = v * 16384 / scale;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

int32_t SourceAt(int32_t Src, int32_t i, int32_t scale)
{
    // Maps destination index i back to a source coordinate. For example, Src 5, i 40 and scale
    // 4096 give 5 + 10 = 15.
    const int64_t v = int64_t(Src) + ((int64_t(i) * scale) >> 14);
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

bool TIEMask::BuildOutlineCache(int32_t DestWidth, int32_t DestHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                                int32_t SrcHeight)
{
    if (DestWidth < 1 || DestHeight < 1 || SrcWidth < 1 || SrcHeight < 1 || IsEmpty() || !FBits)
        return false;
    // A cache larger than MaxOutlinePixels is refused before any allocation.
    if (int64_t(DestWidth) * DestHeight > MaxOutlinePixels)
        return false;
    const int32_t scaleX = ScaleOf(SrcWidth, DestWidth);
    const int32_t scaleY = ScaleOf(SrcHeight, DestHeight);
    if (scaleX < 1 || scaleY < 1)
        return false;
    // The buffer is reused while the destination size stays the same.
    if (FOutlineWidth != DestWidth || FOutlineHeight != DestHeight || !FOutlineCache) {
        FOutlineCache.reset();
        FOutlineCache = std::make_unique<uint8_t[]>(static_cast<size_t>(DestWidth) * static_cast<size_t>(DestHeight));
        FOutlineWidth = DestWidth;
        FOutlineHeight = DestHeight;
    }
    // Cells are cleared on every call, so cells outside the box stay 0 and read as unselected.
    std::memset(FOutlineCache.get(), 0, static_cast<size_t>(DestWidth) * static_cast<size_t>(DestHeight));
    const double fy = static_cast<double>(DestHeight) / SrcHeight;
    const double fx = static_cast<double>(DestWidth) / SrcWidth;
    // Only the destination rows and columns covering the box are filled. For example, with Y1 10,
    // Y2 19, SrcY 0, SrcHeight 100 and DestHeight 200, rows 20..40 are filled.
    const int64_t r1 = std::max<int64_t>(Trunc(static_cast<double>(int64_t(Y1) - SrcY) * DestHeight / SrcHeight), 0);
    const int64_t r2 = std::min<int64_t>(Trunc(fy * (int64_t(Y2) - SrcY + 1)), DestHeight - 1);
    const int64_t c1 = std::max<int64_t>(Trunc(static_cast<double>(int64_t(X1) - SrcX) * DestWidth / SrcWidth), 0);
    const int64_t c2 = std::min<int64_t>(Trunc(fx * (int64_t(X2) - SrcX + 1)), DestWidth - 1);
    for (int64_t r = r1; r <= r2; ++r) {
        const int32_t my = SourceAt(SrcY, static_cast<int32_t>(r), scaleY);
        if (my < 0 || my >= Height)
            continue;
        uint8_t* row = FOutlineCache.get() + static_cast<size_t>(r) * static_cast<size_t>(DestWidth);
        for (int64_t c = c1; c <= c2; ++c)
            row[c] = GetPixel(SourceAt(SrcX, static_cast<int32_t>(c), scaleX), my) != 0 ? 1 : 0;
    }
    return true;
}

void TIEMask::DrawOutline(TCanvas* Canvas, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                          int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t Phase,
                          TColor Color1, TColor Color2)
{
    if (!Canvas || !BuildOutlineCache(DestWidth, DestHeight, SrcX, SrcY, SrcWidth, SrcHeight))
        return;
    const int32_t scaleX = ScaleOf(SrcWidth, DestWidth);
    const int32_t scaleY = ScaleOf(SrcHeight, DestHeight);
    const TColor c1 = ColorToRGB(Color1);
    const TColor c2 = ColorToRGB(Color2);
    Canvas->Pen.Style = psSolid;
    Canvas->Pen.Mode = pmCopy;
    // The loops reach one cell past the box's end, clamped to the cache.
    const int32_t r1 = std::max(StepsFor(int64_t(Y1) - SrcY, scaleY), 0);
    const int32_t r2 = std::min<int64_t>(int64_t(StepsFor(int64_t(Y2) - SrcY + 1, scaleY)) + 1, DestHeight - 1);
    const int32_t k1 = std::max(StepsFor(int64_t(X1) - SrcX, scaleX), 0);
    const int32_t k2 = std::min<int64_t>(int64_t(StepsFor(int64_t(X2) - SrcX + 1, scaleX)) + 1, DestWidth - 1);
    const uint8_t* cache = FOutlineCache.get();
    // Rows are clamped but columns are not. The c == 0 and c == DestWidth - 1 branches below keep
    // c ± 1 inside the row.
    auto at = [&](int32_t c, int32_t r) {
        r = std::clamp(r, 0, DestHeight - 1);
        return cache[static_cast<size_t>(r) * static_cast<size_t>(DestWidth) + static_cast<size_t>(c)];
    };
    for (int32_t r = r1; r <= r2; ++r) {
        for (int32_t c = k1; c <= k2; ++c) {
            if (!at(c, r))
                continue;
            bool draw;
            // At the view's edges a set cell is drawn only where the selection really ends there:
            // the view starts at or before the box, or reaches its far side, or shows the whole
            // mask.
            if (c == 0)
                draw = SrcX <= X1;
            else if (c == DestWidth - 1)
                draw = SourceAt(SrcX, c, scaleX) >= X2 || SrcWidth == Width;
            else if (r == 0)
                draw = SrcY <= Y1;
            else if (r == DestHeight - 1)
                draw = SourceAt(SrcY, r, scaleY) >= Y2 || SrcHeight == Height;
            else {
                // Inside the view, a set cell is part of the border when any of its eight
                // neighbours is unset.
                draw = false;
                for (int32_t dy = -1; dy <= 1 && !draw; ++dy)
                    for (int32_t dx = -1; dx <= 1 && !draw; ++dx)
                        draw = at(c + dx, r + dy) == 0;
            }
            if (!draw)
                continue;
            const int64_t x = int64_t(DestX) + c;
            const int64_t y = int64_t(DestY) + r;
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
                continue;
            // x + y steps along the diagonals, giving four pixels of Color2 and then four of
            // Color1; changing Phase shifts the dashes.
            Canvas->SetPixels(static_cast<int32_t>(x), static_cast<int32_t>(y), (x + y + Phase) % 8 < 4 ? c2 : c1);
        }
    }
}

void TIEMask::DrawOuter(TBitmap* Bitmap, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                        int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight)
{
    if (!Bitmap || Bitmap->PixelFormat() != pf24bit ||
        !BuildOutlineCache(DestWidth, DestHeight, SrcX, SrcY, SrcWidth, SrcHeight))
        return;
    const int32_t scaleX = ScaleOf(SrcWidth, DestWidth);
    const int32_t scaleY = ScaleOf(SrcHeight, DestHeight);
    // The loops span the whole mask as it maps into the view, clamped to both the cache and the
    // bitmap.
    const int32_t r1 = std::max(StepsFor(-int64_t(SrcY), scaleY), 0);
    const int32_t r2 = static_cast<int32_t>(std::min<int64_t>(
        {int64_t(StepsFor(int64_t(Height) - SrcY, scaleY)) + 1, DestHeight - 1, Bitmap->Height() - 1}));
    const int32_t k1 = std::max(StepsFor(-int64_t(SrcX), scaleX), 0);
    const int32_t k2 = static_cast<int32_t>(std::min<int64_t>(
        {int64_t(StepsFor(int64_t(Width) - SrcX, scaleX)) + 1, DestWidth - 1, Bitmap->Width() - 1}));
    const uint8_t* cache = FOutlineCache.get();
    for (int32_t r = r1; r <= r2; ++r) {
        const int64_t y = int64_t(DestY) + r;
        if (y < 0 || y >= Bitmap->Height())
            continue;
        auto* row = static_cast<uint8_t*>(Bitmap->ScanLine(static_cast<int32_t>(y)));
        const uint8_t* srow = cache + static_cast<size_t>(r) * static_cast<size_t>(DestWidth);
        // Starting at k1 + ((k1 + r) & 1) visits only the cells where c + r is even, a
        // checkerboard. For example, with k1 0 the walk starts at column 1 on row 1.
        for (int32_t c = k1 + ((k1 + r) & 1); c <= k2; c += 2) {
            const int64_t x = int64_t(DestX) + c;
            if (srow[c] || x < 0 || x >= Bitmap->Width())
                continue;
            // In pf24bit each pixel is 3 bytes, all set to 97.
            std::memset(row + 3 * x, 97, 3);
        }
    }
}

void TIEMask::InvertCanvas(TCanvas* Canvas, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                           int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight)
{
    if (!Canvas || BitsPerPixel != 1 || IsEmpty() || !FBits || DestWidth < 1 || DestHeight < 1)
        return;
    struct {
        TBitmapInfoHeader Header;
        TRGBQuad Colors[2];
    } info;
    info.Header.biWidth = Width;
    // A positive height declares a bottom-up DIB, which matches how the plane stores its rows.
    info.Header.biHeight = Height;
    info.Header.biBitCount = 1;
    info.Header.biCompression = BI_RGB;
    info.Colors[1] = TRGBQuad{255, 255, 255, 0};  // set pixels invert, unset ones leave the canvas
    // DIB source rows count from the bottom, so the top-based SrcY is flipped. For example, Height
    // 100, SrcY 10 and SrcHeight 30 give 60.
    StretchDIBits(Canvas, DestX, DestY, DestWidth, DestHeight, SrcX, Height - SrcHeight - SrcY, SrcWidth, SrcHeight,
                  FBits.get(), &info.Header, DIB_RGB_COLORS, cmSrcInvert);
}
