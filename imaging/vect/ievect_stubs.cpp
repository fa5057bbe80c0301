// Placeholders for the mouse, measuring and polyline members until their
// own files exist; each keeps the image view's behaviour or does nothing.
#include "imaging/vect/ievect.h"

void TVivezUzVect::SetDPIX(int32_t Value)
{
    TVivezUzView::SetDPIX(Value);
}
void TVivezUzVect::SetDPIY(int32_t Value)
{
    TVivezUzView::SetDPIY(Value);
}
// The image view's mode changes first, then CancelInteracts ends any vector interaction begun
// under the old mode.
void TVivezUzVect::SetMouseInteract(TIEMouseInteract Value)
{
    TVivezUzView::SetMouseInteract(Value);
    CancelInteracts();
}
// Mouse and key events go to the image view unchanged, so no vector editing happens through them
// here.
void TVivezUzVect::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    TVivezUzView::MouseDown(Button, Shift, X, Y);
}
void TVivezUzVect::MouseMove(TShiftState Shift, int32_t X, int32_t Y)
{
    TVivezUzView::MouseMove(Shift, X, Y);
}
void TVivezUzVect::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    TVivezUzView::MouseUp(Button, Shift, X, Y);
}
void TVivezUzVect::KeyDown(uint16_t& Key, TShiftState Shift)
{
    TVivezUzView::KeyDown(Key, Shift);
}
// Size and focus messages are ignored at this level.
void TVivezUzVect::WMSize() {}
void TVivezUzVect::WMKillFocus() {}
void TVivezUzVect::WMSetFocus() {}
// Stores the vector mouse mode only; unlike SetMouseInteract it cancels nothing in progress.
void TVivezUzVect::SetMouseInteractVt(TIEMouseInteractVt Value)
{
    FMouseInteractVt = Value;
}
// Finds no object for any point: Dist is set to 0 and the result is the negative handle -3.
int TVivezUzVect::FindNearObj(int32_t, int32_t, bool, double& Dist)
{
    Dist = 0;
    return -3;
}
// Every object and point give a distance of -1.
double TVivezUzVect::CalcDistPtObj(const TIEVObject&, int32_t, int32_t)
{
    return -1;
}
// Finds no grip: Grip is set to 0 and the result is -4, distinct from FindNearObj's -3.
int TVivezUzVect::FindSelGrip(int32_t, int32_t, int& Grip)
{
    Grip = 0;
    return -4;
}
// No point ever lies inside a grip.
bool TVivezUzVect::InGrip(int32_t, int32_t, int32_t, int32_t) const
{
    return false;
}
// Grip drawing, mouse or rectangle selection, moving and reshaping objects all leave the objects
// and canvas untouched.
void TVivezUzVect::DrawGrip(TCanvas*, int32_t, int32_t, int) {}
void TVivezUzVect::DrawObjectGrips(TCanvas*, const TIEVObject&) {}
void TVivezUzVect::DrawSelGrips(TCanvas*) {}
void TVivezUzVect::MouseSelect(TShiftState, int32_t, int32_t, bool) {}
void TVivezUzVect::SelInRect(int, int32_t, int32_t, int32_t, int32_t) {}
void TVivezUzVect::TraslateObject(int, int32_t, int32_t) {}
void TVivezUzVect::ChangeObjectCoor(int, int32_t, int32_t, int32_t, int32_t, bool, int) {}
// Both polyline point searches return -1 for any coordinates.
int TVivezUzVect::FindPolylinePoint(int32_t, int32_t)
{
    return -1;
}
int TVivezUzVect::FindPolylineIntraPoint(int32_t, int32_t)
{
    return -1;
}
// Both rectangles come back value-initialised, all fields zero.
TRect TVivezUzVect::GetSelectedObjectsRect()
{
    return {};
}
TRect TVivezUzVect::GetObjectsExtents()
{
    return {};
}
// Shapes being inserted draw nothing on the canvas.
void TVivezUzVect::DrawLineInserting(TCanvas*) {}
void TVivezUzVect::DrawBoxInserting(TCanvas*) {}
void TVivezUzVect::DrawEllipseInserting(TCanvas*) {}
void TVivezUzVect::DrawRulerInserting(TCanvas*) {}
void TVivezUzVect::DrawAngleInserting(TCanvas*) {}

// Both coefficients are the current FScale whatever the unit, so the unit argument has no effect
// on the result.
void TVivezUzVect::CalcCoef(double& Cx, double& Cy, TIEUnits)
{
    Cx = Cy = FScale;
}
// The template's ruler unit follows the measure unit, so rulers created later use the same unit.
void TVivezUzVect::SetMUnit(TIEUnits Value)
{
    FTemplate.RulerUnit = Value;
    FMUnit = Value;
}
void TVivezUzVect::SetScale(double Value)
{
    // Stored as given; no range check, so zero or negative scales pass through to CalcCoef.
    FScale = Value;
}
// Neither call changes FScale.
void TVivezUzVect::SetScaleFromPixels(int32_t, double) {}
void TVivezUzVect::SetScaleFromSelectionLen(double) {}
// Digits and precision are stored without range checks.
void TVivezUzVect::SetFloatDigits(int32_t Value)
{
    FFloatDigits = Value;
}
void TVivezUzVect::SetFloatPrecision(int32_t Value)
{
    FFloatPrecision = Value;
}
// Lengths, areas, angles and counts are all 0, and centroids are the origin.
double TVivezUzVect::GetSelectionLen()
{
    return 0;
}
double TVivezUzVect::GetSelectionArea()
{
    return 0;
}
TPoint TVivezUzVect::GetSelectionCentroid()
{
    return {};
}
double TVivezUzVect::GetPolylineLen(int)
{
    return 0;
}
double TVivezUzVect::GetPolylineArea(int)
{
    return 0;
}
TPoint TVivezUzVect::GetPolylineCentroid(int)
{
    return {};
}
double TVivezUzVect::GetObjDiagLen(int)
{
    return 0;
}
double TVivezUzVect::GetAngleValue(int)
{
    return 0;
}
int32_t TVivezUzVect::CountAnglePoints(const TPoint*, int32_t) const
{
    return 0;
}
// Hint calls do nothing.
void TVivezUzVect::HintShow(int32_t, int32_t) {}
void TVivezUzVect::HintRestore() {}
void TVivezUzVect::UpdateHint(int32_t, int32_t) {}
// Neither DrawRuler nor DrawAngle draws or grows the Extent passed in.
void TVivezUzVect::DrawRuler(TCanvas*, int32_t, int32_t, int32_t, int32_t, TIEUnits, TColor, int32_t, TIEVRulerType,
                             double, double, TRect&, const TLogFont*)
{
}
void TVivezUzVect::DrawAngle(TCanvas*, const TPoint*, TColor, int32_t, TRect&, bool, int32_t, double, double,
                             const TLogFont*)
{
}

// The polyline box and point drawing are left unchanged.
void TVivezUzVect::RecalcPolylineBox(TIEVObject&) {}
void TVivezUzVect::DrawPolylinePoints(TCanvas*) {}
// Returns -1 for any edge point, so no polygon handle is produced.
int TVivezUzVect::CreatePolygonFromEdge(int32_t, int32_t, bool, int32_t)
{
    return -1;
}
// SimplifyPolygon leaves the polygon as it is, and RemovePolygonJaggedEdges reports false.
void TVivezUzVect::SimplifyPolygon(int, int32_t) {}
bool TVivezUzVect::RemovePolygonJaggedEdges(int)
{
    return false;
}
