// Whole-image geometry that moves pixels without resampling them: mirroring,
// canvas size, crop, automatic crop and tiles. None of them looks at the
// selection; the alpha channel follows the image.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_planes.h"
#include "imaging/proc/vivezuzproc.h"

void TVivezUzProc::Flip(TFlipDir direction)
{
    // The whole image is mirrored through _FlipEx with an empty format list, so the pixel format
    // is left as it is.
    RunOperation({}, "Flip", iepsImage, [&](const TIEProcArea& area) { _FlipEx(area.Bitmap, direction); });
}

void TVivezUzProc::ImageResize(int32_t newWidth, int32_t newHeight, TIEHAlign hAlign, TIEVAlign vAlign)
{
    // Sizes below 1 would reach the bitmap as negative allocations.
    if (newWidth < 1 || newHeight < 1)
        return;
    RunOperation({}, "ImageResize " + std::to_string(newWidth) + "," + std::to_string(newHeight), iepsImage,
                 [&](const TIEProcArea& area) {
                     if (area.Bitmap->GetWidth() < 2 && area.Bitmap->GetHeight() < 2)
                         Clear();
                     // New area is filled with Background() at alpha 255; hAlign and vAlign decide
                     // where the old pixels sit inside the new size.
                     area.Bitmap->Resize(newWidth, newHeight, Background(), 255, hAlign, vAlign);
                 });
}

void TVivezUzProc::Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!MakeConsistentBitmap({}))
        return;
    // Corners in any order, clipped to the image: pixels outside it would
    // come out as whatever the new block held.
    if (!IEClipInclusive(x1, y1, x2, y2, FIEBitmap->GetWidth(), FIEBitmap->GetHeight()))
        return;
    RunOperation({}, "Crop", iepsImage, [&](const TIEProcArea& area) {
        TIEBitmap* b = area.Bitmap;
        // Both corners are inclusive, so x1 = 10 and x2 = 19 give a width of 10.
        const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
        TIEBitmap cut(w, h, b->GetPixelFormat());
        // Only the palette entries that both bitmaps have are copied, so a paletted crop keeps its
        // colours.
        for (int32_t i = 0; i < b->GetPaletteLen() && i < cut.GetPaletteLen(); ++i)
            cut.SetPalette(i, b->GetPalette(i));
        b->CopyRectTo(&cut, x1, y1, 0, 0, w, h);
        // The alpha rectangle is cut out before AssignImage replaces the image, and is put back
        // after it.
        std::unique_ptr<TIEBitmap> alpha;
        if (b->GetHasAlphaChannel()) {
            alpha = std::make_unique<TIEBitmap>(w, h, ie8g);
            b->GetAlphaChannel()->CopyRectTo(alpha.get(), x1, y1, 0, 0, w, h);
        }
        b->AssignImage(&cut);
        if (alpha)
            b->GetAlphaChannel()->Assign(alpha.get());
    });
}

void TVivezUzProc::AutoCrop(int32_t tolerance, TRGB colour)
{
    if (!MakeConsistentBitmap({}))
        return;
    TIEBitmap* b = FIEBitmap;
    const int32_t W = b->GetWidth(), H = b->GetHeight();
    if (W < 1 || H < 1)
        return;
    TIEAccessScope scope(b, iedRead);
    // A pixel counts as content when any channel differs from colour by more than tolerance, e.g.
    // 240 against 255 with tolerance 10.
    auto content = [&](int32_t x, int32_t y) {
        const TRGB p = b->GetPixels(x, y);
        return std::abs(p.r - colour.r) > tolerance || std::abs(p.g - colour.g) > tolerance ||
               std::abs(p.b - colour.b) > tolerance;
    };
    // The first content pixel in row order fixes top and a first left; no row above top holds
    // content.
    int32_t top = 0, left = 0;
    bool found = false;
    for (int32_t y = 0; y < H && !found; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (content(x, y)) {
                top = y;
                left = x;
                found = true;
                break;
            }
    // Each later row can only move left further to the left, so the scan stops at the current
    // left.
    for (int32_t y = top; y < H; ++y)
        for (int32_t x = 0; x < left; ++x)
            if (content(x, y)) {
                left = x;
                break;
            }
    // Right starts at left and each row is scanned from the right edge down to the current right,
    // so it only grows.
    int32_t right = left;
    for (int32_t y = top; y < H; ++y)
        for (int32_t x = W - 1; x > right; --x)
            if (content(x, y)) {
                right = x;
                break;
            }
    int32_t bottom = H - 1;
    // Bottom is the last row, scanning upwards, that holds any content.
    for (int32_t y = H - 1, done = 0; y >= 0 && !done; --y)
        for (int32_t x = 0; x < W; ++x)
            if (content(x, y)) {
                bottom = y;
                done = 1;
                break;
            }
    b->FreeAllMaps();
    Crop(left, top, right, bottom);
}

void TVivezUzProc::MakeTile(int32_t countAcross, int32_t countDown)
{
    // Counts below 1 would empty the image or size it negatively.
    if (countAcross < 1 || countDown < 1 || !MakeConsistentBitmap({}))
        return;
    const int32_t W = FIEBitmap->GetWidth(), H = FIEBitmap->GetHeight();
    if (int64_t(W) * countAcross > INT32_MAX || int64_t(H) * countDown > INT32_MAX)
        return;
    RunOperation({}, "MakeTile", iepsImageNoUndo, [&](const TIEProcArea& area) {
        TIEBitmap* b = area.Bitmap;
        // Left and top alignment keep the original block at (0,0); the new area is filled with 0
        // at alpha 255.
        b->Resize(W * countAcross, H * countDown, 0, 255, iehLeft, ievTop);
        TIEBitmap* alpha = b->GetHasAlphaChannel() ? b->GetAlphaChannel() : nullptr;
        // Each copy reads the block at (0,0), which only the e = 0, f = 0 copy writes, and it
        // writes it onto itself. For example, 100x80 at 3 across and 2 down gives 300x160, and
        // tile (2,1) lands at (200,80).
        for (int32_t e = 0; e < countAcross; ++e)
            for (int32_t f = 0; f < countDown; ++f) {
                b->CopyRectTo(b, 0, 0, W * e, H * f, W, H);
                if (alpha)
                    alpha->CopyRectTo(alpha, 0, 0, W * e, H * f, W, H);
            }
    });
}
