// The effects of the processing preview dialog's pages as plain operations
// on a bitmap with the values of a TIPDialogParams. The dialog runs them on
// its preview and on its source copy; each value read from the record is
// bounded here, so that a hostile record never reaches an operation with a
// size, index or divisor it cannot take.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"
#include "imaging/proc/vivezuzproc_tone.h"

class TIEBitmap;
class TIEFtImage;
class TIPDialogParams;

// The pages, in the dialog's order (peAll shows every page).
enum TPreviewEffect : uint8_t {
    peAll, peContrast, peHSV, peHSL, peRGB, peUserFilt, peEqualize, peBumpMap, peLens, peWave, peMorph, peRotate,
    peFFT, peGamma, peSharpen
};
// A set of TPreviewEffect: bit n is member n.
using TPreviewEffects = uint16_t;
constexpr TPreviewEffects IEPreviewBit(TPreviewEffect e) { return static_cast<TPreviewEffects>(1u << e); }

// The members of the component's PreviewsParams.
enum TPRPreviewsParamsItems : uint8_t { prppDefaultLockPreview };

// The tag (1 .. 14) of the page that shows `page`, which indexes its undo
// caption; 0 for peAll.
int32_t IEPreviewPageTag(TPreviewEffect page);
// The undo caption of the page with that tag ("" outside 1 .. 14).
const char* IEPreviewPageCaption(int32_t tag);

// What a page needs beyond the record.
struct TIEPreviewExtras {
    // The mean colour the contrast page works around.
    int32_t MeanRed = 128, MeanGreen = 128, MeanBlue = 128;
    // "Equalize" pressed on the equalization page.
    bool AutoEqualize = false;
    TIEChannels GammaChannels = iecAll;
    bool FlipHorizontal = false, FlipVertical = false;
    // Positions and sizes of the bump map, lens and wave pages refer to the
    // whole source; a preview shows it at Zoom percent from (OriginX, OriginY).
    double Zoom = 100;
    int32_t OriginX = 0, OriginY = 0;
    // The Fourier page: the transform to clear and invert (a copy is taken),
    // or null to transform the bitmap itself; the stored rectangle refers to
    // a transform of FtRefSize complex pixels (0: the same as the one used).
    const TIEFtImage* Ft = nullptr;
    int32_t FtRefSize = 0;
    // Where a rotation's new area takes its colour.
    int32_t Background = 0;  // a TColor
};

// Applies `page` to the whole of `bitmap` (made 24-bit first). Rotate may
// change its size and the Fourier page replaces it with the inverse
// transform. peAll does nothing.
void IEApplyPreviewPage(TIEBitmap* bitmap, TPreviewEffect page, const TIPDialogParams& params,
                        const TIEPreviewExtras& extras, TProgressRec& progress);
