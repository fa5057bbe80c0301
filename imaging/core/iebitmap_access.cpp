// TIEBitmap: typed pixel access, filling, canvas resizing, analysis and the
// copies to and from selection masks. Everything goes through GetScanLine, so
// it works in every storage place; loops take each row address once.
#include <algorithm>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/core/vivezuzio_colors_space.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "platform/base/Numbers.h"

namespace {

// Used to decide whether a 24-bit colour keeps Full true: only pure white (all three bytes 255)
// does.
bool IsWhite(const TRGB& c)
{
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// Reads through memcpy, so a value may start at any byte offset in a row, such as a 16-bit value
// at 2*x or a TRGB at 3*x.
template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(uint8_t* p, const T& v)
{
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

// --- typed pixels ------------------------------------------------------------

bool TIEBitmap::GetPixels_ie1g(int32_t x, int32_t y)
{
    // Pixel x is bit iebitmask1[x & 7] of byte x >> 3; for example, x = 10 reads byte 1 with mask
    // iebitmask1[2].
    return (static_cast<uint8_t*>(GetScanLine(y))[x >> 3] & iebitmask1[x & 7]) != 0;
}

void TIEBitmap::SetPixels_ie1g(int32_t x, int32_t y, bool value)
{
    uint8_t* p = static_cast<uint8_t*>(GetScanLine(y)) + (x >> 3);
    // Setting a bit cannot break Full's all-255 promise, but clearing one can. So Full is only
    // lowered here and never raised; Fill and SyncFull are what raise it.
    if (value) {
        *p |= iebitmask1[x & 7];
    } else {
        *p &= static_cast<uint8_t>(~iebitmask1[x & 7]);
        Full = false;
    }
}

uint8_t TIEBitmap::GetPixels_ie8(int32_t x, int32_t y)
{
    return static_cast<uint8_t*>(GetScanLine(y))[x];
}

void TIEBitmap::SetPixels_ie8(int32_t x, int32_t y, uint8_t value)
{
    static_cast<uint8_t*>(GetScanLine(y))[x] = value;
    // Only a value other than 255 clears Full; writing 255 leaves the flag as it was.
    if (value != 255)
        Full = false;
}

uint16_t TIEBitmap::GetPixels_ie16g(int32_t x, int32_t y)
{
    // Two bytes per pixel. The offset is multiplied as ptrdiff_t, not int32_t.
    return Load<uint16_t>(static_cast<uint8_t*>(GetScanLine(y)) + 2 * static_cast<ptrdiff_t>(x));
}

void TIEBitmap::SetPixels_ie16g(int32_t x, int32_t y, uint16_t value)
{
    Store(static_cast<uint8_t*>(GetScanLine(y)) + 2 * static_cast<ptrdiff_t>(x), value);
    if (value != 65535)
        Full = false;
}

float TIEBitmap::GetPixels_ie32f(int32_t x, int32_t y)
{
    return Load<float>(static_cast<uint8_t*>(GetScanLine(y)) + 4 * static_cast<ptrdiff_t>(x));
}

void TIEBitmap::SetPixels_ie32f(int32_t x, int32_t y, float value)
{
    Store(static_cast<uint8_t*>(GetScanLine(y)) + 4 * static_cast<ptrdiff_t>(x), value);
    // Any value below 1.0 clears Full; values of 1.0 or more leave it unchanged.
    if (value < 1.0f)
        Full = false;
}

TCMYK TIEBitmap::GetPixels_ieCMYK(int32_t x, int32_t y)
{
    return Load<TCMYK>(static_cast<uint8_t*>(GetScanLine(y)) + 4 * static_cast<ptrdiff_t>(x));
}

void TIEBitmap::SetPixels_ieCMYK(int32_t x, int32_t y, TCMYK value)
{
    Store(static_cast<uint8_t*>(GetScanLine(y)) + 4 * static_cast<ptrdiff_t>(x), value);
}

TCIELab TIEBitmap::GetPixels_ieCIELab(int32_t x, int32_t y)
{
    return Load<TCIELab>(static_cast<uint8_t*>(GetScanLine(y)) + 3 * static_cast<ptrdiff_t>(x));
}

void TIEBitmap::SetPixels_ieCIELab(int32_t x, int32_t y, TCIELab value)
{
    Store(static_cast<uint8_t*>(GetScanLine(y)) + 3 * static_cast<ptrdiff_t>(x), value);
}

TRGB TIEBitmap::GetPixels_ie24RGB(int32_t x, int32_t y)
{
    return Load<TRGB>(static_cast<uint8_t*>(GetScanLine(y)) + 3 * static_cast<ptrdiff_t>(x));
}

void TIEBitmap::SetPixels_ie24RGB(int32_t x, int32_t y, TRGB value)
{
    Store(static_cast<uint8_t*>(GetScanLine(y)) + 3 * static_cast<ptrdiff_t>(x), value);
    // Every setter with a white or all-ones value leaves Full alone, so a full bitmap stays full
    // when 255-valued pixels are written.
    if (!IsWhite(value))
        Full = false;
}

TRGB48 TIEBitmap::GetPixels_ie48RGB(int32_t x, int32_t y)
{
    return Load<TRGB48>(static_cast<uint8_t*>(GetScanLine(y)) + 6 * static_cast<ptrdiff_t>(x));
}

void TIEBitmap::SetPixels_ie48RGB(int32_t x, int32_t y, const TRGB48& value)
{
    Store(static_cast<uint8_t*>(GetScanLine(y)) + 6 * static_cast<ptrdiff_t>(x), value);
    // A single channel below 65535 clears Full.
    if (value.r < 65535 || value.g < 65535 || value.b < 65535)
        Full = false;
}

// Points into the row GetScanLine returns. A file-backed image maps one row at a time, so the
// pointer belongs to that row's mapping.
TRGB* TIEBitmap::GetPPixels_ie24RGB(int32_t x, int32_t y)
{
    return reinterpret_cast<TRGB*>(static_cast<uint8_t*>(GetScanLine(y)) + 3 * static_cast<ptrdiff_t>(x));
}

TRGB48* TIEBitmap::GetPPixels_ie48RGB(int32_t x, int32_t y)
{
    return reinterpret_cast<TRGB48*>(static_cast<uint8_t*>(GetScanLine(y)) + 6 * static_cast<ptrdiff_t>(x));
}

// Brings every format down to an 8-bit colour. For example, an ie16g value of 0x1234 gives grey
// 0x12, and an ie32f value of 0.5 gives Trunc(127.5) = 127.
TRGB TIEBitmap::GetPixels(int32_t x, int32_t y)
{
    switch (FPixelFormat) {
    case ie1g: {
        uint8_t v = GetPixels_ie1g(x, y) ? 255 : 0;
        return TRGB{v, v, v};
    }
    case ie8p:
        return GetPalette(GetPixels_ie8(x, y));
    case ie8g: {
        uint8_t v = GetPixels_ie8(x, y);
        return TRGB{v, v, v};
    }
    case ie16g: {
        auto v = static_cast<uint8_t>(GetPixels_ie16g(x, y) >> 8);
        return TRGB{v, v, v};
    }
    case ie24RGB:
        return GetPixels_ie24RGB(x, y);
    case ie32f: {
        // Float images hold values outside 0..1; they show as black or white.
        auto v = static_cast<uint8_t>(std::clamp<int64_t>(Trunc(GetPixels_ie32f(x, y) * 255.0), 0, 255));
        return TRGB{v, v, v};
    }
    case ieCMYK:
        return IECMYK2RGB(GetPixels_ieCMYK(x, y));
    case ie48RGB: {
        TRGB48 p = GetPixels_ie48RGB(x, y);
        // Each 16-bit channel keeps only its high byte.
        return TRGB{static_cast<uint8_t>(p.b >> 8), static_cast<uint8_t>(p.g >> 8), static_cast<uint8_t>(p.r >> 8)};
    }
    case ieCIELab:
        return IECIELAB2RGB(GetPixels_ieCIELab(x, y));
    case ienull:
        break;
    }
    // ienull, or any case not handled above, gives black.
    return TRGB{0, 0, 0};
}

uint8_t TIEBitmap::GetAlpha(int32_t x, int32_t y)
{
    // On an alpha channel the pixel value is itself the alpha.
    if (IsAlphaChannel)
        return GetPixels_ie8(x, y);
    // GetAlphaChannel creates a channel full of 255 on first use, so even reading alpha allocates
    // one on a bitmap that has none.
    return GetAlphaChannel()->GetPixels_ie8(x, y);
}

void TIEBitmap::SetAlpha(int32_t x, int32_t y, uint8_t value)
{
    if (IsAlphaChannel) {
        SetPixels_ie8(x, y, value);
        return;
    }
    GetAlphaChannel()->SetPixels_ie8(x, y, value);
    // The image's own Full is lowered as well, besides the channel's.
    if (value != 255)
        Full = false;
}

// --- filling -----------------------------------------------------------------

void TIEBitmap::Fill(double value)
{
    // An empty bitmap, or one with no pixel format, is left untouched.
    if (FPixelFormat == ienull || IsEmpty())
        return;
    // Colour formats treat the truncated value as a framework colour (through TColor2TRGB); grey
    // formats take its low bytes.
    const int64_t v = Trunc(value);
    // One row of the value, copied to every row.
    std::vector<uint8_t> row(static_cast<size_t>(FRowLen), 0);
    const size_t w = static_cast<size_t>(FWidth);
    bool full = false;
    switch (FPixelFormat) {
    case ie1g:
        // Any non-zero value sets every bit of every byte.
        std::fill(row.begin(), row.end(), v != 0 ? 255 : 0);
        full = v != 0;
        break;
    case ie8p:
    case ie8g:
        std::fill(row.begin(), row.end(), static_cast<uint8_t>(v));
        // Full depends on the stored byte, not on the argument; for example, Fill(511) on ie8g
        // stores 255 and sets Full.
        full = static_cast<uint8_t>(v) == 255;
        break;
    case ie16g:
        full = static_cast<uint16_t>(v) == 65535;
        for (size_t x = 0; x < w; ++x)
            Store(&row[2 * x], static_cast<uint16_t>(v));
        break;
    case ie24RGB: {
        TRGB c = TColor2TRGB(static_cast<TColor>(v));
        full = IsWhite(c);
        for (size_t x = 0; x < w; ++x)
            Store(&row[3 * x], c);
        break;
    }
    case ie32f: {
        auto f = static_cast<float>(value);
        // ie32f uses the untruncated double, and it is full only when that double is exactly 1.0.
        full = value == 1.0;
        for (size_t x = 0; x < w; ++x)
            Store(&row[4 * x], f);
        break;
    }
    case ieCMYK: {
        TRGB c = TColor2TRGB(static_cast<TColor>(v));
        full = IsWhite(c);
        TCMYK k = IERGB2CMYK(c);
        for (size_t x = 0; x < w; ++x)
            Store(&row[4 * x], k);
        break;
    }
    case ie48RGB: {
        TRGB c = TColor2TRGB(static_cast<TColor>(v));
        full = IsWhite(c);
        // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896.
        TRGB48 p{static_cast<uint16_t>(c.r * 257), static_cast<uint16_t>(c.g * 257), static_cast<uint16_t>(c.b * 257)};
        for (size_t x = 0; x < w; ++x)
            Store(&row[6 * x], p);
        break;
    }
    case ieCIELab: {
        TRGB c = TColor2TRGB(static_cast<TColor>(v));
        full = IsWhite(c);
        TCIELab lab = IERGB2CIELAB(c);
        for (size_t x = 0; x < w; ++x)
            Store(&row[3 * x], lab);
        break;
    }
    case ienull:
        return;
    }
    // Full promises the padding too (where the value itself is all 255 bytes).
    if (full && FPixelFormat != ieCIELab && FPixelFormat != ie32f)
        std::fill(row.begin(), row.end(), 255);
    {
        // Write access spares a file-backed image from reading rows it is about to overwrite.
        // FreeAllMaps sits inside the block so the mappings are released before the scope puts the
        // old Access back.
        TIEAccessScope scope(this, iedWrite);
        for (int32_t y = 0; y < FHeight; ++y)
            std::memcpy(GetScanLine(y), row.data(), row.size());
        FreeAllMaps();
    }
    // Every row was rewritten, so the flag is replaced outright rather than only lowered.
    Full = full;
}

// The rectangle is inclusive and clipped to the image. For example, x1 = -5 and x2 = 1000 on a
// width of 640 fill columns 0..639; a rectangle wholly outside the image does nothing.
void TIEBitmap::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value)
{
    if (FPixelFormat == ienull || IsEmpty())
        return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, FWidth - 1);
    y2 = std::min(y2, FHeight - 1);
    if (x1 > x2 || y1 > y2)
        return;
    const int64_t v = Trunc(value);
    // The colour is worked out once, before the loops, whatever the format.
    const TRGB c = TColor2TRGB(static_cast<TColor>(v));
    for (int32_t y = y1; y <= y2; ++y) {
        auto* row = static_cast<uint8_t*>(GetScanLine(y));
        for (int32_t x = x1; x <= x2; ++x) {
            switch (FPixelFormat) {
            case ie1g:
                if (v != 0)
                    row[x >> 3] |= iebitmask1[x & 7];
                else
                    row[x >> 3] &= static_cast<uint8_t>(~iebitmask1[x & 7]);
                break;
            case ie8p:
            case ie8g:
                row[x] = static_cast<uint8_t>(v);
                break;
            case ie16g:
                Store(row + 2 * x, static_cast<uint16_t>(v));
                break;
            case ie24RGB:
                Store(row + 3 * x, c);
                break;
            case ie32f:
                // ie32f stores the truncated value, so FillRect(..., 0.5) writes 0.0.
                Store(row + 4 * x, static_cast<float>(v));
                break;
            case ieCMYK:
                Store(row + 4 * x, IERGB2CMYK(c));
                break;
            case ie48RGB:
                Store(row + 6 * x, TRGB48{static_cast<uint16_t>(c.r * 257), static_cast<uint16_t>(c.g * 257),
                                          static_cast<uint16_t>(c.b * 257)});
                break;
            case ieCIELab:
                Store(row + 3 * x, IERGB2CIELAB(c));
                break;
            case ienull:
                break;
            }
        }
    }
    // No access scope is set here, so rows are mapped under the caller's Access. Full is not
    // updated, even when 255 is written.
    FreeAllMaps();
}

// --- canvas size and regions -------------------------------------------------

void TIEBitmap::MoveRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dstX, int32_t dstY,
                           int32_t fill)
{
    // Inclusive corners, so x1 = 10 and x2 = 19 give w = 10; an inverted rectangle does nothing.
    const int32_t w = x2 - x1 + 1;
    const int32_t h = y2 - y1 + 1;
    if (w <= 0 || h <= 0)
        return;
    // The region goes through a temporary bitmap so that overlapping source and destination work.
    // For example, moving columns 10..19 to dstX = 15 copies them out, fills 10..19 and pastes at
    // 15..24.
    TIEBitmap region(w, h, FPixelFormat);
    CopyRectTo(&region, x1, y1, 0, 0, w, h);
    // The fill must come before the paste, otherwise it would wipe the moved pixels where the two
    // rectangles overlap.
    FillRect(x1, y1, x2, y2, fill);
    region.CopyRectTo(this, 0, 0, dstX, dstY, w, h);
}

