// What the PostScript and PDF writer tests share: a fixed clock for
// byte-exact documents and two small pictures.
#pragma once

#include "imaging/codecs/bmpfilt_ps.h"
#include "imaging/core/iebitmap.h"

// 5 March 2024, a Tuesday, 07:08:09 for every writer call while one lives.
class TFixedClock {
public:
    TFixedClock() { IEDocumentNow = [] { return EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0); }; }
    ~TFixedClock() { IEDocumentNow = Now; }
    TFixedClock(const TFixedClock&) = delete;
    TFixedClock& operator=(const TFixedClock&) = delete;
};

// Bilevel: a black frame, a diagonal and white elsewhere.
inline void DocumentBilevel(TIEBitmap& b, int w, int h)
{
    b.Allocate(w, h, ie1g);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels_ie1g(x, y, !(x == 0 || y == 0 || x == w - 1 || y == h - 1 || x * h / w == y));
}

// Colour: a flat area and gradients, smooth enough for JPEG to keep within a
// few levels.
inline void DocumentColour(TIEBitmap& b, int w, int h)
{
    b.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, x < w / 3 ? TRGB{200, 30, 10}
                                                : TRGB{uint8_t(x * 255 / w), uint8_t(y * 255 / h),
                                                       uint8_t((x + y) % 256)});
}
