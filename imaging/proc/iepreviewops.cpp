/*
 * Maps each preview page to the tag that picks its undo caption, and runs one page's effect over a
 * whole bitmap converted to 24-bit. IEApplyPreviewPage bounds the record's numeric settings with
 * Clamp, Finite or Mapped before each call. It moves the bump map and lens positions by the
 * extras' zoom and origin, scales the bump map, lens and wave sizes by the zoom, and rescales the
 * stored Fourier rectangle to the transform in use. Progress goes out through the given record's
 * event and sender.
 */
#include "imaging/proc/iepreviewops.h"

#include <algorithm>
#include <cmath>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_colormodels.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "imaging/proc/ieipdialogparams.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_blur.h"
#include "imaging/proc/vivezuzproc_distort.h"
#include "imaging/proc/vivezuzproc_filters.h"
#include "imaging/proc/vivezuzproc_ftimage.h"
#include "imaging/proc/vivezuzproc_levels.h"
#include "imaging/proc/vivezuzproc_morph.h"

namespace {

// Indexed by tag, not by TPreviewEffect ordinal; entry 0 is the empty caption that
// IEPreviewPageCaption also gives outside 1 .. 14.
const char* const kCaptions[] = {"",           "Contrast/Brightness", "HSL adjust", "RGB adjust",
                                 "Convolution Filter", "HSV adjust",   "Histogram adjust", "Bump Map",
                                 "Lens effect", "Wave effect",         "Morph",       "Rotate",
                                 "FFT",        "Gamma Correction",    "Sharpen"};

// Tags by TPreviewEffect ordinal.
const int32_t kTags[] = {0, 1, 5, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14};

// Integer bound for record values; callers always pass lo <= hi.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

// A NaN or infinite value takes the fallback instead of being clamped, so no operation ever
// receives a non-finite double.
double Finite(double v, double lo, double hi, double fallback)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// A record value placed on the preview: trunc(v * zoom / 100 - origin),
// kept inside what an int32 and the operations can take.
int32_t Mapped(int32_t v, double zoom, int32_t origin)
{
    // Example: v = 150, zoom = 50, origin = 10 gives trunc(75 - 10) = 65; the result is held
    // inside -1e6 .. 1e6 before the cast, so the conversion to int32 cannot overflow.
    return static_cast<int32_t>(std::clamp(std::trunc(v * zoom / 100.0 - origin), -1e6, 1e6));
}

}  // namespace

int32_t IEPreviewPageTag(TPreviewEffect page)
{
    // The enumeration is uint8_t, so any value past peSharpen, as well as peAll, answers 0.
    // Example: peHSV (ordinal 2) gives tag 5, whose caption is "HSV adjust".
    return page <= peSharpen ? kTags[page] : 0;
}

const char* IEPreviewPageCaption(int32_t tag)
{
    return tag >= 1 && tag <= 14 ? kCaptions[tag] : "";
}

