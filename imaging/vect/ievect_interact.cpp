// Mouse and keys of the vector view: putting objects, selecting, moving and
// resizing them through their grips, editing polyline points, and the hit
// test behind all of it.
//
// Rubber bands are not drawn straight onto the window: the drag's state is
// kept here and DrawSelGrips draws the band of the drag in progress over
// the objects on every paint, so each move only asks for a repaint.
#include "imaging/vect/ievect.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/vect/ievect_measure.h"
#include "imaging/vect/ietextc.h"
#include "platform/base/Numbers.h"

namespace {

constexpr TCursor crVectResizeNWSE = 1786, crVectResizeNS = 1787, crVectResizeNESW = 1788,
                  crVectResizeWE = 1789, crVectMove = 1790, crVectAddPoint = 1791, crVectRemovePoint = 1792;

// Turns one interaction item into its bit in the mode set, so the mode checks below can test and
// combine items with & and |.
constexpr TIEMouseInteractVt Vt(TIEMouseInteractVtItems i)
{
    return IEMouseVtBit(i);
}

// The cursor over each grip code.
TCursor GripCursor(int Grip)
{
    // Grip codes as FindSelGrip gives them: 1 and 2 are the stored corners (x1,y1) and (x2,y2), 3
    // moves the object, 4 and 5 are the other two corners, and 6 to 9 are the left, right, top and
    // bottom edge midpoints.
    switch (Grip) {
    case 1:
    case 2:
        return crVectResizeNWSE;
    case 3:
        return crVectMove;
    case 4:
    case 5:
        return crVectResizeNESW;
    case 6:
    case 7:
        return crVectResizeWE;
    case 8:
    case 9:
        return crVectResizeNS;
    default:
        return crDefault;
    }
}

bool LineLike(TIEVObjectKind k)
{
    // These kinds are placed by their two end points, so they get only the two end grips and keep
    // their corner order after a drag.
    return k == iekLINE || k == iekRULER || k == iekLINELABEL;
}

// Distance from a point to an ellipse in its box, the ellipse sampled by
// vertices: the outline as segments between them, or, filled, as spokes from
// the centre to each (truncated to whole pixels).
double EllipseDist(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y, bool filled)
{
    // a and b are the half extents and px,py the point relative to the centre; a box 0..100 by
    // 0..60 gives a=50, b=30, centre (50,30).
    const int32_t a = (x2 - x1) >> 1, b = (y2 - y1) >> 1;
    const int32_t r = std::min(a, b);
    // About one vertex per pixel of the inscribed circle's circumference: r=30 gives
    // n=trunc(188.5)=188, and an outline uses an eighth of that, 23.
    int64_t n = Trunc(r * 2 * std::numbers::pi);
    if (!filled)
        n /= 8;
    // Sampling finer than the screen can show gains nothing; the bound keeps
    // a huge ellipse (read from a file) from stalling every click.
    n = std::clamp<int64_t>(n, 2, 65536);
    const int32_t px = x - x1 - a, py = y - y1 - b;
    double best = 2147483647.0;
    // The outline walk starts from the vertex at angle 0, (a,0), so each step measures the segment
    // from the previous vertex to the new one.
    int32_t lx = a, ly = 0;
    for (int64_t k = 1; k < n; ++k) {
        const double t = 2 * std::numbers::pi * double(k) / double(n);
        const int32_t vx = Trunc32(a * std::cos(t)), vy = Trunc32(b * std::sin(t));
        if (filled) {
            // Filled: a spoke from the centre (0,0) to the vertex; a point inside lies near some
            // spoke, so its distance comes out at or near 0.
            best = std::min(best, std::trunc(_DistPoint2Seg(px, py, 0, 0, vx, vy)));
        } else {
            best = std::min(best, _DistPoint2Seg(px, py, lx, ly, vx, vy));
            lx = vx;
            ly = vy;
        }
    }
    return best;
}

// Distance from a point to a rectangle (0 inside): no part of an object in
// that box can be nearer.
double BoxDist(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y)
{
    // Ordering the corners lets one pair of comparisons per axis measure how far the point lies
    // outside the box.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // For box 0..100 by 0..40 and point (110,50): dx=10, dy=10, distance sqrt(200)≈14.1.
    const double dx = x < x1 ? double(x1) - x : x > x2 ? double(x) - x2 : 0;
    const double dy = y < y1 ? double(y1) - y : y > y2 ? double(y) - y2 : 0;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// ---- modes ----

void TVivezUzVect::SetMouseInteractVt(TIEMouseInteractVt Value)
{
    // Any pending drag or band is dropped even when the mode stays the same.
    CancelInteracts();
    if (Value == FMouseInteractVt)
        return;
    const bool hadEdit = FMouseInteractVt & Vt(miEditPolyline);
    // When several items are switched on at once, the first new one in this list wins and becomes
    // the only active item, so the view runs one mode at a time.
    static constexpr TIEMouseInteractVtItems order[] = {
        miArea,      miLineLen,     miPutLine, miPutLineLabel, miPutBox,       miPutEllipse, miPutBitmap, miPutText,
        miPutMemo,   miObjectSelect, miDragLen, miPutRuler,     miPutPolyLine, miPutAngle,   miEditPolyline,
    };
    // Only items not already set count: from miArea, a Value of miArea|miPutBox leaves just
    // miPutBox (plus miUnStampMode if it was asked for).
    const TIEMouseInteractVt added = Value & ~FMouseInteractVt;
    bool found = false;
    for (TIEMouseInteractVtItems m : order)
        if (added & Vt(m)) {
            FMouseInteractVt = Vt(m) | (Value & Vt(miUnStampMode));
            found = true;
            if (m != miArea && m != miLineLen)
                SetMouseInteract(0);
            break;
        }
    if (!found)
        FMouseInteractVt = Value;
    HintRestore();
    FLastMeasure = 0;
    // The measuring modes show their hint at once, from the middle of the control.
    if (FMouseInteractVt & (Vt(miArea) | Vt(miLineLen))) {
        FHintActive = true;
        HintShow(GetClientWidth() / 2, GetClientHeight() / 2);
    } else {
        FHintActive = false;
    }
    // Polyline editing changes what is drawn, so entering or leaving it repaints.
    if (hadEdit || (FMouseInteractVt & Vt(miEditPolyline)))
        Update();
}

void TVivezUzVect::SetMouseInteract(TIEMouseInteract Value)
{
    TVivezUzView::SetMouseInteract(Value);
    // A base-view mouse mode other than 0 keeps only the measuring items and miUnStampMode from
    // the vector modes.
    if (Value != 0)
        FMouseInteractVt &= Vt(miArea) | Vt(miLineLen) | Vt(miUnStampMode);
    CancelInteracts();
}

// ---- hit test ----

double TVivezUzVect::CalcDistPtObj(const TIEVObject& Obj, int32_t X, int32_t Y)
{
    // Distances are in bitmap pixels; a negative result means the object can't be hit, and
    // FindNearObj skips it.
    switch (Obj.Kind) {
    case iekLINE:
    case iekLINELABEL: {
        double d = _DistPoint2Seg(X, Y, Obj.x1, Obj.y1, Obj.x2, Obj.y2);
        if (Obj.PenWidth >= 2)
            d = Obj.PenWidth / 2.0 > d ? 0 : d - Obj.PenWidth / 2.0;
        return d;
    }
    case iekRULER:
        return _DistPoint2Seg(X, Y, Obj.x1, Obj.y1, Obj.x2, Obj.y2);
    case iekELLIPSE:
        return EllipseDist(Obj.x1, Obj.y1, Obj.x2, Obj.y2, X, Y, Obj.BrushStyle != bsClear);
    case iekARC:
        return EllipseDist(Obj.x1, Obj.y1, Obj.x2, Obj.y2, X, Y, false);
    case iekPOLYLINE: {
        double zx, zy;
        CalcZxZyPolyline(Obj, zx, zy);
        // The stored points are mapped onto the object's rectangle through the base point and the
        // zx,zy factors before the distance is measured.
        return _DistPoint2Polyline(X, Y, Obj.PolyPoints.data(), Obj.PolyPointsCount(), Obj.PolyBaseX1,
                                   Obj.PolyBaseY1, Obj.x1, Obj.y1, zx, zy);
    }
    case iekANGLE:
        // An angle is measured along its points as stored, with no mapping.
        return _DistPoint2Polyline(X, Y, Obj.AnglePoints, CountAnglePoints(Obj.AnglePoints, 2), 0, 0, 0, 0, 1, 1);
    case iekBOX:
    case iekBITMAP:
    case iekTEXT:
    case iekMEMO: {
        // Bitmaps, text and memos always count as solid; a box counts as solid only with a brush,
        // so a hollow box is hit only near its four edges.
        const bool solid = Obj.Kind != iekBOX || Obj.BrushStyle != bsClear;
        if (solid && _InRectO(X, Y, Obj.x1, Obj.y1, Obj.x2, Obj.y2))
            return 0;
        return std::min({_DistPoint2Seg(X, Y, Obj.x1, Obj.y1, Obj.x2, Obj.y1),
                         _DistPoint2Seg(X, Y, Obj.x2, Obj.y1, Obj.x2, Obj.y2),
                         _DistPoint2Seg(X, Y, Obj.x2, Obj.y2, Obj.x1, Obj.y2),
                         _DistPoint2Seg(X, Y, Obj.x1, Obj.y2, Obj.x1, Obj.y1)});
    }
    default:
        return -1;
    }
}

int TVivezUzVect::FindNearObj(int32_t X, int32_t Y, bool SelectableOnly, double& Dist)
{
    // The visible part of the control in bitmap pixels: at zoom 200 with ViewX 100, the left edge
    // is bitmap x 50.
    const double izx = 100.0 / ZoomX(), izy = 100.0 / ZoomY();
    const int32_t vx1 = Trunc32(ViewX() * izx), vy1 = Trunc32(ViewY() * izy);
    const int32_t vx2 = Trunc32((double(ViewX()) + ExtX()) * izx), vy2 = Trunc32((double(ViewY()) + ExtY()) * izy);
    double best = 2147483647.0;
    // -3 is the "nothing found" result, and callers test it with h < 0.
    int found = -3;
    // Walks from the top of the z-order down, and a later object must be strictly nearer to win,
    // so on a tie the topmost object is kept.
    for (auto it = FZOrder.rbegin(); it != FZOrder.rend(); ++it) {
        const TIEVObject* o = GetObj(*it);
        if (!o || (SelectableOnly && !(o->Style & IEVStyleBit(ievsSelectable))))
            continue;
        // Objects wholly outside the visible area are never found.
        if (!_RectXRect(o->x1, o->y1, o->x2, o->y2, vx1, vy1, vx2, vy2))
            continue;
        // Nothing in the object's box (pen included) comes nearer than the
        // box itself: far objects need no exact distance. An angle's arms
        // may reach outside its box.
        if (o->Kind != iekANGLE && o->Kind != iekNONE &&
            BoxDist(o->x1, o->y1, o->x2, o->y2, X, Y) - o->PenWidth / 2.0 - 1 >= best)
            continue;
        const double d = CalcDistPtObj(*o, X, Y);
        // An object without a distance (no kind) is never under the mouse.
        if (d < 0)
            continue;
        if (d < best) {
            best = d;
            found = *it;
        }
    }
    Dist = best;
    // MaxSelectionDistance is in control pixels and is scaled into bitmap pixels: 4 at zoom 200
    // allows 2. A negative value sets no limit. Dist still reports the nearest distance when the
    // result is dropped.
    if (found != -3 && MaxSelectionDistance >= 0 && best > MaxSelectionDistance * izx)
        found = -3;
    return found;
}

// ---- grips ----

bool TVivezUzVect::InGrip(int32_t GX, int32_t GY, int32_t X, int32_t Y) const
{
    // A square 2*GripSize wide around the grip centre, closed on the low side and open on the high
    // side.
    return X >= GX - GripSize && X < GX + GripSize && Y >= GY - GripSize && Y < GY + GripSize;
}

namespace {

// Grip corner coordinates in control space, as AdjustCoords leaves them.
struct TGripCorners {
    int32_t x1, y1, x2, y2;
};

} // namespace

// An object's corners in control coordinates, as drawn; false when they do
// not meet the image area.
static bool ScreenCorners(TVivezUzVect& v, const TIEVObject& o, TGripCorners& c)
{
    // The pixel just past the far corner, also given to AdjustCoords.
    int32_t x3 = v.XBmp2Scr(o.x2 + 1), y3 = v.YBmp2Scr(o.y2 + 1);
    c = {v.XBmp2Scr(o.x1), v.YBmp2Scr(o.y1), v.XBmp2Scr(o.x2), v.YBmp2Scr(o.y2)};
    v.AdjustCoords(o, c.x1, c.y1, c.x2, c.y2, x3, y3, v.ZoomX() / 100.0, v.ZoomY() / 100.0);
    // The corners are tested against the image area of the control (OffX,OffY with size ExtX by
    // ExtY).
    return _RectXRect(c.x1, c.y1, c.x2, c.y2, v.OffX(), v.OffY(), v.OffX() + v.ExtX() - 1, v.OffY() + v.ExtY() - 1);
}

// Returns the index within FSelList, not the object handle, or -4 with Grip 0 when no grip of any
// selected object is under (X,Y). The first selected object with a grip there wins.
int TVivezUzVect::FindSelGrip(int32_t X, int32_t Y, int& Grip)
{
    for (size_t i = 0; i < FSelList.size(); ++i) {
        const TIEVObject* o = GetObj(FSelList[i]);
        TGripCorners c;
        if (!o || !ScreenCorners(*this, *o, c))
            continue;
        int g = 0;
        const int32_t lx = std::min(c.x1, c.x2), rx = std::max(c.x1, c.x2);
        const int32_t ty = std::min(c.y1, c.y2), by = std::max(c.y1, c.y2);
        const int32_t mx = (c.x1 + c.x2) / 2, my = (c.y1 + c.y2) / 2;
        // The two stored corners are tested first, so on a small object they take priority over
        // the move test.
        if (InGrip(c.x1, c.y1, X, Y)) {
            g = 1;
        } else if (InGrip(c.x2, c.y2, X, Y)) {
            g = 2;
        } else if (!MoveByCenterGrip) {
            // Without a centre grip, pressing on the object itself (less than a bitmap pixel away)
            // moves it.
            const double d = CalcDistPtObj(*o, XScr2Bmp(X), YScr2Bmp(Y));
            if (d >= 0 && d < 1)
                g = 3;
        } else if (InGrip(lx + (rx - lx + 1) / 2, ty + (by - ty + 1) / 2, X, Y)) {
            g = 3;
        }
        if (!LineLike(o->Kind)) {
            // The other corners and the edge midpoints, in the grip order 4 to 9; a hit here
            // replaces a code found above.
            const int32_t pts[6][2] = {{c.x2, c.y1}, {c.x1, c.y2}, {c.x1, my}, {c.x2, my}, {mx, c.y1}, {mx, c.y2}};
            for (int k = 0; k < 6; ++k)
                if (InGrip(pts[k][0], pts[k][1], X, Y)) {
                    g = 4 + k;
                    break;
                }
        }
        // An angle, or an object that may not be resized, turns any grip into a move.
        if (g > 0 && (o->Kind == iekANGLE || !(o->Style & IEVStyleBit(ievsSizeable))))
            g = 3;
        if (g > 0) {
            Grip = g;
            return int(i);
        }
    }
    Grip = 0;
    return -4;
}

void TVivezUzVect::DrawGrip(TCanvas* Canvas, int32_t X, int32_t Y, int GripKind)
{
    Canvas->Pen = GripPen;
    Canvas->Brush = GripBrush;
    if (GripKind == 0) {
        // Kind 0 is a filled square grip; any other kind is an outline diamond of the same size,
        // used for the centre grip.
        Canvas->Rectangle(X - GripSize, Y - GripSize, X + GripSize, Y + GripSize);
    } else {
        Canvas->Pen.Width = 1;
        Canvas->MoveTo(X, Y - GripSize);
        Canvas->LineTo(X + GripSize, Y);
        Canvas->LineTo(X, Y + GripSize);
        Canvas->LineTo(X - GripSize, Y);
        Canvas->LineTo(X, Y - GripSize);
    }
}

void TVivezUzVect::DrawObjectGrips(TCanvas* Canvas, const TIEVObject& Obj)
{
    TGripCorners c;
    if (!Canvas || !ScreenCorners(*this, Obj, c))
        return;
    if (Obj.Kind == iekANGLE) {
        // An angle shows a grip on each of its set points instead of the corner grips.
        for (int32_t i = 0; i < CountAnglePoints(Obj.AnglePoints, 2); ++i)
            DrawGrip(Canvas, XBmp2Scr(Obj.AnglePoints[i].X), YBmp2Scr(Obj.AnglePoints[i].Y), 0);
    } else {
        DrawGrip(Canvas, c.x1, c.y1, 0);
        DrawGrip(Canvas, c.x2, c.y2, 0);
        if (!LineLike(Obj.Kind)) {
            const int32_t mx = (c.x1 + c.x2) / 2, my = (c.y1 + c.y2) / 2;
            DrawGrip(Canvas, c.x2, c.y1, 0);
            DrawGrip(Canvas, c.x1, c.y2, 0);
            DrawGrip(Canvas, c.x1, my, 0);
            DrawGrip(Canvas, c.x2, my, 0);
            DrawGrip(Canvas, mx, c.y1, 0);
            DrawGrip(Canvas, mx, c.y2, 0);
        }
    }
    if (MoveByCenterGrip) {
        const int32_t lx = std::min(c.x1, c.x2), rx = std::max(c.x1, c.x2);
        const int32_t ty = std::min(c.y1, c.y2), by = std::max(c.y1, c.y2);
        // The centre uses the same rounding as the hit test in FindSelGrip, so the drawn grip and
        // the clickable square line up.
        DrawGrip(Canvas, lx + (rx - lx + 1) / 2, ty + (by - ty + 1) / 2, 1);
    }
}

void TVivezUzVect::DrawSelGrips(TCanvas* Canvas)
{
    if (!Canvas)
        return;
    // Grips come first, then the band of the drag in progress is drawn over them.
    for (int h : FSelList)
        if (const TIEVObject* o = GetObj(h))
            DrawObjectGrips(Canvas, *o);
    // The band of the drag in progress.
    if (!FMouseCaptured && PutKind != iekPOLYLINE && PutKind != iekANGLE)
        return;
    switch (PutKind) {
    case iekLINE:
    case iekLINELABEL:
    case iekPOLYLINE:
        DrawLineInserting(Canvas);
        break;
    case iekBOX:
    case iekBITMAP:
    case iekTEXT:
    case iekMEMO:
        DrawBoxInserting(Canvas);
        break;
    case iekELLIPSE:
        DrawEllipseInserting(Canvas);
        break;
    case iekRULER:
        DrawRulerInserting(Canvas);
        break;
    case iekANGLE:
        DrawAngleInserting(Canvas);
        break;
    default:
        // Without an object being placed, the band is the selection rectangle, shown only while no
        // grip is being dragged.
        if (DragGrip == 0 && (FMouseInteractVt & Vt(miObjectSelect)) && RectangleSelection)
            DrawBoxInserting(Canvas);
        break;
    }
}

// ---- rubber bands ----

// Bands invert what they cross, so that one drawn twice leaves no trace.
static void BandPen(TCanvas* Canvas)
{
    // Each band routine turns the pen back to pmCopy when it is done, so later drawing on the
    // canvas is unaffected.
    Canvas->Pen.Mode = pmNot;
    Canvas->Pen.Width = 1;
    Canvas->Pen.Style = psSolid;
}

void TVivezUzVect::DrawLineInserting(TCanvas* Canvas)
{
    BandPen(Canvas);
    // Bands join FMouseDown and LastMouse, both in control coordinates.
    Canvas->MoveTo(FMouseDown.X, FMouseDown.Y);
    Canvas->LineTo(LastMouse.X, LastMouse.Y);
    Canvas->Pen.Mode = pmCopy;
}

void TVivezUzVect::DrawBoxInserting(TCanvas* Canvas)
{
    BandPen(Canvas);
    Canvas->MoveTo(FMouseDown.X, FMouseDown.Y);
    Canvas->LineTo(LastMouse.X, FMouseDown.Y);
    Canvas->LineTo(LastMouse.X, LastMouse.Y);
    Canvas->LineTo(FMouseDown.X, LastMouse.Y);
    Canvas->LineTo(FMouseDown.X, FMouseDown.Y);
    Canvas->Pen.Mode = pmCopy;
}

void TVivezUzVect::DrawEllipseInserting(TCanvas* Canvas)
{
    BandPen(Canvas);
    Canvas->Brush.Style = bsClear;
    // The right and bottom coordinates are one past the far point, so the ellipse takes in the
    // pixel under the mouse.
    Canvas->Ellipse(std::min(FMouseDown.X, LastMouse.X), std::min(FMouseDown.Y, LastMouse.Y),
                    std::max(FMouseDown.X, LastMouse.X) + 1, std::max(FMouseDown.Y, LastMouse.Y) + 1);
    Canvas->Pen.Mode = pmCopy;
}

void TVivezUzVect::DrawRulerInserting(TCanvas* Canvas)
{
    const TLogFont* lf = FTemplate.LogFont ? &*FTemplate.LogFont : nullptr;
    // The ruler in progress uses the settings of the template that the new object will copy.
    DrawRuler(Canvas, FMouseDown.X, FMouseDown.Y, LastMouse.X, LastMouse.Y, FTemplate.RulerUnit, FTemplate.PenColor,
              FTemplate.PenWidth, FTemplate.RulerType, 100.0 / ZoomX(), 100.0 / ZoomY(), FTemplate.DrawnRect, lf);
}

void TVivezUzVect::DrawAngleInserting(TCanvas* Canvas)
{
    TIEVObject* o = GetObj(AngleInProgress);
    if (!o)
        return;
    // A copy: the preview fills in the first unset point with the mouse position without touching
    // the stored object.
    TPoint pts[3] = {o->AnglePoints[0], o->AnglePoints[1], o->AnglePoints[2]};
    for (TPoint& p : pts)
        if (p.X == IEVUnsetCoord) {
            p = {XScr2Bmp(LastMouse.X), YScr2Bmp(LastMouse.Y)};
            break;
        }
    const TLogFont* lf = o->LogFont ? &*o->LogFont : nullptr;
    TRect r = o->DrawnRect;
    DrawAngle(Canvas, pts, o->PenColor, o->PenWidth, r, true, 1, 100.0 / ZoomX(), 100.0 / ZoomY(), lf);
}

// ---- selection and geometry ----

void TVivezUzVect::MouseSelect(TShiftState Shift, int32_t X, int32_t Y, bool OnDown)
{
    // Selection follows the object nearest to the mouse among the selectable ones.
    double d;
    const int h = FindNearObj(XScr2Bmp(X), YScr2Bmp(Y), true, d);
    const bool shift = HasShift(Shift, ssShift);
    if (h < 0) {
        // A click on empty space clears the selection unless Shift holds it.
        if (!shift)
            UnSelAllObjects();
        return;
    }
    // A press on an already selected object leaves the selection alone, so a drag can move every
    // selected object; MouseUp then calls again with OnDown false to settle the selection.
    DownOnSelected = IsSelObject(h) && SelectOnMouseDown && OnDown;
    if (DownOnSelected)
        return;
    if (!IsSelObject(h)) {
        if (!shift)
            UnSelAllObjectsNU();
        AddSelObjectEx(h);
    } else if (shift) {
        UnSelObject(h);
    } else {
        UnSelAllObjectsNU();
        AddSelObjectEx(h);
    }
}

void TVivezUzVect::SelInRect(int hobj, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    // -3 tests every object in z-order, one call each.
    if (hobj == -3) {
        for (int h : FZOrder)
            SelInRect(h, X1, Y1, X2, Y2);
        return;
    }
    const TIEVObject* o = GetObj(hobj);
    // Objects already selected are left as they are, so a band can only add to the selection.
    if (!o || IsSelObject(hobj))
        return;
    int32_t ox1 = o->x1, oy1 = o->y1, ox2 = o->x2, oy2 = o->y2;
    // These kinds may store their corners in either order, so they are put in order first; other
    // kinds are compared as stored.
    if (LineLike(o->Kind) || o->Kind == iekPOLYLINE || o->Kind == iekANGLE) {
        if (ox1 > ox2)
            std::swap(ox1, ox2);
        if (oy1 > oy2)
            std::swap(oy1, oy2);
    }
    // Only objects lying wholly inside the band are selected.
    if (ox1 >= X1 && ox2 <= X2 && oy1 >= Y1 && oy2 <= Y2)
        AddSelObjectNS(hobj);
}

void TVivezUzVect::TraslateObject(int hobj, int32_t DX, int32_t DY)
{
    TIEVObject* o = GetObj(hobj);
    if (!o)
        return;
    o->x1 += DX;
    o->y1 += DY;
    o->x2 += DX;
    o->y2 += DY;
    // An angle is drawn from its points, so they move with its box.
    if (o->Kind == iekANGLE)
        for (int32_t i = 0; i < CountAnglePoints(o->AnglePoints, 2); ++i) {
            o->AnglePoints[i].X += DX;
            o->AnglePoints[i].Y += DY;
        }
}

void TVivezUzVect::ChangeObjectCoor(int hobj, int32_t DLeft, int32_t DTop, int32_t DRight, int32_t DBottom,
                                    bool KeepAspect, int Grip)
{
    TIEVObject* o = GetObj(hobj);
    if (!o)
        return;
    o->x1 += DLeft;
    o->y1 += DTop;
    o->x2 += DRight;
    o->y2 += DBottom;
    // With KeepAspect, the height is recomputed from the new width and the proportions of
    // MoveStartRect.
    if (!KeepAspect)
        return;
    const TRect& s = o->MoveStartRect;
    // m / w is the new height: a start rect 100 by 50 stretched to width 200 gives m=200*50=10000
    // and 10000/100=100.
    const int64_t m = int64_t(o->x2 - o->x1) * (s.Bottom - s.Top);
    const int64_t w = s.Right - s.Left;
    // A start rect with no width, or a width or height that is zero, leaves the plain change.
    if (m == 0 || w == 0)
        return;
    // Grips on the top edge (1 and 4) move the top and keep the bottom; grips 2 and 5 move the
    // bottom. Edge grips 6 to 9 are never adjusted.
    if (Grip == 1 || Grip == 4)
        o->y1 = Round32(o->y2 - double(m) / double(w));
    else if (Grip == 2 || Grip == 5)
        o->y2 = Round32(o->y1 + double(m) / double(w));
}

int TVivezUzVect::FindPolylinePoint(int32_t X, int32_t Y)
{
    // Point editing works only when exactly one polyline is selected.
    if (FSelList.size() != 1)
        return -1;
    const TIEVObject* o = GetObj(FSelList.front());
    if (!o || o->Kind != iekPOLYLINE)
        return -1;
    for (size_t i = 0; i < o->DrawnPoints.size(); ++i) {
        const TPoint& p = o->DrawnPoints[i];
        // DrawnPoints are in control coordinates; a point is hit within 3 pixels on each axis, a 7
        // by 7 square.
        if (X >= p.X - 3 && X <= p.X + 3 && Y >= p.Y - 3 && Y <= p.Y + 3)
            return int(i);
    }
    return -1;
}

int TVivezUzVect::FindPolylineIntraPoint(int32_t X, int32_t Y)
{
    if (FSelList.size() != 1)
        return -1;
    const TIEVObject* o = GetObj(FSelList.front());
    if (!o || o->Kind != iekPOLYLINE)
        return -1;
    const auto& p = o->DrawnPoints;
    const int n = int(p.size());
    // Returns i for the segment from point i to point i+1, the index after which a new point is
    // inserted.
    for (int i = 0; i + 1 < n; ++i)
        if (_DistPoint2Seg(X, Y, p[i].X, p[i].Y, p[i + 1].X, p[i + 1].Y) < 1.5)
            return i;
    // On a closed polyline, the segment from the last point back to the first returns n-1.
    if (o->PolylineClosed && n > 1 && _DistPoint2Seg(X, Y, p[n - 1].X, p[n - 1].Y, p[0].X, p[0].Y) < 1.5)
        return n - 1;
    return -1;
}

TRect TVivezUzVect::GetSelectedObjectsRect()
{
    TIEBitmap* b = GetIEBitmap();
    // Starts inverted (Left at the width, Right at 0) so that the first object sets the bounds;
    // with no selection the rect comes back as (width, height, 0, 0), with Right below Left.
    TRect r{b ? b->GetWidth() : 0, b ? b->GetHeight() : 0, 0, 0};
    for (int h : FSelList)
        if (const TIEVObject* o = GetObj(h)) {
            r.Left = std::min({r.Left, o->x1, o->x2});
            r.Top = std::min({r.Top, o->y1, o->y2});
            r.Right = std::max({r.Right, o->x1, o->x2});
            r.Bottom = std::max({r.Bottom, o->y1, o->y2});
        }
    return r;
}

TRect TVivezUzVect::GetObjectsExtents()
{
    TRect r{0, 0, 0, 0};
    for (int h : FZOrder)
        if (const TIEVObject* o = GetObj(h)) {
            // Right and bottom are one past the farthest object pixel; left and top stay 0.
            r.Right = std::max(r.Right, std::max(o->x1, o->x2) + 1);
            r.Bottom = std::max(r.Bottom, std::max(o->y1, o->y2) + 1);
        }
    return r;
}

// ---- mouse ----

void TVivezUzVect::mouseDoubleClickEvent(QMouseEvent* Event)
{
    TVivezUzView::mouseDoubleClickEvent(Event);
    if (Event->button() != Qt::LeftButton)
        return;
    // The second press of a double click comes here; it is passed on as a MouseDown flagged
    // ssDouble, which ends a polyline or opens a text editor.
    FMouseCaptured = true;
    const QPoint p = Event->position().toPoint();
    MouseDown(mbLeft, ShiftStateOf(Event->modifiers(), Event->buttons()) | ShiftBit(ssDouble), p.x(), p.y());
}

void TVivezUzVect::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    TVivezUzView::MouseDown(Button, Shift, X, Y);
    // Stays set until the next press, and MouseMove ignores every move meanwhile.
    DoubleClickDown = HasShift(Shift, ssDouble);
    if (Button != mbLeft)
        return;
    RemoveTextEdit();
    ObjTextEditMode = -1;
    InsertSegmentIndex = -1;
    ChangedSinceDown = false;
    // An undo point is saved on every left press; MouseUp drops it again when nothing changed.
    if (ObjAutoUndo)
        ObjSaveUndo();
    const bool ctrl = HasShift(Shift, ssCtrl);
    const TIEMouseInteractVt mi = FMouseInteractVt;
    // Placing modes are checked before the others, in this order; miDragLen drags a line that
    // MouseUp measures instead of adding.
    static constexpr std::pair<TIEMouseInteractVtItems, TIEVObjectKind> puts[] = {
        {miPutLine, iekLINE},   {miPutLineLabel, iekLINELABEL}, {miPutRuler, iekRULER}, {miPutBox, iekBOX},
        {miPutEllipse, iekELLIPSE}, {miPutBitmap, iekBITMAP}, {miPutText, iekTEXT},     {miPutMemo, iekMEMO},
        {miDragLen, iekLINE},
    };
    bool done = false;
    for (const auto& [m, k] : puts)
        if (mi & Vt(m)) {
            PutKind = k;
            done = true;
            break;
        }
    // An angle takes three clicks: the first creates the object with only point 0 set, the second
    // sets the vertex (point 1), and the third sets the end of the second arm.
    if (!done && (mi & Vt(miPutAngle)) && !DoubleClickDown) {
        done = true;
        TIEVObject* a = PutKind == iekANGLE ? GetObj(AngleInProgress) : nullptr;
        if (!a) {
            PutKind = iekANGLE;
            FTemplate.Kind = iekANGLE;
            FTemplate.AnglePoints[0] = {XScr2Bmp(X), YScr2Bmp(Y)};
            FTemplate.AnglePoints[1] = FTemplate.AnglePoints[2] = {IEVUnsetCoord, IEVUnsetCoord};
            // The empty box marks an object not yet finished.
            FTemplate.x1 = FTemplate.y1 = IEVEmptyLow;
            FTemplate.x2 = FTemplate.y2 = IEVEmptyHigh;
            AngleInProgress = AddVObject(FTemplate);
            UnSelAllObjects();
            Update();
        } else {
            const int i = a->AnglePoints[1].X == IEVUnsetCoord ? 1 : 2;
            int32_t x = X, y = Y;
            // With Ctrl, the new point is snapped around the previous one in control space, and
            // FMouseDown follows it so the preview band starts there.
            if (ctrl) {
                const TPoint& ref = a->AnglePoints[i - 1];
                int32_t rx = XBmp2Scr(ref.X), ry = YBmp2Scr(ref.Y);
                _CastPolySelCC(rx, ry, x, y);
                FMouseDown = {x, y};
            }
            a->AnglePoints[i] = {XScr2Bmp(x), YScr2Bmp(y)};
            if (i == 2) {
                const TPoint v = a->AnglePoints[1];
                // The box is centred on the vertex and reaches to the arm point with the larger
                // coordinate on each axis: P0 (10,10), vertex (50,40), P2 (90,20) give half sizes
                // 40 and 20 and the box (10,20)-(90,60).
                const int32_t hw = std::abs(v.X - std::max(a->AnglePoints[0].X, a->AnglePoints[2].X));
                const int32_t hh = std::abs(v.Y - std::max(a->AnglePoints[0].Y, a->AnglePoints[2].Y));
                a->x1 = v.X - hw;
                a->y1 = v.Y - hh;
                a->x2 = v.X + hw;
                a->y2 = v.Y + hh;
                FTemplate.x1 = a->x1;
                FTemplate.y1 = a->y1;
                FTemplate.x2 = a->x2;
                FTemplate.y2 = a->y2;
                AddSelObjectEx(-2);
                DoVectorialChanged();
                DoNewObject(ObjCount() - 1);
                PutKind = iekNONE;
            }
            Update();
        }
    }
    if (!done && (mi & Vt(miPutPolyLine))) {
        done = true;
        // A new polyline is started when none is in progress or its object is gone.
        if (PutKind != iekPOLYLINE || !GetObj(PolyInProgress)) {
            PutKind = iekPOLYLINE;
            FTemplate.Kind = iekPOLYLINE;
            FTemplate.x1 = FTemplate.y1 = IEVEmptyLow;
            FTemplate.x2 = FTemplate.y2 = IEVEmptyHigh;
            PolyInProgress = AddVObject(FTemplate);
            // PolyLastPoint stays in control coordinates, as the reference for the preview band
            // and Ctrl snapping.
            PolyLastPoint = {X, Y};
            AddPolyLinePoint(PolyInProgress, XScr2Bmp(X), YScr2Bmp(Y));
            UnSelAllObjects();
        } else {
            int32_t x = X, y = Y;
            if (ctrl) {
                _CastPolySelCC(PolyLastPoint.X, PolyLastPoint.Y, x, y);
                FMouseDown = {x, y};
            }
            PolyLastPoint = {x, y};
            AddPolyLinePoint(PolyInProgress, XScr2Bmp(x), YScr2Bmp(y));
            // A double click adds its point and ends the polyline; the template takes the finished
            // box.
            if (DoubleClickDown) {
                FTemplate.x1 = GetObj(PolyInProgress)->x1;
                FTemplate.y1 = GetObj(PolyInProgress)->y1;
                FTemplate.x2 = GetObj(PolyInProgress)->x2;
                FTemplate.y2 = GetObj(PolyInProgress)->y2;
                AddSelObjectEx(-2);
                DoVectorialChanged();
                DoNewObject(ObjCount() - 1);
                PutKind = iekNONE;
            }
        }
        Update();
    }
    if (!done && (mi & Vt(miEditPolyline))) {
        done = true;
        // A hit on an existing point drags it; only otherwise is a segment looked for, to insert a
        // point on mouse up.
        EditPointIndex = FindPolylinePoint(X, Y);
        InsertSegmentIndex = EditPointIndex == -1 ? FindPolylineIntraPoint(X, Y) : -1;
    }
    if (!done && (mi & Vt(miObjectSelect))) {
        if (DoubleClickDown) {
            double d;
            const int h = FindNearObj(XScr2Bmp(X), YScr2Bmp(Y), true, d);
            if (h >= 0) {
                DoObjectDblClick(h);
                const TIEVObjectKind k = GetObjKind(h);
                // The text editor opens only on a double click inside the text or memo box
                // (distance 0), not on a click near its edge.
                if ((k == iekTEXT || k == iekMEMO) && d == 0) {
                    UnSelAllObjectsNU();
                    AddSelObjectEx(h);
                    ObjTextEditMode = h;
                    ActivateTextEdit();
                    Update();
                }
            }
        } else {
            FindSelGrip(X, Y, DragGrip);
            if ((DragGrip == 0 || DragGrip == 3) && SelectOnMouseDown) {
                MouseSelect(Shift, X, Y, true);
                // Selecting changes FSelList, and FindSelGrip gives its grip for an index in that
                // list, so the grip is looked up again.
                FindSelGrip(X, Y, DragGrip);
            }
            // The rect at the start of the drag is the reference for keeping the aspect in
            // ChangeObjectCoor.
            if (DragGrip > 0)
                for (int h : FSelList)
                    if (TIEVObject* o = GetObj(h))
                        o->MoveStartRect = {o->x1, o->y1, o->x2, o->y2};
        }
    }
    // LastMouse and DragTotal start over, so every drag reckons its movement from this press.
    LastMouse = {X, Y};
    DragTotal = {0, 0};
}

// Snaps Point around Ref in the way of _CastPolySelCC.
static TPoint Snapped(TPoint Ref, TPoint Point)
{
    // The snapping works on the copies, and the snapped Point is returned.
    _CastPolySelCC(Ref.X, Ref.Y, Point.X, Point.Y);
    return Point;
}

void TVivezUzVect::MouseMove(TShiftState Shift, int32_t X, int32_t Y)
{
    // After a double-click press, moves are ignored until the next press, so the finished object
    // isn't dragged.
    if (DoubleClickDown)
        return;
    HintRestore();
    TVivezUzView::MouseMove(Shift, X, Y);
    // RawMouse keeps the unclamped position; X and Y are held to the image area of the control.
    RawMouse = {X, Y};
    if (ExtX() > 0)
        X = std::clamp(X, OffX(), OffX() + ExtX() - 1);
    if (ExtY() > 0)
        Y = std::clamp(Y, OffY(), OffY() + ExtY() - 1);
    const bool ctrl = HasShift(Shift, ssCtrl);
    const TIEMouseInteractVt mi = FMouseInteractVt;
    const bool sizeable = FTemplate.Style & IEVStyleBit(ievsSizeable);
    bool repaint = false;
    if (FMouseCaptured && PutKind != iekNONE) {
        NeedsRepaint = true;
        repaint = true;
        switch (PutKind) {
        case iekLINE:
        case iekLINELABEL:
        case iekRULER:
        case iekBOX:
        case iekELLIPSE:
        case iekBITMAP:
        case iekTEXT:
        case iekMEMO: {
            // An object that may not be resized follows the mouse at its template size: both band
            // ends move together, and MouseUp sees no drag and places it at that point.
            if (!sizeable) {
                FMouseDown = LastMouse = {X, Y};
                break;
            }
            TPoint p{X, Y};
            // A length drag follows the raw mouse, so it can measure past the image edge, and
            // shows its hint.
            if (PutKind == iekLINE && (mi & Vt(miDragLen))) {
                p = RawMouse;
                FHintActive = true;
            }
            MouseMoveScroll();
            if (ctrl && (PutKind == iekLINE || PutKind == iekLINELABEL || PutKind == iekRULER)) {
                p = Snapped(FMouseDown, p);
            } else if (ctrl && (PutKind == iekBOX || PutKind == iekELLIPSE)) {
                // Ctrl makes the box a square with the side of the larger axis, and that side's
                // sign is applied to both axes: a move of (30,-10) gives (+30,+30).
                const int32_t dx = p.X - FMouseDown.X, dy = p.Y - FMouseDown.Y;
                const int32_t d = std::abs(dx) > std::abs(dy) ? dx : dy;
                const int32_t m = std::abs(d), s = d < 0 ? -1 : 1;
                p = {FMouseDown.X + s * m, FMouseDown.Y + s * m};
            }
            LastMouse = p;
            break;
        }
        case iekPOLYLINE:
            if (GetObj(PolyInProgress)) {
                // While captured, a polyline takes one point for each move, drawing freehand.
                AddPolyLinePoint(PolyInProgress, XScr2Bmp(RawMouse.X), YScr2Bmp(RawMouse.Y));
                PolyLastPoint = RawMouse;
            }
            break;
        case iekANGLE:
            MouseMoveScroll();
            LastMouse = {X, Y};
            break;
        default:
            break;
        }
    } else if (FMouseCaptured && DragGrip > 0) {
        DoBeforeVectorialChange();
        NeedsRepaint = true;
        MouseMoveScroll();
        int32_t mx = X, my = Y;
        if (ctrl && !FSelList.empty() && (DragGrip == 1 || DragGrip == 2)) {
            TIEVObject* o = GetObj(FSelList.front());
            if (o && LineLike(o->Kind)) {
                // Bitmap and control points are each snapped in their own space.
                if (DragGrip == 1) {
                    _CastPolySelCC(o->x2, o->y2, o->x1, o->y1);
                    _CastPolySelCC(XBmp2Scr(o->x2), YBmp2Scr(o->y2), mx, my);
                } else {
                    _CastPolySelCC(o->x1, o->y1, o->x2, o->y2);
                    _CastPolySelCC(XBmp2Scr(o->x1), YBmp2Scr(o->y1), mx, my);
                }
            }
        }
        // The offset is the total since the press, converted to bitmap pixels and truncated; each
        // move applies only the change from the last total, so truncation never builds up. At zoom
        // 300, 4 px gives 1 and 7 px gives 2, so the second move adds 1.
        const int32_t tx = Trunc32((mx - FMouseDown.X) * 100.0 / ZoomX());
        const int32_t ty = Trunc32((my - FMouseDown.Y) * 100.0 / ZoomY());
        int dx = tx - DragTotal.X, dy = ty - DragTotal.Y;
        DragTotal = {tx, ty};
        const TRect r = GetSelectedObjectsRect();
        TIEBitmap* b = GetIEBitmap();
        const int32_t w = b ? b->GetWidth() : 0, h = b ? b->GetHeight() : 0;
        const bool keep = HasShift(Shift, ssAlt) || ForceAltKey;
        // Iterates a copy, so the loop isn't affected if the selection list changes during
        // DoObjectMoveResize.
        const std::vector<int> sel = FSelList;
        for (int hobj : sel) {
            DoObjectMoveResize(hobj, DragGrip, dx, dy);
            TIEVObject* o = GetObj(hobj);
            if (!o)
                continue;
            // The grip decides which sides take the change: 4 moves top and right, 5 left and
            // bottom, 6 to 9 a single edge. Alt, or ForceAltKey, keeps the aspect.
            if ((o->Style & IEVStyleBit(ievsSizeable)) && o->Kind != iekANGLE) {
                switch (DragGrip) {
                case 1: ChangeObjectCoor(hobj, dx, dy, 0, 0, keep, 1); break;
                case 2: ChangeObjectCoor(hobj, 0, 0, dx, dy, keep, 2); break;
                case 4: ChangeObjectCoor(hobj, 0, dy, dx, 0, keep, 4); break;
                case 5: ChangeObjectCoor(hobj, dx, 0, 0, dy, keep, 5); break;
                case 6: ChangeObjectCoor(hobj, dx, 0, 0, 0, keep, 6); break;
                case 7: ChangeObjectCoor(hobj, 0, 0, dx, 0, keep, 7); break;
                case 8: ChangeObjectCoor(hobj, 0, dy, 0, 0, keep, 8); break;
                case 9: ChangeObjectCoor(hobj, 0, 0, 0, dy, keep, 9); break;
                default: break;
                }
            }
            if ((o->Style & IEVStyleBit(ievsMoveable)) && DragGrip == 3) {
                // The move is allowed only if the whole selection rectangle, taken before this
                // move, stays inside the bitmap after it, unless MoveOutsideImage allows more.
                const bool inside = r.Left + dx >= 0 && r.Left + dx <= w - 1 && r.Right + dx >= 0 &&
                                    r.Right + dx <= w - 1 && r.Top + dy >= 0 && r.Top + dy <= h - 1 &&
                                    r.Bottom + dy >= 0 && r.Bottom + dy <= h - 1;
                if (inside || MoveOutsideImage)
                    TraslateObject(hobj, dx, dy);
            }
        }
        Update();
    } else if (FMouseCaptured && (mi & Vt(miEditPolyline))) {
        MouseMoveScroll();
        TIEVObject* o = FSelList.size() == 1 ? GetObj(FSelList.front()) : nullptr;
        // The dragged point must still exist on the single selected polyline.
        if (EditPointIndex >= 0 && o && o->Kind == iekPOLYLINE && EditPointIndex < o->PolyPointsCount()) {
            const int32_t tx = Trunc32((X - FMouseDown.X) * 100.0 / ZoomX());
            const int32_t ty = Trunc32((Y - FMouseDown.Y) * 100.0 / ZoomY());
            const int32_t dx = tx - DragTotal.X, dy = ty - DragTotal.Y;
            DragTotal = {tx, ty};
            DoBeforeVectorialChange();
            // The area to repaint: the object box with 8 bitmap pixels of margin, taken before and
            // after the move so the old and new shapes are both redrawn.
            auto extent = [&] {
                return TRect{XBmp2Scr(std::min(o->x1, o->x2) - 8), YBmp2Scr(std::min(o->y1, o->y2) - 8),
                             XBmp2Scr(std::max(o->x1, o->x2) + 8), YBmp2Scr(std::max(o->y1, o->y2) + 8)};
            };
            const TRect before = extent();
            // The bitmap-pixel change is added straight to the stored point.
            o->PolyPoints[size_t(EditPointIndex)].X += dx;
            o->PolyPoints[size_t(EditPointIndex)].Y += dy;
            RecalcPolylineBox(*o);
            const TRect after = extent();
            NeedsRepaint = true;
            UpdateRect({std::min(before.Left, after.Left), std::min(before.Top, after.Top),
                        std::max(before.Right, after.Right), std::max(before.Bottom, after.Bottom)});
        }
    } else if (FMouseCaptured && (mi & Vt(miObjectSelect)) && RectangleSelection) {
        MouseMoveScroll();
        LastMouse = {X, Y};
        // The selection is rebuilt on every move from the band's current extent, so shrinking the
        // band drops objects again; Shift keeps what was selected before the drag.
        if (!HasShift(Shift, ssShift))
            UnSelAllObjectsNU();
        const int32_t bx1 = XScr2Bmp(std::min(FMouseDown.X, LastMouse.X)),
                      by1 = YScr2Bmp(std::min(FMouseDown.Y, LastMouse.Y));
        const int32_t bx2 = XScr2Bmp(std::max(FMouseDown.X, LastMouse.X)),
                      by2 = YScr2Bmp(std::max(FMouseDown.Y, LastMouse.Y));
        SelInRect(-3, bx1, by1, bx2, by2);
        if (OnSelectObject)
            OnSelectObject(this);
        repaint = true;
    } else if (!FMouseCaptured) {
        // Between polyline clicks, the band runs from the last placed point to the mouse, snapped
        // with Ctrl.
        if (PutKind == iekPOLYLINE) {
            MouseMoveScroll();
            TPoint p = RawMouse;
            if (ctrl)
                p = Snapped(PolyLastPoint, p);
            LastMouse = p;
            FMouseDown = PolyLastPoint;
            if (mi & Vt(miDragLen))
                FHintActive = true;
            repaint = true;
        } else if (PutKind == iekANGLE) {
            MouseMoveScroll();
            TPoint p{X, Y};
            if (ctrl)
                p = Snapped(FMouseDown, p);
            LastMouse = p;
            repaint = true;
        } else {
            double d;
            // Hovering reports the object under the mouse, selectable or not.
            const int h = FindNearObj(XScr2Bmp(X), YScr2Bmp(Y), false, d);
            if (h >= 0)
                DoObjectOver(h);
        }
        if (mi & Vt(miEditPolyline)) {
            // The cursor shows what a press would do: Ctrl over a point removes it, a point moves,
            // a segment gets a new point.
            if (FindPolylinePoint(X, Y) >= 0)
                SetTempCursor(ctrl ? crVectRemovePoint : crVectMove);
            else if (FindPolylineIntraPoint(X, Y) >= 0)
                SetTempCursor(crVectAddPoint);
            else
                RestoreCursor();
        } else if (mi & Vt(miObjectSelect)) {
            int g;
            FindSelGrip(X, Y, g);
            if (g > 0)
                SetTempCursor(GripCursor(g));
            else
                RestoreCursor();
        }
    }
    if (repaint)
        Update();
    HintShow(RawMouse.X, RawMouse.Y);
}

void TVivezUzVect::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    TVivezUzView::MouseUp(Button, Shift, X, Y);
    // A click means the mouse came up exactly where it went down.
    const bool click = X == FMouseDown.X && Y == FMouseDown.Y;
    const TIEMouseInteractVt mi = FMouseInteractVt;
    // Polyline and angle placing end with their own clicks in MouseDown, so their button releases
    // skip this part.
    const bool inProgress = PutKind == iekPOLYLINE || PutKind == iekANGLE;
    if (!inProgress && Button == mbLeft) {
        // In unstamp mode a plain click skips placing and selecting; it doesn't apply when
        // selecting or measuring.
        const bool unstamp = click && (mi & Vt(miUnStampMode)) &&
                             !(mi & (Vt(miObjectSelect) | Vt(miLineLen) | Vt(miArea)));
        if (!unstamp) {
            // While a text editor is open, the release does nothing more, and the undo point and
            // hint are left alone.
            if (ObjTextEditMode >= 0)
                return;
            if (PutKind != iekNONE) {
                TPoint a{XScr2Bmp(FMouseDown.X), YScr2Bmp(FMouseDown.Y)};
                // With no drag, the object takes the template's size at the press point, centred
                // on it with CenterNewObjects: an 80 by 40 template at (100,100) gives
                // (60,80)-(140,120).
                if (FMouseDown.X == LastMouse.X && FMouseDown.Y == LastMouse.Y) {
                    const int32_t w = FTemplate.x2 - FTemplate.x1, h = FTemplate.y2 - FTemplate.y1;
                    if (CenterNewObjects)
                        a = {a.X - w / 2, a.Y - h / 2};
                    FTemplate.x1 = a.X;
                    FTemplate.y1 = a.Y;
                    FTemplate.x2 = a.X + w;
                    FTemplate.y2 = a.Y + h;
                } else {
                    FTemplate.x1 = a.X;
                    FTemplate.y1 = a.Y;
                    FTemplate.x2 = XScr2Bmp(LastMouse.X);
                    FTemplate.y2 = YScr2Bmp(LastMouse.Y);
                }
                FTemplate.Kind = PutKind;
                // A length drag only reports its last measure; no object is added.
                if (mi & Vt(miDragLen)) {
                    HintRestore();
                    FHintActive = false;
                    if (OnDragLenEnd)
                        OnDragLenEnd(this, FLastMeasure);
                } else {
                    DoBeforeVectorialChange();
                    AddVObject(FTemplate);
                    UnSelAllObjectsNU();
                    DoNewObject(ObjCount() - 1);
                    AddSelObjectEx(-2);
                    const int h = ObjCount() - 1;
                    // New text can open its editor at once; its change is reported when editing
                    // ends.
                    if (EditNewText && (PutKind == iekTEXT || PutKind == iekMEMO)) {
                        ObjTextEditMode = h;
                        ActivateTextEdit();
                    } else {
                        DoVectorialChanged();
                    }
                }
            } else {
                const bool moved = !(FMouseDown.X == LastMouse.X && FMouseDown.Y == LastMouse.Y);
                // After a drag of grips 1, 2 or 4 to 9, or of the move grip with real movement,
                // the change is reported; a plain click in select or edit mode falls through to
                // selection.
                if ((DragGrip > 0 && (!click || DragGrip != 3)) ||
                    !(mi & (Vt(miObjectSelect) | Vt(miEditPolyline))) || moved) {
                    if (DragGrip > 0) {
                        for (int h : FSelList) {
                            TIEVObject* o = GetObj(h);
                            // Box-like objects get their corners put back in order after a drag
                            // that crossed them over; lines and polylines keep their point order.
                            if (!o || LineLike(o->Kind) || o->Kind == iekPOLYLINE)
                                continue;
                            if (o->x1 > o->x2)
                                std::swap(o->x1, o->x2);
                            if (o->y1 > o->y2)
                                std::swap(o->y1, o->y2);
                        }
                        DoVectorialChanged();
                    }
                } else if (!SelectOnMouseDown || DownOnSelected) {
                    MouseSelect(Shift, X, Y, false);
                }
            }
            TIEVObject* sel = FSelList.size() == 1 ? GetObj(FSelList.front()) : nullptr;
            // Ctrl-release on a dragged point removes it, keeping at least two points on the
            // polyline.
            if (EditPointIndex >= 0 && HasShift(Shift, ssCtrl) && sel && sel->Kind == iekPOLYLINE &&
                sel->PolyPointsCount() > 2 && EditPointIndex < sel->PolyPointsCount()) {
                DoBeforeVectorialChange();
                sel->PolyPoints.erase(sel->PolyPoints.begin() + EditPointIndex);
                RecalcPolylineBox(*sel);
                EditPointIndex = -1;
                DoVectorialChanged();
            }
            if (InsertSegmentIndex >= 0 && sel && sel->Kind == iekPOLYLINE &&
                InsertSegmentIndex < sel->PolyPointsCount()) {
                double zx, zy;
                CalcZxZyPolyline(*sel, zx, zy);
                // A rectangle without width or height has no inverse mapping:
                // nothing is inserted then.
                if (zx != 0 && zy != 0) {
                    DoBeforeVectorialChange();
                    // The inverse of the point mapping bitmap = x1 + (stored - base) * zx: with x1
                    // 100, base 0 and zx 2, a click at bitmap x 150 stores 25.
                    const TPoint p{Round32((XScr2Bmp(X) + sel->PolyBaseX1 * zx - sel->x1) / zx),
                                   Round32((YScr2Bmp(Y) + sel->PolyBaseY1 * zy - sel->y1) / zy)};
                    // The point goes after the segment's first point; for the closing segment of a
                    // closed polyline that is after the last point.
                    sel->PolyPoints.insert(sel->PolyPoints.begin() + InsertSegmentIndex + 1, p);
                    DoVectorialChanged();
                }
                InsertSegmentIndex = -1;
            }
            Update();
            // The mode of the finished drag is reset, so the next press starts clean.
            PutKind = iekNONE;
            DragGrip = 0;
            if (NeedsRepaint) {
                NeedsRepaint = false;
                Update();
            }
        }
        if (mi & Vt(miObjectSelect)) {
            double d;
            // Object clicks are reported after any selection change, using the hit test in control
            // coordinates.
            const int h = FindObjectAt(X, Y, d);
            if (h >= 0)
                DoObjectClick(h);
        }
    }
    // An undo point saved on the press is dropped when nothing changed since then.
    if (!ChangedSinceDown && ObjAutoUndo)
        ObjClearUndo();
    HintShow(X, Y);
}

