// TVivezUzProc: construction, attachment and the processing frame.
#include "imaging/proc/vivezuzproc.h"

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "platform/gui/ImageControl.h"

// The text name under which the private raw-bitmap clipboard format is registered.
const char* const IERAWCLIPFORMAT_NAME = "VIVEZUZ RAW FORMAT";

// Starts out owning an empty bitmap, so FIEBitmap is set from construction on.
TVivezUzProc::TVivezUzProc(QObject* AOwner) : TComponent(AOwner)
{
    TakeOwnBitmap();
}

TVivezUzProc::~TVivezUzProc()
{
    // Removing the view callback first keeps it, which captures this, from running during or after
    // destruction.
    Unregister();
    ClearAllUndo();
    ClearAllRedo();
}

// ------------------------------------------------------------------ attachment

void TVivezUzProc::FreeOwnBitmap()
{
    // FIEBitmap is cleared only when it points at the owned bitmap, so it never dangles; a bitmap
    // belonging to someone else stays referenced.
    if (FOwnBitmap && FIEBitmap == FOwnBitmap.get())
        FIEBitmap = nullptr;
    FOwnBitmap.reset();
}

void TVivezUzProc::TakeOwnBitmap()
{
    FOwnBitmap = std::make_unique<TIEBitmap>();
    FIEBitmap = FOwnBitmap.get();
}

void TVivezUzProc::Unregister()
{
    if (FView && FChangeHandle >= 0)
        FView->RemoveBitmapChangeEvent(FChangeHandle);
    // Reset to -1 so a second call does nothing.
    FChangeHandle = -1;
}

// A null view returns to a fresh owned bitmap. With a view, its TIEBitmap is edited directly when
// it has one, otherwise a new owned bitmap wraps the view's framework bitmap. Free notification
// lets Notification see the view go, and the change callback is registered last.
void TVivezUzProc::SetAttachedVivezUz(TIEProcViewLink* view)
{
    Unregister();
    ForgetTImage();
    FView = view;
    FViewComponent = nullptr;
    if (!view) {
        FreeOwnBitmap();
        FAttachedBitmap = nullptr;
        TakeOwnBitmap();
        return;
    }
    FreeOwnBitmap();
    FAttachedBitmap = view->GetFBitmap();
    if (TIEBitmap* bitmap = view->GetIEBitmap()) {
        FIEBitmap = bitmap;
        // Working on the view's own TIEBitmap, there is no framework bitmap to re-wrap before each
        // operation.
        FAttachedBitmap = nullptr;
    } else {
        TakeOwnBitmap();
        FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, true);
    }
    FViewComponent = view->ViewComponent();
    if (FViewComponent)
        FreeNotification(FViewComponent);
    FChangeHandle =
        view->RegisterBitmapChangeEvent([this](TObject* sender, bool destroying) { OnBitmapChange(sender, destroying); });
}

void TVivezUzProc::OnBitmapChange(TObject*, bool destroying)
{
    // With everything dropped, FIEBitmap is null, so MakeConsistentBitmap and RunOperation return
    // false until something is attached again.
    if (destroying) {
        // The view's bitmap dies with it: hold no image from now on.
        FView = nullptr;
        FViewComponent = nullptr;
        FChangeHandle = -1;
        FreeOwnBitmap();
        FIEBitmap = nullptr;
        FAttachedBitmap = nullptr;
        return;
    }
    if (!FView)
        return;
    FAttachedBitmap = FView->GetFBitmap();
    // An owned bitmap re-wraps the view's new framework bitmap; without one the component follows
    // the view's TIEBitmap instead.
    if (FOwnBitmap) {
        FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, true);
    } else {
        FIEBitmap = FView->GetIEBitmap();
        if (FIEBitmap)
            FAttachedBitmap = nullptr;
    }
}

// The bitmap is not owned: the owned one is freed first, and a framework bitmap stops being
// re-wrapped.
void TVivezUzProc::SetIEBitmap(TIEBitmap* bitmap)
{
    FAttachedBitmap = nullptr;
    FreeOwnBitmap();
    FIEBitmap = bitmap;
}

void TVivezUzProc::SetAttachedIEBitmap(TIEBitmap* bitmap)
{
    Unregister();
    // A null bitmap while a view or an image control is attached returns without changing the
    // working bitmap.
    if (!bitmap && (FView || FTImage))
        return;
    if (bitmap)
        ForgetTImage();
    SetIEBitmap(bitmap);
    if (bitmap) {
        FView = nullptr;
        FViewComponent = nullptr;
    }
}

