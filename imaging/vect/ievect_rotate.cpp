// Turning objects by an angle around their own centre or around the centre
// that makes them follow a turn of the whole image.
#include <cmath>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/vect/ievect.h"
#include "platform/base/Numbers.h"

// Fills the sine and cosine of Angle, given in degrees, and picks the pivot. It returns false when
// no pivot applies, and callers then leave the object untouched. For example, Angle 90 gives Sine
// 1 and a Cosine of about 6e-17.
bool TVivezUzVect::CalcRotateValues(const TIEVObject& Obj, double Angle, TIERotateCenter Center, int32_t& Cx,
                                    int32_t& Cy, double& Sine, double& Cosine)
{
    // Degrees become radians, so 90 becomes pi/2.
    const double r = M_PI * Angle / 180.0;
    Sine = std::sin(r);
    Cosine = std::cos(r);
    if (Center == ierObject) {
        // The coordinates are widened to 64 bits before the sum so two large values cannot
        // overflow. For example, x1 10 and x2 31 give Cx 20, because the division truncates.
        Cx = static_cast<int32_t>((int64_t(Obj.x1) + Obj.x2) / 2);
        Cy = static_cast<int32_t>((int64_t(Obj.y1) + Obj.y2) / 2);
        return true;
    }
    // With no image attached, width and height fall back to 0, and every image-based pivot becomes
    // (0, 0).
    TIEBitmap* image = GetIEBitmap();
    const int32_t w = image ? image->GetWidth() : 0;
    const int32_t h = image ? image->GetHeight() : 0;
    // Only whole-degree 90, 180 and 270 have an image pivot. Trunc drops the fraction, so 90.7
    // still picks case 90 while the sine and cosine use 90.7. A negative angle such as -90 falls
    // to default.
    switch (Trunc(Angle)) {
    // A quarter turn with both pivot coordinates at w/2 sends (x, y) to (y, w - x). For w 100 and
    // h 60, the corner (100, 0) lands at (0, 0) and (0, 60) lands at (60, 100), inside the turned
    // 60-by-100 image.
    case 90:
        Cx = w / 2;
        Cy = w / 2;
        return true;
    // A half turn about the image centre sends (x, y) to (w - x, h - y) when w and h are even.
    case 180:
        Cx = w / 2;
        Cy = h / 2;
        return true;
    // Three quarters of a turn with both pivot coordinates at h/2 sends (x, y) to (h - y, x). For
    // h 60, the point (0, 0) goes to (60, 0).
    case 270:
        Cx = h / 2;
        Cy = h / 2;
        return true;
    default:
        // No image turn matches any other angle: there is no centre.
        return false;
    }
}

namespace {

// Turns one point about (Cx, Cy). With y growing downward, a positive angle moves a point right of
// the centre upward on screen.
void RotatePoint(int32_t& X, int32_t& Y, double Sine, double Cosine, int32_t Cx, int32_t Cy)
{
    // Offsets are taken in double so a far coordinate minus the centre cannot overflow int32.
    const double dx = double(X) - Cx, dy = double(Y) - Cy;
    // nearbyint rounds away float noise such as the 6e-17 cosine of a quarter turn before the sum
    // is converted.
    X = Round32(Cx + std::nearbyint(dx * Cosine + dy * Sine));
    Y = Round32(Cy + std::nearbyint(-dx * Sine + dy * Cosine));
}

}  // namespace

// Applies an already prepared turn to one object. Both corners move, then each kind updates what
// it owns. Angle is still needed for pictures and fonts, which turn by degrees rather than by
// points.
void TVivezUzVect::RotateObjectEx(TIEVObject& Obj, double Angle, double Sine, double Cosine, int32_t Cx, int32_t Cy)
{
    RotatePoint(Obj.x1, Obj.y1, Sine, Cosine, Cx, Cy);
    RotatePoint(Obj.x2, Obj.y2, Sine, Cosine, Cx, Cy);
    switch (Obj.Kind) {
    // Boxes and memos stay axis-aligned, so their corners are put back in order after turning. A
    // 90° turn of (0,0)-(10,20) about (0,0) gives (0,0)-(20,-10), which is stored as
    // (0,-10)-(20,0).
    case iekBOX:
    case iekMEMO:
        if (Obj.x1 > Obj.x2)
            std::swap(Obj.x1, Obj.x2);
        if (Obj.y1 > Obj.y2)
            std::swap(Obj.y1, Obj.y2);
        break;
    case iekBITMAP:
        // Only an index naming a live pool entry turns a picture. Without one, just the corners
        // have moved.
        if (TIEBitmap* picture = GetBitmap(Obj.BitmapIdx)) {
            // The pool picture itself turns, once for every object sharing
            // it; the background is the view's, there being no view behind
            // the bare picture.
            TVivezUzProc proc;
            proc.SetAttachedIEBitmap(picture);
            proc.SetAutoUndo(false);
            proc.Rotate(Angle, true, ierFast, Background());
        }
        break;
    case iekTEXT:
        // Escapement is kept in tenths of a degree, so a 90° turn adds 900 and anything below a
        // tenth is dropped.
        if (Obj.LogFont)
            Obj.LogFont->lfEscapement += Trunc32(Angle * 10);
        break;
    case iekPOLYLINE:
        // Stored points are relative to the base rectangle that CalcZxZyPolyline scales from, so
        // the base corners must turn with them.
        for (TPoint& p : Obj.PolyPoints)
            RotatePoint(p.X, p.Y, Sine, Cosine, Cx, Cy);
        RotatePoint(Obj.PolyBaseX1, Obj.PolyBaseY1, Sine, Cosine, Cx, Cy);
        RotatePoint(Obj.PolyBaseX2, Obj.PolyBaseY2, Sine, Cosine, Cx, Cy);
        break;
    case iekANGLE:
        // Angle points turn about the same pivot as the corners.
        for (TPoint& p : Obj.AnglePoints)
            RotatePoint(p.X, p.Y, Sine, Cosine, Cx, Cy);
        break;
    default:
        break;
    }
}

// Turns one live object, where -2 names the highest slot. Handles that GetObj rejects are ignored
// without a redraw. A redraw still follows when no pivot was found.
void TVivezUzVect::RotateObject(int hobj, double Angle, TIERotateCenter Center)
{
    // -1 is refused here, so the template is never turned even though GetObj would return it.
    TIEVObject* o = hobj >= -2 && hobj != -1 ? GetObj(hobj) : nullptr;
    if (!o)
        return;
    int32_t cx, cy;
    double s, c;
    if (CalcRotateValues(*o, Angle, Center, cx, cy, s, c))
        RotateObjectEx(*o, Angle, s, c, cx, cy);
    Update();
}

void TVivezUzVect::RotateAllObjects(double Angle, TIERotateCenter Center)
{
    // Walking the drawing order skips dead slots. With ierObject each object gets its own centre,
    // and one Update follows them all.
    for (int h : FZOrder) {
        // FZOrder holds only live handles, because AddVObject adds them and RemoveObject takes
        // them out before a slot dies, so no GetObj check is made.
        TIEVObject& o = FObjArray[static_cast<size_t>(h)];
        int32_t cx, cy;
        double s, c;
        if (CalcRotateValues(o, Angle, Center, cx, cy, s, c))
            RotateObjectEx(o, Angle, s, c, cx, cy);
    }
    Update();
}
