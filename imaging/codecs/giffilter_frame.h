// One bitmap made ready to be encoded as a GIF frame: the bits per pixel, the
// palette and one index byte per pixel. The writer of a single-frame GIF and
// the frame insertion of the frame editing share it, so an inserted frame is
// encoded exactly as a saved one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/iedefs.h"
#include "imaging/core/ieutils_types.h"

class TIEBitmap;
class TIEQuantizer;
class TIOParamsVals;

class TGIFFrameCode {
public:
    // Reads BITSPERSAMPLE (clamped to 1..8) and stores the bits used back;
    // an alpha channel sets GIF_TRANSPARENT. With WideWhenColourful, one bit
    // asked for a picture of more than two colours gives 8 bits instead of a
    // black-and-white conversion.
    TGIFFrameCode(TIEBitmap* Bitmap, TIOParamsVals& IOParams, bool WideWhenColourful);
    ~TGIFFrameCode();
    TGIFFrameCode(const TGIFFrameCode&) = delete;
    TGIFFrameCode& operator=(const TGIFFrameCode&) = delete;

    int32_t Bits = 1;     // b: the table holds 2^b entries
    int32_t Entries = 2;  // E: entries for opaque pixels; index E is the transparent one with alpha
    bool HasAlpha = false;
    int32_t Width = 0;
    int32_t Height = 0;
    TRGB Palette[256] = {};
    // Width x Height index bytes and the encoder's spare bytes.
    std::vector<uint8_t> Indices;

    // The 2^b table entries in file order (red, green, blue), 3 bytes each.
    std::vector<uint8_t> FileTable() const;
    // The index written for a colour the caller names (background, transparent).
    int32_t IndexOfColour(TRGB Colour) const;
    // The transparent index of the graphic control extension.
    int32_t TransparentIndex(const TIOParamsVals& IOParams) const;
    // The graphic control extension, 8 bytes.
    std::vector<uint8_t> ControlExtension(const TIOParamsVals& IOParams) const;

private:
    std::unique_ptr<TIEBitmap> FCopy;
    std::unique_ptr<TIEQuantizer> FQuantizer;
    TIEPixelFormat FSourceFormat = ienull;
    int32_t FUsed = 0;
};
