// Headerless pixel data, and the probes of the Windows metafiles.
//
// A raw stream holds the rows of a bitmap top to bottom in the bitmap's own
// pixel layout (ie1g packed, 8, 16, 24, 32 or 48 bits a pixel; 16-bit
// samples little-endian), each row padded with zeros to RAWPIXELS_ROWALIGN
// bits (0 or less counts as 8, other values are taken up to whole bytes).
// RAWPIXELS_CHANNELORDER says whether colour pixels are stored red first
// (coRGB) or blue first (coBGR), whatever the bitmap's own order.
// RAWPIXELS_PLANES plPlanar stores ie24RGB, ie48RGB and ieCMYK as one full
// image per channel (red, green, blue for coRGB; blue, green, red for coBGR;
// CMYK in its own order), each plane row padded alike.
#pragma once

#include <cstdint>

class TIEBitmap;
class TIOParamsVals;
class TStream;
struct TProgressRec;

// Bytes of one stored row of Width pixels of BitsPerPixel bits aligned to
// Alignment bits, as the raw streams lay them out.
int64_t IERawRowLen(int32_t Width, int32_t BitsPerPixel, int32_t Alignment);

// Fills the already allocated Bitmap (its size and pixel format say what is
// read) from the stream's position, after RAWPIXELS_HEADERSIZE bytes. A
// stream that ends early leaves the rest of the bitmap as it was; ieCIELab
// and empty bitmaps read nothing.
void IERealRAWReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
// Writes Bitmap in the layout the parameters give; the bitmap itself is never
// touched (channel swaps happen in a row buffer). A short write sets the
// abort flag.
void IERealRAWWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);

// An enhanced metafile: record type 1 at the position and " EMF" 40 bytes
// later. A classic metafile: its 18-byte header (type 1, 9 words, no
// parameters), after a placeable header when one comes first. A stream
// shorter than the bytes a probe reads (100; 18 after the optional 22) is
// not recognised; the position comes back.
bool IEEMFTryStream(TStream& Stream);
bool IEWMFTryStream(TStream& Stream);
