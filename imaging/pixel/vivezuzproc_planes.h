// Small helpers of the geometry and filter workers. A whole image copied out
// of a TIEBitmap into one block and back, for the workers that need rows or
// columns at random: a file-backed bitmap keeps only one row mapped at a
// time. Rows are top-down, `Stride` bytes apart.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_helpers.h"

struct TIEPlane {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
    std::vector<uint8_t> Data;

    TIEPlane() = default;
    TIEPlane(int32_t width, int32_t height, int32_t stride, uint8_t fill = 0)
        : Width(width), Height(height), Stride(stride),
          Data(static_cast<size_t>(height > 0 && stride > 0 ? int64_t(height) * stride : 0), fill)
    {
    }
    uint8_t* Row(int32_t y) { return Data.data() + int64_t(y) * Stride; }
    const uint8_t* Row(int32_t y) const { return Data.data() + int64_t(y) * Stride; }
};

// The bitmap's rows as they are (GetRowLen bytes each).
inline TIEPlane IEReadPlane(TIEBitmap* bitmap)
{
    TIEPlane plane(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetRowLen());
    TIEAccessScope scope(bitmap, iedRead);
    for (int32_t y = 0; y < plane.Height; ++y)
        std::memcpy(plane.Row(y), bitmap->GetScanLine(y), size_t(plane.Stride));
    bitmap->FreeAllMaps();
    return plane;
}

// Rows back into a bitmap of the plane's height; min(Stride, RowLen) bytes each.
inline void IEWritePlane(const TIEPlane& plane, TIEBitmap* bitmap)
{
    const int32_t rows = bitmap->GetHeight() < plane.Height ? bitmap->GetHeight() : plane.Height;
    const int32_t len = bitmap->GetRowLen() < plane.Stride ? bitmap->GetRowLen() : plane.Stride;
    // A row written only in part must be read first.
    TIEAccessScope scope(bitmap, len == bitmap->GetRowLen() ? TIEDataAccess(iedWrite) : TIEDataAccess(iedRead | iedWrite));
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(bitmap->GetScanLine(y), plane.Row(y), size_t(len));
    bitmap->FreeAllMaps();
}

// Orders the corners of an inclusive rectangle and clips it to a width x
// height image; false when nothing of it is left.
inline bool IEClipInclusive(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t width, int32_t height)
{
    OrdCor(x1, y1, x2, y2);
    x1 = x1 < 0 ? 0 : x1;
    y1 = y1 < 0 ? 0 : y1;
    x2 = x2 > width - 1 ? width - 1 : x2;
    y2 = y2 > height - 1 ? height - 1 : y2;
    return x1 <= x2 && y1 <= y2;
}

// A rectangle with x2, y2 exclusive in a width x height image: x1, y1 taken
// up to 0, and its last column and row; false when nothing of it is left.
inline bool IEClipExclusive(int32_t& x1, int32_t& y1, int32_t x2, int32_t y2, int32_t width, int32_t height,
                            int32_t& lastCol, int32_t& lastRow)
{
    x1 = x1 < 0 ? 0 : x1;
    y1 = y1 < 0 ? 0 : y1;
    lastCol = (x2 < width ? x2 : width) - 1;
    lastRow = (y2 < height ? y2 : height) - 1;
    return x1 <= lastCol && y1 <= lastRow;
}
