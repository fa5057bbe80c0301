// TVivezUzView: the selection display. The polygon list (the selection
// polygon first), the selection timer that advances the marching outline and
// counts down the delayed work, and the drawing of outlines and grips, done
// by the paint event over its copy of the back buffer.
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"
#include "platform/gui/LineDDA.h"

namespace {

// Linear search by handle; it returns a non-owning pointer that stays valid only until that entry
// is erased from the list. Handle 0 never matches, so it returns null at once.
TIEAnimPoly* FindAnimPoly(std::vector<std::unique_ptr<TIEAnimPoly>>& List, intptr_t Handle)
{
    if (Handle == 0)
        return nullptr;
    for (auto& p : List)
        if (p->Handle == Handle)
            return p.get();
    return nullptr;
}

// A break entry separates outlines inside one polygon and is stored as a point whose X and Y are
// TIEMask::PolygonBreak; only X is tested.
bool IsBreak(const TPoint& P)
{
    return P.X == TIEMask::PolygonBreak;
}

}  // namespace

// --- the polygon list ----------------------------------------------------------

intptr_t TVivezUzView::AnimPolygonNew(TColor Color1, TColor Color2, bool Sizeable, bool Animated)
{
    auto p = std::make_unique<TIEAnimPoly>();
    // Handles come from FNextPolyHandle, which is advanced for every new polygon, so each polygon
    // gets a handle above the ones before it.
    p->Handle = FNextPolyHandle++;
    p->Color1 = Color1;
    p->Color2 = Color2;
    p->Sizeable = Sizeable;
    p->Animated = Animated;
    // The handle is read before the move, because p no longer owns the polygon after push_back.
    const intptr_t h = p->Handle;
    FAnimPolys.push_back(std::move(p));
    // The first polygon in the list starts the selection timer; from then on AniPolyFunc decides
    // whether it keeps running.
    if (FAnimPolys.size() == 1 && FSelectionTimer)
        FSelectionTimer->start();
    return h;
}

void TVivezUzView::AnimPolygonDel(intptr_t Handle)
{
    // Unknown handles and the selection polygon itself are refused: the view
    // keeps using its selection polygon for as long as it lives.
    if (Handle == 0 || Handle == FSelectionPolygon)
        return;
    auto it = std::find_if(FAnimPolys.begin(), FAnimPolys.end(),
                           [Handle](const std::unique_ptr<TIEAnimPoly>& p) { return p->Handle == Handle; });
    if (it == FAnimPolys.end())
        return;
    FAnimPolys.erase(it);
    // Removing the last polygon stops the timer, and AnimPolygonNew starts it again when a polygon
    // is added.
    if (FAnimPolys.empty() && FSelectionTimer)
        FSelectionTimer->stop();
    // While painting is locked (FPaintLock > 0) no repaint is requested here.
    if (FPaintLock == 0)
        RepaintOutlines();
}

void TVivezUzView::AnimPolygonAddPt(intptr_t Handle, int32_t X, int32_t Y)
{
    // The Ex variant only records the point; this wrapper adds the repaint request.
    AnimPolygonAddPtEx(Handle, X, Y);
    if (FPaintLock == 0)
        RepaintOutlines();
}

void TVivezUzView::AnimPolygonAddPtEx(intptr_t Handle, int32_t X, int32_t Y)
{
    TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle);
    if (!p)
        return;
    // Only real points are counted, not breaks, to choose how the bounding box is updated.
    size_t real = 0;
    for (const TPoint& q : p->Points)
        real += !IsBreak(q);
    // With no real point yet, the box collapses onto the new point, which discards bounds that
    // AnimPolygonClear left in place.
    if (real == 0) {
        p->X1 = p->X2 = X;
        p->Y1 = p->Y2 = Y;
    } else if (real == 1) {
        // With one real point the stored bounds may be old, so the box is rebuilt from that point
        // and the new one; e.g. first (10,40) and new (30,5) give X1=10, X2=30, Y1=5, Y2=40.
        const TPoint first = *std::find_if(p->Points.begin(), p->Points.end(), [](const TPoint& q) { return !IsBreak(q); });
        p->X1 = std::min(first.X, X);
        p->X2 = std::max(first.X, X);
        p->Y1 = std::min(first.Y, Y);
        p->Y2 = std::max(first.Y, Y);
    } else {
        // From the second real point on, the box is only widened.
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
    // A break is added only after a real point, so through this method the list never starts with
    // a break or holds two in a row.
    if (p && !p->Points.empty() && !IsBreak(p->Points.back()))
        p->Points.push_back(Point(TIEMask::PolygonBreak, TIEMask::PolygonBreak));
}

