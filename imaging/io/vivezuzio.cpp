/*
 * Connects image loading and saving to one image holder at a time: a view link, a caller's
 * TIEBitmap, a framework TBitmap, or an image control. FIEBitmap is always the bitmap worked on,
 * and FOwnsBitmap says whether this component deletes it. A framework bitmap is wrapped by an
 * owned TIEBitmap and also kept in FAttachedBitmap, so MakeConsistentBitmap can wrap it again
 * before each operation. A view registers a change callback (OnBitmapChange) that keeps both
 * pointers and the DPI in step. When a call comes from the async threads, view updates and events
 * reach the view's thread as posted messages or queued calls.
 */
#include "imaging/io/vivezuzio.h"

#include <QMetaObject>

#include "imaging/codecs/bmpfilt_pdf.h"
#include "imaging/codecs/bmpfilt_ps.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_ui.h"
#include "imaging/format/ietwain_params.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFileStream.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaWriter.h"
#include "platform/gui/ImageControl.h"
#include "platform/gui/Messages.h"

// Both parameter objects get this component as their owner.
TVivezUzIO::TVivezUzIO(QObject* AOwner)
    : TComponent(AOwner),
      FIEBitmap(new TIEBitmap()),
      FParams(std::make_unique<TIOParamsVals>(this)),
      FTWainParams(std::make_unique<TIETWainParams>(this))
{
}

TVivezUzIO::~TVivezUzIO()
{
    // Workers are waited for first, so none of them uses a device, file or bitmap that the later
    // steps close or free.
    WaitThreads(false);
    AcquireClose();
    CloseMediaFile();
    CloseAVIFile();
    // The view's callback is removed before anything is freed, so the view never calls back into a
    // half-destroyed component.
    UnregisterFromView();
    // An open document is finished; a failure cannot be reported here.
    try {
        ClosePSFile();
    } catch (...) {
    }
    try {
        ClosePDFFile();
    } catch (...) {
    }
    FWIAParams.reset();
    FParams.reset();
    FTWainParams.reset();
    // A bitmap borrowed from a view or a caller stays with its owner.
    if (FOwnsBitmap)
        delete FIEBitmap;
    FIEBitmap = nullptr;
}

// --- attachment ---------------------------------------------------------------

void TVivezUzIO::UnregisterFromView()
{
    // A handle of -1 means no callback is registered.
    if (FView && FBitmapChangeHandle >= 0)
        FView->RemoveBitmapChangeEvent(FBitmapChangeHandle);
    FBitmapChangeHandle = -1;
}

void TVivezUzIO::ReplaceOwnedBitmap(TIEBitmap* Bitmap, bool Owned)
{
    // The old bitmap is deleted only when it is owned and is not the one being installed, so
    // passing the current bitmap again keeps it alive.
    if (FOwnsBitmap && FIEBitmap != Bitmap)
        delete FIEBitmap;
    FIEBitmap = Bitmap;
    FOwnsBitmap = Owned;
}

void TVivezUzIO::SetAttachedVivezUz(TIEIOViewLink* View)
{
    // Any earlier view callback and image-control link are dropped before the new view is taken.
    UnregisterFromView();
    ForgetTImage();
    FView = View;
    // Detaching from a view leaves a new, empty, owned bitmap.
    if (!View) {
        FAttachedBitmap = nullptr;
        ReplaceOwnedBitmap(new TIEBitmap(), true);
        return;
    }
    TBitmap* fb = View->GetFBitmap();
    TIEBitmap* ieb = View->GetIEBitmap();
    // A view's own TIEBitmap is shared but not owned. Otherwise the view's framework bitmap, when
    // it has one, is wrapped in an owned bitmap and remembered in FAttachedBitmap for later
    // re-wrapping.
    if (ieb) {
        ReplaceOwnedBitmap(ieb, false);
        FAttachedBitmap = nullptr;
    } else {
        auto* wrapper = new TIEBitmap();
        if (fb)
            wrapper->EncapsulateTBitmap(fb, true);
        ReplaceOwnedBitmap(wrapper, true);
        FAttachedBitmap = fb;
    }
    // The handle is kept so that UnregisterFromView can remove exactly this callback.
    FBitmapChangeHandle =
        View->RegisterBitmapChangeEvent([this](TObject* Sender, bool Destroying) { OnBitmapChange(Sender, Destroying); });
}

