// Process-wide settings of the input/output unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/vivezuzio_defs_temp.h"

class TFileStream;
class TStream;


// LZW coders of the GIF and TIFF codecs, reached only through these hooks so
// that a host can replace or remove them. GIF: one frame's index bytes
// (Width x Height) from or to the stream position; a decoder that fails
// leaves the position where it was. TIFF: incremental, one strip per Handle;
// a call with Data null ends the strip and frees the coder. The decoder's
// DataSize is the strip's byte count: the first call sets it, and the decoder
// never reads past it (the end of the data reads as EndOfInformation).
using TGIFLZWDecompFunc = void (*)(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* Data);
using TGIFLZWCompFunc = void (*)(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced,
                                 const uint8_t* Data, int32_t BitsPerPixel);
using TTIFFLZWDecompFunc = uint8_t* (*)(const uint8_t* Data, int32_t Length, int32_t DataSize, void*& Handle);
using TTIFFLZWCompFunc = void (*)(const uint8_t* Data, int32_t Length, TStream& Stream, void*& Handle);

// The hooks every new parameters record copies; the format registry sets
// them to the codecs' coders at start-up.
extern TGIFLZWDecompFunc DefGIF_LZWDECOMPFUNC;
extern TGIFLZWCompFunc DefGIF_LZWCOMPFUNC;
extern TTIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC;
extern TTIFFLZWCompFunc DefTIFF_LZWCOMPFUNC;

// The scanner acquisition log: its file name (empty: no log) and the open
// file, shared by every TWAIN settings object of the process.
extern std::string iegTWainLogName;
extern std::unique_ptr<TFileStream> iegTWainLogFile;