void TVivezUzView::AnimPolygonClear(intptr_t Handle)
{
    TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle);
    if (!p)
        return;
    p->Points.clear();  // the bounds keep their values
    if (FPaintLock == 0)
        RepaintOutlines();
}

void TVivezUzView::AnimPolygonRemoveLast(intptr_t Handle)
{
    TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle);
    if (!p)
        return;
    // Searches backwards for the last break; if there is none, the polygon is a single outline and
    // all of it is removed.
    auto lastBreak = std::find_if(p->Points.rbegin(), p->Points.rend(), IsBreak);
    if (lastBreak == p->Points.rend())
        p->Points.clear();
    else
        p->Points.erase(std::prev(lastBreak.base()), p->Points.end());
    // An empty result goes through AnimPolygonClear, which requests the repaint itself.
    if (p->Points.empty())
        AnimPolygonClear(Handle);
    else if (FPaintLock == 0)
        RepaintOutlines();
}

void TVivezUzView::AnimPolygonRemoveLastPoint(intptr_t Handle)
{
    TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle);
    if (!p || p->Points.empty())
        return;
    // The bounds are not recomputed on removal, so they can stay larger than the remaining points.
    // No repaint is requested here.
    p->Points.pop_back();
    // Breaks left at the end are dropped so the list never ends in one; e.g. [a,BRK,c] becomes
    // [a].
    while (!p->Points.empty() && IsBreak(p->Points.back()))
        p->Points.pop_back();
}

void TVivezUzView::AnimPolygonMove(intptr_t Handle, int32_t DX, int32_t DY, int32_t Width, int32_t Height,
                                   bool CutBorders)
{
    TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle);
    // A zero offset returns before any clamping or repaint.
    if (!p || (DX == 0 && DY == 0))
        return;
    // With CutBorders the offset is kept as given and the move is refused only when the box would
    // lie wholly outside 0..Width by 0..Height; single points are then clamped by shift.
    if (CutBorders) {
        // The sums are taken in int64_t so a large offset cannot overflow int32_t.
        if (int64_t(p->X1) + DX >= Width || int64_t(p->Y1) + DY >= Height || int64_t(p->X2) + DX <= 0 ||
            int64_t(p->Y2) + DY <= 0)
            return;
    } else {
        // Otherwise the offset is shrunk so the box stays inside the area; e.g. X1=5 with DX=-20
        // becomes DX=-5.
        if (int64_t(p->X1) + DX < 0)
            DX = -p->X1;
        if (int64_t(p->X2) + DX > Width)
            DX = Width - p->X2;
        if (int64_t(p->Y1) + DY < 0)
            DY = -p->Y1;
        if (int64_t(p->Y2) + DY > Height)
            DY = Height - p->Y2;
        if (int64_t(p->X1) + DX >= Width || int64_t(p->Y1) + DY >= Height || int64_t(p->X2) + DX <= 0 ||
            int64_t(p->Y2) + DY <= 0)
            return;
    }
    // shift clamps each coordinate into 0..limit, with a negative limit treated as 0, so under
    // CutBorders points beyond an edge end up on it.
    auto shift = [](int32_t v, int32_t d, int32_t limit) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) + d, 0, std::max(limit, 0)));
    };
    // The repaint is only scheduled here; the paint event runs later and draws the moved
    // coordinates.
    if (FPaintLock == 0)
        RepaintOutlines();
    p->X1 = shift(p->X1, DX, Width);
    p->X2 = shift(p->X2, DX, Width);
    p->Y1 = shift(p->Y1, DY, Height);
    p->Y2 = shift(p->Y2, DY, Height);
    // Break entries are left alone so they keep their sentinel values.
    for (TPoint& q : p->Points)
        if (!IsBreak(q))
            q = Point(shift(q.X, DX, Width), shift(q.Y, DY, Height));
}

void TVivezUzView::AnimPolygonEnabled(intptr_t Handle, bool Value)
{
    if (TIEAnimPoly* p = FindAnimPoly(FAnimPolys, Handle)) {
        p->Visible = Value;
        // Passing this as sender makes AniPolyFunc restart or stop the timer and request a repaint
        // without advancing any phase; the RepaintOutlines after it runs even under a paint lock.
        AniPolyFunc(this, true);
        RepaintOutlines();
    }
}

