// Rendering of a TIEBitmap into 24-bit targets: clipping, coordinate maps,
// the filtered path through temporary bitmaps, and the dispatch to the
// per-format renderers (iebitmap_render_formats.cpp).
#include "imaging/core/iebitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/iebitmap_render.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/pixel/vivezuzproc_resample_area.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"

namespace {

// Trims a destination span [dst, dst + n) whose columns map to source
// coordinates i x ratio + origin so that every mapped column lies inside
// 0 .. size - 1: the part of the source rectangle outside the source draws
// nothing instead of reading past its rows.
void ClipToSource(int64_t& dst, int64_t& n, double& origin, double ratio, int32_t size)
{
    // An empty span is left as it is.
    if (n <= 0)
        return;
    // Leading columns that map to negative source coordinates are dropped. For example, with
    // origin -2.5 and ratio 1, columns 0, 1 and 2 map to -2.5, -1.5 and -0.5, so three columns are
    // cut.
    if (origin < 0) {
        // The ceil gives a first estimate. The two loops then move cut to the first column whose
        // mapped coordinate is at least 0, which corrects any rounding in the division.
        int64_t cut = int64_t(std::ceil(-origin / ratio));
        while (cut > 0 && (cut - 1) * ratio + origin >= 0)
            --cut;
        while (cut < n && cut * ratio + origin < 0)
            ++cut;
        // When the whole span lies left of the source, cut reaches n and the span becomes empty.
        cut = std::min(cut, n);
        dst += cut;
        n -= cut;
        // The origin advances with the cut, so column 0 of the trimmed span keeps its exact source
        // coordinate.
        origin += double(cut) * ratio;
    }
    if (n <= 0)
        return;
    // The right side needs trimming only when the truncated coordinate of the last column reaches
    // size.
    if (Trunc(double(n - 1) * ratio + origin) >= size) {
        // Estimates how many columns stay below size. For example, with size 10, origin 8 and
        // ratio 0.5, ceil(2 / 0.5) = 4, and columns 0..3 map to 8, 8.5, 9 and 9.5. The loops below
        // then settle keep on the first column whose truncated coordinate reaches size.
        int64_t keep = std::clamp<int64_t>(int64_t(std::ceil((size - origin) / ratio)), 0, n);
        while (keep > 0 && Trunc(double(keep - 1) * ratio + origin) >= size)
            --keep;
        while (keep < n && Trunc(double(keep) * ratio + origin) < size)
            ++keep;
        n = keep;
    }
}

// A caller's coordinate map covers entries first .. last and every one of
// them lies in 0 .. size - 1.
bool MapFits(const std::vector<int32_t>& map, int64_t first, int64_t last, int32_t size)
{
    // first and last are indices into the map, so a range past either end of the map cannot fit.
    if (first < 0 || last >= int64_t(map.size()))
        return false;
    // Every entry in the range is checked, so the cost is linear in the width of the drawn window.
    for (int64_t i = first; i <= last; ++i)
        if (map[i] < 0 || map[i] >= size)
            return false;
    return true;
}

}  // namespace

