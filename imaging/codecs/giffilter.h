// The GIF codec: reads one frame of a GIF stream (counting every frame on the
// way) and writes one bitmap as a complete single-frame GIF. The LZW coding
// goes through the hooks of the parameters record, falling back to the
// process-wide ones (giflzw.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/iedefs.h"

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TStream;

// Decodes frame GIF_IMAGEINDEX at the stream's position and fills the GIF_
// fields; NumFrames receives the frames counted. Preview fills the
// parameters only. Unless NoAlpha, AlphaChannel becomes the frame's
// transparency mask (8 bits, 0 where transparent), or null when no pixel is
// transparent. Bad data sets the abort flag; it never raises for it.
void ReadGIFStream(TStream& Stream, TIEBitmap* Bitmap, int32_t& NumFrames, TIOParamsVals& IOParams,
                   TProgressRec& Progress, bool Preview, std::unique_ptr<TIEMask>& AlphaChannel, bool NoAlpha);
void ReadGIF(const std::string& FileName, TIEBitmap* Bitmap, int32_t& NumFrames, TIOParamsVals& IOParams,
             TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaChannel, bool NoAlpha);

// Writes Bitmap at the stream's position with BITSPERSAMPLE bits (1..8),
// quantizing as needed; an alpha channel reserves the last table entry as the
// transparent index. A short write or a missing encoder sets the abort flag.
void WriteGIFStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
// The same into a file, written through a temporary file that replaces the
// old one only when nothing failed.
void WriteGIF(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// The registry's forms: the reader puts the transparency into the bitmap's
// alpha channel.
void GIFReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview);
// The stream starts with "GIF".
bool GIFTryStream(TStream& Stream, int32_t FileType);
// Frames in the file; 0 when it cannot be read.
int32_t EnumGIFIm(const std::string& FileName);