void TVivezUzView::SetSelColor1(TColor Color)
{
    // FSelColor1 colours the mask outline in DrawOutlines; it is also copied into the selection
    // polygon's dash colour when that polygon exists.
    FSelColor1 = Color;
    if (TIEAnimPoly* p = FindAnimPoly(FAnimPolys, FSelectionPolygon))
        p->Color1 = Color;
}

void TVivezUzView::SetSelColor2(TColor Color)
{
    // Same as SetSelColor1, for the second dash colour.
    FSelColor2 = Color;
    if (TIEAnimPoly* p = FindAnimPoly(FAnimPolys, FSelectionPolygon))
        p->Color2 = Color;
}

void TVivezUzView::SetSelectionGripStyle(TColor PenColor, TColor BrushColor, TBrushStyle BrushStyle, int32_t Size,
                                         bool Extended)
{
    // No repaint is requested; the new style takes effect at the next DrawOutlines.
    FGripStyle = TIEGripStyle{PenColor, BrushColor, BrushStyle, Size, Extended};
}

void TVivezUzView::SetDelayTimer(int32_t Value)
{
    // Only a positive value becomes the timer interval. A negative value is kept and makes
    // DrawOutlines set the interval from the measured draw time; zero leaves the interval
    // unchanged.
    FDelayTimer = Value;
    if (Value > 0 && FSelectionTimer)
        FSelectionTimer->setInterval(Value);
}

// --- the timer ------------------------------------------------------------------

void TVivezUzView::TimerEvent()
{
    // The timer is the one sender that advances the phases.
    AniPolyFunc(nullptr, true);
}

bool TVivezUzView::ShapeDragInProgress() const
{
    // True while a shape is being drawn, resized or moved; AniPolyFunc does not advance phases
    // during such a drag.
    return FRectResizing || FPolyDrawing || FCircleResizing || FResizingGrip != ieNone || FMovingRectSelection;
}

void TVivezUzView::AniPolyFunc(TObject* Sender, bool HonourCanvasLock)
{
    (void)HonourCanvasLock;  // a framework canvas lock has no meaning here
    // Without a parent window, or with the selection hidden, nothing happens at all: the timer is
    // left as it is and the delay counters do not count down.
    if (!HasParentWindow() || !FVisibleSelection)
        return;
    // A null sender marks a timer tick; any other sender only refreshes and updates the timer
    // state.
    const bool fromTimer = Sender == nullptr;
    bool animated = false;
    bool drawn = false;
    for (auto& p : FAnimPolys) {
        if (!p->Visible)
            continue;
        if (p->Animated) {
            animated = true;
            if (fromTimer && !ShapeDragInProgress()) {
                // Phase cycles 0..9 for each polygon and sets the dash offset in
                // DrawDashedPolygon; FOutlinePhase is incremented once for each animated polygon
                // on each tick and is passed to the mask outline.
                p->Phase = (p->Phase + 1) % 10;
                ++FOutlinePhase;
            }
        }
        // A repaint is needed only when some visible polygon has points, or when the selection
        // polygon has a non-empty mask.
        drawn = drawn || !p->Points.empty() ||
                (p->Handle == FSelectionPolygon && FSelectionMask && !FSelectionMask->IsEmpty());
    }
    // Outside a paint event the outlines are drawn by the paint event this asks for.
    if (drawn && !FScreenPainter && FPaintLock == 0) {
        // A timer request is ORed in, so a later call that does not come from the timer cannot
        // clear the mark.
        FTimerRepaint = FTimerRepaint || fromTimer;
        RepaintOutlines();
    }
    if (FSelectionTimer) {
        // The timer keeps running while either delay counter is non-zero or any visible polygon is
        // animated, so it also drives the countdowns after the animation has stopped.
        if (FFilterDelayCount != 0 || FOutlineSkipCount != 0 || animated) {
            if (!FSelectionTimer->isActive())
                FSelectionTimer->start();
        } else {
            FSelectionTimer->stop();
        }
    }
    // The counters go down once per call, timer or not; the view is updated once, when the filter
    // delay falls from 1 to 0, e.g. on the third call after it was armed with 3.
    if (FFilterDelayCount > 0 && --FFilterDelayCount == 0)
        Update();
    if (FOutlineSkipCount > 0)
        --FOutlineSkipCount;
}

