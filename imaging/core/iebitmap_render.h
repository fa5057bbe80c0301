// What the per-format renderers of TIEBitmap receive: one destination span,
// already clipped, with its coordinate maps.
#pragma once

#include <cstdint>

#include "imaging/core/ieutils_types.h"

class TIEBitmap;

struct TIERenderSpan {
    void* const* RowTable = nullptr;  // destination row addresses, row 0 first
    TIEBitmap* Dest = nullptr;
    // Source column of destination column x1 + i, source row of y1 + j; both
    // nullptr on the 1:1 fast path.
    const int32_t* XMap = nullptr;
    const int32_t* YMap = nullptr;
    int32_t XSrc = 0, YSrc = 0, XDst = 0, YDst = 0;
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // drawn destination span, inclusive
    int32_t XStep = 16384, YStep = 16384;     // 14-bit fixed point, 16384 = 1:1
    bool RepeatRows = false;
    // The _alpha forms: a = min(transparency, alpha byte) where the alpha byte
    // comes from the source's alpha channel when UseAlpha, else from
    // TransparencyRow (one byte per source column).
    int32_t Transparency = 255;
    bool UseAlpha = false;
    const uint8_t* TransparencyRow = nullptr;
    TIERenderOperation Op = ielNormal;
};
