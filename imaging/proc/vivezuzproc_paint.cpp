// Merge, fill, dot marks, the highlighter pen and the magic-wand colour and
// alpha casts, and the TVivezUzProc methods that run them.
#include "imaging/proc/vivezuzproc_paint.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_magicwand.h"
#include "imaging/proc/vivezuzproc_pixels.h"
#include "platform/base/Numbers.h"

// Clips the rectangle, reads `other` through a 24-bit copy when needed, and stretches it into a
// temporary exactly the size of the clipped area. Then it blends byte by byte through a lookup
// table. For example, with percentage 30, an image byte 200 over an other byte 100 gives 60 + 70 =
// 130.
void _Merge(TIEBitmap* image, TIEBitmap* other, int32_t percentage, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
            const TIEProgressEvent& progress, TObject* sender)
{
    if (!IEIs24(image) || !other || other->GetWidth() <= 0 || other->GetHeight() <= 0 ||
        other->GetPixelFormat() == ienull)
        return;
    const TIEArea a = IEClipArea(image, x1, y1, x2, y2);
    if (a.Empty())
        return;
    // The stretch copies pixels as they are, so the other image must be
    // 24-bit like the temporary it fills.
    std::unique_ptr<TIEBitmap> converted;
    // An image merged with itself is also read through the converted copy rather than stretched
    // from the bitmap being written.
    if (other->GetPixelFormat() != ie24RGB || other == image) {
        converted = std::make_unique<TIEBitmap>();
        converted->Assign(other);
        converted->RemoveAlphaChannel();
        converted->ConvertToPixelFormat(ie24RGB);
        other = converted.get();
    }
    TIEBitmap stretched;
    stretched.SetLocation(ieMemory);
    // The temporary has the clipped width and height, so row y - a.Y1 and byte i of it line up
    // with the image bytes from a.X1 onward.
    stretched.Allocate(a.X2 - a.X1, a.Y2 - a.Y1, ie24RGB);
    _IEBmpStretchEx(other, &stretched);
    // Every (v, o) pair through one table: round(v p / 100 + o (100 - p) / 100).
    const int64_t p = percentage;
    // The table is indexed by image byte << 8 | other byte, 65536 entries, so the per-pixel loop
    // does one lookup and no arithmetic.
    std::unique_ptr<uint8_t[]> blend(new uint8_t[65536]);
    for (int32_t v = 0; v < 256; ++v)
        for (int32_t o = 0; o < 256; ++o)
            blend[v << 8 | o] =
                uint8_t(blimit(Round32(double(v * p) / 100 + double(o * (100 - p)) / 100)));
    TIEAccessScope scope(image, TIEDataAccess(iedRead | iedWrite));
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        // The byte offset is taken in 64 bits so a.X1 * 3 cannot overflow.
        uint8_t* px = static_cast<uint8_t*>(image->GetScanLine(y)) + int64_t(a.X1) * 3;
        const auto* o = static_cast<const uint8_t*>(stretched.GetScanLine(y - a.Y1));
        // Both rows are ie24RGB, so every byte meets the other image's byte of the same channel.
        for (int32_t i = 0; i < (a.X2 - a.X1) * 3; ++i)
            px[i] = blend[px[i] << 8 | o[i]];
        IEAreaProgress(progress, sender, y - a.Y1 + 1, a.Y2 - a.Y1);
    }
    image->FreeAllMaps();
}

// The 24-bit path clips through IEAreaPixels and reports progress; the ie1g path below clips
// itself and reports none.
void _Fill(TIEBitmap* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB colour,
           const TIEProgressEvent& progress, TObject* sender)
{
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return;
    if (image->GetPixelFormat() == ie24RGB) {
        IEAreaPixels(image, x1, y1, x2, y2, progress, sender, [&](TRGB& px) { px = colour; });
        return;
    }
    if (image->GetPixelFormat() != ie1g)
        return;
    const TIEArea a = IEClipArea(image, x1, y1, x2, y2);
    if (a.Empty())
        return;
    TIEAccessScope scope(image, TIEDataAccess(iedRead | iedWrite));
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        auto* row = static_cast<uint8_t*>(image->GetScanLine(y));
        for (int32_t x = a.X1; x < a.X2; ++x) {
            // Bits run from the most significant down: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            // Only the red byte decides, so a colour such as (0, 255, 255) clears the bits.
            row[x >> 3] = colour.r != 0 ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
        }
    }
    image->FreeAllMaps();
}