void TVivezUzView::RepaintOutlines()
{
    // Schedules a repaint of the whole viewport; the outlines are drawn by the paint event, not
    // here.
    if (HasParentWindow())
        viewport()->update();
}

void TVivezUzView::DoOnDrawPolygon(intptr_t Polygon, int32_t Point, TCanvas* Canvas, int32_t X, int32_t Y)
{
    // Forwards each drawn side to OnDrawPolygon, if it is set, with the point index and client
    // position chosen by DrawDashedPolygon.
    if (OnDrawPolygon)
        OnDrawPolygon(this, Polygon, Point, Canvas, X, Y);
}

// --- drawing (from the paint event) ---------------------------------------------

bool TVivezUzView::OutlinesShown()
{
    // This is the same test as the drawn flag in AniPolyFunc, with the extra rule that outlines
    // are hidden while auto-scrolling.
    if (!HasParentWindow() || !FVisibleSelection || FAutoScrolling)
        return false;
    for (auto& p : FAnimPolys)
        if (p->Visible && (!p->Points.empty() ||
                           (p->Handle == FSelectionPolygon && FSelectionMask && !FSelectionMask->IsEmpty())))
            return true;
    return false;
}

void TVivezUzView::DrawOutlines(TCanvas* Canvas)
{
    // Nothing is drawn with an empty clip, a paint lock, auto-scrolling or no current layer;
    // toClient needs that layer.
    if (Canvas->ClipRect().IsEmpty() || FPaintLock > 0 || FAutoScrolling || !FCurrentLayer)
        return;
    TIELayer* layer = FCurrentLayer;
    // Every polygon is mapped from bitmap to client coordinates through the current layer alone.
    auto toClient = [layer](const TPoint& q) { return Point(layer->ConvXBmp2Scr(q.X), layer->ConvYBmp2Scr(q.Y)); };
    const bool resizingOrDrawing = FResizingGrip != ieNone || FRectResizing || FCircleResizing || FPolyDrawing ||
                                   FMovingRectSelection;
    for (size_t index = 0; index < FAnimPolys.size(); ++index) {
        TIEAnimPoly* p = FAnimPolys[index].get();
        if (!p->Visible)
            continue;
        const bool selection = p->Handle == FSelectionPolygon;
        const bool rectangle = IEIsRectangularPolygon(p->Points);

        // Grips are drawn only for sizeable rectangular polygons, and not while a rectangle is
        // being resized or while FMovingGrip is other than -1.
        if (p->Sizeable && rectangle && !FRectResizing && FMovingGrip == -1) {
            Canvas->Brush.Style = FGripStyle.BrushStyle;
            Canvas->Brush.Color = FGripStyle.BrushColor;
            Canvas->Pen.Color = FGripStyle.PenColor;
            Canvas->Pen.Style = psSolid;
            Canvas->Pen.Mode = pmCopy;
            const int32_t s = FGripStyle.Size;
            // The client bounding box of the corners is collected for the extended grips.
            int32_t bx1 = INT32_MAX, by1 = INT32_MAX, bx2 = INT32_MIN, by2 = INT32_MIN;
            for (const TPoint& q : p->Points) {
                const TPoint c = toClient(q);
                // Each grip is a square reaching Size on every side of the point; e.g. Size 3 at
                // (50,20) covers 47..53 by 17..23.
                Canvas->Rectangle(c.X - s, c.Y - s, c.X + s, c.Y + s);
                bx1 = std::min(bx1, c.X);
                by1 = std::min(by1, c.Y);
                bx2 = std::max(bx2, c.X);
                by2 = std::max(by2, c.Y);
            }
            if (FGripStyle.Extended) {
                // The midpoints are computed in int64_t so adding two large coordinates cannot
                // overflow; the four extra grips sit at the middle of each side.
                const int32_t mx = static_cast<int32_t>((int64_t(bx1) + bx2) / 2);
                const int32_t my = static_cast<int32_t>((int64_t(by1) + by2) / 2);
                for (const TPoint c : {Point(mx, by1), Point(bx1, my), Point(bx2, my), Point(mx, by2)})
                    Canvas->Rectangle(c.X - s, c.Y - s, c.X + s, c.Y + s);
            }
        }

        // The selection polygon is drawn from its mask while that mask is non-empty and no shape
        // is being dragged; every other case draws the dashed point list.
        if (!selection || !FSelectionMask || FSelectionMask->IsEmpty() || resizingOrDrawing) {
            DrawDashedPolygon(Canvas, p, selection, rectangle);
        } else {
            // continue skips only this polygon. FOutlineSkipCount is armed by zooming and
            // scrolling through ArmDelayCounters.
            if (SkipOutlineWhileScrolling && FOutlineSkipCount > 0)
                continue;
            // Without a TickCount function the measured time is 0.
            const int64_t start = TickCount ? TickCount() : 0;
            FSelectionMask->DrawOutline(Canvas, layer->DrawDstX, layer->DrawDstY, layer->DrawDstW, layer->DrawDstH,
                                        layer->DrawSrcX, layer->DrawSrcY, layer->DrawSrcW, layer->DrawSrcH,
                                        FOutlinePhase, FSelColor1, FSelColor2);
            const int64_t elapsed = (TickCount ? TickCount() : 0) - start;
            if (FDelayTimer < 0 && FSelectionTimer) {
                // Slow machines animate less often instead of saturating.
                const int64_t interval = std::max<int64_t>(210, Trunc(double(elapsed) * 100 / -double(FDelayTimer)));
                FSelectionTimer->setInterval(static_cast<int>(std::min<int64_t>(interval, INT32_MAX)));
            }
        }
    }
}

