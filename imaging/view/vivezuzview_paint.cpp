// TVivezUzView: painting through the back buffer. The buffer is rendered
// again only when stale (background, every visible layer, selection shading,
// pixel grid); a paint event otherwise just copies the exposed rectangle.
// What the view draws "on the screen" after that copy (outlines, rubber band,
// the host's canvas drawing, the version text) goes onto a copy of the
// exposed part, drawn over it (DrawScreenOverlays).
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"
#include "platform/gui/WindowPixels.h"

namespace {

int32_t AddSat(int32_t a, int32_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

TRect Intersect(const TRect& a, const TRect& b)
{
    return Rect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom));
}

}  // namespace

void TVivezUzView::SetBackGround(TColor Color)
{
    TIEView::SetBackGround(Color);
    Update();
    ImageChange();
}

void TVivezUzView::BuildBackBufferRows()
{
    FBackBufferRows.resize(static_cast<size_t>(FBackBuffer->Height()));
    for (int32_t y = 0; y < FBackBuffer->Height(); ++y)
        FBackBufferRows[static_cast<size_t>(y)] = static_cast<uint8_t*>(FBackBuffer->ScanLine(y));
}

void TVivezUzView::Paint()
{
    const int32_t cw = GetClientWidth();
    const int32_t ch = GetClientHeight();
    if (!HasParentWindow() || cw <= 0 || ch <= 0)
        return;
    try {
        if (FPaintLock == 0) {
            TRect r = Rect(0, 0, cw, ch);
            if (!FRepaintAll && FScreenPainter) {
                r = FPaintEventRect;
                // A rectangle with a zero right or bottom edge is read as open-ended: it keeps its
                // own top-left corner and runs to the client's width or height.
                if (r.Right == 0 || r.Bottom == 0)
                    r = Rect(r.Left, r.Top, cw, ch);
            }
            PaintRect(r);
        }
    } catch (...) {
        // Painting never lets an exception out.
    }
    // This is cleared whether painting was locked, ran or threw, so the next paint event again
    // uses only its own rectangle.
    FRepaintAll = false;
    // A repaint the selection timer asked for has had its tick already.
    const bool timerRepaint = FScreenPainter && FTimerRepaint;
    FTimerRepaint = false;
    // AniPolyFunc gets a tick from an ordinary repaint. It gets none while a rectangle selection
    // is being moved, and none for a repaint the selection timer asked for, which has already had
    // its tick.
    if (!FMovingRectSelection && !timerRepaint)
        AniPolyFunc(this, false);
    if (OnPaint)
        OnPaint(this);
}

// Three flags drive this. FBackBufferStale means the buffer must be rendered again, FBandOnly
// limits that render to FStaleBand, and FBackBufferBehind means the window shows a newer frame
// than the buffer holds because it was painted directly. A paint either renders straight to the
// window or renders into the buffer and then copies it.
void TVivezUzView::PaintRect(const TRect& R)
{
    if (!HasParentWindow())
        return;
    const int32_t cw = GetClientWidth();
    const int32_t ch = GetClientHeight();
    // A change of client size reallocates the buffer. The row cache is rebuilt, the whole buffer
    // becomes stale, and neither a pending band nor a directly painted frame still describes it.
    if (FBackBuffer->Width() != cw || FBackBuffer->Height() != ch) {
        FBackBuffer->SetWidth(cw);
        FBackBuffer->SetHeight(ch);
        BuildBackBufferRows();
        FBackBufferStale = true;
        FBandOnly = false;
        FBackBufferBehind = false;
    }
    // The area keeps R's origin but its width and height are capped at the client's. For example,
    // R = (10,10,500,500) in a 300-wide client gives right 310, and BlitBackBuffer later clips
    // that to the buffer width.
    const TRect area = Rect(R.Left, R.Top, R.Left + std::min(R.Width(), cw), R.Top + std::min(R.Height(), ch));
    if (FScreenPainter) {
        // Inside a paint event a frame to render goes straight to the window
        // when it can: one pass instead of the back buffer and its copy.
        const bool stale = FBackBufferStale;
        bool whole = false;
        // Direct painting is tried for a whole stale frame, or for a current buffer that is
        // already behind. A band-only update goes through the buffer, because only that band is
        // rendered again there.
        if (((stale && !FBandOnly) || (!stale && FBackBufferBehind)) && PaintToScreen(*FScreenPainter, area, whole)) {
            // FScreenCurrent records whether the direct pass covered the whole client;
            // ScrollScreen refuses to scroll window pixels unless it did.
            if (stale)
                FScreenCurrent = whole;
            FBackBufferStale = false;
            // After a direct paint the buffer holds an older frame. Marking it behind makes
            // EnsureBackBuffer, or a PaintRect outside a paint event, render it in full before it
            // is used.
            FBackBufferBehind = true;
            FScreenScrollPending = false;
            return;
        }
    } else if (FBackBufferBehind && !FBackBufferStale) {
        return;  // the window shows the current frame; the back buffer waits until it is read
    }
    // full remembers that the buffer held an old frame everywhere. In that case it is rendered
    // whole (null update rectangle) rather than only R.
    const bool full = FBackBufferBehind;
    if (FBackBufferBehind) {
        FBackBufferBehind = false;
        FBackBufferStale = true;
        FBandOnly = false;
    }
    if (FBackBufferStale) {
        // The update rectangle is the stale band when only the band changed, nothing (meaning the
        // whole buffer) after a direct frame, and R otherwise.
        PaintToEx(FBackBuffer.get(), &FBackBufferRows, FBandOnly ? &FStaleBand : full ? nullptr : &R);
        FBandOnly = false;
        if (OnDrawBackBuffer)
            OnDrawBackBuffer(this);
        FBackBufferStale = false;
    }
    // Every path that did not paint directly ends with this copy, whether or not the buffer was
    // just rendered.
    BlitBackBuffer(area);
}

TBitmap* TVivezUzView::BackBuffer() const
{
    // Rendering changes the view's state, so the const accessor casts away const to bring the
    // buffer up to date first.
    auto* self = const_cast<TVivezUzView*>(this);
    try {
        self->EnsureBackBuffer();
    } catch (...) {
        // What was rendered stays.
    }
    return FBackBuffer.get();
}

void TVivezUzView::EnsureBackBuffer()
{
    // There is work only when the window holds a frame the buffer lacks. A second call before the
    // next direct paint does nothing.
    if (!FBackBufferBehind || !FBackBuffer)
        return;
    FBackBufferBehind = false;
    // The render is whole (no update rectangle) and is followed by OnDrawBackBuffer, as in
    // PaintRect, so readers see the same content either way.
    PaintToEx(FBackBuffer.get(), &FBackBufferRows, nullptr);
    if (OnDrawBackBuffer)
        OnDrawBackBuffer(this);
}

