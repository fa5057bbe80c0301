// StretchRectTo (a scaled copy that writes the destination's alpha) and
// RenderToCanvas / DrawToCanvas (drawing through packed DIBs).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/pixel/vivezuzproc_resample_area.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"

namespace {

// Intersects the source span [src, src + n) with 0 .. size - 1 and moves the
// destination span [dst, dst + dn) with it, keeping the scale.
bool ClipSpan(int64_t& dst, int64_t& dn, int64_t& src, int64_t& n, int32_t size)
{
    // An empty or inverted span on either side leaves nothing to copy.
    if (n <= 0 || dn <= 0)
        return false;
    // s0 .. s1 is the part of the source span that lies inside 0 .. size; when it is empty, the
    // span misses the bitmap entirely.
    const int64_t s0 = std::max<int64_t>(src, 0), s1 = std::min<int64_t>(src + n, size);
    if (s0 >= s1)
        return false;
    // Example: src = -10, n = 100, dst = 0, dn = 200, size = 50 gives s0 = 0, s1 = 50 and scale 2,
    // so d0 = 20 and d1 = 120. The result is dst = 20, dn = 100, src = 0, n = 50. A span already
    // fully inside is left as it is.
    if (s0 != src || s1 != src + n) {
        const double scale = double(dn) / double(n);
        const int64_t d0 = dst + int64_t(std::llround((s0 - src) * scale));
        const int64_t d1 = dst + int64_t(std::llround((s1 - src) * scale));
        dst = d0;
        dn = d1 - d0;
        src = s0;
        n = s1 - s0;
    }
    // Rounding can shrink a thin remainder to dn = 0, which is reported as nothing to copy.
    return dn > 0 && n > 0;
}

}  // namespace

