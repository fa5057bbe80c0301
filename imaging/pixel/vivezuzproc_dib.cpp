// Framework-bitmap copies, the packed-DIB writer and reader, bit runs and
// red/blue swaps.
#include "imaging/pixel/vivezuzproc_dib.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/iedib.h"
#include "imaging/pixel/vivezuzproc_yuv.h"
#include "platform/gui/Graphics.h"

namespace {

// Compressions without a name in the framework header.
constexpr uint32_t kRLE8 = 1, kRLE4 = 2;

inline uint32_t Rd32(const uint8_t* p)
{
    // Little-endian fields are read and written byte by byte, so the result is the same on any
    // host and at any alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Rd16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void Wr32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// 32-bit aligned row bytes, in 64 bits: widths and depths come from outside.
inline uint64_t DibRowLen(uint64_t width, uint64_t bits)
{
    // Example: 10 pixels at 1 bit take (10 + 31) / 32 × 4 = 4 bytes; 3 pixels at 24 bits take 103
    // / 32 × 4 = 12.
    return (width * bits + 31) / 32 * 4;
}

// One channel of a bit-field pixel: its shift and width, scaled to 8 bits.
struct TChannel {
    uint32_t Mask = 0;
    int32_t Shift = 0;
    int32_t Bits = 0;
    // False for a mask that is empty or not one run of set bits.
    bool Set(uint32_t mask)
    {
        if (mask == 0)
            return false;
        Mask = mask;
        Shift = 0;
        // Shift counts the zero bits below the run and Bits its length: 0x7C00 gives Shift 10 and
        // Bits 5. Any set bit left above the run, as in 0x0F0F, makes Set return false.
        while (!(mask & 1)) {
            mask >>= 1;
            ++Shift;
        }
        Bits = 0;
        while (mask & 1) {
            mask >>= 1;
            ++Bits;
        }
        return mask == 0;
    }
    uint8_t operator()(uint32_t p) const
    {
        const uint32_t v = (p & Mask) >> Shift;
        // Narrow channels are shifted up and wide ones keep their top 8 bits: a 5-bit 31 becomes
        // 248, and a 10-bit 1023 becomes 255.
        return static_cast<uint8_t>(Bits >= 8 ? v >> (Bits - 8) : v << (8 - Bits));
    }
};

}  // namespace

// ------------------------------------------------------------ framework bitmaps

void IECopyBitmap(TBitmap* source, TBitmap* dest)
{
    // Null arguments and copying a bitmap onto itself do nothing.
    if (!source || !dest || source == dest)
        return;
    const TPixelFormat pf = source->PixelFormat();
    const int32_t w = source->Width(), h = source->Height();
    // An empty source leaves a 1x1 destination in the source's format.
    if (w == 0 || h == 0) {
        dest->SetSize(1, 1);
        dest->SetPixelFormat(pf);
        return;
    }
    // The destination is reallocated only when its size or format differs; otherwise its rows are
    // overwritten in place.
    if (dest->Width() != w || dest->Height() != h || dest->PixelFormat() != pf) {
        dest->SetSize(1, 1);
        dest->SetPixelFormat(pf);
        dest->SetSize(w, h);
    }
    // The shorter of the two row lengths bounds each copy.
    const size_t n = static_cast<size_t>(std::min(source->RowLen(), dest->RowLen()));
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(dest->ScanLine(y), source->ScanLine(y), n);
    dest->Changed();
}

std::unique_ptr<TBitmap> IECloneBitmap(TBitmap* source)
{
    auto copy = std::make_unique<TBitmap>();
    IECopyBitmap(source, copy.get());
    return copy;
}

void _CopyBitmapRect(TBitmap* source, TBitmap* dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!source || !dest || source == dest)
        return;
    const int32_t sw = source->Width(), sh = source->Height();
    // An x2 or y2 of 0, or past the edge, means the source's edge; x1 and y1 are clamped to 0..x2
    // and 0..y2, so an inverted rectangle becomes empty.
    if (x2 == 0 || x2 > sw)
        x2 = sw;
    if (y2 == 0 || y2 > sh)
        y2 = sh;
    x1 = std::clamp(x1, 0, x2);
    y1 = std::clamp(y1, 0, y2);
    const TPixelFormat pf = source->PixelFormat();
    const int32_t w = x2 - x1, h = y2 - y1;
    dest->SetSize(1, 1);
    dest->SetPixelFormat(pf);
    dest->SetSize(w, h);
    if (w == 0 || h == 0)
        return;
    for (int32_t y = 0; y < h; ++y) {
        auto* s = static_cast<const uint8_t*>(source->ScanLine(y1 + y));
        auto* d = static_cast<uint8_t*>(dest->ScanLine(y));
        // Only 24-bit and 1-bit rows are copied; 1-bit rows go through _CopyBits because x1 need
        // not fall on a byte boundary.
        if (pf == pf24bit)
            std::memcpy(d, s + 3 * int64_t(x1), 3 * size_t(w));
        else if (pf == pf1bit)
            _CopyBits(d, s, 0, x1, w, source->RowLen());
    }
    dest->Changed();
}

