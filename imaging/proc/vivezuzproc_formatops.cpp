// TVivezUzProc: the pixel-format conversion operations. Each works on the
// whole image: undo snapshot, format check, the conversion, refresh, event.
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "imaging/proc/vivezuzproc.h"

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
    RunOperation({ie24RGB}, "ConvertTo " + std::to_string(colours), iepsImage, [&](const TIEProcArea& area) {
        TProgressRec progress = ProgressRec();
        if (colours < 3)
            ToBlackAndWhite(area.Bitmap, dither, progress);
        else if (colours <= 1024)
            _ConvertToEx(area.Bitmap, colours, nullptr, OnProgress, this);
    });
}

void TVivezUzProc::ConvertToPalette(int32_t colours, TRGB* palette, TIEDitherMethod dither)
{
    if (colours == 0)
        return;
    RunOperation({ie24RGB}, "ConvertToPalette", iepsImage, [&](const TIEProcArea& area) {
        TProgressRec progress = ProgressRec();
        if (colours < 3) {
            ToBlackAndWhite(area.Bitmap, dither, progress);
            if (palette) {
                palette[0] = TRGB{0, 0, 0};
                palette[1] = TRGB{255, 255, 255};
            }
        } else if (colours <= 1024) {
            _ConvertToEx(area.Bitmap, colours, palette, OnProgress, this);
        }
    });
}

void TVivezUzProc::ConvertToBWOrdered()
{
    RunOperation({ie24RGB}, "ConvertToBWOrdered", iepsImage, [&](const TIEProcArea& area) {
        TProgressRec progress = ProgressRec();
        _ConvertToBWOrdered(area.Bitmap, progress);
    });
}

void TVivezUzProc::ConvertToBWThreshold(int32_t threshold)
{
    RunOperation({ie24RGB}, "ConvertToBWThreshold " + std::to_string(threshold), iepsImage,
                 [&](const TIEProcArea& area) {
                     TProgressRec progress = ProgressRec();
                     _ConvertToBWThreshold(area.Bitmap, threshold, progress);
                 });
}

void TVivezUzProc::ConvertToBW_FloydSteinberg()
{
    // The caption's spelling is the one stored and shown.
    RunOperation({ie24RGB}, "ConvertToBW_FloyedSteinberg", iepsImage,
                 [&](const TIEProcArea& area) { _IEfsdither(area.Bitmap, OnProgress, this); });
}

void TVivezUzProc::ConvertTo24Bit()
{
    // Only a 1-bit image has anything to expand; converting another one to
    // 1 bit first, as the format check would, would destroy its colours.
    if (!MakeConsistentBitmap({}) || FIEBitmap->GetPixelFormat() != ie1g)
        return;
    RunOperation({ie1g}, "ConvertTo24Bit", iepsImage, [&](const TIEProcArea& area) {
        TIEBitmap copy;
        copy.Assign(area.Bitmap);
        TProgressRec progress = ProgressRec();
        _Conv1to24Ex(&copy, area.Bitmap, progress);
    });
}

void TVivezUzProc::CalcImagePalette(TRGB* palette, int32_t colours)
{
    if (!palette || colours <= 0 || !MakeConsistentBitmap({ie24RGB}))
        return;
    TIEQuantizer quantizer(FIEBitmap, palette, colours, -1, 0);
}