void TVivezUzIO::SetAttachedIEBitmap(TIEBitmap* Bitmap)
{
    UnregisterFromView();
    // A null bitmap while a view or image control is attached keeps FView, FTImage and the current
    // bitmap as they are.
    if (!Bitmap && (FView || FTImage))
        return;
    if (Bitmap)
        ForgetTImage();
    // Without a view or control, a null bitmap leaves FIEBitmap null and not owned.
    SetIEBitmap(Bitmap);
    if (Bitmap)
        FView = nullptr;
}

void TVivezUzIO::SetIEBitmap(TIEBitmap* Bitmap)
{
    FAttachedBitmap = nullptr;
    ReplaceOwnedBitmap(Bitmap, false);
}

void TVivezUzIO::SetAttachedBitmap(TBitmap* Bitmap)
{
    UnregisterFromView();
    if (!Bitmap && (FView || FTImage))
        return;
    if (Bitmap)
        ForgetTImage();
    SetBitmap(Bitmap);
    if (Bitmap)
        FView = nullptr;
}

void TVivezUzIO::ForgetTImage()
{
    // The destroyed-signal link is cut as well, so a control destroyed later does not clear a
    // bitmap that no longer belongs to it.
    disconnect(FTImageGone);
    FTImage = nullptr;
}

void TVivezUzIO::SetTImage(TImage* Image)
{
    UnregisterFromView();
    // Pixels are freed on a null image only when a control was attached before.
    const bool hadImage = FTImage != nullptr;
    ForgetTImage();
    if (!Image) {
        // Only the control's pixels go: an attached view or bitmap keeps its image.
        if (hadImage) {
            FAttachedBitmap = nullptr;
            if (FIEBitmap)
                FIEBitmap->FreeImage(true);
        }
        return;
    }
    FTImage = Image;
    SetBitmap(Image->Picture()->Bitmap());
    // The control's bitmap dies with it: nothing of it may be touched then.
    FTImageGone = connect(Image, &QObject::destroyed, this, [this] {
        ForgetTImage();
        FAttachedBitmap = nullptr;
        if (FIEBitmap)
            FIEBitmap->FreeImage(true);
    });
    FView = nullptr;
}

void TVivezUzIO::SetBitmap(TBitmap* Bitmap)
{
    FAttachedBitmap = Bitmap;
    // Wrapping replaces the current bitmap's content: never a caller's image.
    // Nil leaves our own bitmap empty, holding nothing of the old one.
    if (!FIEBitmap || !FOwnsBitmap)
        ReplaceOwnedBitmap(new TIEBitmap(), true);
    FIEBitmap->EncapsulateTBitmap(Bitmap, true);
}

TBitmap* TVivezUzIO::GetBitmap()
{
    // A bitmap that lives in a framework bitmap reports that bitmap. Otherwise the attached one is
    // returned, which may be null.
    if (FIEBitmap && FIEBitmap->GetLocation() == ieTBitmap)
        return FIEBitmap->GetVclBitmap();
    return FAttachedBitmap;
}

void TVivezUzIO::OnBitmapChange(TObject* /*Sender*/, bool Destroying)
{
    // On destruction only an unowned bitmap is dropped, because it belonged to the view. An owned
    // wrapper stays.
    if (Destroying) {
        // The view's bitmap goes with it: the component must be attached
        // anew before its next operation, which finds no bitmap until then.
        FView = nullptr;
        FBitmapChangeHandle = -1;
        if (!FOwnsBitmap)
            FIEBitmap = nullptr;
        return;
    }
    if (!FView)
        return;
    FAttachedBitmap = FView->GetFBitmap();
    // An owned wrapper wraps the view's new framework bitmap again. An unowned bitmap switches to
    // the view's TIEBitmap when the view has one.
    if (FOwnsBitmap) {
        if (FAttachedBitmap)
            FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, true);
    } else if (TIEBitmap* ieb = FView->GetIEBitmap()) {
        FIEBitmap = ieb;
        FAttachedBitmap = nullptr;
    }
    // The view's resolution is copied into the parameters after every change.
    FParams->SetDpiX(FView->DPIX());
    FParams->SetDpiY(FView->DPIY());
}

// --- settings -----------------------------------------------------------------

bool TVivezUzIO::GetNativePixelFormat() const
{
    return FParams ? FParams->ISNATIVEPIXELFORMAT : false;
}

