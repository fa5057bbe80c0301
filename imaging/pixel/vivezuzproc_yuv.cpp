/*
 * Converts YUV video frames in packed and planar layouts into 24-bit bitmap rows. A table maps
 * each four-character code to a copier, its row order for a positive-height header and its group
 * geometry. IEYUVLayoutOf hands out the copier and row order. IEYUVFrameSize derives the byte
 * count of a frame from the same geometry, which callers check against their buffer before
 * copying. Packed copiers share CopyPacked with a lambda that decodes one group, planar copiers
 * share CopyPlanar, and every pixel goes through YUV2RGB.
 */
#include "imaging/pixel/vivezuzproc_yuv.h"

#include <algorithm>
#include <cmath>

#include "imaging/pixel/vivezuzproc_helpers.h"

// Y is offset by 16 and chroma by 128 before the coefficients are applied in long double. Each
// channel is rounded to nearest with nearbyintl and passed through blimit before the byte cast.
// For example, Y 16 with U and V at 128 gives 0 in all three channels.
void YUV2RGB(int32_t Y, int32_t U, int32_t V, TRGB& Pixel)
{
    const long double c = 1.164L * (Y - 16);
    const long double blue = c + 2.018L * (U - 128);
    const long double green = c - 0.813L * (V - 128) - 0.391L * (U - 128);
    const long double red = c + 1.596L * (V - 128);
    auto conv = [](long double v) { return static_cast<uint8_t>(blimit(static_cast<int32_t>(std::nearbyintl(v)))); };
    Pixel.b = conv(blue);
    Pixel.g = conv(green);
    Pixel.r = conv(red);
}

namespace {

// Bitmap row for data row `i`.
inline TRGB* RowFor(TIEBaseBitmap* bmp, int32_t i, bool topDown)
{
    // With topDown false, data row 0 lands in the bottom bitmap row.
    return static_cast<TRGB*>(bmp->GetScanLine(topDown ? i : bmp->GetHeight() - 1 - i));
}

// Packed layouts: Group pixels in Bytes bytes; Decode fills up to `count`
// pixels (the rest of the row) from one group.
template <int Group, int Bytes, typename Decode>
void CopyPacked(const uint8_t* data, TIEBaseBitmap* bmp, bool topDown, Decode decode)
{
    const int32_t w = bmp->GetWidth(), h = bmp->GetHeight();
    for (int32_t i = 0; i < h; ++i) {
        TRGB* row = RowFor(bmp, i, topDown);
        // Every group consumes Bytes of data even when the row ends inside it, and rows follow one
        // another with no padding. For YUY2 at width 5, groups start at x 0, 2 and 4, the last
        // copies one pixel, and a row takes 12 bytes, matching IEYUVFrameSize.
        for (int32_t x = 0; x < w; x += Group) {
            TRGB px[Group];
            // decode writes all Group entries of px, and only those inside the row are copied.
            decode(data, px);
            std::copy(px, px + std::min(Group, w - x), row + x);
            data += Bytes;
        }
    }
}

// Planar layouts: the Y plane, then the first and second chroma planes, each
// (width div Sub) x (height div Sub); VFirst tells whether V comes first.
template <int Sub>
void CopyPlanar(const uint8_t* data, TIEBaseBitmap* bmp, bool topDown, bool vFirst)
{
    const int32_t w = bmp->GetWidth(), h = bmp->GetHeight();
    // Chroma sizes round down, and a chroma index past the last sample is clamped to it. For
    // example, width 5 with Sub 2 gives cw 2, so x 4 reads chroma column 1.
    const int32_t cw = w / Sub, ch = h / Sub;
    const uint8_t* yPlane = data;
    // The three planes are contiguous: Y of w × h bytes, then two chroma planes of cw × ch bytes
    // each.
    const uint8_t* first = data + int64_t(w) * h;
    const uint8_t* second = first + int64_t(cw) * ch;
    const uint8_t* uPlane = vFirst ? second : first;
    const uint8_t* vPlane = vFirst ? first : second;
    for (int32_t i = 0; i < h; ++i) {
        TRGB* row = RowFor(bmp, i, topDown);
        const uint8_t* yRow = yPlane + int64_t(i) * w;
        const int32_t cy = std::min(i / Sub, ch - 1);
        for (int32_t x = 0; x < w; ++x) {
            int32_t u = 128, v = 128;
            // A frame narrower or shorter than Sub has no chroma samples, so its pixels use
            // neutral chroma 128.
            if (cw > 0 && ch > 0) {
                const int64_t at = int64_t(cy) * cw + std::min(x / Sub, cw - 1);
                u = uPlane[at];
                v = vPlane[at];
            }
            YUV2RGB(yRow[x], u, v, row[x]);
        }
    }
}

}  // namespace

