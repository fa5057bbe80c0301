// The view's polyline geometry, measures and morphing frames, on small views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/multi/iemview.h"
#include "imaging/vect/ievect_morph.h"
#include "vect_fixture.h"

namespace {

int Polyline(TVivezUzVect* v, const std::vector<TPoint>& pts)
{
    const int h = v->AddNewObject();
    v->SetObjKind(h, iekPOLYLINE);
    v->SetObjPolylinePoints(h, pts);
    return h;
}

TEST(VectViewGeom, PolylineBoxAndOutlines)
{
    VectView s(120, 120, 40, 40);
    TVivezUzVect* v = s.view;
    const int h = Polyline(v, {{5, 0}, {5, 10}, {5, 30}});
    double zx = 0, zy = 0;
    v->CalcZxZyPolyline(*v->GetObj(h), zx, zy);
    EXPECT_EQ(zx, 1);
    EXPECT_EQ(zy, 1);
    // A stored point moved 10 pixels out grows the box by 10.
    TIEVObject& o = *v->GetObj(h);
    o.PolyPoints[1].X += 10;
    v->RecalcPolylineBox(o);
    EXPECT_EQ(v->GetObjRect(h).Right, 15);
    EXPECT_EQ(v->GetObjRect(h).Left, 5);

    // The magic wand's outline of a 20 x 20 square becomes a closed polyline.
    TIEBitmap* b = v->GetIEBitmap();
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            b->SetPixels_ie24RGB(x, y, TRGB{0, 0, 0});
    const int e = v->CreatePolygonFromEdge(s.At(20, 20).x(), s.At(20, 20).y(), false, 0);
    ASSERT_GE(e, 0);
    EXPECT_EQ(v->GetObjKind(e), iekPOLYLINE);
    const int32_t n = v->GetObjPolylinePointsCount(e);
    ASSERT_GE(n, 5);
    EXPECT_EQ(v->GetObjPolylinePoints(e, 0).X, v->GetObjPolylinePoints(e, n - 1).X);
    EXPECT_EQ(v->GetObjPolylinePoints(e, 0).Y, v->GetObjPolylinePoints(e, n - 1).Y);
    EXPECT_EQ(v->CreatePolygonFromEdge(-500, -500, false, 0), -1);

    // Straightened, then simplified; a two-point line stays as it is.
    EXPECT_TRUE(v->RemovePolygonJaggedEdges(e));
    v->SimplifyPolygon(e, 3);
    EXPECT_LE(v->GetObjPolylinePointsCount(e), 3);
    const int line = Polyline(v, {{0, 0}, {10, 10}});
    EXPECT_FALSE(v->RemovePolygonJaggedEdges(line));
    EXPECT_EQ(v->GetObjPolylinePointsCount(line), 2);
    EXPECT_FALSE(v->RemovePolygonJaggedEdges(s.Box(1, 1, 5, 5)));
}

TEST(VectViewMeasure, UnitsScaleAndHint)
{
    VectView s(200, 200, 150, 150);
    TVivezUzVect* v = s.view;
    v->SetDPIX(254);
    v->SetDPIY(254);
    v->SetMUnit(ieuMILLIMETERS);
    EXPECT_DOUBLE_EQ(v->CoefX(), 0.1);
    EXPECT_EQ(v->NewObjTemplate().RulerUnit, ieuMILLIMETERS);

    // A selection 100 pixels long reads 10.00 mm in the hint.
    std::string text;
    v->OnMeasureHint = [&](TObject*, std::string& t, double) { text = t; };
    // (A 30 x 20 rectangle, given in client coordinates.)
    v->Select(s.At(10, 10).x(), s.At(10, 10).y(), s.At(40, 30).x(), s.At(40, 30).y());
    v->SetMouseInteractVt(Vt({miLineLen}));
    EXPECT_NEAR(v->GetSelectionLen(), 10.0, 1e-9);
    EXPECT_EQ(text, "10.00 mm");

    v->SetMUnit(ieuPIXELS);
    v->SetScaleFromPixels(200, 5);
    EXPECT_DOUBLE_EQ(v->Scale(), 0.025);
    // Nothing to scale by: the scale stays usable.
    v->SetScaleFromPixels(0, 5);
    v->SetScale(0);
    EXPECT_DOUBLE_EQ(v->Scale(), 0.025);
    v->SetScale(1);

    const int tri = Polyline(v, {{0, 0}, {10, 0}, {10, 10}});
    EXPECT_DOUBLE_EQ(v->GetPolylineLen(tri), 20);
    EXPECT_DOUBLE_EQ(v->GetPolylineArea(tri), 50);
    EXPECT_EQ(v->GetPolylineCentroid(tri).X, 6);
    EXPECT_EQ(v->GetPolylineCentroid(tri).Y, 3);
    EXPECT_EQ(v->MUnit(), ieuPIXELS);

    const int a = v->AddNewObject();
    v->SetObjKind(a, iekANGLE);
    TIEVObject& o = *v->GetObj(a);
    o.AnglePoints[0] = {0, 10};
    o.AnglePoints[1] = {0, 0};
    o.AnglePoints[2] = {10, 0};
    EXPECT_NEAR(v->GetAngleValue(a), 90, 1e-9);
    std::swap(o.AnglePoints[0], o.AnglePoints[2]);
    EXPECT_NEAR(v->GetAngleValue(a), 270, 1e-9);
    o.AnglePoints[2].X = IEVUnsetCoord;
    EXPECT_EQ(v->GetAngleValue(a), 0);
}

TEST(VectViewMeasure, RulersDrawAndFineUnitsStayBounded)
{
    VectView s(120, 120, 100, 100);
    TVivezUzVect* v = s.view;
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(1200, 60);
    target.Canvas()->Brush.Color = clWhite;
    target.Canvas()->FillRect(TRect{0, 0, 1200, 60});
    // Nanometres at 96 dpi: millions of tenths per pixel; only the tick
    // levels a few pixels apart are drawn.
    v->SetDPIX(96);
    v->SetDPIY(96);
    TRect r{1000000, 1000000, -1000000, -1000000};
    v->DrawRuler(target.Canvas(), 10, 30, 1110, 30, ieuNANOMETERS, clBlack, 1, iertRULER, 1, 1, r, nullptr);
    EXPECT_LE(r.Left, 10);
    EXPECT_GE(r.Right, 1110);
    EXPECT_LT(r.Top, 30); // ticks across the line
    int ticks = 0;
    for (int x = 11; x < 1110; ++x)
        ticks += target.Canvas()->Pixels(x, 26) != clWhite;
    EXPECT_GT(ticks, 2);
    EXPECT_LT(ticks, 1100 / 2);

    // A dimension line grows its extent by the text around it.
    TRect q{1000000, 1000000, -1000000, -1000000};
    v->DrawRuler(target.Canvas(), 0, 10, 99, 10, ieuPIXELS, clBlack, 1, iertQUOTECENTER, 1, 1, q, nullptr);
    EXPECT_LE(q.Left, 0);
    EXPECT_LE(q.Top, 10 - 15);
    EXPECT_GE(q.Bottom, 10 + 15);
}

TEST(VectMorph, AppendsSourceStepsAndTarget)
{
    VectView s(80, 80, 40, 30), t(80, 80, 40, 30);
    s.view->GetIEBitmap()->Fill(clBlack);
    t.view->GetIEBitmap()->Fill(clWhite);
    s.Box(5, 5, 20, 25);
    t.Box(10, 5, 30, 25);
    QWidget host;
    auto* mv = new TVivezUzMView(&host);
    CreateMorphingSequence(mv, s.view, t.view, 6);
    ASSERT_EQ(mv->GetImageCount(), 7);
    // A view with another number of objects, or a grey image, changes nothing.
    t.Box(1, 1, 3, 3);
    CreateMorphingSequence(mv, s.view, t.view, 6);
    EXPECT_EQ(mv->GetImageCount(), 7);
    s.view->GetIEBitmap()->Allocate(40, 30, ie8g);
    t.view->RemoveObject(t.view->GetObjFromIndex(1));
    CreateMorphingSequence(mv, s.view, t.view, 6);
    EXPECT_EQ(mv->GetImageCount(), 7);
}

} // namespace