bool TVivezUzView::DirectPaintable()
{
    // A direct pass draws layer pixels only. Any hook, on-screen overlay, grid, rubber band or
    // paint lock needs the buffer route.
    if (OnDrawBackBuffer || OnDrawCanvas || FDrawVersion || FPolyDrawing || FDisplayGrid || FPaintLock > 0 ||
        DrawsOverImage())
        return false;
    if (OutlinesShown())
        return false;
    // A visible selection polygon drawn filled or with its outside marked is shaded by
    // PaintSelection, which the direct pass never runs.
    if (FVisibleSelection && FSelectionMask && FCurrentLayer && FSelectionPolygon != 0 &&
        (FSelectionOptions & (IESelOpt(iesoFilled) | IESelOpt(iesoMarkOuter))))
        for (const auto& p : FAnimPolys)
            if (p->Handle == FSelectionPolygon && p->Visible)
                return false;
    if (!FIEBitmap || FIEBitmap->GetWidth() == 0 || FIEBitmap->GetHeight() == 0)
        return false;
    // An alpha channel whose size differs from the image makes PaintToEx draw nothing, so the
    // direct path refuses the same case.
    if (FIEBitmap->GetHasAlphaChannel()) {
        TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
        if (alpha->GetWidth() != FIEBitmap->GetWidth() || alpha->GetHeight() != FIEBitmap->GetHeight())
            return false;
    }
    const int32_t cw = FBackBuffer->Width(), ch = FBackBuffer->Height();
    bool first = true;
    for (int32_t i = 0; i < GetLayersCount(); ++i) {
        TIELayer* layer = FLayers[static_cast<size_t>(i)].get();
        // A zero FExtX or FExtY skips every layer, matching the loop in PaintToEx.
        if (!LayerDrawn(layer) || FExtX == 0 || FExtY == 0)
            continue;
        TIEBitmap* b = layer->Bitmap;
        if (first) {
            // The first layer drawn is the image through the view's geometry
            // and covers every pixel with its own, opaque and as it is.
            const bool own = !FLayersSync && (i != 0 || layer->Width != 0 || layer->Height != 0 ||
                                              layer->PosX != 0 || layer->PosY != 0);
            // An offset of one pixel or more, or an extent short of the client, would leave
            // background showing, and the direct pass never draws background. A layer counts as
            // opaque only at Transparency 255.
            if (own || FOffX >= 1 || FOffY >= 1 || FExtX < cw || FExtY < ch || layer->Transparency <= 254 ||
                layer->Operation != ielNormal)
                return false;
            // An alpha channel in use (not Full) would let the background through.
            if (FEnableAlphaChannel && b->GetHasAlphaChannel() && !b->GetAlphaChannel()->Full)
                return false;
        }
        first = false;
        TIELayer* mask = i + 1 < GetLayersCount() ? FLayers[static_cast<size_t>(i) + 1].get() : nullptr;
        // A non-empty mask layer directly above needs ApplyMaskLayer, which only DrawLayer
        // performs.
        if (mask && mask->IsMask && !layer->IsMask && mask->Bitmap && !mask->Bitmap->IsEmpty())
            return false;
        if (layer->Magnify.Enabled || (layer->DrawOuter && layer == FCurrentLayer))
            return false;
        if (layer->VisibleBox) {
            const bool current = layer == FCurrentLayer;
            const bool move = FMouseInteract & IEMouseBit(miMoveLayers);
            const bool resize = FMouseInteract & IEMouseBit(miResizeLayers);
            // This is the same test DrawLayer uses to decide whether a layer box is drawn.
            if (current ? (move || resize) : FLayersDrawBox)
                return false;
        }
        // The band renderer always passes rfNone, so any layer that would be resampled with a
        // filter is refused.
        if (LayerFilter(layer) != rfNone)
            return false;
    }
    // If first is still set, no layer is drawn at all, and the background alone goes through the
    // buffer.
    return !first;
}

bool TVivezUzView::PaintToScreen(QPainter& Painter, const TRect& R, bool& Whole)
{
    Whole = false;
    TWindowPixels px;
    // Only a non-empty 24-bit buffer has the row layout that the band renderer and the
    // 24-to-32-bit conversion assume.
    if (!FBackBuffer || FBackBuffer->PixelFormat() != pf24bit || FBackBuffer->Empty() ||
        !PainterWindowPixels(Painter, QRect(R.Left, R.Top, std::max(R.Width(), 0), std::max(R.Height(), 0)), px))
        return false;
    // Only the window itself: a grab or any other device takes the back buffer.
    if (!IsWidgetWindow(*viewport(), px))
        return false;
    const QRegion& region = px.Region;
    const int dx = px.DX, dy = px.DY;
    // These are the same geometry steps PaintToEx runs first, so DirectPaintable and PlaceLayer
    // read current offsets, extents and coordinate tables.
    DoLayersSync();
    CalcPaintCoords();
    CreateCoordConvLUT();
    if (!DirectPaintable())
        return false;
    TBitmap* bb = FBackBuffer.get();
    const int32_t cw = bb->Width(), ch = bb->Height();
    // Every layer placed once for the whole paint.
    struct TPlaced {
        TIELayer* Layer;
        TLayerPlace P;
        std::vector<int32_t> XMap, YMap;
        bool Solid;
    };
    std::vector<TPlaced> placed;
    for (int32_t i = 0; i < GetLayersCount(); ++i) {
        TIELayer* layer = FLayers[static_cast<size_t>(i)].get();
        if (!LayerDrawn(layer))
            continue;
        // Only the first placed layer may treat the background as solid, as in PaintToEx.
        TPlaced t{layer, {}, {}, {}, placed.empty() && FBackgroundStyle == iebsSolid};
        t.P = PlaceLayer(i, bb, t.XMap, t.YMap);
        placed.push_back(std::move(t));
    }
    uint8_t* bits = px.Bits;
    const ptrdiff_t stride = px.Stride;
    const QRect client(0, 0, cw, ch);
    // Whole is true when the client, moved into window coordinates by DX and DY, has nothing left
    // after the painted region is taken away. For example, a region covering only the top half
    // gives false.
    Whole = QRegion(client.translated(dx, dy)).subtracted(region).isEmpty();
    // A single plain layer is copied without the renderer. If PaintPlainLayer declines, the band
    // path below runs instead.
    if (placed.size() == 1 && PaintPlainLayer(placed[0].Layer, placed[0].P, placed[0].XMap, placed[0].YMap, bits,
                                              stride, region, dx, dy))
        return true;
    // Bands of rows small enough to stay in the cache between the render
    // and the conversion into the window. Rows outside the band keep the
    // back buffer's addresses; the render's update rectangle never reaches them.
    constexpr int32_t BandRows = 16;
    const size_t rowLen = static_cast<size_t>(bb->RowLen());
    // The scratch holds BandRows rows of the buffer's row length (bytes per row), reused from one
    // band to the next.
    FBandScratch.resize(rowLen * BandRows);
    // FBandRows starts as the buffer's own row table. For each band, its rows are pointed at the
    // scratch and put back after conversion, so the table is whole everywhere else.
    FBandRows.assign(FBackBufferRows.begin(), FBackBufferRows.end());
    // A row table that does not match the buffer height sends the paint back to the buffer path.
    if (FBandRows.size() != static_cast<size_t>(ch))
        return false;
    TIEBitmap target;  // the back buffer's geometry for the renderer, wrapped once for every band
    target.EncapsulateTBitmap(bb, false);
    for (const QRect& d : region) {
        // Each region rectangle is moved into client coordinates and clipped to the client.
        const QRect c = d.translated(-dx, -dy) & client;
        if (c.isEmpty())
            continue;
        // For c.top() 5 and c.bottom() 40, the bands are rows 5–20, 21–36 and 37–40; the last band
        // is shorter.
        for (int32_t y0 = c.top(); y0 <= c.bottom(); y0 += BandRows) {
            const int32_t y1 = std::min(y0 + BandRows - 1, c.bottom());
            for (int32_t y = y0; y <= y1; ++y)
                FBandRows[static_cast<size_t>(y)] = FBandScratch.data() + rowLen * size_t(y - y0);
            const TRect band = Rect(c.left(), y0, c.right(), y1);  // inclusive, as the renderer takes it
            for (TPlaced& t : placed) {
                const TLayerPlace& p = t.P;
                // Layers are rendered into the band in stack order, so each blends over those
                // below it.
                if (p.DW > 0 && p.DH > 0 && p.SW > 0 && p.SH > 0)
                    t.Layer->Bitmap->RenderToTIEBitmap(&target, FBandRows, t.XMap, t.YMap, &band, p.X, p.Y, p.DW, p.DH,
                                                       p.SX, p.SY, p.SW, p.SH, FEnableAlphaChannel, t.Solid,
                                                       t.Layer->Transparency, rfNone, true, t.Layer->Operation);
            }
            for (int32_t y = y0; y <= y1; ++y) {
                // The source is scratch row y − y0, advanced by three bytes per pixel to the
                // region's left column. The destination is the window row y + DY at four bytes per
                // pixel.
                const uint8_t* src = FBandScratch.data() + rowLen * size_t(y - y0) + 3 * size_t(c.left());
                IEOpaqueRow24To32(src, reinterpret_cast<uint32_t*>(bits + stride * (y + dy)) + (c.left() + dx),
                                  c.width());
                // The buffer's row is restored at once, so the next band or region rectangle
                // starts from an intact table.
                FBandRows[static_cast<size_t>(y)] = FBackBufferRows[static_cast<size_t>(y)];
            }
        }
    }
    return true;
}