void _CopyYUY2ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    // Each 4-byte group is Y0 U Y1 V, and both pixels share U and V.
    CopyPacked<2, 4>(Data, Bitmap, TopDown, [](const uint8_t* p, TRGB* px) {
        YUV2RGB(p[0], p[1], p[3], px[0]);
        YUV2RGB(p[2], p[1], p[3], px[1]);
    });
}

void _CopyUYVYToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    // Byte order U Y0 V Y1.
    CopyPacked<2, 4>(Data, Bitmap, TopDown, [](const uint8_t* p, TRGB* px) {
        YUV2RGB(p[1], p[0], p[2], px[0]);
        YUV2RGB(p[3], p[0], p[2], px[1]);
    });
}

void _CopyYVYUToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    // Byte order Y0 V Y1 U.
    CopyPacked<2, 4>(Data, Bitmap, TopDown, [](const uint8_t* p, TRGB* px) {
        YUV2RGB(p[0], p[3], p[1], px[0]);
        YUV2RGB(p[2], p[3], p[1], px[1]);
    });
}

void _CopyIYU1ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    // Six bytes hold four pixels: U Y0 Y1 V Y2 Y3.
    CopyPacked<4, 6>(Data, Bitmap, TopDown, [](const uint8_t* p, TRGB* px) {
        YUV2RGB(p[1], p[0], p[3], px[0]);
        YUV2RGB(p[2], p[0], p[3], px[1]);
        YUV2RGB(p[4], p[0], p[3], px[2]);
        YUV2RGB(p[5], p[0], p[3], px[3]);
    });
}

void _CopyIYU2ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    // Three bytes hold one pixel: U Y V.
    CopyPacked<1, 3>(Data, Bitmap, TopDown, [](const uint8_t* p, TRGB* px) { YUV2RGB(p[1], p[0], p[2], px[0]); });
}

void _CopyY41PToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    CopyPacked<8, 12>(Data, Bitmap, TopDown, [](const uint8_t* p, TRGB* px) {
        // Twelve bytes hold eight pixels. The chroma pair at bytes 0 and 2 serves the first four
        // pixels and the pair at 4 and 6 serves the last four. Lumas sit at odd bytes 1 to 7, then
        // at bytes 8 to 11.
        const int32_t u0 = p[0], v0 = p[2], u4 = p[4], v4 = p[6];
        YUV2RGB(p[1], u0, v0, px[0]);
        YUV2RGB(p[3], u0, v0, px[1]);
        YUV2RGB(p[5], u0, v0, px[2]);
        YUV2RGB(p[7], u0, v0, px[3]);
        YUV2RGB(p[8], u4, v4, px[4]);
        YUV2RGB(p[9], u4, v4, px[5]);
        YUV2RGB(p[10], u4, v4, px[6]);
        YUV2RGB(p[11], u4, v4, px[7]);
    });
}

void _CopyY211ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    // Four bytes hold two lumas and one chroma pair, and each luma fills two neighbouring pixels.
    CopyPacked<4, 4>(Data, Bitmap, TopDown, [](const uint8_t* p, TRGB* px) {
        YUV2RGB(p[0], p[1], p[3], px[0]);
        px[1] = px[0];
        YUV2RGB(p[2], p[1], p[3], px[2]);
        px[3] = px[2];
    });
}

void _CopyCLJRToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    CopyPacked<4, 4>(Data, Bitmap, TopDown, [](const uint8_t* p, TRGB* px) {
        // One little-endian 32-bit word covers four pixels. V is in bits 0-5 and U in bits 6-11,
        // followed by four 5-bit lumas from bit 12 up, each passed to YUV2RGB as extracted.
        const uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        const int32_t v = w & 63, u = (w >> 6) & 63;
        YUV2RGB((w >> 12) & 31, u, v, px[0]);
        YUV2RGB((w >> 17) & 31, u, v, px[1]);
        YUV2RGB((w >> 22) & 31, u, v, px[2]);
        YUV2RGB((w >> 27) & 31, u, v, px[3]);
    });
}

void _CopyYVU9ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    // Chroma is subsampled by 4 both ways, with the V plane first.
    CopyPlanar<4>(Data, Bitmap, TopDown, true);
}

void _CopyYV12ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    // Chroma is subsampled by 2 both ways, with the V plane first.
    CopyPlanar<2>(Data, Bitmap, TopDown, true);
}