void _PaintMark(TIEBitmap* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t spacing, TRGB colour,
                const TIEProgressEvent& progress, TObject* sender)
{
    if (!IEIs24(image))
        return;
    const TIEArea a = IEClipArea(image, x1, y1, x2, y2);
    if (a.Empty())
        return;
    // Spacing 0 or below gives step 1 and fills every pixel; spacing 3 gives step 4, with dots at
    // a.X1, a.X1 + 4 … on rows a.Y1, a.Y1 + 4 ….
    const int64_t step = spacing <= 0 ? 1 : int64_t(spacing) + 1;
    TIEAccessScope scope(image, TIEDataAccess(iedRead | iedWrite));
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        if ((y - a.Y1) % step == 0) {
            auto* px = static_cast<TRGB*>(image->GetScanLine(y));
            // x runs in 64 bits so x += step cannot wrap when the area ends near the int32 limit.
            for (int64_t x = a.X1; x < a.X2; x += step)
                px[x] = colour;
        }
        // Progress is reported on every row, including rows that get no dots.
        IEAreaProgress(progress, sender, y - a.Y1 + 1, a.Y2 - a.Y1);
    }
    image->FreeAllMaps();
}

namespace {

// The magic-wand region around (x, y), or an empty mask.
void WandRegion(TIEBitmap* image, int32_t x, int32_t y, int32_t tolerance, TIEMask& mask)
{
    // The mask covers the whole image at 8 bits; the wand marks region pixels with 255.
    mask.AllocateBits(image->GetWidth(), image->GetHeight(), 8);
    _MakeMagicWandPointsEx(image, x, y, false, tolerance, &mask, 255);
    // CastOver treats the box left in X1..X2, Y1..Y2 as inclusive on both ends.
    mask.SyncRect();
}

// f(x, y) on every pixel of the mask's region, with its row progress; a box
// one row or one column high counts as no region.
template <class F>
void CastOver(TIEMask& mask, const TIEProgressEvent& progress, TObject* sender, F f)
{
    // Besides being the stated rule, the one-row case would make Y2 - Y1 zero in the progress
    // division below.
    if (mask.IsEmpty() || mask.X1 == mask.X2 || mask.Y1 == mask.Y2)
        return;
    for (int32_t y = mask.Y1; y <= mask.Y2; ++y) {
        for (int32_t x = mask.X1; x <= mask.X2; ++x)
            if (mask.GetPixel(x, y) != 0)
                f(x, y);
        if (progress)
            progress(sender, Trunc32(double(y - mask.Y1) * 100 / (mask.Y2 - mask.Y1)));
    }
}

}  // namespace

void IECastColor(TIEBitmap* image, int32_t x, int32_t y, TRGB colour, int32_t tolerance,
                 const TIEProgressEvent& progress, TObject* sender)
{
    if (!IEIs24(image))
        return;
    TIEMask mask;
    WandRegion(image, x, y, tolerance, mask);
    CastOver(mask, progress, sender, [&](int32_t px, int32_t py) { image->SetPixels_ie24RGB(px, py, colour); });
    image->FreeAllMaps();
}