bool TVivezUzView::PaintPlainLayer(TIELayer* Layer, const TLayerPlace& P, const std::vector<int32_t>& XMap,
                                   const std::vector<int32_t>& YMap, uint8_t* Bits, ptrdiff_t Stride,
                                   const QRegion& Region, int DX, int DY)
{
    // An opaque 24-bit layer drawn as it is through the view's own maps:
    // each window pixel is the source pixel its maps name, as the renderer
    // draws it, written as a 32-bit word at once.
    TIEBitmap* b = Layer->Bitmap;
    const bool alphaUsed = FEnableAlphaChannel && b->GetHasAlphaChannel() && !b->GetAlphaChannel()->Full;
    // Only an opaque, unblended, unadjusted 24-bit layer with non-empty maps and sizes qualifies.
    // Anything else needs the renderer.
    if (b->GetPixelFormat() != ie24RGB || alphaUsed || Layer->Transparency < 255 || Layer->Operation != ielNormal ||
        b->GetEnableChannelOffset() || b->Contrast != 0 || XMap.empty() || YMap.empty() || P.DW <= 0 || P.DH <= 0 ||
        P.SW <= 0 || P.SH <= 0)
        return false;
    const int32_t sw = b->GetWidth(), sh = b->GetHeight();
    // The maps must have exactly one entry per destination column and row, because they are
    // indexed from the placed X and Y.
    if (XMap.size() != size_t(P.DW) || YMap.size() != size_t(P.DH))
        return false;
    // Whole-map reductions rather than early exits: the compiler vectorises them.
    auto inside = [](const std::vector<int32_t>& map, int32_t size) {
        // This finds the lowest and highest entries over the whole map. For example, XMap {3,4,5}
        // against a 5-pixel-wide source fails, since 5 is not below 5.
        int32_t lo = map[0], hi = map[0];
        for (int32_t v : map) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return lo >= 0 && hi < size;
    };
    if (!inside(XMap, sw) || !inside(YMap, sh))
        return false;
    // The renderer's 1:1 copy takes columns from the source rectangle's origin.
    const bool oneToOne = P.DW == P.SW && P.DH == P.SH;
    if (oneToOne) {
        int32_t differ = 0;
        for (int32_t i = 0; i < P.DW; ++i)
            differ |= (XMap[size_t(i)] - i) ^ P.SX;
        if (differ != 0)
            return false;
    }
    TIEAccessScope readOnly(b, iedRead);
    // Only the layer's destination rectangle is written. DirectPaintable has already required the
    // first layer to cover the whole client.
    const QRect drawn(P.X, P.Y, P.DW, P.DH);
    for (const QRect& d : Region) {
        const QRect c = d.translated(-DX, -DY) & drawn;
        if (c.isEmpty())
            continue;
        // i0 is the map index of this rectangle's left column.
        const int32_t i0 = c.left() - P.X, n = c.width();
        const uint32_t* previous = nullptr;
        int32_t previousRow = -1;
        for (int32_t y = c.top(); y <= c.bottom(); ++y) {
            const int32_t sy = YMap[size_t(y - P.Y)];
            auto* dst = reinterpret_cast<uint32_t*>(Bits + Stride * (y + DY)) + (c.left() + DX);
            // When zoomed in, consecutive window rows can name the same source row. For example,
            // at 300% three rows share one: the first is converted and the next two are copied
            // from it. previous restarts for each region rectangle.
            if (sy == previousRow) {
                std::memcpy(dst, previous, size_t(n) * 4);
                continue;
            }
            const auto* src = static_cast<const uint8_t*>(b->GetScanLine(sy));
            // The 1:1 case copies a contiguous source run starting at XMap[i0]. Otherwise each
            // column gathers the source pixel its map entry names.
            if (oneToOne)
                IEOpaqueRow24To32(src + 3 * size_t(XMap[size_t(i0)]), dst, n);
            else
                IEOpaqueGather24To32(src, sw, XMap.data() + i0, dst, n);
            previous = dst;
            previousRow = sy;
        }
    }
    return true;
}