// Draws the rectangle (xSrc, ySrc, dxSrc, dySrc) of this bitmap into (xDst, yDst, dxDst, dyDst) of
// a 24-bit dest. The caches rowTable, xMap and yMap are filled for reuse only when they are empty
// and freeCaches is false.
void TIEBitmap::RenderToTIEBitmap(TIEBitmap* dest, std::vector<void*>& rowTable, std::vector<int32_t>& xMap,
                                  std::vector<int32_t>& yMap, const TRect* updateRect, int32_t xDst, int32_t yDst,
                                  int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc,
                                  int32_t dySrc, bool enableAlpha, bool repeatRows, int32_t transparency,
                                  TResampleFilter filter, bool freeCaches, TIERenderOperation op)
{
    // The call draws nothing for a missing dest, a dest that is this bitmap, a dest that is not
    // 24-bit, or a source with no pixel format.
    if (!dest || dest == this || dest->GetPixelFormat() != ie24RGB || FPixelFormat == ienull)
        return;
    const int32_t dW = dest->GetWidth(), dH = dest->GetHeight();
    const int32_t sW = FWidth, sH = FHeight;
    if (dW <= 0 || dH <= 0 || sW <= 0 || sH <= 0)
        return;
    // A negative destination origin is allowed and clipped below. An origin past the last column
    // or row draws nothing.
    if (dxDst <= 0 || dyDst <= 0 || dxSrc <= 0 || dySrc <= 0 || yDst > dH - 1 || xDst > dW - 1)
        return;
    // Read access to the source is held until the call returns, through the scope.
    TIEAccessScope readOnly(this, iedRead);

    // The maps use the requested ratios; the origin stays exact when the
    // source rectangle has to be clipped.
    const double ratioX = double(dxSrc) / dxDst, ratioY = double(dySrc) / dyDst;
    // The working values are 64-bit, so sums such as yd + dyd cannot overflow.
    int64_t xd = xDst, yd = yDst, dxd = dxDst, dyd = dyDst, xs = xSrc, ys = ySrc, dxs = dxSrc, dys = dySrc;
    // Destination rows above 0 are dropped, and the source start moves down by the same distance
    // in source rows. For example, yDst -10 with ratioY 2 gives cut 20: dyd shrinks by 10, dys
    // shrinks by 20 and ys grows by 20.
    if (yd < 0) {
        const int64_t cut = Trunc(double(-yd) * ratioY);
        dyd += yd;
        dys -= cut;
        ys += cut;
        yd = 0;
    }
    if (xd < 0) {
        const int64_t cut = Trunc(double(-xd) * ratioX);
        dxd += xd;
        dxs -= cut;
        xs += cut;
        xd = 0;
    }
    // Rows past the bottom of dest are dropped, and the source height shrinks by their scaled
    // count.
    if (yd + dyd > dH) {
        dys -= Trunc(double(yd + dyd - dH) * ratioY);
        dyd = dH - yd;
    }
    if (xd + dxd > dW) {
        dxs -= Trunc(double(xd + dxd - dW) * ratioX);
        dxd = dW - xd;
    }
    if (dxd <= 0 || dyd <= 0)
        return;
    // The source rectangle now covers [origin, origin + n x ratio).
    auto clip = [](int64_t& d, int64_t& n, int64_t& s, int64_t& ns, double& origin, double ratio, int32_t size) {
        // After trimming, the source start is the floor of the new origin. The source count runs
        // to the ceil of the span's end, is at least 1 and never passes size. For example, origin
        // 8, n 4 and ratio 0.5 give s 8 and ns 2.
        ClipToSource(d, n, origin, ratio, size);
        s = std::clamp<int64_t>(int64_t(std::floor(origin)), 0, size - 1);
        const auto end = int64_t(std::ceil(origin + double(n) * ratio));
        ns = std::clamp<int64_t>(end, s + 1, size) - s;
    };
    // ox and oy keep the exact, possibly fractional, source origin. The coordinate maps built
    // below start from it.
    double ox = double(xs), oy = double(ys);
    // Clipping against the source is needed only where the source rectangle extends beyond the
    // bitmap.
    if (xs < 0 || xs + dxs > sW)
        clip(xd, dxd, xs, dxs, ox, ratioX, sW);
    if (ys < 0 || ys + dys > sH)
        clip(yd, dyd, ys, dys, oy, ratioY, sH);
    if (dxd <= 0 || dyd <= 0 || dxs <= 0 || dys <= 0)
        return;
    xDst = int32_t(xd);
    yDst = int32_t(yd);
    dxDst = int32_t(dxd);
    dyDst = int32_t(dyd);
    xSrc = int32_t(xs);
    ySrc = int32_t(ys);
    dxSrc = int32_t(dxs);
    dySrc = int32_t(dys);
    transparency = std::clamp(transparency, 0, 255);

    // The alpha channel is used only when it is not flagged Full, matches the source size and has
    // 8 bits per pixel.
    TIEBitmap* alpha = GetHasAlphaChannel() ? FAlphaChannel.get() : nullptr;
    const bool alphaUsable = alpha && !alpha->Full && alpha->GetWidth() == sW && alpha->GetHeight() == sH &&
                             alpha->GetBitCount() == 8;

    // Filtered drawing: resample the rectangle, then draw the result 1:1.
    if (filter != rfNone && (dxDst != dxSrc || dyDst != dySrc) &&
        (FPixelFormat == ie1g || FPixelFormat == ie24RGB)) {
        const bool useAlphaHere = enableAlpha && alphaUsable;
        const bool projection = filter == rfProjectBW || filter == rfProjectWB;
        std::vector<int32_t> localX, localY;
        // A 1-bit source that is shrunk horizontally, with no alpha and no projection filter, is
        // subsampled into a 24-bit temporary the size of the destination rectangle.
        if (FPixelFormat == ie1g && dxSrc >= dxDst && !useAlphaHere && !projection) {
            TIEBitmap temp(dxDst, dyDst, ie24RGB);
            _SubResample1bitFilteredEx(this, xSrc, ySrc, xSrc + dxSrc - 1, ySrc + dySrc - 1, &temp);
            // The temporary is drawn 1:1 with rfNone, so the recursion takes the plain path. It
            // gets empty local maps, so the caller's map caches are not touched.
            temp.RenderToTIEBitmap(dest, rowTable, localX, localY, updateRect, xDst, yDst, dxDst, dyDst, 0, 0, dxDst,
                                   dyDst, enableAlpha, repeatRows, transparency, rfNone, freeCaches, op);
            return;
        }
        // Opaque, unadjusted and drawn whole: resampled straight into the
        // destination (the same pixels the 1:1 copy of a temporary gives).
        const bool whole = !updateRect || (updateRect->Left <= xDst && updateRect->Top <= yDst &&
                                           int64_t(updateRect->Right) >= int64_t(xDst) + dxDst - 1 &&
                                           int64_t(updateRect->Bottom) >= int64_t(yDst) + dyDst - 1);
        // The direct path applies only when nothing after resampling would change the pixels: no
        // alpha, full opacity, normal operation, no channel offset or contrast, and an update area
        // covering the whole rectangle.
        if (FPixelFormat == ie24RGB && !useAlphaHere && !projection && transparency >= 255 && op == ielNormal &&
            !FEnableChannelOffset && Contrast == 0 && whole) {
            // The target is a view of the destination rectangle, so resampling writes straight
            // into dest.
            TIESubBitmap target(dest, xDst, yDst, dxDst, dyDst);
            IEResampleArea24(TIEPixelArea{this, xSrc, ySrc, dxSrc, dySrc}, &target, filter, {}, nullptr);
            return;
        }
        TIEBitmap scaled;
        if (FPixelFormat == ie24RGB) {
            scaled.Allocate(dxDst, dyDst, ie24RGB);
            IEResampleArea24(TIEPixelArea{this, xSrc, ySrc, dxSrc, dySrc}, &scaled, filter, {}, nullptr);
        } else {
            // The 1-bit rectangle is copied into its own bitmap, because _Resample1bitEx takes the
            // whole of part as its source.
            TIEBitmap part(dxSrc, dySrc, ie1g);
            CopyRectTo(&part, xSrc, ySrc, 0, 0, dxSrc, dySrc);
            // Projection filters keep a 1-bit result; the other filters produce 24-bit.
            scaled.Allocate(dxDst, dyDst, projection ? ie1g : ie24RGB);
            _Resample1bitEx(&part, &scaled, filter);
        }
        if (useAlphaHere) {
            TIEBitmap* scaledAlpha = scaled.GetAlphaChannel();
            // The alpha channel is resampled with the same filter and rectangle, so it stays
            // aligned with the scaled pixels.
            IEResampleArea8(TIEPixelArea{alpha, xSrc, ySrc, dxSrc, dySrc}, scaledAlpha, filter);
            scaledAlpha->Full = alpha->Full;
        }
        // The channel offsets and contrast travel with the temporary, so the 1:1 draw still
        // applies them.
        std::copy(std::begin(FChannelOffset), std::end(FChannelOffset), std::begin(scaled.FChannelOffset));
        scaled.FEnableChannelOffset = FEnableChannelOffset;
        scaled.Contrast = Contrast;
        scaled.RenderToTIEBitmap(dest, rowTable, localX, localY, updateRect, xDst, yDst, dxDst, dyDst, 0, 0, dxDst,
                                 dyDst, enableAlpha, repeatRows, transparency, rfNone, freeCaches, op);
        return;
    }

    // Plain drawing.
    std::vector<void*> localRows;
    std::vector<void*>* rows = &rowTable;
    // A row table is reused only when it holds exactly one entry per destination row; otherwise
    // the entries are rebuilt.
    if (rowTable.size() != size_t(dH)) {
        // An empty caller table is filled in place when caches are kept. A non-empty table of the
        // wrong size is left untouched and a local table is used instead.
        rows = rowTable.empty() && !freeCaches ? &rowTable : &localRows;
        rows->resize(size_t(dH));
        for (int32_t y = 0; y < dH; ++y)
            (*rows)[y] = dest->GetScanLine(y);
    }
    std::vector<uint8_t> transparencyRow;
    // A constant transparency row the width of the source serves every row.
    if (transparency < 255)
        transparencyRow.assign(size_t(sW), uint8_t(transparency));
    // The steps are in 1/16384 units. For example, dxSrc 200 with dxDst 100 gives 32768, two
    // source pixels per destination pixel.
    const int32_t xStep = Trunc32(double(dxSrc) / dxDst * 16384), yStep = Trunc32(double(dySrc) / dyDst * 16384);
    const int32_t lastY = std::min(yDst + dyDst - 1, dH - 1), lastX = std::min(xDst + dxDst - 1, dW - 1);
    // Without an update rectangle, these bounds never limit the drawn window.
    int64_t left = -2147483646, top = -2147483646, right = 2147483646, bottom = 2147483646;
    if (updateRect) {
        left = updateRect->Left;
        top = updateRect->Top;
        right = updateRect->Right;
        bottom = updateRect->Bottom;
    }
    // The drawn window is the update rectangle intersected with the destination rectangle and with
    // dest itself.
    int32_t x1 = int32_t(std::clamp<int64_t>(std::max<int64_t>(left, xDst), 0, dW - 1));
    int32_t x2 = int32_t(std::clamp<int64_t>(std::min<int64_t>(right, lastX), 0, dW - 1));
    int32_t y1 = int32_t(std::clamp<int64_t>(std::max<int64_t>(top, yDst), 0, dH - 1));
    int32_t y2 = int32_t(std::clamp<int64_t>(std::min<int64_t>(bottom, lastY), 0, dH - 1));
    // An update rectangle outside the drawn area.
    if (left > lastX || right < xDst || top > lastY || bottom < yDst)
        return;

    // Caches are indexed from xDst / yDst both ways. A caller's map drawn up
    // to where its entries still lie inside the source; one that does not
    // fit at all is replaced for this call.
    const bool callerX = !xMap.empty(), callerY = !yMap.empty();
    // Trailing rows are dropped while the caller's map has no entry for them or the entry reaches
    // past the source. Negative entries are left for MapFits to catch.
    if (callerY)
        while (y2 >= y1 && (y2 - yDst >= int64_t(yMap.size()) || yMap[y2 - yDst] >= sH))
            --y2;
    if (callerX)
        while (x2 >= x1 && (x2 - xDst >= int64_t(xMap.size()) || xMap[x2 - xDst] >= sW))
            --x2;
    if (x1 > x2 || y1 > y2)
        return;

    const bool useAlpha = enableAlpha && alphaUsable;
    // The fast case is an unscaled, opaque, unadjusted 24-bit copy, which needs no coordinate
    // maps; xm and ym stay null.
    const bool fast = xStep == 16384 && yStep == 16384 && FPixelFormat == ie24RGB && transparency >= 255 &&
                      !useAlpha && !FEnableChannelOffset && Contrast == 0 && op == ielNormal;
    std::vector<int32_t> localXMap, localYMap;
    const int32_t* xm = nullptr;
    const int32_t* ym = nullptr;
    if (!fast) {
        auto build = [&](std::vector<int32_t>& callers, bool given, int32_t first, int32_t last, int32_t d0,
                         int32_t spanLast, double ratio, double origin, int32_t size,
                         std::vector<int32_t>& local) -> const int32_t* {
            // A caller's map is used when it fits over the drawn window. The returned pointer is
            // offset so that index 0 is the first drawn column.
            if (given && MapFits(callers, first - d0, last - d0, size))
                return callers.data() + (first - d0);
            // With no map given and caches kept, the map is built in the caller's vector for later
            // calls. Otherwise it is built in a local vector.
            std::vector<int32_t>& m = (!given && !freeCaches) ? callers : local;
            // The map covers the whole destination span from d0, not just the drawn window. This
            // keeps it valid for later calls with other update rectangles.
            m.resize(size_t(spanLast - d0 + 1));
            for (int32_t i = 0; i <= spanLast - d0; ++i)
                m[i] = std::clamp(Trunc32(i * ratio + origin), 0, size - 1);
            return m.data() + (first - d0);
        };
        xm = build(xMap, callerX, x1, x2, xDst, lastX, ratioX, ox, sW, localXMap);
        ym = build(yMap, callerY, y1, y2, yDst, lastY, ratioY, oy, sH, localYMap);
    }

    TIERenderSpan span;
    span.RowTable = rows->data();
    span.Dest = dest;
    span.XMap = xm;
    span.YMap = ym;
    span.XSrc = xSrc;
    span.YSrc = ySrc;
    span.XDst = xDst;
    span.YDst = yDst;
    // X1..Y2 are the drawn window in destination coordinates. The maps start at X1 and Y1.
    span.X1 = x1;
    span.Y1 = y1;
    span.X2 = x2;
    span.Y2 = y2;
    span.XStep = xStep;
    span.YStep = yStep;
    span.RepeatRows = repeatRows;
    span.Transparency = transparency;
    span.UseAlpha = useAlpha;
    span.TransparencyRow = transparencyRow.empty() ? nullptr : transparencyRow.data();
    span.Op = op;
    // The alpha renderers are used for partial transparency or an alpha channel.
    const bool alphaForm = transparency < 255 || useAlpha;
    // When only the alpha channel applies, the alpha renderers get a fully opaque transparency
    // row.
    if (alphaForm && !span.TransparencyRow) {
        transparencyRow.assign(size_t(sW), 255);
        span.TransparencyRow = transparencyRow.data();
    }
    try {
        // Read access to the alpha channel lasts only for the drawing and is released by the
        // scope, even when an exception is thrown.
        std::unique_ptr<TIEAccessScope> alphaScope;
        if (useAlpha)
            alphaScope = std::make_unique<TIEAccessScope>(alpha, iedRead);
        switch (FPixelFormat) {
        case ie24RGB:
            alphaForm ? Render_ie24RGB_alpha(span) : Render_ie24RGB(span);
            break;
        case ie1g:
            alphaForm ? Render_ie1g_alpha(span) : Render_ie1g(span);
            break;
        case ie8g:
            alphaForm ? Render_ie8g_alpha(span) : Render_ie8g(span);
            break;
        case ie8p:
            alphaForm ? Render_ie8p_alpha(span) : Render_ie8p(span);
            break;
        case ie16g:
            alphaForm ? Render_ie16g_alpha(span) : Render_ie16g(span);
            break;
        case ie32f:
            alphaForm ? Render_ie32f_alpha(span) : Render_ie32f(span);
            break;
        case ieCMYK:
            alphaForm ? Render_ieCMYK_alpha(span) : Render_ieCMYK(span);
            break;
        case ieCIELab:
            alphaForm ? Render_ieCIELab_alpha(span) : Render_ieCIELab(span);
            break;
        case ie48RGB:
            alphaForm ? Render_ie48RGB_alpha(span) : Render_ie48RGB(span);
            break;
        // Pixel formats with no renderer draw nothing.
        default:
            break;
        }
    } catch (...) {
        // A failure while drawing leaves what was drawn; the caches are
        // still released or handed back below.
    }
}

