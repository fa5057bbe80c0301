// The Windows and OS/2 bitmap codec: BMPReadStream decodes a BMP stream (with
// or without its 14-byte file header) into a TIEBitmap and fills the
// parameters record; BMPWriteStream encodes a bitmap as a BMP file. Both
// report progress and watch the abort flag of the progress record; a bad file
// sets that flag and never raises.
#pragma once

#include <cstdint>
#include <memory>

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TStream;
struct TProgressRec;

// Reads from the stream's current position. BlockSize is the number of bytes
// the image occupies (0 or less: unknown, the file header's size is taken).
// Headerless: the stream starts at the information header. Preview fills the
// parameters only. Unless IgnoreAlpha is set, the fourth byte of 32-bit pixels
// (or the alpha field of bit-field pixels) lands in AlphaMask, created here
// when empty, and freed again when it holds nothing (every value 0 or 255).
//
// Offsets count from the first byte of the file's own header, so the image may
// sit anywhere in the stream. Every size, count and offset is checked against
// the bytes the stream holds: colour tables are zero-filled to 256 entries,
// rows that the file does not hold stay zero, and an image must come with the
// data to describe it (plain rows at least half there, run-length data at
// most 128 pixels a byte; a picture of up to 1 MB goes free), else the read
// aborts before anything is allocated.
void BMPReadStream(TStream& Stream, TIEBitmap* Bitmap, int64_t BlockSize, TIOParamsVals& IOParams,
                   TProgressRec& Progress, bool Preview, bool Headerless, std::unique_ptr<TIEMask>& AlphaMask,
                   bool IgnoreAlpha);

// Writes at the stream's current position and leaves it after the last byte.
// Depth: BITSPERSAMPLE 1 or 4; 8 when SAMPLESPERPIXEL is 1; 32 when the
// bitmap has an alpha channel; else 24. BMP_VERSION picks the header,
// BMP_COMPRESSION RLE for 4 and 8 bits. The bitmap itself is never changed;
// the parameters receive the depth, compression and colour map written.
void BMPWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// The registry's reader and writer: a load (block size 0, the alpha mask into
// the bitmap's alpha channel) or a parameters-only read (block size = the
// stream's size, alpha ignored).
void BMPReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview);
void BMPWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// One row of indices run-length coded, end-of-line escape included; returns
// the bytes written to Out, which must hold 2 * Width + 4 bytes. RLE4 takes
// indices below 16.
int32_t IEBMPEncodeRLE8Row(const uint8_t* Row, int32_t Width, uint8_t* Out);
int32_t IEBMPEncodeRLE4Row(const uint8_t* Row, int32_t Width, uint8_t* Out);
