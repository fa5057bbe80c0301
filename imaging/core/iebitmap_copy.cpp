// TIEBitmap: the CIE L*a*b* pair, rectangle copies and copies to and from
// framework bitmaps: the copies that the bitmap's own storage and pixel
// access need; the format conversions are in imaging/pixel/iebitmap_convert.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iebitmap_bits.h"
#include "imaging/core/ieutils_geom.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"

using iebits::Clamp01;
using iebits::ClipCopy;
using iebits::CopyBitRun;
using iebits::GetBit;

// --- CIE L*a*b* ---------------------------------------------------------------

TCIELab IERGB2CIELAB(TRGB colour)
{
    // Undoes the sRGB gamma of a channel scaled to 0..1: linear below 0.03928, a 2.4 power above.
    // Mid-grey 128 gives 0.502, then ((0.502 + 0.055) / 1.055)^2.4 ≈ 0.216.
    auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : IEPower2((c + 0.055) / 1.055, 2.4); };
    const double r = lin(colour.r / 255.0), g = lin(colour.g / 255.0), b = lin(colour.b / 255.0);
    // Linear RGB to XYZ, each row divided by its own coefficient sum, so white (1, 1, 1) gives X,
    // Y and Z of about 1.
    const double X = (0.412453 * r + 0.35758 * g + 0.180423 * b) / 0.95047;
    const double Y = (0.212671 * r + 0.71516 * g + 0.072169 * b) / 1.0;
    const double Z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 1.088883;
    auto f = [](double t) { return t > 0.008856 ? IEPower2(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; };
    // White (Y = 1) gives L = 116 - 16 = 100; grey Y ≈ 0.216 gives f ≈ 0.6 and L ≈ 53.6, stored
    // below as Trunc(136.7) = 136.
    const double L = Y > 0.008856 ? 116 * f(Y) - 16 : 903.3 * Y;
    // L* x 2.55 as the reverse conversion and CIELab files read it, so that
    // white is 255 and survives a round trip (x 255 / 100 keeps 100 exact).
    TCIELab lab;
    lab.l = static_cast<uint8_t>(Trunc(L * 255.0 / 100.0));
    // a and b are truncated, narrowed to a byte and read back as signed, so -20 becomes byte 236
    // and then -20 again; results beyond -128..127 wrap.
    lab.a = static_cast<int8_t>(static_cast<uint8_t>(Trunc(500 * (f(X) - f(Y)))));
    lab.b = static_cast<int8_t>(static_cast<uint8_t>(Trunc(200 * (f(Y) - f(Z)))));
    return lab;
}

TRGB IECIELAB2RGB(const TCIELab& lab)
{
    // 0.39215686275 is 100 / 255, undoing the 2.55 scale of the forward conversion: l = 255 gives
    // fy = 116 / 116 = 1.
    const double fy = (lab.l * 0.39215686275 + 16) / 116;
    const double fx = lab.a / 500.0 + fy;
    const double fz = fy - lab.b / 200.0;
    // Inverse of f: the cube where it exceeds the same 0.008856 threshold, else the straight line
    // solved for t.
    auto inv = [](double t) {
        const double t3 = t * t * t;
        return t3 > 0.008856 ? t3 : (t - 0.13793103448) / 7.787;
    };
    const double Y = inv(fy), X = inv(fx) * 0.95047, Z = inv(fz) * 1.08883;
    const double R = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
    const double G = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
    const double B = 0.0557 * X - 0.204 * Y + 1.057 * Z;
    // Out-of-gamut Lab gives linear values below 0 or above 1, so the gamma-encoded value is
    // rounded and then clamped to 0..255.
    auto gam = [](double c) {
        c = c > 0.0031308 ? 1.055 * IEPower2(c, 1 / 2.4) - 0.055 : 12.92 * c;
        return static_cast<uint8_t>(std::clamp<int32_t>(Round32(c * 255), 0, 255));
    };
    return TRGB{gam(B), gam(G), gam(R)};
}

// --- rectangles ------------------------------------------------------------------

namespace {

// ie1g and formats not listed give 0; CopyRectTo copies ie1g through its own bit path.
int32_t BytesPerPixel(TIEPixelFormat f)
{
    switch (f) {
    case ie8p:
    case ie8g:
        return 1;
    case ie16g:
        return 2;
    case ie24RGB:
    case ieCIELab:
        return 3;
    case ie32f:
    case ieCMYK:
        return 4;
    case ie48RGB:
        return 6;
    default:
        return 0;
    }
}

}  // namespace

