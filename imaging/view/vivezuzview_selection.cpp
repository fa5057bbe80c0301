// The part of the selection model the view itself needs so far: a
// rectangular Select (the navigator's frame), the polygon filled into the
// mask, DeSelect and the bounds.
#include <algorithm>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"

namespace {

TIEAnimPoly* FindPoly(std::vector<std::unique_ptr<TIEAnimPoly>>& list, intptr_t handle)
{
    for (auto& p : list)
        if (p->Handle == handle)
            return p.get();
    return nullptr;
}

}  // namespace

const TPoint* TVivezUzView::GetPolySelArray()
{
    TIEAnimPoly* p = FindPoly(FAnimPolys, FSelectionPolygon);
    return p && !p->Points.empty() ? p->Points.data() : nullptr;
}

int32_t TVivezUzView::GetPolySelCount()
{
    TIEAnimPoly* p = FindPoly(FAnimPolys, FSelectionPolygon);
    return p ? static_cast<int32_t>(p->Points.size()) : 0;
}

void TVivezUzView::SetSelectionOptions(TIESelectionOptions Value)
{
    FSelectionOptions = Value;
    if (TIEAnimPoly* p = FindPoly(FAnimPolys, FSelectionPolygon)) {
        p->Animated = (Value & IESelOpt(iesoAnimated)) != 0;
        p->Sizeable = (Value & IESelOpt(iesoSizeable)) != 0;
    }
    Update();
}

void TVivezUzView::SetSelectionAspectRatio(double Value)
{
    if (Value == SelectionAspectRatio)
        return;
    SelectionAspectRatio = Value;
    if (Value != 0)
        SetSelectionOptions(FSelectionOptions | IESelOpt(iesoSizeable));
    else
        SetSelectionOptions(FSelectionOptions & static_cast<TIESelectionOptions>(~IESelOpt(iesoSizeable)));
}

void TVivezUzView::Select(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIESelOp Op)
{
    if (FSelectionBase == iesbClientArea && FCurrentLayer) {
        X1 = FCurrentLayer->ConvXScr2Bmp(X1);
        Y1 = FCurrentLayer->ConvYScr2Bmp(Y1);
        X2 = FCurrentLayer->ConvXScr2Bmp(X2);
        Y2 = FCurrentLayer->ConvYScr2Bmp(Y2);
    }
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    TIEAnimPoly* p = FindPoly(FAnimPolys, FSelectionPolygon);
    if (!p)
        return;
    if (Op == iespAdd && !p->Points.empty())
        AnimPolygonAddBreak(FSelectionPolygon);
    else
        AnimPolygonClear(FSelectionPolygon);
    FSelected = true;
    AnimPolygonAddPtEx(FSelectionPolygon, X1, Y1);
    AnimPolygonAddPtEx(FSelectionPolygon, X2, Y1);
    AnimPolygonAddPtEx(FSelectionPolygon, X2, Y2);
    AnimPolygonAddPtEx(FSelectionPolygon, X1, Y2);
    if (Op == iespReplace)
        FSelectionMask->Empty();
    EndSelect();
    if (FSelected)
        AnimPolygonEnabled(FSelectionPolygon, true);
    FBackBufferStale = true;
    FBandOnly = false;
    Paint();
}

void TVivezUzView::AddSelPoint(int32_t X, int32_t Y)
{
    if (FSelectionBase == iesbClientArea && FCurrentLayer) {
        X = std::clamp(FCurrentLayer->ConvXScr2Bmp(X), 0, std::max(FIEBitmap ? FIEBitmap->GetWidth() : 0, 0));
        Y = std::clamp(FCurrentLayer->ConvYScr2Bmp(Y), 0, std::max(FIEBitmap ? FIEBitmap->GetHeight() : 0, 0));
    }
    AnimPolygonAddPtEx(FSelectionPolygon, X, Y);
    FSelected = true;
    AnimPolygonEnabled(FSelectionPolygon, true);
    FBackBufferStale = true;
    FBandOnly = false;
    Paint();
}

void TVivezUzView::EndSelect()
{
    TIEAnimPoly* p = FindPoly(FAnimPolys, FSelectionPolygon);
    if (!p)
        return;
    if (!p->Points.empty())
        FSelectionMask->DrawPolygon(FSelectionIntensity, p->Points.data(), static_cast<int32_t>(p->Points.size()));
    if (FSelectionMask->IsEmpty()) {
        FSelected = false;
        AnimPolygonClear(FSelectionPolygon);
    }
}

void TVivezUzView::DeSelect()
{
    if (FSelected) {
        FSelected = false;
        AnimPolygonEnabled(FSelectionPolygon, false);
    }
    AnimPolygonClear(FSelectionPolygon);
    FSelectionMask->Empty();
    FSelected = false;
    FRectResizing = FPolyDrawing = FLassoDrawing = FCircleResizing = false;
    FResizingGrip = ieNone;
    FMovingGrip = -1;
    Update();
}

namespace {

bool Dragging(bool rect, bool poly, bool circle, TIEGrip grip, int32_t movingGrip)
{
    return rect || poly || circle || grip != ieNone || movingGrip != -1;
}

}  // namespace

int32_t TVivezUzView::GetSelX1()
{
    TIEAnimPoly* p = FindPoly(FAnimPolys, FSelectionPolygon);
    if (p && Dragging(FRectResizing, FPolyDrawing, FCircleResizing, FResizingGrip, FMovingGrip))
        return p->X1;
    return FSelectionMask->X1;
}

int32_t TVivezUzView::GetSelY1()
{
    TIEAnimPoly* p = FindPoly(FAnimPolys, FSelectionPolygon);
    if (p && Dragging(FRectResizing, FPolyDrawing, FCircleResizing, FResizingGrip, FMovingGrip))
        return p->Y1;
    return FSelectionMask->Y1;
}

int32_t TVivezUzView::GetSelX2()
{
    TIEAnimPoly* p = FindPoly(FAnimPolys, FSelectionPolygon);
    if (p && Dragging(FRectResizing, FPolyDrawing, FCircleResizing, FResizingGrip, FMovingGrip))
        return p->X2 - 1;
    return FSelectionMask->X2;
}

int32_t TVivezUzView::GetSelY2()
{
    TIEAnimPoly* p = FindPoly(FAnimPolys, FSelectionPolygon);
    if (p && Dragging(FRectResizing, FPolyDrawing, FCircleResizing, FResizingGrip, FMovingGrip))
        return p->Y2 - 1;
    return FSelectionMask->Y2;
}
