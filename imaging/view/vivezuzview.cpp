// Construction, the Qt glue, scroll bars, Update and the coordinate tables.
#include "imaging/view/vivezuzview.h"

#include <QCursor>
#include <QFocusEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Messages.h"

TVivezUzView::TVivezUzView(QWidget* AParent) : TIEView(AParent)
{
    // Construction ends in one Update, when the lock is released.
    ++FUpdateLock;
    // First: a resize during construction already stops transitions.
    FTransitions = std::make_unique<TIETransitionEffects>(this);
    // FHasOwner records only whether a parent widget was given at construction.
    FHasOwner = AParent != nullptr;
    // A monotonic millisecond clock, unaffected by changes to the wall clock.
    TickCount = [] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    };
    // The cursor position in viewport coordinates, the same space the mouse handlers use.
    CursorPos = [this] {
        const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
        return Point(p.x(), p.y());
    };

    // Layer 0 shows the view's own framework bitmap through a TIEBitmap.
    auto vcl = std::make_unique<TBitmap>();
    vcl->SetPixelFormat(pf24bit);
    auto* bmp = new TIEBitmap();
    bmp->EncapsulateTBitmap(vcl.get(), true);
    auto layer = std::make_unique<TIELayer>(this, bmp, true);
    // The layer takes ownership of the framework bitmap after the TIEBitmap has wrapped it, so the
    // wrapped bitmap lives exactly as long as the layer. FBitmap is only a borrowed pointer to it.
    layer->OwnedVclBitmap = std::move(vcl);
    layer->VisibleBox = false;
    layer->Locked = true;
    FBitmap = layer->OwnedVclBitmap.get();
    FIEBitmap = bmp;
    FCurrentLayer = layer.get();
    // FLayers owns the layer. FBitmap, FIEBitmap and FCurrentLayer point into it, which is why the
    // destructor clears those pointers before FLayers.
    FLayers.push_back(std::move(layer));

    FHScrollBarParams = std::make_unique<TIEScrollBarParams>();
    FVScrollBarParams = std::make_unique<TIEScrollBarParams>();
    FMouseWheelParams = std::make_unique<TIEMouseWheelParams>();
    FSelectionMask = std::make_unique<TIEMask>();
    // Depth 1 for now; Update reallocates the mask with FSelectionMaskDepth whenever the bitmap
    // changes size.
    FSelectionMask->AllocateBits(FIEBitmap->GetWidth(), FIEBitmap->GetHeight(), 1);

    // The timer is parented to the view, so Qt deletes it with the view. Each 210 ms timeout runs
    // TimerEvent.
    FSelectionTimer = new QTimer(this);
    FSelectionTimer->setInterval(210);
    connect(FSelectionTimer, &QTimer::timeout, this, [this] { TimerEvent(); });
    FSelectionPolygon = AnimPolygonNew(clBlack, clWhite, true, true);
    // The first animated polygon starts hidden.
    if (!FAnimPolys.empty())
        FAnimPolys.front()->Visible = false;

    FBackBuffer = std::make_unique<TBitmap>();
    FBackBuffer->SetPixelFormat(pf24bit);

    // Our own scroll bars: range 0..65535 with a floating scale, shown only
    // when Update says so.
    WireScrollBars();
    // The back buffer covers every pixel: nothing to erase first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a button pick the cursor over grips and selections.
    viewport()->setMouseTracking(true);
    // Single-shot: each start gives exactly one AutoScrollTick 10 ms later.
    FAutoScrollTimer = new QTimer(this);
    FAutoScrollTimer->setSingleShot(true);
    FAutoScrollTimer->setInterval(10);
    connect(FAutoScrollTimer, &QTimer::timeout, this, [this] { AutoScrollTick(); });
    RegisterViewCursors();
    SetCursor(1785);

    // The update lock is still held, so any Update this resize or SetDPI triggers returns at once.
    // UnLockUpdate then runs the single real Update.
    resize(105, 105);
    SetDPI(gDefaultDPIX, gDefaultDPIY);
    UnLockUpdate();
}

TVivezUzView::~TVivezUzView()
{
    // Set first: every Update reached during teardown returns at once.
    FDestroying = true;
    DoLayersSync();
    SetNavigator(nullptr);
    delete FIO;
    FIO = nullptr;
    // The components forget the view themselves, removing their callbacks.
    delete FProc;
    FProc = nullptr;
    if (FSelectionTimer)
        FSelectionTimer->stop();
    if (FAutoScrollTimer)
        FAutoScrollTimer->stop();
    // The animated polygons go before the layers and bitmaps they are drawn over.
    FAnimPolys.clear();
    FIEBitmap = nullptr;
    FBitmap = nullptr;
    FCurrentLayer = nullptr;
    FLayers.clear();
    // Drops the four coordinate tables and resets their windows.
    FreeCoordTables();
}