namespace {

// The steps of Resize that run before and after the size changes, for the
// image and for its alpha channel alike.
void ResizeBefore(TIEBitmap* b, int32_t w, int32_t h, int32_t nw, int32_t nh, int32_t fill, TIEHAlign ha,
                  TIEVAlign va)
{
    // SetWidth and SetHeight keep the top-left content, so before shrinking, the part to keep is
    // moved to the top-left. For example, w = 100, nw = 60 centred moves columns 20..79 to 0..59.
    if (nw < w) {
        if (ha == iehCenter)
            b->MoveRegion((w - nw) / 2, 0, (w - nw) / 2 + nw - 1, h - 1, 0, 0, fill);
        else if (ha == iehRight)
            b->MoveRegion(w - nw, 0, w - 1, h - 1, 0, 0, fill);
    }
    // This runs before any size change, so the rows span the old width w.
    if (nh < h) {
        if (va == ievCenter)
            b->MoveRegion(0, (h - nh) / 2, w - 1, (h - nh) / 2 + nh - 1, 0, 0, fill);
        else if (va == ievBottom)
            b->MoveRegion(0, h - nh, w - 1, h - 1, 0, 0, fill);
    }
}

void ResizeAfter(TIEBitmap* b, int32_t w, int32_t h, int32_t nw, int32_t nh, int32_t fill, TIEHAlign ha,
                 TIEVAlign va)
{
    // After growing, the new columns are undefined; they are filled first, then the old content is
    // shifted. For example, w = 60, nw = 100 centred: FillRect covers 60..99, then MoveRegion
    // fills 0..59 and pastes the old columns at 20..79, leaving 0..19 filled.
    if (w < nw) {
        b->FillRect(w, 0, nw - 1, nh - 1, fill);
        if (ha == iehCenter)
            b->MoveRegion(0, 0, w - 1, h - 1, (nw - w) / 2, 0, fill);
        else if (ha == iehRight)
            b->MoveRegion(0, 0, w - 1, h - 1, nw - w, 0, fill);
    }
    // The width has already changed by now, so the rows span nw; the new rows h..nh-1 are filled
    // before any shift down.
    if (h < nh) {
        b->FillRect(0, h, nw - 1, nh - 1, fill);
        if (va == ievCenter)
            b->MoveRegion(0, 0, nw - 1, h - 1, 0, (nh - h) / 2, fill);
        else if (va == ievBottom)
            b->MoveRegion(0, 0, nw - 1, h - 1, 0, nh - h, fill);
    }
}

}  // namespace