void TVivezUzProc::SetAttachedBitmap(TBitmap* bitmap)
{
    Unregister();
    if (!bitmap && (FView || FTImage))
        return;
    if (bitmap)
        ForgetTImage();
    FAttachedBitmap = bitmap;
    // Wrapping replaces the current bitmap's content: never a caller's image.
    // Nil leaves our own bitmap empty, holding nothing of the old one.
    if (!FOwnBitmap || FIEBitmap != FOwnBitmap.get())
        TakeOwnBitmap();
    FIEBitmap->EncapsulateTBitmap(bitmap, true);
    if (bitmap) {
        FView = nullptr;
        FViewComponent = nullptr;
    }
}

// Disconnecting keeps the destroyed-signal handler from running later for a control no longer
// attached.
void TVivezUzProc::ForgetTImage()
{
    disconnect(FTImageGone);
    FTImage = nullptr;
}

void TVivezUzProc::SetTImage(TImage* image)
{
    Unregister();
    // Read before ForgetTImage clears FTImage, so the null branch knows whether a control was
    // attached.
    const bool hadImage = FTImage != nullptr;
    ForgetTImage();
    if (!image) {
        // Only the control's pixels go: an attached view or bitmap keeps its image.
        if (hadImage) {
            FAttachedBitmap = nullptr;
            if (FIEBitmap)
                FIEBitmap->FreeImage(true);
        }
        return;
    }
    FTImage = image;
    FAttachedBitmap = image->Picture()->Bitmap();
    // Wrapping replaces the working bitmap's content: never a caller's image.
    if (!FIEBitmap || FIEBitmap != FOwnBitmap.get())
        TakeOwnBitmap();
    FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, true);
    // The control's bitmap dies with it: nothing of it may be touched then.
    FTImageGone = connect(image, &QObject::destroyed, this, [this] {
        ForgetTImage();
        FAttachedBitmap = nullptr;
        if (FIEBitmap)
            FIEBitmap->FreeImage(true);
    });
    FView = nullptr;
    FViewComponent = nullptr;
}

void TVivezUzProc::Notification(TComponent* AComponent, TOperation Operation)
{
    // The base class is told first; then the view is dropped when it is the one being removed.
    TComponent::Notification(AComponent, Operation);
    // The view is being destroyed: nothing of it may be called any more.
    if (Operation == opRemove && AComponent && AComponent == FViewComponent)
        OnBitmapChange(this, true);
}

TColor TVivezUzProc::Background() const
{
    // With a view attached the colour lives in the view; otherwise the component keeps its own.
    return FView ? FView->GetBackground() : FBackground;
}

void TVivezUzProc::SetBackground(TColor value)
{
    if (FView)
        FView->SetBackGround(value);
    else
        FBackground = value;
}

// ----------------------------------------------------------------------- frame

bool TVivezUzProc::MakeConsistentBitmap(TIEPixelFormatSet allowed)
{
    // Every frame entry stops here without a working bitmap.
    if (!FIEBitmap)
        return false;
    if (FAttachedBitmap)
        FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, false);
    return CheckFormat(allowed);
}

namespace {

// Conversion candidates of each format, in the order they are tried.
const std::vector<TIEPixelFormat>& Candidates(TIEPixelFormat f)
{
    // Indexed by pixel-format ordinal; an ordinal at or past IEPixelFormatCount uses the empty
    // ienull row. Example: an ie24RGB image with allowed {ie8g, ie16g} reaches ie16g before ie8g
    // in its row, so it becomes ie16g.
    static const std::vector<TIEPixelFormat> table[IEPixelFormatCount] = {
        {},                                                  // ienull
        {ie8g, ie16g, ie32f, ie24RGB},                       // ie1g
        {ie24RGB, ieCMYK, ie48RGB, ieCIELab},                // ie8p
        {ie16g, ie32f, ie24RGB, ieCMYK, ie48RGB},            // ie8g
        {ie32f, ie8g, ie48RGB, ie24RGB, ieCMYK},             // ie16g
        {ieCMYK, ieCIELab, ie48RGB, ie8p, ie16g, ie8g},      // ie24RGB
        {ie16g, ie8g, ie24RGB, ie48RGB, ieCIELab},           // ie32f
        {ie24RGB, ie48RGB, ieCIELab, ie8g},                  // ieCMYK
        {ie24RGB, ieCMYK, ieCIELab, ie16g},                  // ie48RGB
        {ie24RGB, ieCMYK, ie48RGB, ie8g},                    // ieCIELab
    };
    return table[f < IEPixelFormatCount ? f : 0];
}

}  // namespace