void TVivezUzView::DrawDashedPolygon(TCanvas* Canvas, TIEAnimPoly* P, bool Selection, bool Rectangle)
{
    if (P->Points.empty())
        return;
    TIELayer* layer = FCurrentLayer;
    auto toClient = [layer](const TPoint& q) { return Point(layer->ConvXBmp2Scr(q.X), layer->ConvYBmp2Scr(q.Y)); };
    // Every outline starts at the polygon's phase, so advancing Phase on the timer shifts the
    // dashes along the outline.
    P->DashCounter = P->Phase;
    Canvas->Pen.Mode = pmCopy;
    const TColor c1 = ColorToRGB(P->Color1), c2 = ColorToRGB(P->Color2);
    // Only the visible part of each side is walked (a side can run far
    // beyond the window); the dashes keep the phase of the whole side.
    const TRect clip = Canvas->ClipRect();
    // Returns the dash position after walking steps pixels from counter; e.g. counter 6 with 5
    // steps gives 3, and counter 9 with 5 steps gives 4.
    auto dashAfter = [](int32_t counter, int64_t steps) {
        if (steps == 0)
            return counter;
        // The counter runs 0..7; a phase of 8 or 9 restarts it at 0.
        return counter >= 8 ? int32_t((steps - 1) % 8) : int32_t((counter + steps) % 8);
    };
    auto segment = [&](TPoint a, TPoint b) {
        const int32_t start = P->DashCounter;
        LineDDAClipped(a.X, a.Y, b.X, b.Y, clip.Left, clip.Top, clip.Right, clip.Bottom,
                       [&](int32_t x, int32_t y, int64_t step) {
                           // Positions 0..3 take Color1 and 4..7 take Color2, which gives dashes
                           // four pixels long.
                           Canvas->SetPixels(x, y, dashAfter(start, step) < 4 ? c1 : c2);
                       });
        // Steps are counted in int64_t as the larger of |dx| and |dy|, matching the DDA step
        // count; e.g. (0,0) to (10,3) is 10 steps.
        const int64_t steps = std::max(std::llabs(int64_t(b.X) - a.X), std::llabs(int64_t(b.Y) - a.Y));
        P->DashCounter = dashAfter(start, steps);
    };
    const intptr_t h = P->Handle;
    if (Rectangle) {
        // A rectangle is drawn from Points[0] and Points[2] as opposite corners, with the far
        // edges pulled in by one pixel.
        const TPoint p0 = toClient(P->Points[0]);
        const TPoint p2 = toClient(P->Points[2]);
        const int32_t x1 = p0.X, y1 = p0.Y, x2 = p2.X - 1, y2 = p2.Y - 1;
        // Each side holds its start and end, plus the point index and position passed to
        // OnDrawPolygon.
        const struct {
            TPoint From, To;
            int32_t Point;
            TPoint At;
        } sides[4] = {{{x1, y1}, {x2, y1}, 1, {x2, y1}},
                      {{x2, y1}, {x2, y2}, 2, {x2, y2}},
                      {{x2, y2}, {x1, y2}, 3, {x1, y2}},
                      {{x1, y1}, {x1, y2}, 0, {x1, y1}}};
        for (const auto& s : sides) {
            // For the selection the pattern restarts at 0 on every side, ignoring Phase; other
            // rectangles carry the counter on around the corners.
            if (Selection)
                P->DashCounter = 0;
            segment(s.From, s.To);
            DoOnDrawPolygon(h, s.Point, Canvas, s.At.X, s.At.Y);
        }
        return;
    }
    const auto& pts = P->Points;
    const size_t count = pts.size();
    // first is the index where the current outline starts; a break closes that outline, and the
    // point after it starts the next one.
    size_t first = 0;
    for (size_t i = 1; i < count; ++i) {
        if (i == first)
            continue;  // the first point of an outline ends no segment
        if (IsBreak(pts[i])) {
            // At a break the outline is closed back to its first point, but only when both ends
            // are real points.
            if (!IsBreak(pts[i - 1]) && !IsBreak(pts[first])) {
                const TPoint a = toClient(pts[i - 1]);
                segment(a, toClient(pts[first]));
                DoOnDrawPolygon(h, static_cast<int32_t>(i - 1), Canvas, a.X, a.Y);
            }
            first = i + 1;
            continue;
        }
        // This catches a list that starts with a break, where first stays 0 and the test against
        // first does not skip.
        if (IsBreak(pts[i - 1]))
            continue;
        const TPoint a = toClient(pts[i - 1]);
        segment(a, toClient(pts[i]));
        DoOnDrawPolygon(h, static_cast<int32_t>(i - 1), Canvas, a.X, a.Y);
    }
    // A polygon still being drawn point by point stays open.
    const bool open = Selection && FPolyDrawing;
    // The last outline is closed from its last point to its first unless it ends in a break, which
    // already closed it, or first is past the end.
    if (!open && first < count && !IsBreak(pts[count - 1])) {
        const TPoint a = toClient(pts[count - 1]);
        segment(a, toClient(pts[first]));
        DoOnDrawPolygon(h, static_cast<int32_t>(count - 1), Canvas, a.X, a.Y);
    }
}

