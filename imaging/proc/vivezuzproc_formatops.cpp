// TVivezUzProc: the pixel-format conversion operations. Each works on the
// whole image: undo snapshot, format check, the conversion, refresh, event.
#include <string>

#include "imaging/codecs/iequantizer.h"
#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_convert.h"

namespace {

// Black and white by the mean-level threshold or by ordered dither.
void ToBlackAndWhite(TIEBitmap* bitmap, TIEDitherMethod dither, TProgressRec& progress)
{
    if (dither == ieThreshold)
        _ConvertToBWThreshold(bitmap, -1, progress);
    else
        _ConvertToBWOrdered(bitmap, progress);
}

}  // namespace

void TVivezUzProc::ConvertTo(int32_t colours, TIEDitherMethod dither)
{
    if (!BeginWholeImageProcessing({ie24RGB}, "ConvertTo " + std::to_string(colours)))
        return;
    TProgressRec progress = ProgressRec();
    if (colours < 3) {
        ToBlackAndWhite(FIEBitmap, dither, progress);
    } else if (colours <= 1024) {
        _ConvertToEx(FIEBitmap, colours, nullptr, OnProgress, this);
    }
    Update();
    DoFinishWork();
}

void TVivezUzProc::ConvertToPalette(int32_t colours, TRGB* palette, TIEDitherMethod dither)
{
    if (colours == 0)
        return;
    if (!BeginWholeImageProcessing({ie24RGB}, "ConvertToPalette"))
        return;
    TProgressRec progress = ProgressRec();
    if (colours < 3) {
        ToBlackAndWhite(FIEBitmap, dither, progress);
        if (palette) {
            palette[0] = TRGB{0, 0, 0};
            palette[1] = TRGB{255, 255, 255};
        }
    } else if (colours <= 1024) {
        _ConvertToEx(FIEBitmap, colours, palette, OnProgress, this);
    }
    Update();
    DoFinishWork();
}

void TVivezUzProc::ConvertToBWOrdered()
{
    if (!BeginWholeImageProcessing({ie24RGB}, "ConvertToBWOrdered"))
        return;
    TProgressRec progress = ProgressRec();
    _ConvertToBWOrdered(FIEBitmap, progress);
    Update();
    DoFinishWork();
}

void TVivezUzProc::ConvertToBWThreshold(int32_t threshold)
{
    if (!BeginWholeImageProcessing({ie24RGB}, "ConvertToBWThreshold " + std::to_string(threshold)))
        return;
    TProgressRec progress = ProgressRec();
    _ConvertToBWThreshold(FIEBitmap, threshold, progress);
    Update();
    DoFinishWork();
}

void TVivezUzProc::ConvertToBW_FloydSteinberg()
{
    // The caption's spelling is the one stored and shown.
    if (!BeginWholeImageProcessing({ie24RGB}, "ConvertToBW_FloyedSteinberg"))
        return;
    _IEfsdither(FIEBitmap, OnProgress, this);
    Update();
    DoFinishWork();
}

void TVivezUzProc::ConvertTo24Bit()
{
    // Only a 1-bit image has anything to expand; converting another one to
    // 1 bit first, as the format check would, would destroy its colours.
    if (!MakeConsistentBitmap({}) || FIEBitmap->GetPixelFormat() != ie1g)
        return;
    if (!BeginWholeImageProcessing({ie1g}, "ConvertTo24Bit"))
        return;
    TIEBitmap copy;
    copy.Assign(FIEBitmap);
    TProgressRec progress = ProgressRec();
    _Conv1to24Ex(&copy, FIEBitmap, progress);
    Update();
    DoFinishWork();
}

void TVivezUzProc::CalcImagePalette(TRGB* palette, int32_t colours)
{
    if (!palette || colours <= 0 || !MakeConsistentBitmap({ie24RGB}))
        return;
    TIEQuantizer quantizer(FIEBitmap, palette, colours, -1, 0);
}
