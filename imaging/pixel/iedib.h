// Two small bitmaps beside TIEBitmap and a rectangle copy:
// - TIEDibbitmap: a 1- or 24-bit drawing surface with its own canvas (the
//   "device context" others draw on), used by the input/output and the
//   multi-image code and copied to and from by TIEBitmap;
// - TIEWorkBitmap: a plain bottom-up buffer of any depth for intermediate
//   results of the processing code;
// - IEBitmapMapXCopy: a rectangle between an upside-down raw buffer and a
//   framework bitmap.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/ieutils_types.h"
#include "platform/gui/Graphics.h"

// The DIB header of a section followed by its two-entry colour table.
struct TIEBitmapInfo {
    TBitmapInfoHeader bmiHeader;
    TRGBQuad bmiColors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
};
static_assert(sizeof(TIEBitmapInfo) == 48);

// The section is a framework bitmap (pf1bit or pf24bit) whose canvas is the
// surface others draw on. Its rows are stored top-down, so the header's
// height is negative, as a DIB header describes such rows.
class TIEDibbitmap : public TIEBaseBitmap {
public:
    TIEDibbitmap();
    ~TIEDibbitmap() override;
    TIEDibbitmap(const TIEDibbitmap&) = delete;
    TIEDibbitmap& operator=(const TIEDibbitmap&) = delete;

    // Nothing when width or height is 0 (the old section stays). Bits other
    // than 1 and 24 leave the bitmap empty. Raises EOutOfMemory (the bitmap
    // then empty) when the section cannot be held.
    void AllocateBits(int32_t width, int32_t height, int32_t bits);
    void FreeBits();

    // --- TIEBaseBitmap ---
    // ie1g and ie24RGB only; other formats do nothing.
    void Allocate(int32_t width, int32_t height, TIEPixelFormat format) override;
    // Row 0 is the top row; nullptr without a section or out of range.
    void* GetScanLine(int32_t row) override;
    int32_t GetBitCount() override { return FBitCount; }
    int32_t GetWidth() override { return FWidth; }
    int32_t GetHeight() override { return FHeight; }
    int32_t GetRowLen() override { return FRowLen; }
    TIEPixelFormat GetPixelFormat() override;
    // The section has no palette of its own: black for every index.
    TRGB GetPalette(int32_t index) override;
    void SetPalette(int32_t index, TRGB colour) override;
    int32_t GetPaletteLen() override { return 0; }
    // From another TIEDibbitmap only; other objects: nothing.
    void Assign(TObject* source) override;

    // The framework bitmap becomes a copy (pf1bit or pf24bit, same size).
    void CopyToTBitmap(TBitmap* bitmap);

    bool IsEmpty() const { return !FSection; }
    // The drawing surface ("device context") and the section behind it;
    // nullptr while empty.
    TCanvas* GetCanvas();
    TBitmap* GetSection() const { return FSection.get(); }
    // The first byte of the pixel block (the top row); nullptr while empty.
    uint8_t* GetBits();
    const TIEBitmapInfo& GetBitmapInfo() const { return FInfo; }

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FBitCount = 0;
    int32_t FRowLen = 0;
    std::unique_ptr<TBitmap> FSection;
    TIEBitmapInfo FInfo;
};

// A bottom-up buffer with 32-bit aligned rows: row r (0 = top) starts at
// Bits() + (Height - r - 1) * RowLen. The content of a new block is undefined.
class TIEWorkBitmap : public TObject {
public:
    // Allocates when width and height are positive.
    TIEWorkBitmap(int32_t width, int32_t height, int32_t bitsPerPixel);
    ~TIEWorkBitmap() override;
    TIEWorkBitmap(const TIEWorkBitmap&) = delete;
    TIEWorkBitmap& operator=(const TIEWorkBitmap&) = delete;

    // Nothing when all three equal the current values (the content stays).
    // Non-positive values leave the bitmap empty; raises EOutOfMemory (the
    // bitmap then empty) when the block cannot be held.
    void AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel);
    void FreeBits();

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t BitsPerPixel() const { return FBitsPerPixel; }
    int32_t RowLen() const { return FRowLen; }
    uint8_t* Bits() const { return FBits.get(); }

    // No bounds checks: 0 <= row < Height, the column inside the row.
    uint8_t* GetScanline(int32_t row) const
    {
        return FBits.get() + static_cast<int64_t>(FHeight - row - 1) * FRowLen;
    }
    uint8_t* GetPByte(int32_t row, int32_t col) const { return GetScanline(row) + col; }
    TRGB* GetPRGB(int32_t row, int32_t col) const { return reinterpret_cast<TRGB*>(GetScanline(row) + 3 * int64_t(col)); }
    double* GetPDouble(int32_t row, int32_t col) const
    {
        return reinterpret_cast<double*>(GetScanline(row) + 8 * int64_t(col));
    }
    float* GetPSingle(int32_t row, int32_t col) const
    {
        return reinterpret_cast<float*>(GetScanline(row) + 4 * int64_t(col));
    }
    int32_t* GetPInteger(int32_t row, int32_t col) const
    {
        return reinterpret_cast<int32_t*>(GetScanline(row) + 4 * int64_t(col));
    }
    // Bit `col` of the row, most significant bit first: set when value is
    // non-zero, cleared otherwise.
    void SetBit(int32_t row, int32_t col, int32_t value);

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FBitsPerPixel = 0;
    int32_t FRowLen = 0;
    std::unique_ptr<uint8_t[]> FBits;
};

// Copies a width x height rectangle between `data` (rows of rowLen bytes from
// the top of the buffer, holding the picture upside down) and a framework
// bitmap: data row dataY + j pairs with bitmap row bitmapY + height - 1 - j.
// toData 0 copies into the bitmap, 1 into the buffer, anything else nothing.
// pf8bit and pf24bit copy bytes, pf1bit bits (expanded to 0 / 255 bytes when
// the buffer is 24-bit); other formats nothing. Rows and columns outside the
// framework bitmap are skipped; the buffer is the caller's to size.
void IEBitmapMapXCopy(uint8_t* data, uint32_t rowLen, uint32_t bitsPerPixel, TBitmap* bitmap, uint32_t dataX,
                      uint32_t dataY, uint32_t bitmapX, uint32_t bitmapY, uint32_t width, uint32_t height,
                      int32_t toData);
