// Drawing a device-independent bitmap held in memory onto a canvas.
#include <algorithm>
#include <cstring>

#include "platform/gui/Graphics.h"

// Copies the clipped source rectangle of an uncompressed DIB into a temporary bitmap of the
// matching format, then stretches that onto Dest with StretchBlt. It returns the number of source
// rows copied, or 0 when an argument is rejected or the rectangle misses the DIB.
int32_t StretchDIBits(TCanvas* Dest, int32_t XDest, int32_t YDest, int32_t DestWidth, int32_t DestHeight,
                      int32_t XSrc, int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight, const void* Bits,
                      const TBitmapInfoHeader* Header, uint32_t Usage, TCopyMode Rop)
{
    if (!Dest || !Header || !Bits || Usage != DIB_RGB_COLORS || Header->biSize < sizeof(TBitmapInfoHeader))
        return 0;
    int32_t bits = Header->biBitCount;
    if (Header->biCompression != BI_RGB || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return 0;
    int64_t width = Header->biWidth, height = Header->biHeight;
    // A negative biHeight marks rows stored top row first; otherwise the last stored row is the
    // top one.
    bool topDown = height < 0;
    height = height < 0 ? -height : height;
    // Only the source rectangle is wrapped, so a huge header costs nothing more.
    int64_t sx1 = std::max<int64_t>(0, std::min<int64_t>(XSrc, int64_t(XSrc) + SrcWidth));
    int64_t sx2 = std::min<int64_t>(width, std::max<int64_t>(XSrc, int64_t(XSrc) + SrcWidth));
    // For a bottom-up DIB, YSrc counts from the bottom. Example: height 100, YSrc 10, SrcHeight 20
    // gives rowTop 70, so top-down rows 70 to 89.
    int64_t rowTop = topDown ? YSrc : height - (int64_t(YSrc) + SrcHeight);  // top row of the rectangle
    int64_t sy1 = std::max<int64_t>(0, std::min<int64_t>(rowTop, rowTop + SrcHeight));
    int64_t sy2 = std::min<int64_t>(height, std::max<int64_t>(rowTop, rowTop + SrcHeight));
    if (width <= 0 || sx1 >= sx2 || sy1 >= sy2)
        return 0;
    // Each stored row is padded to a multiple of 4 bytes. Example: width 3 at 24 bits gives (72 +
    // 31) / 32 * 4 = 12 bytes, 9 of pixels and 3 of padding.
    int64_t rowLen = ((width * bits + 31) / 32) * 4;

    TPixelFormat fmt = bits == 1 ? pf1bit : bits == 4 ? pf4bit : bits == 8 ? pf8bit : bits == 16 ? pf15bit
                     : bits == 24 ? pf24bit : pf32bit;
    // The source pixels inside the rectangle, with the DIB's own colour table.
    TBitmap part;
    part.SetPixelFormat(fmt);
    part.SetSize(static_cast<int32_t>(sx2 - sx1), static_cast<int32_t>(sy2 - sy1));
    if (bits <= 8) {
        int32_t tableSize = 1 << bits;
        // A nonzero biClrUsed below 2^bits shortens the colour table; zero, or a count at or above
        // 2^bits, keeps the full 2^bits entries.
        if (Header->biClrUsed > 0 && Header->biClrUsed < static_cast<uint32_t>(tableSize))
            tableSize = static_cast<int32_t>(Header->biClrUsed);
        // The colour table starts biSize bytes after the header's start, not after
        // sizeof(TBitmapInfoHeader).
        const auto* table = reinterpret_cast<const TRGBQuad*>(reinterpret_cast<const uint8_t*>(Header) + Header->biSize);
        part.SetDIBColorTable(0, tableSize, table);
    }
    const auto* base = static_cast<const uint8_t*>(Bits);
    for (int64_t y = sy1; y < sy2; y++) {
        // The top-down index y is stored at row height - 1 - y when the DIB is bottom-up.
        const uint8_t* row = base + (topDown ? y : height - 1 - y) * rowLen;
        auto* out = static_cast<uint8_t*>(part.ScanLine(static_cast<int32_t>(y - sy1)));
        // Pixels of 8, 16 and 24 bits start on byte boundaries, so a row is one copy. The 32-bit
        // case goes pixel by pixel and keeps only the low three bytes.
        if (bits >= 8 && bits != 32) {
            std::memcpy(out, row + sx1 * bits / 8, static_cast<size_t>((sx2 - sx1) * bits / 8));
            continue;
        }
        for (int64_t x = sx1; x < sx2; x++) {
            uint32_t v;
            // At 1 bit, the high bit of each byte is the leftmost pixel (x = 10 reads byte 1,
            // shift 5). At 4 bits, an even x takes the high nibble.
            if (bits == 1)
                v = (row[x >> 3] >> (7 - (x & 7))) & 1;
            else if (bits == 4)
                v = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
            else
                v = uint32_t(row[4 * x]) | (uint32_t(row[4 * x + 1]) << 8) | (uint32_t(row[4 * x + 2]) << 16);
            part.SetPixelValue(static_cast<int32_t>(x - sx1), static_cast<int32_t>(y - sy1), v);
        }
    }
    // Map the clipped source back onto the destination rectangle.
    double fx = double(DestWidth) / SrcWidth, fy = double(DestHeight) / SrcHeight;
    int64_t srcLeft = std::min<int64_t>(XSrc, int64_t(XSrc) + SrcWidth);
    int64_t srcTop = std::min<int64_t>(rowTop, rowTop + SrcHeight);
    bool flipX = (DestWidth < 0) != (SrcWidth < 0), flipY = (DestHeight < 0) != (SrcHeight < 0);
    double dLeft = std::min<double>(XDest, double(XDest) + DestWidth), dTop = std::min<double>(YDest, double(YDest) + DestHeight);
    double aw = std::abs(fx), ah = std::abs(fy);
    // This is the offset of the clipped part inside the requested rectangle, measured from the far
    // edge when mirrored. Example: SrcWidth 100 over a 60-wide DIB gives 0 unmirrored and 40
    // mirrored.
    int64_t cx1 = flipX ? (srcLeft + std::abs(SrcWidth)) - sx2 : sx1 - srcLeft;
    int64_t cy1 = flipY ? (srcTop + std::abs(SrcHeight)) - sy2 : sy1 - srcTop;
    auto dx = static_cast<int32_t>(dLeft + cx1 * aw), dy = static_cast<int32_t>(dTop + cy1 * ah);
    // Width and height are differences of truncated ends, so the pieces of one scaled row meet
    // without gaps.
    auto dw = static_cast<int32_t>(dLeft + (cx1 + (sx2 - sx1)) * aw) - dx;
    auto dh = static_cast<int32_t>(dTop + (cy1 + (sy2 - sy1)) * ah) - dy;
    // A mirrored axis passes a negative extent whose start is the far edge of the destination
    // part.
    StretchBlt(Dest, flipX ? dx + dw - 1 : dx, flipY ? dy + dh - 1 : dy, flipX ? -dw : dw, flipY ? -dh : dh,
               part.Canvas(), 0, 0, part.Width(), part.Height(), Rop);
    return static_cast<int32_t>(sy2 - sy1);
}