// The image and its alpha channel take the same moves, with background for the image and alphaFill
// for the alpha.
void TIEBitmap::Resize(int32_t newWidth, int32_t newHeight, int32_t background, int32_t alphaFill,
                       TIEHAlign hAlign, TIEVAlign vAlign)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    ResizeBefore(this, w, h, newWidth, newHeight, background, hAlign, vAlign);
    if (FAlphaChannel)
        ResizeBefore(FAlphaChannel.get(), w, h, newWidth, newHeight, alphaFill, hAlign, vAlign);
    SetWidth(newWidth);
    SetHeight(newHeight);
    // The sizes are read back after SetWidth and SetHeight, so the after-steps work on the size
    // the bitmap actually has.
    const int32_t nw = GetWidth();
    const int32_t nh = GetHeight();
    ResizeAfter(this, w, h, nw, nh, background, hAlign, vAlign);
    if (FAlphaChannel)
        ResizeAfter(FAlphaChannel.get(), w, h, nw, nh, alphaFill, hAlign, vAlign);
}

// --- analysis ----------------------------------------------------------------

void TIEBitmap::SyncFull()
{
    // An empty bitmap is never full.
    if (IsEmpty()) {
        Full = false;
        return;
    }
    TIEAccessScope scope(this, iedRead);
    bool full = true;
    // Every byte of every row is checked, padding included, because Full promises the padding too.
    // The scan stops at the first row holding a byte that is not 255.
    for (int32_t y = 0; y < FHeight && full; ++y) {
        const auto* row = static_cast<const uint8_t*>(GetScanLine(y));
        full = std::all_of(row, row + FRowLen, [](uint8_t b) { return b == 255; });
    }
    FreeAllMaps();
    Full = full;
}

