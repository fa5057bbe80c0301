// Drawing helpers of the library's core: the two-colour rectangle outline,
// the drop shadows around a framed image, a hint box drawn on a canvas, and
// device-independent bitmap drawing (the video library's drawing calls).
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Graphics.h"

// Top-left colour from (x1, y2) up to (x1, y1) and on to (x2, y1); bottom-right
// colour from (x1, y2) to (x2, y2) and up to (x2, y1); each segment without its
// end point. The pen is left in copy mode, solid, in the second colour.
void IEDraw3DRect(TCanvas* Canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor TopLeftColor,
                  TColor BottomRightColor);

enum TIEShadowType { iestNone, iestSolid, iestSmooth1, iestSmooth2 };

// The shadow strip (X1, Y1)-(X2, Y2) (inclusive) to the right of, or below, a
// framed image, fading into Color (the background; iestSmooth2 draws greys).
void IERightShadow(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEShadowType ShadowType,
                   TColor Color);
void IEBottomShadow(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TIEShadowType ShadowType,
                    TColor Color);

// Draws a hint box with Text at (X, Y), kept inside MaxWidth x MaxHeight (the
// clamped position is returned), after saving the covered area into
// Background (pf24bit) so that the caller can restore it.
void IEDrawHint(TCanvas* Canvas, int32_t& X, int32_t& Y, const std::string& Text, const TFont& Font,
                const TBrush& Brush, TBitmap& Background, int32_t MaxWidth, int32_t MaxHeight, TColor Color1,
                TColor Color2);

// The video library's DIB drawing. A handle only marks an open drawing
// session; the drawing itself is our own.
using HDRAWDIB = intptr_t;
constexpr uint32_t DDF_HALFTONE = 0x1000;
HDRAWDIB IEDrawDibOpen();
bool IEDrawDibClose(HDRAWDIB Handle);
// Draws the source rectangle (top-left origin; -1 sizes mean the whole
// bitmap, and a destination size of -1 the source size) of the DIB into the
// destination rectangle, stretching to the nearest pixel (halftone with DDF_HALFTONE).
bool IEDrawDibDraw(HDRAWDIB Handle, TCanvas* DC, int32_t XDst, int32_t YDst, int32_t DXDst, int32_t DYDst,
                   const TBitmapInfoHeader* Header, const void* Bits, int32_t XSrc, int32_t YSrc, int32_t DXSrc,
                   int32_t DYSrc, uint32_t Flags);
bool IEDrawDibRealize(HDRAWDIB Handle, TCanvas* DC, bool Background);

// Draws with the video library for 24-bit DIBs or a given handle, otherwise
// with StretchDIBits (colours as RGB, source copied).
void DrawDibDrawEmu(HDRAWDIB Handle, TCanvas* DC, int32_t XDst, int32_t YDst, int32_t DXDst, int32_t DYDst,
                    const TBitmapInfoHeader* Header, const void* Bits, int32_t XSrc, int32_t YSrc, int32_t DXSrc,
                    int32_t DYSrc, uint32_t Flags);
// Halftone stretch mode, then StretchDIBits.
void DrawDib(TCanvas* DC, int32_t XDst, int32_t YDst, int32_t DXDst, int32_t DYDst, const TBitmapInfoHeader* Header,
             const void* Bits, int32_t XSrc, int32_t YSrc, int32_t DXSrc, int32_t DYSrc);
