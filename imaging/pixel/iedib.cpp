// TIEDibbitmap, TIEWorkBitmap and IEBitmapMapXCopy.
#include "imaging/pixel/iedib.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"

// ---------------------------------------------------------------- TIEDibbitmap

TIEDibbitmap::TIEDibbitmap() = default;

TIEDibbitmap::~TIEDibbitmap() = default;

void TIEDibbitmap::AllocateBits(int32_t width, int32_t height, int32_t bits)
{
    // This check comes before FreeBits, so a zero width or height keeps the current section.
    if (width == 0 || height == 0)
        return;
    FreeBits();
    // After FreeBits, invalid sizes or depths leave the bitmap empty.
    if (width < 0 || height < 0 || (bits != 1 && bits != 24))
        return;
    // The section is built in a local first; if SetSize throws, the members remain as FreeBits
    // left them.
    auto section = std::make_unique<TBitmap>();
    section->SetPixelFormat(bits == 1 ? pf1bit : pf24bit);
    // Raises EOutOfMemory with nothing allocated; this bitmap stays empty.
    section->SetSize(width, height);
    FSection = std::move(section);
    FWidth = width;
    FHeight = height;
    FBitCount = bits;
    // Rows are padded to 32 bits. For example, width 10 at 24 bits is 30 bytes, padded to 32, and
    // width 10 at 1 bit is 2 bytes, padded to 4.
    FRowLen = IEBitmapRowLen(width, bits, 32);
    FInfo.bmiHeader.biWidth = width;
    FInfo.bmiHeader.biHeight = -height;
    FInfo.bmiHeader.biBitCount = static_cast<uint16_t>(bits);
    // The size is computed in 64 bits and then narrowed to the header's 32-bit field.
    FInfo.bmiHeader.biSizeImage = static_cast<uint32_t>(int64_t(FRowLen) * height);
}

void TIEDibbitmap::FreeBits()
{
    FSection.reset();
    // Every field goes back to zero, so GetPixelFormat reports ienull and the header describes no
    // image.
    FWidth = FHeight = FBitCount = FRowLen = 0;
    FInfo.bmiHeader.biWidth = FInfo.bmiHeader.biHeight = 0;
    FInfo.bmiHeader.biBitCount = 0;
    FInfo.bmiHeader.biSizeImage = 0;
}

void TIEDibbitmap::Allocate(int32_t width, int32_t height, TIEPixelFormat format)
{
    if (format == ie1g)
        AllocateBits(width, height, 1);
    else if (format == ie24RGB)
        AllocateBits(width, height, 24);
}

void* TIEDibbitmap::GetScanLine(int32_t row)
{
    if (!FSection || row < 0 || row >= FHeight)
        return nullptr;
    return FSection->ScanLine(row);
}

TIEPixelFormat TIEDibbitmap::GetPixelFormat()
{
    return FBitCount == 1 ? ie1g : FBitCount == 24 ? ie24RGB : ienull;
}

TRGB TIEDibbitmap::GetPalette(int32_t)
{
    return TRGB{0, 0, 0};
}

void TIEDibbitmap::SetPalette(int32_t, TRGB) {}

void TIEDibbitmap::Assign(TObject* source)
{
    auto* dib = dynamic_cast<TIEDibbitmap*>(source);
    // Self-assignment and sources of other types are ignored.
    if (!dib || dib == this)
        return;
    if (!dib->FSection) {
        FreeBits();
        return;
    }
    // AllocateBits can throw EOutOfMemory before anything is copied. The pixels are then copied as
    // one run of FRowLen * FHeight bytes starting at the top row.
    AllocateBits(dib->FWidth, dib->FHeight, dib->FBitCount);
    std::memcpy(GetBits(), dib->GetBits(), static_cast<size_t>(int64_t(FRowLen) * FHeight));
}

void TIEDibbitmap::CopyToTBitmap(TBitmap* bitmap)
{
    if (!bitmap)
        return;
    // The bitmap is shrunk to 1 x 1 before its format changes, then sized; an empty TIEDibbitmap
    // leaves it pf24bit at 0 x 0.
    bitmap->SetSize(1, 1);
    bitmap->SetPixelFormat(FBitCount == 1 ? pf1bit : pf24bit);
    bitmap->SetSize(FWidth, FHeight);
    if (!FSection)
        return;
    // Each row copies the shorter of the two row lengths.
    const int32_t n = std::min(FRowLen, bitmap->RowLen());
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(bitmap->ScanLine(y), FSection->ScanLine(y), static_cast<size_t>(n));
}

TCanvas* TIEDibbitmap::GetCanvas()
{
    return FSection ? FSection->Canvas() : nullptr;
}

uint8_t* TIEDibbitmap::GetBits()
{
    return FSection ? static_cast<uint8_t*>(FSection->ScanLine(0)) : nullptr;
}

// --------------------------------------------------------------- TIEWorkBitmap

TIEWorkBitmap::TIEWorkBitmap(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    if (width > 0 && height > 0)
        AllocateBits(width, height, bitsPerPixel);
}

