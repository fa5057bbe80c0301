// Drawing the objects: the direct path onto a target's canvas, the
// off-screen path through the view's cache with alpha, soft shadow and
// supersampling, burning objects into images, and pictures made from the
// selection.
#include <algorithm>
#include <cmath>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc_shadow.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_geom.h"
#include "platform/base/Numbers.h"
#include "platform/gui/GraphicsArc.h"

namespace {

// The bounds are inverted, with Left and Top above and Right and Bottom below any coordinate, so
// an object that grows nothing keeps Left > Right and Top > Bottom.
constexpr TRect EmptyDrawnRect{2000000000, 2000000000, -2000000000, -2000000000};

// A grey of level t for the alpha pass: on the 8-bit grey alpha picture it
// is palette index t.
TColor Grey(int32_t t)
{
    // Levels outside 0 to 255 are clamped first. The level is then copied into each of the three
    // colour bytes, so 128 gives 0x808080.
    t = std::clamp(t, 0, 255);
    return t | (t << 8) | (t << 16);
}

// An 8-bit framework bitmap with the grey colour table, where the alpha
// pass draws.
void MakeGreyBitmap(TBitmap& B, int32_t W, int32_t H)
{
    // The format and colour table are set only when the bitmap is not yet 8-bit, so later calls
    // keep the table. The size changes only when it differs.
    if (B.PixelFormat() != pf8bit) {
        B.SetPixelFormat(pf8bit);
        TRGBQuad grey[256];
        for (int i = 0; i < 256; ++i)
            grey[i] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        B.SetDIBColorTable(0, 256, grey);
    }
    if (B.Width() != W || B.Height() != H)
        B.SetSize(W, H);
}

// Keeps a flag set for the length of a call.
class TSwitchScope {
public:
    // The old value is saved before the new one is written. The destructor puts it back on every
    // way out of the scope, early returns included.
    TSwitchScope(bool& Flag, bool Value) : FFlag(Flag), FOld(Flag) { Flag = Value; }
    ~TSwitchScope() { FFlag = FOld; }
    // Copying is deleted: a copy would hold the same reference and restore the flag a second time.
    TSwitchScope(const TSwitchScope&) = delete;
    TSwitchScope& operator=(const TSwitchScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

}  // namespace

// X1 and Y1 are never changed. Without FZoomObjectsWidth the stored pen width comes back unzoomed.
int32_t TVivezUzVect::AdjustCoords(const TIEVObject& Obj, int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2,
                                   int32_t& X3, int32_t& Y3, double Zx, double Zy)
{
    (void)X1;
    (void)Y1;
    if (!FZoomObjectsWidth)
        return Obj.PenWidth;
    if (Obj.Kind == iekBITMAP) {
        // A zoomed picture's far corner moves to one pixel before the screen position of x2 + 1,
        // so it covers the whole zoomed last pixel.
        if (Zx != 1.0)
            X2 = X3 - 1;
        if (Zy != 1.0)
            Y2 = Y3 - 1;
    }
    // The width scales with the smaller zoom, then is rounded up and clamped to 1..4096. For
    // example, PenWidth 3 at zooms 0.5 and 2 gives 1.5, so 2.
    const double w = std::max(1.0, Obj.PenWidth * std::min(Zx, Zy));
    return static_cast<int32_t>(std::clamp(std::ceil(w), 1.0, 4096.0));
}

// A negative hobj draws every handle in FZOrder order. Otherwise only that handle is drawn, and
// only if GetObjPos finds it. Handles index FObjArray directly.
void TVivezUzVect::DrawObjectAll(TIEBitmap* Source, bool BitmapCoords, TBitmap* Target, bool Antialias, int hobj)
{
    if (FAllObjectsHidden || !Target || Target->Empty())
        return;
    std::vector<int> handles;
    if (hobj < 0) {
        handles = FZOrder;
    } else {
        if (GetObjPos(hobj) < 0)
            return;
        handles.push_back(hobj);
    }
    const bool screen = !BitmapCoords;
    // The direct path draws onto Target's canvas with no alpha. Screen coordinates also turn on
    // clipping to the visible area.
    if (!FObjGraphicRender || FZOrder.empty()) {
        for (int h : handles)
            DrawObject(FObjArray[static_cast<size_t>(h)], h, Target, screen, screen, nullptr, 1, false);
        return;
    }

    // The off-screen path: each object alone into the cache, its coverage
    // into the cache's alpha, then blended onto the target.
    const int32_t f = Antialias ? 2 : 1;
    // The cache is f times the target's size, so antialiasing draws at twice the size and scales
    // down at the end.
    const int32_t cw = Target->Width() * f, ch = Target->Height() * f;
    // The cache is rebuilt only when it is missing or its size changed, so repeated draws reuse it
    // and its alpha.
    if (!FRenderCache || FRenderCache->GetWidth() != cw || FRenderCache->GetHeight() != ch) {
        FRenderCache = std::make_unique<TIEBitmap>();
        FRenderCache->SetLocation(ieTBitmap);
        FRenderCache->Allocate(cw, ch, ie24RGB);
        FRenderCache->GetAlphaChannel();
    }
    TIEBitmap* cache = FRenderCache.get();
    TIEBitmap* alpha = cache->GetAlphaChannel();
    TBitmap* cacheBitmap = cache->GetVclBitmap();
    MakeGreyBitmap(FAlphaDraw, cw, ch);
    for (int h : handles) {
        TIEVObject& o = FObjArray[static_cast<size_t>(h)];
        // Every object starts on a cache filled with its own pen colour. Pixels near the shape
        // that stay unpainted then blend in that colour, weighted by the alpha.
        cache->Fill(ColorToRGB(o.PenColor));
        if (o.BoxHighLight && Source) {
            // The image under the box; a box reaching outside the image takes
            // the part inside it, placed where that part shows (the stretch
            // then clips to the cache).
            const int32_t sx0 = std::max(std::min(o.x1, o.x2), 0);
            const int32_t sy0 = std::max(std::min(o.y1, o.y2), 0);
            const int32_t sx1 = std::min(std::max(o.x1, o.x2), Source->GetWidth() - 1);
            const int32_t sy1 = std::min(std::max(o.y1, o.y2), Source->GetHeight() - 1);
            if (sx0 <= sx1 && sy0 <= sy1) {
                const int32_t dx = VXBmp2Scr(sx0, screen, f), dy = VYBmp2Scr(sy0, screen, f);
                const int32_t dw = VXBmp2Scr(sx1 + 1, screen, f) - dx + 1;
                const int32_t dh = VYBmp2Scr(sy1 + 1, screen, f) - dy + 1;
                Source->StretchRectTo(cache, dx, dy, dw, dh, sx0, sy0, sx1 - sx0 + 1, sy1 - sy0 + 1, ZoomFilter(),
                                      255);
            }
        }
        // The alpha is cleared for each object, so the max merge below and the picture's own alpha
        // hold only this object's coverage.
        alpha->Fill(0);
        // A false return skips the object: it is hidden, invisible, off the visible area, or the
        // target is missing.
        if (!DrawObject(o, h, cacheBitmap, screen, screen, cache, f, false))
            continue;
        // The drawn rectangle is widened by the pen width and clamped to the cache. An untouched
        // EmptyDrawnRect clamps to x0 = cw - 1 and xe = 0, and after the swap covers the whole
        // width.
        int32_t x0 = std::clamp(o.DrawnRect.Left - o.DrawnPenWidth, 0, cw - 1);
        int32_t y0 = std::clamp(o.DrawnRect.Top - o.DrawnPenWidth, 0, ch - 1);
        int32_t xe = std::clamp(o.DrawnRect.Right + o.DrawnPenWidth, 0, cw - 1);
        int32_t ye = std::clamp(o.DrawnRect.Bottom + o.DrawnPenWidth, 0, ch - 1);
        if (x0 > xe)
            std::swap(x0, xe);
        if (y0 > ye)
            std::swap(y0, ye);
        int32_t w = std::min(xe - x0 + 1, cw), hgt = std::min(ye - y0 + 1, ch);
        // A picture brings its own alpha; everything else, the placeholder of
        // a bitmap object without picture included, takes a coverage pass.
        if (o.Kind != iekBITMAP || !GetBitmap(o.BitmapIdx)) {
            // The coverage pass: the object again, every colour the grey of
            // its transparency, on the 8-bit grey picture; then into the
            // cache's alpha over the region it can have touched.
            FAlphaDraw.Canvas()->Brush = TBrush{clBlack, bsSolid};
            // Only the region is reset to black, which is alpha 0 on the grey picture; the rest of
            // FAlphaDraw keeps older content that is never read.
            FAlphaDraw.Canvas()->FillRect(Rect(x0, y0, x0 + w, y0 + hgt));
            const TColor pen = o.PenColor, brush = o.BrushColor, label = o.LabelBrushColor;
            // For the coverage pass the three colours become the grey of the transparency. They
            // are restored right after, so the object keeps its colours.
            o.PenColor = o.BrushColor = o.LabelBrushColor = Grey(o.Transparency);
            DrawObject(o, h, &FAlphaDraw, screen, screen, nullptr, f, true);
            o.PenColor = pen;
            o.BrushColor = brush;
            o.LabelBrushColor = label;
            // Each alpha byte keeps the larger of its value and the grey drawn here.
            for (int32_t y = y0; y < y0 + hgt; ++y) {
                const auto* from = static_cast<const uint8_t*>(FAlphaDraw.ScanLine(y)) + x0;
                auto* to = static_cast<uint8_t*>(alpha->GetScanLine(y)) + x0;
                for (int32_t x = 0; x < w; ++x)
                    to[x] = std::max(to[x], from[x]);
            }
        }
        // The shadow returns a margin m, and the region grows by m on every side within the cache.
        // For example, x0 = 5, w = 20 and m = 10 give w = 40 and x0 = 0.
        if (o.SoftShadow.Enabled) {
            const int32_t m = _IEAddSoftShadowRect(cache, o.SoftShadow.Radius * f, o.SoftShadow.OffsetX * f,
                                                   o.SoftShadow.OffsetY * f, x0, y0, x0 + w - 1, y0 + hgt - 1);
            w = std::min(w + 2 * m, cw);
            hgt = std::min(hgt + 2 * m, ch);
            x0 = std::max(x0 - m, 0);
            y0 = std::max(y0 - m, 0);
        }
        alpha->Full = false;
        std::vector<void*> rows;
        std::vector<int32_t> xmap, ymap;
        // At f = 1 the region is copied one to one. At f = 2 the destination is half the source
        // region, so x0 = 9 and w = 15 land at 4 with width 7, and rfTriangle does the
        // downsampling.
        if (f == 1)
            cache->RenderToTBitmap(Target, rows, xmap, ymap, nullptr, x0, y0, w, hgt, x0, y0, w, hgt, true, false, 255,
                                   rfNone, true, ielNormal);
        else
            cache->RenderToTBitmap(Target, rows, xmap, ymap, nullptr, x0 / 2, y0 / 2, w / 2, hgt / 2, x0, y0, w, hgt,
                                   true, false, 255, rfTriangle, true, ielNormal);
    }
}

// The zoom is the view's percentage over 100 on screen, else 1, and is multiplied by Factor. X3
// and Y3 are where x2 + 1 and y2 + 1 fall, for AdjustCoords.
bool TVivezUzVect::DrawObject(TIEVObject& Obj, int hobj, TBitmap* Target, bool Clip, bool Screen,
                              TIEBitmap* AlphaTarget, int32_t Factor, bool DrawingAlpha)
{
    if (FAllObjectsHidden || !Target)
        return false;
    double zx = 1.0, zy = 1.0;
    if (Screen) {
        zx = ZoomX() / 100.0;
        zy = ZoomY() / 100.0;
    }
    if (Factor > 1) {
        zx *= Factor;
        zy *= Factor;
    }
    int32_t X1 = VXBmp2Scr(Obj.x1, Screen, Factor), Y1 = VYBmp2Scr(Obj.y1, Screen, Factor);
    int32_t X2 = VXBmp2Scr(Obj.x2, Screen, Factor), Y2 = VYBmp2Scr(Obj.y2, Screen, Factor);
    int32_t X3 = VXBmp2Scr(Obj.x2 + 1, Screen, Factor), Y3 = VYBmp2Scr(Obj.y2 + 1, Screen, Factor);
    // A highlight box always draws with a 1-pixel pen, and that width is stored on the object.
    if (Obj.BoxHighLight)
        Obj.PenWidth = 1;
    const int32_t pw = AdjustCoords(Obj, X1, Y1, X2, Y2, X3, Y3, zx, zy);
    TCanvas* canvas = Target->Canvas();
    canvas->Pen.Color = ColorToRGB(Obj.PenColor);
    canvas->Pen.Style = Obj.PenStyle;
    canvas->Pen.Width = pw;
    canvas->Pen.Mode = pmCopy;
    // The drawn rectangle and pen width are reset before the visibility test, so an invisible
    // object reports an empty rectangle.
    Obj.DrawnRect = EmptyDrawnRect;
    Obj.DrawnPenWidth = pw;
    if (!(Obj.Style & IEVStyleBit(ievsVisible)))
        return false;
    if (Clip) {
        // The visible area in scaled coordinates uses 64-bit values so that offset × Factor cannot
        // overflow. Objects wholly outside it are skipped.
        const int64_t l = int64_t(OffX()) * Factor, t = int64_t(OffY()) * Factor;
        const int64_t r = l + int64_t(ExtX()) * Factor - 1, b = t + int64_t(ExtY()) * Factor - 1;
        if (std::max(X1, X2) < l || std::min(X1, X2) > r || std::max(Y1, Y2) < t || std::min(Y1, Y2) > b)
            return false;
    }
    bool handled = false;
    // Setting handled skips the built-in drawing. The object's corners still count toward
    // DrawnRect.
    if (OnBeforeDrawObject) {
        OnBeforeDrawObject(this, hobj, Target, Rect(X1, Y1, X2, Y2), DrawingAlpha, handled);
        IEVGrowRect(Obj.DrawnRect, X1, Y1);
        IEVGrowRect(Obj.DrawnRect, X2, Y2);
    }
    if (!handled && Obj.Kind != iekNONE) {
        canvas->Brush.Color = ColorToRGB(Obj.BrushColor);
        canvas->Brush.Style = Obj.BrushStyle;
        // Rulers and angles are left out here because their drawing code grows the rectangle
        // itself.
        if (Obj.Kind != iekRULER && Obj.Kind != iekANGLE) {
            IEVGrowRect(Obj.DrawnRect, X1, Y1);
            IEVGrowRect(Obj.DrawnRect, X2, Y2);
        }
        switch (Obj.Kind) {
        case iekLINE:
        case iekLINELABEL: {
            if (pw > 1) {
                // Thick lines are solid, with round ends and joins.
                canvas->Pen.Style = psSolid;
            }
            // As a two-point polygon: both end points are drawn.
            const TPoint line[2] = {{X1, Y1}, {X2, Y2}};
            canvas->Polygon(line, 2);
            // The arrow shapes' width and length follow the zoom, truncated to whole pixels.
            const int32_t w = Trunc32(Obj.ShapeWidth * zx), l = Trunc32(Obj.ShapeHeight * zy);
            // The begin shape sits at (X1, Y1) facing along the line. The end shape swaps the
            // points, so it sits at (X2, Y2).
            DrawLineShape(Obj, canvas, X1, Y1, X2, Y2, Obj.BeginShape, w, l, Obj.DrawnRect);
            DrawLineShape(Obj, canvas, X2, Y2, X1, Y1, Obj.EndShape, w, l, Obj.DrawnRect);
            if (Obj.Kind == iekLINELABEL)
                DrawObjectLineLabel(canvas, X1, Y1, X2, Y2, Obj, zx, zy, Obj.DrawnRect);
            break;
        }
        case iekBOX:
            if (!Obj.BoxHighLight) {
                canvas->Rectangle(X1, Y1, X2 + 1, Y2 + 1);
            } else {
                // A colour filter over the box's pixels.
                const int32_t x1 = std::max(std::min(X1, X2), 0), x2 = std::min(std::max(X1, X2), Target->Width() - 1);
                const int32_t y1 = std::max(std::min(Y1, Y2), 0), y2 = std::min(std::max(Y1, Y2), Target->Height() - 1);
                const TColor c = ColorToRGB(Obj.BrushColor);
                const uint8_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                for (int32_t y = y1; y <= y2; ++y) {
                    auto* row = static_cast<uint8_t*>(Target->ScanLine(y));
                    if (Target->PixelFormat() == pf24bit) {
                        for (int32_t x = x1; x <= x2; ++x) {
                            row[x * 3] &= b;
                            row[x * 3 + 1] &= g;
                            row[x * 3 + 2] &= r;
                        }
                    } else if (Target->PixelFormat() == pf8bit) {
                        for (int32_t x = x1; x <= x2; ++x)
                            row[x] = r;
                    }
                }
            }
            break;
        case iekELLIPSE:
            canvas->Ellipse(X1, Y1, X2 + 1, Y2 + 1);
            break;
        case iekARC: {
            // The arc's end points lie on the ellipse at angles in radians. Angle 0 gives (X1 +
            // 2a, Y1 + b), the middle of the right side.
            const double a = (X2 - X1) / 2.0, b = (Y2 - Y1) / 2.0;
            const int32_t sx = X1 + Trunc32(a + a * std::cos(Obj.ArcStartingAngle));
            const int32_t sy = Y1 + Trunc32(b + b * std::sin(Obj.ArcStartingAngle));
            const int32_t ex = X1 + Trunc32(a + a * std::cos(Obj.ArcEndingAngle));
            const int32_t ey = Y1 + Trunc32(b + b * std::sin(Obj.ArcEndingAngle));
            Arc(canvas, X1, Y1, X2 + 1, Y2 + 1, sx, sy, ex, ey);
            break;
        }
        case iekBITMAP:
            DrawBitmapObject(Target, Obj, X1, Y1, X2, Y2, AlphaTarget, pw);
            break;
        case iekTEXT:
        case iekMEMO:
            // A memo's picture is left out of the alpha pass, so only its text is drawn there.
            if (Obj.MemoHasBitmap && !DrawingAlpha)
                DrawBitmapObject(Target, Obj, X1, Y1, X2, Y2, AlphaTarget, pw);
            DrawObjectText(canvas, X1, Y1, X2, Y2, Obj, hobj, zx, zy, DrawingAlpha, Obj.DrawnRect);
            break;
        case iekRULER:
            DrawRuler(canvas, X1, Y1, X2, Y2, Obj.RulerUnit, Obj.PenColor, Obj.PenWidth, Obj.RulerType, 1.0 / zx,
                      1.0 / zy, Obj.DrawnRect, Obj.LogFont ? &*Obj.LogFont : nullptr);
            break;
        case iekPOLYLINE: {
            // A base rectangle of one point gives no scale, and no points give nothing to draw.
            if ((Obj.PolyBaseX1 == Obj.PolyBaseX2 && Obj.PolyBaseY1 == Obj.PolyBaseY2) || Obj.PolyPoints.empty())
                break;
            double pzx, pzy;
            CalcZxZyPolyline(Obj, pzx, pzy);
            Obj.DrawnPoints.resize(Obj.PolyPoints.size());
            for (size_t i = 0; i < Obj.PolyPoints.size(); ++i) {
                const TPoint& p = Obj.PolyPoints[i];
                // Each point is scaled from the base rectangle's corner into bitmap space at the
                // object's corner, then mapped to the target.
                const int32_t bx = Round32((double(p.X) - Obj.PolyBaseX1) * pzx) + Obj.x1;
                const int32_t by = Round32((double(p.Y) - Obj.PolyBaseY1) * pzy) + Obj.y1;
                Obj.DrawnPoints[i] = Point(VXBmp2Scr(bx, Screen, Factor), VYBmp2Scr(by, Screen, Factor));
                IEVGrowRect(Obj.DrawnRect, Obj.DrawnPoints[i].X, Obj.DrawnPoints[i].Y);
            }
            if (Obj.PolylineClosed)
                canvas->Polygon(Obj.DrawnPoints.data(), Obj.DrawnPointsCount());
            else
                canvas->Polyline(Obj.DrawnPoints.data(), Obj.DrawnPointsCount());
            // The points are drawn scaled, then divided by Factor, so DrawnPoints holds unscaled
            // target coordinates while DrawnRect stays scaled.
            if (Factor > 1)
                for (TPoint& p : Obj.DrawnPoints)
                    p = Point(p.X / Factor, p.Y / Factor);
            break;
        }
        case iekANGLE:
            DrawAngle(canvas, Obj.AnglePoints, Obj.PenColor, Obj.PenWidth, Obj.DrawnRect, Screen, Factor, 1.0 / zx,
                      1.0 / zy, Obj.LogFont ? &*Obj.LogFont : nullptr);
            break;
        case iekNONE:
            break;
        }
    }
    if (OnAfterDrawObject) {
        OnAfterDrawObject(this, hobj, Target, Rect(X1, Y1, X2, Y2), DrawingAlpha, handled);
        IEVGrowRect(Obj.DrawnRect, X1, Y1);
        IEVGrowRect(Obj.DrawnRect, X2, Y2);
    }
    return true;
}

// u is the unit direction from (X1, Y1) toward (X2, Y2); a zero-length line points up. iesINARROW
// puts the base of width W at (X1, Y1) and the tip L along the line. Other shapes put the base L
// along the line and the tip at (X1, Y1).
void TVivezUzVect::DrawLineShape(TIEVObject&, TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                 TIEShape Shape, int32_t W, int32_t L, TRect& Extent)
{
    if (Shape == iesNONE)
        return;
    double ux = 0, uy = -1;
    // As an example, a line to the right gives u = (1, 0) and n = (0, -1). With W = 10 and L = 20,
    // the outward arrow's base is at (X1 + 20, Y1 ± 5).
    const double len = std::hypot(double(X2) - X1, double(Y2) - Y1);
    if (len > 0) {
        ux = (double(X2) - X1) / len;
        uy = (double(Y2) - Y1) / len;
    }
    // n is u turned a quarter counter-clockwise on the screen.
    const double nx = uy, ny = -ux;
    auto at = [](int32_t X, int32_t Y, double DX, double DY) { return Point(X + Trunc32(DX), Y + Trunc32(DY)); };
    TPoint tri[3];
    if (Shape == iesINARROW) {
        tri[0] = at(X1, Y1, W / 2.0 * nx, W / 2.0 * ny);
        tri[1] = at(X1, Y1, -W / 2.0 * nx, -W / 2.0 * ny);
        tri[2] = at(X1, Y1, L * ux, L * uy);
    } else {
        const TPoint f = at(X1, Y1, L * ux, L * uy);
        tri[0] = at(f.X, f.Y, W / 2.0 * nx, W / 2.0 * ny);
        tri[1] = at(f.X, f.Y, -W / 2.0 * nx, -W / 2.0 * ny);
        tri[2] = Point(X1, Y1);
    }
    Canvas->Polygon(tri, 3);
    for (const TPoint& p : tri)
        IEVGrowRect(Extent, p.X, p.Y);
}

void TVivezUzVect::DrawBitmapObject(TBitmap* Target, TIEVObject& Obj, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                    TIEBitmap* AlphaTarget, int32_t FrameWidth)
{
    TIEBitmap* picture = GetBitmap(Obj.BitmapIdx);
    TCanvas* canvas = Target->Canvas();
    // Without a picture, a crossed rectangle marks the object's place.
    if (!picture) {
        canvas->MoveTo(X1, Y1);
        canvas->LineTo(X2, Y2);
        canvas->MoveTo(X2, Y1);
        canvas->LineTo(X1, Y2);
        canvas->Rectangle(X1, Y1, X2 + 1, Y2 + 1);
        return;
    }
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    // As an example, FrameWidth 2 on a 0..9 box paints rings at 0 and 9, then 1 and 8, and the
    // picture fills 2..7.
    if (Obj.BitmapBorder) {
        // One ring per pixel of the frame, from the outside in, each clipped
        // to the target (the object may lie partly outside it).
        const TBrush saved = canvas->Brush;
        canvas->Brush = TBrush{ColorToRGB(Obj.PenColor), bsSolid};
        TIEBitmap* alpha = AlphaTarget ? AlphaTarget->GetAlphaChannel() : nullptr;
        for (int32_t i = 0; i < FrameWidth && X1 <= X2 && Y1 <= Y2; ++i) {
            const TRect sides[4] = {Rect(X1, Y1, X2 + 1, Y1 + 1), Rect(X1, Y2, X2 + 1, Y2 + 1),
                                    Rect(X1, Y1, X1 + 1, Y2 + 1), Rect(X2, Y1, X2 + 1, Y2 + 1)};
            for (const TRect& s : sides) {
                canvas->FillRect(s);
                // The frame's pixels are made fully opaque in the cache's alpha, since the frame
                // gets no coverage pass.
                if (alpha)
                    alpha->FillRect(s.Left, s.Top, s.Right - 1, s.Bottom - 1, 255);
            }
            ++X1;
            ++Y1;
            --X2;
            --Y2;
        }
        canvas->Brush = saved;
        // When the rings fill the whole box, no room is left for the picture.
        if (X1 > X2 || Y1 > Y2)
            return;
    }
    // While NeedsRepaint is set, pictures are resampled with rfNone rather than the chosen filter.
    const TResampleFilter filter = NeedsRepaint ? rfNone : FBitmapResampleFilter;
    // On the off-screen path the picture is stretched into the cache with its transparency.
    // Otherwise it is rendered straight onto the target.
    if (AlphaTarget) {
        picture->StretchRectTo(AlphaTarget, X1, Y1, X2 - X1 + 1, Y2 - Y1 + 1, 0, 0, picture->GetWidth(),
                               picture->GetHeight(), filter, Obj.Transparency);
    } else {
        std::vector<void*> rows;
        std::vector<int32_t> xmap, ymap;
        picture->RenderToTBitmap(Target, rows, xmap, ymap, nullptr, X1, Y1, X2 - X1 + 1, Y2 - Y1 + 1, 0, 0,
                                 picture->GetWidth(), picture->GetHeight(), true, false, Obj.Transparency, filter,
                                 true, ielNormal);
    }
}

void TVivezUzVect::DrawObjectsToBitmapEx(TIEBitmap* Bitmap, bool Antialias, int hobj)
{
    if (!Bitmap || Bitmap->GetWidth() <= 0 || Bitmap->GetHeight() <= 0)
        return;
    // Antialias turns on the off-screen path for this call only, and the earlier setting comes
    // back on return.
    TSwitchScope render(FObjGraphicRender, FObjGraphicRender || Antialias);
    // A 24-bit bitmap held as a framework bitmap is drawn on in place.
    if (Bitmap->GetLocation() == ieTBitmap && Bitmap->GetPixelFormat() == ie24RGB) {
        DrawObjectAll(Bitmap, true, Bitmap->GetVclBitmap(), Antialias, hobj);
        return;
    }
    // Through a 24-bit copy; the bitmap keeps its format and its alpha.
    const TIEPixelFormat format = Bitmap->GetPixelFormat();
    TIEBitmap work;
    work.AssignImage(Bitmap);
    if (work.GetPixelFormat() != ie24RGB)
        work.ConvertToPixelFormat(ie24RGB);
    work.SetLocation(ieTBitmap);
    // The original bitmap remains the source for highlight boxes. The objects are drawn onto the
    // 24-bit copy, which is converted back and assigned over the bitmap.
    DrawObjectAll(Bitmap, true, work.GetVclBitmap(), Antialias, hobj);
    if (format != ie24RGB)
        work.ConvertToPixelFormat(format);
    Bitmap->AssignImage(&work);
}

void TVivezUzVect::CopyObjectsToBack(bool Antialias)
{
    CopyObjectToBack(-1, Antialias);
}

void TVivezUzVect::CopyObjectToBack(int hobj, bool Antialias)
{
    // The objects are burnt into the view's own image, then the view is updated and told that its
    // image changed.
    DrawObjectsToBitmapEx(GetIEBitmap(), Antialias, hobj);
    Update();
    ImageChange();
}

int TVivezUzVect::CreateImageFromSelectedArea(int32_t Feather, bool Smooth)
{
    TIEMask* mask = SelectionMask();
    // The return is -1 without a selection, mask or image, or when the copied selection is empty.
    if (!Selected() || !mask || !GetIEBitmap())
        return -1;
    TIEBitmap picture;
    CopySelectionToIEBitmap(&picture);
    const int32_t w = picture.GetWidth(), h = picture.GetHeight();
    if (w <= 0 || h <= 0)
        return -1;
    const int32_t sx = mask->X1, sy = mask->Y1;
    TIEBitmap* alpha = picture.GetAlphaChannel();
    alpha->Fill(0);
    // The alpha is 255 where the mask is set. Mask coordinates are offset by the mask's top-left
    // corner.
    for (int32_t i = 0; i < h; ++i) {
        auto* row = static_cast<uint8_t*>(alpha->GetScanLine(i));
        for (int32_t j = 0; j < w; ++j)
            if (mask->GetPixel(j + sx, i + sy) != 0)
                row[j] = 255;
    }
    if (Feather > 0) {
        // The alpha rises by step per pixel from every edge of the selection;
        // a feather wider than 256 pixels still rises (by 1).
        const int32_t step = std::max(1, 256 / Feather);
        // Each pass carries a running value that rises by step per pixel but never goes above the
        // pixel's own alpha. The first pixel starts from 0, so image borders also count as edges.
        auto pass = [&](uint8_t* p, ptrdiff_t stride, int32_t count) {
            int32_t run = 0;
            for (int32_t k = 0; k < count; ++k, p += stride) {
                if (run < *p) {
                    run = std::min(run + step, 255);
                    *p = static_cast<uint8_t>(run);
                } else {
                    run = *p;
                }
            }
        };
        std::vector<uint8_t*> rows(static_cast<size_t>(h));
        for (int32_t i = 0; i < h; ++i)
            rows[static_cast<size_t>(i)] = static_cast<uint8_t*>(alpha->GetScanLine(i));
        // Passes left, right, up and down make every edge rise. Feather 64 gives step 4: values 4,
        // 8, 12 and so on inward, reaching 255 after 64 pixels.
        for (int32_t i = 0; i < h; ++i) {
            pass(rows[static_cast<size_t>(i)], 1, w);
            pass(rows[static_cast<size_t>(i)] + w - 1, -1, w);
        }
        // Columns through a gathered copy, the rows not being one block.
        std::vector<uint8_t> col(static_cast<size_t>(h));
        for (int32_t j = 0; j < w; ++j) {
            for (int32_t i = 0; i < h; ++i)
                col[static_cast<size_t>(i)] = rows[static_cast<size_t>(i)][j];
            pass(col.data(), 1, h);
            pass(col.data() + h - 1, -1, h);
            for (int32_t i = 0; i < h; ++i)
                rows[static_cast<size_t>(i)][j] = col[static_cast<size_t>(i)];
        }
    }
    if (Smooth) {
        // Each nonzero pixel becomes the mean of its four neighbours, counting those outside the
        // image as 0. The work is in place, so the left and upper neighbours are already smoothed.
        // An edge pixel among 255s becomes 765 / 4 = 191.
        for (int32_t i = 0; i < h; ++i) {
            auto* row = static_cast<uint8_t*>(alpha->GetScanLine(i));
            const uint8_t* up = i > 0 ? static_cast<uint8_t*>(alpha->GetScanLine(i - 1)) : nullptr;
            const uint8_t* down = i < h - 1 ? static_cast<uint8_t*>(alpha->GetScanLine(i + 1)) : nullptr;
            for (int32_t j = 0; j < w; ++j) {
                if (row[j] == 0)
                    continue;
                const int32_t sum = (j > 0 ? row[j - 1] : 0) + (j < w - 1 ? row[j + 1] : 0) + (up ? up[j] : 0) +
                                    (down ? down[j] : 0);
                row[j] = static_cast<uint8_t>(sum / 4);
            }
        }
    }
    alpha->Full = false;
    // The picture becomes a new bitmap object placed over the mask's rectangle, and its handle is
    // returned.
    const int hobj = AddNewObject();
    SetObjKind(hobj, iekBITMAP);
    SetObjBitmap(hobj, &picture);
    SetObjRect(hobj, Rect(sx, sy, mask->X2, mask->Y2));
    return hobj;
}