void TVivezUzView::PolyDraw1()
{
    // The rubber band is state: the paint event draws it from the mouse position.
    RepaintOutlines();
}

void TVivezUzView::PolyDraw1On(TCanvas* Canvas)
{
    TIEAnimPoly* p = FindAnimPoly(FAnimPolys, FSelectionPolygon);
    if (!p || p->Points.empty() || IsBreak(p->Points.back()) || !FCurrentLayer)
        return;
    // pmNot inverts the pixels under the line, so the rubber band shows up on any background.
    Canvas->Pen.Mode = pmNot;
    Canvas->Pen.Width = 1;
    Canvas->Pen.Style = psSolid;
    const TPoint& last = p->Points.back();
    // FMouseLast is used as a client position as it is, while the polygon's last point is
    // converted from bitmap coordinates.
    Canvas->MoveTo(FMouseLast.X, FMouseLast.Y);
    Canvas->LineTo(FCurrentLayer->ConvXBmp2Scr(last.X), FCurrentLayer->ConvYBmp2Scr(last.Y));
    // The pen mode is set back to pmCopy for later drawing on the same canvas.
    Canvas->Pen.Mode = pmCopy;
}

void TVivezUzView::PaintSelection(TBitmap* ABitmap)
{
    TIEAnimPoly* p = FindAnimPoly(FAnimPolys, FSelectionPolygon);
    if (!FVisibleSelection || !p || !p->Visible || !FSelectionMask || !FCurrentLayer)
        return;
    TIELayer* l = FCurrentLayer;
    // This draws into the bitmap passed in, not onto the window. Each flag is tested on its own,
    // so both effects can apply, each mapped through the current layer's source and destination
    // rectangles.
    if (FSelectionOptions & IESelOpt(iesoFilled))
        FSelectionMask->InvertCanvas(ABitmap->Canvas(), l->DrawDstX, l->DrawDstY, l->DrawDstW, l->DrawDstH,
                                     l->DrawSrcX, l->DrawSrcY, l->DrawSrcW, l->DrawSrcH);
    if (FSelectionOptions & IESelOpt(iesoMarkOuter))
        FSelectionMask->DrawOuter(ABitmap, l->DrawDstX, l->DrawDstY, l->DrawDstW, l->DrawDstH, l->DrawSrcX,
                                  l->DrawSrcY, l->DrawSrcW, l->DrawSrcH);
}