void IECastAlpha(TIEBitmap* image, int32_t x, int32_t y, int32_t alpha, int32_t tolerance,
                 const TIEProgressEvent& progress, TObject* sender)
{
    if (!IEIs24(image))
        return;
    TIEMask mask;
    WandRegion(image, x, y, tolerance, mask);
    TIEBitmap* a = image->GetAlphaChannel();
    // The cast keeps the low byte, so alpha 300 is written as 44.
    CastOver(mask, progress, sender, [&](int32_t px, int32_t py) { a->SetPixels_ie8(px, py, uint8_t(alpha)); });
    a->FreeAllMaps();
    a->SyncFull();
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::MergeIEBitmap(TIEBitmap* other, int32_t percentage)
{
    // The percentage goes into the operation's caption.
    RunOperation({ie24RGB}, "Merge " + std::to_string(percentage), iepsSelection, [&](const TIEProcArea& a) {
        _Merge(a.Bitmap, other, percentage, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::Merge(TBitmap* other, int32_t percentage)
{
    if (!other)
        return;
    TIEBitmap wrapped;
    wrapped.EncapsulateTBitmap(other, true);
    MergeIEBitmap(&wrapped, percentage);
    DoFinishWork();
}

void TVivezUzProc::Fill(TRGB colour)
{
    // Unlike Merge, an empty format list is passed here; _Fill handles both ie24RGB and ie1g
    // itself.
    RunOperation({}, "Fill", iepsSelection,
                 [&](const TIEProcArea& a) { _Fill(a.Bitmap, a.X1, a.Y1, a.X2, a.Y2, colour, OnProgress, this); });
}

void TVivezUzProc::PaintMark(int32_t spacing, TRGB colour)
{
    RunOperation({}, "PaintMark", iepsSelection, [&](const TIEProcArea& a) {
        _PaintMark(a.Bitmap, a.X1, a.Y1, a.X2, a.Y2, spacing, colour, OnProgress, this);
    });
}

// Paints the clicked pixel and rings of radius 1..size / 2 around it, clamped to the image. A
// point is painted only when every channel is within tolerance of matchColour, and painted points
// are made opaque when there is alpha.
void TVivezUzProc::PaintPenMarker(int32_t x, int32_t y, int32_t size, TColor colour, TColor matchColour,
                                  int32_t tolerance)
{
    if (!MakeConsistentBitmap({ie24RGB}))
        return;
    TIEBitmap* b = IEBitmap();
    const int32_t W = b->GetWidth(), H = b->GetHeight();
    if (x < 0 || y < 0 || x >= W || y >= H)
        return;
    const TRGB paint = TColor2TRGB(colour), match = TColor2TRGB(matchColour);
    const bool hasAlpha = b->GetHasAlphaChannel();
    auto dot = [&](int32_t px, int32_t py) {
        const TRGB v = b->GetPixels_ie24RGB(px, py);
        // The largest single-channel difference decides: pixel (100, 50, 20) against match (90,
        // 60, 20) gives d = 10.
        const int32_t d = std::max({std::abs(v.r - match.r), std::abs(v.g - match.g), std::abs(v.b - match.b)});
        if (d > tolerance)
            return;
        b->SetPixels_ie24RGB(px, py, paint);
        if (hasAlpha)
            b->SetAlpha(px, py, 255);
    };
    dot(x, y);
    // Circles far past the image only meet its border again.
    const int32_t r = std::min<int64_t>(size / 2, 2 * (int64_t(W) + H));
    for (int32_t c = 1; c <= r; ++c) {
        // Twice the rounded circumference in points: c = 1 gives 6 * 2 = 12, and c = 10 gives 63 *
        // 2 = 126, so neighbouring samples overlap rather than leave gaps.
        const int64_t n = int64_t(Round(2 * std::numbers::pi * c)) * 2;
        for (int64_t k = 0; k < n; ++k) {
            const double angle = k * 2 * std::numbers::pi / n;
            // Clamping sends points that fall outside the image onto its edge pixels, which the
            // match test still filters.
            dot(ilimit(Round32(std::cos(angle) * c + x), 0, W - 1), ilimit(Round32(std::sin(angle) * c + y), 0, H - 1));
        }
    }
    b->FreeAllMaps();
    if (FView)
        FView->RepaintBitmapArea(x, y, r);
}

void TVivezUzProc::CastColor(int32_t x, int32_t y, TRGB colour, int32_t tolerance)
{
    // x and y are passed on as given together with each area's bitmap.
    RunOperation({ie24RGB}, "CastColor", iepsSelection,
                 [&](const TIEProcArea& a) { IECastColor(a.Bitmap, x, y, colour, tolerance, OnProgress, this); });
}

void TVivezUzProc::CastAlpha(int32_t x, int32_t y, int32_t alpha, int32_t tolerance)
{
    RunOperation({ie24RGB}, "CastAlpha", iepsSelection,
                 [&](const TIEProcArea& a) { IECastAlpha(a.Bitmap, x, y, alpha, tolerance, OnProgress, this); });
}
