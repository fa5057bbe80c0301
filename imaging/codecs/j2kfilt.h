// The JPEG 2000 codec over OpenJPEG: the JP2 file format and the bare code
// stream (J2K), read and written through our streams. Bad data, an encoder
// failure or a short write set the abort flag of the progress record.
#pragma once

#include <cstdint>

class TIEBitmap;
class TIOParamsVals;
class TStream;
struct TProgressRec;

// The flavour J2KWriteStream writes.
constexpr int32_t J2KFormatJP2 = 0;
constexpr int32_t J2KFormatJ2K = 1;

// The JP2 signature box at the position: length 12, type "jP  ", 0D0A870A.
bool J2KTryStreamJP2(TStream& Stream);
// A code stream at the position: SOC (FF4F) followed by SIZ (FF51).
bool J2KTryStreamJ2K(TStream& Stream);

// Reads the JP2 file or code stream at the position. Grey images give one
// sample per pixel, RGB and sYCC three; each sample keeps its top eight bits
// (signed samples offset first). A one-bit grey image reads as ie1g,
// anything else as ie24RGB. Preview fills IOParams only.
void J2KReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                   bool Preview);

// Writes grey (J2000_COLORSPACE ioJ2000_GRAYLEV, or an ie1g bitmap, which
// sets BITSPERSAMPLE 1 and grey in IOParams) or RGB with BITSPERSAMPLE bits
// per sample, J2000_RATE of the uncompressed size (1 or more: lossless) and
// the progression J2000_SCALABLEBY asks for. Format: J2KFormatJP2 or
// J2KFormatJ2K.
void J2KWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                    int32_t Format);

// The registry's writers of the two flavours.
void JP2WriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
void J2KWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
