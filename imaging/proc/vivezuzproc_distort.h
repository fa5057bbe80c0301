// Distortion effects on 24-bit images: an elliptic refracting lens,
// concentric waves, a radial stretch with one cubic per channel, and bump
// mapping that lights the image as a relief of its own grey levels. Other
// pixel formats are left alone; the alpha channel is never touched.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"

class TIEBitmap;

// The lens box is centred on (cx, cy), w x h, limited to the image (its last
// column and row never lie inside). Refraction below 1 counts as 1, which
// leaves the image unchanged. Reports after each box column.
void _lens(TIEBitmap* bitmap, int32_t cx, int32_t cy, int32_t w, int32_t h, double refraction,
           TProgressRec& progress);
// Concentric waves around the image centre (rows counted from the bottom);
// amplitude or wavelength 0 does nothing. phase in degrees.
void _wave(TIEBitmap* bitmap, int32_t amplitude, int32_t wavelength, int32_t phase, bool reflective,
           TProgressRec& progress);
// Per channel (a, b, c, d): the pixel at distance rho (in half the smaller
// side) reads from rho * (((a rho + b) rho + c) rho + d); outside reads 0.
void _IERadialStretch(TIEBitmap* bitmap, double ra, double rb, double rc, double rd, double ga, double gb, double gc,
                      double gd, double ba, double bb, double bc, double bd, const TIEProgressEvent& progress = {},
                      TObject* sender = nullptr);
// The cone of light: 255 at (128, 128), 0 from radius 128 on; [i][j].
void IEBumpLightTable(uint8_t table[256][256]);
// The rectangle x1..x2-1, y1..y2-1 lit from (lx, ly) over lw x lh pixels in
// `colour`; share percent of each pixel's own value is kept. Nothing when lw
// or lh is 0.
void _BumpMapping(TIEBitmap* bitmap, int32_t lx, int32_t ly, int32_t lw, int32_t lh, int32_t share, TRGB colour,
                  int32_t x1, int32_t y1, int32_t x2, int32_t y2, TProgressRec& progress);
