// Acquisition into the multi-image view: every page of a TWAIN source or of
// an image-acquisition device is inserted at AcquirePosition, which advances
// by one with each page.
#include <QWidget>

#include "imaging/acquire/ieacquire.h"
#include "imaging/acquire/iewia.h"
#include "imaging/acquire/imscan.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_ui.h"
#include "imaging/format/ietwain_params.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemview.h"

TIETWainParams& TVivezUzMIO::TWainParams()
{
    if (!FTWainParams)
        FTWainParams = std::make_shared<TIETWainParams>(this);
    return *FTWainParams;
}

TIEWia* TVivezUzMIO::GetWIAParams()
{
    if (!FWIAParams)
        FWIAParams = std::make_shared<TIEWia>(this);
    return FWIAParams.get();
}

bool TVivezUzMIO::SelectAcquireSource(TIEAcquireApi Api)
{
    switch (Api) {
    case ieaTWain:
        return IEAcquireSelectTWainSource(TWainParams(), IEFindHandle(this));
    case ieaWIA:
        return GetWIAParams()->ConnectToUsingDialog();
    }
    return false;
}

bool TVivezUzMIO::Acquire(TIEAcquireApi Api)
{
    if (FAcquireSession)
        return true;
    bool result = false;
    try {
        SetAborting(false);
        // Pages go in starting at the view's insertion position, and TWMultiCallBack moves
        // AcquirePosition one past each page it stores.
        AcquirePosition = InsertionPos();
        // Both APIs deliver pages through this adapter, so a page is stored the same way whichever
        // source produced it.
        auto page = [this](TIEBitmap* B, TObject*& P) { TWMultiCallBack(B, P); };
        if (Api == ieaTWain) {
            TProgressRec progress = ProgressRec();
            TIOParamsVals scratch;
            QWidget* window = IEFindHandle(this);
            result = IETW_Acquire(nullptr, true, page, &TWainParams(), &scratch, &progress, TWainParams().Shared(),
                                  window, NativePixelFormat);
            // The window named here as the TWAIN parent gets keyboard focus back once the call
            // returns, whether or not it succeeded.
            if (window)
                window->setFocus();
        } else if (Api == ieaWIA) {
            TIEWia* wia = GetWIAParams();
            TIEBitmap scratch;
            // TargetBitmap points at a local bitmap, so it is cleared again both after the
            // transfer and in the catch below, before scratch goes out of scope.
            wia->TargetBitmap = &scratch;
            wia->MultiCallBack = page;
            // A flatbed-only device refuses these; the transfer goes on.
            wia->SetDeviceProperty(wia::WIA_DPS_DOCUMENT_HANDLING_SELECT, wia::FEEDER);
            wia->SetDeviceProperty(wia::WIA_DPS_PAGES, 0);
            result = wia->Transfer(nullptr, true);
            wia->TargetBitmap = nullptr;
        }
        Update();
    } catch (...) {
        // Any exception makes Acquire return false, and the WIA object is left with no
        // TargetBitmap pointing at the destroyed local.
        if (FWIAParams)
            FWIAParams->TargetBitmap = nullptr;
        return false;
    }
    return result;
}

bool TVivezUzMIO::AcquireOpen()
{
    // Only one session at a time, and it needs an attached view to insert pages into; either case
    // returns false without touching state.
    if (FAcquireSession || !FView)
        return false;
    AcquirePosition = InsertionPos();
    SetAborting(false);
    TWainParams().FreeResources();
    // The session writes through this record's raw pointer, so this component owns it for the
    // session's whole life; it is dropped when the open fails, on AcquireClose, or in
    // TWCloseCallBack.
    FSessionParams = std::make_shared<TIOParamsVals>();
    FAcquireSession = IETWAINAcquireOpen([this] { TWCloseCallBack(); },
                                         [this](TIEBitmap* B, TObject*& P) { TWMultiCallBack(B, P); },
                                         &TWainParams(), TWainParams().Shared(), FSessionParams.get(),
                                         FView, NativePixelFormat);
    if (!FAcquireSession)
        FSessionParams.reset();
    return FAcquireSession != nullptr;
}

void TVivezUzMIO::AcquireClose()
{
    if (!FAcquireSession)
        return;
    IETWAINAcquireClose(FAcquireSession);
    FAcquireSession = nullptr;
    FSessionParams.reset();
}

void TVivezUzMIO::TWCloseCallBack()
{
    FAcquireSession = nullptr;
    // The session may still be unwinding the call that closed it.
    std::shared_ptr<TIOParamsVals> done = std::move(FSessionParams);
    QMetaObject::invokeMethod(this, [done] {}, Qt::QueuedConnection);
}

void TVivezUzMIO::TWMultiCallBack(TIEBitmap* Bitmap, TObject*& IOParams)
{
    bool handled = false;
    // A handler that sets handled takes the page itself, and nothing is inserted or advanced.
    if (OnAcquireBitmap)
        OnAcquireBitmap(this, Bitmap, handled);
    if (handled || !FView || !Bitmap)
        return;
    // The view may have changed between pages; e.g. position 7 with only 5 images becomes 5, an
    // append.
    AcquirePosition = std::clamp(AcquirePosition, 0, FView->GetImageCount());
    const int32_t p = AcquirePosition;
    FView->InsertImageEx(p);
    TIOParamsVals& rec = Params(p);
    // The caller gets the new image's own parameter record through IOParams and can fill it for
    // this page.
    IOParams = &rec;
    if (AutoAdjustDPI) {
        std::unique_ptr<TIEBitmap> adjusted;
        // IEAdjustDPI can return Bitmap itself or a new bitmap; only a new one is owned by
        // adjusted and freed after the view has stored it.
        TIEBitmap* stored = IEAdjustDPI(Bitmap, rec, FilteredAdjustDPI);
        if (stored != Bitmap)
            adjusted.reset(stored);
        FView->SetIEBitmapEx(p, stored);
    } else {
        FView->SetIEBitmapEx(p, Bitmap);
    }
    FView->SetImageDelayTime(p, 100);
    ++AcquirePosition;
}