bool TVivezUzView::ScrollScreen(int32_t DX, int32_t DY)
{
    // The window must show a whole, current, directly painted frame, and no earlier scroll may
    // still be waiting for its paint, which a direct paint in PaintRect clears. A false return
    // leaves the caller to repaint by other means.
    if (FBackBufferStale || !FBackBufferBehind || !FScreenCurrent || FScreenScrollPending)
        return false;
    if (!ScrollIsTranslation(DX, DY) || !viewport()->isVisible() || !viewport()->updatesEnabled())
        return false;
    // A client size that differs from the buffer means the window pixels no longer match the
    // current geometry.
    if (FBackBuffer->Width() != GetClientWidth() || FBackBuffer->Height() != GetClientHeight())
        return false;
    // Qt moves the pixels and asks for a paint of what scrolled in (the
    // rectangle form leaves any child widgets where they are).
    FScreenScrollPending = true;
    viewport()->scroll(DX, DY, viewport()->rect());
    return true;
}

void TVivezUzView::BlitBackBuffer(const TRect& R)
{
    if (!FBackBuffer || FBackBuffer->Empty())
        return;
    const int32_t x = std::max(R.Left, 0);
    const int32_t y = std::max(R.Top, 0);
    // The copy is clipped to the buffer. For example, R = (−5,0,100,50) with an 80-pixel-wide
    // buffer gives x = 0 and w = 80.
    const int32_t w = std::min(R.Right, FBackBuffer->Width()) - x;
    const int32_t h = std::min(R.Bottom, FBackBuffer->Height()) - y;
    if (w <= 0 || h <= 0)
        return;
    if (!FScreenPainter) {
        // Outside a paint event, the copy waits for the paint event Qt schedules for this
        // rectangle.
        viewport()->update(QRect(x, y, w, h));
        return;
    }
    if (IEBlitToScreenImage(*FScreenPainter, *FBackBuffer, QRect(x, y, w, h)))
        return;
    // The back buffer's rows are top-down, blue first.
    const QImage image(static_cast<const uchar*>(FBackBuffer->ScanLine(0)), FBackBuffer->Width(),
                       FBackBuffer->Height(), FBackBuffer->RowLen(), QImage::Format_BGR888);
    FScreenPainter->drawImage(QPoint(x, y), image, QRect(x, y, w, h));
}

TResampleFilter TVivezUzView::LayerFilter(const TIELayer* Layer) const
{
    // No filter is used while delayed filtering is counted up, or when the layer has no own size
    // and both zooms are 100, where bitmap and screen pixels map one to one.
    if (FFilterDelayCount >= 1 || (Layer->Width == 0 && Layer->Height == 0 && FZoomX == 100 && FZoomY == 100))
        return rfNone;
    // Otherwise the layer's own filter applies if it asks for one, and the view's zoom filter if
    // not.
    return Layer->UseResampleFilter ? Layer->ResampleFilter : FZoomFilter;
}

void TVivezUzView::PaintToEx(TBitmap* ABitmap, std::vector<uint8_t*>* ScanLines, const TRect* UpdRect)
{
    DoLayersSync();
    CalcPaintCoords();
    CreateCoordConvLUT();
    // Nothing is drawn unless the target is 24-bit and the image has a size; the geometry above is
    // refreshed in either case.
    if (!ABitmap || ABitmap->PixelFormat() != pf24bit || !FIEBitmap || FIEBitmap->GetWidth() == 0 ||
        FIEBitmap->GetHeight() == 0)
        return;
    if (FIEBitmap->GetHasAlphaChannel()) {
        TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
        if (alpha->GetWidth() != FIEBitmap->GetWidth() || alpha->GetHeight() != FIEBitmap->GetHeight())
            return;
    }
    // The renderer's row table: the caller's rows when they belong to ABitmap.
    std::vector<void*> rows;
    // The caller's row table is used only when it has one entry per row and starts at ABitmap's
    // first scan line. Otherwise rows stays empty.
    if (ScanLines && ScanLines->size() == static_cast<size_t>(ABitmap->Height()) &&
        (ScanLines->empty() || (*ScanLines)[0] == ABitmap->ScanLine(0)))
        rows.assign(ScanLines->begin(), ScanLines->end());
    bool first = true;
    for (int32_t i = 0; i < GetLayersCount(); ++i) {
        TIELayer* layer = FLayers[static_cast<size_t>(i)].get();
        if (!LayerDrawn(layer) || FExtX == 0 || FExtY == 0)
            continue;
        // The background goes in just before the first drawn layer, so the layers blend over it.
        // If no layer is drawn, it goes in after the loop.
        if (first)
            DrawBackgroundBefore(ABitmap, UpdRect, layer);
        DrawLayer(i, ABitmap, rows, UpdRect, first && FBackgroundStyle == iebsSolid);
        first = false;
    }
    if (first)
        DrawBackgroundBefore(ABitmap, UpdRect, nullptr);
    // Selection shading and the grid go over everything, on the whole bitmap regardless of
    // UpdRect.
    PaintSelection(ABitmap);
    PaintGrid(ABitmap);
}

void TVivezUzView::DrawBackgroundBefore(TBitmap* ABitmap, const TRect* UpdRect, TIELayer* FirstLayer)
{
    // When the first layer starts at the origin, covers the bitmap and is fully opaque, the
    // background is drawn only if a shown alpha channel could reveal it.
    if (FirstLayer && FOffX < 1 && FOffY < 1 && FExtX >= ABitmap->Width() && FExtY >= ABitmap->Height() &&
        FirstLayer->Transparency > 254) {
        TIEBitmap* b = FirstLayer->Bitmap;
        const bool alphaShown = FEnableAlphaChannel && b->GetHasAlphaChannel() && !b->GetAlphaChannel()->Full;
        if (!alphaShown)
            return;  // the image covers everything
    }
    TCanvas* canvas = ABitmap->Canvas();
    // For example, UpdRect (10,10,19,19) clips drawing to a 10 by 10 pixel square.
    if (UpdRect) {
        // The update rectangle's right and bottom are part of it.
        const TRegion clip = TRegion::FromRect(UpdRect->Left, UpdRect->Top, UpdRect->Right + 1, UpdRect->Bottom + 1);
        canvas->SetClipRegion(&clip);
    }
    bool handled = false;
    // A host handler that sets handled replaces the library background entirely.
    if (OnDrawBackground)
        OnDrawBackground(this, canvas, Rect(0, 0, ABitmap->Width(), ABitmap->Height()), handled);
    if (!handled)
        IEDrawBackground(false, canvas, ABitmap, FBackgroundStyle, Background(), 0, 0, ABitmap->Width(),
                         ABitmap->Height(), FOffX, FOffY, FOffX + FExtX, FOffY + FExtY, FChessboardSize,
                         FChessboardBrushStyle, FGradientEndColor, FWallPaper.get(), FWallPaperStyle);
    // The clip is removed so later drawing on the same canvas is not limited to the update
    // rectangle.
    canvas->SetClipRegion(nullptr);
}

