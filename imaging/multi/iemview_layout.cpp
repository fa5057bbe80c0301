// Cells, the content extent, the scroll position and bars, the scroll
// messages and the wheel, hit tests and visibility.
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "imaging/multi/iemview.h"
#include "platform/base/Numbers.h"
#include "platform/gui/ScreenScale.h"

// With GridWidth at -1 the column count is derived: the client width less one leading border,
// divided by IEMPitch of thumb and border, truncated. A client narrower than that gives 0 columns,
// and IEMLayout then never wraps, so every cell lands in row 0.
int32_t IEMGridWidth(const TIEMLayoutParams& P)
{
    if (P.GridWidth != -1)
        return P.GridWidth;
    return (P.ClientWidth - P.HorizBorder) / IEMPitch(P.ThumbWidth, P.HorizBorder);
}

// In grid mode cells fill rows left to right, wrap after gw columns and are each shifted by one
// border. In any other mode col and row stay 0, so every cell sits at 0,0. Example in grid mode
// with gw 3, ThumbWidth 100 and HorizBorder 10: index 4 is col 1, row 1, with Left 1*110+10 = 120.
// With five cells the widest Left is 2*110+10 = 230, and ContentWidth becomes 230+110 = 340.
void IEMLayout(const TIEMLayoutParams& P, int32_t Count, std::vector<TIEMCell>& Cells, int32_t& ContentWidth,
               int32_t& ContentHeight)
{
    const int32_t gw = IEMGridWidth(P);
    // A negative Count gives an empty vector and skips the loop.
    Cells.resize(std::max(Count, 0));
    ContentWidth = ContentHeight = 0;
    int32_t col = 0, row = 0;
    for (int32_t i = 0; i < Count; ++i) {
        TIEMCell& c = Cells[i];
        c.Left = col * (P.ThumbWidth + P.HorizBorder);
        c.Top = row * (P.ThumbHeight + P.VertBorder);
        if (P.DisplayMode == mdGrid) {
            c.Left += P.HorizBorder;
            c.Top += P.VertBorder;
        }
        c.Row = row;
        c.Col = col;
        // Only the farthest cell origin is tracked; one cell's size is added after the loop.
        ContentWidth = std::max(ContentWidth, c.Left);
        ContentHeight = std::max(ContentHeight, c.Top);
        if (P.DisplayMode == mdGrid) {
            ++col;
            if (col == gw) {
                col = 0;
                ++row;
            }
        }
    }
    // Even with no cells the content stays one thumbnail plus one border in each direction, never
    // zero.
    ContentWidth += P.ThumbWidth + P.HorizBorder;
    ContentHeight += P.ThumbHeight + P.VertBorder;
}

int32_t IEMGridIndex(const TIEMLayoutParams& P, int32_t X, int32_t Y)
{
    // div truncates toward zero, as the layout's own arithmetic does.
    const int32_t col = X / IEMPitch(P.ThumbWidth, P.HorizBorder);
    const int32_t row = Y / IEMPitch(P.ThumbHeight, P.VertBorder);
    // The column is not checked against the grid width, so a point right of the last column maps
    // to an index in the next row; ImageAtPos rejects that by testing the cell's rectangle.
    // Negative coordinates smaller than one pitch truncate to column or row 0.
    return col + row * IEMGridWidth(P);
}

// ------------------------------------------------------------------ layout

static TIEMLayoutParams LayoutParams(TVivezUzMView& V)
{
    // The client width is read in device pixels, so every layout value, cell coordinates included,
    // is in device pixels.
    TIEMLayoutParams p;
    p.ThumbWidth = V.ThumbWidth();
    p.ThumbHeight = V.ThumbHeight();
    p.HorizBorder = V.HorizBorder();
    p.VertBorder = V.VertBorder();
    p.GridWidth = V.GridWidth();
    p.DisplayMode = V.DisplayMode();
    p.ClientWidth = V.GetClientWidth();
    return p;
}

static int32_t DeviceCoord(double V)
{
    // Clamping to the int32 range first keeps the cast defined for huge or far negative products.
    return static_cast<int32_t>(std::clamp(V, -2147483648.0, 2147483647.0));
}

int32_t TVivezUzMView::GetClientWidth()
{
    // Qt reports logical units; ToDevice turns them into the device pixels the layout uses.
    return ToDevice(viewport()->width());
}