void _CopyI420ToBitmap(const uint8_t* Data, TIEBaseBitmap* Bitmap, bool TopDown)
{
    // Chroma is subsampled by 2 both ways, with the U plane first.
    CopyPlanar<2>(Data, Bitmap, TopDown, false);
}

namespace {

struct TYUVCode {
    uint32_t FourCC;
    TIEYUVCopier Copier;
    bool TopDownWhenPositive;
    int32_t Group, Bytes;  // packed: pixels and bytes of a group; planar: Bytes = 0, Group = subsampling
};

// TopDownWhenPositive is false only for the cyuv and Y41P entries. YUNV, UYNV and IYUV reuse the
// copiers of YUY2, UYVY and I420.
const TYUVCode YUVCodes[] = {
    {IEFourCC('Y', 'U', 'Y', '2'), _CopyYUY2ToBitmap, true, 2, 4},
    {IEFourCC('Y', 'U', 'N', 'V'), _CopyYUY2ToBitmap, true, 2, 4},
    {IEFourCC('U', 'Y', 'V', 'Y'), _CopyUYVYToBitmap, true, 2, 4},
    {IEFourCC('U', 'Y', 'N', 'V'), _CopyUYVYToBitmap, true, 2, 4},
    {IEFourCC('c', 'y', 'u', 'v'), _CopyUYVYToBitmap, false, 2, 4},
    {IEFourCC('Y', 'V', 'Y', 'U'), _CopyYVYUToBitmap, true, 2, 4},
    {IEFourCC('I', 'Y', 'U', '1'), _CopyIYU1ToBitmap, true, 4, 6},
    {IEFourCC('I', 'Y', 'U', '2'), _CopyIYU2ToBitmap, true, 1, 3},
    {IEFourCC('Y', '4', '1', 'P'), _CopyY41PToBitmap, false, 8, 12},
    {IEFourCC('Y', '2', '1', '1'), _CopyY211ToBitmap, true, 4, 4},
    {IEFourCC('C', 'L', 'J', 'R'), _CopyCLJRToBitmap, true, 4, 4},
    {IEFourCC('Y', 'V', 'U', '9'), _CopyYVU9ToBitmap, true, 4, 0},
    {IEFourCC('Y', 'V', '1', '2'), _CopyYV12ToBitmap, true, 2, 0},
    {IEFourCC('I', '4', '2', '0'), _CopyI420ToBitmap, true, 2, 0},
    {IEFourCC('I', 'Y', 'U', 'V'), _CopyI420ToBitmap, true, 2, 0},
};

const TYUVCode* FindCode(uint32_t FourCC)
{
    // Linear scan where the first entry with the code wins.
    for (const TYUVCode& c : YUVCodes)
        if (c.FourCC == FourCC)
            return &c;
    return nullptr;
}

}  // namespace

TIEYUVLayout IEYUVLayoutOf(uint32_t FourCC)
{
    TIEYUVLayout l;
    // An unknown code keeps the defaults: a null copier and top-down true.
    if (const TYUVCode* c = FindCode(FourCC)) {
        l.Copier = c->Copier;
        l.TopDownWhenPositive = c->TopDownWhenPositive;
    }
    return l;
}

int64_t IEYUVFrameSize(uint32_t FourCC, int32_t Width, int32_t Height)
{
    const TYUVCode* c = FindCode(FourCC);
    if (!c || Width <= 0 || Height <= 0)
        return -1;
    // Header sizes come from outside: a product that does not fit is refused.
    int64_t size = 0;
    // Packed size is height × ceil(width / Group) × Bytes. For example, Y41P at width 10 has 2
    // groups, or 24 bytes per row.
    if (c->Bytes > 0) {
        const int64_t groups = (int64_t(Width) + c->Group - 1) / c->Group;
        if (__builtin_mul_overflow(int64_t(Height), groups, &size) || __builtin_mul_overflow(size, c->Bytes, &size))
            return -1;
        return size;
    }
    // Planar size is w × h luma plus two chroma planes of (w div Group) × (h div Group). For YV12
    // at 4 × 4 that is 16 + 2 × 4 = 24 bytes. Overflow in any of the builtins returns -1.
    int64_t chroma = 0;
    if (__builtin_mul_overflow(int64_t(Width), int64_t(Height), &size) ||
        __builtin_mul_overflow(int64_t(Width / c->Group), int64_t(Height / c->Group), &chroma) ||
        __builtin_mul_overflow(chroma, 2, &chroma) || __builtin_add_overflow(size, chroma, &size))
        return -1;
    return size;
}