void TVivezUzIO::SetNativePixelFormat(bool Value)
{
    if (FParams)
        FParams->ISNATIVEPIXELFORMAT = Value;
}

TColor TVivezUzIO::GetReBackground() const
{
    // While a view is attached, the background is the view's, and it is changed only when
    // FBackgroundChangeAllowed is set.
    return FView ? FView->GetBackground() : FBackground;
}

void TVivezUzIO::SetReBackground(TColor Value)
{
    if (!FView)
        FBackground = Value;
    else if (FBackgroundChangeAllowed)
        FView->SetBackGround(Value);
}

void TVivezUzIO::SetDefaultDitherMethod(TIEDitherMethod Value)
{
    FDefaultDitherMethod = Value;
    // Only the current bitmap gets the method here; a bitmap installed later does not get it from
    // this call.
    if (FIEBitmap)
        FIEBitmap->DitherMethod = Value;
}

void TVivezUzIO::AssignParams(TObject* Source)
{
    // Another component gives its parameters; a parameter object is copied directly; any other
    // source is ignored.
    if (auto* io = dynamic_cast<TVivezUzIO*>(Source))
        FParams->Assign(io->FParams.get());
    else if (auto* p = dynamic_cast<TIOParamsVals*>(Source))
        FParams->Assign(p);
}

// --- the frame ----------------------------------------------------------------

bool TVivezUzIO::MakeConsistentBitmap(TIEPixelFormatSet Allowed)
{
    if (!FIEBitmap)
        return false;
    // The host may have changed the framework bitmap behind our back.
    if (FAttachedBitmap)
        FIEBitmap->EncapsulateTBitmap(FAttachedBitmap, false);
    // An empty set accepts any format. Otherwise the result is false when the bitmap's format is
    // not in the set.
    return Allowed.IsEmpty() || Allowed.Contains(FIEBitmap->GetPixelFormat());
}

bool TVivezUzIO::ViewTakesMessages()
{
    return FView && FView->TakesMessages();
}

void TVivezUzIO::Update()
{
    if (FAttachedBitmap && FIEBitmap)
        FIEBitmap->RemoveAlphaChannel();
    if (!FView) {
        // The framework bitmap's holder (an image control's picture) repaints.
        if (FAttachedBitmap)
            FAttachedBitmap->SetModified(true);
        return;
    }
    // On the view's own thread, the view is updated and told of the change at once.
    if (!IsInsideAsyncThreads()) {
        FView->Update();
        FView->ImageChange();
        return;
    }
    // A worker never touches the view: both steps run on the view's thread.
    if (ViewTakesMessages())
        PostMessage(FView->ViewObject(), IEM_UPDATE, 0, 0);
    // The view pointer is copied so the queued call does not read FView, which may change before
    // the call runs.
    TIEIOViewLink* view = FView;
    QMetaObject::invokeMethod(view->ViewObject(), [view] { view->ImageChange(); }, Qt::QueuedConnection);
}

void TVivezUzIO::DoIntProgress(TObject* Sender, int Percent)
{
    if (!OnProgress)
        return;
    // From a worker, the percentage travels as the message's first parameter. When the view takes
    // no messages, the handler runs directly, even on a worker.
    if (ViewTakesMessages() && IsInsideAsyncThreads())
        PostMessage(FView->ViewObject(), IEM_PROGRESS, Percent, 0);
    else
        OnProgress(Sender, Percent);
}

void TVivezUzIO::DoFinishWork()
{
    // 100 percent is reported even when no finish handler is set.
    DoIntProgress(this, 100);
    if (!OnFinishWork)
        return;
    if (ViewTakesMessages() && IsInsideAsyncThreads())
        PostMessage(FView->ViewObject(), IEM_FINISHWORK, 0, 0);
    else
        OnFinishWork(this);
}

TProgressRec TVivezUzIO::ProgressRec()
{
    TProgressRec r;
    r.OnProgress = [this](TObject* Sender, int Percent) { DoIntProgress(Sender, Percent); };
    r.Sender = this;
    // Through this pointer, raising FAborting stops a running operation. The record refers to this
    // component, so it must not outlive it.
    r.AbortFlag = &FAborting;
    return r;
}