int32_t TVivezUzMView::GetClientHeight()
{
    return ToDevice(viewport()->height());
}

void TVivezUzMView::RefreshDeviceRatio()
{
    // A ratio of zero or below falls back to 1, so ToDevice never scales lengths to nothing.
    const double f = viewport()->devicePixelRatioF();
    FDeviceRatio = f > 0 ? f : 1.0;
}

int32_t TVivezUzMView::ToDevice(int32_t Length) const
{
    // At ratio 1 the length passes unchanged; otherwise the product rounds up, so 101 at 1.5 is
    // 151.5, giving 152. The small epsilon keeps an exact product like 100*1.5 = 150 from becoming
    // 151 through rounding error.
    const double f = DeviceRatio();
    // Every device pixel the length touches.
    return f == 1.0 ? Length : DeviceCoord(std::ceil(Length * f - 1e-9));
}

QPoint TVivezUzMView::ToDevice(const QPointF& P) const
{
    const double f = DeviceRatio();
    // Points round down to the device pixel that holds them: x 10.7 at ratio 1.5 is 16.05, giving
    // 16.
    return QPoint(DeviceCoord(std::floor(P.x() * f)), DeviceCoord(std::floor(P.y() * f)));
}

void TVivezUzMView::UpdateDeviceRect(int32_t X, int32_t Y, int32_t W, int32_t H)
{
    // Coordinates come in device pixels relative to the viewport. Negative sizes become empty, and
    // the rectangle goes through LocalToLogical at the current ratio before Qt's update.
    viewport()->update(LocalToLogical(QRect(X, Y, std::max(W, 0), std::max(H, 0)), DeviceRatio()));
}

bool TVivezUzMView::HasParentWindow()
{
    // True for a child widget, or for a top-level window whose native window exists; until then
    // UpdateEx and SetScrollBars change no layout or bars.
    return parentWidget() != nullptr || (isWindow() && testAttribute(Qt::WA_WState_Created));
}

int32_t TVivezUzMView::ActualGridWidth()
{
    // The resolved column count, which ImageAtGridPos and InsertingPoint use to turn a row and
    // column into an index.
    return IEMGridWidth(LayoutParams(*this));
}

void TVivezUzMView::UpdateCoords()
{
    // Cells are laid out into a temporary vector and copied into each image record. The content
    // size goes straight into FContentWidth and FContentHeight, which GetMaxViewXY reads.
    std::vector<TIEMCell> cells;
    IEMLayout(LayoutParams(*this), GetImageCount(), cells, FContentWidth, FContentHeight);
    for (int32_t i = 0; i < GetImageCount(); ++i) {
        TIEImageInfo& info = *FImageInfo[i];
        info.Left = cells[i].Left;
        info.Top = cells[i].Top;
        info.GridRow = cells[i].Row;
        info.GridCol = cells[i].Col;
    }
}

void TVivezUzMView::UpdateEx(bool ClearCache)
{
    // The ratio is refreshed before any early return, so even a locked or nested update picks up a
    // change of screen.
    RefreshDeviceRatio();
    // FUpdating stops re-entry: changing a bar's policy can resize the viewport, and resizeEvent
    // calls back here.
    if (FLockPaint > 0 || FUpdating || FDestroying || !HasParentWindow())
        return;
    FUpdating = true;
    if (ClearCache)
        this->ClearCache();
    UpdateCoords();
    // Showing or hiding one bar changes the client size, and so both maxima. The passes repeat
    // until the client size stays the same, at most nine times.
    for (int pass = 0; pass < 9; ++pass) {
        const int32_t cw = GetClientWidth(), ch = GetClientHeight();
        int32_t maxX = 0, maxY = 0;
        GetMaxViewXY(maxX, maxY);
        // Content that shrank can leave the view beyond its new maximum; it is pulled back and
        // reported through ViewChange.
        const int32_t vx = std::clamp(FViewX, 0, maxX), vy = std::clamp(FViewY, 0, maxY);
        if (vx != FViewX || vy != FViewY) {
            FViewX = vx;
            FViewY = vy;
            ViewChange(0);
        }
        if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
            ApplyScrollBar(true, maxX);
        if (FScrollBars == ssVertical || FScrollBars == ssBoth)
            ApplyScrollBar(false, maxY);
        if (cw == GetClientWidth() && ch == GetClientHeight())
            break;
    }
    CallBitmapChangeEvents();
    FUpdating = false;
    viewport()->update();
}

