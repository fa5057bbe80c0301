// The PNG codec over libpng 1.6: ReadPNGStream decodes a PNG stream into a
// TIEBitmap (its alpha into the bitmap's alpha channel) and fills the
// parameters record; WritePNGStream encodes a bitmap with the PNG_ settings.
// libpng's errors never return into the library: each call into it is
// guarded by its own jump point, and our stream callbacks never raise
// through it.
#pragma once

#include <cstdint>

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TStream;
struct TProgressRec;

// Reads at the stream's position. A libpng error (bad signature, CRC, bad
// data) sets the abort flag; a stream that ends inside the image data keeps
// the rows decoded so far without it (one that ends before any row sets it).
// Preview fills the parameters only. 1-bit images stay ie1g when their
// palette is black and white (either order; white first is inverted), other
// 1-bit palettes become 24-bit; with ISNATIVEPIXELFORMAT 8-bit palette and
// grey images stay ie8p / ie8g; everything else becomes ie24RGB.
void ReadPNGStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                   bool Preview);

// Writes at the stream's position. SAMPLESPERPIXEL 1 gives paletted or grey
// output (BITSPERSAMPLE 1: 1-bit grey; else a palette of 2, 4 or 8 bits, or
// 8- or 16-bit grey for grey images); anything else 8-bit RGB, RGBA when
// AlphaMask is given and not full. Formats the writer does not take are
// converted on a copy. A libpng error raises EInvalidGraphic "Error on
// creating PNG"; a short write sets the abort flag.
void WritePNGStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                    TIEMask* AlphaMask);

// The first four bytes are those of the PNG signature; the position comes back.
bool IsPNGStream(TStream& Stream);

// The registry's forms: the writer passes the bitmap's alpha channel as the mask.
void PNGReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview);
void PNGWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