TIEWorkBitmap::~TIEWorkBitmap() = default;

void TIEWorkBitmap::AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    // An existing block with the same size and depth is kept along with its content.
    if (FBits && width == FWidth && height == FHeight && bitsPerPixel == FBitsPerPixel)
        return;
    FreeBits();
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return;
    // In 64 bits: the 32-bit row length of IEBitmapRowLen would overflow.
    const int64_t rowLen = (int64_t(width) * bitsPerPixel + 31) / 32 * 4;
    if (rowLen > INT32_MAX)
        throw EOutOfMemory("Out of memory");
    // The block size is computed in 64 bits, and a failed allocation raises EOutOfMemory. The
    // members are set only after success, so after a failure the bitmap stays empty.
    uint8_t* block = new (std::nothrow) uint8_t[static_cast<size_t>(rowLen * height)];
    if (!block)
        throw EOutOfMemory("Out of memory");
    FBits.reset(block);
    FWidth = width;
    FHeight = height;
    FBitsPerPixel = bitsPerPixel;
    FRowLen = static_cast<int32_t>(rowLen);
}

void TIEWorkBitmap::FreeBits()
{
    FBits.reset();
    FWidth = FHeight = FBitsPerPixel = FRowLen = 0;
}

void TIEWorkBitmap::SetBit(int32_t row, int32_t col, int32_t value)
{
    // Byte col >> 3 holds the bit, and iebitmask1[col & 7] selects it within that byte.
    uint8_t* p = GetScanline(row) + (col >> 3);
    if (value != 0)
        *p |= iebitmask1[col & 7];
    else
        *p &= static_cast<uint8_t>(~iebitmask1[col & 7]);
}

// ------------------------------------------------------------ IEBitmapMapXCopy

void IEBitmapMapXCopy(uint8_t* data, uint32_t rowLen, uint32_t bitsPerPixel, TBitmap* bitmap, uint32_t dataX,
                      uint32_t dataY, uint32_t bitmapX, uint32_t bitmapY, uint32_t width, uint32_t height,
                      int32_t toData)
{
    // A null pointer, an unknown direction or a zero width copies nothing.
    if (!data || !bitmap || (toData != 0 && toData != 1) || width == 0)
        return;
    const TPixelFormat pf = bitmap->PixelFormat();
    if (pf != pf1bit && pf != pf8bit && pf != pf24bit)
        return;
    const uint64_t bw = static_cast<uint64_t>(bitmap->Width()), bh = static_cast<uint64_t>(bitmap->Height());
    if (bitmapX >= bw)
        return;
    // The width is cut at the framework bitmap's right edge; the buffer's side is not checked.
    const uint32_t w = static_cast<uint32_t>(std::min<uint64_t>(width, bw - bitmapX));
    for (uint32_t j = 0; j < height; ++j) {
        // Rows are paired in reverse. For bitmapY = 0 and height = 3, data rows j = 0, 1, 2 go to
        // bitmap rows 2, 1, 0.
        const uint64_t by = uint64_t(bitmapY) + height - 1 - j;
        // Rows below the framework bitmap are skipped, and the remaining rows are still copied.
        if (by >= bh)
            continue;
        auto* brow = static_cast<uint8_t*>(bitmap->ScanLine(static_cast<int32_t>(by)));
        uint8_t* drow = data + (uint64_t(dataY) + j) * rowLen;
        switch (pf) {
        case pf8bit:
            if (toData == 0)
                std::memcpy(brow + bitmapX, drow + dataX, w);
            else
                std::memcpy(drow + dataX, brow + bitmapX, w);
            break;
        case pf24bit:
            if (toData == 0)
                std::memcpy(brow + 3 * uint64_t(bitmapX), drow + 3 * uint64_t(dataX), 3 * uint64_t(w));
            else
                std::memcpy(drow + 3 * uint64_t(dataX), brow + 3 * uint64_t(bitmapX), 3 * uint64_t(w));
            break;
        default:  // pf1bit
            // A 1-bit bitmap read into a 24-bit buffer is expanded to 0 or 255 in all three bytes
            // of each pixel.
            if (toData == 1 && bitsPerPixel == 24) {
                uint8_t* d = drow + 3 * uint64_t(dataX);
                for (uint32_t x = 0; x < w; ++x, d += 3) {
                    const uint32_t bx = bitmapX + x;
                    const uint8_t v = (brow[bx >> 3] & iebitmask1[bx & 7]) ? 255 : 0;
                    d[0] = d[1] = d[2] = v;
                }
            } else if (toData == 0) {
                _CopyBits(brow, drow, static_cast<int32_t>(bitmapX), static_cast<int32_t>(dataX),
                          static_cast<int32_t>(w), INT32_MAX);
            } else {
                _CopyBits(drow, brow, static_cast<int32_t>(dataX), static_cast<int32_t>(bitmapX),
                          static_cast<int32_t>(w), bitmap->RowLen());
            }
            break;
        }
    }
}
