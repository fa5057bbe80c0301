// Zoom, fitting and the scroll origin.
#include <QScrollBar>

#include <algorithm>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"

void TVivezUzView::RecalcZoomFactors()
{
    FZoomXF = FZoomX / 100.0;
    FZoomXI = 100.0 / FZoomX;
    FZoomYF = FZoomY / 100.0;
    FZoomYI = 100.0 / FZoomY;
}

double TVivezUzView::LimitZoom(double Value, int32_t BitmapSize, int32_t ClientSize) const
{
    // !(Value > 0) also catches NaN, so non-positive and NaN values pass through unchanged.
    if (!(Value > 0))
        return Value;
    // Half the budget per axis; per axis the screen table grows with the
    // zoom (size x zoom + client) and the bitmap table with its inverse
    // (size + client / zoom). Each part gets half of the axis's share.
    const double part = static_cast<double>(CoordTableBudget) / sizeof(int32_t) / 4.0;
    const double size = std::max(BitmapSize, 1);
    const double client = std::max(ClientSize, 0) + 4.0;
    // maxF is the largest factor that keeps size*zoom+client within part, and minF the smallest
    // that keeps size+client/zoom within it; e.g. part 10000, size 1000 and client 496 (500 with
    // the 4) give 950% and about 5.6%. If maxF is below minF, the range collapses to minF.
    const double maxF = std::max(part - client, 1.0) / size;
    const double minF = client / std::max(part - size, 1.0);
    return std::clamp(Value, minF * 100.0, std::max(maxF, minF) * 100.0);
}

void TVivezUzView::ArmDelayCounters(bool FilterAxisNotAt100)
{
    // The filter delay is armed only when delayed filtering is on, a zoom filter is set and an
    // axis is off 100%; the outline skip is armed on every call.
    if (FDelayZoomFilter && FZoomFilter != rfNone && FilterAxisNotAt100)
        FFilterDelayCount = FilterDelayTicks;
    FOutlineSkipCount = OutlineSkipTicks;
}

void TVivezUzView::SetZoom(double Value)
{
    if (!(Value > 0))
        return;
    // The value is limited by the width first and then by the height, so the tables of both axes
    // stay within budget.
    Value = LimitZoom(LimitZoom(Value, FBitmapWidth, GetClientWidth()), FBitmapHeight, GetClientHeight());
    // Both axes get the same value, so a view with different zooms per axis is made uniform even
    // when one axis already has the value.
    if (Value != FZoomX || Value != FZoomY)
        ApplyZoom(Value, true, true);
}

void TVivezUzView::SetZoomX(double Value)
{
    if (!(Value > 0))
        return;
    Value = LimitZoom(Value, FBitmapWidth, GetClientWidth());
    if (Value != FZoomX)
        ApplyZoom(Value, true, false);
}

void TVivezUzView::SetZoomY(double Value)
{
    if (!(Value > 0))
        return;
    Value = LimitZoom(Value, FBitmapHeight, GetClientHeight());
    if (Value != FZoomY)
        ApplyZoom(Value, false, true);
}

void TVivezUzView::ApplyZoom(double Value, bool X, bool Y)
{
    // The delayed filter looks at the old zoom of the axes that change.
    ArmDelayCounters((X && FZoomX != 100) || (Y && FZoomY != 100));
    // Painting is locked while origin and zoom change together, and the coordinates and conversion
    // table are rebuilt before a single Paint.
    LockPaint();
    if (X && Y)
        SetZoomNoUpdate(Value);
    else if (X)
        SetZoomXNoUpdate(Value);
    else
        SetZoomYNoUpdate(Value);
    Update();
    Update();
    CalcPaintCoords();
    CreateCoordConvLUT();
    NPUnLockPaint();
    Paint();
    ViewChange(1);
}

namespace {

// The origin that keeps the bitmap point at the client centre in place at
// the new zoom, within 0 .. the maximum origin before the change.
int32_t CentredOrigin(int32_t view, int32_t off, int32_t client, double oldZoomI, double value, int32_t max)
{
    const int32_t c = client / 2;
    // b is the bitmap coordinate under the client centre at the old zoom; the new origin puts
    // b*value/100 at the centre. E.g. client 400, view 100, offset 0, old zoom 100 and new zoom
    // 200 give b=300 and origin 400, then clamped to max.
    const int64_t b = Round((static_cast<double>(c) + view - off) * oldZoomI);
    return std::clamp(Trunc32(b * value / 100.0 - c), 0, std::max(max, 0));
}

}  // namespace

