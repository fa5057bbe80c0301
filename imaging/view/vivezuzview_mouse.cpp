// TVivezUzView: what the mouse, the wheel and the keyboard do. The mouse
// modes (MouseInteract) with their drags, automatic scrolling while the
// pointer is outside the image (one step per move, repeated by a timer while
// a button is held), the grip hit tests, the zoom box, the wheel, the key
// rules and the view cursors.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Controls.h"

namespace {

// Gives the set bit of a single mouse mode, so that modes combine with | and are tested with &.
constexpr TIEMouseInteract Bit(TIEMouseInteractItem i)
{
    return IEMouseBit(i);
}

// Saturates a 64-bit result into int32, so coordinate sums near the limits stick at the limit
// instead of wrapping. Example: INT32_MAX + 10 gives INT32_MAX.
int32_t Clamp32(int64_t V)
{
    return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
}

// SelectionBase is client coordinates while a handler runs; the user's
// setting waits in SavedSelectionBase (the events swap it back).
class TClientBaseScope {
public:
    // The constructor saves the current base and forces client-area coordinates. The destructor
    // puts the saved base back, also when a handler throws.
    TClientBaseScope(TIESelectionBase& Base, TIESelectionBase& Saved) : FBase(Base), FSaved(Saved)
    {
        FSaved = FBase;
        FBase = iesbClientArea;
    }
    ~TClientBaseScope() { FBase = FSaved; }
    TClientBaseScope(const TClientBaseScope&) = delete;
    TClientBaseScope& operator=(const TClientBaseScope&) = delete;

private:
    TIESelectionBase& FBase;
    TIESelectionBase& FSaved;
};

// The hourglass over the application while the magic wand works.
class THourGlass {
public:
    // The cursor shown before is captured and put back when the object leaves scope, also on an
    // exception.
    THourGlass() : FPrevious(ScreenCursor()) { SetScreenCursor(crHourGlass); }
    ~THourGlass() { SetScreenCursor(FPrevious); }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;

private:
    TCursor FPrevious;
};

// Opposite corners share one cursor id, and so do opposite sides; ieNone falls back to the default
// cursor.
TCursor GripCursor(TIEGrip Grip)
{
    switch (Grip) {
    case ieTopLeft:
    case ieBottomRight: return 1786;
    case ieTopRight:
    case ieBottomLeft: return 1788;
    case ieLeftSide:
    case ieRightSide: return 1789;
    case ieTopSide:
    case ieBottomSide: return 1787;
    case ieNone: break;
    }
    return crDefault;
}

constexpr int32_t VK_PRIOR = 33;
constexpr int32_t VK_DOWN = 40;

// Covers the eight codes from VK_PRIOR to VK_DOWN inclusive.
bool IsSpecialKey(int32_t VirtualKey)
{
    return VirtualKey >= VK_PRIOR && VirtualKey <= VK_DOWN;
}

constexpr int32_t VK_TAB = 9;

// The keys a control is asked about before dialog handling takes them:
// Tab, Return, Escape and the arrow and page keys.
bool AskedAbout(int32_t VirtualKey)
{
    return VirtualKey == VK_TAB || VirtualKey == 13 || VirtualKey == 27 || IsSpecialKey(VirtualKey);
}

}  // namespace

// Each entry pairs a cursor id with the resource it is loaded from. An entry whose resource fails
// to load is left unregistered.
const TVivezUzView::TIEViewCursor TVivezUzView::ViewCursors[33] = {
    {1778, "ZOOMMENO"}, {1779, "ZOOMPIU"}, {1780, "CROCE"},   {1781, "GOMMA"},   {1782, "MANO"},
    {1783, "PENNA"},    {1784, "CROCE1"},  {1785, "CROCE3"},  {1786, "MOVE2"},   {1787, "MOVEY"},
    {1788, "MOVE1"},    {1789, "MOVEX"},   {1790, "MOVE"},    {1791, "CROCE3+"}, {1792, "CROCE3-"},
    {1793, "CROCE2"},   {1794, "CROCE2+"}, {1795, "CROCE2-"}, {1796, "CROCE2-"}, {1797, "1795"},
    {1798, "1796"},     {1799, "1797"},    {1800, "1798"},    {1801, "1799"},    {1802, "1800"},
    {1803, "1801"},     {1804, "1802"},    {1805, "1803"},    {1806, "1803"},    {1807, "1805"},
    {1808, "1806"},     {1809, "1807"},    {1810, "1808"},
};

// These are the zoom percentages a click steps through below 100; at 100 and above MouseUp steps
// by 100 instead.
const double TVivezUzView::ZoomSteps[8] = {2, 5, 10, 25, 33, 50, 75, 100};

void TVivezUzView::RegisterViewCursors()
{
    // The static initializer makes the registration run once per process, on the first call.
    static const bool registered = [] {
        // The cursors live in this static library, whose resources are not
        // registered until asked for.
        Q_INIT_RESOURCE(viewcursors);
        for (const TIEViewCursor& c : ViewCursors) {
            QCursor cursor;
            if (LoadCursorResource(c.Resource, cursor))
                SetCursors(c.Id, cursor);
        }
        return true;
    }();
    (void)registered;
}

// --- cursors --------------------------------------------------------------------

void TVivezUzView::SetCursor(TCursor Value)
{
    // This sets both the default cursor and the shown one; RestoreCursor returns to this default
    // after any temporary cursor.
    FDefaultCursor = FShownCursor = Value;
    viewport()->setCursor(Cursors(Value));
}

void TVivezUzView::SetTempCursor(TCursor Value)
{
    // When FHasOwner is false, temporary cursors are ignored.
    if (!FHasOwner)
        return;
    FShownCursor = Value;
    viewport()->setCursor(Cursors(Value));
}

void TVivezUzView::RestoreCursor()
{
    SetTempCursor(FDefaultCursor);
}

// --- the mode set -------------------------------------------------------------------

