// The TIFF writer: one image as one page, either a new little-endian file or
// a page linked into the IFD chain of an existing "II" file. Strips in none,
// CCITT (modified Huffman, G3, G4), LZW through the encoder hook, PackBits,
// and JPEG (new and old style); descriptive tags, the EXIF sub-IFD, IPTC and
// imaging annotations.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"

class TIEBitmap;
class TIOParamsVals;
class TStream;

// Writes at the stream's position; every offset written counts from the
// TIFF header there, as the reader takes them (a TIFF may follow a stream
// header or other images). Returns 1 for a new file; with Insert, the page count after the
// insertion; 0 when the insert target is not "II" or its IFD chain is
// damaged (the abort flag is then set and nothing is written). Bitmap may be
// null: then only the descriptive tags are written. BITSPERSAMPLE,
// SAMPLESPERPIXEL, TIFF_PHOTOMETINTEPRET and TIFF_COMPRESSION become what was
// written.
int32_t TIFFWriteStream(TStream& Stream, bool Insert, TIEBitmap* Bitmap, TIOParamsVals& Params,
                        TProgressRec& Progress);

// The registry's form: a new file.
void TIFFWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// TIFF PackBits of one row, no end code.
void TIFFPackBitsEncode(const uint8_t* Row, int32_t Length, TStream& Stream, TProgressRec& Progress);

// Numerator and denominator for a double: the denominator starts at
// 1,000,000 and loses a decimal while |value| x denominator passes
// 2,147,483,640 (it never goes below 1; larger values are clamped).
void IEDoubleToRational(double Value, int32_t& Numerator, int32_t& Denominator);
