// TVivezUzProc::DoPreviews: the frame around the preview dialog, which
// itself lives in imaging/dialogs and comes in through IEProcDialogs().
#include <algorithm>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc.h"

TIEProcDialogs& IEProcDialogs()
{
    static TIEProcDialogs dialogs;
    return dialogs;
}

bool TVivezUzProc::DoPreviews(TPreviewEffects effects)
{
    struct TFinish {
        TVivezUzProc* Proc;
        ~TFinish() { Proc->DoFinishWork(); }
    } finish{this};
    if (!IEProcDialogs().Previews || !MakeConsistentBitmap({}))
        return false;
    if (FIEBitmap->GetWidth() < 2 && FIEBitmap->GetHeight() < 2)
        return false;
    // The result comes back in 24 bits: an image that may not be converted
    // could not take it, so the dialog is not offered.
    if (FIEBitmap->GetPixelFormat() != ie24RGB && !FAutoConvertFormat)
        return false;
    int32_t x1, y1, x2, y2, polygonCount;
    const TPoint* polygon;
    TIEMask* mask;
    GetReSel(x1, y1, x2, y2, polygon, polygonCount, mask);
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, FIEBitmap->GetWidth()), y2 = std::min(y2, FIEBitmap->GetHeight());
    if (x2 <= x1 || y2 <= y1)
        return false;

    TIEBitmap source;
    source.SetLocation(ieMemory);
    source.Allocate(x2 - x1, y2 - y1, FIEBitmap->GetPixelFormat());
    FIEBitmap->CopyRectTo(&source, x1, y1, 0, 0, x2 - x1, y2 - y1);
    if (FIEBitmap->GetHasAlphaChannel()) {
        FIEBitmap->GetAlphaChannel()->CopyRectTo(source.GetAlphaChannel(), x1, y1, 0, 0, x2 - x1, y2 - y1);
        source.GetAlphaChannel()->Full = FIEBitmap->GetAlphaChannel()->Full;
    }
    source.SetPixelFormat(ie24RGB);

    std::string caption;
    if (!IEProcDialogs().Previews(*this, effects, source, caption))
        return false;
    return ApplyPreviewResult(source, caption, x1, y1, x2, y2, mask);
}

bool TVivezUzProc::ApplyPreviewResult(TIEBitmap& result, const std::string& caption, int32_t x1, int32_t y1,
                                      int32_t x2, int32_t y2, TIEMask* mask)
{
    if (FAutoUndo)
        SaveUndoCaptioned(caption, ieuImage);
    if (!MakeConsistentBitmap({ie24RGB})) {
        // Nothing applied: nothing to undo.
        if (FAutoUndo)
            ClearUndo();
        return false;
    }
    // A selection that reaches every edge is the whole image (its exclusive
    // right and bottom equal the size).
    const bool whole = !mask || mask->IsEmpty() ||
                       (x1 <= 0 && y1 <= 0 && x2 >= FIEBitmap->GetWidth() && y2 >= FIEBitmap->GetHeight());
    if (whole) {
        FIEBitmap->Allocate(result.GetWidth(), result.GetHeight(), ie24RGB);
        result.CopyRectTo(FIEBitmap, 0, 0, 0, 0, result.GetWidth(), result.GetHeight());
        if (result.GetHasAlphaChannel()) {
            TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
            result.GetAlphaChannel()->CopyRectTo(alpha, 0, 0, 0, 0, result.GetWidth(), result.GetHeight());
            alpha->Full = result.GetAlphaChannel()->Full;
        } else if (FIEBitmap->GetHasAlphaChannel()) {
            FIEBitmap->RemoveAlphaChannel();
        }
    } else {
        // Box-relative through the mask. A page that changed the size
        // (Rotate) leaves a result that no longer matches the box: only the
        // part both cover is copied (the mask skips what lies outside).
        mask->CopyIEBitmap(FIEBitmap, &result, false, true, false);
        if (result.GetHasAlphaChannel() && !result.GetAlphaChannel()->Full) {
            TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
            mask->CopyIEBitmap(alpha, result.GetAlphaChannel(), false, true, false);
            alpha->Full = false;
        }
    }
    Update();
    return true;
}
