// The JPEG codec: baseline and progressive JPEG (JFIF, Adobe and EXIF files)
// through libjpeg. 24-bit rows go to and from the library in the bitmap's own
// blue-green-red order (JCS_EXT_BGR), so no row is ever swapped here.
#pragma once

#include <cstdint>

#include "imaging/core/iedefs.h"

class TIEBitmap;
class TIOParamsVals;
class TStream;

// Decodes the JPEG that starts within 100 bytes of the stream's position.
// Tables: an abbreviated tables-only stream read first (nullptr: none).
// KeepRaw: the components come as stored, without colour conversion (for
// three-component data). LoadMetadata: the IPTC list from APP13. InvertCMYK:
// CMYK samples are inverted before they are converted. DropICCMarkers: the
// APP2 markers leave the marker list once the profile has been applied.
// Bad data sets the abort flag; library errors while creating the record or
// reading the tables stream also raise EIEJpegException.
void ReadJPegStream(TStream& Stream, TStream* Tables, TIEBitmap* Bitmap, TIOParamsVals& IOParams,
                    TProgressRec& Progress, bool Preview, bool KeepRaw, bool LoadMetadata, bool InvertCMYK,
                    bool DropICCMarkers);

// Encodes the whole bitmap at the stream's position with the JPEG_ settings
// and writes the record's markers (APP14 excepted). Pixel formats other than
// ie24RGB are converted on a copy. An empty bitmap or a short write sets the
// abort flag; library errors raise EIEJpegException.
void WriteJPegStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// The position of the first FF D8 FF at one of the 100 positions from the
// current one, or -1. The position is restored.
int64_t JpegTryStream(TStream& Stream);

// True when the last read's data ended before the end-of-image marker (the
// rows past the end are the decoder's grey).
bool IEJpegEndedEarly(const TIOParamsVals& IOParams);

// Loads the ICC profile of the APP2 "ICC_PROFILE" segments into the input
// profile. Segments with a chunk number of 0 or above their count, or too
// short to hold the chunk header, are ignored. The position is restored.
void IEGetJpegICC(TStream& Stream, TIOParamsVals& IOParams);

// The registry's forms (a load: metadata on, ICC markers dropped).
void JpegReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                         bool Preview);
void JpegWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
