// Geometry workers: rotation by quarter turns and by any angle (three-shear,
// inverse-mapping and interpolating rotators) and mirroring. Positive angles
// turn counter-clockwise on the screen. Each works on the bitmap in place
// and leaves pixel formats it does not handle untouched.
//
// Files: vivezuzproc_rotate.cpp (rotators), vivezuzproc_geom.cpp (flip,
// canvas size, crop, tiles and the component's geometry operations).
#pragma once

#include <cstdint>

#include "imaging/core/ieutils_types.h"
#include "platform/gui/Colors.h"

class TIEBitmap;

enum TIEAntialiasMode { ierFast, ierBilinear, ierBicubic };
enum TFlipDir { fdHorizontal, fdVertical };

// ---- quarter turns (the destination is allocated at the swapped size) ----

// Counter-clockwise: the top edge becomes the left edge. 24-bit pixels.
void _Rot90Ex(TIEBitmap* source, TIEBitmap* dest);
// Clockwise: the top edge becomes the right edge. 24-bit pixels.
void _Rot90oEx(TIEBitmap* source, TIEBitmap* dest);
// The same for 8-bit pixels (ie8g, ie8p; the palette goes along).
void _Rot90Ex8(TIEBitmap* source, TIEBitmap* dest);
void _Rot90oEx8(TIEBitmap* source, TIEBitmap* dest);

// ---- rotators ----

// Three shears after exact quarter turns, on thousandths of a degree; the
// canvas grows to W3 x H2 and the corners take the background. antialias
// blends the shear edges. ie1g goes to the 1-bit rotator, ie8g and ie8p to
// _RotateEx8; other formats are left alone.
void _RotateEx(TIEBitmap* bitmap, double angle, bool antialias, TRGB background,
               const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// One byte per pixel (ie8g, ie8p, alpha channels); the background is a byte.
void _RotateEx8(TIEBitmap* bitmap, double angle, bool antialias, int32_t background,
                const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
// Inverse mapping with sine and cosine truncated to four decimals; exact
// for 90, -90 / 270 and +-180. ie1g (background non-zero: set bits) and
// 8-bit images.
void _rotate1bitEx(TIEBitmap* bitmap, double angle, int32_t background, TProgressRec& progress);
void _rotate8bit(TIEBitmap* bitmap, double angle, int32_t background);
// Bilinear or bicubic sampling (ierFast is not a mode here); ie24RGB with a
// colour background, and the 8-bit form with a byte.
void _IEQRotate(TIEBitmap* bitmap, double angle, TColor background, TIEAntialiasMode mode,
                const TIEProgressEvent& progress = {}, TObject* sender = nullptr);
void _IEQRotate8(TIEBitmap* bitmap, double angle, int32_t background, TIEAntialiasMode mode);

// ---- mirroring ----

// Every pixel format; the alpha channel is mirrored with the image.
void _FlipEx(TIEBitmap* bitmap, TFlipDir direction);