// ------------------------------------------------------------------- bit runs

void _CopyBits(uint8_t* dest, const uint8_t* source, int32_t destBit, int32_t sourceBit, int32_t count,
               int32_t sourceLen)
{
    // Bits are numbered most significant first from the start of each buffer. Bits of dest outside
    // the run keep their values, and source bytes at or past sourceLen read as 0.
    if (!dest || !source || count < 1 || destBit < 0 || sourceBit < 0)
        return;
    auto byteAt = [&](int64_t i) -> uint32_t { return i < sourceLen ? source[i] : 0; };
    int64_t d = destBit, s = sourceBit, n = count;
    while (n > 0) {
        // Each pass fills part of one destination byte, starting at bit off: off 3 and count 10
        // first take 5 bits under mask 0x1F, then 5 more under mask 0xF8 in the next byte.
        const int32_t off = static_cast<int32_t>(d & 7);
        const int32_t take = static_cast<int32_t>(std::min<int64_t>(8 - off, n));
        // The `take` source bits from bit s, at the top of a byte; the second
        // byte is touched only when the run crosses into it.
        const int64_t si = s >> 3;
        const int32_t so = static_cast<int32_t>(s & 7);
        uint32_t v = byteAt(si) << 8;
        if (so + take > 8)
            v |= byteAt(si + 1);
        // v holds byte si above byte si + 1, so shifting right by 8 - so brings the bits from
        // position so onward into the low byte.
        const uint8_t bits = static_cast<uint8_t>(v >> (8 - so));
        const uint8_t mask = static_cast<uint8_t>((0xFF >> off) & (0xFF << (8 - off - take)));
        uint8_t& out = dest[d >> 3];
        // bits >> off lines the run up with the destination position, and the mask keeps the other
        // bits of out.
        out = static_cast<uint8_t>((out & ~mask) | ((bits >> off) & mask));
        d += take;
        s += take;
        n -= take;
    }
}

// -------------------------------------------------------------------- DIB out

