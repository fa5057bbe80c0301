// The logical screen of an animated GIF: frames drawn onto it one after the
// other, each after the disposal of the one before, so that it shows frame n
// as the animation shows it. The GIF load and the GIF optimiser share it.
#pragma once

#include <cstdint>

#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"

class TIEGIFCanvas {
public:
    // MaxPixels bounds the canvas, so that a damaged header cannot make it
    // huge.
    explicit TIEGIFCanvas(int64_t MaxPixels) : FMaxPixels(MaxPixels) { FCanvas.SetLocation(ieMemory); }

    // Draws Frame (ie24RGB afterwards, its alpha channel the transparency)
    // at the position the GIF keys of Params give, after the disposal of the
    // previous frame. The canvas is ie24RGB with an alpha channel, 0 where
    // nothing was drawn.
    TIEBitmap& Draw(TIEBitmap& Frame, const TIOParamsVals& Params);
    TIEBitmap& Canvas() { return FCanvas; }

private:
    struct TRect {
        int32_t X = 0, Y = 0, Width = 0, Height = 0;
    };
    int64_t FMaxPixels;
    TIEBitmap FCanvas;
    TIEGIFAction FPrevDisposal = ioGIF_None;
    TRect FPrevRect;
};
