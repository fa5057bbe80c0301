// Image content, attached components, library messages and the navigator.
#include <algorithm>

#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/ieds_link.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Messages.h"

// ---------------------------------------------------------------- content

void TVivezUzView::Assign(TObject* Source)
{
    // A null source empties the view: Clear fills the bitmap with the background colour and drops
    // its alpha channel, without changing the image size.
    if (!Source) {
        Clear();
        return;
    }
    // Another view passes on its pixels (unless it is this view, or either side has no bitmap),
    // its background and both DPI values, and then OnImageChange fires.
    if (auto* view = dynamic_cast<TVivezUzView*>(Source)) {
        if (view != this && view->GetIEBitmap() && FIEBitmap)
            FIEBitmap->Assign(view->GetIEBitmap());
        TIEView::SetBackGround(view->Background());
        SetDPI(view->DPIX(), view->DPIY());
        Update();
        ImageChange();
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        if (!FIEBitmap)
            return;
        // Framework bitmaps other than 1-bit and 24-bit come out as 24-bit RGB, so after this
        // branch the image is always ie1g or ie24RGB.
        FIEBitmap->CopyFromTBitmap(bitmap);
        if (FIEBitmap->GetPixelFormat() != ie1g && FIEBitmap->GetPixelFormat() != ie24RGB) {
            // Held in a framework bitmap, the framework bitmap converts its
            // own pixels; the image then follows it.
            if (FIEBitmap->GetLocation() == ieTBitmap && FIEBitmap->GetVclBitmap()) {
                FIEBitmap->GetVclBitmap()->SetPixelFormat(pf24bit);
                FIEBitmap->UpdateFromTBitmap();
            } else {
                FIEBitmap->ConvertToPixelFormat(ie24RGB);
            }
        }
        Update();
        ImageChange();
    }
}

void TVivezUzView::Clear()
{
    if (FIEBitmap)
        FIEBitmap->Fill(ColorToRGB(FBackground));
    RemoveAlphaChannel(false);
    Update();
}

void TVivezUzView::Blank()
{
    // The transition is stopped before the bitmap shrinks to 1x1. A bitmap with no format yet
    // (ienull) gets ie24RGB; any other format is kept.
    AbortTransition();
    if (FIEBitmap) {
        const TIEPixelFormat f = FIEBitmap->GetPixelFormat() == ienull ? ie24RGB : FIEBitmap->GetPixelFormat();
        FIEBitmap->Allocate(1, 1, f);
    }
    Clear();
}

void TVivezUzView::ImageChange()
{
    if (OnImageChange)
        OnImageChange(this);
}

void TVivezUzView::SetExternalBitmap(TIEBitmap* ABitmap)
{
    TIELayer* layer = FCurrentLayer;
    // Attaching the bitmap the layer already holds does nothing, so its data is not deleted.
    if (!layer || (ABitmap && ABitmap == layer->Bitmap))
        return;
    // Only a bitmap the layer owns is deleted, together with its framework bitmap. An external
    // bitmap stays with the caller.
    if (layer->OwnsBitmap) {
        delete layer->Bitmap;
        layer->OwnedVclBitmap.reset();
    }
    layer->Bitmap = nullptr;
    // Detaching (null) gives the layer a new empty bitmap that it owns. FBitmap is set only when
    // the new bitmap lives in a framework bitmap.
    if (!ABitmap) {
        layer->Bitmap = new TIEBitmap();
        layer->OwnsBitmap = true;
        FIEBitmap = layer->Bitmap;
        FBitmap = nullptr;
    } else {
        layer->Bitmap = ABitmap;
        layer->OwnsBitmap = false;
        FIEBitmap = ABitmap;
        FBitmap = ABitmap->GetLocation() == ieTBitmap ? ABitmap->GetVclBitmap() : nullptr;
    }
    // Attached components must let go of the old bitmap in both cases: the
    // caller may free it as soon as this returns.
    CallBitmapChangeEvents();
    Update();
}

void TVivezUzView::SetLegacyBitmap(bool Value)
{
    // Nothing changes when the mode already matches, or when there is no bitmap or layer.
    if (Value == FLegacyBitmap || !FIEBitmap || !FCurrentLayer)
        return;
    if (!Value) {
        // The pixels leave the framework bitmap, which then goes.
        FIEBitmap->SetLocation(ieFile);
        if (FCurrentLayer->OwnsBitmap)
            FCurrentLayer->OwnedVclBitmap.reset();
        FBitmap = nullptr;
    } else {
        // The TIEBitmap keeps the framework bitmap it moves into for as long
        // as it lives; the view only shows it.
        FIEBitmap->SetLocation(ieTBitmap);
        FBitmap = FIEBitmap->GetVclBitmap();
    }
    FLegacyBitmap = Value;
    CallBitmapChangeEvents();
    Update();
}

TIEBitmap* TVivezUzView::GetAlphaChannel()
{
    return FIEBitmap ? FIEBitmap->GetAlphaChannel() : nullptr;
}

