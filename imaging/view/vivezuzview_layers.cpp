// Layers, painting and backgrounds, selection display.
//
// Placeholder bodies, simple but working, so that the view builds and paints
// layer 0 over a solid background; the layers, painting and selection
// display of the view replace them.
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"

// ------------------------------------------------------------------ layer

int32_t TIELayer::ConvXScr2Bmp(int32_t X) const
{
    const int32_t w = GetWidth();
    if (w == 0 || !Bitmap)
        return 0;
    const int32_t bx = Owner->XScr2Bmp(X - Trunc32(PosX * Owner->ZoomX() / 100.0));
    return Trunc32(static_cast<double>(bx) * Bitmap->GetWidth() / w);
}

int32_t TIELayer::ConvYScr2Bmp(int32_t Y) const
{
    const int32_t h = GetHeight();
    if (h == 0 || !Bitmap)
        return 0;
    const int32_t by = Owner->YScr2Bmp(Y - Trunc32(PosY * Owner->ZoomY() / 100.0));
    return Trunc32(static_cast<double>(by) * Bitmap->GetHeight() / h);
}

int32_t TIELayer::ConvXBmp2Scr(int32_t X) const
{
    const int32_t bw = Bitmap ? Bitmap->GetWidth() : 0;
    const int32_t x = bw ? Trunc32(static_cast<double>(X) * GetWidth() / bw) : X;
    return Owner->XBmp2Scr(x) + Trunc32(PosX * Owner->ZoomX() / 100.0);
}

int32_t TIELayer::ConvYBmp2Scr(int32_t Y) const
{
    const int32_t bh = Bitmap ? Bitmap->GetHeight() : 0;
    const int32_t y = bh ? Trunc32(static_cast<double>(Y) * GetHeight() / bh) : Y;
    return Owner->YBmp2Scr(y) + Trunc32(PosY * Owner->ZoomY() / 100.0);
}

// ------------------------------------------------------------- layer list

TIELayer* TVivezUzView::GetLayer(int32_t Index) const
{
    if (Index < 0 || Index >= static_cast<int32_t>(FLayers.size()))
        return nullptr;
    return FLayers[static_cast<size_t>(Index)].get();
}

int32_t TVivezUzView::LayersCurrent() const
{
    for (size_t i = 0; i < FLayers.size(); ++i)
        if (FLayers[i].get() == FCurrentLayer)
            return static_cast<int32_t>(i);
    return 0;
}

void TVivezUzView::SetLayersCurrent(int32_t Index)
{
    TIELayer* layer = GetLayer(Index);
    if (!layer || layer == FCurrentLayer)
        return;
    FCurrentLayer = layer;
    FIEBitmap = layer->Bitmap;
    FBitmap = FIEBitmap && FIEBitmap->GetLocation() == ieTBitmap ? FIEBitmap->GetVclBitmap() : nullptr;
    CallBitmapChangeEvents();
    Update();
}

int32_t TVivezUzView::LayersAdd()
{
    return 0;
}

void TVivezUzView::LayersInsert(int32_t)
{
}

void TVivezUzView::LayersRemove(int32_t)
{
}

void TVivezUzView::LayersClear()
{
}

void TVivezUzView::LayersMove(int32_t, int32_t)
{
}

void TVivezUzView::DoLayersSync()
{
    // A caller may have resized the framework bitmap behind the view's back.
    if (FLegacyBitmap && FIEBitmap && FIEBitmap->GetLocation() == ieTBitmap)
        FIEBitmap->UpdateFromTBitmap();
    TIELayer* l0 = GetLayer(0);
    FBitmapWidth = l0 && l0->Bitmap ? l0->Bitmap->GetWidth() : 0;
    FBitmapHeight = l0 && l0->Bitmap ? l0->Bitmap->GetHeight() : 0;
}

void TVivezUzView::SetLayersSync(bool Value)
{
    FLayersSync = Value;
}

void TVivezUzView::SetLayersDrawBox(bool Value)
{
    FLayersDrawBox = Value;
}

void TVivezUzView::DoLayerNotify(int32_t Layer, TIELayerEvent Event)
{
    if (OnLayerNotify)
        OnLayerNotify(this, Layer, Event);
}

int32_t TVivezUzView::FindLayerAt(int32_t, int32_t)
{
    return -1;
}

int32_t TVivezUzView::FindLayerGrip(int32_t, int32_t)
{
    return 0;
}

void TVivezUzView::CalcLayerGripCoords(int32_t, TRect (&Rects)[8])
{
    for (TRect& r : Rects)
        r = TRect{};
}

int32_t TVivezUzView::LayersCreateFromSelection()
{
    return LayersCurrent();
}

