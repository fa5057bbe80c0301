// The vector view: construction, properties, notifications and the paint
// chain. The store is in ievect_store.cpp, drawing in ievect_render.cpp.
#include "imaging/vect/ievect.h"

#include "imaging/core/iebitmap.h"
#include "platform/gui/Clipboard.h"

// Display names of the measurement units, one per unit index from 0 to 7.
const char* const IEUnitNames[8] = {"pixels", "inches", "km", "mt", "cm", "mm", "microns", "nanometers"};
const char* const IEVectClipboardFormat = "VIVEZUZ VECT";

uint32_t IEVectClipboardFormatId()
{
    // A function-local static, so the format is registered once, on the first call, and every
    // later call returns the same id.
    static const uint32_t id = RegisterClipboardFormat(IEVectClipboardFormat);
    return id;
}

TVivezUzVect::TVivezUzVect(QWidget* AParent) : TVivezUzView(AParent)
{
    // Registers the clipboard format when the view is built, so the id exists before any copy or
    // paste.
    IEVectClipboardFormatId();
    MeasureHintFont.Color = clBlack;
    MeasureHintFont.Style = FontStyleBit(fsBold);
    FHintSaved = std::make_unique<TBitmap>();
    FHintSaved->SetSize(1, 1);
    FObjArray.reserve(522);
    FObjLive.reserve(522);
    FZOrder.reserve(522);

    // The new-object template: the record's defaults, the view's font with
    // the face "Arial" (its colour as the pen colour) and the built-in picture.
    FTemplate = TIEVObject();
    FTemplate.RulerUnit = FMUnit;
    TFont font;
    font.Name = "Arial";
    font.Color = clWindowText;
    // Index -1 addresses the new-object template rather than a stored object, here and in the next
    // call.
    SetObjFont(-1, font);
    auto picture = DefaultObjectPicture(64, 64);
    SetObjBitmapNU(-1, picture.get());
}

TVivezUzVect::~TVivezUzVect()
{
    // No user event may run on a view that is going away.
    FVectDestroying = true;
    // The handlers are cleared before RemoveTextEdit, so nothing reported while the text editor is
    // torn down reaches user code.
    OnVectorialChanged = nullptr;
    OnBeforeVectorialChanged = nullptr;
    OnSelectObject = nullptr;
    RemoveTextEdit();
}

void TVivezUzVect::Assign(TObject* Source)
{
    // Without this guard, RemoveAllObjects would empty the source before its objects could be
    // copied.
    if (Source == this)
        return;
    TVivezUzView::Assign(Source);
    // A null source clears the objects and interactions. A source of another type gets only the
    // base class's assign, and this view keeps its objects.
    if (!Source) {
        CancelInteracts();
        RemoveAllObjects();
    } else if (auto* vect = dynamic_cast<TVivezUzVect*>(Source)) {
        CancelInteracts();
        RemoveAllObjects();
        vect->CopyAllObjectsTo(this);
        // The scale is copied after the objects, and listeners are told of the change only once
        // everything is in place.
        SetScale(vect->Scale());
        DoVectorialChanged();
        Update();
    }
}

void TVivezUzVect::Update()
{
    TVivezUzView::Update();
    UpdateTextEdit();
}

void TVivezUzVect::PaintToEx(TBitmap* ABitmap, std::vector<uint8_t*>* ScanLines, const TRect* UpdRect)
{
    TVivezUzView::PaintToEx(ABitmap, ScanLines, UpdRect);
    // While FObjPaintLock is nonzero, only the base image is painted and the objects are left out.
    if (FObjPaintLock == 0 && ABitmap)
        VPaintTo(ABitmap);
}

void TVivezUzVect::VPaintTo(TBitmap* Buffer)
{
    DrawObjectAll(GetIEBitmap(), false, Buffer, FObjAntialias, -1);
    DrawSelGrips(Buffer->Canvas());
    // Polyline points are drawn only while the vector mouse-interaction mask holds the
    // miEditPolyline bit.
    if (FMouseInteractVt & IEMouseVtBit(miEditPolyline))
        DrawPolylinePoints(Buffer->Canvas());
}

void TVivezUzVect::Paint()
{
    TVivezUzView::Paint();
    // The hint's saved background belongs to the frame just replaced.
    FHintSaved->SetWidth(1);
    // The hint is redrawn only when no filter delay is pending.
    if (FFilterDelayCount == 0)
        HintShow(RawMouse.X, RawMouse.Y);
}