// The alpha a layer is drawn with under the mask layer just above it: its
// own alpha, cut to 0 wherever the mask (placed by its own geometry) is dark
// or absent.
void TVivezUzView::ApplyMaskLayer(TIELayer* Layer, TIELayer* Mask, TIEBitmap& Saved, bool& HadAlpha)
{
    // The mask bitmap is converted in place to 8-bit grey without alpha; that conversion stays
    // after the paint.
    TIEBitmap* mb = Mask->Bitmap;
    if (mb->GetPixelFormat() != ie8g) {
        mb->RemoveAlphaChannel();
        mb->ConvertToPixelFormat(ie8g);
    }
    TIEBitmap* b = Layer->Bitmap;
    // HadAlpha is read before GetAlphaChannel is called, so DrawLayer knows whether to restore
    // Saved afterwards or remove the channel.
    HadAlpha = b->GetHasAlphaChannel();
    TIEBitmap* alpha = b->GetAlphaChannel();
    Saved.Assign(alpha);
    const int32_t w = b->GetWidth(), h = b->GetHeight();
    const int32_t mw = mb->GetWidth(), mh = mb->GetHeight();
    // sx and sy are the layer's shown size per bitmap pixel; for example, a 100-pixel bitmap shown
    // 200 wide gives sx 2. msx and msy are the same ratios for the mask.
    const double sx = w > 0 ? double(Layer->GetWidth()) / w : 1, sy = h > 0 ? double(Layer->GetHeight()) / h : 1;
    const double msx = mw > 0 ? double(Mask->GetWidth()) / mw : 1, msy = mh > 0 ? double(Mask->GetHeight()) / mh : 1;
    std::vector<int32_t> mxs(static_cast<size_t>(std::max(w, 0)));
    // Mask columns do not depend on y, so they are computed once. For example, layer PosX 10, sx
    // 1, mask PosX 0 and msx 2 send column 4 to mask column round(14/2) = 7.
    for (int32_t x = 0; x < w; ++x)
        mxs[static_cast<size_t>(x)] = msx > 0 ? Round32((Layer->PosX + x * sx - Mask->PosX) / msx) : -1;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t my = msy > 0 ? Round32((Layer->PosY + y * sy - Mask->PosY) / msy) : -1;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t mx = mxs[static_cast<size_t>(x)];
            // Outside the mask, pixels count as 0, so the layer is hidden there. Inside it, the
            // result is the smaller of the saved alpha and the mask.
            const uint8_t m = mx >= 0 && mx < mw && my >= 0 && my < mh ? mb->GetPixels_ie8(mx, my) : 0;
            alpha->SetPixels_ie8(x, y, std::min(Saved.GetPixels_ie8(x, y), m));
        }
    }
    // Marking the channel not Full makes the alpha-in-use tests elsewhere apply it.
    alpha->Full = false;
}

void TVivezUzView::DrawLayer(int32_t Index, TBitmap* ABitmap, std::vector<void*>& Rows, const TRect* UpdRect,
                             bool SolidBackground)
{
    TIELayer* layer = FLayers[static_cast<size_t>(Index)].get();
    TIELayer* mask = Index + 1 < GetLayersCount() ? FLayers[static_cast<size_t>(Index) + 1].get() : nullptr;
    // The next layer acts as a mask only when it is flagged as a mask, this layer is not, and the
    // mask has pixels.
    if (mask && (!mask->IsMask || layer->IsMask || !mask->Bitmap || mask->Bitmap->IsEmpty()))
        mask = nullptr;
    TIEBitmap savedAlpha;
    bool hadAlpha = false;
    if (mask)
        ApplyMaskLayer(layer, mask, savedAlpha, hadAlpha);

    TIEBitmap* b = layer->Bitmap;
    // FRenderXMap and FRenderYMap are members refilled by PlaceLayer for each layer in turn.
    const TLayerPlace p = PlaceLayer(Index, ABitmap, FRenderXMap, FRenderYMap);
    if (p.DW > 0 && p.DH > 0 && p.SW > 0 && p.SH > 0)
        b->RenderToTBitmap(ABitmap, Rows, FRenderXMap, FRenderYMap, UpdRect, p.X, p.Y, p.DW, p.DH, p.SX, p.SY, p.SW,
                           p.SH, FEnableAlphaChannel, SolidBackground, layer->Transparency, LayerFilter(layer), true,
                           layer->Operation);

    if (mask) {
        // The saved alpha is copied back over the masked one. A layer that had no alpha before
        // loses the channel masking gave it.
        if (hadAlpha) {
            TIEBitmap* alpha = b->GetAlphaChannel();
            savedAlpha.CopyRectTo(alpha, 0, 0, 0, 0, savedAlpha.GetWidth(), savedAlpha.GetHeight());
            alpha->Full = savedAlpha.Full;
        } else {
            b->RemoveAlphaChannel();
        }
    }

    if (layer->VisibleBox) {
        const bool current = layer == FCurrentLayer;
        const bool move = FMouseInteract & IEMouseBit(miMoveLayers);
        const bool resize = FMouseInteract & IEMouseBit(miResizeLayers);
        // The current layer gets its box only while moving or resizing layers is enabled; other
        // layers get one whenever FLayersDrawBox is set. Grips go only on the current, unlocked
        // layer while resizing is enabled.
        if (current ? (move || resize) : FLayersDrawBox)
            DrawLayerBox(ABitmap, Index);
        if (current && resize && !layer->Locked)
            DrawLayerGrips(ABitmap, Index);
    }
    // The outer area is shaded only around the current layer.
    if (layer->DrawOuter && layer == FCurrentLayer)
        DrawLayerOuter(ABitmap, layer);
}

bool TVivezUzView::LayerDrawn(const TIELayer* Layer) const
{
    TIEBitmap* b = Layer->Bitmap;
    // A layer is drawn only if it is visible and has a bitmap with at least one side of
    // MinLayerSize or more.
    return Layer->Visible && b && (b->GetWidth() >= MinLayerSize || b->GetHeight() >= MinLayerSize);
}