bool TIEBitmap::IsAllBlack()
{
    // An empty bitmap counts as all black.
    if (IsEmpty())
        return true;
    TIEAccessScope scope(this, iedRead);
    bool black = true;
    // The test is on raw bytes, padding included, so it means every byte is zero; for ie8p that is
    // palette index 0.
    for (int32_t y = 0; y < FHeight && black; ++y) {
        const auto* row = static_cast<const uint8_t*>(GetScanLine(y));
        black = std::all_of(row, row + FRowLen, [](uint8_t b) { return b == 0; });
    }
    FreeAllMaps();
    return black;
}

bool TIEBitmap::IsGrayScale()
{
    const TIEPixelFormat format = GetPixelFormat();
    // ie8p looks only at the palette (FPaletteLen entries), so an empty palette gives true.
    if (format == ie8p) {
        for (int32_t i = 0; i < FPaletteLen; ++i) {
            TRGB c = FPalette[static_cast<size_t>(i)];
            if (c.r != c.g || c.g != c.b)
                return false;
        }
        return true;
    }
    // Every format other than ie8p and ie24RGB answers true without reading pixels.
    if (format != ie24RGB)
        return true;
    TIEAccessScope scope(this, iedRead);
    bool grey = true;
    // Only the 3*Width pixel bytes are compared; padding is skipped.
    for (int32_t y = 0; y < FHeight && grey; ++y) {
        const auto* row = static_cast<const uint8_t*>(GetScanLine(y));
        for (int32_t x = 0; x < FWidth; ++x) {
            const uint8_t* p = row + 3 * x;
            if (p[0] != p[1] || p[1] != p[2]) {
                grey = false;
                break;
            }
        }
    }
    FreeAllMaps();
    return grey;
}

