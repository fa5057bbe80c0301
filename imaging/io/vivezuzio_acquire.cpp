// Acquisition glue of the input/output component: choosing the source, one
// image into the current bitmap through TWAIN or the image-acquisition
// interface, the modeless TWAIN acquisition and its page and close
// callbacks.
#include <QWidget>

#include "imaging/acquire/ieacquire.h"
#include "imaging/acquire/iewia.h"
#include "imaging/acquire/imscan.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_ui.h"
#include "imaging/format/ietwain_params.h"
#include "imaging/io/vivezuzio.h"

// Opens the chosen interface's source-selection dialog; TWAIN's is parented to the window found
// for this component, and an Api value other than the two handled ones returns false with no
// dialog.
bool TVivezUzIO::SelectAcquireSource(TIEAcquireApi Api)
{
    switch (Api) {
    case ieaTWain:
        return IEAcquireSelectTWainSource(TWainParams(), IEFindHandle(this));
    case ieaWIA:
        return GetWIAParams()->ConnectToUsingDialog();
    }
    return false;
}

bool TVivezUzIO::Acquire(TIEAcquireApi Api)
{
    // While a modeless session from AcquireOpen is open, a one-shot acquisition acquires nothing
    // and still reports true.
    if (FAcquireSession)
        return true;
    // The asynchronous mode is not taken: the device dialogs are widgets,
    // which only the GUI thread may show.
    SetAborting(false);
    bool result = false;
    try {
        TProgressRec progress = ProgressRec();
        // If the current bitmap cannot be prepared, the work is finished and false returned before
        // any device is touched.
        if (!MakeConsistentBitmap({})) {
            DoFinishWork();
            return false;
        }
        if (Api == ieaTWain) {
            // Cleared first so that after the call the code and text describe only this
            // acquisition.
            TWainParams().LastReturnCode = 0;
            TWainParams().LastReturnText.clear();
            QWidget* window = IEFindHandle(this);
            if (IETW_Acquire(IEBitmap(), false, {}, &TWainParams(), &Params(), &progress, TWainParams().Shared(),
                             window, GetNativePixelFormat())) {
                result = true;
                // DPI is adjusted and passed to the attached view only when TWAIN reported
                // success.
                if (AutoAdjustDPI())
                    AdjustDPI();
                if (AttachedVivezUz()) {
                    AttachedVivezUz()->SetDPIX(Params().DPIX);
                    AttachedVivezUz()->SetDPIY(Params().DPIY);
                }
            }
            // Focus goes back to the window after the device's dialog, whether or not the
            // acquisition succeeded.
            if (window)
                window->setFocus();
        } else if (Api == ieaWIA) {
            TIEWia* wia = GetWIAParams();
            // The WIA object writes into the current bitmap through TargetBitmap; it is cleared
            // afterwards, and also in the catch, so the object keeps no pointer to the bitmap once
            // the call ends.
            wia->TargetBitmap = IEBitmap();
            result = wia->Transfer(nullptr, false);
            wia->TargetBitmap = nullptr;
        }
        Update();
    } catch (...) {
        result = false;
        if (FWIAParams)
            FWIAParams->TargetBitmap = nullptr;
    }
    DoFinishWork();
    return result;
}

bool TVivezUzIO::AcquireOpen()
{
    // Only one session at a time, and an attached view is needed because its view object parents
    // the device's window.
    if (FAcquireSession || !AttachedVivezUz())
        return false;
    SetAborting(false);
    TWainParams().FreeResources();
    TWainParams().LastReturnCode = 0;
    TWainParams().LastReturnText.clear();
    // Each acquired page goes to TWMultiCallBack; the end of the session goes to TWCloseCallBack,
    // which clears FAcquireSession so a later AcquireOpen can start again.
    FAcquireSession = IETWAINAcquireOpen([this] { TWCloseCallBack(); },
                                         [this](TIEBitmap* B, TObject*& P) { TWMultiCallBack(B, P); },
                                         &TWainParams(), TWainParams().Shared(), &Params(),
                                         qobject_cast<QWidget*>(AttachedVivezUz()->ViewObject()),
                                         GetNativePixelFormat());
    return FAcquireSession != nullptr;
}

void TVivezUzIO::AcquireClose()
{
    if (!FAcquireSession)
        return;
    void* session = FAcquireSession;
    IETWAINAcquireClose(session);
    // Cleared after the close call, so the component counts as having no session from here on.
    FAcquireSession = nullptr;
}

void TVivezUzIO::TWMultiCallBack(TIEBitmap* Bitmap, TObject*& IOParams)
{
    if (!MakeConsistentBitmap({}))
        return;
    bool handled = false;
    // A handler that sets Handled takes the page itself, and the current bitmap and parameters
    // stay as they were.
    DoAcquireBitmap(Bitmap, handled);
    if (handled)
        return;
    // Otherwise the out-parameter is pointed at this component's parameters, and the page is
    // copied into the current bitmap.
    IOParams = &Params();
    IEBitmap()->Assign(Bitmap);
    if (AutoAdjustDPI())
        AdjustDPI();
    Update();
}

void TVivezUzIO::TWCloseCallBack()
{
    FAcquireSession = nullptr;
}

void TVivezUzIO::DoAcquireBitmap(TIEBitmap* Bitmap, bool& Handled)
{
    if (OnAcquireBitmap)
        OnAcquireBitmap(this, Bitmap, Handled);
}

TIEWia* TVivezUzIO::GetWIAParams()
{
    // Created on first use only; its progress reports go through WiaOnProgress, and it reads and
    // writes this component's parameters.
    if (!FWIAParams) {
        FWIAParams = std::make_shared<TIEWia>(this);
        FWIAParams->OnProgress = [this](int32_t Percent) { return WiaOnProgress(Percent); };
        FWIAParams->OwnerParams = [this] { return &Params(); };
    }
    return FWIAParams.get();
}

bool TVivezUzIO::WiaOnProgress(int32_t Percent)
{
    DoIntProgress(this, Percent);
    // Returns true while no abort has been requested, and false once one has.
    return !Aborting();
}