void TVivezUzIO::CheckDPI()
{
    // Any value below 2, zero and negatives included, is replaced by the global default.
    if (FParams->DPIX < 2)
        FParams->SetDpiX(gDefaultDPIX);
    if (FParams->DPIY < 2)
        FParams->SetDpiY(gDefaultDPIY);
}

namespace {

// The square-pixel size; false when there is nothing to do. Writes the new
// size and resolution through the setters (IEAdjustDPI) or directly.
bool SquarePixelSize(TIEBitmap* Bitmap, TIOParamsVals& P, bool UseSetters)
{
    // The new size is computed from the parameters' WIDTH and HEIGHT; the bitmap's own size only
    // has to be at least one pixel.
    if (P.DPIX == P.DPIY || P.DPIX < 1 || P.DPIY < 1 || Bitmap->GetWidth() < 1 || Bitmap->GetHeight() < 1)
        return false;
    // At least one pixel: a very flat image at a coarse resolution would
    // otherwise shrink to nothing.
    if (P.HEIGHT < P.WIDTH) {
        // The shorter side grows or shrinks to the finer resolution. For example, 100x50 at DPIX
        // 300 and DPIY 150 gives h = 50 / 150 * 300 = 100, so the result is 100x100 at 300 DPI. A
        // height of 1 at DPIY 300 and DPIX 100 truncates to 0 and is raised to 1.
        const int32_t h = std::max<int32_t>(1, static_cast<int32_t>(Trunc(static_cast<double>(P.HEIGHT) / P.DPIY * P.DPIX)));
        if (UseSetters)
            P.SetDpiY(P.DPIX);
        else
            P.DPIY = P.DPIX;
        P.HEIGHT = h;
    } else {
        // With WIDTH 50, HEIGHT 100, DPIX 150 and DPIY 300, w = 50 / 150 * 300 = 100, and DPIX
        // becomes 300.
        const int32_t w = std::max<int32_t>(1, static_cast<int32_t>(Trunc(static_cast<double>(P.WIDTH) / P.DPIX * P.DPIY)));
        if (UseSetters)
            P.SetDpiX(P.DPIY);
        else
            P.DPIX = P.DPIY;
        P.WIDTH = w;
    }
    return true;
}

// Source into a new bitmap of Width x Height: filtered in 24 bits, or nearest
// pixel in the source's own format.
std::unique_ptr<TIEBitmap> StretchedCopy(TIEBitmap* Source, int32_t Width, int32_t Height, bool Filtered)
{
    auto target = std::make_unique<TIEBitmap>();
    if (Filtered) {
        target->Allocate(Width, Height, ie24RGB);
        // The filtered path converts the source itself to 24 bits, so the caller's bitmap changes
        // format.
        if (Source->GetPixelFormat() != ie24RGB)
            Source->ConvertToPixelFormat(ie24RGB);
        _ResampleEx(Source, target.get(), rfFastLinear);
    } else {
        target->Allocate(Width, Height, Source->GetPixelFormat());
        // The stretch does not carry the palette over.
        for (int32_t i = 0; i < Source->GetPaletteLen() && i < target->GetPaletteLen(); ++i)
            target->SetPalette(i, Source->GetPalette(i));
        _IEBmpStretchEx(Source, target.get());
    }
    return target;
}

} // namespace

void TVivezUzIO::AdjustDPI()
{
    if (!MakeConsistentBitmap({}))
        return;
    if (!SquarePixelSize(FIEBitmap, *FParams, false))
        return;
    // The alpha channel is copied first because Assign replaces the bitmap's content; the copy is
    // stretched back afterwards.
    std::unique_ptr<TIEBitmap> alpha;
    if (FIEBitmap->GetHasAlphaChannel()) {
        alpha = std::make_unique<TIEBitmap>();
        alpha->Assign(FIEBitmap->GetAlphaChannel());
    }
    std::unique_ptr<TIEBitmap> target = StretchedCopy(FIEBitmap, FParams->WIDTH, FParams->HEIGHT, FFilteredAdjustDPI);
    FIEBitmap->Assign(target.get());
    target.reset();
    if (alpha)
        _IEBmpStretchEx(alpha.get(), FIEBitmap->GetAlphaChannel());
}

