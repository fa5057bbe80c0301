// TVivezUzProc::Rotate over the rotation kernels of
// imaging/pixel/vivezuzproc_geom_rotate.cpp.
#include <cmath>
#include <memory>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/base/NumberText.h"

// ------------------------------------------------------------------- Rotate

void TVivezUzProc::Rotate(double angle, bool antialias, TIEAntialiasMode antialiasMode, TColor background)
{
    // An angle that is no number turns nothing.
    if (angle == 0 || !std::isfinite(angle))
        return;
    RunOperation({}, "Rotate " + FloatToStr(angle), iepsImage, [&](const TIEProcArea& area) {
        TIEBitmap* b = area.Bitmap;
        TIEPixelFormat format = b->GetPixelFormat();
        // The rotators turn 1-bit, 8-bit and 24-bit pixels; deeper ones turn
        // as 24-bit colour rather than being lost.
        if (format != ie1g && format != ie24RGB && format != ie8g && format != ie8p) {
            b->SetPixelFormat(ie24RGB);
            format = ie24RGB;
        }
        if (background == -1)
            background = Background();
        std::unique_ptr<TIEBitmap> alpha;
        if (b->GetHasAlphaChannel()) {
            alpha = std::make_unique<TIEBitmap>();
            alpha->Assign(b->GetAlphaChannel());
        }
        const bool quarter = angle == std::trunc(angle) && std::fmod(angle, 90.0) == 0;
        if (antialias && antialiasMode != ierFast && !quarter && format == ie24RGB) {
            if (alpha)
                _IEQRotate8(alpha.get(), angle, 0, antialiasMode);
            _IEQRotate(b, angle, background, antialiasMode, OnProgress, this);
        } else {
            // The alpha channel takes the image's own rotator, so that both
            // end the same size.
            if (alpha) {
                if (format == ie1g)
                    _rotate8bit(alpha.get(), angle, 0);
                else
                    _RotateEx8(alpha.get(), angle, antialias, 0, OnProgress, this);
            }
            _RotateEx(b, angle, antialias, TColor2TRGB(background), OnProgress, this);
        }
        if (alpha) {
            TIEBitmap* own = b->GetAlphaChannel();
            if (own)
                own->Assign(alpha.get());
        }
    });
}
