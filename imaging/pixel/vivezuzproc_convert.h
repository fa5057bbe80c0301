// Colour reduction and depth conversion of the processing unit: black and
// white by ordered dither, threshold or error diffusion, reduction through
// the quantizer, 1-to-24-bit expansion, exact two-colour detection for the
// 1-bit writers, the TGA row converter, nearest palette entry, palettes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_types.h"

class TIEBitmap;
class TIEQuantizer;
class TBitmap;

// Looked up as BWORDERPATTERN[x mod 8][y mod 8].
extern const int32_t BWORDERPATTERN[8][8];
// Entry b: the eight pixels of byte b (most significant bit first) as
// 24-bit black (0) or white (255) pixels.
extern const uint8_t (&C1TO24)[256][24];

// 24-bit image to 1 bit in place by ordered dither; other formats untouched.
void _ConvertToBWOrdered(TIEBitmap* Bitmap, TProgressRec& Progress);
// 24-bit image to 1 bit in place by threshold; other formats untouched.
void _ConvertToBWThreshold(TIEBitmap* Bitmap, int32_t Threshold, TProgressRec& Progress);
// Writes the thresholded source into Dest, a 1-bit bitmap already allocated
// at the source's size. Threshold -1: the mean level; -2: maximum entropy.
void _ConvertToBWThresholdEx(TIEBitmap* Source, TIEBitmap* Dest, int32_t Threshold, TProgressRec& Progress);
// Floyd-Steinberg with serpentine scanning, 24-bit image to 1 bit.
void _IEfsdither(TIEBitmap* Bitmap, const TIEProgressEvent& OnProgress, TObject* Sender);
// Reduces a 24-bit image to the quantizer's palette of Colours entries,
// staying 24-bit. Palette (Colours entries) receives it when given.
void _ConvertToEx(TIEBitmap* Bitmap, int32_t Colours, TRGB* Palette, const TIEProgressEvent& OnProgress,
                  TObject* Sender);
// A 1-bit copy when the image has exactly two colours: Colour0 the darker
// (clear bits), Colour1 the other (set bits); nullptr otherwise.
std::unique_ptr<TIEBitmap> _ConvertTo1bitEx(TIEBitmap* Bitmap, TRGB& Colour0, TRGB& Colour1);
// What one bit per sample keeps of a picture of one or two colours: the
// 1-bit copy of _ConvertTo1bitEx, or for one colour a clear copy with that
// colour as Colour0 and white as Colour1; nullptr for more colours.
std::unique_ptr<TIEBitmap> IETwoColourBits(TIEBitmap* Bitmap, TRGB& Colour0, TRGB& Colour1);
// The colours of the pixels whose alpha (AlphaRow(y), one byte a pixel) is
// 255, counted up to 2: 0 when every pixel is transparent, 1 with that colour
// in Colour, 2 for two or more.
int32_t IEOpaqueColours(TIEBitmap* Bitmap, const std::function<const uint8_t*(int32_t)>& AlphaRow, TRGB& Colour);
// Dest becomes the 24-bit expansion of a 1-bit Source.
void _Conv1to24Ex(TIEBitmap* Source, TIEBitmap* Dest, TProgressRec& Progress);
// The same for framework bitmaps: Dest becomes pf24bit at Source's size.
void _Conv1to24(TBitmap* Source, TBitmap* Dest, TProgressRec& Progress);
void _ConvRow1To24(const uint8_t* Source, uint8_t* Dest, int32_t Width);
// One row between 1, 4, 8, 24 and 32 bits per pixel (the TGA rows). Returns
// the destination's byte count for that width, also for pairs it does not
// convert (they write nothing). 4-bit destinations are or-ed in: clear first.
int32_t _ConvertXBitsToYBits(const uint8_t* Source, uint8_t* Dest, uint16_t SourceBits, uint16_t DestBits,
                             uint16_t Width, const TRGB* Palette, const TIEQuantizer* Quantizer);
// Nearest entry by |dR| + |dG| + |dB|; the first of equals wins; 0 for none.
int32_t _GetSimilColor(const TRGB* Palette, int32_t Count, TRGB Colour);

// The platform palette: the logical palette the system builds one from.
struct TIELogPalette {
    struct TEntry {
        uint8_t peRed, peGreen, peBlue, peFlags;
    };
    uint16_t palVersion = 0x300;
    std::vector<TEntry> palPalEntry;
};
// At most 256 entries are taken.
std::unique_ptr<TIELogPalette> _CreateWinPalette(const TRGB* Palette, int32_t Count);

// Luminance histogram of any pixel format (1-bit images count set pixels at
// level 1); float values outside 0..1 are clamped.
void _GetLumHistogram(TIEBitmap* Bitmap, int32_t* Counters);
// Per-channel mean level of the whole bitmap, in any format.
void _GetMediaContrastRGB(TIEBitmap* Bitmap, int32_t& Red, int32_t& Green, int32_t& Blue);
// Inverts every bit of a 1-bit bitmap.
void _Negative1BitEx(TIEBitmap* Bitmap);
// Every pixel of row y as a colour: grey replicated, the palette looked up,
// 16-bit words by their high byte, floats x 255 (clamped), CMYK and CIELab
// converted. Out must hold the bitmap's width.
void IERowToRGB(TIEBitmap* Bitmap, int32_t y, TRGB* Out);
