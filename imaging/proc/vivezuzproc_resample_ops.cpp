// TVivezUzProc: resampling of the whole image (no selection).
#include <algorithm>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/proc/vivezuzproc.h"

namespace {

int32_t FitSize(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, 1, INT32_MAX));
}

}  // namespace

// Not run through RunOperation: the result lands in `dest`, so the image is
// not refreshed, and both sizes negative stop after the undo entry with no
// event.
void TVivezUzProc::ResampleTo(TIEBitmap* dest, int32_t newWidth, int32_t newHeight, TResampleFilter filter)
{
    if (!dest || !MakeConsistentBitmap({}))
        return;
    TIEBitmap* work = FIEBitmap;
    const int32_t W = work->GetWidth(), H = work->GetHeight();
    if (W == 0 || H == 0)
        return;
    if (FAutoUndo)
        SaveUndoCaptioned("Resample " + std::to_string(newWidth) + "," + std::to_string(newHeight), ieuImage);
    if (newWidth < 0 && newHeight < 0)
        return;
    // -1 keeps the aspect ratio from the other argument as given, 0 keeps
    // the current size; products in 64 bits.
    const int32_t width = FitSize(newWidth == -1  ? int64_t(W) * newHeight / H
                                  : newWidth == 0 ? int64_t(W)
                                                  : std::abs(int64_t(newWidth)));
    const int32_t height = FitSize(newHeight == -1  ? int64_t(H) * width / W
                                   : newHeight == 0 ? int64_t(H)
                                                    : std::abs(int64_t(newHeight)));
    if (dest == work) {
        // Into the working bitmap itself: through a copy of the source.
        TIEBitmap source;
        source.Assign(work);
        dest->Allocate(width, height, source.GetPixelFormat());
        _IEResampleIEBitmap(&source, dest, filter, OnProgress, this);
    } else {
        dest->Allocate(width, height, work->GetPixelFormat());
        _IEResampleIEBitmap(work, dest, filter, OnProgress, this);
    }
    DoFinishWork();
}

void TVivezUzProc::Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filter)
{
    if (!FIEBitmap || FIEBitmap->GetWidth() == 0 || FIEBitmap->GetHeight() == 0)
        return;
    TIEBitmap result;
    ResampleTo(&result, newWidth, newHeight, filter);
    // Nothing was made (both sizes negative, or no consistent bitmap): the
    // image stays as it is.
    if (result.GetWidth() == 0 || result.GetHeight() == 0 || !FIEBitmap)
        return;
    FIEBitmap->Assign(&result);
    Update();
    DoFinishWork();
}