void TIEBitmap::StretchRectTo(TIEBitmap* dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xSrc,
                              int32_t ySrc, int32_t dxSrc, int32_t dySrc, TResampleFilter filter,
                              int32_t transparency)
{
    // Only a 24-bit destination other than this bitmap is written; an empty source returns before
    // anything is touched.
    if (!dest || dest == this || dest->GetPixelFormat() != ie24RGB || FWidth <= 0 || FHeight <= 0)
        return;
    // The source rectangle is clipped to the source, the destination
    // rectangle following it.
    int64_t xd = xDst, yd = yDst, dxd = dxDst, dyd = dyDst, xs = xSrc, ys = ySrc, dxs = dxSrc, dys = dySrc;
    // Both axes are clipped; if either fails, the destination stays untouched.
    if (!ClipSpan(xd, dxd, xs, dxs, FWidth) || !ClipSpan(yd, dyd, ys, dys, FHeight))
        return;
    // A destination span starting at or past INT32_MAX, or ending at or before 0, cannot reach the
    // destination, so it is dropped before the values are narrowed to 32 bits.
    if (xd >= INT32_MAX || yd >= INT32_MAX || xd + dxd <= 0 || yd + dyd <= 0)
        return;
    // Anything wider than the destination is cut where it leaves it, so
    // that no temporary grows beyond the destination's size.
    xDst = int32_t(xd);
    yDst = int32_t(yd);
    dxDst = int32_t(std::min<int64_t>(dxd, INT32_MAX));
    dyDst = int32_t(std::min<int64_t>(dyd, INT32_MAX));
    // After clipping, the source values lie within FWidth and FHeight, so they fit 32 bits
    // unchanged.
    xSrc = int32_t(xs);
    ySrc = int32_t(ys);
    dxSrc = int32_t(dxs);
    dySrc = int32_t(dys);
    const int32_t dW = dest->GetWidth(), dH = dest->GetHeight();

    // The scaled path builds a temporary of the destination rectangle's size, then copies it
    // through the unscaled path below by calling itself with rfNone and equal sizes.
    if (filter != rfNone && (dxDst != dxSrc || dyDst != dySrc)) {
        // 1 << 28 is 268,435,456 pixels.
        if (int64_t(dxDst) * dyDst > (int64_t(1) << 28))
            return;  // no scaled temporary beyond 256 M pixels
        // The projection filters produce 1-bit output; every other filter produces 24-bit output.
        const bool projection = filter == rfProjectBW || filter == rfProjectWB;
        TIEBitmap scaled;
        // A 1-bit source without alpha that is not widened horizontally takes the filtered 1-bit
        // subsampling in the else branch; every other case resamples through a temporary.
        if (dxSrc < dxDst || FPixelFormat != ie1g || GetHasAlphaChannel()) {
            if (FPixelFormat == ie1g) {
                // _Resample1bitEx takes whole bitmaps, so the source rectangle is first copied
                // into a bitmap of its own.
                TIEBitmap part(dxSrc, dySrc, ie1g);
                CopyRectTo(&part, xSrc, ySrc, 0, 0, dxSrc, dySrc);
                scaled.Allocate(dxDst, dyDst, projection ? ie1g : ie24RGB);
                _Resample1bitEx(&part, &scaled, filter);
            } else if (FPixelFormat == ie24RGB) {
                scaled.Allocate(dxDst, dyDst, ie24RGB);
                IEResampleArea24(TIEPixelArea{this, xSrc, ySrc, dxSrc, dySrc}, &scaled, filter, {}, nullptr);
            } else {
                // The filters take 24-bit pixels: other formats through a
                // 24-bit copy, so that nothing unwritten is drawn.
                TIEBitmap part(dxSrc, dySrc, FPixelFormat);
                // Only palette entries present in both bitmaps are copied, so the conversion to 24
                // bits uses the source's colours.
                for (int32_t i = 0; i < GetPaletteLen() && i < part.GetPaletteLen(); ++i)
                    part.SetPalette(i, GetPalette(i));
                CopyRectTo(&part, xSrc, ySrc, 0, 0, dxSrc, dySrc);
                // Alpha is dropped from the copy before conversion; the alpha channel is resampled
                // separately below.
                part.RemoveAlphaChannel();
                part.ConvertToPixelFormat(ie24RGB);
                scaled.Allocate(dxDst, dyDst, ie24RGB);
                IEResampleArea24(TIEPixelArea::Whole(&part), &scaled, filter, {}, nullptr);
            }
            // The alpha is resampled only when it matches the image's size; otherwise the scaled
            // alpha keeps what Allocate gave it. Full is copied in both cases.
            if (GetHasAlphaChannel()) {
                TIEBitmap* alpha = FAlphaChannel.get();
                TIEBitmap* scaledAlpha = scaled.GetAlphaChannel();
                if (alpha->GetWidth() == FWidth && alpha->GetHeight() == FHeight)
                    IEResampleArea8(TIEPixelArea{alpha, xSrc, ySrc, dxSrc, dySrc}, scaledAlpha, filter);
                // The recursive call reads Full to choose between per-pixel alpha and a plain fill
                // with transparency.
                scaledAlpha->Full = alpha->Full;
            }
        } else {
            if (dxDst < 1 || dyDst < 1)
                return;
            scaled.Allocate(dxDst, dyDst, ie24RGB);
            // The subsampler takes inclusive corner coordinates, hence the - 1.
            _SubResample1bitFilteredEx(this, xSrc, ySrc, xSrc + dxSrc - 1, ySrc + dySrc - 1, &scaled);
        }
        // With rfNone and equal sizes, this call takes the direct copy path, and transparency is
        // applied there.
        scaled.StretchRectTo(dest, xDst, yDst, dxDst, dyDst, 0, 0, dxDst, dyDst, rfNone, transparency);
        return;
    }

    if (dxDst == 0 || dyDst == 0)
        return;
    try {
        TIEAccessScope readOnly(this, iedRead);
        // The steps are 14-bit fixed point. Example: dxSrc = 100, dxDst = 200 gives 0.5 * 16384 =
        // 8192, so destination offset i maps to source offset i * 8192 >> 14 = i / 2.
        const int64_t xStep = Trunc(double(dxSrc) / dxDst * 16384), yStep = Trunc(double(dySrc) / dyDst * 16384);
        // The destination rectangle is intersected with the destination's bounds, as inclusive x1
        // .. x2 and y1 .. y2.
        int32_t x1 = std::max(xDst, 0), x2 = int32_t(std::min<int64_t>(int64_t(xDst) + dxDst - 1, dW - 1));
        int32_t y1 = std::max(yDst, 0), y2 = int32_t(std::min<int64_t>(int64_t(yDst) + dyDst - 1, dH - 1));
        if (x1 > x2 || y1 > y2)
            return;
        TIEBitmap* alpha = GetHasAlphaChannel() ? FAlphaChannel.get() : nullptr;
        // Per-pixel alpha is used only when the alpha is not flagged Full and matches the image's
        // size; otherwise the rectangle's alpha is filled with transparency.
        const bool useAlpha = alpha && !alpha->Full && alpha->GetWidth() == FWidth && alpha->GetHeight() == FHeight;
        // Maps with 64-bit products, entries kept inside the source (the
        // truncated step can reach one past the rectangle's last pixel).
        std::vector<int32_t> xm(size_t(x2 - x1 + 1)), ym(size_t(y2 - y1 + 1));
        for (int32_t i = 0; i <= x2 - x1; ++i)
            xm[i] = int32_t(std::min<int64_t>(((int64_t(x1) + i - xDst) * xStep >> 14) + xSrc, FWidth - 1));
        for (int32_t j = 0; j <= y2 - y1; ++j)
            ym[j] = int32_t(std::min<int64_t>(((int64_t(y1) + j - yDst) * yStep >> 14) + ySrc, FHeight - 1));

        TIEBitmap* destAlpha = dest->GetAlphaChannel();
        if (useAlpha) {
            TIEAccessScope alphaRead(alpha, iedRead);
            // Each destination alpha value is the smaller of the clamped transparency and the
            // source alpha, so transparency caps the opacity.
            const uint8_t t = uint8_t(std::clamp(transparency, 0, 255));
            for (int32_t j = 0; j <= y2 - y1; ++j) {
                const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(ym[j]));
                auto* da = static_cast<uint8_t*>(destAlpha->GetScanLine(y1 + j)) + x1;
                for (int32_t i = 0; i <= x2 - x1; ++i)
                    da[i] = std::min(t, a[xm[i]]);
            }
        } else {
            // The clipped rectangle gets the transparency value as alpha for every pixel.
            destAlpha->FillRect(x1, y1, x2, y2, transparency);
        }
        // A step of exactly 16384 is 1:1 horizontally: the map is consecutive from xm[0], so a
        // 24-bit row can be copied in one block.
        const bool oneToOne = xStep == 16384;
        for (int32_t j = 0; j <= y2 - y1; ++j) {
            const auto* s = static_cast<const uint8_t*>(GetScanLine(ym[j]));
            auto* d = static_cast<TRGB*>(dest->GetScanLine(y1 + j)) + x1;
            // 1-bit pixels are read most significant bit first; a set bit becomes white and a
            // clear bit black.
            if (FPixelFormat == ie1g) {
                for (int32_t i = 0; i <= x2 - x1; ++i) {
                    const int32_t sx = xm[i];
                    const uint8_t v = (s[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
                    d[i] = TRGB{v, v, v};
                }
            } else if (FPixelFormat == ie24RGB) {
                const auto* sp = reinterpret_cast<const TRGB*>(s);
                if (oneToOne)
                    std::memcpy(d, sp + xm[0], size_t(x2 - x1 + 1) * 3);
                else
                    for (int32_t i = 0; i <= x2 - x1; ++i)
                        d[i] = sp[xm[i]];
            }
        }
    } catch (...) {
        // Failures inside the copy are dropped, as in rendering.
    }
}

void TIEBitmap::RenderToCanvas(TCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                               TResampleFilter filter, double gamma)
{
    // Nothing is drawn for a null canvas, an empty bitmap or a non-positive target size.
    if (!canvas || FWidth <= 0 || FHeight <= 0 || width <= 0 || height <= 0)
        return;
    // With no filter and a neutral gamma (1, or 0 as DrawToCanvas passes), the whole bitmap is
    // stretched by the device from a single DIB in COLORONCOLOR mode.
    if (filter == rfNone && (gamma == 1.0 || gamma == 0.0)) {
        const TIEDIBBlock dib = _CopyBitmaptoDIBEx(this);
        if (dib.size() < sizeof(TBitmapInfoHeader))
            return;
        TBitmapInfoHeader header;
        std::memcpy(&header, dib.data(), sizeof header);
        const int32_t bits = header.biBitCount;
        // The pixels follow the 40-byte header and, for 8 bits or fewer, a table of 2^bits
        // four-byte entries. For example, 8 bits gives 40 + 1024 = 1064, while 24 bits gives 40.
        const size_t offset = 40 + (bits <= 8 ? (size_t(1) << bits) * 4 : 0);
        if (offset > dib.size())
            return;
        // The canvas's stretch mode is restored after the draw.
        const TStretchMode old = canvas->StretchMode;
        canvas->StretchMode = COLORONCOLOR;
        StretchDIBits(canvas, x, y, width, height, 0, 0, FWidth, FHeight, dib.data() + offset,
                      reinterpret_cast<const TBitmapInfoHeader*>(dib.data()), DIB_RGB_COLORS, cmSrcCopy);
        canvas->StretchMode = old;
        return;
    }
    // Otherwise the image is first brought to width x height in a temporary, which is then drawn
    // 1:1.
    TIEBitmap temp;
    if (filter != rfNone && FPixelFormat == ie1g) {
        temp.Allocate(width, height, filter == rfProjectBW || filter == rfProjectWB ? ie1g : ie24RGB);
        _Resample1bitEx(this, &temp, filter);
    } else if (filter != rfNone && FPixelFormat == ie24RGB) {
        temp.Allocate(width, height, ie24RGB);
        _ResampleEx(this, &temp, filter);
    } else {
        // Unfiltered with a gamma: a plain stretch in the same format, with the palette entries
        // copied that both bitmaps hold.
        temp.Allocate(width, height, FPixelFormat);
        for (int32_t i = 0; i < GetPaletteLen() && i < temp.GetPaletteLen(); ++i)
            temp.SetPalette(i, GetPalette(i));
        _IEBmpStretchEx(this, &temp);
    }
    canvas->CopyMode = cmSrcCopy;
    // Gamma is applied only to a 24-bit temporary, through a table mapping each byte i to 255 * (i
    // / 255)^(1 / gamma). For gamma 2, i = 64 gives about 0.501 * 255, which rounds to 128.
    if (temp.GetPixelFormat() == ie24RGB && gamma != 1.0 && gamma > 0) {
        uint8_t table[256];
        for (int32_t i = 0; i < 256; ++i) {
            // A gamma so small that its inverse is infinite gives 1 to the
            // power of infinity, not a number, for white: white stays white.
            const double v = IEPower(i / 255.0, 1 / gamma) * 255;
            table[i] = std::isnan(v) ? 255 : uint8_t(std::clamp<int64_t>(Round(v), 0, 255));
        }
        for (int32_t r = 0; r < height; ++r) {
            auto* p = static_cast<uint8_t*>(temp.GetScanLine(r));
            // The product is taken in 64 bits, so width * 3 cannot overflow.
            for (int64_t k = 0; k < int64_t(width) * 3; ++k)
                p[k] = table[p[k]];
        }
    }
    // Bands of at most MinFileSize bytes of 24-bit rows, at least one row.
    const int32_t rowLen = IEBitmapRowLen(width, 24, FBitAlignment);
    const int32_t band = std::max(1, std::min(height, rowLen > 0 ? MinFileSize / rowLen : 1));
    for (int32_t start = 0; start < height; start += band) {
        const int32_t rows = std::min(band, height - start);
        // Each band converts rows start .. start + rows of the temporary into a DIB and draws it
        // 1:1 at y + start.
        const TIEDIBBlock dib = _CopyBitmaptoDIBEx(&temp, 0, start, width, start + rows);
        // A band whose DIB cannot be made is skipped; the remaining bands are still drawn.
        if (dib.size() < sizeof(TBitmapInfoHeader))
            continue;
        TBitmapInfoHeader header;
        std::memcpy(&header, dib.data(), sizeof header);
        const size_t offset = 40 + (header.biBitCount <= 8 ? (size_t(1) << header.biBitCount) * 4 : 0);
        if (offset > dib.size())
            continue;
        StretchDIBits(canvas, x, y + start, width, rows, 0, 0, width, rows, dib.data() + offset,
                      reinterpret_cast<const TBitmapInfoHeader*>(dib.data()), DIB_RGB_COLORS, cmSrcCopy);
    }
}

void TIEBitmap::DrawToCanvas(TCanvas* canvas, int32_t x, int32_t y)
{
    // Natural size, no filter and gamma 0 take the direct single-DIB path of RenderToCanvas.
    RenderToCanvas(canvas, x, y, GetWidth(), GetHeight(), rfNone, 0.0);
}