bool TVivezUzProc::CheckFormat(TIEPixelFormatSet allowed)
{
    if (!FIEBitmap)
        return false;
    const TIEPixelFormat current = FIEBitmap->GetPixelFormat();
    // The empty set means any format, so nothing is converted.
    if (allowed.IsEmpty() || allowed.Contains(current))
        return true;
    if (!FAutoConvertFormat)
        return false;
    for (TIEPixelFormat f : Candidates(current))
        if (allowed.Contains(f)) {
            FIEBitmap->SetPixelFormat(f);
            return true;
        }
    // No candidate allowed: the allowed format with the highest ordinal, from ieCIELab down to
    // ienull, is taken.
    for (int f = ieCIELab; f >= ienull; --f)
        if (allowed.Contains(static_cast<TIEPixelFormat>(f))) {
            FIEBitmap->SetPixelFormat(static_cast<TIEPixelFormat>(f));
            return true;
        }
    return false;
}

bool TVivezUzProc::GetReSel(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const TPoint*& polygon,
                            int32_t& polygonCount, TIEMask*& mask)
{
    if (FIEBitmap && FAttachedBitmap)
        FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, false);
    // Every output is reset before any early return, so a false answer still gives the whole image
    // as the rectangle.
    polygon = nullptr;
    polygonCount = 0;
    mask = nullptr;
    x1 = y1 = 0;
    x2 = FIEBitmap ? FIEBitmap->GetWidth() : 0;
    y2 = FIEBitmap ? FIEBitmap->GetHeight() : 0;
    if (!FView || !FView->HasSelection())
        return false;
    // The mask is handed out before the Selected check, so it can be non-null even when the answer
    // is false.
    mask = FView->SelectionMask();
    if (!FView->Selected())
        return false;
    if (mask && !mask->IsEmpty()) {
        x1 = mask->X1;
        y1 = mask->Y1;
        // The mask's box is inclusive; adding 1 makes x2 and y2 exclusive. Example: X1 = 10, X2 =
        // 19 gives x1 = 10, x2 = 20.
        x2 = mask->X2 + 1;
        y2 = mask->Y2 + 1;
    }
    polygon = FView->GetPolySelArray();
    polygonCount = FView->GetPolySelCount();
    return true;
}

bool TVivezUzProc::NarrowToSelection(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, TIEBitmap*& work,
                                     TIEMask*& mask)
{
    const TPoint* polygon;
    int32_t count;
    // The true or false answer is not used; the mask alone decides between the whole image and a
    // box copy, and the method always returns true.
    GetReSel(x1, y1, x2, y2, polygon, count, mask);
    // Any box copy left from an earlier call is dropped here.
    FWorkCopy.reset();
    if (!mask || mask->IsEmpty()) {
        work = FIEBitmap;
        x1 = y1 = 0;
        // FIEBitmap must already be set; the Begin functions ensure this through
        // MakeConsistentBitmap.
        x2 = FIEBitmap->GetWidth();
        y2 = FIEBitmap->GetHeight();
        return true;
    }
    auto copy = std::make_unique<TIEBitmap>();
    // Example: a mask box X1 = 10, X2 = 19 gives w = 10.
    const int32_t w = mask->X2 - mask->X1 + 1, h = mask->Y2 - mask->Y1 + 1;
    copy->Allocate(w, h, FIEBitmap->GetPixelFormat());
    // A paletted box keeps the image's colours.
    for (int32_t i = 0; i < FIEBitmap->GetPaletteLen() && i < copy->GetPaletteLen(); ++i)
        copy->SetPalette(i, FIEBitmap->GetPalette(i));
    FIEBitmap->CopyRectTo(copy.get(), mask->X1, mask->Y1, 0, 0, w, h);
    FWorkCopy = std::move(copy);
    work = FWorkCopy.get();
    x1 = y1 = 0;
    x2 = w;
    y2 = h;
    return true;
}