TIEDIBBlock _CopyBitmaptoDIBEx(TIEBaseBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!bitmap)
        return {};
    const TIEPixelFormat format = bitmap->GetPixelFormat();
    int32_t bits = 0;
    switch (format) {
    case ie1g:
        bits = 1;
        break;
    case ie8p:
    case ie8g:
        bits = 8;
        break;
    case ie24RGB:
        bits = 24;
        break;
    default:
        // Formats without a DIB depth are encoded from a 24-bit copy without alpha. A base bitmap
        // that is not a TIEBitmap, or an empty one, leaves bits at 0 and yields a header with no
        // pixels.
        if (auto* source = dynamic_cast<TIEBitmap*>(bitmap); source && !source->IsEmpty()) {
            TIEBitmap copy;
            copy.Assign(source);
            copy.RemoveAlphaChannel();
            copy.SetPixelFormat(ie24RGB);
            return _CopyBitmaptoDIBEx(&copy, x1, y1, x2, y2);
        }
        break;
    }

    // The rectangle, clipped to the bitmap.
    const int32_t bw = bits ? bitmap->GetWidth() : 0, bh = bits ? bitmap->GetHeight() : 0;
    // An x2 or y2 of 0 or below, or past the edge, means the bitmap's edge.
    if (x2 <= 0 || x2 > bw)
        x2 = bw;
    if (y2 <= 0 || y2 > bh)
        y2 = bh;
    x1 = std::clamp(x1, 0, x2);
    y1 = std::clamp(y1, 0, y2);
    const int32_t w = x2 - x1, h = y2 - y1;

    // The 1-bit table has two 4-byte entries and the 8-bit table has 256.
    const size_t table = bits == 1 ? 8 : bits == 8 ? 1024 : 0;
    const uint64_t rowLen = DibRowLen(uint64_t(w), uint64_t(bits));
    // Zero-filled, so row padding and the spare bytes carry no stray data.
    TIEDIBBlock dib(40 + table + rowLen * uint64_t(h) + 4, 0);
    uint8_t* p = dib.data();
    Wr32(p, 40);
    Wr32(p + 4, static_cast<uint32_t>(w));
    // A positive height means rows are stored bottom-up, which is why the row loop starts at y2 -
    // 1.
    Wr32(p + 8, static_cast<uint32_t>(h));
    // Offset 12 is the plane count and 14 the bit depth; the compression and the remaining header
    // fields stay 0.
    p[12] = 1;
    p[14] = static_cast<uint8_t>(bits);
    uint8_t* t = p + 40;
    if (bits == 1) {
        // Entry 0 stays black and all four bytes of entry 1 become 0xFF, so set bits read as
        // white.
        std::memset(t + 4, 0xFF, 4);
    } else if (bits == 8) {
        for (int32_t i = 0; i < 256; ++i, t += 4) {
            // Paletted images copy their palette in blue, green, red order; grey images get a ramp
            // from 0 to 255.
            if (format == ie8p) {
                const TRGB c = bitmap->GetPalette(i);
                t[0] = c.b;
                t[1] = c.g;
                t[2] = c.r;
            } else {
                t[0] = t[1] = t[2] = static_cast<uint8_t>(i);
            }
        }
    }
    // An empty rectangle still returns a complete header and table.
    if (w == 0 || h == 0)
        return dib;

    TIEAccessScope access(bitmap, iedRead);
    uint8_t* row = p + 40 + table;
    for (int32_t y = y2 - 1; y >= y1; --y, row += rowLen) {
        auto* s = static_cast<const uint8_t*>(bitmap->GetScanLine(y));
        // A row the bitmap cannot provide stays zero.
        if (!s)
            continue;
        if (bits == 1)
            _CopyBits(row, s, 0, x1, w, bitmap->GetRowLen());
        else
            std::memcpy(row, s + int64_t(x1) * (bits / 8), size_t(w) * (bits / 8));
    }
    return dib;
}

// --------------------------------------------------------------------- DIB in