void TVivezUzView::SetZoomNoUpdate(double Value)
{
    int32_t maxX = 0, maxY = 0;
    // The maximum origin is read before FZoomX and FZoomY change, as CentredOrigin expects.
    GetMaxViewXY(maxX, maxY);
    FViewX = CentredOrigin(FViewX, FOffX, GetClientWidth(), FZoomXI, Value, maxX);
    FViewY = CentredOrigin(FViewY, FOffY, GetClientHeight(), FZoomYI, Value, maxY);
    FZoomX = Value;
    FZoomY = Value;
    RecalcZoomFactors();
}

void TVivezUzView::SetZoomXNoUpdate(double Value)
{
    int32_t maxX = 0, maxY = 0;
    GetMaxViewXY(maxX, maxY);
    FViewX = CentredOrigin(FViewX, FOffX, GetClientWidth(), FZoomXI, Value, maxX);
    FZoomX = Value;
    RecalcZoomFactors();
}

void TVivezUzView::SetZoomYNoUpdate(double Value)
{
    int32_t maxX = 0, maxY = 0;
    GetMaxViewXY(maxX, maxY);
    FViewY = CentredOrigin(FViewY, FOffY, GetClientHeight(), FZoomYI, Value, maxY);
    FZoomY = Value;
    RecalcZoomFactors();
}

void TVivezUzView::ZoomAt(int32_t X, int32_t Y, double ZoomVal, bool Center)
{
    LockPaint();
    // The bitmap point under (X,Y) is read before the zoom changes.
    const int32_t bx = XScr2Bmp(X);
    const int32_t by = YScr2Bmp(Y);
    SetZoom(ZoomVal);
    // SetZoom gives both axes the same value, so FZoomX also serves for Y.
    const double z = FZoomX / 100.0;
    if (Center)
        SetViewXY(Trunc32(bx * z - GetClientWidth() / 2), Trunc32(by * z - GetClientHeight() / 2));
    else
        SetViewXY(Trunc32(bx * z - X + z), Trunc32(by * z - Y + z));
    UnLockPaint();
    CalcPaintCoords();
    CreateCoordConvLUT();
    ViewChange(1);
}

void TVivezUzView::Fit()
{
    // Both sizes are required; for an empty axis GetFitValueXY would fall back to 100.
    if (FBitmapWidth == 0 || FBitmapHeight == 0)
        return;
    HideHorizScrollBar();
    HideVertScrollBar();
    SetZoom(GetFitValue());
}

void TVivezUzView::Stretch()
{
    if (FBitmapWidth == 0 || FBitmapHeight == 0)
        return;
    HideHorizScrollBar();
    HideVertScrollBar();
    double zx = 0, zy = 0;
    // Each axis is fitted on its own, so the aspect ratio is not kept, and each setter recentres
    // only its own axis.
    GetFitValueXY(zx, zy);
    LockPaint();
    SetZoomX(zx);
    SetZoomY(zy);
    UnLockPaint();
    HideHorizScrollBar();
    HideVertScrollBar();
}

void TVivezUzView::FitToWidth()
{
    // An empty view has nothing to fit (and nothing to divide by).
    if (FBitmapWidth == 0)
        return;
    int32_t ex = 0, ey = 0;
    CalcEdges(ex, ey, false, false);
    LockPaint();
    SetZoom((Width() - 2.0 * ex) / (FBitmapWidth / 100.0));
    SetZoom(GetClientWidth() / (FBitmapWidth / 100.0));
    UnLockPaint();
}

void TVivezUzView::FitToHeight()
{
    if (FBitmapHeight == 0)
        return;
    int32_t ex = 0, ey = 0;
    CalcEdges(ex, ey, false, false);
    LockPaint();
    SetZoom((Height() - 2.0 * ey) / (FBitmapHeight / 100.0));
    SetZoom(GetClientHeight() / (FBitmapHeight / 100.0));
    UnLockPaint();
}

void TVivezUzView::CalcEdges(int32_t& EX, int32_t& EY, bool XFrame, bool YFrame)
{
    // The cropped styles use fixed edges (gEdgeX/gEdgeY, or 5 pixels). Otherwise XFrame/YFrame ask
    // for the border's frame size, and false takes half the gap between widget and client, e.g.
    // width 420 with client 400 gives 10.
    if (FBackgroundStyle == iebsCropped) {
        EX = gEdgeX;
        EY = gEdgeY;
        return;
    }
    if (FBackgroundStyle == iebsCropShadow) {
        EX = EY = 5;
        return;
    }
    auto frame = [this](int32_t edge, int32_t border) {
        if (BorderStyle() == bsNone)
            return 0;
        return Ctl3D() ? edge : border;
    };
    EX = XFrame ? frame(gEdgeX, gBorderX) : (Width() - GetClientWidth()) / 2;
    EY = YFrame ? frame(gEdgeY, gBorderY) : (Height() - GetClientHeight()) / 2;
}