TVivezUzView::TLayerPlace TVivezUzView::PlaceLayer(int32_t Index, TBitmap* ABitmap, std::vector<int32_t>& XMap,
                                                   std::vector<int32_t>& YMap)
{
    TIELayer* layer = FLayers[static_cast<size_t>(Index)].get();
    TIEBitmap* b = layer->Bitmap;
    // Layer 0 with no own size or position, or any layer while layers are synced, follows the
    // view's geometry. Other layers are placed by their own position and size.
    const bool own = !FLayersSync && (Index != 0 || layer->Width != 0 || layer->Height != 0 || layer->PosX != 0 ||
                                      layer->PosY != 0);
    TLayerPlace p;
    if (!own) {
        p.X = FOffX;
        p.Y = FOffY;
        p.DW = FExtX;
        p.DH = FExtY;
        p.SX = FSrcX;
        p.SY = FSrcY;
        p.SW = FSrcW;
        p.SH = FSrcH;
        // ClientAreaBox takes the view's image rectangle, which DrawLayerBox, DrawLayerOuter and
        // CropLayer read later.
        layer->ClientAreaBox = Rect(FOffX, FOffY, FOffX + FExtX, FOffY + FExtY);
    } else {
        // A magnifier layer (never layer 0) refills its bitmap from what lies beneath before it is
        // placed.
        if (Index > 0 && layer->Magnify.Enabled && layer->Magnify.Rate >= 1)
            DrawMagnifier(layer, ABitmap);
        const int32_t w = layer->GetWidth(), h = layer->GetHeight();
        p.X = XBmp2Scr(layer->PosX);
        p.Y = YBmp2Scr(layer->PosY);
        // The width comes from converting the far edge, so rounding agrees with the edge
        // conversions elsewhere. AddSat keeps PosX + w from wrapping.
        p.DW = XBmp2Scr(AddSat(layer->PosX, w)) - p.X;
        p.DH = YBmp2Scr(AddSat(layer->PosY, h)) - p.Y;
        p.SW = b->GetWidth();
        p.SH = b->GetHeight();
        layer->ClientAreaBox = Rect(p.X, p.Y, AddSat(p.X, p.DW), AddSat(p.Y, p.DH));
        if (layer->Cropped)
            CropLayer(layer, p.X, p.Y, p.DW, p.DH, p.SX, p.SY, p.SW, p.SH);
    }
    // Drawn through the view's geometry, the pixels follow the view's own
    // screen-to-bitmap tables, so what is shown and what the coordinate
    // conversions say agree pixel for pixel.
    XMap.clear();
    YMap.clear();
    // Own-geometry layers leave both maps empty, which PaintPlainLayer declines.
    if (!own && p.DW > 0 && p.DH > 0 && p.SW > 0 && p.SH > 0) {
        // The spans start at the view's offset, where the tables' windows
        // start: a span the window covers is a copy of it.
        const auto fill = [](std::vector<int32_t>& map, int32_t n, const std::vector<int32_t>& table, int32_t start,
                             int32_t len, auto&& point) {
            map.resize(static_cast<size_t>(n));
            // The precomputed table is copied when it exists and is long enough; for example, DW
            // 800 with FS2BXLen 1024 copies 800 entries from FS2BXStart. Otherwise each position
            // is converted one at a time.
            if (!table.empty() && n <= len)
                std::copy_n(table.begin() + start, n, map.begin());
            else
                for (int32_t i = 0; i < n; ++i)
                    map[static_cast<size_t>(i)] = point(i);
        };
        fill(XMap, p.DW, FS2BX, FS2BXStart, FS2BXLen, [&](int32_t i) { return XScr2Bmp(p.X + i); });
        fill(YMap, p.DH, FS2BY, FS2BYStart, FS2BYLen, [&](int32_t i) { return YScr2Bmp(p.Y + i); });
    }
    // The placement is stored on the layer as well as returned.
    layer->DrawDstX = p.X;
    layer->DrawDstY = p.Y;
    layer->DrawDstW = p.DW;
    layer->DrawDstH = p.DH;
    layer->DrawSrcX = p.SX;
    layer->DrawSrcY = p.SY;
    layer->DrawSrcW = p.SW;
    layer->DrawSrcH = p.SH;
    return p;
}

void TVivezUzView::CropLayer(TIELayer* Layer, int32_t& X, int32_t& Y, int32_t& DW, int32_t& DH, int32_t& SX,
                             int32_t& SY, int32_t& SW, int32_t& SH)
{
    TIEBitmap* b = Layer->Bitmap;
    const int32_t w = Layer->GetWidth(), h = Layer->GetHeight();
    const int32_t boxW = Layer->ClientAreaBox.Width(), boxH = Layer->ClientAreaBox.Height();
    // A layer starting left of the image origin has its hidden part skipped in the source. Its
    // destination then starts at the image's x 0.
    if (XScr2Bmp(X) < 0 && w > 0) {
        // For example, a bitmap 200 wide shown 100 wide at PosX −10 gives SX = −trunc(2 × −10) =
        // 20 source pixels skipped, and SW shrinks by 20.
        SX = -Trunc32(double(b->GetWidth()) / w * Layer->PosX);
        SW -= SX;
        X = XBmp2Scr(0);
        DW = XBmp2Scr(AddSat(Layer->PosX, w)) - X;
    }
    if (YScr2Bmp(Y) < 0 && h > 0) {
        SY = -Trunc32(double(b->GetHeight()) / h * Layer->PosY);
        SH -= SY;
        Y = YBmp2Scr(0);
        DH = YBmp2Scr(AddSat(Layer->PosY, h)) - Y;
    }
    // The right and bottom limits are layer 0's bitmap size.
    const int32_t w0 = FLayers[0]->Bitmap ? FLayers[0]->Bitmap->GetWidth() : 0;
    const int32_t h0 = FLayers[0]->Bitmap ? FLayers[0]->Bitmap->GetHeight() : 0;
    if (w0 < XScr2Bmp(AddSat(X, DW)) && boxW > 0) {
        DW = XBmp2Scr(w0) - X;
        // The source width is scaled by the bitmap width over the on-screen box width.
        SW = Trunc32(double(b->GetWidth()) / boxW * DW);
    }
    if (h0 < YScr2Bmp(AddSat(Y, DH)) && boxH > 0) {
        DH = YBmp2Scr(h0) - Y;
        SH = Trunc32(double(b->GetHeight()) / boxH * DH);
    }
}