int32_t _CopyDIB2BitmapEx(const void* dib, size_t size, TIEBaseBitmap* bitmap, const void* bits, size_t bitsSize)
{
    if (!dib || !bitmap || size < 40)
        return 0;
    const auto* p = static_cast<const uint8_t*>(dib);
    const uint32_t headerSize = Rd32(p);
    const int32_t width = static_cast<int32_t>(Rd32(p + 4));
    const int32_t height = static_cast<int32_t>(Rd32(p + 8));
    const int32_t bpp = Rd16(p + 14);
    const uint32_t compression = Rd32(p + 16);
    const uint32_t colorsUsed = Rd32(p + 32);
    // INT32_MIN is rejected because negating it, as the next line does for top-down DIBs, would
    // overflow.
    if (headerSize < 40 || headerSize > size || width <= 0 || height == 0 || height == INT32_MIN)
        return 0;
    const int32_t rows = height < 0 ? -height : height;
    const bool topDown = height < 0;

    // Where the pixel data starts, and what the table and masks are.
    uint64_t dataOffset = headerSize;
    TRGB lut[256] = {};
    TChannel red, green, blue;
    TIEYUVCopier yuv = nullptr;
    bool yuvTopDown = false;
    uint64_t need = 0;  // pixel bytes the depth requires
    if (compression == kRLE8 || compression == kRLE4)
        return 0;  // not decoded: read raw they would run far past the data
    if (compression == BI_RGB || compression == BI_BITFIELDS) {
        switch (bpp) {
        case 1:
        case 4:
        case 8: {
            // A colorsUsed of 0 means the full table of 2^bpp entries; a larger count is rejected.
            const uint32_t maxEntries = 1u << bpp;
            if (colorsUsed > maxEntries)
                return 0;
            const uint32_t entries = colorsUsed ? colorsUsed : maxEntries;
            dataOffset = uint64_t(headerSize) + 4 * uint64_t(entries);
            if (dataOffset > size)
                return 0;
            // Indices past the table take its last entry.
            for (uint32_t i = 0; i < 256; ++i) {
                // Example: with 2 entries, indices 2..255 all read entry 1.
                const uint8_t* e = p + headerSize + 4 * std::min(i, entries - 1);
                lut[i] = TRGB{e[0], e[1], e[2]};
            }
            break;
        }
        case 16:
        case 32:
            if (compression == BI_BITFIELDS) {
                // The masks follow a 40-byte header or sit inside a larger one.
                if (size < 52)
                    return 0;
                if (!red.Set(Rd32(p + 40)) || !green.Set(Rd32(p + 44)) || !blue.Set(Rd32(p + 48)))
                    return 0;
                // 16-bit pixels are read as 16-bit words, so masks that reach above bit 15 are
                // refused.
                if (bpp == 16 && ((red.Mask | green.Mask | blue.Mask) >> 16) != 0)
                    return 0;
                // Pixels start after the three masks or after a larger header, whichever ends
                // later.
                dataOffset = std::max<uint64_t>(headerSize, 52);
            } else if (bpp == 16) {
                // Without bit fields, 16-bit pixels are 5-5-5 and 32-bit pixels 8-8-8, with the
                // top bits unused.
                red.Set(0x7C00);
                green.Set(0x03E0);
                blue.Set(0x001F);
            } else {
                red.Set(0x00FF0000);
                green.Set(0x0000FF00);
                blue.Set(0x000000FF);
            }
            break;
        case 24:
            if (compression != BI_RGB)
                return 0;
            break;
        default:
            return 0;
        }
        need = DibRowLen(uint64_t(width), uint64_t(bpp));
    } else {
        // Any other compression is treated as a YUV layout, and the DIB is rejected when no copier
        // exists for it.
        const TIEYUVLayout layout = IEYUVLayoutOf(compression);
        if (!layout.Copier)
            return 0;
        yuv = layout.Copier;
        // The copier flips the image when the layout's own orientation for positive heights
        // differs from the header's.
        yuvTopDown = layout.TopDownWhenPositive != topDown;
        // Checked by division, so 4 × colorsUsed cannot pass the bytes after the header;
        // headerSize ≤ size is already known, so the subtraction does not wrap.
        if (colorsUsed > (size - headerSize) / 4)
            return 0;
        dataOffset = uint64_t(headerSize) + 4 * uint64_t(colorsUsed);
    }

    // The pixel data, inside the bytes given.
    const uint8_t* data;
    uint64_t available;
    // Pixel data passed separately in bits replaces the bytes after the header, and bitsSize then
    // bounds it.
    if (bits) {
        data = static_cast<const uint8_t*>(bits);
        available = bitsSize;
    } else {
        if (dataOffset > size)
            return 0;
        data = p + dataOffset;
        available = size - dataOffset;
    }
    if (yuv) {
        const int64_t frame = IEYUVFrameSize(compression, width, rows);
        if (frame < 0 || uint64_t(frame) > available)
            return 0;
    } else if (need == 0 || uint64_t(rows) > available / need) {
        return 0;
    }

    // YUV copiers write 24-bit pixels whatever depth the header claims.
    bitmap->Allocate(width, rows, bpp == 1 && !yuv ? ie1g : ie24RGB);
    // An allocation that did not reach the requested size returns 0.
    if (bitmap->GetWidth() != width || bitmap->GetHeight() != rows)
        return 0;
    if (yuv) {
        yuv(data, bitmap, yuvTopDown);
        return bpp;
    }

    TIEAccessScope access(bitmap, iedWrite);
    const uint64_t rowLen = need;
    for (int32_t k = 0; k < rows; ++k) {
        const uint8_t* s = data + uint64_t(k) * rowLen;
        // Bottom-up DIBs fill the bitmap from its last row upward.
        auto* d = static_cast<uint8_t*>(bitmap->GetScanLine(topDown ? k : rows - 1 - k));
        if (!d)
            continue;
        switch (bpp) {
        case 1:
            // Set bits are white whatever the DIB's colour table says.
            std::memcpy(d, s, std::min<size_t>(rowLen, size_t(bitmap->GetRowLen())));
            break;
        case 4:
        case 8:
            for (int32_t x = 0; x < width; ++x, d += 3) {
                // In 4-bit rows the left pixel of each byte is in the high nibble.
                const uint8_t v = bpp == 8 ? s[x] : (x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4);
                d[0] = lut[v].b;
                d[1] = lut[v].g;
                d[2] = lut[v].r;
            }
            break;
        case 24:
            std::memcpy(d, s, size_t(width) * 3);
            break;
        case 16:
        case 32:
            for (int32_t x = 0; x < width; ++x, d += 3) {
                const uint32_t v = bpp == 16 ? Rd16(s + 2 * int64_t(x)) : Rd32(s + 4 * int64_t(x));
                d[0] = blue(v);
                d[1] = green(v);
                d[2] = red(v);
            }
            break;
        }
    }
    // The header's bit depth is returned on success; every rejection above returns 0.
    return bpp;
}