bool TVivezUzView::GetHasAlphaChannel()
{
    return FIEBitmap && FIEBitmap->GetHasAlphaChannel();
}

void TVivezUzView::RemoveAlphaChannel(bool Merge)
{
    if (!FIEBitmap)
        return;
    if (Merge && FIEBitmap->GetPixelFormat() == ie24RGB && FIEBitmap->GetHasAlphaChannel()) {
        TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
        const TColor bg = ColorToRGB(FBackground);
        // ColorToRGB gives red in the low byte, then green, then blue.
        const int32_t bgR = bg & 0xFF, bgG = (bg >> 8) & 0xFF, bgB = (bg >> 16) & 0xFF;
        // bg + (c - bg) x alpha / 256, rounded down (an arithmetic shift).
        auto blend = [](int32_t c, int32_t b, int32_t a) {
            // Worked example: c=200, b=0, a=128 gives (200*131072)>>18 = 100, half way to the
            // background; a=0 gives the background itself.
            return static_cast<uint8_t>(b + (((c - b) * (a * 1024)) >> 18));
        };
        // Only the area covered by both bitmaps is blended. In every case the alpha channel is
        // removed at the end.
        const int32_t w = std::min(FIEBitmap->GetWidth(), alpha->GetWidth());
        const int32_t h = std::min(FIEBitmap->GetHeight(), alpha->GetHeight());
        for (int32_t y = 0; y < h; ++y) {
            auto* px = static_cast<TRGB*>(FIEBitmap->GetScanLine(y));
            const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x) {
                px[x].r = blend(px[x].r, bgR, a[x]);
                px[x].g = blend(px[x].g, bgG, a[x]);
                px[x].b = blend(px[x].b, bgB, a[x]);
            }
        }
    }
    FIEBitmap->RemoveAlphaChannel();
}

void TVivezUzView::ChangeResolution(int32_t DPI, TResampleFilter Filter)
{
    // A zero DPI would divide by zero, so the call returns and nothing changes.
    if (FDPIX == 0 || FDPIY == 0 || DPI <= 0 || !FIEBitmap)
        return;
    const int32_t oldDPIY = FDPIY;
    {
        // A temporary component of its own: the view's undo store stays as it is.
        TVivezUzProc proc;
        proc.SetAttachedIEBitmap(FIEBitmap);
        proc.SetAutoUndo(false);
        proc.OnProgress = FOnProgress;
        proc.OnFinishWork = FOnFinishWork;
        // Height scales by DPI/DPIY. Example: 1000 rows at 100 DPI going to 300 DPI gives
        // Round32(1000/100*300) = 3000 rows.
        proc.Resample(-1, Round32(FIEBitmap->GetHeight() / static_cast<double>(FDPIY) * DPI), Filter);
    }
    SetDPIY(DPI);
    // DPIX keeps its ratio to DPIY: 100/100*300 gives 300. oldDPIY is used because SetDPIY has
    // already changed FDPIY.
    SetDPIX(Round32(FDPIX / static_cast<double>(oldDPIY) * DPI));
    CallBitmapChangeEvents();
    Update();
}

// ---------------------------------------------------- attached components

TVivezUzProc* TVivezUzView::GetVivezUzProc()
{
    // The processor is created on first use, owned by this view, and given the current progress
    // and finish handlers.
    if (!FProc) {
        FProc = new TVivezUzProc(this);
        FProc->SetAttachedVivezUz(this);
        PassEventsOn();
    }
    return FProc;
}

TVivezUzIO* TVivezUzView::GetVivezUzIO()
{
    // Without IEViewIOInstalled no IO component is ever made; this returns null and WriteTIFFPage
    // returns false.
    if (!FIO && IEViewIOInstalled) {
        FIO = new TVivezUzIO(this);
        FIO->SetAttachedVivezUz(this);
        PassEventsOn();
    }
    return FIO;
}

bool TVivezUzView::WriteTIFFPage(TStream& Stream)
{
    TVivezUzIO* io = GetVivezUzIO();
    return io && io->WriteTIFFPage(Stream);
}

void TVivezUzView::SetOnProgress(TIEProgressEvent Event)
{
    FOnProgress = std::move(Event);
    PassEventsOn();
}

void TVivezUzView::SetOnFinishWork(TNotifyEvent Event)
{
    FOnFinishWork = std::move(Event);
    PassEventsOn();
}

// The components hold copies of the handlers, so each setter and each lazy creation must call
// this, or a component keeps an old handler.
void TVivezUzView::PassEventsOn()
{
    if (FProc) {
        FProc->OnProgress = FOnProgress;
        FProc->OnFinishWork = FOnFinishWork;
    }
    if (FIO) {
        FIO->OnProgress = FOnProgress;
        FIO->OnFinishWork = FOnFinishWork;
    }
}

// ------------------------------------------------------- library messages