void TVivezUzView::SetMouseInteract(TIEMouseInteract Value)
{
    // Setting the same set again does nothing, so a polygon being drawn survives.
    if (Value == FMouseInteract)
        return;
    // When the set changes during a point-by-point polygon, the trailing point is dropped, the
    // mask is emptied, the selection is ended and drawing stops.
    if (FPolyDrawing && (FMouseInteract & Bit(miSelectPolygon))) {
        AnimPolygonRemoveLastPoint(FSelectionPolygon);
        FSelectionMask->Empty();
        EndSelect();
        FPolyDrawing = false;
        RepaintOutlines();
    }
    // The first item Value adds decides what may come with it.
    const TIEMouseInteract added = Value & static_cast<TIEMouseInteract>(~FMouseInteract);
    // Each rule names the bits allowed next to its item. Example: going from {miSelect} to
    // {miSelect, miScroll} adds miScroll, whose rule keeps only miZoom and miScroll, so the result
    // is {miScroll}.
    const struct {
        TIEMouseInteractItem Item;
        TIEMouseInteract Keep;
    } rules[] = {
        {miScroll, Bit(miZoom) | Bit(miScroll)},
        {miSelect, Bit(miZoom) | Bit(miSelect)},
        {miSelectPolygon, Bit(miSelectPolygon)},
        {miSelectCircle, Bit(miZoom) | Bit(miSelectCircle)},
        {miSelectLasso, Bit(miZoom) | Bit(miSelectLasso)},
        {miSelectZoom, Bit(miZoom) | Bit(miSelectZoom)},
        {miZoom, static_cast<TIEMouseInteract>(~(Bit(miSelectPolygon) | Bit(miSelectMagicWand) | Bit(miMoveLayers) |
                                                 Bit(miResizeLayers)))},
        {miSelectMagicWand, Bit(miSelectMagicWand)},
    };
    TIEMouseInteract result = Value;
    bool ruled = false;
    for (const auto& r : rules)
        if (added & Bit(r.Item)) {
            result = Value & r.Keep;
            ruled = true;
            break;
        }
    // When no rule fired because nothing was added or only layer modes were added, the layer modes
    // push out everything else. When there are no layer modes, Value is kept as it is.
    const TIEMouseInteract layers = Bit(miMoveLayers) | Bit(miResizeLayers);
    if (!ruled && (Value & layers))
        result = Value & layers;
    FMouseInteract = result;
    // Layer boxes and grips depend on the set.
    FBackBufferStale = true;
    FBandOnly = false;
    // The repaint happens only once a parent window exists.
    if (HasParentWindow())
        viewport()->update();
}

// --- Qt glue ------------------------------------------------------------------------