int32_t _CopyDIB2Bitmap(const void* dib, size_t size, TBitmap* bitmap, const void* bits, size_t bitsSize)
{
    if (!bitmap)
        return 0;
    TIEBitmap wrapper;
    // The framework bitmap is wrapped so that the same decoder fills it; there is no early return,
    // so the wrapper is always detached afterwards.
    wrapper.EncapsulateTBitmap(bitmap, true);
    const int32_t result = _CopyDIB2BitmapEx(dib, size, &wrapper, bits, bitsSize);
    wrapper.EncapsulateTBitmap(nullptr, true);
    return result;
}

int32_t _IECopyDIB2Bitmap2Ex(const void* dib, size_t size, TIEDibbitmap* dest, const void* bits, size_t bitsSize)
{
    // The DIB is decoded in software straight into the section.
    return _CopyDIB2BitmapEx(dib, size, dest, bits, bitsSize);
}

// -------------------------------------------------------------- red/blue swaps

void _CopyBGR_RGB(TRGB* dest, const TRGB* source, int32_t count)
{
    // Red and blue are exchanged while copying; dest may be a separate buffer from source.
    for (int32_t i = 0; i < count; ++i)
        dest[i] = TRGB{source[i].r, source[i].g, source[i].b};
}

void _CopyBGR_RGB48(TRGB48* dest, const TRGB48* source, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dest[i] = TRGB48{source[i].b, source[i].g, source[i].r};
}

namespace {

// Packed fields cannot be bound to references, so no std::swap.
template <class T>
void SwapRedBlue(T* run, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const auto r = run[i].r;
        run[i].r = run[i].b;
        run[i].b = r;
    }
}

}  // namespace

void _BGR2RGB(TRGB* run, int32_t count)
{
    SwapRedBlue(run, count);
}

void _RGB2BGR(TRGB* run, int32_t count)
{
    // Exchanging red and blue is its own inverse, so one routine serves both directions.
    _BGR2RGB(run, count);
}

void _BGR2RGB48(TRGB48* run, int32_t count)
{
    SwapRedBlue(run, count);
}