void TVivezUzView::DoMessage(int Msg, intptr_t WParam, intptr_t LParam)
{
    // Messages not listed here are ignored.
    switch (Msg) {
    case IEM_UPDATE: IEMUpdate(); break;
    case IEM_DSHOWNEWFRAME: DShowNewFrame(LParam); break;
    case IEM_DSHOWEVENT: DShowEvent(LParam); break;
    case IEM_PROGRESS: IEMProgress(static_cast<int32_t>(WParam)); break;
    case IEM_FINISHWORK: IEMFinishWork(); break;
    default: break;
    }
}

void TVivezUzView::IEMUpdate()
{
    Update();
}

void TVivezUzView::IEMProgress(int32_t Percent)
{
    if (FOnProgress)
        FOnProgress(this, Percent);
}

void TVivezUzView::IEMFinishWork()
{
    if (FOnFinishWork)
        FOnFinishWork(this);
}

bool TVivezUzView::GrabberReady(intptr_t LParam)
{
    // The handle names the grabber; one freed since it posted is not found.
    TIEDirectShowLink* ds = LParam ? TIEDirectShowLink::FromHandle(LParam) : nullptr;
    // A zero handle, or one that no longer finds a grabber, yields false, so no event fires.
    return ds && ds->GetGraphCreated();
}

void TVivezUzView::DShowNewFrame(intptr_t LParam)
{
    if (GrabberReady(LParam) && OnDShowNewFrame)
        OnDShowNewFrame(this);
}

void TVivezUzView::DShowEvent(intptr_t LParam)
{
    if (GrabberReady(LParam) && OnDShowEvent)
        OnDShowEvent(this);
}

// -------------------------------------------------------------- navigator

void TVivezUzView::SetNavigator(TVivezUzView* View)
{
    if (FNavigator) {
        // The old navigator is cut loose first: its destroyed connection, its selection handler
        // and its shared bitmap. It then gets an empty bitmap of its own and stops pointing at
        // this view's pixels.
        disconnect(FNavigatorGone);
        TVivezUzView* old = FNavigator;
        // FNavigator is cleared before the old view is reset, so selection changes during the
        // reset pass the early return in NavigatorSelectionChanging.
        FNavigator = nullptr;
        old->OnSelectionChanging = nullptr;
        old->SetExternalBitmap(nullptr);
    }
    // With no view, or with this view itself, the call ends with no navigator.
    if (!View || View == this)
        return;
    FNavigator = View;
    View->SetAutoFit(true);
    View->SetMouseInteract(IEMouseBit(miSelect));
    View->SetSelectionBase(iesbBitmap);
    View->SetSelectionOptions(IESelOpt(iesoMoveable) | IESelOpt(iesoCanScroll));
    View->SetExternalBitmap(FIEBitmap);
    View->OnSelectionChanging = [this](TObject* Sender) { NavigatorSelectionChanging(Sender); };
    // If the navigator is destroyed, the pointer is cleared, so later calls skip it instead of
    // touching freed memory.
    FNavigatorGone = connect(View, &QObject::destroyed, this, [this] { FNavigator = nullptr; });
    SetNavigatorRect();
}

void TVivezUzView::SyncNavigatorBitmap()
{
    // The pointers are compared first, so an unchanged bitmap does not trigger a second round of
    // bitmap-change events in the navigator.
    if (FNavigator && FNavigator->GetIEBitmap() != FIEBitmap)
        FNavigator->SetExternalBitmap(FIEBitmap);
}

void TVivezUzView::CallBitmapChangeEvents()
{
    SyncNavigatorBitmap();
    TIEView::CallBitmapChangeEvents();
}

void TVivezUzView::SetNavigatorRect()
{
    // FInNavigator stops the loop: Select below fires the navigator's OnSelectionChanging, and
    // that handler returns at once while the flag is set.
    if (FInNavigator || !FNavigator)
        return;
    SyncNavigatorBitmap();
    FInNavigator = true;
    Paint();
    // The visible screen area, from offset to offset plus extent, becomes a bitmap rectangle that
    // is shown as the navigator's selection.
    const int32_t x1 = XScr2Bmp(FOffX);
    const int32_t y1 = YScr2Bmp(FOffY);
    const int32_t x2 = XScr2Bmp(FOffX + FExtW);
    const int32_t y2 = YScr2Bmp(FOffY + FExtH);
    FNavigator->SelectionAbsWidth = x2 - x1;
    FNavigator->SelectionAbsHeight = y2 - y1;
    // Aspect ratio 0 lets the box take the shape of the view area.
    FNavigator->SetSelectionAspectRatio(0);
    FNavigator->Select(x1, y1, x2, y2, iespReplace);
    FInNavigator = false;
}

void TVivezUzView::NavigatorSelectionChanging(TObject*)
{
    if (FInNavigator || !FNavigator)
        return;
    FInNavigator = true;
    // The selection's corner in bitmap pixels times zoom/100 gives the scroll position. Example:
    // SelX1 50 at zoom 200 scrolls to 100.
    SetViewXY(Round32(FNavigator->GetSelX1() * FZoomX / 100.0), Round32(FNavigator->GetSelY1() * FZoomX / 100.0));
    FInNavigator = false;
}