void TVivezUzView::GetFitValueXY(double& ZX, double& ZY)
{
    int32_t ex = 0, ey = 0;
    CalcEdges(ex, ey, true, true);
    // The fit zoom is the space inside the edges as a percentage of the bitmap; e.g. width 820,
    // edge 10 and bitmap 400 give 200. An empty axis gets 100.
    ZX = FBitmapWidth ? (Width() - 2.0 * ex) / (FBitmapWidth / 100.0) : 100.0;
    ZY = FBitmapHeight ? (Height() - 2.0 * ey) / (FBitmapHeight / 100.0) : 100.0;
}

double TVivezUzView::GetFitValue()
{
    double zx = 0, zy = 0;
    GetFitValueXY(zx, zy);
    // The smaller factor keeps the whole bitmap in view.
    return std::min(zx, zy);
}

double TVivezUzView::GetIdealZoom()
{
    if (FBitmapWidth == 0 || FBitmapHeight == 0)
        return FZoomX;
    // The ideal zoom uses the full widget size with no edges; an empty view keeps the current X
    // zoom.
    return std::min(Height() / (FBitmapHeight / 100.0), Width() / (FBitmapWidth / 100.0));
}

double TVivezUzView::GetOptimalZoom(int32_t W, int32_t H, int32_t AreaW, int32_t AreaH, bool Enlarge, bool Reduce)
{
    if (W <= 0 || H <= 0 || AreaW <= 0 || AreaH <= 0)
        return 100;
    // The axis with the larger size-to-area ratio decides; e.g. 800x300 in 400x400 gives 2.0
    // against 0.75, so the width decides and 400 < 800 counts as too large.
    const bool tooLarge = static_cast<double>(W) / AreaW > static_cast<double>(H) / AreaH ? AreaW < W : AreaH < H;
    if ((tooLarge && Reduce) || (!tooLarge && Enlarge))
        return GetFitValue();
    return 100;
}

void TVivezUzView::DisplayImageRect(const TRect& R)
{
    // The rectangle is first brought to the client's aspect, so the height alone sets the factor;
    // e.g. client height 300 and rectangle height 150 give 200%.
    const TRect r = AdjustRectToAspectRatio(R);
    const int64_t h = int64_t(r.Bottom) - r.Top;
    if (h <= 0)
        return;
    const double f = static_cast<double>(GetClientHeight()) / static_cast<double>(h);
    SetZoom(f * 100);
    SetViewX(Round32(r.Left * f));
    SetViewY(Round32(r.Top * f));
}

TRect TVivezUzView::AdjustRectToAspectRatio(const TRect& R)
{
    const int32_t cw = GetClientWidth();
    const int32_t ch = GetClientHeight();
    if (GetIsEmpty() || cw <= 0 || ch <= 0)
        return R;
    TRect r = R;
    // The rectangle is clipped to start at 0 and to be at most the bitmap size, then grown on its
    // short axis around the centre; e.g. 100x100 in a 400x200 client becomes 200x100 with Left
    // moved 50 to the left, which can take Left or Top below 0.
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    if (int64_t(r.Right) - r.Left > FBitmapWidth)
        r.Right = r.Left + FBitmapWidth;
    if (int64_t(r.Bottom) - r.Top > FBitmapHeight)
        r.Bottom = r.Top + FBitmapHeight;
    const double w = static_cast<double>(r.Right) - r.Left;
    const double h = static_cast<double>(r.Bottom) - r.Top;
    if (w / cw >= h / ch) {
        const int32_t nh = Round32(ch * w / cw);
        r.Top -= static_cast<int32_t>((nh - static_cast<int64_t>(h)) / 2);
        r.Bottom = r.Top + nh;
    } else {
        const int32_t nw = Round32(cw * h / ch);
        r.Left -= static_cast<int32_t>((nw - static_cast<int64_t>(w)) / 2);
        r.Right = r.Left + nw;
    }
    return r;
}

void TVivezUzView::CenterImage()
{
    SetViewXY((FBitmapWidth - Width()) / 2, (FBitmapHeight - Height()) / 2);
}