// Only equal formats, or ie1g to ie24RGB, are copied; other pairs and a null dest return with
// nothing changed.
void TIEBitmap::CopyRectTo(TIEBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                           int32_t height)
{
    if (!dest)
        return;
    const TIEPixelFormat sf = GetPixelFormat(), df = dest->GetPixelFormat();
    const bool bitToRGB = sf == ie1g && df == ie24RGB;
    if (sf != df && !bitToRGB)
        return;
    // srcX -3, dstX 5, width 10 clip to srcX 0, dstX 8, width 7, and are then cut to fit both
    // bitmaps' sizes.
    if (!ClipCopy(srcX, srcY, dstX, dstY, width, height, GetWidth(), GetHeight(), dest->GetWidth(),
                  dest->GetHeight()))
        return;
    const int32_t bpp = BytesPerPixel(sf);
    // Within one bitmap rows go through a buffer (a file-backed row does not
    // survive the next row call) and run against the direction of the move.
    const bool same = dest == this;
    std::vector<uint8_t> buffer(static_cast<size_t>(GetRowLen()));
    for (int32_t i = 0; i < height; ++i) {
        // Moving down, rows go bottom first: srcY 0 to dstY 2 with height 5 writes row 6 first, so
        // source rows 2..4 are read before they are overwritten.
        const int32_t r = (same && dstY > srcY) ? height - 1 - i : i;
        const auto* s = static_cast<const uint8_t*>(GetScanLine(srcY + r));
        if (same) {
            std::memcpy(buffer.data(), s, buffer.size());
            s = buffer.data();
        }
        auto* d = static_cast<uint8_t*>(dest->GetScanLine(dstY + r));
        // For ie1g, srcX and dstX are bit indices; the other bits of dest's edge bytes are kept.
        if (sf == ie1g && df == ie1g)
            CopyBitRun(d, dstX, s, srcX, width);
        else if (bitToRGB) {
            for (int32_t x = 0; x < width; ++x)
                std::memset(d + size_t(dstX + x) * 3, GetBit(s, srcX + x) ? 255 : 0, 3);
        } else
            std::memmove(d + size_t(dstX) * bpp, s + size_t(srcX) * bpp, size_t(width) * bpp);
    }
}

// Each destination alpha byte becomes the larger of itself and the source's; returns unless both
// bitmaps have an alpha channel.
void TIEBitmap::MergeAlphaRectTo(TIEBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                                 int32_t width, int32_t height)
{
    if (!dest)
        return;
    TIEBitmap* sa = GetAlphaChannel();
    TIEBitmap* da = dest->GetAlphaChannel();
    if (!sa || !da)
        return;
    if (!ClipCopy(srcX, srcY, dstX, dstY, width, height, sa->GetWidth(), sa->GetHeight(), da->GetWidth(),
                  da->GetHeight()))
        return;
    const bool same = sa == da;
    // The source row is always buffered before dest's row is fetched; a downward move within one
    // alpha channel runs bottom first as in CopyRectTo.
    std::vector<uint8_t> buffer(static_cast<size_t>(sa->GetRowLen()));
    for (int32_t i = 0; i < height; ++i) {
        const int32_t r = (same && dstY > srcY) ? height - 1 - i : i;
        std::memcpy(buffer.data(), sa->GetScanLine(srcY + r), buffer.size());
        auto* d = static_cast<uint8_t*>(da->GetScanLine(dstY + r));
        for (int32_t x = 0; x < width; ++x)
            d[dstX + x] = std::max(d[dstX + x], buffer[size_t(srcX + x)]);
    }
}

// --- framework bitmaps --------------------------------------------------------------

void TIEBitmap::CopyToTBitmap(TBitmap* bitmap)
{
    if (!bitmap)
        return;
    const TIEPixelFormat f = GetPixelFormat();
    // Refused before the framework bitmap is touched.
    if (f == ieCMYK)
        throw Exception("CMYK to TBitmap not supported");
    if (f == ie48RGB)
        throw Exception("RGB48 to TBitmap not supported");
    if (f == ieCIELab)
        throw Exception("CIELab to TBitmap not supported");
    // The bitmap is made 1 x 1 while its format and palette are set and gets its real size only
    // afterwards.
    bitmap->SetSize(1, 1);
    TPaletteEntry table[256];
    switch (f) {
    case ie1g:
        bitmap->SetPixelFormat(pf1bit);
        bitmap->SetMonochrome(true);
        table[0] = TPaletteEntry{0, 0, 0, 0};
        table[1] = TPaletteEntry{255, 255, 255, 0};
        bitmap->SetPaletteEntries(0, 2, table);
        break;
    case ie8p:
        bitmap->SetPixelFormat(pf8bit);
        for (int32_t i = 0; i < 256; ++i) {
            const TRGB c = GetPalette(i);
            table[i] = TPaletteEntry{c.r, c.g, c.b, 0};
        }
        bitmap->SetPaletteEntries(0, 256, table);
        break;
    case ie24RGB:
        bitmap->SetPixelFormat(pf24bit);
        break;
    case ie8g:
    // Grey formats become an 8-bit image with the ramp i -> (i, i, i), so each byte written below
    // is its own grey level.
    case ie16g:
    case ie32f:
        bitmap->SetPixelFormat(pf8bit);
        for (int32_t i = 0; i < 256; ++i)
            table[i] = TPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        bitmap->SetPaletteEntries(0, 256, table);
        break;
    default:
        return;
    }
    const int32_t w = GetWidth(), h = GetHeight();
    bitmap->SetSize(w, h);
    // The shorter of the two row lengths, so the plain copy never runs past either row when their
    // padding differs.
    const size_t n = static_cast<size_t>(std::min(GetRowLen(), _PixelFormat2RowLen(w, bitmap->PixelFormat())));
    TIEAccessScope keep(this, iedRead);
    for (int32_t y = 0; y < h; ++y) {
        const void* s = GetScanLine(y);
        auto* d = static_cast<uint8_t*>(bitmap->ScanLine(y));
        if (f == ie16g) {
            const auto* s16 = static_cast<const uint16_t*>(s);
            for (int32_t x = 0; x < w; ++x)
                d[x] = static_cast<uint8_t>(s16[x] >> 8);
        } else if (f == ie32f) {
            const auto* s32 = static_cast<const float*>(s);
            for (int32_t x = 0; x < w; ++x)
                d[x] = static_cast<uint8_t>(Clamp01(s32[x]) * 255);
        } else {
            std::memcpy(d, s, n);
        }
    }
    FreeAllMaps();
}

