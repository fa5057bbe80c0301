// Vector kernels of the busiest row conversions. Each converts as many
// leading pixels of the row as it can and returns their number; the caller
// converts the rest with the plain loop. They return 0 where the processor
// lacks the instructions.
#pragma once

#include <cstdint>

// 24-bit to 8-bit grey (r * wr + g * wg + b * wb) / 100.
int32_t IEGreyRow24(const uint8_t* src, uint8_t* dst, int32_t width, int32_t wr, int32_t wg, int32_t wb);
// Joint histogram cells of 24-bit pixels: green << 8 | blue and
// red << 8 | grey, grey as IEGreyRow24 computes it. Whole blocks of 32
// pixels, whose cells come in no particular order within the block.
int32_t IEHistogramCellsRow24(const uint8_t* src, uint16_t* greenBlue, uint16_t* redGrey, int32_t width, int32_t wr,
                              int32_t wg, int32_t wb);
// 24-bit to 1 bit by ordered dither: pixel x is set when
// column[x mod 8] < level, level = grey >> 2 (64 for grey 255). Whole bytes only.
int32_t IEDitherRow24(const uint8_t* src, uint8_t* dst, int32_t width, const uint8_t column[8], int32_t wr,
                      int32_t wg, int32_t wb);
// 8-bit indices through a table of 0x00RRGGBB entries to 24-bit pixels.
int32_t IEPaletteRow8(const uint8_t* src, uint8_t* dst, int32_t width, const uint32_t lut[256]);
// 48-bit red, green, blue words to 24-bit blue, green, red high bytes.
int32_t IEHighBytesRow48(const uint8_t* src, uint8_t* dst, int32_t width);
// 24-bit blue, green, red pixels to opaque 32-bit 0xFFRRGGBB words (a
// screen image's xRGB / ARGB layout): the whole row, the plain loop
// included; returns width.
int32_t IEOpaqueRow24To32(const uint8_t* src, uint32_t* dst, int32_t width);
// Opaque 32-bit words of the 24-bit pixels src + 3 * columns[i], i < n, of a
// row of rowPixels pixels; every column lies in 0 .. rowPixels - 1.
void IEOpaqueGather24To32(const uint8_t* src, int32_t rowPixels, const int32_t* columns, uint32_t* dst, int32_t n);
// 24-bit pixels with their first and third bytes exchanged (blue-green-red
// to red-green-blue and back), five pixels a step where the processor has
// byte shuffles: the whole row, the plain loop included. Dst may be src.
void IESwapRedBlueRow24(const uint8_t* src, uint8_t* dst, int32_t width);