void TVivezUzView::DrawMagnifier(TIELayer* Layer, TBitmap* ABitmap)
{
    TIEBitmap* b = Layer->Bitmap;
    // The bitmap follows the layer's size, except while a grip resize is in progress.
    if (FResizingLayerGrip == 0 && Layer->Width > 0 && Layer->Height > 0 &&
        (b->GetWidth() != Layer->Width || b->GetHeight() != Layer->Height)) {
        b->Allocate(Layer->Width, Layer->Height, b->GetPixelFormat() == ienull ? ie24RGB : b->GetPixelFormat());
        b->Fill(0);
    }
    const int32_t bw = b->GetWidth(), bh = b->GetHeight();
    if (bw <= 0 || bh <= 0)
        return;
    const double rate = Layer->Magnify.Rate;
    // mw is the screen width of the area being magnified, centred on the layer. For example, a
    // 200-pixel layer at rate 4 with FZoomXF 1 covers 50 screen pixels.
    const int32_t mw = Trunc32(bw / (rate / FZoomXF));
    const int32_t mh = Trunc32(bh / (rate / FZoomYF));
    const int32_t cx = AddSat(XBmp2Scr(Layer->PosX), Trunc32(bw * FZoomXF / 2));
    const int32_t cy = AddSat(YBmp2Scr(Layer->PosY), Trunc32(bh * FZoomYF / 2));
    const int32_t left = cx - mw / 2, top = cy - mh / 2;
    const int32_t right = AddSat(left, mw), bottom = AddSat(top, mh);
    if (Layer->Magnify.Source == iemBackgroundLayer) {
        if (b->GetPixelFormat() != ie24RGB)
            b->ConvertToPixelFormat(ie24RGB);
        TIEBitmap* b0 = FLayers[0]->Bitmap;
        const int32_t w0 = b0 ? b0->GetWidth() : 0, h0 = b0 ? b0->GetHeight() : 0;
        const int32_t x1 = XScr2Bmp(left), y1 = YScr2Bmp(top), x2 = XScr2Bmp(right), y2 = YScr2Bmp(bottom);
        const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
        // The bitmap is refilled only when the source area lies wholly inside layer 0. Otherwise
        // it keeps its previous content.
        if (b0 && x1 >= 0 && y1 >= 0 && x1 < w0 - w && y1 < h0 - h && w < w0 && h < h0) {
            b->Fill(0);
            b0->RenderToTIEBitmapEx(b, 0, 0, bw, bh, x1, y1, w, h, 255,
                                    Layer->UseResampleFilter ? Layer->ResampleFilter : FZoomFilter, ielNormal);
        }
    } else {
        // What is drawn so far under the magnified area, stretched into the layer.
        TBitmap* vcl = b->GetVclBitmap();
        vcl->Canvas()->CopyMode = cmSrcCopy;
        StretchBlt(vcl->Canvas(), 0, 0, vcl->Width(), vcl->Height(), ABitmap->Canvas(), left, top, mw, mh,
                   cmSrcCopy);
    }
    TIEBitmap* alpha = b->GetAlphaChannel();
    // A rectangular magnifier is fully opaque. An elliptic one is opaque only inside the ellipse.
    if (Layer->Magnify.Style == iemRectangle) {
        alpha->Fill(255);
    } else {
        alpha->Fill(0);
        alpha->Full = false;
        // A 1-bit bitmap with a white ellipse on black marks the inside. Those pixels get alpha
        // 255, and the rest stay 0.
        TBitmap ellipse;
        ellipse.SetPixelFormat(pf1bit);
        ellipse.SetSize(bw, bh);
        TCanvas* c = ellipse.Canvas();
        c->Brush.Color = clBlack;
        c->FillRect(Rect(0, 0, bw, bh));
        c->Brush.Color = clWhite;
        c->Pen.Color = clWhite;
        c->Ellipse(0, 0, bw - 1, bh - 1);
        for (int32_t y = 0; y < bh; ++y)
            for (int32_t x = 0; x < bw; ++x)
                if (ellipse.GetPixelValue(x, y))
                    alpha->SetPixels_ie8(x, y, 255);
    }
}

void TVivezUzView::DrawLayerBox(TBitmap* ABitmap, int32_t Index)
{
    // A host handler replaces the default box entirely.
    if (OnDrawLayerBox) {
        OnDrawLayerBox(this, ABitmap, Index);
        return;
    }
    TCanvas* c = ABitmap->Canvas();
    c->Pen.Style = psDot;
    // The pmNot dotted pen inverts the pixels under it, so the box shows on any content. The pen
    // and brush are restored after it.
    c->Pen.Mode = pmNot;
    c->Pen.Width = 1;
    c->Brush.Style = bsClear;
    c->Rectangle(FLayers[static_cast<size_t>(Index)]->ClientAreaBox);
    c->Pen.Style = psSolid;
    c->Pen.Mode = pmCopy;
    c->Brush.Style = bsSolid;
}

void TVivezUzView::DrawLayerGrips(TBitmap* ABitmap, int32_t Index)
{
    TRect grips[8];
    // The eight grip rectangles are computed once. A host handler, when set, draws each grip
    // instead of the default white square.
    CalcLayerGripCoords(Index, grips);
    TCanvas* c = ABitmap->Canvas();
    for (int32_t g = 0; g < 8; ++g) {
        if (OnDrawLayerGrip) {
            OnDrawLayerGrip(this, ABitmap, Index, g, grips[g]);
            continue;
        }
        c->Pen.Style = psSolid;
        c->Pen.Mode = pmCopy;
        c->Pen.Color = clBlack;
        c->Pen.Width = 1;
        c->Brush.Style = bsSolid;
        c->Brush.Color = clWhite;
        c->Rectangle(grips[g]);
    }
}

void TVivezUzView::DrawLayerOuter(TBitmap* ABitmap, TIELayer* Layer)
{
    const TRect box = Layer->ClientAreaBox;
    const int32_t w = ABitmap->Width();
    // Pixels outside the box are painted grey in a checker pattern: x starts at y & 1, so
    // alternate rows are offset by one. The box's right and bottom count as inside. Bytes are
    // written as three per pixel, which the 24-bit check in PaintToEx guarantees.
    for (int32_t y = 0; y < ABitmap->Height(); ++y) {
        auto* row = static_cast<uint8_t*>(ABitmap->ScanLine(y));
        const bool rowOutside = y < box.Top || y > box.Bottom;
        for (int32_t x = y & 1; x < w; x += 2) {
            if (rowOutside || x < box.Left || x > box.Right)
                std::memset(row + 3 * size_t(x), 97, 3);  // grey (97, 97, 97)
        }
    }
}

void TVivezUzView::PaintGrid(TBitmap* ABitmap)
{
    // The grid is drawn only when either zoom is 400 or more and the image is wider or taller than
    // one pixel.
    if (!FDisplayGrid || (FZoomX < 400 && FZoomY < 400) || !FIEBitmap ||
        (FIEBitmap->GetWidth() <= 1 && FIEBitmap->GetHeight() <= 1))
        return;
    TCanvas* c = ABitmap->Canvas();
    // Inverting lines stay visible on any pixel colour; the pen mode is restored at the end.
    c->Pen.Mode = pmNot;
    c->Pen.Style = psSolid;
    c->Pen.Width = 1;
    const int32_t x1 = XBmp2Scr(FSrcX), x2 = XBmp2Scr(AddSat(FSrcX, FSrcW));
    const int32_t y1 = YBmp2Scr(FSrcY), y2 = YBmp2Scr(AddSat(FSrcY, FSrcH));
    // The counter is 64-bit so it cannot overflow when FSrcY + FSrcH reaches INT32_MAX. Lines run
    // on every pixel edge inclusive, so FSrcH 3 draws four lines.
    for (int64_t row = FSrcY; row <= int64_t(FSrcY) + FSrcH; ++row) {
        const int32_t y = YBmp2Scr(static_cast<int32_t>(row));
        c->MoveTo(x1, y);
        c->LineTo(x2, y);
    }
    for (int64_t col = FSrcX; col <= int64_t(FSrcX) + FSrcW; ++col) {
        const int32_t x = XBmp2Scr(static_cast<int32_t>(col));
        c->MoveTo(x, y1);
        c->LineTo(x, y2);
    }
    c->Pen.Mode = pmCopy;
}

void TVivezUzView::DrawTo(TCanvas* Canvas)
{
    if (!Canvas || !FBackBuffer)
        return;
    // The buffer is brought up to date first, then only the image's rectangle (offset FOffX,
    // FOffY, extent FExtX by FExtY) is copied to the canvas origin.
    EnsureBackBuffer();
    BitBlt(Canvas, 0, 0, FExtX, FExtY, FBackBuffer->Canvas(), FOffX, FOffY, cmSrcCopy);
}