void TIEBitmap::CopyFromTBitmap(TBitmap* bitmap)
{
    if (!bitmap)
        return;
    // With ieTBitmap storage the source is assigned into FBitmap, creating an owned one when there
    // is none, and AdoptTBitmap runs instead of the row conversion below.
    if (FLocation == ieTBitmap) {
        FreeAllMaps();
        if (!FBitmap) {
            FOwnedBitmap = std::make_unique<TBitmap>();
            FBitmap = FOwnedBitmap.get();
            FBitmapIsCallers = false;
        }
        if (FBitmap != bitmap)
            FBitmap->Assign(bitmap);
        AdoptTBitmap();
        return;
    }

    const TPixelFormat pf = bitmap->PixelFormat();
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    TIEPixelFormat target;
    // Monochrome 1-bit maps to ie1g, other 1-bit and 4/8-bit to ie8p with one index per byte, 15-
    // to 32-bit to ie24RGB; any other format returns with this bitmap unchanged.
    switch (pf) {
    case pf1bit:
        target = bitmap->Monochrome() ? ie1g : ie8p;
        break;
    case pf4bit:
    case pf8bit:
        target = ie8p;
        break;
    case pf15bit:
    case pf16bit:
    case pf24bit:
    case pf32bit:
        target = ie24RGB;
        break;
    default:
        return;
    }
    Allocate(w, h, target);
    if (target == ie8p) {
        TPaletteEntry entries[256] = {};
        const int32_t n = bitmap->GetPaletteEntries(0, 256, entries);
        for (int32_t i = 0; i < n; ++i)
            SetPalette(i, TRGB{entries[i].peBlue, entries[i].peGreen, entries[i].peRed});
    }
    const size_t n = static_cast<size_t>(std::min(GetRowLen(), bitmap->RowLen()));
    TIEAccessScope keep(this, iedWrite);
    for (int32_t y = 0; y < h; ++y) {
        const auto* s = static_cast<const uint8_t*>(bitmap->ScanLine(y));
        auto* d = static_cast<uint8_t*>(GetScanLine(y));
        auto* d24 = reinterpret_cast<TRGB*>(d);
        switch (pf) {
        case pf1bit:
            // Monochrome rows are copied bit for bit; a 1-bit paletted row becomes one byte, 0 or
            // 1, per pixel.
            if (target == ie1g)
                std::memcpy(d, s, n);
            else
                for (int32_t x = 0; x < w; ++x)
                    d[x] = GetBit(s, x) ? 1 : 0;
            break;
        case pf4bit:
            for (int32_t x = 0; x < w; ++x)
                d[x] = static_cast<uint8_t>((x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4);
            break;
        case pf15bit:
            for (int32_t x = 0; x < w; ++x) {
                // A little-endian word with 5 bits each of blue, green and red from the low end;
                // << 3 gives 0..248, so 0x7FFF becomes (248, 248, 248).
                const int32_t v = s[2 * x] | s[2 * x + 1] << 8;
                d24[x] = TRGB{uint8_t((v & 31) << 3), uint8_t(((v >> 5) & 31) << 3), uint8_t(((v >> 10) & 31) << 3)};
            }
            break;
        case pf16bit:
            for (int32_t x = 0; x < w; ++x) {
                const int32_t v = s[2 * x] | s[2 * x + 1] << 8;
                // 5-6-5: green has 6 bits and << 2, so 0xFFFF becomes blue 248, green 252, red
                // 248.
                d24[x] = TRGB{uint8_t((v & 31) << 3), uint8_t(((v >> 5) & 63) << 2), uint8_t((v >> 11) << 3)};
            }
            break;
        case pf32bit:
            for (int32_t x = 0; x < w; ++x)
                d24[x] = TRGB{s[4 * x], s[4 * x + 1], s[4 * x + 2]};
            break;
        default:
            std::memcpy(d, s, n);
            break;
        }
    }
    FreeAllMaps();
    Full = false;
}