// ---------------------------------------------------------------- Qt glue

bool TVivezUzView::viewportEvent(QEvent* Event)
{
    // The base class handles the resize first, so the viewport already has its new size when
    // DoSize recomputes the layout.
    if (Event->type() == QEvent::Resize) {
        bool r = TIEView::viewportEvent(Event);
        DoSize();
        return r;
    }
    return TIEView::viewportEvent(Event);
}

void TVivezUzView::DoSize()
{
    // Inside Update, showing or hiding a scroll bar resizes the viewport. Update runs its own
    // second pass for that, so this resize is ignored.
    if (FInUpdate)
        return;
    // Transition frames are sized to the old client area, so a running transition is stopped
    // before the relayout.
    AbortTransition();
    Update();
}

void TVivezUzView::paintEvent(QPaintEvent* Event)
{
    QPainter painter(viewport());
    // The painter is exposed to Paint only while this event runs; it is cleared again after the
    // try block.
    FScreenPainter = &painter;
    const QRect r = Event->rect();
    // QRect's right and bottom are inclusive; Rect's are exclusive. Example: a 100x50 rectangle at
    // 0, 0 has right() = 99, stored as Right = 100.
    FPaintEventRect = Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    try {
        // A transition draws its frames into the back buffer while painting is locked.
        if (GetTransitionRunning()) {
            BlitBackBuffer(FPaintEventRect);
        } else {
            Paint();
            DrawScreenOverlays(painter);
        }
    } catch (...) {
        // Painting never lets an exception out.
    }
    FScreenPainter = nullptr;
    // A screen scroll whose band this paint did not render straight into
    // the window leaves the window's content unknown to the next scroll.
    if (FScreenScrollPending) {
        FScreenScrollPending = false;
        FScreenCurrent = false;
    }
}

// Left empty so that Qt does not scroll the viewport's pixels itself.
void TVivezUzView::scrollContentsBy(int, int)
{
    // The origin moves through SetViewXY only.
}

bool TVivezUzView::event(QEvent* Event)
{
    // Special keys are taken before anything else sees the event.
    if (SpecialKeyEvent(Event))
        return true;
    const int type = static_cast<int>(Event->type());
    // Event types from IEM_UPDATE to IEM_FINISHWORK carry the view's posted messages. Those of
    // type TMessageEvent go to DoMessage; others of that range fall through to the base class.
    if (type >= IEM_UPDATE && type <= IEM_FINISHWORK) {
        if (auto* msg = dynamic_cast<TMessageEvent*>(Event)) {
            DoMessage(msg->Msg, msg->WParam, msg->LParam);
            return true;
        }
    }
    return TIEView::event(Event);
}

void TVivezUzView::focusInEvent(QFocusEvent* Event)
{
    TIEView::focusInEvent(Event);
    // Repaints the viewport so drawing that depends on focus is refreshed.
    viewport()->update();
}

void TVivezUzView::focusOutEvent(QFocusEvent* Event)
{
    TIEView::focusOutEvent(Event);
    viewport()->update();
}

void TVivezUzView::ScrollBarMessage(bool Horizontal, int Code, int32_t Pos)
{
    if (Horizontal)
        WMHScroll(Code, Pos);
    else
        WMVScroll(Code, Pos);
}

int32_t TVivezUzView::ScrollBarPosition(bool Horizontal)
{
    // Converts the origin to bar units of the 0..65535 range. Example: FViewX = 800 with FHScale =
    // 1600 / 65536 gives 32768.
    return Trunc32(Horizontal ? FViewX / FHScale : FViewY / FVScale);
}

// ------------------------------------------------------------- scroll bars