void TVivezUzView::mousePressEvent(QMouseEvent* Event)
{
    TMouseButton button;
    // Buttons that MouseButtonOf cannot map are ignored. Capture is marked before MouseDown so
    // that the drag code sees it.
    if (!MouseButtonOf(Event->button(), button))
        return;
    FMouseCaptured = true;
    const QPoint p = Event->position().toPoint();
    MouseDown(button, ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TVivezUzView::mouseMoveEvent(QMouseEvent* Event)
{
    // Capture follows the held buttons on every move, so a drag ends as soon as no button is held.
    FMouseCaptured = Event->buttons() != Qt::NoButton;
    const QPoint p = Event->position().toPoint();
    MouseMove(ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TVivezUzView::mouseReleaseEvent(QMouseEvent* Event)
{
    FMouseCaptured = Event->buttons() != Qt::NoButton;
    // The timer stops before MouseUp, so no tick can replay a drag that has already ended.
    if (!FMouseCaptured && FAutoScrollTimer)
        FAutoScrollTimer->stop();
    TMouseButton button;
    if (!MouseButtonOf(Event->button(), button))
        return;
    const QPoint p = Event->position().toPoint();
    MouseUp(button, ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TVivezUzView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // Qt delivered the second press already, as the framework delivers the
    // double click's own press; only the double-click step is left.
    if (Event->button() == Qt::LeftButton)
        DoDoubleClickEx(ShiftStateOf(Event->modifiers(), Event->buttons()));
}

void TVivezUzView::wheelEvent(QWheelEvent* Event)
{
    const int delta = Event->angleDelta().y();
    // Only vertical wheel movement counts; a purely horizontal turn is ignored and passed on.
    if (delta == 0) {
        Event->ignore();
        return;
    }
    const QPoint p = Event->position().toPoint();
    // The delta is clamped to the 16-bit range, and Ctrl is passed on; it turns a vertical scroll
    // horizontal.
    DoMouseWheelScroll(std::clamp(delta, -32768, 32767), p.x(), p.y(),
                       (Event->modifiers() & Qt::ControlModifier) != 0);
    Event->accept();
}

void TVivezUzView::keyPressEvent(QKeyEvent* Event)
{
    // A key with no virtual-key mapping gives 0, and then KeyDown is skipped.
    uint16_t key = static_cast<uint16_t>(QtKeyToVirtualKey(Event->key(), Event->modifiers()));
    const TShiftState shift = ShiftStateOf(Event->modifiers());
    if (key != 0)
        KeyDown(key, shift);
    const QByteArray text = Event->text().toLatin1();
    // KeyPress gets text only when it converts to exactly one Latin-1 byte.
    if (text.size() == 1) {
        char c = text[0];
        KeyPress(c);
    }
    // Keys the view does not claim go on to its parents.
    if (!IsSpecialKey(key))
        Event->ignore();
}

void TVivezUzView::keyReleaseEvent(QKeyEvent* Event)
{
    // Auto-repeat releases are skipped, so KeyUp runs once for each physical release.
    if (Event->isAutoRepeat())
        return;
    uint16_t key = static_cast<uint16_t>(QtKeyToVirtualKey(Event->key(), Event->modifiers()));
    KeyUp(key, ShiftStateOf(Event->modifiers()));
    if (!IsSpecialKey(key))
        Event->ignore();
}

bool TVivezUzView::SpecialKeyEvent(QEvent* Event)
{
    // Qt sends a key in two stages. At ShortcutOverride, special keys are claimed so that no
    // shortcut takes them. At KeyPress, Tab, Return, Escape and the special keys are offered to
    // CMWantSpecialKey.
    if (Event->type() != QEvent::ShortcutOverride && Event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(Event);
    const int vk = QtKeyToVirtualKey(key->key(), key->modifiers());
    if (Event->type() == QEvent::ShortcutOverride) {
        if (!IsSpecialKey(vk))
            return false;
        // Claimed: the key press comes to the view, not to a shortcut.
        Event->accept();
        return true;
    }
    if (!AskedAbout(vk))
        return false;
    const bool claimed = CMWantSpecialKey(static_cast<uint16_t>(vk), ShiftStateOf(key->modifiers()));
    // Returning true consumes the event, so it does not reach focus handling.
    if (claimed && vk == VK_TAB) {
        // A claimed Tab does not move the focus.
        keyPressEvent(key);
        return true;
    }
    return false;  // the press itself goes on to keyPressEvent
}

// --- keys -----------------------------------------------------------------------------

void TVivezUzView::KeyDown(uint16_t& Key, TShiftState Shift)
{
    (void)Key;
    // With Shift held, only the two cursor ids tested here switch to their Shift variants; every
    // other cursor stays.
    if (HasShift(Shift, ssShift) && EnableShiftKey) {
        if (FShownCursor == 1785)
            SetTempCursor(1791);
        else if (FShownCursor == 1793)
            SetTempCursor(1794);
    }
}

void TVivezUzView::KeyUp(uint16_t& Key, TShiftState Shift)
{
    (void)Key;
    // The default cursor comes back only once Shift is up.
    if (!HasShift(Shift, ssShift) && EnableShiftKey)
        RestoreCursor();
}

void TVivezUzView::KeyPress(char& Key)
{
    (void)Key;
}

// OnSpecialKey gets the first say, and a key it handles is claimed. Otherwise only keys in the
// special range are claimed, after KeyUp runs for them.
bool TVivezUzView::CMWantSpecialKey(uint16_t CharCode, TShiftState Shift)
{
    bool handled = false;
    if (OnSpecialKey)
        OnSpecialKey(this, CharCode, handled);
    if (handled)
        return true;
    if (!IsSpecialKey(CharCode))
        return false;
    uint16_t key = CharCode;
    KeyUp(key, Shift);
    return true;
}

// --- the mouse ---------------------------------------------------------------------------

TPoint TVivezUzView::ClampToLayerBox(int32_t X, int32_t Y)
{
    // Points are clamped to the current layer's box with one pixel of slack past right and bottom.
    // The max keeps the low bound at or below the high one for std::clamp. Example: box (10, 10,
    // 50, 40) sends X 60 to 51. With no layer the box is empty, so X stays within 0..1.
    const TRect box = FCurrentLayer ? FCurrentLayer->ClientAreaBox : TRect{};
    const int64_t right = std::max<int64_t>(int64_t(box.Right) + 1, box.Left);
    const int64_t bottom = std::max<int64_t>(int64_t(box.Bottom) + 1, box.Top);
    return Point(Clamp32(std::clamp<int64_t>(X, box.Left, right)), Clamp32(std::clamp<int64_t>(Y, box.Top, bottom)));
}

void TVivezUzView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    // Focus is taken only when the view and its window are visible and the view accepts focus.
    if (isVisible() && window()->isVisible() && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    // The filter is saved so that MouseUp can restore it after a drag drawn with rfNone.
    FSavedZoomFilter = FZoomFilter;
    // A right press while the left button is held is ignored. Other non-left buttons matter only
    // in zoom mode, where MouseUp handles them.
    if (Button == mbRight && HasShift(Shift, ssLeft))
        return;
    if (Button != mbLeft && !(FMouseInteract & Bit(miZoom)))
        return;
    TClientBaseScope scope(FSelectionBase, FSavedSelectionBase);
    FLastShift = Shift;
    // When FDelayZoomFilter is set, drags outside scroll mode are drawn with rfNone.
    if (!(FMouseInteract & Bit(miScroll)) && FDelayZoomFilter)
        FZoomFilter = rfNone;
    const TPoint c = ClampToLayerBox(X, Y);
    // FMouseMoveRaw keeps the unclamped point for layer moves and resizes, while the other drag
    // points are clamped.
    FMouseMoveRaw = Point(X, Y);
    FMouseMovePrev = FMouseDown = FMouseLast = c;
    // Scroll drags are measured from the view origin at the press.
    FViewAtDownX = FViewX;
    FViewAtDownY = FViewY;
    // The polygon count at the press lets a Shift drag remove only the polygon it added itself.
    FPolygonCountAtDown = GetPolySelCount();
    // Only the left button starts a drag.
    if (Button != mbLeft)
        return;
    const bool alt = HasShift(Shift, ssAlt) || ForceAltKey;
    const bool shiftAdds = HasShift(Shift, ssShift) && EnableShiftKey;
    const TIEMouseInteract mi = FMouseInteract;
    // A press inside a moveable selection starts a move with grip 0; otherwise a point is added.
    // With Alt, the point goes through _CastPolySelCC together with the previous point's screen
    // position.
    if (mi & (Bit(miSelectPolygon) | Bit(miSelectLasso))) {
        DoBeforeSelectionChange();
        FMovingGrip = GetMovingGrip(c.X, c.Y, Shift);
        if (FMovingGrip == -1) {
            int32_t x = c.X, y = c.Y;
            TIEAnimPoly* p = SelPoly();
            if (alt && p && !p->Points.empty() && p->Points.back().X != TIEMask::PolygonBreak && FCurrentLayer)
                _CastPolySelCC(FCurrentLayer->ConvXBmp2Scr(p->Points.back().X),
                               FCurrentLayer->ConvYBmp2Scr(p->Points.back().Y), x, y);
            // The first point of a new polygon either starts a new part after a break (Shift) or
            // replaces the selection.
            if (!FPolyDrawing) {
                if (shiftAdds)
                    AddSelBreakEx();
                else
                    DeSelect();
            }
            AddSelPointEx(x, y);
            FPolyDrawing = true;
            FLassoDrawing = (mi & Bit(miSelectLasso)) != 0;
            DoSelectionChanging();
        }
    } else if (mi & Bit(miSelect)) {
        DoBeforeSelectionChange();
        // Resize grips are tested before the moving grip, and only when neither is hit does a new
        // rectangle start. With SelectionAspectRatio 0, the rectangle is placed at once at the
        // press.
        FResizingGrip = GetResizingGrip(X, Y, Shift);
        if (FResizingGrip == ieNone)
            FMovingGrip = GetMovingGrip(X, Y, Shift);
        if (FResizingGrip == ieNone && FMovingGrip == -1) {
            FRectResizing = true;
            if (SelectionAspectRatio == 0)
                MouseSelectRectangle(c.X, c.Y, Shift);
        }
        DoSelectionChanging();
        // The selection box at the press is kept as the base for a grip resize.
        if (FResizingGrip != ieNone)
            if (TIEAnimPoly* p = SelPoly())
                FSelBoxAtDown = Rect(p->X1, p->Y1, p->X2, p->Y2);
    } else if (mi & Bit(miSelectZoom)) {
        FRectResizing = true;
        DoSelectionChanging();
        // The selection is saved here and restored by MouseUp after the zoom box is applied.
        SaveSelection();
    } else if (mi & Bit(miSelectCircle)) {
        DoBeforeSelectionChange();
        FMovingGrip = GetMovingGrip(c.X, c.Y, Shift);
        if (FMovingGrip == -1) {
            FCircleResizing = true;
            HideSelectionEx(false);
            if (SelectionAspectRatio == 0)
                MouseSelectCircle(c.X, c.Y, Shift);
        }
        DoSelectionChanging();
    } else if (mi & Bit(miSelectMagicWand)) {
        DoBeforeSelectionChange();
        FMovingGrip = GetMovingGrip(c.X, c.Y, Shift);
    } else if (mi & (Bit(miMoveLayers) | Bit(miResizeLayers))) {
        // A resize grip wins over moving. A grip hit freezes the current layer's box. Otherwise,
        // in move mode, the topmost layer under the pointer becomes current and gets the move
        // cursor unless it is locked.
        FResizingLayerGrip = (mi & Bit(miResizeLayers)) ? static_cast<uint8_t>(FindLayerGrip(X, Y)) : 0;
        if (FResizingLayerGrip != 0 && FCurrentLayer) {
            FLayerBoxAtDown = FCurrentLayer->ClientAreaBox;
        } else if (mi & Bit(miMoveLayers)) {
            FMovingLayer = FindLayerAt(X, Y);
            if (FMovingLayer >= 0) {
                SetLayersCurrent(FMovingLayer);
                DoLayerNotify(LayersCurrent(), ielSelected);
                if (!GetLayer(FMovingLayer)->Locked)
                    SetTempCursor(1790);
            }
        }
    }
    // The scroll cursor is shown only when the image needs scroll bars.
    if ((mi & Bit(miScroll)) && RequiresScrollBars())
        SetTempCursor(1782);
}

void TVivezUzView::MouseMove(TShiftState Shift, int32_t X, int32_t Y)
{
    TClientBaseScope scope(FSelectionBase, FSavedSelectionBase);
    FLastShift = Shift;
    TPoint c = ClampToLayerBox(X, Y);
    const bool alt = HasShift(Shift, ssAlt) || ForceAltKey;
    const TIEMouseInteract mi = FMouseInteract;
    TIELayer* layer = FCurrentLayer;
    // With a button held, this is a drag; without one, only the hover cursors are updated.
    if (FMouseCaptured) {
        if (mi & Bit(miScroll)) {
            // Scrolling is measured from the press, not step by step. Example: with the press at x
            // 100, the pointer now at 130, rate 2 and the view at 500 at the press, the view
            // becomes 500 - 60 = 440.
            SetViewXY(Clamp32(FViewAtDownX - Trunc((int64_t(X) - FMouseDown.X) * MouseScrollRate)),
                      Clamp32(FViewAtDownY - Trunc((int64_t(Y) - FMouseDown.Y) * MouseScrollRate)));
        } else if (FResizingGrip != ieNone) {
            MouseMoveScroll();
            // The grip returned replaces FResizingGrip, so the next move carries on with it. Alt
            // or a positive aspect ratio sets the flag.
            FResizingGrip = SelectResizeEx(FResizingGrip, c.X, c.Y, alt || SelectionAspectRatio > 0);
            DoSelectionChanging();
        } else if (FMovingGrip < 0) {
            // FMovingGrip below 0 means the selection is not being moved: a new shape is being
            // drawn, or a layer is being changed.
            if (FRectResizing) {
                MouseSelectRectangle(c.X, c.Y, Shift);
            } else if (FPolyDrawing) {
                // Free hand: every move adds a point while the button is held.
                MouseMoveScroll();
                Paint();
                PolyDraw1();
                AddSelPointEx(c.X, c.Y);
                DoSelectionChanging();
            } else if (FCircleResizing) {
                MouseSelectCircle(c.X, c.Y, Shift);
            } else if (FMovingLayer < 0 && FResizingLayerGrip != 0 && layer && !layer->Locked) {
                MouseMoveScroll();
                MouseResizeLayer(X, Y, alt);
                Update();
                DoLayerNotify(LayersCurrent(), ielResizing);
            } else if (FMovingLayer >= 0 && FMovingLayer < GetLayersCount() && !GetLayer(FMovingLayer)->Locked) {
                MouseMoveScroll();
                TIELayer* moving = GetLayer(FMovingLayer);
                // The step is the difference between the converted raw points, so each move adds
                // only the travel since the last move.
                moving->PosX = Clamp32(int64_t(moving->PosX) + XScr2Bmp(X) - XScr2Bmp(FMouseMoveRaw.X));
                moving->PosY = Clamp32(int64_t(moving->PosY) + YScr2Bmp(Y) - YScr2Bmp(FMouseMoveRaw.Y));
                Update();
                DoLayerNotify(LayersCurrent(), ielMoving);
            }
        } else {
            // The selection is moved by the step since the previous clamped point, measured in the
            // layer's bitmap pixels.
            if (FSelectionOptions & IESelOpt(iesoCanScroll))
                MouseMoveScroll();
            if (layer) {
                const int32_t dx = Clamp32(int64_t(layer->ConvXScr2Bmp(c.X)) - layer->ConvXScr2Bmp(FMouseMovePrev.X));
                const int32_t dy = Clamp32(int64_t(layer->ConvYScr2Bmp(c.Y)) - layer->ConvYScr2Bmp(FMouseMovePrev.Y));
                FMovingGrip = SelectMoveEx(FMovingGrip, dx, dy);
            }
            DoSelectionChanging();
        }
    } else if (!FPolyDrawing || FLassoDrawing) {
        // This path runs when no button is held and no point-by-point polygon is open; a lasso
        // hovers normally.
        const TIEMouseInteract selecting = Bit(miSelect) | Bit(miSelectPolygon) | Bit(miSelectCircle) |
                                           Bit(miSelectMagicWand) | Bit(miSelectLasso);
        if (mi & selecting) {
            const TIEGrip g = GetResizingGrip(X, Y, Shift);
            DoMouseInResizingGrip(g);
            if (g != ieNone)
                SetTempCursor(GripCursor(g));
            else if (GetMovingGrip(X, Y, Shift) >= 0)
                SetTempCursor(1790);
            else
                RestoreCursor();
        } else if (mi & (Bit(miMoveLayers) | Bit(miResizeLayers))) {
            // Grips are offered only in resize mode and on an unlocked current layer.
            const int32_t grip = (mi & Bit(miResizeLayers)) && layer && !layer->Locked ? FindLayerGrip(X, Y) : 0;
            int32_t under = -1;
            if (grip != 0) {
                SetTempCursor(GripCursor(static_cast<TIEGrip>(grip)));
            } else if ((under = FindLayerAt(X, Y)) >= 0 && !GetLayer(under)->Locked && (mi & Bit(miMoveLayers))) {
                SetTempCursor(1790);
            } else {
                RestoreCursor();
            }
        }
    } else {
        // A polygon drawn point by point: the rubber band follows the mouse.
        TIEAnimPoly* p = SelPoly();
        if (alt && p && !p->Points.empty() && p->Points.back().X != TIEMask::PolygonBreak && layer)
            _CastPolySelCC(layer->ConvXBmp2Scr(p->Points.back().X), layer->ConvYBmp2Scr(p->Points.back().Y), c.X,
                           c.Y);
        FMouseLast = c;
        PolyDraw1();
        DoSelectionChanging();
    }
    // OnMouseInSel fires on every move while the pointer lies over the selection mask.
    if (layer && FSelectionMask->IsPointInside(layer->ConvXScr2Bmp(c.X), layer->ConvYScr2Bmp(c.Y)))
        DoMouseInSel();
    // These points are stored after every move, because the next move's steps are measured from
    // them.
    FMouseLast = FMouseMovePrev = c;
    FMouseMoveRaw = Point(X, Y);
}

void TVivezUzView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    TClientBaseScope scope(FSelectionBase, FSavedSelectionBase);
    const TPoint c = ClampToLayerBox(X, Y);
    // moved compares the clamped release point with the press.
    const bool moved = c.X != FMouseDown.X || c.Y != FMouseDown.Y;
    const bool shiftAdds = HasShift(Shift, ssShift) && EnableShiftKey;
    const TIEMouseInteract mi = FMouseInteract;
    const bool left = Button == mbLeft;
    bool changed = false;
    // The mask of a finished drag: the drag's outline added to what was
    // selected with Shift, alone otherwise.
    auto commit = [&] {
        // Without Shift, the mask is emptied first, so the finished outline alone becomes the
        // selection.
        if (!shiftAdds)
            FSelectionMask->Empty();
        EndSelect();
    };
    // In zoom mode a click without movement zooms, the left button in and the right button out.
    // Example: a left click at 33 goes to 50 and at 150 to 250. A right click at 150 goes to the
    // largest step below it, 100; at 250 it goes to 150; at 2 it stays at 2.
    if ((mi & Bit(miZoom)) && X == FMouseDown.X && Y == FMouseDown.Y && !GetIsEmpty() &&
        (Button == mbLeft || Button == mbRight)) {
        double zoom = FZoomX;
        if (left) {
            if (mi & Bit(miScroll))
                RestoreCursor();
            if (FZoomX >= 100) {
                zoom = FZoomX + 100;
            } else {
                zoom = 100;
                for (double s : ZoomSteps)
                    if (s > FZoomX) {
                        zoom = s;
                        break;
                    }
            }
            // The handler may change zoom through the reference, and the changed value is then
            // applied.
            DoZoomIn(zoom);
        } else {
            if (FZoomX >= 200) {
                zoom = FZoomX - 100;
            } else {
                zoom = 2;
                for (double s : ZoomSteps)
                    if (s < FZoomX)
                        zoom = s;
            }
            DoZoomOut(zoom);
        }
        // ZoomAt runs when the final zoom differs from either axis.
        if (zoom != FZoomX || zoom != FZoomY)
            ZoomAt(X, Y, zoom, false);
        FPolyDrawing = false;
    } else if (left && (mi & Bit(miScroll)) && RequiresScrollBars()) {
        // The final scroll uses the same formula as the drag, measured from the press.
        SetViewXY(Clamp32(FViewAtDownX - Trunc((int64_t(X) - FMouseDown.X) * MouseScrollRate)),
                  Clamp32(FViewAtDownY - Trunc((int64_t(Y) - FMouseDown.Y) * MouseScrollRate)));
        RestoreCursor();
    } else if (left && (mi & Bit(miSelectZoom))) {
        // The current selection becomes the zoom box, and the selection saved at the press comes
        // back afterwards.
        ZoomSelection(ZoomBoxKeepsAspect);
        FRectResizing = false;
        RestoreSelection();
    } else if (left && (mi & Bit(miSelect))) {
        // A drag, a grip resize or a selection move ends here. A plain click with none of these
        // clears the selection.
        if (moved || FResizingGrip != ieNone || FMovingGrip >= 0) {
            if (FRectResizing || FResizingGrip != ieNone)
                commit();
            FRectResizing = false;
            FResizingGrip = ieNone;
            changed = true;
            Update();
        } else {
            DeSelect();
            changed = true;
        }
    } else if (left && (mi & Bit(miSelectCircle))) {
        // A click without a drag clears a circle only when SelectionAspectRatio is not 0; with 0,
        // the press already placed a fixed-size circle.
        if (!moved && FMovingGrip < 0 && SelectionAspectRatio != 0) {
            DeSelect();
        } else {
            if (FCircleResizing)
                commit();
            FCircleResizing = false;
            changed = true;
            Update();
        }
    } else if (!(left && (mi & Bit(miSelectLasso)))) {
        // A point-by-point polygon stays open across clicks; only an ended selection move counts
        // as a change.
        if (left && (mi & Bit(miSelectPolygon))) {
            if (FMovingGrip >= 0) {
                FMovingGrip = -1;
                changed = true;
            }
            Update();
        } else if (left && (mi & Bit(miSelectMagicWand))) {
            // The magic wand runs on a click; with Shift it adds to the selection, otherwise it
            // replaces it.
            if (FMovingGrip < 0) {
                THourGlass wait;
                SelectMagicWand(X, Y, shiftAdds ? iespAdd : iespReplace);
            } else {
                FMovingGrip = -1;
            }
            changed = true;
            Update();
        }
    } else {
        // A lasso click without a drag clears the selection; a finished lasso is committed.
        if (!moved && FMovingGrip < 0) {
            DeSelect();
        } else {
            if (FPolyDrawing)
                commit();
            FLassoDrawing = false;
            FPolyDrawing = false;
            changed = true;
            Update();
        }
    }
    // Every left release resets all drag state, whatever mode handled it.
    if (left) {
        if (FMovingRectSelection) {
            FSelectionMask->Empty();
            FMovingRectSelection = false;
            EndSelect();
        }
        if (FMovingLayer >= 0) {
            RestoreCursor();
            DoLayerNotify(LayersCurrent(), ielMoved);
        }
        if (FResizingLayerGrip != 0) {
            DoLayerNotify(LayersCurrent(), ielResized);
            Update();
        }
        // A polygon drawn point by point goes on over many clicks.
        FRectResizing = FCircleResizing = false;
        FResizingGrip = ieNone;
        FMovingGrip = -1;
        FMovingLayer = -1;
        FResizingLayerGrip = 0;
        if (changed)
            DoSelectionChange();
    }
    // The filter used during the drag is undone, and the back buffer is redrawn in full with the
    // saved filter.
    if (FZoomFilter != FSavedZoomFilter) {
        FZoomFilter = FSavedZoomFilter;
        FBackBufferStale = true;
        FBandOnly = false;
        Paint();
    }
}

void TVivezUzView::DoDoubleClickEx(TShiftState Shift)
{
    // Only a point-by-point polygon finishes on a double click; a lasso or no drawing at all
    // ignores it.
    if (!FPolyDrawing || FLassoDrawing)
        return;
    TClientBaseScope scope(FSelectionBase, FSavedSelectionBase);
    // The double click's own press added a point twice over.
    AnimPolygonRemoveLastPoint(FSelectionPolygon);
    if (!(HasShift(Shift, ssShift) && EnableShiftKey))
        FSelectionMask->Empty();
    EndSelect();
    Update();
    FPolyDrawing = false;
    DoSelectionChange();
}

bool TVivezUzView::MouseMoveScroll()
{
    // Without a source for the pointer position, there is no automatic scrolling.
    if (!CursorPos)
        return false;
    const TPoint pos = CursorPos();
    // Gives how far v lies outside [off, off + ext - 1]: a negative value before it, a positive
    // one after it, 0 inside. Example: with off 10 and ext 100, v 5 gives -5, v 115 gives 6 and v
    // 50 gives 0.
    auto outside = [](int64_t v, int64_t off, int64_t ext) -> int64_t {
        if (v < off)
            return v - off;
        if (v > off + ext - 1)
            return v - (off + ext - 1);
        return 0;
    };
    const int64_t dx = outside(pos.X, FOffX, FExtW);
    const int64_t dy = outside(pos.Y, FOffY, FExtH);
    if (dx == 0 && dy == 0)
        return false;
    const int32_t ox = FViewX, oy = FViewY;
    FAutoScrolling = true;
    // FAutoScrolling is cleared even when SetViewXY throws, and the exception is then passed on.
    try {
        SetViewXY(Clamp32(int64_t(FViewX) + dx), Clamp32(int64_t(FViewY) + dy));
    } catch (...) {
        FAutoScrolling = false;
        throw;
    }
    FAutoScrolling = false;
    if (FViewX == ox && FViewY == oy)
        return false;
    // The points of the drag move with the image. By how far the origin
    // really moved: near the edge that is less than the pointer's distance.
    const int32_t mx = FViewX - ox, my = FViewY - oy;
    FMouseDown.X -= mx;
    FMouseDown.Y -= my;
    SubMouseMoveScroll(mx, my);
    // Keep scrolling while the pointer stays out and the button is held.
    if (FAutoScrollTimer && FMouseCaptured)
        FAutoScrollTimer->start();
    // The outlines are repainted so they match the image's new position.
    RepaintOutlines();
    return true;
}

// Each tick replays a move at the current pointer with the last shift state. That calls
// MouseMoveScroll again, which restarts the timer while the pointer stays outside.
void TVivezUzView::AutoScrollTick()
{
    if (!FMouseCaptured || !CursorPos)
        return;
    const TPoint pos = CursorPos();
    MouseMove(FLastShift, pos.X, pos.Y);
}

void TVivezUzView::MouseSelectRectangle(int32_t X, int32_t Y, TShiftState Shift)
{
    MouseMoveScroll();
    if (SelectionAspectRatio == 0) {
        // With ratio 0, the selection has a fixed absolute size centred on the pointer, and d and
        // f are half its zoomed size. Example: width 100 at zoom factor 2 gives d 100, so x 300
        // spans 200 to 399.
        const int32_t d = Round32(SelectionAbsWidth * FZoomXF) / 2;
        const int32_t f = Round32(SelectionAbsHeight * FZoomYF) / 2;
        FMouseDown = Point(Clamp32(int64_t(X) - d), Clamp32(int64_t(Y) - f));
        X = Clamp32(int64_t(X) + d - 1);
        Y = Clamp32(int64_t(Y) + f - 1);
    }
    const bool square = HasShift(Shift, ssAlt) || ForceAltKey;
    const bool keepInside = !(FSelectionOptions & IESelOpt(iesoSizeable));
    // With Shift, the polygon added since the press is removed first, so each move replaces only
    // its own rectangle and keeps the earlier selection.
    if (HasShift(Shift, ssShift) && EnableShiftKey) {
        if (GetPolySelCount() != FPolygonCountAtDown)
            AnimPolygonRemoveLast(FSelectionPolygon);
        SelectEx(FMouseDown.X, FMouseDown.Y, X, Y, iespAdd, square, keepInside);
    } else {
        SelectEx(FMouseDown.X, FMouseDown.Y, X, Y, iespReplace, square, keepInside);
    }
    DoSelectionChanging();
}

void TVivezUzView::MouseSelectCircle(int32_t X, int32_t Y, TShiftState Shift)
{
    MouseMoveScroll();
    // With ratio 0, the pointer is the centre and the radius is half the zoomed absolute size.
    if (SelectionAspectRatio == 0) {
        const int32_t d = Round32(SelectionAbsWidth * FZoomXF) / 2;
        const int32_t f = Round32(SelectionAbsHeight * FZoomYF) / 2;
        FMouseDown = Point(X, Y);
        X = Clamp32(int64_t(X) + d);
        Y = Clamp32(int64_t(Y) + f);
    }
    if (HasShift(Shift, ssShift) && EnableShiftKey) {
        if (GetPolySelCount() != FPolygonCountAtDown)
            AnimPolygonRemoveLast(FSelectionPolygon);
        AnimPolygonAddBreak(FSelectionPolygon);
    } else {
        AnimPolygonClear(FSelectionPolygon);
    }
    const int64_t ax = std::abs(int64_t(FMouseDown.X) - X), ay = std::abs(int64_t(FMouseDown.Y) - Y);
    int64_t rx = ax, ry = ay;
    // Alt with ratio -1 gives a circle. A positive ratio derives ry from the larger radius.
    // Example: ax 40, ay 10 and ratio 0.5 give rx 40 and ry 20.
    if ((HasShift(Shift, ssAlt) || ForceAltKey) && SelectionAspectRatio == -1) {
        rx = ry = std::max(ax, ay);
    } else if (SelectionAspectRatio > 0) {
        rx = std::max(ax, ay);
        ry = static_cast<int64_t>(std::nearbyint(std::min(double(rx) * SelectionAspectRatio, 1e15)));
    }
    // The number of points is about the circumference of the smaller radius, at least 50. Example:
    // a smaller radius of 100 gives 628 points.
    const int64_t ex = Trunc(double(rx) * FZoomXI), ey = Trunc(double(ry) * FZoomYI);
    // At least 50 points; a cap keeps absurd sizes from allocating gigabytes.
    const int64_t n = std::clamp<int64_t>(Trunc(double(std::min(ex, ey)) * 2 * std::numbers::pi), 50, 1 << 20);
    if (!FCurrentLayer)
        return;
    const double cx = FCurrentLayer->ConvXScr2Bmp(FMouseDown.X), cy = FCurrentLayer->ConvYScr2Bmp(FMouseDown.Y);
    const int64_t w = SelBmpWidth(), h = SelBmpHeight();
    for (int64_t i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * double(i) / double(n);
        const int64_t x = static_cast<int64_t>(std::nearbyint(std::clamp(std::cos(a) * double(ex) + cx, -1e15, 1e15)));
        const int64_t y = static_cast<int64_t>(std::nearbyint(std::clamp(std::sin(a) * double(ey) + cy, -1e15, 1e15)));
        // Each point is clamped to 0..width and 0..height of the selection bitmap.
        AnimPolygonAddPtEx(FSelectionPolygon, static_cast<int32_t>(std::clamp<int64_t>(x, 0, w)),
                           static_cast<int32_t>(std::clamp<int64_t>(y, 0, h)));
    }
    FSelected = true;
    ShowSelectionEx(true);
    DoSelectionChanging();
}

void TVivezUzView::MouseResizeLayer(int32_t X, int32_t Y, bool KeepAspect)
{
    TIELayer* layer = FCurrentLayer;
    if (!layer || !layer->Bitmap)
        return;
    const int64_t w = layer->GetWidth(), h = layer->GetHeight();
    int64_t bx = XScr2Bmp(X), by = YScr2Bmp(Y);
    const int64_t pbx = XScr2Bmp(FMouseMoveRaw.X), pby = YScr2Bmp(FMouseMoveRaw.Y);
    const int64_t L = FLayerBoxAtDown.Left, T = FLayerBoxAtDown.Top, R = FLayerBoxAtDown.Right,
                  B = FLayerBoxAtDown.Bottom;
    TIEGrip g = static_cast<TIEGrip>(FResizingLayerGrip);
    // k is the bitmap's height-to-width ratio. A bitmap of width 0 gives 0, which turns keeping
    // the aspect off.
    const double k = layer->Bitmap->GetWidth() > 0 ? double(layer->Bitmap->GetHeight()) / layer->Bitmap->GetWidth() : 0;
    // With the aspect kept, the grip's free coordinate is derived from the other one, and side
    // grips act as corners: left as bottom-left, right and bottom as bottom-right, top as
    // top-left.
    if (KeepAspect && k > 0) {
        switch (g) {
        case ieTopRight: by = YScr2Bmp(Clamp32(Trunc(k * double(R - X)) + T)); break;
        case ieBottomLeft:
        case ieLeftSide:
            by = YScr2Bmp(Clamp32(Trunc(k * double(L - X)) + B));
            g = ieBottomLeft;
            break;
        case ieTopLeft:
        case ieBottomRight:
        case ieRightSide:
            by = YScr2Bmp(Clamp32(Trunc(k * double(X - L)) + T));
            if (g == ieRightSide)
                g = ieBottomRight;
            break;
        case ieTopSide:
        case ieBottomSide:
            bx = XScr2Bmp(Clamp32(Trunc(double(Y - T) / k) + L));
            g = g == ieTopSide ? ieTopLeft : ieBottomRight;
            break;
        case ieNone: break;
        }
    }
    int64_t width = w, height = h;
    int64_t posX = layer->PosX, posY = layer->PosY;
    switch (g) {
    case ieTopLeft:
        width = posX + w - bx;
        height = posY + h - by;
        // Left and top edges move only while the resulting size stays above 1, so the box cannot
        // be dragged past its opposite edge.
        if (width > 1)
            posX = bx;
        if (height > 1)
            posY = by;
        break;
    case ieTopRight:
        width = bx - posX;
        height = posY + h - by;
        if (height > 1)
            posY = by;
        break;
    case ieBottomRight:
        width = bx - XScr2Bmp(Clamp32(L));
        height = by - YScr2Bmp(Clamp32(T));
        break;
    case ieBottomLeft:
        width = posX + w - bx;
        height = by - YScr2Bmp(Clamp32(T));
        if (width > 1)
            posX = bx;
        break;
    case ieLeftSide:
        // Side grips add the step since the previous move instead of using the box at the press.
        width = w + pbx - bx;
        if (width > 1)
            posX += bx - pbx;
        break;
    case ieRightSide: width = bx - XScr2Bmp(Clamp32(L)); break;
    case ieTopSide:
        height = posY + h - by;
        if (height > 1)
            posY = by;
        break;
    case ieBottomSide: height = h + by - pby; break;
    case ieNone: return;
    }
    // Width and height are at least 1 and the position saturates into int32.
    layer->Width = static_cast<int32_t>(std::clamp<int64_t>(width, 1, INT32_MAX));
    layer->Height = static_cast<int32_t>(std::clamp<int64_t>(height, 1, INT32_MAX));
    layer->PosX = Clamp32(posX);
    layer->PosY = Clamp32(posY);
}

// --- hit tests -------------------------------------------------------------------------

TIEGrip TVivezUzView::GetGripAt(int32_t X, int32_t Y)
{
    // Grips exist only for a visible, sizeable, rectangular selection that is not being drawn.
    TIEAnimPoly* p = SelPoly();
    if (!p || !p->Visible || !p->Sizeable || FRectResizing || !FCurrentLayer || !IEIsRectangularPolygon(p->Points))
        return ieNone;
    TIELayer* l = FCurrentLayer;
    const int64_t s = FGripStyle.Size;
    // The first four points are the corners. A hit within FGripStyle.Size pixels on both axes
    // returns corner grip i + 1.
    for (size_t i = 0; i < 4; ++i) {
        const int64_t cx = l->ConvXBmp2Scr(p->Points[i].X), cy = l->ConvYBmp2Scr(p->Points[i].Y);
        if (std::abs(X - cx) <= s && std::abs(Y - cy) <= s)
            return static_cast<TIEGrip>(i + 1);
    }
    const int32_t x1 = l->ConvXBmp2Scr(p->X1), y1 = l->ConvYBmp2Scr(p->Y1);
    const int32_t x2 = l->ConvXBmp2Scr(p->X2), y2 = l->ConvYBmp2Scr(p->Y2);
    // Sides are hit within 3 pixels, tested in the order left, right, top, bottom.
    if (_DistPoint2Seg(X, Y, x1, y1, x1, y2) < 3)
        return ieLeftSide;
    if (_DistPoint2Seg(X, Y, x2, y1, x2, y2) < 3)
        return ieRightSide;
    if (_DistPoint2Seg(X, Y, x1, y1, x2, y1) < 3)
        return ieTopSide;
    if (_DistPoint2Seg(X, Y, x1, y2, x2, y2) < 3)
        return ieBottomSide;
    return ieNone;
}

TIEGrip TVivezUzView::GetResizingGrip(int32_t X, int32_t Y, TShiftState Shift)
{
    // Shift never resizes, so a Shift drag starts a new, added selection instead.
    return HasShift(Shift, ssShift) ? ieNone : GetGripAt(X, Y);
}

int32_t TVivezUzView::GetMovingGrip(int32_t X, int32_t Y, TShiftState Shift)
{
    // Moving is possible only inside a non-empty mask, with nothing being drawn, without Shift and
    // with iesoMoveable set.
    if (HasShift(Shift, ssShift) || FSelectionMask->IsEmpty() || FRectResizing || FPolyDrawing || FCircleResizing ||
        !FCurrentLayer)
        return -1;
    if (!FSelectionMask->IsPointInside(FCurrentLayer->ConvXScr2Bmp(X), FCurrentLayer->ConvYScr2Bmp(Y)))
        return -1;
    return (FSelectionOptions & IESelOpt(iesoMoveable)) ? 0 : -1;
}

// --- zoom box and wheel ------------------------------------------------------------------

void TVivezUzView::ZoomSelection(bool KeepAspect)
{
    if (!FSelected)
        return;
    const int32_t x1 = GetSelX1(), y1 = GetSelY1(), x2 = GetSelX2(), y2 = GetSelY2();
    // The size is inclusive. Example: x1 10 and x2 109 give w 100.
    const int64_t w = int64_t(x2) - x1 + 1, h = int64_t(y2) - y1 + 1;
    if (x1 < 0 || y1 < 0 || w < 2 || h < 2)
        return;
    DeSelect();
    if (KeepAspect) {
        // The zoom percentage makes the box fill the client. Example: a client width of 800 and w
        // 200 give 400%. Keeping the aspect takes the smaller of the two axes.
        SetZoom(std::min(Height() / (double(h) / 100), Width() / (double(w) / 100)));
    } else {
        SetZoomX(Width() / (double(w) / 100));
        SetZoomY(Height() / (double(h) / 100));
    }
    // The view origin becomes the box's zoomed origin minus half the client space the box leaves
    // free, which centres the box.
    SetViewXY(Clamp32(Trunc(x1 * FZoomXF) - (int64_t(GetClientWidth()) - Trunc(double(w) * FZoomXF)) / 2),
              Clamp32(Trunc(y1 * FZoomYF) - (int64_t(GetClientHeight()) - Trunc(double(h) * FZoomYF)) / 2));
}

void TVivezUzView::DoMouseWheelScroll(int32_t Delta, int32_t X, int32_t Y, bool Ctrl)
{
    const TIEMouseWheelParams& params = *FMouseWheelParams;
    if (params.Action == iemwNone || FAutoFit)
        return;
    // Backwards (towards the user) counts positive: forwards zooms out.
    int64_t e = Delta < 1 ? 1 : -1;
    // InvertWheel swaps both scrolling and zoom directions.
    if (params.InvertWheel)
        e = -e;
    if (params.Action == iemwVScroll) {
        int32_t maxX = 0, maxY = 0;
        GetMaxViewXY(maxX, maxY);
        // Scrolling is horizontal with Ctrl, or when the image can scroll only horizontally.
        const bool horizontal = Ctrl || (maxX > 0 && maxY == 0);
        int64_t step;
        // A percentage step is that share of the client size, at least 1, so 10% of 600 gives 60.
        // Otherwise the step is Value times the truncated zoom factor, which is also at least 1.
        if (params.Variation == iemwPercentage)
            step = std::max<int64_t>(
                Round(double(horizontal ? GetClientWidth() : GetClientHeight()) * params.Value / 100), 1);
        else
            step = int64_t(params.Value) * std::max<int64_t>(Trunc(horizontal ? FZoomXF : FZoomYF), 1);
        if (horizontal)
            SetViewX(Clamp32(int64_t(FViewX) + e * step));
        else
            SetViewY(Clamp32(int64_t(FViewY) + e * step));
    } else if (params.Action == iemwZoom) {
        double zoom;
        // The absolute step is Value percent. The relative step is Value percent of the current
        // zoom, at least 1: Value 10 at zoom 200 gives a step of 20.
        if (params.Variation == iemwAbsolute)
            zoom = FZoomX + double(e) * params.Value;
        else
            zoom = FZoomX + double(e) * std::max<double>(std::nearbyint(params.Value * FZoomX / 100), 1);
        if (zoom > FZoomX)
            DoZoomIn(zoom);
        else if (zoom < FZoomX)
            DoZoomOut(zoom);
        // The zoom centres on the pointer with iemwMouse; otherwise only SetZoom is called.
        if (params.ZoomPosition == iemwMouse)
            ZoomAt(X, Y, zoom, false);
        else
            SetZoom(zoom);
    }
}

// --- events ---------------------------------------------------------------------------------

void TVivezUzView::DoZoomIn(double& Zoom)
{
    // The handler may change Zoom through the reference, and callers use the value it leaves.
    if (OnZoomIn)
        WithUserSelectionBase([&] { OnZoomIn(this, Zoom); });
}

void TVivezUzView::DoZoomOut(double& Zoom)
{
    if (OnZoomOut)
        WithUserSelectionBase([&] { OnZoomOut(this, Zoom); });
}

void TVivezUzView::DoMouseInResizingGrip(TIEGrip Grip)
{
    if (OnMouseInResizingGrip)
        WithUserSelectionBase([&] { OnMouseInResizingGrip(this, Grip); });
}

void TVivezUzView::DoMouseInSel()
{
    if (OnMouseInSel)
        WithUserSelectionBase([this] { OnMouseInSel(this); });
}