bool TVivezUzProc::BeginImageProcessing(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2,
                                        int32_t& y2, const std::string& operationName, TIEBitmap*& work,
                                        TIEMask*& mask)
{
    // Nulled first so that a failure leaves the caller with neither a bitmap nor a mask.
    work = nullptr;
    mask = nullptr;
    // Before the format check, so the snapshot holds the unconverted image.
    if (FAutoUndo)
        SaveUndoCaptioned(operationName, ieuImage);
    if (!MakeConsistentBitmap(allowed))
        return false;
    return NarrowToSelection(x1, y1, x2, y2, work, mask);
}

void TVivezUzProc::EndImageProcessing(TIEBitmap* work, TIEMask* mask)
{
    // Only a box copy needs copying back; when work is FIEBitmap the operation already changed the
    // image in place.
    if (work && work == FWorkCopy.get() && mask && FIEBitmap) {
        mask->CopyIEBitmap(FIEBitmap, work, false, true, false);
        // The alpha channel is copied back only when the copy's is not all opaque, and the image's
        // is then marked not full.
        if (work->GetHasAlphaChannel() && !work->GetAlphaChannel()->Full) {
            TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
            mask->CopyIEBitmap(alpha, work->GetAlphaChannel(), false, true, false);
            alpha->Full = false;
        }
    }
    // The copy is freed before the refresh, so Update sees only the final image.
    FWorkCopy.reset();
    Update();
}

bool TVivezUzProc::BeginImageAnalysis(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2,
                                      int32_t& y2, TIEBitmap*& work, TIEMask*& mask)
{
    work = nullptr;
    mask = nullptr;
    // Same as BeginImageProcessing except that no undo snapshot is taken, since analysis does not
    // change the image.
    if (!MakeConsistentBitmap(allowed))
        return false;
    return NarrowToSelection(x1, y1, x2, y2, work, mask);
}

void TVivezUzProc::EndImageAnalysis(TIEBitmap* work)
{
    // Only a box copy is freed; no refresh follows, as the image did not change.
    if (work && work == FWorkCopy.get())
        FWorkCopy.reset();
}

bool TVivezUzProc::RunOperation(TIEPixelFormatSet allowed, const std::string& undoCaption, TIEProcScope scope,
                                const TIEProcOperation& operation)
{
    return RunOperation(allowed, undoCaption, scope, operation, true);
}

bool TVivezUzProc::RunOperation(TIEPixelFormatSet allowed, const std::string& undoCaption, TIEProcScope scope,
                                const TIEProcOperation& operation, bool finishWork)
{
    TIEProcArea area;
    TIEMask* mask = nullptr;
    // The selection scope goes through the full Begin/End pair; the image scopes edit the working
    // bitmap whole.
    if (scope == iepsSelection) {
        if (!BeginImageProcessing(allowed, area.X1, area.Y1, area.X2, area.Y2, undoCaption, area.Bitmap, mask))
            return false;
    } else {
        if (!FIEBitmap)
            return false;
        // As in BeginImageProcessing: the snapshot before the format check.
        if (FAutoUndo && scope == iepsImage)
            SaveUndoCaptioned(undoCaption, ieuImage);
        if (!MakeConsistentBitmap(allowed))
            return false;
        area = {FIEBitmap, 0, 0, FIEBitmap->GetWidth(), FIEBitmap->GetHeight()};
    }
    // The operation runs only after all checks passed, so a false return means it never ran and no
    // event fired.
    operation(area);
    if (scope == iepsSelection)
        EndImageProcessing(area.Bitmap, mask);
    else
        Update();
    if (finishWork)
        DoFinishWork();
    return true;
}

TProgressRec TVivezUzProc::ProgressRec()
{
    TProgressRec rec;
    rec.OnProgress = OnProgress;
    rec.Sender = this;
    return rec;
}

void TVivezUzProc::Update()
{
    // With a framework bitmap attached, the alpha channel is removed from the working bitmap
    // before the refresh.
    if (FAttachedBitmap && FIEBitmap)
        FIEBitmap->RemoveAlphaChannel();
    if (FView) {
        // The view recomputes first, then is told the image changed.
        FView->Update();
        FView->ImageChange();
    } else if (FAttachedBitmap) {
        FAttachedBitmap->SetModified(true);
    }
}

void TVivezUzProc::DoFinishWork()
{
    // Progress is reported as 100 before OnFinishWork, so listeners see completion first.
    if (OnProgress)
        OnProgress(this, 100);
    if (OnFinishWork)
        OnFinishWork(this);
}
