// Row lengths and bit counts of pixel formats, hit tests and distances, and
// the small arithmetic the bitmap, selection, view and codecs share. All are
// pure functions of their arguments.
#pragma once

#include <cstdint>

#include "imaging/core/ieutils_types.h"
#include "platform/gui/GraphicsTypes.h"

// Masks of the eight pixels of a 1-bit row byte, leftmost pixel first.
inline constexpr uint8_t iebitmask1[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// ---- Pixel-format arithmetic ----

// Bytes of one row of Width pixels padded to Alignment bits: 32 gives the
// 4-byte aligned rows of device-independent bitmaps, 8 whole bytes, 16 even
// byte counts; any alignment below 8 gives 0. Only 8, 16 and 32 are
// meaningful: callers that take an alignment from outside must refuse others.
int32_t IEBitmapRowLen(int32_t Width, int32_t BitsPerPixel, int32_t Alignment);
// Row length (32-bit aligned) of a framework bitmap of that format.
int32_t _PixelFormat2RowLen(int32_t Width, TPixelFormat PixelFormat);
// 0 for the device-dependent and custom formats.
int32_t _Pixelformat2BitCount(TPixelFormat PixelFormat);
TIEPixelFormat IEVCLPixelFormat2VivezUzPixelFormat(TPixelFormat PixelFormat);
// pfCustom for a count no framework format has.
TPixelFormat _Bitcount2Pixelformat(int32_t Bits);
// Width of the lowest run of set bits of a channel mask (6 for 0x07E0).
int32_t _GetBitCount(uint32_t Mask);
// Smallest b with 2^b >= Colors; -1 when Colors is not positive.
int32_t _NColToBitsPixel(int32_t Colors);
// 2^(BitsPerSample * SamplesPerPixel) in wrapping 32-bit arithmetic (so 0 once
// it reaches 2^32); 1 when SamplesPerPixel <= 0.
int32_t _GetNumCol(int32_t BitsPerSample, int32_t SamplesPerPixel);

// ---- Geometry ----

// Snaps (X, Y) to the horizontal, vertical or diagonal line through (X0, Y0),
// with a 30-pixel band on each side of the diagonal.
void _CastPolySelCC(int32_t X0, int32_t Y0, int32_t& X, int32_t& Y);
// Rectangles A (corners in any order) and B (ordered) overlap or touch.
bool _RectXRect(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, int32_t BX1, int32_t BY1, int32_t BX2,
                int32_t BY2);
// How B's edges lie against A (both ordered): 2 all inside, 1 partly
// crossing, 0 otherwise.
int32_t _RectPRect(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, int32_t BX1, int32_t BY1, int32_t BX2,
                   int32_t BY2);
// Edges included; the rectangle must be ordered.
bool _InRect(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
// The same for corners in any order.
bool _InRectO(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
double _DistPoint2Point(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
// Distance to the infinite line through two points (to the point itself
// when the two coincide).
double _DistPoint2Line(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
// Distance to a segment; 1000000 ("far away") when the point lies more than
// 45000 pixels beyond an end.
double _DistPoint2Seg(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
// Smallest distance to the segments of a polyline given in image coordinates,
// mapped to the view by (p - Origin) * Zoom + Offset; 1000000 for fewer than
// two points.
double _DistPoint2Polyline(int32_t X, int32_t Y, const TPoint* Points, int32_t N, int32_t OriginX, int32_t OriginY,
                           int32_t OffsetX, int32_t OffsetY, double ZoomX, double ZoomY);

// ---- Arithmetic ----

// Largest integer not above X, saturated to the 32-bit range.
int32_t IEFloor(double X);
// Base^Exponent; integral exponents by repeated squaring. 0 to a negative
// power gives infinity, a negative base to a fractional power NaN.
double IEPower(double Base, double Exponent);
// The variant of the CIELAB conversions: 0 to any power but 0 gives 0.
double IEPower2(double Base, double Exponent);
uint16_t IESwapWord(uint16_t W);
uint32_t IESwapDWord(uint32_t D);
// Reverse the bit order in place (codecs whose bits run the other way).
void ReverseBitsB(uint8_t& B);
void ReverseBits(uint32_t& D);
