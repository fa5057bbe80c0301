// Putting, selecting, moving, resizing and polyline editing on an offscreen
// vector view, driven by synthetic Qt mouse events; the hit test as a table.
#include <gtest/gtest.h>

#include <vector>

#include "vect_fixture.h"

namespace {

std::vector<int32_t> RectOf(TVivezUzVect* v, int h)
{
    const TRect r = v->GetObjRect(h);
    return {r.Left, r.Top, r.Right, r.Bottom};
}

TEST(VectInteract, ModeSetters)
{
    VectView s(200, 200, 100, 100);
    s.view->SetMouseInteract(IEMouseBit(miSelect));
    s.view->SetMouseInteractVt(Vt({miPutLine, miPutBox}));
    EXPECT_EQ(s.view->MouseInteractVt(), Vt({miPutLine}));
    EXPECT_EQ(s.view->MouseInteract(), 0); // the view's modes are cleared

    // A view mode keeps only the measuring modes and the unstamp flag.
    s.view->SetMouseInteractVt(Vt({miArea, miUnStampMode}));
    EXPECT_EQ(s.view->MouseInteractVt(), Vt({miArea, miUnStampMode}));
    s.view->SetMouseInteract(IEMouseBit(miSelect));
    EXPECT_EQ(s.view->MouseInteractVt(), Vt({miArea, miUnStampMode}));
    s.view->SetMouseInteractVt(Vt({miObjectSelect, miUnStampMode}));
    s.view->SetMouseInteract(IEMouseBit(miSelect));
    EXPECT_EQ(s.view->MouseInteractVt(), Vt({miUnStampMode}));
}

TEST(VectInteract, PuttingBoxes)
{
    VectView s(200, 200, 100, 100);
    int made = 0;
    s.view->OnNewObject = [&](TObject*, int) { ++made; };
    s.view->SetMouseInteractVt(Vt({miPutBox}));
    // Ctrl squares the box with the larger distance, signs included.
    s.Drag(s.At(20, 40), s.At(50, 30), Qt::ControlModifier);
    ASSERT_EQ(s.view->ObjectsCount(), 1);
    int h = s.view->GetObjFromIndex(0);
    EXPECT_EQ(RectOf(s.view, h), (std::vector<int32_t>{20, 40, 50, 70}));
    EXPECT_EQ(s.view->GetObjKind(h), iekBOX);
    EXPECT_TRUE(s.view->IsSelObject(h));
    EXPECT_EQ(made, 1);

    // A click makes a box of the template's size at the click, or centred.
    s.view->NewObjTemplate().x1 = 0;
    s.view->NewObjTemplate().y1 = 0;
    s.view->NewObjTemplate().x2 = 63;
    s.view->NewObjTemplate().y2 = 63;
    s.Click(s.At(10, 12));
    h = s.view->GetObjFromIndex(1);
    EXPECT_EQ(RectOf(s.view, h), (std::vector<int32_t>{10, 12, 73, 75}));
    s.view->CenterNewObjects = true;
    s.view->NewObjTemplate().x1 = 0;
    s.view->NewObjTemplate().y1 = 0;
    s.view->NewObjTemplate().x2 = 63;
    s.view->NewObjTemplate().y2 = 63;
    s.Click(s.At(40, 40));
    EXPECT_EQ(RectOf(s.view, s.view->GetObjFromIndex(2)), (std::vector<int32_t>{9, 9, 72, 72}));

    // Unstamp mode: a click makes nothing, a drag does.
    s.view->SetMouseInteractVt(Vt({miPutText, miUnStampMode}));
    s.Click(s.At(30, 30));
    EXPECT_EQ(s.view->ObjectsCount(), 3);
    s.view->EditNewText = false;
    s.Drag(s.At(30, 30), s.At(60, 50));
    EXPECT_EQ(s.view->ObjectsCount(), 4);
    EXPECT_EQ(s.view->GetObjKind(s.view->GetObjFromIndex(3)), iekTEXT);
}

TEST(VectInteract, HitTest)
{
    VectView s(200, 200, 100, 100);
    TVivezUzVect* v = s.view;
    const int filled = s.Box(10, 10, 30, 30);
    const int clear = s.Box(50, 10, 70, 30, bsClear);
    const int line = v->AddNewObject();
    v->SetObjKind(line, iekLINE);
    v->SetObjRect(line, TRect{10, 60, 90, 60});
    v->SetObjPenWidth(line, 10);
    double d = -1;
    EXPECT_EQ(v->FindNearObj(20, 20, false, d), filled);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(v->FindNearObj(60, 20, false, d), clear);
    EXPECT_EQ(d, 10);
    EXPECT_EQ(v->FindNearObj(40, 64, false, d), line);
    EXPECT_EQ(d, 0);

    // Of two objects at the same distance, the one drawn on top.
    const int top = s.Box(10, 10, 30, 30);
    EXPECT_EQ(v->FindNearObj(20, 20, false, d), top);
    // An object of no kind is never hit, even drawn over the others.
    v->AddNewObject();
    EXPECT_EQ(v->FindNearObj(20, 20, false, d), top);
    // The farthest distance is in control pixels: half as many bitmap pixels at 200 %.
    v->MaxSelectionDistance = 6;
    EXPECT_EQ(v->FindNearObj(40, 20, false, d), -3); // 10 from both boxes
    EXPECT_EQ(v->FindNearObj(36, 20, false, d), top);
    v->SetZoom(200);
    EXPECT_EQ(v->FindNearObj(33, 20, false, d), top);
    EXPECT_EQ(v->FindNearObj(34, 20, false, d), -3);
}

TEST(VectInteract, SelectMoveAndResize)
{
    VectView s(200, 200, 100, 100);
    TVivezUzVect* v = s.view;
    const int a = s.Box(10, 10, 30, 20);
    const int b = s.Box(60, 60, 80, 80);
    int selected = 0;
    v->OnSelectObject = [&](TObject*) { ++selected; };
    v->SetMouseInteractVt(Vt({miObjectSelect}));

    // Rubber band round the first box only.
    s.Drag(s.At(5, 5), s.At(40, 40));
    EXPECT_TRUE(v->IsSelObject(a));
    EXPECT_FALSE(v->IsSelObject(b));
    EXPECT_GE(selected, 1);

    // Grip 2 with Alt keeps the proportion at drag start (2 : 1).
    s.Drag(s.At(30, 20), s.At(50, 25), Qt::AltModifier);
    EXPECT_EQ(RectOf(v, a), (std::vector<int32_t>{10, 10, 50, 30}));
    // Grip 7 (middle of the right edge) ignores Alt.
    s.Drag(s.At(50, 20), s.At(60, 40), Qt::AltModifier);
    EXPECT_EQ(RectOf(v, a), (std::vector<int32_t>{10, 10, 60, 30}));

    // Moving: inside the image, then stopped at the edge without MoveOutsideImage.
    s.Drag(s.At(30, 15), s.At(35, 15));
    EXPECT_EQ(RectOf(v, a), (std::vector<int32_t>{15, 10, 65, 30}));
    v->MoveOutsideImage = false;
    s.Press(s.At(30, 15));
    s.Move(s.At(50, 15));
    s.Move(s.At(80, 15)); // would reach x = 115
    s.Release(s.At(80, 15));
    EXPECT_EQ(RectOf(v, a), (std::vector<int32_t>{35, 10, 85, 30}));
}

TEST(VectInteract, Polylines)
{
    VectView s(200, 200, 100, 100);
    TVivezUzVect* v = s.view;
    v->SetMouseInteractVt(Vt({miPutPolyLine}));
    s.Click(s.At(10, 10));
    s.Move(s.At(40, 10), Qt::NoModifier, Qt::NoButton);
    s.Click(s.At(40, 10));
    s.DoubleClick(s.At(40, 40));
    ASSERT_EQ(v->ObjectsCount(), 1);
    const int h = v->GetObjFromIndex(0);
    EXPECT_EQ(v->GetObjPolylinePointsCount(h), 3);
    EXPECT_EQ(s.view->PutKind, iekNONE);
    // Moves after the double click change nothing until the next press.
    s.Move(s.At(60, 60), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(v->GetObjPolylinePointsCount(h), 3);

    v->SetMouseInteractVt(Vt({miEditPolyline}));
    v->UnSelAllObjects();
    v->AddSelObject(h);
    v->Paint(); // the points as drawn
    // A click on an edge inserts a point there.
    s.Click(s.At(25, 10));
    v->Paint();
    ASSERT_EQ(v->GetObjPolylinePointsCount(h), 4);
    EXPECT_EQ(v->GetObjPolylinePoints(h, 1).X, 25);
    // Ctrl-click removes a point while more than two remain.
    s.Click(s.At(25, 10), Qt::ControlModifier);
    v->Paint();
    EXPECT_EQ(v->GetObjPolylinePointsCount(h), 3);
    s.Click(s.At(40, 40), Qt::ControlModifier);
    v->Paint();
    EXPECT_EQ(v->GetObjPolylinePointsCount(h), 2);
    s.Click(s.At(10, 10), Qt::ControlModifier);
    v->Paint();
    EXPECT_EQ(v->GetObjPolylinePointsCount(h), 2);
    // Dragging a point moves it.
    s.Drag(s.At(40, 10), s.At(40, 30));
    EXPECT_EQ(v->GetObjPolylinePoints(h, 1).Y, 30);
}

} // namespace