int32_t TVivezUzView::GetIdealComponentWidth()
{
    // The zoomed bitmap width plus one; the widget's non-client width is added only when
    // horizontal scroll bars are enabled.
    int32_t r = Trunc32(FBitmapWidth / 100.0 * FZoomX) + 1;
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
        r += Width() - GetClientWidth();
    return r;
}

int32_t TVivezUzView::GetIdealComponentHeight()
{
    int32_t r = Trunc32(FBitmapHeight / 100.0 * FZoomY) + 1;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth)
        r += Height() - GetClientHeight();
    return r;
}

// ------------------------------------------------------------ scroll origin

void TVivezUzView::GetMaxViewXY(int32_t& MaxX, int32_t& MaxY)
{
    const int32_t cw = GetClientWidth();
    const int32_t ch = GetClientHeight();
    // The largest origin is the zoomed bitmap size minus the client size. When the zoomed size
    // exceeds the client by more than 10 pixels, it is computed for a bitmap one pixel larger;
    // e.g. 1000 at 150% gives 1500, then 1501. With equal zooms, both axes are enlarged together.
    int32_t a = Trunc32(FBitmapWidth * FZoomXF);
    int32_t b = Trunc32(FBitmapHeight * FZoomYF);
    if (FZoomX != FZoomY) {
        if (int64_t(cw) + 10 < a)
            a = Trunc32((FBitmapWidth + 1.0) * FZoomXF);
        if (int64_t(ch) + 10 < b)
            b = Trunc32((FBitmapHeight + 1.0) * FZoomYF);
    } else if (int64_t(cw) + 10 < a || int64_t(ch) + 10 < b) {
        a = Trunc32((FBitmapWidth + 1.0) * FZoomXF);
        b = Trunc32((FBitmapHeight + 1.0) * FZoomYF);
    }
    if (a < 1 || b < 1) {
        MaxX = MaxY = 0;
    } else {
        MaxX = a - cw;
        MaxY = b - ch;
        // An origin that maps back to bitmap pixel 0 counts as no scrolling.
        if (MaxX < 0 || XScr2Bmp(MaxX) == 0)
            MaxX = 0;
        if (MaxY < 0 || YScr2Bmp(MaxY) == 0)
            MaxY = 0;
    }
    // Finally, an axis whose zoomed size fits in the whole widget gets no scrolling; with equal
    // zooms both axes must fit.
    if (FZoomX != FZoomY) {
        if (a <= Width())
            MaxX = 0;
        if (b <= Height())
            MaxY = 0;
    } else if (a <= Width() && b <= Height()) {
        MaxX = MaxY = 0;
    }
}

bool TVivezUzView::RequiresScrollBars()
{
    int32_t maxX = 0, maxY = 0;
    GetMaxViewXY(maxX, maxY);
    return maxX > 0 || maxY > 0;
}

void TVivezUzView::SetViewXY(int32_t X, int32_t Y)
{
    if (X == FViewX && Y == FViewY)
        return;
    int32_t maxX = 0, maxY = 0;
    GetMaxViewXY(maxX, maxY);
    X = std::clamp(X, 0, std::max(maxX, 0));
    Y = std::clamp(Y, 0, std::max(maxY, 0));
    // The clamped values are compared again, so a request beyond an edge that is already reached
    // does nothing.
    if (X == FViewX && Y == FViewY)
        return;
    const bool hChanged = X != FViewX;
    const bool vChanged = Y != FViewY;
    // Scrolling always arms the outline skip; the filter delay also needs either axis off 100%.
    ArmDelayCounters(FZoomX != 100 || FZoomY != 100);
    // The deltas are the old origin minus the new, e.g. scrolling right by 30 gives dx -30.
    const int32_t dx = FViewX - X;
    const int32_t dy = FViewY - Y;
    FViewX = X;
    FViewY = Y;
    // The cheap paths are tried in order: shift the back buffer, then the screen; if neither
    // applies, the whole back buffer is marked for rendering.
    if (!ScrollBackBuffer(dx, dy) && !ScrollScreen(dx, dy)) {
        FBackBufferStale = true;
        FBandOnly = false;
    }
    FRepaintAll = true;
    Paint();
    // FBandOnly is cleared after the paint, so a band limit set by ScrollBackBuffer covers that
    // one paint only.
    FBandOnly = false;
    ViewChange(0);
    if (FSelected)
        AniPolyFunc(this, true);
    FInScrollAction = true;
    // A bar position is the origin divided by FHScale or FVScale; a scale of 0 or less leaves that
    // bar alone.
    if (hChanged && (FScrollBars == ssHorizontal || FScrollBars == ssBoth) && FHScale > 0)
        horizontalScrollBar()->setValue(Trunc32(FViewX / FHScale));
    if (vChanged && (FScrollBars == ssVertical || FScrollBars == ssBoth) && FVScale > 0)
        verticalScrollBar()->setValue(Trunc32(FViewY / FVScale));
    FInScrollAction = false;
}