TIEBitmap* IEAdjustDPI(TIEBitmap* Source, TIOParamsVals& Params, bool Filtered)
{
    // Source is returned unchanged when no scaling is needed. Otherwise the result is a new bitmap
    // the caller owns, and the parameters are updated through their setters.
    if (!Source || !SquarePixelSize(Source, Params, true))
        return Source;
    return StretchedCopy(Source, Params.WIDTH, Params.HEIGHT, Filtered).release();
}

TIEIODialogs& IEIODialogs()
{
    // One shared set of dialog hooks for the process, made on first use. Each hook may be empty.
    static TIEIODialogs dialogs;
    return dialogs;
}

bool TVivezUzIO::DoPreviews(TPreviewParams Pages)
{
    if (OnDoPreviews) {
        bool handled = false;
        // A handler that sets handled replaces the built-in dialog, and the result is then true.
        OnDoPreviews(this, handled);
        if (handled)
            return true;
    }
    if (!IEIODialogs().Previews || !MakeConsistentBitmap({}))
        return false;
    // The dialog encodes through a view that shares this image, and the
    // writers of some formats make their image 24-bit: convert it here, once,
    // where the caller sees it.
    const TIEPixelFormat format = FIEBitmap->GetPixelFormat();
    if (format != ie24RGB && format != ie1g)
        FIEBitmap->SetPixelFormat(ie24RGB);
    // Update runs after the dialog, whatever the dialog returns.
    const bool result = IEIODialogs().Previews(*this, Pages);
    Update();
    return result;
}

std::string TVivezUzIO::ExecuteOpenDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                          bool AlwaysAnimate, int32_t FilterIndex,
                                          const std::string& ExtendedFilters)
{
    auto& dialog = IEIODialogs().FileDialog;
    // Open and save share one hook and differ only in the flag. The result is "" when no hook is
    // set.
    return dialog ? dialog(*this, false, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters)
                  : std::string();
}

std::string TVivezUzIO::ExecuteSaveDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                          bool AlwaysAnimate, int32_t FilterIndex,
                                          const std::string& ExtendedFilters)
{
    auto& dialog = IEIODialogs().FileDialog;
    return dialog ? dialog(*this, true, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters)
                  : std::string();
}

bool TVivezUzIO::DoPrintPreviewDialog(TIEDialogType DialogType, const std::string& TaskName,
                                      bool PrintAnnotations, const std::string& Caption)
{
    // Each dialog starts from the printer's own defaults.
    if (ResetPrinterOnDialog)
        IEResetPrinter();
    // A single pixel (or nothing) is no image worth a page.
    if (!MakeConsistentBitmap({}) || !FIEBitmap || (FIEBitmap->GetWidth() <= 1 && FIEBitmap->GetHeight() <= 1))
        return false;
    auto& dialog = IEIODialogs().PrintPreview;
    return dialog ? dialog(*this, DialogType, TaskName, PrintAnnotations, Caption) : false;
}

// --- TIOParamsOwner -------------------------------------------------------------

bool TVivezUzIO::ParamsOwnerBitmapSize(int32_t& Width, int32_t& Height)
{
    // The size comes from the framework bitmap, so a bitmap held only as a TIEBitmap reports
    // false.
    TBitmap* b = GetBitmap();
    if (!b)
        return false;
    Width = b->Width();
    Height = b->Height();
    return true;
}

void TVivezUzIO::ParamsOwnerSetDPIX(int32_t Value)
{
    if (!FView)
        return;
    // DPI changes reach the view directly on its own thread and are queued from a worker. Without
    // a view nothing happens.
    if (!IsInsideAsyncThreads()) {
        FView->SetDPIX(Value);
        return;
    }
    TIEIOViewLink* view = FView;
    QMetaObject::invokeMethod(view->ViewObject(), [view, Value] { view->SetDPIX(Value); }, Qt::QueuedConnection);
}

void TVivezUzIO::ParamsOwnerSetDPIY(int32_t Value)
{
    if (!FView)
        return;
    if (!IsInsideAsyncThreads()) {
        FView->SetDPIY(Value);
        return;
    }
    TIEIOViewLink* view = FView;
    QMetaObject::invokeMethod(view->ViewObject(), [view, Value] { view->SetDPIY(Value); }, Qt::QueuedConnection);
}

// --- the view's seam ----------------------------------------------------------

bool IEViewIOInstalled = false;

void IEInstallViewIO()
{
    // Only sets the flag that tells other code a view I/O is installed.
    IEViewIOInstalled = true;
}
