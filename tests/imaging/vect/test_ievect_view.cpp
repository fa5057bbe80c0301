// The vector view as a component: assigning, the change notifications, the
// end of its life, and turning objects.
#include <gtest/gtest.h>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "platform/gui/Clipboard.h"

namespace {

int AddBox(TVivezUzVect& v, int x1, int y1, int x2, int y2, TIEVObjectKind k = iekBOX)
{
    int h = v.AddNewObject();
    v.SetObjKind(h, k);
    v.SetObjRect(h, Rect(x1, y1, x2, y2));
    return h;
}

// Copying brings over the objects and the scale; copying onto itself, or from a plain view, leaves
// the objects as they were, and a null source empties the view and reports a change.
TEST(VectView, Assign)
{
    TVivezUzVect a, b;
    AddBox(a, 1, 2, 3, 4);
    AddBox(a, 5, 6, 7, 8);
    a.SetScale(0.5);
    b.Assign(&a);
    EXPECT_EQ(b.ObjectsCount(), 2);
    EXPECT_EQ(b.GetObjRect(b.GetObjFromIndex(1)), Rect(5, 6, 7, 8));
    EXPECT_EQ(b.Scale(), 0.5);

    a.Assign(&a);  // onto itself: nothing changes
    EXPECT_EQ(a.ObjectsCount(), 2);

    TVivezUzView plain;
    a.Assign(&plain);  // a plain view brings its image only
    EXPECT_EQ(a.ObjectsCount(), 2);

    int changed = 0;
    a.OnVectorialChanged = [&](TObject*) { ++changed; };
    a.Assign(nullptr);
    EXPECT_EQ(a.ObjectsCount(), 0);
    EXPECT_GE(changed, 1);
}

TEST(VectView, BeforeChangeIsAnnouncedOncePerEdit)
{
    TVivezUzVect v;
    int before = 0, after = 0;
    v.OnBeforeVectorialChanged = [&](TObject*) { ++before; };
    v.OnVectorialChanged = [&](TObject*) { ++after; };
    // The second call counts nothing, because the before-change notice stays spent until
    // DoVectorialChanged: 2 calls give 1, then a change and one more call give 2.
    v.DoBeforeVectorialChange();
    v.DoBeforeVectorialChange();
    EXPECT_EQ(before, 1);
    v.DoVectorialChanged();
    v.DoBeforeVectorialChange();
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 1);
}

TEST(VectView, NoEventsWhileGoingAway)
{
    // The counter lives outside the view's scope, so the handlers can still reach it while the
    // view is destroyed; zero means destruction raised neither a change nor a selection event.
    int events = 0;
    {
        TVivezUzVect v;
        AddBox(v, 0, 0, 1, 1);
        v.AddSelObject(0);
        v.OnVectorialChanged = [&](TObject*) { ++events; };
        v.OnSelectObject = [&](TObject*) { ++events; };
    }
    EXPECT_EQ(events, 0);
}

TEST(VectView, ClipboardFormatIsRegisteredByName)
{
    TVivezUzVect v;
    EXPECT_EQ(ClipboardFormatName(IEVectClipboardFormatId()), "VIVEZUZ VECT");
}

TEST(VectRotate, Table)
{
    struct Case {
        const char* Name;
        TIEVObjectKind Kind;
        TRect From;
        double Angle;
        TIERotateCenter Center;
        TRect To;
    };
    // Image turns use the 640 x 480 bitmap: the point (10, 20) goes to (630, 460) at 180 degrees,
    // to (20, 630) at 90 and to (460, 10) at 270. Turning about itself keeps the centre: the 100 x
    // 50 box about (50, 25) becomes 50 x 100, (25, -25)-(75, 75).
    const Case cases[] = {
        {"box 90 about itself", iekBOX, Rect(0, 0, 100, 50), 90, ierObject, Rect(25, -25, 75, 75)},
        {"line keeps its start", iekLINE, Rect(0, 0, 100, 0), 90, ierObject, Rect(50, 50, 50, -50)},
        {"image 180", iekLINE, Rect(10, 20, 10, 20), 180, ierImage, Rect(630, 460, 630, 460)},
        {"image 90", iekLINE, Rect(10, 20, 10, 20), 90, ierImage, Rect(20, 630, 20, 630)},
        {"image 270", iekLINE, Rect(10, 20, 10, 20), 270, ierImage, Rect(460, 10, 460, 10)},
        // No image turn has this angle: nothing moves.
        {"image 45", iekLINE, Rect(10, 20, 30, 40), 45, ierImage, Rect(10, 20, 30, 40)},
    };
    for (const Case& c : cases) {
        TVivezUzVect v;
        v.GetIEBitmap()->Allocate(640, 480, ie24RGB);
        const int h = AddBox(v, c.From.Left, c.From.Top, c.From.Right, c.From.Bottom, c.Kind);
        v.RotateObject(h, c.Angle, c.Center);
        EXPECT_EQ(v.GetObjRect(h), c.To) << c.Name;
    }
}

TEST(VectRotate, TextPolylineAndAngle)
{
    TVivezUzVect v;
    const int t = AddBox(v, 0, 0, 10, 10, iekTEXT);
    const int e0 = v.GetObj(t)->LogFont->lfEscapement;
    // Escapement is in tenths of a degree, so the two turns of 45 add 450 each, 900 in all.
    v.RotateObject(t, 45, ierObject);
    v.RotateObject(t, 45, ierObject);
    EXPECT_EQ(v.GetObj(t)->LogFont->lfEscapement, e0 + 900);

    const int p = AddBox(v, 0, 0, 0, 0, iekPOLYLINE);
    const TPoint pts[] = {{0, 0}, {20, 0}, {20, 10}};
    v.SetObjPolylinePoints(p, pts);
    // About (10, 5) each offset (dx, dy) becomes (dy, -dx): (20, 0) is (10, -5) from the centre,
    // then (-5, -10), giving (5, -5).
    v.RotateObject(p, 90, ierObject);  // about (10, 5)
    EXPECT_EQ(v.GetObj(p)->PolyPoints[1], Point(5, -5));
    EXPECT_EQ(v.GetObj(p)->PolyPoints[2], Point(15, -5));
    EXPECT_EQ(v.GetObjPolylinePoints(p, 0), Point(5, 15));

    const int a = AddBox(v, 0, 0, 100, 100, iekANGLE);
    v.RotateObject(a, 180, ierObject);  // about (50, 50)
    EXPECT_EQ(v.GetObj(a)->AnglePoints[1], Point(50, 100));
}

TEST(VectRotate, SharedPictureTurnsOnce)
{
    TVivezUzVect v;
    TIEBitmap wide(8, 2, ie24RGB);
    wide.Fill(clRed);
    const int a = AddBox(v, 0, 0, 7, 1, iekBITMAP), b = AddBox(v, 10, 10, 17, 11, iekBITMAP);
    // Both objects are given the same source bitmap and the assert checks they hold one picture,
    // so turning a shows up in b as 8 x 2 becoming 2 x 8, turned once and not twice.
    v.SetObjBitmap(a, &wide);
    v.SetObjBitmap(b, &wide);
    ASSERT_EQ(v.GetObjBitmap(a), v.GetObjBitmap(b));
    v.RotateObject(a, 90, ierObject);
    EXPECT_EQ(v.GetObjBitmap(b)->GetWidth(), 2);
    EXPECT_EQ(v.GetObjBitmap(b)->GetHeight(), 8);
}

}  // namespace