void TVivezUzView::SetViewX(int32_t X)
{
    SetViewXY(X, FViewY);
}

void TVivezUzView::SetViewY(int32_t Y)
{
    SetViewXY(FViewX, Y);
}

bool TVivezUzView::ScrollIsTranslation(int32_t DX, int32_t DY)
{
    // Only a plain translation of what is already shown qualifies: 1:1, one
    // axis, the opaque image covering the whole client area (no background
    // shows, which would not move with the image) and no magnifier (it
    // copies from the screen).
    if (FPaintLock > 0 || !HasParentWindow() || FDestroying || DrawsOverImage())
        return false;
    if (FZoomX != 100 || FZoomY != 100 || (DX != 0 && DY != 0))
        return false;
    const int32_t cw = GetClientWidth();
    const int32_t ch = GetClientHeight();
    if (cw <= 0 || ch <= 0 || std::abs(DX) >= cw || std::abs(DY) >= ch)
        return false;
    if (FOffX != 0 || FOffY != 0 || FExtW < cw || FExtH < ch || FLayers.empty())
        return false;
    TIELayer* l0 = FLayers.front().get();
    if (!l0->Visible || l0->Transparency < 255 || l0->Width != 0 || l0->Height != 0 || l0->PosX != 0 ||
        l0->PosY != 0)
        return false;
    if (FEnableAlphaChannel && l0->Bitmap && l0->Bitmap->GetHasAlphaChannel() &&
        !l0->Bitmap->GetAlphaChannel()->Full)
        return false;
    for (const auto& layer : FLayers)
        if (layer->Magnify.Enabled)
            return false;
    return true;
}

bool TVivezUzView::ScrollBackBuffer(int32_t DX, int32_t DY)
{
    // The back buffer must be up to date and will be painted now.
    if (FBackBufferStale || FBackBufferBehind || !ScrollIsTranslation(DX, DY))
        return false;
    TBitmap* bb = FBackBuffer.get();
    const int32_t cw = GetClientWidth();
    const int32_t ch = GetClientHeight();
    // The byte shifts below assume rows of 3 bytes per pixel at exactly the client size.
    if (!bb || bb->Width() != cw || bb->Height() != ch || bb->PixelFormat() != pf24bit)
        return false;

    const int32_t rowLen = bb->RowLen();
    // Rows are copied bottom-up when moving down and top-down when moving up, so each source row
    // is read before it is overwritten; e.g. DY 2 first copies row ch-3 to row ch-1.
    if (DY > 0) {
        for (int32_t y = ch - 1; y >= DY; --y)
            std::memcpy(bb->ScanLine(y), bb->ScanLine(y - DY), static_cast<size_t>(rowLen));
        // FStaleBand is the uncovered strip, with inclusive edges; e.g. DY 2 gives rows 0..1.
        FStaleBand = Rect(0, 0, cw - 1, DY - 1);
    } else if (DY < 0) {
        for (int32_t y = 0; y < ch + DY; ++y)
            std::memcpy(bb->ScanLine(y), bb->ScanLine(y - DY), static_cast<size_t>(rowLen));
        FStaleBand = Rect(0, ch + DY, cw - 1, ch - 1);
    } else {
        // Source and destination overlap within one row, hence memmove; keep is the byte count of
        // the pixels that stay.
        const size_t keep = static_cast<size_t>(cw - std::abs(DX)) * 3;
        for (int32_t y = 0; y < ch; ++y) {
            auto* row = static_cast<uint8_t*>(bb->ScanLine(y));
            if (DX > 0)
                std::memmove(row + size_t(DX) * 3, row, keep);
            else
                std::memmove(row, row + size_t(-DX) * 3, keep);
        }
        FStaleBand = DX > 0 ? Rect(0, 0, DX - 1, ch - 1) : Rect(cw + DX, 0, cw - 1, ch - 1);
    }
    // The buffer stays flagged stale, with FBandOnly set and FStaleBand naming the strip that
    // received no shifted content.
    FBackBufferStale = true;
    FBandOnly = true;
    return true;
}
