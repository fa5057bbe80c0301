// The per-format renderers of TIEBitmap: each draws one clipped span of the
// destination through the coordinate maps, with the alpha step in the _alpha
// forms.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iebitmap_render.h"
#include "imaging/core/ieblend.h"
#include "imaging/core/vivezuzio_colors_space.h"
#include "platform/base/Numbers.h"

namespace {

// Saturates a 64-bit intermediate to a byte: -5 gives 0, 300 gives 255, and 128 passes through.
inline uint8_t Clamp255(int64_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// d + ((a x (c - d)) shr 8), an arithmetic shift: the result stays between d
// and c.
inline uint8_t Mix(uint8_t d, uint8_t c, int32_t a)
{
    // Worked numbers: d=100, c=200, a=128 gives 100 + (12800 >> 8) = 150; d=200, c=100, a=128
    // gives 200 + (-12800 >> 8) = 150; a=255 with d=100, c=200 gives 100 + 99 = 199.
    return static_cast<uint8_t>(d + ((a * (int32_t(c) - d)) >> 8));
}

// Draws the span. colour(sourceRow, sx) gives the plain colour; blend, when
// the form needs the destination pixel, turns it into the blended colour.
// repeat: copy the previous destination row when the source row repeats
// (the caller allows it for whole rows).
template <class Colour, bool Blend>
void DrawSpan(TIEBitmap* source, TIEBitmap* alpha, const TIERenderSpan& s, Colour colour, TIERenderOperation op,
              bool alphaForm, bool repeat)
{
    // XMap holds one source column per destination column from X1, and YMap one source row per
    // destination row from Y1; without both there is nothing to sample, so the destination is left
    // as it is.
    if (!s.XMap || !s.YMap)
        return;
    // Inclusive column count: X1=10 and X2=19 give 10 pixels.
    const int32_t n = s.X2 - s.X1 + 1;
    // Length of a whole destination row, used only by the repeat copy below.
    const size_t rowLen = size_t(s.Dest->GetRowLen());
    // Without alpha or blending a repeated source row gives the same span.
    const bool sameSpan = !alphaForm && !Blend;
    for (int32_t y = s.Y1; y <= s.Y2; ++y) {
        const int32_t sy = s.YMap[y - s.Y1];
        auto* d = static_cast<uint8_t*>(s.RowTable[y]);
        // When two consecutive destination rows map to the same source row, the second can be
        // taken from the row just drawn; an image doubled vertically has YMap 0,0,1,1,..., so
        // every second row takes this path. The first row of the span never does, since it has no
        // drawn row above it here.
        if (y > s.Y1 && sy == s.YMap[y - s.Y1 - 1]) {
            if (repeat) {
                // Copies the entire previous row, columns outside X1..X2 included.
                std::memcpy(d, s.RowTable[y - 1], rowLen);
                continue;
            }
            if (sameSpan) {
                // Only the span's columns are copied, 3 bytes each, so pixels left and right of
                // the span keep their own content.
                std::memcpy(d + 3 * int64_t(s.X1), static_cast<const uint8_t*>(s.RowTable[y - 1]) + 3 * int64_t(s.X1),
                            size_t(n) * 3);
                continue;
            }
        }
        const auto* srow = static_cast<const uint8_t*>(source->GetScanLine(sy));
        const uint8_t* arow = nullptr;
        if (alphaForm)
            arow = s.UseAlpha ? static_cast<const uint8_t*>(alpha->GetScanLine(sy)) : s.TransparencyRow;
        // Destination rows are addressed as 3-byte TRGB pixels, starting at column X1.
        TRGB* dp = reinterpret_cast<TRGB*>(d) + s.X1;
        const int32_t* xm = s.XMap;
        for (int32_t i = 0; i < n; ++i, ++dp) {
            const int32_t sx = xm[i];
            TRGB c = colour(srow, sx);
            // The blend mode combines the source colour with the pixel already there; IEBlend
            // writes its result into under, which then becomes the colour for the alpha step or
            // the plain store.
            if constexpr (Blend) {
                TRGB under = *dp;
                IEBlend(c, under, op);
                c = under;
            }
            if (alphaForm) {
                // Opacity is the lower of the span's overall Transparency and the pixel's alpha:
                // Transparency 200 with alpha 255 gives 200, with alpha 50 gives 50.
                const int32_t a = std::min<int32_t>(s.Transparency, arow[sx]);
                dp->r = Mix(dp->r, c.r, a);
                dp->g = Mix(dp->g, c.g, a);
                dp->b = Mix(dp->b, c.b, a);
            } else {
                *dp = c;
            }
        }
    }
}

// Grey of an ie8g / ie16g value between BlackValue and WhiteValue.
struct TGreyRange {
    // False when white equals black; callers then use their own default mapping and Span is never
    // divided by.
    bool Active;
    // Integer ends used for clamping; Span keeps the exact difference of the two doubles.
    int32_t B, W;
    double Span;
    TGreyRange(double black, double white)
        : Active(white != black), B(Trunc32(black)), W(Trunc32(white)), Span(white - black)
    {
    }
    uint8_t operator()(int32_t v) const
    {
        // The value is clamped to B..W first, so anything below B gives 0 and anything above W
        // gives 255. Example: black 100, white 200, v 150 gives 50 / 100 x 255 = 127.5 before
        // Trunc.
        const double g = (std::min(std::max(v, B), W) - B) / Span * 255;
        return g > 0 ? Clamp255(Trunc(std::min(g, 255.0))) : 0;
    }
};

}  // namespace

// ---- ie24RGB ---------------------------------------------------------------

namespace {

// Maps one 24-bit pixel through the channel offsets and contrast: each channel is shifted by its
// offset, scaled about mid-grey 128 by K/65536, then clamped to 0..255.
struct TAdjust24 {
    // Fixed-point contrast factor where 65536 stands for 1.0.
    int64_t K;
    // Off[0] applies to red, Off[1] to green and Off[2] to blue, matching the b, g, r byte order
    // read below.
    int32_t Off[3];
    TRGB operator()(const uint8_t* row, int32_t sx) const
    {
        const uint8_t* p = row + 3 * int64_t(sx);
        // With K=98304 (1.5) and no offset, c=200 gives 72 x 1.5 + 128 = 236, and c=50 gives -117
        // + 128 = 11.
        auto ch = [&](uint8_t c, int32_t off) { return Clamp255(((c + off - 128) * K) / 65536 + 128); };
        return TRGB{ch(p[0], Off[2]), ch(p[1], Off[1]), ch(p[2], Off[0])};
    }
};

// Positive contrast grows the factor linearly, negative contrast shrinks it by a square root: 5
// gives 1.5, or 98304; -25 gives 1 - 5/10 = 0.5, or 32768; 0 gives 65536.
int64_t ContrastK(int32_t contrast)
{
    const double f = contrast >= 0 ? 1 + contrast / 10.0 : 1 - std::sqrt(double(-contrast)) / 10.0;
    return Trunc(f * 65536);
}

// Same factor as ContrastK, kept as a double for the 16-bit channel path.
double ContrastF(int32_t contrast)
{
    return contrast >= 0 ? 1 + contrast / 10.0 : 1 - std::sqrt(double(-contrast)) / 10.0;
}

}  // namespace

void TIEBitmap::Render_ie24RGB(const TIERenderSpan& s)
{
    // Any channel offset, contrast or non-normal blend forces per-pixel work; otherwise pixels can
    // be copied as they are.
    const bool adjust = FEnableChannelOffset || Contrast != 0 || s.Op != ielNormal;
    if (!s.XMap && !adjust) {
        // 1:1: row spans copied as they are.
        const size_t bytes = size_t(s.X2 - s.X1 + 1) * 3;
        // Source column of X1: with X1=10, XSrc=0 and XDst=10 the copy starts at source column 0;
        // rows are shifted the same way by YSrc - YDst.
        const int64_t sx = int64_t(s.X1) + s.XSrc - s.XDst;
        auto copyRow = [&](int32_t y) {
            const auto* srow = static_cast<const uint8_t*>(GetScanLine(y + s.YSrc - s.YDst));
            std::memcpy(static_cast<uint8_t*>(s.RowTable[y]) + 3 * int64_t(s.X1), srow + 3 * sx, bytes);
        };
        // Rows in rising memory order (bottom-up blocks run backwards).
        if (reinterpret_cast<uintptr_t>(s.RowTable[s.Y1]) > reinterpret_cast<uintptr_t>(s.RowTable[s.Y2]))
            for (int32_t y = s.Y2; y >= s.Y1; --y)
                copyRow(y);
        else
            for (int32_t y = s.Y1; y <= s.Y2; ++y)
                copyRow(y);
        return;
    }
    if (!adjust) {
        auto plain = [](const uint8_t* row, int32_t sx) { return reinterpret_cast<const TRGB*>(row)[sx]; };
        DrawSpan<decltype(plain), false>(this, nullptr, s, plain, s.Op, false, s.RepeatRows);
        return;
    }
    const TAdjust24 adj{ContrastK(Contrast), {FChannelOffset[0], FChannelOffset[1], FChannelOffset[2]}};
    // ielNormal takes the non-blending instantiation, so the destination pixel is never read for
    // it.
    if (s.Op == ielNormal)
        DrawSpan<TAdjust24, false>(this, nullptr, s, adj, s.Op, false, s.RepeatRows);
    else
        DrawSpan<TAdjust24, true>(this, nullptr, s, adj, s.Op, false, s.RepeatRows);
}

void TIEBitmap::Render_ie24RGB_alpha(const TIERenderSpan& s)
{
    TIEBitmap* alpha = FAlphaChannel.get();
    const bool adjust = FEnableChannelOffset || Contrast != 0 || s.Op != ielNormal;
    // There is no 1:1 memcpy branch here: every pixel has to be mixed with what lies beneath.
    if (!adjust) {
        auto plain = [](const uint8_t* row, int32_t sx) { return reinterpret_cast<const TRGB*>(row)[sx]; };
        DrawSpan<decltype(plain), false>(this, alpha, s, plain, s.Op, true, s.RepeatRows);
        return;
    }
    const TAdjust24 adj{ContrastK(Contrast), {FChannelOffset[0], FChannelOffset[1], FChannelOffset[2]}};
    if (s.Op == ielNormal)
        DrawSpan<TAdjust24, false>(this, alpha, s, adj, s.Op, true, s.RepeatRows);
    else
        DrawSpan<TAdjust24, true>(this, alpha, s, adj, s.Op, true, s.RepeatRows);
}

// ---- ie1g ------------------------------------------------------------------

namespace {

TRGB Bit1(const uint8_t* row, int32_t sx)
{
    // Bits are read most significant first: sx=10 reads byte 1 with mask 0x80 >> 2 = 0x20; a set
    // bit is white, a clear bit black.
    const uint8_t v = (row[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
    return TRGB{v, v, v};
}

}  // namespace

void TIEBitmap::Render_ie1g(const TIERenderSpan& s)
{
    // s.Op reaches DrawSpan, but with Blend false it is not consulted; only the 24-bit and 48-bit
    // forms choose the blending instantiation.
    DrawSpan<decltype(&Bit1), false>(this, nullptr, s, &Bit1, s.Op, false, s.RepeatRows);
}

void TIEBitmap::Render_ie1g_alpha(const TIERenderSpan& s)
{
    DrawSpan<decltype(&Bit1), false>(this, FAlphaChannel.get(), s, &Bit1, s.Op, true, s.RepeatRows);
}

// ---- ie8g, ie8p ------------------------------------------------------------

namespace {

// A 256-entry lookup built once per call, so each pixel costs a single index into it.
struct TTable8 {
    TRGB T[256];
    TRGB operator()(const uint8_t* row, int32_t sx) const { return T[row[sx]]; }
};

}  // namespace

void TIEBitmap::Render_ie8g(const TIERenderSpan& s)
{
    TTable8 t;
    const TGreyRange range(BlackValue, WhiteValue);
    for (int32_t i = 0; i < 256; ++i) {
        // With black equal to white each value i shows as grey i.
        const uint8_t g = range.Active ? range(i) : uint8_t(i);
        t.T[i] = TRGB{g, g, g};
    }
    DrawSpan<TTable8, false>(this, nullptr, s, t, s.Op, false, false);
}

void TIEBitmap::Render_ie8g_alpha(const TIERenderSpan& s)
{
    TTable8 t;
    const TGreyRange range(BlackValue, WhiteValue);
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t g = range.Active ? range(i) : uint8_t(i);
        t.T[i] = TRGB{g, g, g};
    }
    DrawSpan<TTable8, false>(this, FAlphaChannel.get(), s, t, s.Op, true, false);
}

void TIEBitmap::Render_ie8p(const TIERenderSpan& s)
{
    // With an empty palette nothing is drawn and the destination keeps its pixels.
    if (GetPaletteLen() == 0)
        return;
    TTable8 t;
    for (int32_t i = 0; i < 256; ++i)
        t.T[i] = GetPalette(i);
    DrawSpan<TTable8, false>(this, nullptr, s, t, s.Op, false, false);
}

void TIEBitmap::Render_ie8p_alpha(const TIERenderSpan& s)
{
    if (GetPaletteLen() == 0)
        return;
    TTable8 t;
    for (int32_t i = 0; i < 256; ++i)
        t.T[i] = GetPalette(i);
    DrawSpan<TTable8, false>(this, FAlphaChannel.get(), s, t, s.Op, true, false);
}

// ---- ie16g, ie32f ----------------------------------------------------------

namespace {

struct TGrey16 {
    TGreyRange Range;
    TRGB operator()(const uint8_t* row, int32_t sx) const
    {
        const uint16_t v = reinterpret_cast<const uint16_t*>(row)[sx];
        // With no active range the high byte is kept, so 0xABCD shows as 0xAB; otherwise the value
        // goes through the black/white clamp and scale.
        const uint8_t g = Range.Active ? Range(v) : uint8_t(v >> 8);
        return TRGB{g, g, g};
    }
};

struct TGrey32f {
    double Black, White;
    TRGB operator()(const uint8_t* row, int32_t sx) const
    {
        float f;
        std::memcpy(&f, row + 4 * int64_t(sx), 4);
        const double v = f;
        double g;
        // Ends apart: example black 0, white 1000, value 250 gives 250 / 1000 x 255 = 63.75.
        if (White != Black)
            g = (std::min(std::max(v, Black), White) - Black) / (White - Black) * 255;
        else
            g = v * 255;
        // Values outside the range (and NaN) are held at the ends.
        const uint8_t b = g > 0 ? Clamp255(Trunc(std::min(g, 255.0))) : 0;
        return TRGB{b, b, b};
    }
};

}  // namespace

void TIEBitmap::Render_ie16g(const TIERenderSpan& s)
{
    DrawSpan<TGrey16, false>(this, nullptr, s, TGrey16{TGreyRange(BlackValue, WhiteValue)}, s.Op, false, false);
}

void TIEBitmap::Render_ie16g_alpha(const TIERenderSpan& s)
{
    DrawSpan<TGrey16, false>(this, FAlphaChannel.get(), s, TGrey16{TGreyRange(BlackValue, WhiteValue)}, s.Op, true,
                             false);
}

void TIEBitmap::Render_ie32f(const TIERenderSpan& s)
{
    DrawSpan<TGrey32f, false>(this, nullptr, s, TGrey32f{BlackValue, WhiteValue}, s.Op, false, false);
}

void TIEBitmap::Render_ie32f_alpha(const TIERenderSpan& s)
{
    DrawSpan<TGrey32f, false>(this, FAlphaChannel.get(), s, TGrey32f{BlackValue, WhiteValue}, s.Op, true, false);
}

// ---- ieCMYK, ieCIELab ------------------------------------------------------

namespace {

TRGB Cmyk(const uint8_t* row, int32_t sx)
{
    return IECMYK2RGB(reinterpret_cast<const TCMYK*>(row)[sx]);
}

TRGB Lab(const uint8_t* row, int32_t sx)
{
    return IECIELAB2RGB(reinterpret_cast<const TCIELab*>(row)[sx]);
}

}  // namespace

void TIEBitmap::Render_ieCMYK(const TIERenderSpan& s)
{
    DrawSpan<decltype(&Cmyk), false>(this, nullptr, s, &Cmyk, s.Op, false, false);
}

void TIEBitmap::Render_ieCMYK_alpha(const TIERenderSpan& s)
{
    DrawSpan<decltype(&Cmyk), false>(this, FAlphaChannel.get(), s, &Cmyk, s.Op, true, false);
}

void TIEBitmap::Render_ieCIELab(const TIERenderSpan& s)
{
    DrawSpan<decltype(&Lab), false>(this, nullptr, s, &Lab, s.Op, false, false);
}

void TIEBitmap::Render_ieCIELab_alpha(const TIERenderSpan& s)
{
    DrawSpan<decltype(&Lab), false>(this, FAlphaChannel.get(), s, &Lab, s.Op, true, false);
}

// ---- ie48RGB ---------------------------------------------------------------

namespace {

TRGB High48(const uint8_t* row, int32_t sx)
{
    TRGB48 p;
    std::memcpy(&p, row + 6 * int64_t(sx), 6);
    // Keeps the high byte of each 16-bit channel and swaps the r, g, b word order into TRGB's b,
    // g, r: r=0x1234 becomes 0x12.
    return TRGB{uint8_t(p.b >> 8), uint8_t(p.g >> 8), uint8_t(p.r >> 8)};
}

// The 16-bit counterpart of TAdjust24: offsets and contrast apply about 32768 in double precision,
// and the result is narrowed to 8 bits only at the end.
struct TAdjust48 {
    double F;
    int32_t Off[3];
    TRGB operator()(const uint8_t* row, int32_t sx) const
    {
        TRGB48 p;
        std::memcpy(&p, row + 6 * int64_t(sx), 6);
        auto ch = [&](uint16_t c, int32_t off) {
            // Example with F=1.5 and no offset: c=50000 gives 17232 x 1.5 + 32768 = 58616, which
            // is 228 after the shift.
            const double v = (double(c) + off - 32768) * F + 32768;
            // Non-positive results (and NaN, which fails the comparison) give black.
            if (!(v > 0))
                return uint8_t(0);
            // The 1e9 cap bounds the value before the integer conversion; the shift and Clamp255
            // then saturate, e.g. 70000 >> 8 = 273 becomes 255.
            return Clamp255(Trunc(std::min(v, 1e9)) >> 8);
        };
        return TRGB{ch(p.b, Off[2]), ch(p.g, Off[1]), ch(p.r, Off[0])};
    }
};

}  // namespace

void TIEBitmap::Render_ie48RGB(const TIERenderSpan& s)
{
    const bool adjust = FEnableChannelOffset || Contrast != 0 || s.Op != ielNormal;
    if (!adjust) {
        DrawSpan<decltype(&High48), false>(this, nullptr, s, &High48, s.Op, false, false);
        return;
    }
    // ContrastF gives the double factor here, where ContrastK's fixed-point form serves the 24-bit
    // path.
    const TAdjust48 adj{ContrastF(Contrast), {FChannelOffset[0], FChannelOffset[1], FChannelOffset[2]}};
    if (s.Op == ielNormal)
        DrawSpan<TAdjust48, false>(this, nullptr, s, adj, s.Op, false, false);
    else
        DrawSpan<TAdjust48, true>(this, nullptr, s, adj, s.Op, false, false);
}

void TIEBitmap::Render_ie48RGB_alpha(const TIERenderSpan& s)
{
    TIEBitmap* alpha = FAlphaChannel.get();
    const bool adjust = FEnableChannelOffset || Contrast != 0 || s.Op != ielNormal;
    if (!adjust) {
        DrawSpan<decltype(&High48), false>(this, alpha, s, &High48, s.Op, true, false);
        return;
    }
    const TAdjust48 adj{ContrastF(Contrast), {FChannelOffset[0], FChannelOffset[1], FChannelOffset[2]}};
    if (s.Op == ielNormal)
        DrawSpan<TAdjust48, false>(this, alpha, s, adj, s.Op, true, false);
    else
        DrawSpan<TAdjust48, true>(this, alpha, s, adj, s.Op, true, false);
}