void TVivezUzView::SetScrollBars(TScrollStyle Value)
{
    FScrollBars = Value;
    // Only bars outside the new style are switched off here. The bars the style keeps are shown
    // again by Update through ApplyScrollBar.
    if (Value != ssVertical && Value != ssBoth) {
        FVScrollShown = false;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    if (Value != ssHorizontal && Value != ssBoth) {
        FHScrollShown = false;
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    Update();
}

void TVivezUzView::SetScrollBarsAlwaysVisible(bool Value)
{
    FScrollBarsAlwaysVisible = Value;
    Update();
}

void TVivezUzView::SetFlatScrollBars(bool Value)
{
    // Setting the same value does nothing. Turning flat off hides nothing and runs no Update.
    if (Value == FFlatScrollBars)
        return;
    FFlatScrollBars = Value;
    // Flat bars look the same here; switching hides both until Update.
    if (Value) {
        FHScrollShown = FVScrollShown = false;
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void TVivezUzView::HideHorizScrollBar()
{
    // Skips the policy change when the bar is already hidden, since changing it would resize the
    // viewport again.
    if (!FHScrollShown)
        return;
    FHScrollShown = false;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TVivezUzView::HideVertScrollBar()
{
    if (!FVScrollShown)
        return;
    FVScrollShown = false;
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TVivezUzView::ApplyScrollBar(bool Horizontal, int32_t Max)
{
    QScrollBar* bar = Horizontal ? horizontalScrollBar() : verticalScrollBar();
    bool& shown = Horizontal ? FHScrollShown : FVScrollShown;
    auto setPolicy = [this, Horizontal](Qt::ScrollBarPolicy p) {
        if (Horizontal)
            setHorizontalScrollBarPolicy(p);
        else
            setVerticalScrollBarPolicy(p);
    };
    // Max is the largest origin; below 1 there is nothing to scroll. With FScrollBarsAlwaysVisible
    // the bar stays shown but disabled, otherwise it is hidden.
    if (Max < 1) {
        if (FScrollBarsAlwaysVisible) {
            shown = true;
            bar->setEnabled(false);
            setPolicy(Qt::ScrollBarAlwaysOn);
        } else if (Horizontal) {
            HideHorizScrollBar();
        } else {
            HideVertScrollBar();
        }
        return;
    }
    shown = true;
    const int32_t client = Horizontal ? GetClientWidth() : GetClientHeight();
    double& scale = Horizontal ? FHScale : FVScale;
    // scale is content pixels per bar unit over the whole scrolled length. Example: client 400 and
    // Max 1200 give 1600 / 65536; the page is then 16384 units and the range 0..49152.
    scale = (static_cast<double>(client) + Max) / 65536.0;
    // Clamping keeps the page at least 1 unit, so a tiny client or a huge scale never gives a zero
    // page step.
    const int32_t page = std::clamp(Trunc32(client / scale), 1, 65536);
    // Marks that the bar's values are being set by the view, not by the user, while its range and
    // position change.
    FInScrollAction = true;
    // The system's bar of range 0..65535 with a page of `page` units stops
    // its thumb at 65536 - page; Qt's maximum is that last position.
    bar->setRange(0, 65536 - page);
    bar->setPageStep(page);
    // One line step is a twentieth of a page, and at least 1.
    bar->setSingleStep(std::max(1, page / 20));
    bar->setValue(Trunc32((Horizontal ? FViewX : FViewY) / scale));
    bar->setEnabled(true);
    FInScrollAction = false;
    setPolicy(Qt::ScrollBarAlwaysOn);
}

void TVivezUzView::WMHScroll(int Code, int32_t Pos)
{
    ScrollMessage(true, Code, Pos);
}

void TVivezUzView::WMVScroll(int Code, int32_t Pos)
{
    ScrollMessage(false, Code, Pos);
}

// Translates a scroll-bar code into a scroll command. Codes not listed stay iescPosition with the
// current origin, so they do not move the view.
void TVivezUzView::ScrollMessage(bool Horizontal, int Code, int32_t Pos)
{
    const TIEScrollBarParams& params = Horizontal ? *FHScrollBarParams : *FVScrollBarParams;
    const double scale = Horizontal ? FHScale : FVScale;
    TIEScrollCommand cmd = iescPosition;
    int32_t value = Horizontal ? FViewX : FViewY;
    switch (Code) {
    case SB_LINEUP: cmd = iescLineUp; break;
    case SB_LINEDOWN: cmd = iescLineDown; break;
    case SB_PAGEUP: cmd = iescPageUp; break;
    case SB_PAGEDOWN: cmd = iescPageDown; break;
    case SB_TOP: cmd = iescTop; break;
    case SB_BOTTOM: cmd = iescBottom; break;
    case SB_THUMBTRACK:
        // With TrackThumb off, dragging the thumb does nothing until it is released.
        if (!params.TrackThumb)
            return;
        // The low 16 bits are the thumb's bar position, scaled back to origin pixels. Example:
        // 32768 at scale 1600 / 65536 gives 800.
        value = Trunc32((Pos & 0xFFFF) * scale);
        break;
    case SB_THUMBPOSITION: value = Trunc32((Pos & 0xFFFF) * scale); break;
    default: break;
    }
    DoScroll(Horizontal, cmd, value);
}

void TVivezUzView::DoHorizScroll(TIEScrollCommand Command, int32_t Value)
{
    DoScroll(true, Command, Value);
}

void TVivezUzView::DoVertScroll(TIEScrollCommand Command, int32_t Value)
{
    DoScroll(false, Command, Value);
}

void TVivezUzView::DoScroll(bool Horizontal, TIEScrollCommand Command, int32_t Value)
{
    const TIEScrollBarParams& params = Horizontal ? *FHScrollBarParams : *FVScrollBarParams;
    const int32_t view = Horizontal ? FViewX : FViewY;
    // One unit is a whole bitmap pixel once zoomed in.
    const int32_t unit = std::max(Trunc32(Horizontal ? FZoomXF : FZoomYF), 1);
    const int32_t line = params.LineStep == -1 ? unit : Trunc32(static_cast<double>(params.LineStep) * unit);
    const int32_t page = params.PageStep == -1 ? (Horizontal ? GetClientWidth() : GetClientHeight())
                                               : Trunc32(static_cast<double>(params.PageStep) * unit);
    // Origin arithmetic saturates instead of wrapping; the origin is clamped anyway.
    auto add = [view](int32_t d) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t(view) + d, INT32_MIN, INT32_MAX));
    };
    int32_t target = view;
    switch (Command) {
    case iescPosition: target = Value; break;
    case iescBottom: {
        int32_t maxX = 0, maxY = 0;
        GetMaxViewXY(maxX, maxY);
        target = Horizontal ? maxX : maxY;
        break;
    }
    case iescTop: target = 0; break;
    case iescLineDown: target = add(line); break;
    case iescLineUp: target = add(-line); break;
    case iescPageDown: target = add(page); break;
    case iescPageUp: target = add(-page); break;
    }
    // SetViewX and SetViewY receive the unclamped target.
    if (Horizontal)
        SetViewX(target);
    else
        SetViewY(target);
}

// ------------------------------------------------------ client and state

int32_t TVivezUzView::GetClientWidth()
{
    // Without a parent window the client area is taken as 50 pixels.
    return HasParentWindow() ? viewport()->width() : 50;
}

int32_t TVivezUzView::GetClientHeight()
{
    return HasParentWindow() ? viewport()->height() : 50;
}

bool TVivezUzView::HasParentWindow()
{
    // True when the view has a parent widget, or is a top-level window that has already been
    // created.
    return parentWidget() != nullptr || (isWindow() && testAttribute(Qt::WA_WState_Created));
}

bool TVivezUzView::GetIsEmpty()
{
    // A missing bitmap, or one of at most 1x1 pixels, counts as empty.
    return !FIEBitmap || (FIEBitmap->GetWidth() <= 1 && FIEBitmap->GetHeight() <= 1);
}

void TVivezUzView::ViewChange(int Change)
{
    if (OnViewChange)
        OnViewChange(this, Change);
    if (FNavigator)
        SetNavigatorRect();
}

void TVivezUzView::SubMouseMoveScroll(int32_t DX, int32_t DY)
{
    // The stored mouse points are in client coordinates, so a scroll of DX, DY shifts each of them
    // the other way to keep them over the same content.
    FMouseLast.X -= DX;
    FMouseLast.Y -= DY;
    FMouseMovePrev.X -= DX;
    FMouseMovePrev.Y -= DY;
    FMouseMoveRaw.X -= DX;
    FMouseMoveRaw.Y -= DY;
}

// ------------------------------------------------------------------ locks

void TVivezUzView::LockPaint()
{
    ++FPaintLock;
}

void TVivezUzView::UnLockPaint()
{
    // Unlocking when already at 0 is ignored. Update runs only when the last lock goes.
    if (FPaintLock > 0 && --FPaintLock == 0)
        Update();
}

void TVivezUzView::NPUnLockPaint()
{
    // Releases a paint lock without running Update.
    if (FPaintLock > 0)
        --FPaintLock;
}

void TVivezUzView::LockUpdate()
{
    ++FUpdateLock;
}

void TVivezUzView::UnLockUpdate()
{
    if (FUpdateLock > 0 && --FUpdateLock == 0)
        Update();
}

void TVivezUzView::UpdateNoPaint()
{
    // The old value is restored afterwards, so a nested call does not turn invalidation back on
    // too early.
    const bool old = FUpdateNoInvalidate;
    FUpdateNoInvalidate = true;
    Update();
    FUpdateNoInvalidate = old;
}

void TVivezUzView::SetCenter(bool Value)
{
    // Setting the same value skips the Update; the three auto-zoom setters below always run one.
    if (Value == FCenter)
        return;
    FCenter = Value;
    Update();
}

void TVivezUzView::SetAutoFit(bool Value)
{
    FAutoFit = Value;
    Update();
}

void TVivezUzView::SetAutoStretch(bool Value)
{
    FAutoStretch = Value;
    Update();
}

void TVivezUzView::SetAutoShrink(bool Value)
{
    FAutoShrink = Value;
    Update();
}

// ----------------------------------------------------------------- Update

void TVivezUzView::Update()
{
    // Locked, loading or being destroyed: nothing is recomputed. UnLockUpdate catches up once the
    // last lock goes.
    if (FUpdateLock > 0 || FLoading || FDestroying)
        return;
    // FInUpdate makes DoSize ignore the resizes caused by scroll bars appearing or vanishing
    // during this pass.
    FInUpdate = true;
    DoLayersSync();
    // A new bitmap may not take the old zoom within the tables' budget.
    {
        const double zx = LimitZoom(FZoomX, FBitmapWidth, GetClientWidth());
        const double zy = LimitZoom(FZoomY, FBitmapHeight, GetClientHeight());
        if (zx != FZoomX || zy != FZoomY) {
            FZoomX = zx;
            FZoomY = zy;
            RecalcZoomFactors();
        }
    }

    // Automatic zoom.
    if ((FAutoStretch || FAutoShrink || FAutoFit) && FBitmapWidth != 0 && FBitmapHeight != 0) {
        int32_t ex, ey;
        // The margin left around the fitted image depends on the background style: the global
        // edges when cropped, 5 pixels for the crop shadow, else half the frame's border.
        if (FBackgroundStyle == iebsCropped) {
            ex = gEdgeX;
            ey = gEdgeY;
        } else if (FBackgroundStyle == iebsCropShadow) {
            ex = ey = 5;
        } else {
            ex = (Width() - GetClientWidth()) / 2;
            ey = (Height() - GetClientHeight()) / 2;
        }
        // A 1x1 bitmap has no meaningful fit and is shown at 100.
        if (FBitmapWidth > 1 || FBitmapHeight > 1) {
            FZoomX = GetOptimalZoom(FBitmapWidth, FBitmapHeight, GetClientWidth() - 2 * ex,
                                    GetClientHeight() - 2 * ey, FAutoStretch || FAutoFit, FAutoShrink || FAutoFit);
            FZoomY = FZoomX;
        } else {
            FZoomX = FZoomY = 100;
        }
        // The zoom is kept at 1 or more before LimitZoom bounds it.
        FZoomX = LimitZoom(std::max(FZoomX, 1.0), FBitmapWidth, GetClientWidth());
        FZoomY = LimitZoom(std::max(FZoomY, 1.0), FBitmapHeight, GetClientHeight());
        RecalcZoomFactors();
        CalcPaintCoords();
        CreateCoordConvLUT();
        ViewChange(1);
        FFilterDelayCount = 0;
        FOutlineSkipCount = 0;
    }

    // A bitmap of another size: the selection and a stale alpha channel go.
    // The sizes are stored first: DeSelect runs Update again.
    if (FIEBitmap &&
        (FIEBitmap->GetWidth() != FLastBitmapWidth || FIEBitmap->GetHeight() != FLastBitmapHeight)) {
        FLastBitmapWidth = FIEBitmap->GetWidth();
        FLastBitmapHeight = FIEBitmap->GetHeight();
        DeSelect();
        FSelectionMask->AllocateBits(FIEBitmap->GetWidth(), FIEBitmap->GetHeight(), FSelectionMaskDepth);
        // An alpha channel of a different size is replaced by a fully opaque one (255) of the
        // bitmap's size.
        if (FIEBitmap->GetHasAlphaChannel()) {
            TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
            if (alpha->GetWidth() != FIEBitmap->GetWidth() || alpha->GetHeight() != FIEBitmap->GetHeight()) {
                alpha->Allocate(FIEBitmap->GetWidth(), FIEBitmap->GetHeight(), ie8g);
                alpha->Fill(255);
                alpha->Full = true;
            }
        }
    }

    // Origin and scroll bars.
    const int32_t cw0 = GetClientWidth();
    const int32_t ch0 = GetClientHeight();
    int32_t maxX = 0, maxY = 0;
    GetMaxViewXY(maxX, maxY);
    bool moved = false;
    // A smaller bitmap or a larger zoom may leave the origin past its new maximum; it is pulled
    // back, and listeners are told.
    if (FViewX > maxX) {
        FViewX = maxX;
        moved = true;
    }
    if (FViewY > maxY) {
        FViewY = maxY;
        moved = true;
    }
    if (moved)
        ViewChange(0);
    if (HasParentWindow()) {
        try {
            if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
                ApplyScrollBar(true, maxX);
            if (FScrollBars == ssVertical || FScrollBars == ssBoth)
                ApplyScrollBar(false, maxY);
        } catch (...) {
        }
        // A bar appeared or vanished: once more with the new client size.
        if ((GetClientWidth() != cw0 || GetClientHeight() != ch0) && !FInNestedUpdate) {
            FInNestedUpdate = true;
            Update();
            FInNestedUpdate = false;
            FInUpdate = true;
        }
    }

    UpdateLimits();
    // Everything is marked for a full repaint of the back buffer, not just a band.
    FBackBufferStale = true;
    FBandOnly = false;
    FRepaintAll = true;
    if (HasParentWindow() && !FUpdateNoInvalidate && AutoInvalidate)
        viewport()->update();

    if (FNavigator) {
        SyncNavigatorBitmap();
        FNavigator->Update();
        SetNavigatorRect();
    }
    FInUpdate = false;
}

void TVivezUzView::UpdateLimits()
{
    // Example: a bitmap 200 wide at a factor of 1.5 is 300 wide zoomed. In a 500-wide client,
    // FExtW is 300 and, when centred, FOffX is 100.
    FZoomedWidth = Round32(FBitmapWidth * FZoomXF);
    FZoomedHeight = Round32(FBitmapHeight * FZoomYF);
    FOffX = FOffY = 0;
    const int32_t cw = GetClientWidth();
    const int32_t ch = GetClientHeight();
    FExtW = std::min(FZoomedWidth, cw);
    FExtH = std::min(FZoomedHeight, ch);
    if (FCenter) {
        if (FExtW < cw)
            FOffX = (cw - FExtW) / 2;
        if (FExtH < ch)
            FOffY = (ch - FExtH) / 2;
    }
}

void TVivezUzView::CalcPaintCoords()
{
    CalcPaintCoordsEx(FSrcX, FSrcY, FExtX, FExtY, FSrcW, FSrcH, FViewX, FViewY);
}

namespace {

// One axis of CalcPaintCoordsEx: the visible source span and its client extent.
void AxisPaintCoords(int32_t bitmapSize, int32_t zoomed, int32_t quantized, int32_t extent, double zoom,
                     double zoomF, int32_t& src, int32_t& srcSize, int32_t& ext)
{
    src = srcSize = 0;
    if (zoomed != 0) {
        // r is bitmap pixels per screen pixel. Example: bitmap 200, zoomed 400, quantised origin
        // 100 and extent 300 give src 50 and size 150.
        const double r = static_cast<double>(bitmapSize) / zoomed;
        src = Round32(quantized * r);
        srcSize = Round32(r * extent);
        // Rounding can overshoot the bitmap's end by one; the size is cut back.
        if (int64_t(src) + srcSize > bitmapSize)
            --srcSize;
    }
    if (zoom > 100) {
        // One more partly visible column when it exists.
        ext = Trunc32(srcSize * zoomF);
        // When whole pixels leave part of the extent uncovered, one more partly visible column is
        // added, if the bitmap has it.
        if (ext < extent && int64_t(src) + srcSize + 1 <= bitmapSize) {
            ++srcSize;
            ext = Trunc32(srcSize * zoomF);
        }
    } else {
        ext = extent;
    }
}

}  // namespace

void TVivezUzView::CalcPaintCoordsEx(int32_t& SrcX, int32_t& SrcY, int32_t& ExtX, int32_t& ExtY, int32_t& SrcW,
                                     int32_t& SrcH, int32_t ViewX, int32_t ViewY)
{
    AxisPaintCoords(FBitmapWidth, FZoomedWidth, QuantizeViewX(ViewX), FExtW, FZoomX, FZoomXF, SrcX, SrcW, ExtX);
    AxisPaintCoords(FBitmapHeight, FZoomedHeight, QuantizeViewY(ViewY), FExtH, FZoomY, FZoomYF, SrcY, SrcH, ExtY);
}

// -------------------------------------------------------- coordinate tables

void TVivezUzView::FreeCoordTables()
{
    FS2BX = {};
    FS2BY = {};
    FB2SX = {};
    FB2SY = {};
    FS2BXStart = FS2BYStart = FB2SXStart = FB2SYStart = 0;
    FS2BXLen = FS2BYLen = FB2SXLen = FB2SYLen = 0;
}

int64_t TVivezUzView::CoordTableBytes() const
{
    return static_cast<int64_t>(FS2BX.size() + FS2BY.size() + FB2SX.size() + FB2SY.size()) *
           static_cast<int64_t>(sizeof(int32_t));
}

namespace {

// One axis: screen-to-bitmap s2b and bitmap-to-screen b2s over the whole
// zoomed image plus one client extent.
void BuildAxis(std::vector<int32_t>& s2b, std::vector<int32_t>& b2s, double zoom, double zoomF, double zoomI,
               int32_t zoomed, int32_t ext, int32_t bitmapSize)
{
    // The tables cover the whole zoomed image plus one client extent, so every window a scroll can
    // ask for fits, with two spare entries.
    const int64_t sx = int64_t(zoomed) + ext;
    const int64_t bx = Trunc((sx + 1) * zoomI);
    s2b.assign(static_cast<size_t>(sx + 2), 0);
    b2s.assign(static_cast<size_t>(bx + 2), 0);
    const int32_t lastCol = std::max(bitmapSize - 1, 0);
    if (zoom > 100) {
        // Each bitmap column ends up with its first screen column.
        for (int64_t s = sx; s >= 0; --s) {
            const int64_t b = Trunc(s * zoomI);
            if (b < 0 || b >= static_cast<int64_t>(b2s.size()))
                continue;
            b2s[static_cast<size_t>(b)] = static_cast<int32_t>(s);
            // Bitmap indices beyond the last column are clamped to it.
            s2b[static_cast<size_t>(s)] = static_cast<int32_t>(std::min<int64_t>(b, lastCol));
        }
    } else {
        // Each screen column ends up with the first bitmap column on it.
        for (int64_t b = bx; b >= 0; --b) {
            const int64_t s = Trunc(b * zoomF);
            if (s < 0 || s >= static_cast<int64_t>(s2b.size()))
                continue;
            b2s[static_cast<size_t>(b)] = static_cast<int32_t>(s);
            s2b[static_cast<size_t>(s)] = static_cast<int32_t>(std::min<int64_t>(b, lastCol));
        }
    }
}

}  // namespace

void TVivezUzView::CreateCoordConvLUT()
{
    // The tables are rebuilt only when zoom, extent or bitmap size change. Scrolling alone only
    // moves the windows below.
    if (FZoomX != FLutZoomX || FZoomY != FLutZoomY || FExtX != FLutExtX || FExtY != FLutExtY ||
        FBitmapWidth != FLutBmpW || FBitmapHeight != FLutBmpH) {
        FreeCoordTables();
        FLutZoomX = FZoomX;
        FLutZoomY = FZoomY;
        FLutExtX = FExtX;
        FLutExtY = FExtY;
        FLutBmpW = FBitmapWidth;
        FLutBmpH = FBitmapHeight;
        if (FExtX > 0 && FExtY > 0 && FBitmapWidth > 0 && FBitmapHeight > 0) {
            BuildAxis(FS2BX, FB2SX, FZoomX, FZoomXF, FZoomXI, FZoomedWidth, FExtX, FBitmapWidth);
            BuildAxis(FS2BY, FB2SY, FZoomY, FZoomYF, FZoomYI, FZoomedHeight, FExtY, FBitmapHeight);
            FS2BXLen = FExtX;
            FS2BYLen = FExtY;
            FB2SXLen = Trunc32(FExtX * FZoomXI);
            FB2SYLen = Trunc32(FExtY * FZoomYI);
        }
    }
    if (FS2BX.empty() || FS2BY.empty())
        return;
    // Only the windows move when scrolling.
    const int32_t qx = QuantizeViewX(FViewX);
    const int32_t qy = QuantizeViewY(FViewY);
    // The window start is clamped so that the lookups below stay inside the tables.
    FS2BXStart = std::clamp<int32_t>(qx, 0, static_cast<int32_t>(FS2BX.size()) - 1);
    FS2BYStart = std::clamp<int32_t>(qy, 0, static_cast<int32_t>(FS2BY.size()) - 1);
    // The bitmap-to-screen window starts at the bitmap column under the quantised origin, minus
    // FSrcX, and never below 0.
    FB2SXStart = std::max(0, FS2BX[static_cast<size_t>(FS2BXStart)] - FSrcX);
    FB2SYStart = std::max(0, FS2BY[static_cast<size_t>(FS2BYStart)] - FSrcY);
    // Windows never reach past their tables.
    FS2BXLen = std::clamp<int32_t>(FS2BXLen, 0, static_cast<int32_t>(FS2BX.size()) - FS2BXStart);
    FS2BYLen = std::clamp<int32_t>(FS2BYLen, 0, static_cast<int32_t>(FS2BY.size()) - FS2BYStart);
    FB2SXLen = std::clamp<int32_t>(Trunc32(FExtX * FZoomXI), 0, static_cast<int32_t>(FB2SX.size()) - FB2SXStart);
    FB2SYLen = std::clamp<int32_t>(Trunc32(FExtY * FZoomYI), 0, static_cast<int32_t>(FB2SY.size()) - FB2SYStart);
}

const int32_t* TVivezUzView::XScr2BmpMap() const
{
    // The screen-to-bitmap map from the window start, or null before any table has been built.
    return FS2BX.empty() ? nullptr : FS2BX.data() + FS2BXStart;
}

const int32_t* TVivezUzView::YScr2BmpMap() const
{
    return FS2BY.empty() ? nullptr : FS2BY.data() + FS2BYStart;
}

namespace {

// Client to bitmap on one axis: the table window, else arithmetic.
int32_t ScrToBmp(const std::vector<int32_t>& s2b, int32_t start, int32_t len, int32_t off, double zoomI,
                 int32_t src, int32_t X)
{
    const int64_t x = int64_t(X) - off;
    // Inside the window the table answers; outside it, or without tables, the same mapping is
    // computed arithmetically.
    if (x >= 0 && x < len && !s2b.empty())
        return s2b[static_cast<size_t>(start + x)];
    return Trunc32(x * zoomI + src);
}

// Bitmap to client on one axis; `quantized` is the quantised origin.
int32_t BmpToScr(const std::vector<int32_t>& b2s, int32_t start, int32_t len, int32_t off, double zoomF,
                 double zoomI, int32_t src, int32_t quantized, int32_t BX)
{
    const int64_t d = int64_t(BX) - src;
    // The table value plus the offset is clamped into int32 range, so a large offset cannot wrap.
    if (d >= 0 && d < len && !b2s.empty())
        return static_cast<int32_t>(
            std::clamp<int64_t>(int64_t(b2s[static_cast<size_t>(start + d)]) + off, INT32_MIN, INT32_MAX));
    return Round32((BX + static_cast<double>(Round32(-quantized * zoomI))) * zoomF + off);
}

// The client position of the first zoomed pixel of the bitmap column V falls into.
int32_t Quantize(const std::vector<int32_t>& s2b, const std::vector<int32_t>& b2s, int32_t zoomed, int32_t V)
{
    // Snaps V to the first client column of the bitmap column it falls into. Example at 300 (zoomI
    // 1/3): V = 7 is bitmap column 2, whose first screen column is 6. Negative V becomes 0; V past
    // the zoomed image or the tables comes back unchanged.
    if (V < 0)
        V = 0;
    if (V < zoomed && V < static_cast<int32_t>(s2b.size())) {
        const int32_t b = s2b[static_cast<size_t>(V)];
        if (b >= 0 && b < static_cast<int32_t>(b2s.size()))
            return b2s[static_cast<size_t>(b)];
    }
    return V;
}

}  // namespace

int32_t TVivezUzView::XScr2Bmp(int32_t X)
{
    return ScrToBmp(FS2BX, FS2BXStart, FS2BXLen, FOffX, FZoomXI, FSrcX, X);
}

int32_t TVivezUzView::YScr2Bmp(int32_t Y)
{
    return ScrToBmp(FS2BY, FS2BYStart, FS2BYLen, FOffY, FZoomYI, FSrcY, Y);
}

int32_t TVivezUzView::XBmp2Scr(int32_t BX)
{
    return BmpToScr(FB2SX, FB2SXStart, FB2SXLen, FOffX, FZoomXF, FZoomXI, FSrcX, QuantizeViewX(FViewX), BX);
}

int32_t TVivezUzView::YBmp2Scr(int32_t BY)
{
    return BmpToScr(FB2SY, FB2SYStart, FB2SYLen, FOffY, FZoomYF, FZoomYI, FSrcY, QuantizeViewY(FViewY), BY);
}

int32_t TVivezUzView::QuantizeViewX(int32_t V)
{
    return Quantize(FS2BX, FB2SX, FZoomedWidth, V);
}

int32_t TVivezUzView::QuantizeViewY(int32_t V)
{
    return Quantize(FS2BY, FB2SY, FZoomedHeight, V);
}

void TVivezUzView::GetRenderRectangles(int32_t& XDst, int32_t& YDst, int32_t& WDst, int32_t& HDst, int32_t& XSrc,
                                       int32_t& YSrc, int32_t& WSrc, int32_t& HSrc)
{
    // Layers, paint coordinates and tables are brought up to date first, so the rectangles reflect
    // the current zoom and origin.
    DoLayersSync();
    CalcPaintCoords();
    CreateCoordConvLUT();
    XDst = FOffX;
    YDst = FOffY;
    WDst = FExtX;
    HDst = FExtY;
    XSrc = FSrcX;
    YSrc = FSrcY;
    WSrc = FSrcW;
    HSrc = FSrcH;
}