void TVivezUzView::DrawBackgroundToCanvas(TCanvas* Canvas)
{
    // The background fills the whole control, with no buffer and an all-zero image rectangle.
    IEDrawBackground(false, Canvas, nullptr, FBackgroundStyle, Background(), 0, 0, Width(), Height(), 0, 0, 0, 0,
                     FChessboardSize, FChessboardBrushStyle, FGradientEndColor, FWallPaper.get(), FWallPaperStyle);
}

void TVivezUzView::RepaintBitmapArea(int32_t x, int32_t y, int32_t r)
{
    const int32_t sx = XBmp2Scr(x), sy = YBmp2Scr(y);
    // e is the repaint radius in screen pixels. If Zoom() returns 200 and r is 2, e is 6, and the
    // rectangle runs from sx − 6 to sx + 7, a 13-pixel square.
    const int32_t e = Round32((int64_t(r) + 1) * Zoom() / 100);
    UpdateRect(TRect{sx - e, sy - e, sx + e + 1, sy + e + 1});
}

void TVivezUzView::UpdateRect(const TRect& R)
{
    // The whole buffer is marked stale, not a band, and a negative width or height is clamped to 0
    // for Qt.
    FBackBufferStale = true;
    FBandOnly = false;
    viewport()->update(QRect(R.Left, R.Top, std::max(R.Width(), 0), std::max(R.Height(), 0)));
}

void TVivezUzView::SetBackgroundStyle(TIEBackgroundStyle Value)
{
    FBackgroundStyle = Value;
    // Both the viewport and the view are asked to update.
    viewport()->update();
    Update();
}

void TVivezUzView::SetGradientEndColor(TColor Value)
{
    FGradientEndColor = Value;
    Update();
}

void TVivezUzView::SetWallPaper(const TBitmap* Value)
{
    IEAssignWallPaper(FWallPaper, Value);
    Update();
}

void TVivezUzView::SetWallPaperStyle(TIEWallPaperStyle Value)
{
    // Setting the same style again requests no repaint.
    if (Value == FWallPaperStyle)
        return;
    FWallPaperStyle = Value;
    Update();
}

void TVivezUzView::SetEnableAlphaChannel(bool Value)
{
    FEnableAlphaChannel = Value;
    Update();
}

void TVivezUzView::SetDisplayGrid(bool Value)
{
    FDisplayGrid = Value;
    Update();
}

void TVivezUzView::SetDrawVersion(bool Value)
{
    FDrawVersion = Value;
    Update();
}

void TVivezUzView::SetZoomFilter(TResampleFilter Value)
{
    // The saved filter is recorded even when it equals the current one.
    FSavedZoomFilter = Value;
    if (Value == FZoomFilter)
        return;
    FZoomFilter = Value;
    Update();
}

void TVivezUzView::SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle)
{
    // No repaint is requested; the new chessboard takes effect at the next render.
    FChessboardSize = Size;
    FChessboardBrushStyle = BrushStyle;
}

// --- what goes over the copied back buffer ----------------------------------

void TVivezUzView::DoDrawVersion(TCanvas* Canvas)
{
    const std::string text = "VivezUz Version " + GetVivezUzVersion() + " - " + "7/3/2006";
    Canvas->Font.Name = "Arial";
    Canvas->Font.Height = -13;
    Canvas->Font.Color = clBlack;
    Canvas->Brush.Style = bsSolid;
    Canvas->Brush.Color = clWhite;
    const TSize ext = Canvas->TextExtent(text);
    // The text's bottom-right corner touches the client's bottom-right, drawn over a white box.
    Canvas->TextOut(GetClientWidth() - ext.cx, GetClientHeight() - ext.cy, text);
}

void TVivezUzView::DrawScreenOverlays(QPainter& Painter)
{
    // A paint lock suppresses every overlay except the version text.
    const bool outlines = FPaintLock == 0 && OutlinesShown();
    const bool rubberBand = FPaintLock == 0 && FPolyDrawing;
    const bool hostCanvas = FPaintLock == 0 && bool(OnDrawCanvas);
    if (!outlines && !rubberBand && !hostCanvas && !FDrawVersion)
        return;
    if (!FBackBuffer || FBackBuffer->Empty())
        return;
    // The buffer is brought up to date first, because after a direct paint it holds an old frame.
    EnsureBackBuffer();
    const int32_t w = FBackBuffer->Width(), h = FBackBuffer->Height();
    // Only the paint event's rectangle, clipped to the buffer, is prepared and copied.
    const TRect r = Intersect(FPaintEventRect, Rect(0, 0, w, h));
    if (r.IsEmpty())
        return;
    // The screen as the copy left it, for the part being painted.
    if (!FScreenCopy)
        FScreenCopy = std::make_unique<TBitmap>();
    if (FScreenCopy->PixelFormat() != pf24bit)
        FScreenCopy->SetPixelFormat(pf24bit);
    // FScreenCopy is reused across paints and kept at the buffer's size, so both use the same
    // coordinates.
    if (FScreenCopy->Width() != w || FScreenCopy->Height() != h)
        FScreenCopy->SetSize(w, h);
    // Only the rows and columns of r are copied. The rest of the copy may hold old pixels, but the
    // clip and the final blit are limited to r.
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        std::memcpy(static_cast<uint8_t*>(FScreenCopy->ScanLine(y)) + 3 * size_t(r.Left),
                    static_cast<const uint8_t*>(FBackBuffer->ScanLine(y)) + 3 * size_t(r.Left), 3 * size_t(r.Width()));
    TCanvas* canvas = FScreenCopy->Canvas();
    const TRegion clip = TRegion::FromRect(r.Left, r.Top, r.Right, r.Bottom);
    canvas->SetClipRegion(&clip);
    // Exceptions from the rubber band, host drawing or outlines are dropped; the version text and
    // the copy to the screen still happen.
    try {
        if (rubberBand)
            PolyDraw1On(canvas);
        if (hostCanvas)
            OnDrawCanvas(this, canvas, Rect(0, 0, GetClientWidth(), GetClientHeight()));
        if (outlines)
            DrawOutlines(canvas);
    } catch (...) {
    }
    if (FDrawVersion)
        DoDrawVersion(canvas);
    canvas->SetClipRegion(nullptr);
    // The fallback wraps FScreenCopy's memory as a QImage, as BlitBackBuffer does, and draws only
    // r.
    if (IEBlitToScreenImage(Painter, *FScreenCopy, QRect(r.Left, r.Top, r.Width(), r.Height())))
        return;
    const QImage image(static_cast<const uchar*>(FScreenCopy->ScanLine(0)), w, h, FScreenCopy->RowLen(),
                       QImage::Format_BGR888);
    Painter.drawImage(QPoint(r.Left, r.Top), image, QRect(r.Left, r.Top, r.Width(), r.Height()));
}