// ---- keys and messages ----

void TVivezUzVect::KeyDown(uint16_t& Key, TShiftState Shift)
{
    // Key code 27 closes an open text editor; code 113 opens one on the first selected object when
    // it is text or a memo.
    if (Key == 27) {
        RemoveTextEdit();
        ObjTextEditMode = -1;
    } else if (Key == 113 && !FSelList.empty()) {
        const int h = FSelList.front();
        const TIEVObjectKind k = GetObjKind(h);
        if (k == iekTEXT || k == iekMEMO) {
            ObjTextEditMode = h;
            ActivateTextEdit();
        }
    }
    // The base view handles every key after this, including those used here.
    TVivezUzView::KeyDown(Key, Shift);
}

void TVivezUzVect::WMSize()
{
    // Drags and bands hold control coordinates that no longer match after a resize, so they are
    // dropped.
    CancelInteracts();
    Update();
}

void TVivezUzVect::WMKillFocus()
{
    Update();
}

void TVivezUzVect::WMSetFocus()
{
    // While editing, the keys belong to the open editor.
    if (IsEditMode()) {
        if (FEditKind == iekMEMO && FMemoEdit && FMemoEdit->isVisible())
            FMemoEdit->setFocus();
        else if (FEditKind == iekTEXT && FTextEdit && FTextEdit->isVisible())
            FTextEdit->setFocus();
    }
    Update();
}