// Only 24-bit dest bitmaps are drawn. The dest is wrapped in a TIEBitmap through
// EncapsulateTBitmap, and every argument is passed on unchanged.
void TIEBitmap::RenderToTBitmap(TBitmap* dest, std::vector<void*>& rowTable, std::vector<int32_t>& xMap,
                                std::vector<int32_t>& yMap, const TRect* updateRect, int32_t xDst, int32_t yDst,
                                int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc,
                                int32_t dySrc, bool enableAlpha, bool repeatRows, int32_t transparency,
                                TResampleFilter filter, bool freeCaches, TIERenderOperation op)
{
    if (!dest || dest->PixelFormat() != pf24bit)
        return;
    TIEBitmap wrap;
    wrap.EncapsulateTBitmap(dest, false);
    RenderToTIEBitmap(&wrap, rowTable, xMap, yMap, updateRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc,
                      enableAlpha, repeatRows, transparency, filter, freeCaches, op);
}

// Draws with alpha enabled, no update rectangle, no row repetition, and empty caches that are not
// kept between calls.
void TIEBitmap::RenderToTIEBitmapEx(TIEBitmap* dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                                    int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, int32_t transparency,
                                    TResampleFilter filter, TIERenderOperation op)
{
    std::vector<void*> rows;
    std::vector<int32_t> xm, ym;
    RenderToTIEBitmap(dest, rows, xm, ym, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, true, false,
                      transparency, filter, true, op);
}

// Behaves like RenderToTIEBitmapEx for a TBitmap, so the dest must be 24-bit.
void TIEBitmap::RenderToTBitmapEx(TBitmap* dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                                  int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, int32_t transparency,
                                  TResampleFilter filter, TIERenderOperation op)
{
    std::vector<void*> rows;
    std::vector<int32_t> xm, ym;
    RenderToTBitmap(dest, rows, xm, ym, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, true, false,
                    transparency, filter, true, op);
}