// -------------------------------------------------------------- painting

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
            if (!FRepaintAll && FScreenPainter)
                r = FPaintEventRect;
            PaintRect(r);
            if (OnDrawCanvas)
                OnDrawCanvas(this, nullptr, Rect(0, 0, cw, ch));
        }
    } catch (...) {
    }
    FRepaintAll = false;
    if (OnPaint)
        OnPaint(this);
}

void TVivezUzView::PaintRect(const TRect& R)
{
    if (!HasParentWindow())
        return;
    const int32_t cw = GetClientWidth();
    const int32_t ch = GetClientHeight();
    if (FBackBuffer->Width() != cw || FBackBuffer->Height() != ch) {
        FBackBuffer->SetWidth(cw);
        FBackBuffer->SetHeight(ch);
        BuildBackBufferRows();
        FBackBufferStale = true;
        FBandOnly = false;
    }
    if (FBackBufferStale) {
        PaintToEx(FBackBuffer.get(), &FBackBufferRows, FBandOnly ? &FStaleBand : &R);
        FBandOnly = false;
        if (OnDrawBackBuffer)
            OnDrawBackBuffer(this);
        FBackBufferStale = false;
    }
    BlitBackBuffer(Rect(R.Left, R.Top, R.Left + std::min(R.Width(), cw), R.Top + std::min(R.Height(), ch)));
}

void TVivezUzView::PaintToEx(TBitmap* ABitmap, std::vector<uint8_t*>*, const TRect* UpdRect)
{
    DoLayersSync();
    CalcPaintCoords();
    CreateCoordConvLUT();
    if (!ABitmap || ABitmap->PixelFormat() != pf24bit || !FIEBitmap || FIEBitmap->GetWidth() == 0 ||
        FIEBitmap->GetHeight() == 0)
        return;
    // The update rectangle's right and bottom are inside it.
    int32_t x1 = 0, y1 = 0, x2 = ABitmap->Width() - 1, y2 = ABitmap->Height() - 1;
    if (UpdRect) {
        x1 = std::max(x1, UpdRect->Left);
        y1 = std::max(y1, UpdRect->Top);
        x2 = std::min(x2, UpdRect->Right);
        y2 = std::min(y2, UpdRect->Bottom);
    }
    const TColor bg = ColorToRGB(FBackground);
    const TRGB bgPixel{static_cast<uint8_t>((bg >> 16) & 0xFF), static_cast<uint8_t>((bg >> 8) & 0xFF),
                       static_cast<uint8_t>(bg & 0xFF)};
    TIELayer* l0 = GetLayer(0);
    TIEBitmap* src = l0 ? l0->Bitmap : nullptr;
    for (int32_t y = y1; y <= y2; ++y) {
        auto* row = static_cast<TRGB*>(ABitmap->ScanLine(y));
        const bool inY = y >= FOffY && y < FOffY + FExtY;
        const int32_t sy = inY ? YScr2Bmp(y) : -1;
        for (int32_t x = x1; x <= x2; ++x) {
            TRGB px = bgPixel;
            if (src && l0->Visible && inY && x >= FOffX && x < FOffX + FExtX) {
                const int32_t sx = XScr2Bmp(x);
                if (sx >= 0 && sx < src->GetWidth() && sy >= 0 && sy < src->GetHeight())
                    px = src->GetPixels(sx, sy);
            }
            row[x] = px;
        }
    }
}

void TVivezUzView::DrawScreenOverlays(QPainter&)
{
}

void TVivezUzView::DrawTo(TCanvas*)
{
}

void TVivezUzView::DrawBackgroundToCanvas(TCanvas*)
{
}

void TVivezUzView::UpdateRect(const TRect&)
{
    FBackBufferStale = true;
    FBandOnly = false;
    viewport()->update();
}

void TVivezUzView::SetBackgroundStyle(TIEBackgroundStyle Value)
{
    FBackgroundStyle = Value;
    Update();
}

void TVivezUzView::SetGradientEndColor(TColor Value)
{
    FGradientEndColor = Value;
    Update();
}

void TVivezUzView::SetWallPaper(const TBitmap*)
{
    Update();
}

void TVivezUzView::SetWallPaperStyle(TIEWallPaperStyle Value)
{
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
    FSavedZoomFilter = Value;
    if (Value == FZoomFilter)
        return;
    FZoomFilter = Value;
    Update();
}

void TVivezUzView::SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle)
{
    FChessboardSize = Size;
    FChessboardBrushStyle = BrushStyle;
}

void IEDrawBackground(bool, TCanvas* Canvas, TBitmap*, TIEBackgroundStyle, TColor Color, int32_t X, int32_t Y,
                      int32_t Width, int32_t Height, int32_t, int32_t, int32_t, int32_t, int32_t, TBrushStyle, TColor,
                      TBitmap*, TIEWallPaperStyle)
{
    if (!Canvas)
        return;
    Canvas->Brush.Color = Color;
    Canvas->Brush.Style = bsSolid;
    Canvas->FillRect(Rect(X, Y, X + Width, Y + Height));
}

