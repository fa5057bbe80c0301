// The icon (ICO) and cursor (CUR) codec: a 6-byte header, one 16-byte
// directory entry per image, and per image either a headerless Windows
// bitmap (40-byte header of twice the image height, colour table, colour
// rows, then the 1-bit AND rows where a set bit is transparent) or a whole
// PNG file. Transparency reaches the caller as an 8-bit mask (0 transparent).
// Bad data sets the abort flag of the progress record; nothing here raises
// for it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TStream;
struct TIOICOSize;
struct TProgressRec;

// The header and every directory entry at the position are those of an icon
// (type 1) or a cursor (type 2) whose images lie after their entries; the
// position comes back.
bool ICOTryStream(TStream& Stream);
bool CURTryStream(TStream& Stream);

// The image count of the icon or cursor header at the position, 0 when the
// bytes there are not such a header; the position comes back.
int32_t _EnumICOImStream(TStream& Stream);
// The same for a file; a file that cannot be opened raises.
int32_t EnumICOIm(const std::string& FileName);

// Reads image ICO_IMAGEINDEX of the icon at the position into ie1g (1-bit
// images) or ie24RGB; an index outside the directory changes nothing. The
// size table and bit-count table receive the directory's first 16 entries.
// A stream starting with "BM" is read as a BMP file. Bitmap entries paint
// transparent pixels with ICO_BACKGROUND (1-bit ones invert under white);
// PNG entries go through the PNG codec. Unless IgnoreAlpha, AlphaMask gets
// the transparency, or null when every pixel is opaque. Preview fills the
// parameters only.
void ICOReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha);
// Reads image CUR_IMAGEINDEX of the cursor at the position and its hot spot
// (CUR_XHOTSPOT, CUR_YHOTSPOT). Bitmap entries of 1, 4 and 8 bits are
// decoded, under CUR_BACKGROUND; the colour table is the entry's colour count
// long, and indices past it are black. The mask is kept even when full.
void CURReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask, bool IgnoreAlpha);

// Writes an icon file of one image per size: Bitmap resampled to it, at the
// bit count of the same index (1, 4, 8, 24 or 32; 0 takes SAMPLESPERPIXEL and
// BITSPERSAMPLE; anything else is 24). 4- and 8-bit images quantize to 15 and
// 255 colours, index 0 being the transparent one; the alpha channel becomes
// the AND mask except at 24 bits. No size, a size below 1, or a short write
// sets the abort flag.
void ICOWriteStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                    std::span<const TIOICOSize> Sizes, std::span<const int32_t> BitCounts);

// One prepared image of an icon file: written at its own size. Its
// parameters (optional) give the depth by SAMPLESPERPIXEL and BITSPERSAMPLE
// (without them 1 bit for ie1g, else 24) and the resolution; a bitmap that
// is not ie24RGB is written at 1 bit.
struct TIEICOImageSource {
    TIEBitmap* Bitmap = nullptr;
    TIOParamsVals* Params = nullptr;
};
// Writes an icon file of the prepared images; 4- and 8-bit images quantize to
// 16 and 256 colours without a transparent index.
void ICOWriteStream2(TStream& Stream, std::span<const TIEICOImageSource> Images, TProgressRec& Progress);
// The same into a file, through a temporary file that replaces the old one
// only when everything was written; false when it was not.
bool IEWriteICOImages(const std::string& FileName, std::span<const TIEICOImageSource> Images);

// The registry's forms. The readers move the mask into the bitmap's alpha
// channel (a preview ignores it); the writer takes the leading entries of
// ICO_SIZETABLE whose width is above 0 with their ICO_BITCOUNTTABLE entries,
// from an ie24RGB copy of a bitmap that is neither ie24RGB nor ie1g.
void ICOReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview);
void CURReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview);
void ICOWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress);