void TVivezUzMView::resizeEvent(QResizeEvent* Event)
{
    TIEView::resizeEvent(Event);
    UpdateEx(false);
}

// ---------------------------------------------------------------- scrolling

void TVivezUzMView::GetMaxViewXY(int32_t& MaxX, int32_t& MaxY)
{
    // Neither maximum goes below zero: content 340 in a client of 300 gives 40, and content 200
    // gives 0.
    MaxX = std::max(FContentWidth - GetClientWidth(), 0);
    MaxY = std::max(FContentHeight - GetClientHeight(), 0);
}

int32_t TVivezUzMView::GetMaximumViewX()
{
    int32_t x = 0, y = 0;
    GetMaxViewXY(x, y);
    return x;
}

int32_t TVivezUzMView::GetMaximumViewY()
{
    int32_t x = 0, y = 0;
    GetMaxViewXY(x, y);
    return y;
}

void TVivezUzMView::SetViewX(int32_t Value)
{
    if (Value == FViewX)
        return;
    SetViewXY(Value, FViewY);
}

void TVivezUzMView::SetViewY(int32_t Value)
{
    if (Value == FViewY)
        return;
    SetViewXY(FViewX, Value);
}

void TVivezUzMView::SetViewXY(int32_t X, int32_t Y)
{
    // Equality is tested twice: before clamping, to skip work, and after it, because a request
    // beyond the range can clamp to the current position. At maximum 40 and view 40, asking for
    // 100 returns here without a repaint or ViewScrolled.
    if (X == FViewX && Y == FViewY)
        return;
    int32_t maxX = 0, maxY = 0;
    GetMaxViewXY(maxX, maxY);
    X = std::clamp(X, 0, maxX);
    Y = std::clamp(Y, 0, maxY);
    if (X == FViewX && Y == FViewY)
        return;
    FViewX = X;
    FViewY = Y;
    viewport()->update();
    // FInScrollAction is true only while the bars are moved from here.
    FInScrollAction = true;
    // A bar is synced only when ApplyScrollBar has shown and enabled it; its value is the view
    // divided by that bar's scale.
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn && horizontalScrollBar()->isEnabled())
        horizontalScrollBar()->setValue(Trunc32(FViewX / FHScrollScale));
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn && verticalScrollBar()->isEnabled())
        verticalScrollBar()->setValue(Trunc32(FViewY / FVScrollScale));
    FInScrollAction = false;
    // The view moved, so background loads for images no longer visible or looked ahead are pruned.
    ViewScrolled();
}

void TVivezUzMView::ViewChange(int32_t Change)
{
    // Only calls made with FUserAction set reach OnViewChange, so layout clamping outside a user
    // action stays silent.
    if (FUserAction && OnViewChange)
        OnViewChange(this, Change);
}

void TVivezUzMView::SetScrollBars(TScrollStyle Value)
{
    // The style is kept even without a window and is applied by the next UpdateEx.
    FScrollBars = Value;
    if (!HasParentWindow())
        return;
    // Each branch here turns a bar off. UpdateEx below then uses ApplyScrollBar to turn on the
    // bars the style allows and the content needs.
    if (Value == ssHorizontal || Value == ssBoth)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (Value == ssVertical || Value == ssBoth)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (Value == ssNone || Value == ssVertical)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (Value == ssNone || Value == ssHorizontal)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UpdateEx(false);
}

void TVivezUzMView::SetScrollBarsAlwaysVisible(bool Value)
{
    FScrollBarsAlwaysVisible = Value;
    Update();
}

void TVivezUzMView::SetFlatScrollBars(bool Value)
{
    // Flat bars look like the others here: only the flag is kept.
    FFlatScrollBars = Value;
}