bool IEDrawGradient(const TRect&, TCanvas*, TColor, bool, TColor)
{
    return false;
}

// ------------------------------------------------------- selection display

namespace {

TIEAnimPoly* FindAnimPoly(std::vector<std::unique_ptr<TIEAnimPoly>>& list, intptr_t handle)
{
    for (auto& p : list)
        if (p->Handle == handle)
            return p.get();
    return nullptr;
}

}  // namespace

intptr_t TVivezUzView::AnimPolygonNew(TColor Color1, TColor Color2, bool Sizeable, bool Animated)
{
    auto p = std::make_unique<TIEAnimPoly>();
    p->Handle = FNextPolyHandle++;
    p->Color1 = Color1;
    p->Color2 = Color2;
    p->Sizeable = Sizeable;
    p->Animated = Animated;
    const intptr_t h = p->Handle;
    FAnimPolys.push_back(std::move(p));
    return h;
}

void TVivezUzView::AnimPolygonDel(intptr_t Handle)
{
    if (Handle == FSelectionPolygon)
        return;
    auto it = std::find_if(FAnimPolys.begin(), FAnimPolys.end(),
                           [Handle](const std::unique_ptr<TIEAnimPoly>& p) { return p->Handle == Handle; });
    if (it != FAnimPolys.end())
        FAnimPolys.erase(it);
}

void TVivezUzView::AnimPolygonAddPt(intptr_t Handle, int32_t X, int32_t Y)
{
    AnimPolygonAddPtEx(Handle, X, Y);
}

void TVivezUzView::AnimPolygonAddPtEx(intptr_t Handle, int32_t X, int32_t Y)
{
    TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle);
    if (!p)
        return;
    if (p->Points.empty()) {
        p->X1 = p->X2 = X;
        p->Y1 = p->Y2 = Y;
    } else {
        p->X1 = std::min(p->X1, X);
        p->Y1 = std::min(p->Y1, Y);
        p->X2 = std::max(p->X2, X);
        p->Y2 = std::max(p->Y2, Y);
    }
    p->Points.push_back(Point(X, Y));
}

void TVivezUzView::AnimPolygonAddBreak(intptr_t Handle)
{
    TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle);
    if (p && !p->Points.empty())
        p->Points.push_back(Point(TIEMask::PolygonBreak, TIEMask::PolygonBreak));
}

void TVivezUzView::AnimPolygonClear(intptr_t Handle)
{
    if (TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle)) {
        p->Points.clear();
        p->X1 = p->Y1 = p->X2 = p->Y2 = 0;
    }
}

void TVivezUzView::AnimPolygonRemoveLast(intptr_t)
{
}

void TVivezUzView::AnimPolygonRemoveLastPoint(intptr_t Handle)
{
    if (TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle); p && !p->Points.empty())
        p->Points.pop_back();
}

void TVivezUzView::AnimPolygonMove(intptr_t, int32_t, int32_t, int32_t, int32_t, bool)
{
}

void TVivezUzView::AnimPolygonEnabled(intptr_t Handle, bool Value)
{
    if (TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle))
        p->Visible = Value;
}

void TVivezUzView::SetSelColor1(TColor Color)
{
    FSelColor1 = Color;
}

void TVivezUzView::SetSelColor2(TColor Color)
{
    FSelColor2 = Color;
}

void TVivezUzView::SetSelectionGripStyle(TColor PenColor, TColor BrushColor, TBrushStyle BrushStyle, int32_t Size,
                                         bool Extended)
{
    FGripStyle = TIEGripStyle{PenColor, BrushColor, BrushStyle, Size, Extended};
}

void TVivezUzView::SetDelayTimer(int32_t Value)
{
    FDelayTimer = Value;
    if (Value > 0)
        FSelectionTimer->setInterval(Value);
}

void TVivezUzView::TimerEvent()
{
    AniPolyFunc(FSelectionTimer ? nullptr : this, true);
}

void TVivezUzView::AniPolyFunc(TObject*, bool)
{
    if (FSelectionTimer)
        FSelectionTimer->stop();
}

void TVivezUzView::DoOnDrawPolygon(intptr_t Polygon, int32_t Point, TCanvas* Canvas, int32_t X, int32_t Y)
{
    if (OnDrawPolygon)
        OnDrawPolygon(this, Polygon, Point, Canvas, X, Y);
}

void TVivezUzView::PolyDraw1()
{
}

void TVivezUzView::PaintSelection(TBitmap*)
{
}
