// Small conversions and helpers of the library's utility unit: point bounds,
// angles, a cubic Bezier, fitting a size into a box, text forms of numbers,
// colours, booleans and GUIDs, grey colour tables of framework bitmaps,
// YCbCr, byte swaps and an index-driven quicksort.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/core/iedefs.h"
#include "platform/gui/Graphics.h"

class TIEBitmap;

// Grows Rect to include (X, Y).
void IESetplim(TRect& Rect, int32_t X, int32_t Y);

// arccos through the two-argument arc tangent; exactly 0 for 1 and pi for -1.
double IEArcCos(double X);
// The angle in radians between the vector from point 1 to point 2 and the
// vector from point 2 to point 3; 0 for a zero-length vector.
double IEAngle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3);
// N points of the cubic Bezier P0..P3 at t = 1/N .. 1 (t accumulated by
// addition), rounded to nearest; P0 itself is not among them.
void IEBezier2D4Controls(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint* Points, int32_t N);
// Scales the source size to fit the box (up or down), each side at least 1;
// leaves Width and Height alone when a source side is 0.
void IEFitResample(int32_t SourceWidth, int32_t SourceHeight, int32_t MaxWidth, int32_t MaxHeight, int32_t& Width,
                   int32_t& Height);

TFontStyles IEExtractStylesFromLogFont(const TLogFont* LogFont);

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
};
bool operator==(const TGUID& a, const TGUID& b);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
std::string IEConvertGUIDToString(const TGUID& GUID);
// Reads that layout in either case; false (GUID unchanged) when the text is
// not 38 characters of that form.
bool IEConvertStringToGUID(const std::string& Text, TGUID& GUID);

// The framework's float text with "." as the decimal separator.
std::string IEFloatToStr(double Value);
// Without characters below 32 and without 127.
std::string IERemoveCtrlChars(const std::string& Text);
// "r,g,b" in decimal; and back: parts trimmed, a part that is no number (or
// missing) gives 0, values beyond a byte are clamped.
std::string IErgb2str(TRGB Value);
TRGB IEstr2rgb(const std::string& Text);
std::string IEbool2str(bool Value);
// True for "1", "TRUE" or "T" in any case.
bool IEstr2bool(const std::string& Text);

inline int32_t IEIFI(bool Condition, int32_t A, int32_t B)
{
    return Condition ? A : B;
}
inline double IEIFD(bool Condition, double A, double B)
{
    return Condition ? A : B;
}
uint16_t IECSwapWord(uint16_t Value, bool Swap);
uint32_t IECSwapDWord(uint32_t Value, bool Swap);

// Sets the colour table to the greys (i, i, i), as far as the table reaches.
void IESetGrayPalette(TBitmap* Bitmap);
// True when every colour-table entry i is (i, i, i); true for no table.
bool IEIsGrayPalette(TBitmap* Bitmap);
// Only from a pf8bit framework bitmap into an ie8p image: entry i to palette entry i.
void IECopyTBitmapPaletteToTIEBitmap(TBitmap* Bitmap, TIEBitmap* IEBitmap);

// JFIF conversions, truncated and clamped to 0..255.
void IERGB2YCbCr(TRGB RGB, uint8_t& Y, uint8_t& Cb, uint8_t& Cr);
void IEYCbCr2RGB(TRGB& RGB, int32_t Y, int32_t Cb, int32_t Cr);

// Negative, 0 or positive as item Index1 sorts before, with or after Index2.
using TIECompareFunction = std::function<int32_t(int32_t Index1, int32_t Index2)>;
using TIESwapFunction = std::function<void(int32_t Index1, int32_t Index2)>;
// Sorts Count items known only by index; nothing for Count <= 0.
void IEQuickSort(int32_t Count, const TIECompareFunction& Compare, const TIESwapFunction& Swap);
