// Internal to the resamplers and the bitmap renderer: a rectangle of a bitmap
// read or written row by row, so that a rectangle is resampled without first
// copying it out. A row pointer stays valid until the next Row call on the
// same bitmap (rows of file-backed bitmaps are mapped one at a time).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/ieutils_geom.h"
#include "imaging/core/ieutils_types.h"

class TIEBitmap;

struct TIEPixelArea {
    TIEBaseBitmap* Bitmap = nullptr;
    int32_t X = 0, Y = 0, W = 0, H = 0;

    static TIEPixelArea Whole(TIEBaseBitmap* b) { return TIEPixelArea{b, 0, 0, b->GetWidth(), b->GetHeight()}; }
    // Byte address of column X of row Y + y (for 1-bit areas, of column 0).
    uint8_t* Row(int32_t y, int32_t bytesPerPixel) const
    {
        return static_cast<uint8_t*>(Bitmap->GetScanLine(Y + y)) + int64_t(X) * bytesPerPixel;
    }
    bool Empty() const { return W <= 0 || H <= 0; }
};

// Rows of an area as bytes per pixel for the resamplers; a 1-bit area is
// read as one byte a pixel, 0 or 255.
class TIEAreaRows {
public:
    TIEAreaRows(const TIEPixelArea& area, int32_t channels, bool bits) : FArea(area), FN(channels), FBits(bits)
    {
        if (bits)
            FBuffer.resize(size_t(area.W));
    }
    const uint8_t* Row(int32_t y)
    {
        if (!FBits)
            return FArea.Row(y, FN);
        const auto* s = static_cast<const uint8_t*>(FArea.Bitmap->GetScanLine(FArea.Y + y));
        for (int32_t x = 0; x < FArea.W; ++x) {
            const int32_t b = FArea.X + x;
            FBuffer[size_t(x)] = (s[b >> 3] & iebitmask1[b & 7]) ? 255 : 0;
        }
        return FBuffer.data();
    }

private:
    TIEPixelArea FArea;
    int32_t FN;
    bool FBits;
    std::vector<uint8_t> FBuffer;
};

// The kernel and fast resamplers over rectangles: the source area into the
// whole of `dest` (allocated, 24-bit; 8-bit for the alpha forms). The same
// results as the whole-bitmap functions on a copy of the rectangle.
void IEResampleArea24(const TIEPixelArea& source, TIEBaseBitmap* dest, TResampleFilter filter,
                      const TIEProgressEvent& progress, TObject* sender);
void IEResampleArea8(const TIEPixelArea& source, TIEBaseBitmap* dest, TResampleFilter filter);

// A rectangle of a byte-per-pixel bitmap seen as a bitmap of its own, so that
// a resampler writes straight into part of a larger image. Its rows are the
// parent's rows; Allocate and Assign do nothing.
class TIESubBitmap : public TIEBaseBitmap {
public:
    TIESubBitmap(TIEBaseBitmap* parent, int32_t x, int32_t y, int32_t w, int32_t h)
        : FParent(parent), FX(x), FY(y), FW(w), FH(h), FBytes(parent->GetBitCount() / 8)
    {
    }
    void* GetScanLine(int32_t row) override
    {
        return static_cast<uint8_t*>(FParent->GetScanLine(FY + row)) + int64_t(FX) * FBytes;
    }
    int32_t GetBitCount() override { return FParent->GetBitCount(); }
    int32_t GetHeight() override { return FH; }
    int32_t GetWidth() override { return FW; }
    TIEPixelFormat GetPixelFormat() override { return FParent->GetPixelFormat(); }
    int32_t GetRowLen() override { return FW * FBytes; }
    TRGB GetPalette(int32_t index) override { return FParent->GetPalette(index); }
    void SetPalette(int32_t, TRGB) override {}
    int32_t GetPaletteLen() override { return FParent->GetPaletteLen(); }
    void Allocate(int32_t, int32_t, TIEPixelFormat) override {}
    void Assign(TObject*) override {}

private:
    TIEBaseBitmap* FParent;
    int32_t FX, FY, FW, FH, FBytes;
};