void TIEBitmap::AutoCalcBWValues()
{
    const TIEPixelFormat format = GetPixelFormat();
    double lo, hi;
    // The starting values sit outside the format's range, so any pixel replaces them. Formats
    // other than ie8g, ie16g and ie32f return with BlackValue and WhiteValue unchanged.
    switch (format) {
    case ie8g:
        lo = 255;
        hi = -255;
        break;
    case ie16g:
        lo = 65535;
        hi = -65535;
        break;
    case ie32f:
        lo = 1e8;
        hi = -1e8;
        break;
    default:
        return;
    }
    TIEAccessScope scope(this, iedRead);
    for (int32_t y = 0; y < FHeight; ++y) {
        const auto* row = static_cast<const uint8_t*>(GetScanLine(y));
        for (int32_t x = 0; x < FWidth; ++x) {
            double v = format == ie8g    ? row[x]
                       : format == ie16g ? Load<uint16_t>(row + 2 * x)
                                         : Load<float>(row + 4 * x);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // With no pixels the starting values remain; for example, an empty ie8g gives BlackValue 255
    // and WhiteValue -255.
    FreeAllMaps();
    BlackValue = lo;
    WhiteValue = hi;
}

void TIEBitmap::SetChannelOffset(int32_t index, int32_t value)
{
    // An out-of-range index is ignored, but the flag is still recomputed.
    if (index >= 0 && index < 4)
        FChannelOffset[index] = value;
    // Enabled while any offset is non-zero. For example, setting the only non-zero offset back to
    // 0 disables it.
    FEnableChannelOffset = std::any_of(std::begin(FChannelOffset), std::end(FChannelOffset),
                                       [](int32_t v) { return v != 0; });
}

int32_t TIEBitmap::GetChannelOffset(int32_t index) const
{
    // An out-of-range index reads as 0.
    return index >= 0 && index < 4 ? FChannelOffset[index] : 0;
}

// --- masks -------------------------------------------------------------------

void TIEBitmap::CopyToTIEMask(TIEMask* mask)
{
    if (!mask)
        return;
    const TIEPixelFormat format = GetPixelFormat();
    // Only ie1g and ie8g map onto a mask's 1 or 8 bits per pixel; any other format leaves the mask
    // unchanged.
    if (format != ie1g && format != ie8g)
        return;
    mask->AllocateBits(FWidth, FHeight, format == ie1g ? 1 : 8);
    // Only the shorter of the two row lengths is copied, since the bitmap and the mask may pad
    // their rows differently.
    const size_t n = static_cast<size_t>(std::min(FRowLen, mask->RowLen));
    TIEAccessScope scope(this, iedRead);
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(mask->GetScanLine(y), GetScanLine(y), n);
    FreeAllMaps();
    mask->Full = Full;
}

void TIEBitmap::CopyFromTIEMask(TIEMask* mask)
{
    // With no mask, the current image is filled with 255 at its present size and format, without
    // reallocating.
    if (!mask) {
        Fill(255);
        return;
    }
    if (mask->BitsPerPixel != 1 && mask->BitsPerPixel != 8)
        return;
    // Allocate replaces the size, format and contents to match the mask.
    Allocate(mask->Width, mask->Height, mask->BitsPerPixel == 1 ? ie1g : ie8g);
    const size_t n = static_cast<size_t>(std::min(FRowLen, mask->RowLen));
    {
        TIEAccessScope scope(this, iedWrite);
        for (int32_t y = 0; y < FHeight; ++y)
            std::memcpy(GetScanLine(y), mask->GetScanLine(y), n);
        FreeAllMaps();
    }
    Full = mask->Full;
}

void TIEBitmap::CopyWithMask1(TIEBitmap* dest, TIEMask* mask, TColor background)
{
    // The destination is the mask's inclusive bounding box; for example, X1 = 10 and X2 = 19 give
    // a width of 10.
    if (!dest || !mask || mask->IsEmpty())
        return;
    dest->Allocate(mask->X2 - mask->X1 + 1, mask->Y2 - mask->Y1 + 1, GetPixelFormat());
    // The background is painted first, so pixels that CopyIEBitmap does not copy keep it.
    dest->Fill(background);
    mask->CopyIEBitmap(dest, this, true, false, true);
}

void TIEBitmap::CopyWithMask2(TIEBitmap* dest, TIEMask* mask)
{
    if (!dest || !mask || mask->IsEmpty())
        return;
    mask->CopyIEBitmap(dest, this, false, true, false);
    // The alpha channel goes through the same mask into the destination's channel, which
    // GetAlphaChannel creates when missing. Its Full is cleared because the copied alpha may be
    // below 255.
    if (FAlphaChannel) {
        TIEBitmap* destAlpha = dest->GetAlphaChannel();
        mask->CopyIEBitmap(destAlpha, FAlphaChannel.get(), false, true, false);
        destAlpha->Full = false;
    }
}
