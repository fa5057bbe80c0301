// The TGA codec: colour-mapped, true-colour and black-and-white images, raw or
// run-length coded, with the TGA 2.0 extension area found through the footer.
// Bad data sets the abort flag of the progress record.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/DateTime.h"

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TStream;
struct TProgressRec;

// Where a reader without a valid extension date takes "today" from (tests
// replace it).
extern TDateTime (*IETGAToday)();

// The 18-byte header at the position describes a TGA image; the position
// comes back.
bool TryTGA(TStream& Stream);

// Reads the image at the stream's position; the image runs to the stream's
// end, where the footer is looked for. Unless NoAlpha, AlphaChannel receives
// the alpha of 32-bit pixels, of 32-bit colour maps and of 16-bit grey pixels
// (8 bits, 0 transparent), or null when no pixel has any. Colour-map entries
// past index 255 are read and dropped; 15- and 16-bit colours are scaled to
// the full 0..255 range.
void ReadTGAStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TIEMask>& AlphaChannel, bool NoAlpha);

// Writes 1, 4, 8 (grey with TGA_GRAYLEVEL), 24 or, with a mask that is not
// full, 32 bits per pixel; run-length coded at 8 and 24 bits when
// TGA_COMPRESSED; then the extension area and the footer. Bitmaps in other
// formats than ie24RGB and ie1g are converted on a copy.
void WriteTGAStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                    TIEMask* AlphaMask);

// The registry's forms: alpha to and from the bitmap's alpha channel.
void TGAReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview);
void TGAWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