void TVivezUzMView::ApplyScrollBar(bool Horizontal, int32_t Max)
{
    QScrollBar* bar = Horizontal ? horizontalScrollBar() : verticalScrollBar();
    auto setPolicy = [this, Horizontal](Qt::ScrollBarPolicy p) {
        if (Horizontal)
            setHorizontalScrollBarPolicy(p);
        else
            setVerticalScrollBarPolicy(p);
    };
    // There is nothing to scroll. With FScrollBarsAlwaysVisible the bar stays shown but disabled;
    // otherwise it is hidden. The scale keeps its last value.
    if (Max <= 0) {
        if (FScrollBarsAlwaysVisible) {
            bar->setEnabled(false);
            setPolicy(Qt::ScrollBarAlwaysOn);
        } else {
            setPolicy(Qt::ScrollBarAlwaysOff);
        }
        return;
    }
    const int32_t client = Horizontal ? GetClientWidth() : GetClientHeight();
    double& scale = Horizontal ? FHScrollScale : FVScrollScale;
    // The bar has 65536 units, and scale is content pixels per unit, from the content length less
    // one. Example: client 300 and Max 40 give 339/65536. The page is 300 divided by that, 57996
    // units, and the range ends at 65536 - 57996 = 7540.
    scale = (static_cast<double>(client) + Max - 1) / 65536.0;
    // Clamping the page to 1..65536 keeps the range's upper end at zero or above and the page step
    // positive.
    const int32_t page = std::clamp(Trunc32(client / scale), 1, 65536);
    FInScrollAction = true;
    // The system's bar of range 0..65535 with a page of `page` units stops
    // its thumb at 65536 - page; Qt's maximum is that last position.
    bar->setRange(0, 65536 - page);
    bar->setPageStep(page);
    bar->setValue(Trunc32((Horizontal ? FViewX : FViewY) / scale));
    bar->setEnabled(true);
    FInScrollAction = false;
    setPolicy(Qt::ScrollBarAlwaysOn);
}

int32_t TVivezUzMView::ScrollBarPosition(bool Horizontal)
{
    return Trunc32(Horizontal ? FViewX / FHScrollScale : FViewY / FVScrollScale);
}

void TVivezUzMView::WMHScroll(int Code, int32_t Pos)
{
    ScrollMessage(true, Code, Pos);
}

void TVivezUzMView::WMVScroll(int Code, int32_t Pos)
{
    ScrollMessage(false, Code, Pos);
}

void TVivezUzMView::ScrollMessage(bool Horizontal, int Code, int32_t Pos)
{
    const TIEScrollBarParams& params = Horizontal ? HorzScrollParams : VertScrollParams;
    const int32_t view = Horizontal ? FViewX : FViewY;
    // A step of -1 in the parameters means the default: one cell pitch per line and one client
    // extent per page.
    const int32_t line = params.LineStep == -1 ? (Horizontal ? FThumbWidth + FHorizBorder : FThumbHeight + FVertBorder)
                                               : params.LineStep;
    const int32_t page =
        params.PageStep == -1 ? (Horizontal ? GetClientWidth() : GetClientHeight()) : params.PageStep;
    const double scale = Horizontal ? FHScrollScale : FVScrollScale;
    int32_t target = view;
    switch (Code) {
    case SB_LINEUP: target = view - line; break;
    case SB_LINEDOWN: target = view + line; break;
    case SB_PAGEUP: target = view - page; break;
    case SB_PAGEDOWN: target = view + page; break;
    case SB_THUMBTRACK:
        // With TrackThumb off, drags are ignored and only the final SB_THUMBPOSITION moves the
        // view.
        if (!params.TrackThumb)
            return;
        // Only the low 16 bits of Pos count, and the scale turns them back into pixels: 3770 at
        // 339/65536 is 19.5, giving 19.
        target = Trunc32((Pos & 0xFFFF) * scale);
        break;
    case SB_THUMBPOSITION: target = Trunc32((Pos & 0xFFFF) * scale); break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = Horizontal ? GetMaximumViewX() : GetMaximumViewY(); break;
    default: break;
    }
    // SetViewXY clamps the target. An unknown code leaves it equal to the view, which returns
    // early.
    if (Horizontal)
        SetViewX(target);
    else
        SetViewY(target);
    ViewChange(0);
}

void TVivezUzMView::wheelEvent(QWheelEvent* Event)
{
    Event->accept();
    AsUserAction([&] {
        // Each wheel event moves one cell pitch, whatever its size. A positive y delta scrolls up;
        // zero or negative scrolls down.
        const int32_t step = FThumbHeight + FVertBorder;
        SetViewY(Event->angleDelta().y() > 0 ? FViewY - step : FViewY + step);
        ViewChange(0);
    });
}

// --------------------------------------------------------------- hit tests

int32_t TVivezUzMView::ImageAtGridPos(int32_t Row, int32_t Col)
{
    // There is no bounds check, so the index can be past the last image or negative.
    return Col + Row * ActualGridWidth();
}

