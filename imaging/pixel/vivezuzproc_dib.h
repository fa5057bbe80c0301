// Pixels between the library's bitmaps, framework bitmaps and packed
// device-independent bitmaps (a 40-byte header, a colour table and the rows in
// one block, the clipboard's DIB form); bit runs between 1-bit rows; red/blue
// swaps of pixel runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ieutils_types.h"

class TBitmap;
class TIEDibbitmap;

// A packed DIB as one block of bytes, owned by whoever holds it.
using TIEDIBBlock = std::vector<uint8_t>;

// The destination becomes a copy of the source's size, pixel format and
// pixels (the colour table is not copied). An empty source makes the
// destination 1 x 1 of its pixel format.
void IECopyBitmap(TBitmap* source, TBitmap* dest);
std::unique_ptr<TBitmap> IECloneBitmap(TBitmap* source);

// A packed DIB of the rectangle x1, y1 (inclusive) to x2, y2 (exclusive; 0
// means the width / height), clipped to the bitmap: 1-, 8- (palette or grey
// ramp) or 24-bit, rows bottom-up and 32-bit aligned, then 4 spare bytes.
// Other pixel formats are written as 24-bit. Padding and spare bytes are 0.
TIEDIBBlock _CopyBitmaptoDIBEx(TIEBaseBitmap* bitmap, int32_t x1 = 0, int32_t y1 = 0, int32_t x2 = 0, int32_t y2 = 0);

// Reads a packed DIB of `size` bytes into the bitmap (ie1g for 1 bit, else
// ie24RGB) and returns its bits per pixel. `bits`, when given, holds the pixel
// data instead of the block (bitsSize bytes). Every size, count and offset is
// checked against the bytes given; a header that does not fit, run-length
// coded data (not decoded) or degenerate bit-field masks return 0 with the
// bitmap unchanged. A negative height means rows stored top-down. Depths and
// codes that are not understood leave the bitmap allocated and black.
int32_t _CopyDIB2BitmapEx(const void* dib, size_t size, TIEBaseBitmap* bitmap, const void* bits = nullptr,
                          size_t bitsSize = 0);
// The same into a framework bitmap (wrapped for the time of the call).
int32_t _CopyDIB2Bitmap(const void* dib, size_t size, TBitmap* bitmap, const void* bits = nullptr,
                        size_t bitsSize = 0);
// Draws the DIB into a TIEDibbitmap: 1-bit into a 1-bit section, other depths
// into a 24-bit one.
int32_t _IECopyDIB2Bitmap2Ex(const void* dib, size_t size, TIEDibbitmap* dest, const void* bits = nullptr,
                             size_t bitsSize = 0);

// Copies `count` bits, most significant first, from bit sourceBit of source
// to bit destBit of dest, keeping dest's other bits. Source bytes at or past
// sourceLen read as 0. Nothing when count < 1 or a bit position is negative.
void _CopyBits(uint8_t* dest, const uint8_t* source, int32_t destBit, int32_t sourceBit, int32_t count,
               int32_t sourceLen);

// The destination becomes a copy of the source rectangle x1, y1 to x2, y2
// (exclusive; 0 means the width / height; clipped). pf24bit and pf1bit copy
// pixels; other formats leave the destination sized but unwritten.
void _CopyBitmapRect(TBitmap* source, TBitmap* dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Copies count pixels swapping red and blue.
void _CopyBGR_RGB(TRGB* dest, const TRGB* source, int32_t count);
// Copies count 48-bit pixels swapping the first and third words.
void _CopyBGR_RGB48(TRGB48* dest, const TRGB48* source, int32_t count);
// Swap red and blue (first and third word) in place.
void _BGR2RGB(TRGB* run, int32_t count);
void _RGB2BGR(TRGB* run, int32_t count);
void _BGR2RGB48(TRGB48* run, int32_t count);
