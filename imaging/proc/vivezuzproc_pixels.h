// Small helpers shared by the measuring, level, channel, colour and
// enhancement workers: clipped rectangles, the two progress rules and grey
// rows by the library's weights.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iedefs.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "platform/base/Numbers.h"

// x1..x2, y1..y2 with x2 and y2 exclusive.
struct TIEArea {
    int32_t X1, Y1, X2, Y2;
    bool Empty() const { return X1 >= X2 || Y1 >= Y2; }
};

inline TIEArea IEClipArea(TIEBitmap* b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return {std::max(x1, 0), std::max(y1, 0), std::min(x2, b->GetWidth()), std::min(y2, b->GetHeight())};
}

// Area workers report Trunc(k * 100 / (rows - 0.5)) after the k-th row.
inline void IEAreaProgress(const TIEProgressEvent& onProgress, TObject* sender, int32_t k, int32_t rows)
{
    if (onProgress)
        onProgress(sender, static_cast<int>(Trunc(k * 100 / (rows - 0.5))));
}

// Whole workers report Trunc(r * 100 / height) after row r (from 0).
inline void IEWholeProgress(const TIEProgressEvent& onProgress, TObject* sender, int32_t r, int32_t height)
{
    if (onProgress)
        onProgress(sender, static_cast<int>(Trunc(double(r) * 100 / height)));
}

// Grey by the current weights, kept within a byte whatever a host set them to.
inline uint8_t IEGrey(int32_t r, int32_t g, int32_t b)
{
    return static_cast<uint8_t>(
        std::clamp((r * gRedToGrayCoef + g * gGreenToGrayCoef + b * gBlueToGrayCoef) / 100, 0, 255));
}

inline void IEGreyRowOf(const TRGB* px, uint8_t* grey, int32_t n)
{
    int32_t done = 0;
    if (gRedToGrayCoef >= 0 && gGreenToGrayCoef >= 0 && gBlueToGrayCoef >= 0 &&
        gRedToGrayCoef + gGreenToGrayCoef + gBlueToGrayCoef <= 100)
        done = IEGreyRow24(reinterpret_cast<const uint8_t*>(px), grey, n, gRedToGrayCoef, gGreenToGrayCoef,
                           gBlueToGrayCoef);
    for (int32_t x = done; x < n; ++x)
        grey[x] = IEGrey(px[x].r, px[x].g, px[x].b);
}

inline bool IEIs24(TIEBitmap* b)
{
    return b && b->GetPixelFormat() == ie24RGB && b->GetWidth() > 0 && b->GetHeight() > 0;
}

// f(TRGB&) on every pixel of the rectangle of a 24-bit bitmap, with the area
// progress; other formats are left alone.
template <class F>
void IEAreaPixels(TIEBitmap* b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress,
                  TObject* sender, F f)
{
    if (!IEIs24(b))
        return;
    const TIEArea a = IEClipArea(b, x1, y1, x2, y2);
    if (a.Empty())
        return;
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        TRGB* px = static_cast<TRGB*>(b->GetScanLine(y));
        for (int32_t x = a.X1; x < a.X2; ++x)
            f(px[x]);
        IEAreaProgress(onProgress, sender, y - a.Y1 + 1, a.Y2 - a.Y1);
    }
    b->FreeAllMaps();
}

// f(TRGB&) on every pixel of a 24-bit bitmap, with the whole-worker progress.
template <class F>
void IEWholePixels(TIEBitmap* b, const TIEProgressEvent& onProgress, TObject* sender, F f)
{
    if (!IEIs24(b))
        return;
    const int32_t w = b->GetWidth(), h = b->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        TRGB* px = static_cast<TRGB*>(b->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            f(px[x]);
        IEWholeProgress(onProgress, sender, y, h);
    }
    b->FreeAllMaps();
}