int32_t TVivezUzMView::ImageAtPos(int32_t X, int32_t Y)
{
    // Client coordinates plus the view give content coordinates. The candidate index is then
    // confirmed against its cell rectangle, so borders and points past the last column give -1.
    const int32_t idx = IEMGridIndex(LayoutParams(*this), X + FViewX, Y + FViewY);
    if (idx >= GetImageCount())
        return -1;
    // Negative indexes pass through unchanged rather than as -1.
    if (idx < 0)
        return idx;
    const TIEImageInfo& info = *FImageInfo[idx];
    const int32_t x0 = info.Left - FViewX, y0 = info.Top - FViewY;
    // Edges are inclusive: a 100-wide cell at x0 0 spans 0..99.
    if (X < x0 || X > x0 + FThumbWidth - 1 || Y < y0 || Y > y0 + FThumbHeight - 1)
        return -1;
    return idx;
}

int32_t TVivezUzMView::InsertingPoint(int32_t X, int32_t Y)
{
    // Column and row come from content coordinates as in IEMGridIndex, but with no rectangle test,
    // so the border before a cell counts as part of that cell.
    int32_t col = (X + FViewX) / IEMPitch(FThumbWidth, FHorizBorder);
    const int32_t row = (Y + FViewY) / IEMPitch(FThumbHeight, FVertBorder);
    const int32_t gw = ActualGridWidth();
    // A column beyond the grid width is pulled back to it, which inserts after that row's last
    // cell: with 3 columns, row 1 and column 5 give 3 + 3 = 6. The cap at the image count appends
    // points below the last image.
    if (gw > 0 && col > gw)
        col = gw;
    return std::min(col + row * gw, GetImageCount());
}

bool TVivezUzMView::IsVisible(int32_t Index)
{
    // An unknown index is never visible. Overlap is tested against the widget's whole Width and
    // Height in device pixels, not the client size that GetImageVisibility uses.
    const PIEImageInfo info = ImageInfo(Index);
    if (!info)
        return false;
    const int32_t x = info->Left - FViewX, y = info->Top - FViewY;
    return x + FThumbWidth - 1 >= 0 && x <= ToDevice(Width()) - 1 && y + FThumbHeight - 1 >= 0 &&
           y <= ToDevice(Height()) - 1;
}

int32_t TVivezUzMView::GetImageVisibility(int32_t Index)
{
    const PIEImageInfo info = ImageInfo(Index);
    if (!info)
        return 0;
    // The result is 2 when all four corners lie inside the client, 1 when at least one horizontal
    // and one vertical edge do, else 0. Example: in a 300 by 300 client, a 100-square cell at x1
    // -10, y1 50 has x2 89 inside, so it gives 1.
    const int32_t cw = GetClientWidth(), ch = GetClientHeight();
    const int32_t x1 = info->Left - FViewX, y1 = info->Top - FViewY;
    const int32_t x2 = x1 + FThumbWidth - 1, y2 = y1 + FThumbHeight - 1;
    auto inX = [cw](int32_t x) { return x >= 0 && x <= cw - 1; };
    auto inY = [ch](int32_t y) { return y >= 0 && y <= ch - 1; };
    if (inX(x1) && inX(x2) && inY(y1) && inY(y2))
        return 2;
    if ((inX(x1) || inX(x2)) && (inY(y1) || inY(y2)))
        return 1;
    return 0;
}

void TVivezUzMView::UpdateImage(int32_t Index)
{
    const PIEImageInfo info = ImageInfo(Index);
    if (!info)
        return;
    // The cache entry is dropped and the layout redone before the cell is repainted at its device
    // rectangle.
    ClearImageCache(Index);
    UpdateEx(false);
    UpdateDeviceRect(info->Left - FViewX, info->Top - FViewY, FThumbWidth, FThumbHeight);
}

void TVivezUzMView::CenterSelected()
{
    const PIEImageInfo info = ImageInfo(FSelectedItem);
    if (!info)
        return;
    // The cell's centre goes to the client's centre, clamped by SetViewXY: Left 500, client 300
    // and thumb 100 give a view x of 400.
    SetViewXY(info->Left - (GetClientWidth() - FThumbWidth) / 2, info->Top - (GetClientHeight() - FThumbHeight) / 2);
}