void IEApplyPreviewPage(TIEBitmap* bitmap, TPreviewEffect page, const TIPDialogParams& p,
                        const TIEPreviewExtras& x, TProgressRec& progress)
{
    // A null or empty bitmap and peAll return before any conversion, so the bitmap is left
    // untouched.
    if (!bitmap || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1 || page == peAll)
        return;
    if (bitmap->GetPixelFormat() != ie24RGB)
        bitmap->SetPixelFormat(ie24RGB);
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const TIEProgressEvent& onProgress = progress.OnProgress;
    TObject* sender = progress.Sender;
    // Percent scale; a non-finite zoom falls back to 100, so Mapped then keeps source values at
    // their size.
    const double zoom = Finite(x.Zoom, 0.01, 10000, 100);
    switch (page) {
    case peAll: break;
    case peContrast:
        // The contrast works around the mean colour taken from the extras, not from this bitmap;
        // brightness is applied afterwards with the same value on all three channels.
        _ContrastRGB(bitmap, Clamp(p.CONTRAST_CONTRAST, -100, 100), Clamp(x.MeanRed, 0, 255),
                     Clamp(x.MeanGreen, 0, 255), Clamp(x.MeanBlue, 0, 255), 0, 0, w, h, onProgress, sender);
        {
            const int32_t b = Clamp(p.CONTRAST_BRIGHTNESS, -100, 100);
            _IntensityRGBall(bitmap, b, b, b, 0, 0, w, h, onProgress, sender);
        }
        break;
    case peHSV:
        _HSVvar(bitmap, Clamp(p.HSV_H, -180, 180), Clamp(p.HSV_S, -100, 100), Clamp(p.HSV_V, -100, 100), 0, 0, w, h,
                onProgress, sender);
        break;
    case peHSL:
        _HSLvar(bitmap, Clamp(p.HSL_H, -180, 180), Clamp(p.HSL_S, -100, 100), Clamp(p.HSL_L, -100, 100), 0, 0, w, h,
                onProgress, sender);
        break;
    case peRGB:
        _IntensityRGBall(bitmap, Clamp(p.RGB_R, -255, 255), Clamp(p.RGB_G, -255, 255), Clamp(p.RGB_B, -255, 255), 0,
                         0, w, h, onProgress, sender);
        break;
    case peUserFilt: _ApplyFilter(bitmap, p.USERFILTER, 0, 0, w, h, progress); break;
    case peEqualize:
        // Order matters: the threshold runs first, then the histogram stretch, and the optional
        // automatic equalisation last, over the already stretched image.
        _Threshold(bitmap, p.EQUALIZATION_THRESHOLDDOWN, p.EQUALIZATION_THRESHOLDUP, TRGB{0, 0, 0},
                   TRGB{255, 255, 255}, 0, 0, w, h, onProgress, sender);
        _HistEqualize(bitmap, p.EQUALIZATION_EQDOWN, p.EQUALIZATION_EQUP, 0, 0, w, h, onProgress, sender);
        if (x.AutoEqualize)
            _HistAutoEqualize(bitmap, 0, 0, w, h, onProgress, sender);
        break;
    case peBumpMap:
        // Left and top subtract the preview origin; width and height pass origin 0 because a size
        // is only scaled by the zoom, not shifted.
        _BumpMapping(bitmap, Mapped(Clamp(p.BUMPMAP_LEFT, 0, 32767), zoom, x.OriginX),
                     Mapped(Clamp(p.BUMPMAP_TOP, 0, 32767), zoom, x.OriginY),
                     Mapped(Clamp(p.BUMPMAP_WIDTH, 0, 32767), zoom, 0),
                     Mapped(Clamp(p.BUMPMAP_HEIGHT, 0, 32767), zoom, 0), Clamp(p.BUMPMAP_SRC, 0, 100),
                     p.BUMPMAP_COL, 0, 0, w, h, progress);
        break;
    case peLens:
        _lens(bitmap, Mapped(Clamp(p.LENS_LEFT, 0, 32767), zoom, x.OriginX),
              Mapped(Clamp(p.LENS_TOP, 0, 32767), zoom, x.OriginY), Mapped(Clamp(p.LENS_WIDTH, 0, 32767), zoom, 0),
              Mapped(Clamp(p.LENS_HEIGHT, 0, 32767), zoom, 0), Finite(p.LENS_REF, 1, 3277.8, 1.7), progress);
        break;
    case peWave:
        _wave(bitmap, Mapped(Clamp(p.WAVE_AMPLITUDE, 0, 32767), zoom, 0),
              Mapped(Clamp(p.WAVE_WAVELENGTH, 0, 32767), zoom, 0), Clamp(p.WAVE_PHASE, 0, 359), p.WAVE_REFLECT,
              progress);
        break;
    case peMorph:
        _MorphFilter(bitmap, Clamp(p.MORPH_WINSIZE, 1, 64), Clamp(p.MORPH_FILTER, 0, 3), 0, 0, w, h, onProgress,
                     sender);
        break;
    case peRotate: {
        // A local processor with AutoUndo off wraps the bitmap, so Flip and Rotate leave no undo
        // entry; both flips run before the rotation.
        TVivezUzProc proc;
        proc.SetAutoUndo(false);
        proc.SetAttachedIEBitmap(bitmap);
        proc.OnProgress = onProgress;
        if (x.FlipHorizontal)
            proc.Flip(fdHorizontal);
        if (x.FlipVertical)
            proc.Flip(fdVertical);
        const double angle = Finite(p.ROTATE_ANGLE, -180, 180, 0);
        // An angle of exactly 0 skips Rotate, so the bitmap keeps its size when only flips were
        // asked for.
        if (angle != 0)
            proc.Rotate(angle, true, ierFast, x.Background);
        break;
    }
    case peFFT: {
        TIEFtImage ft;
        // A transform supplied with content is copied so the caller's one is never cleared;
        // otherwise the bitmap itself is transformed, grey or colour by the record.
        if (x.Ft && x.Ft->ComplexWidth() > 0) {
            ft.Assign(*x.Ft);
        } else {
            ft.OnProgress = onProgress;
            ft.BuildFT(bitmap, p.FFT_GRAYSCALE ? ieitGrayscale : ieitRGB);
        }
        // FFT_LEFT below 0 means no rectangle was chosen, so nothing is cleared.
        if (p.FFT_LEFT >= 0 && ft.ComplexWidth() > 0) {
            // The rectangle was chosen on a transform of FtRefSize pixels.
            const double s = x.FtRefSize > 0 ? double(ft.ComplexWidth()) / x.FtRefSize : 1.0;
            // Example: a 256-wide transform with FtRefSize 512 gives s = 0.5, so a stored 100
            // becomes 50; results are held in -1 .. ComplexWidth.
            auto sc = [&](int32_t v) {
                return static_cast<int32_t>(std::clamp(std::trunc(v * s), -1.0, double(ft.ComplexWidth())));
            };
            ft.ClearZone(sc(p.FFT_LEFT), sc(p.FFT_TOP), sc(p.FFT_RIGHT), sc(p.FFT_BOTTOM));
        }
        // Without a usable transform the bitmap is left as the 24-bit image instead of being
        // replaced.
        if (ft.ComplexWidth() > 0)
            ft.BuildBitmap(bitmap);
        break;
    }
    case peGamma:
        // A non-finite gamma falls back to 1; others are held in 0.1 .. 10.
        _IEGammaCorrect(bitmap, Finite(p.GAMMACORRECTION_VALUE, 0.1, 10, 1), x.GammaChannels, onProgress, sender);
        break;
    case peSharpen:
        _Sharpen(bitmap, 0, 0, w, h, Clamp(p.SHARPEN_SHARPEN, 1, 50), Clamp(p.SHARPEN_SIZE, 1, 64), onProgress,
                 sender);
        break;
    }
}