void TVivezUzVect::ViewChange(int Change)
{
    TVivezUzView::ViewChange(Change);
    if (IsEditMode()) {
        RemoveTextEdit();
        // Removing and then reactivating rebuilds the in-place text editor, so it follows the
        // changed view.
        ActivateTextEdit();
    }
}

void TVivezUzVect::SubMouseMoveScroll(int32_t DX, int32_t DY)
{
    TVivezUzView::SubMouseMoveScroll(DX, DY);
    // The content has shifted by DX, DY, so the stored point moves the opposite way. For example,
    // DX = 10 takes LastMouse.X from 100 to 90.
    LastMouse.X -= DX;
    LastMouse.Y -= DY;
}

void TVivezUzVect::Select(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIESelOp Op)
{
    TVivezUzView::Select(X1, Y1, X2, Y2, Op);
}

void TVivezUzVect::AddSelPoint(int32_t X, int32_t Y)
{
    TVivezUzView::AddSelPoint(X, Y);
}

void TVivezUzVect::CancelInteracts()
{
    PutKind = iekNONE;
    DragGrip = 0;
    RemoveTextEdit();
    // The view repaints only when a text edit mode was active, which avoids a needless repaint.
    if (ObjTextEditMode >= 0) {
        ObjTextEditMode = -1;
        Update();
    }
}

void TVivezUzVect::DoVectorialChanged()
{
    ChangedSinceDown = true;
    // Each reported change clears the flag, so the next DoBeforeVectorialChange announces again.
    FChangeAnnounced = false;
    if (OnVectorialChanged && !FVectDestroying)
        OnVectorialChanged(this);
}

void TVivezUzVect::DoBeforeVectorialChange()
{
    if (!FChangeAnnounced && OnBeforeVectorialChanged && !FVectDestroying)
        OnBeforeVectorialChanged(this);
    // The flag is set even when no handler exists, so the before-change event fires at most once
    // per change.
    FChangeAnnounced = true;
}

void TVivezUzVect::DoObjectMoveResize(int hobj, int Grip, int& OffsetX, int& OffsetY)
{
    if (OnObjectMoveResize)
        OnObjectMoveResize(this, hobj, Grip, OffsetX, OffsetY);
}

void TVivezUzVect::DoObjectClick(int hobj)
{
    if (OnObjectClick)
        OnObjectClick(this, hobj);
}

void TVivezUzVect::DoObjectDblClick(int hobj)
{
    if (OnObjectDblClick)
        OnObjectDblClick(this, hobj);
}

void TVivezUzVect::DoObjectOver(int hobj)
{
    if (OnObjectOver)
        OnObjectOver(this, hobj);
}

void TVivezUzVect::DoNewObject(int hobj)
{
    if (OnNewObject)
        OnNewObject(this, hobj);
}

void TVivezUzVect::SetObjGraphicRender(bool Value)
{
    FObjGraphicRender = Value;
    Update();
}

void TVivezUzVect::SetObjAntialias(bool Value)
{
    if (Value == FObjAntialias)
        return;
    FObjAntialias = Value;
    Update();
}

void TVivezUzVect::SetZoomObjectsWidth(bool Value)
{
    FZoomObjectsWidth = Value;
    Update();
}

void TVivezUzVect::SetBitmapResampleFilter(TResampleFilter Value)
{
    FBitmapResampleFilter = Value;
    Update();
}

int TVivezUzVect::FindObjectAt(int32_t X, int32_t Y, double& Distance)
{
    // The screen point is converted to bitmap coordinates before the nearest object is searched
    // for, and the distance comes back through Distance.
    return FindNearObj(XScr2Bmp(X), YScr2Bmp(Y), false, Distance);
}

int32_t TVivezUzVect::VXBmp2Scr(int32_t X, bool Screen, int32_t Factor)
{
    // When Screen is false, the raw bitmap coordinate is scaled. For example, X = 5 with Factor =
    // 4 gives 20.
    return (Screen ? XBmp2Scr(X) : X) * Factor;
}

int32_t TVivezUzVect::VYBmp2Scr(int32_t Y, bool Screen, int32_t Factor)
{
    return (Screen ? YBmp2Scr(Y) : Y) * Factor;
}
