// The coders of a GIF frame's image data: each reads or writes the
// minimum-code-size byte, the data sub-blocks and the terminator at the
// stream's position. The codec reaches them only through the hooks of the
// parameters record (TGIFLZWDecompFunc, TGIFLZWCompFunc), so a host can swap
// or remove them.
//
// Index bytes are Width x Height, top row first, whatever the interlacing of
// the stream.
#pragma once

#include <cstdint>

class TStream;

// Fails by putting the stream back where it started: a minimum code size
// outside 2..9, a code beyond the next free one, an end code right after a
// clear code while data remains. A full table without a clear code (a
// "deferred clear") is no failure: the table stays as it is until the next
// clear code. Data that ends early leaves the rest of Data alone.
void GIFLZWDecompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* Data);
// LZW with a hashed string table; sub-blocks of 254 bytes.
void GIFLZWCompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, const uint8_t* Data,
                    int32_t BitsPerPixel);
// A run-length coder that writes a valid LZW code stream without string
// matching; sub-blocks of 255 bytes.
void GIFNONLZWCompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, const uint8_t* Data,
                       int32_t BitsPerPixel);
