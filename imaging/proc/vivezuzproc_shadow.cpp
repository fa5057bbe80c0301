// Soft and inner shadows through the alpha channel, rounded corners, and
// the TVivezUzProc methods that run them.
#include "imaging/proc/vivezuzproc_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/pixel/vivezuzproc_planes.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_blur.h"
#include "imaging/proc/vivezuzproc_filters.h"
#include "imaging/proc/vivezuzproc_pixels.h"
#include "platform/base/Numbers.h"

namespace {

// Every _IE function below gates on this first. It rejects null, bitmaps that are themselves an
// alpha channel, empty sizes and ienull, so the code after it can take the alpha channel and scan
// lines.
bool Usable(TIEBitmap* b)
{
    return b && !b->IsAlphaChannel && b->GetWidth() > 0 && b->GetHeight() > 0 && b->GetPixelFormat() != ienull;
}

// Paints the shadow colour into pixel x of a row, in the row's format;
// formats without a plain colour value keep their pixel (the alpha still
// carries the shadow).
void ShadowPixel(uint8_t* row, int32_t x, TIEPixelFormat format, TRGB colour)
{
    switch (format) {
    case ie24RGB:
        // A 24-bit row is taken as an array of TRGB, so the colour is stored in TRGB's own byte
        // order.
        reinterpret_cast<TRGB*>(row)[x] = colour;
        break;
    case ie1g:
        // In ie1g the pixels are packed most significant bit first, and the pixel is cleared to 0
        // whatever the colour: x = 10 clears bit 0x20 of byte 1.
        row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~(0x80 >> (x & 7)));
        break;
    case ie8g:
        row[x] = IEGrey(colour.r, colour.g, colour.b);
        break;
    case ie16g:
        // Multiplying by 257 spreads 0..255 over the full 16-bit range, so 255 * 257 = 65535.
        reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(IEGrey(colour.r, colour.g, colour.b) * 257);
        break;
    case ie48RGB:
        reinterpret_cast<TRGB48*>(row)[x] =
            TRGB48{uint16_t(colour.r * 257), uint16_t(colour.g * 257), uint16_t(colour.b * 257)};
        break;
    // Formats not listed here keep their pixel; the alpha written by the caller still marks the
    // shadow.
    default:
        break;
    }
}

// Over x1..x2, y1..y2 (inclusive, inside the bitmap): where the shape's
// alpha a is 0 and the shadow's s is not, the pixel takes the colour and
// the alpha s; elsewhere the alpha goes back to a. shadowAt(x, y) is s.
template <class F>
void Recombine(TIEBitmap* bitmap, const TIEPlane& shape, F shadowAt, TRGB colour, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2)
{
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    // The output starts as the shape, so pixels outside the rectangle and pixels with non-zero
    // alpha keep their alpha a.
    TIEPlane out = shape;
    const TIEPixelFormat format = bitmap->GetPixelFormat();
    {
        TIEAccessScope scope(bitmap, TIEDataAccess(iedRead | iedWrite));
        for (int32_t y = y1; y <= y2; ++y) {
            const uint8_t* a = shape.Row(y);
            uint8_t* o = out.Row(y);
            // A scan line is fetched only when this row really changes, so rows with no shadow are
            // never mapped for writing.
            uint8_t* row = nullptr;
            for (int32_t x = x1; x <= x2; ++x) {
                if (a[x] != 0)
                    continue;
                const uint8_t s = shadowAt(x, y);
                if (s == 0)
                    continue;
                if (!row)
                    row = static_cast<uint8_t*>(bitmap->GetScanLine(y));
                ShadowPixel(row, x, format, colour);
                o[x] = s;
            }
        }
        // The maps are freed inside the scope and before the alpha plane is written back.
        bitmap->FreeAllMaps();
    }
    IEWritePlane(out, alpha);
}

// Resize(W + g, H + g, 0, 0, iehCenter, ievCenter) in one copy, for the
// common images in memory; others go through Resize.
void GrowCentred(TIEBitmap* b, int32_t g)
{
    const int32_t W = b->GetWidth(), H = b->GetHeight(), nw = W + g, nh = H + g;
    const TIEPixelFormat format = b->GetPixelFormat();
    // Only memory-located ie24RGB and ie8g bitmaps take the single-copy path here.
    if (b->GetLocation() != ieMemory || (format != ie24RGB && format != ie8g)) {
        b->Resize(nw, nh, 0, 0, iehCenter, ievCenter);
        return;
    }
    // The odd pixel of g goes to the right and bottom: g = 5 gives left = top = 2 and 3 on the far
    // sides.
    const int32_t bpp = format == ie24RGB ? 3 : 1, left = (nw - W) / 2, top = (nh - H) / 2;
    TIEBitmap grown;
    // The new bitmap takes b's allocation and dither settings and row alignment, so the rows it
    // produces match b's.
    grown.MinFileSize = b->MinFileSize;
    grown.MemoryAllocator = b->MemoryAllocator;
    grown.DitherMethod = b->DitherMethod;
    grown.SetBitAlignment(b->GetBitAlignment());
    grown.SetLocation(ieMemory);
    grown.Allocate(nw, nh, format);
    auto place = [&](TIEBitmap* from, TIEBitmap* to, int32_t bytes) {
        for (int32_t y = 0; y < nh; ++y) {
            auto* row = static_cast<uint8_t*>(to->GetScanLine(y));
            if (y < top || y >= top + H) {
                // Rows above and below the image are all zero, which is transparent in the alpha
                // and black in the pixels.
                std::memset(row, 0, size_t(to->GetRowLen()));
                continue;
            }
            const size_t lead = size_t(left) * bytes, body = size_t(W) * bytes;
            std::memset(row, 0, lead);
            std::memcpy(row + lead, from->GetScanLine(y - top), body);
            // The right padding runs to GetRowLen rather than to nw * bytes, which also clears the
            // alignment bytes at the end of a row.
            std::memset(row + lead + body, 0, size_t(to->GetRowLen()) - lead - body);
        }
    };
    place(b, &grown, bpp);
    // The alpha channel is placed with the same offsets at one byte per pixel, so shape and colour
    // stay aligned.
    if (b->GetHasAlphaChannel())
        place(b->GetAlphaChannel(), grown.GetAlphaChannel(), 1);
    b->FreeAllMaps();
    // The maps are freed before the grown copy becomes b's content through SwitchTo, where Resize
    // would otherwise leave the result.
    grown.SwitchTo(b);
}

}  // namespace

namespace {

// The blur of _IEGBlur (rows, then columns, ends repeated) streamed into the
// recombination: the row-blurred alpha lives in a ring of rows, each made
// before the image row it belongs to changes, and each shadow row is summed
// from the ring just before the row it falls on; only the runs of
// transparent pixels need it. The reports are those of _IEGBlur.
void BlurredShadow(TIEBitmap* bitmap, double radius, int32_t ox, int32_t oy, TRGB colour,
                   const TIEProgressEvent& progress, TObject* sender)
{
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    const int32_t W = alpha->GetWidth(), H = alpha->GetHeight();
    // The kernel spans -K .. K, and w is moved to its first tap so that w[0 .. taps - 1] can be
    // indexed directly.
    const TIEGaussKernel kernel = IEGaussKernel(radius);
    const int32_t K = kernel.K, taps = 2 * K + 1;
    const int32_t* w = &kernel[-K];
    // Progress is shared out by size. The row pass reports 0 .. 100 H / (H + W) and the column
    // reports carry on to 100: H = 100 and W = 300 give F = 0.25, rows reach 25, columns 25 ..
    // 100.
    const double F = 100.0 / (H + W);
    auto report = [&](double per) {
        if (progress)
            progress(sender, Trunc32(per));
    };
    // Rows from sy - K to max(y, sy + K) are held at once.
    const int32_t ringRows = int32_t(std::min<int64_t>(H, int64_t(taps) + std::max(oy, 0)));
    TIEPlane ring(W, ringRows, W);
    std::vector<uint8_t> ext(static_cast<size_t>(W + 2 * K)), shadow(static_cast<size_t>(W));
    std::vector<const uint8_t*> src(static_cast<size_t>(taps)), at(static_cast<size_t>(taps));
    const TIEPixelFormat format = bitmap->GetPixelFormat();
    TIEAccessScope pixels(bitmap, TIEDataAccess(iedRead | iedWrite)), shape(alpha, TIEDataAccess(iedRead | iedWrite));
    int32_t made = 0;  // rows of the ring made so far
    // Rows are row-blurred in order and at most once, from the alpha as it is then. A row must be
    // made before the shadow loop writes into that alpha row, because afterwards it no longer
    // holds the shape.
    auto makeRows = [&](int64_t upTo) {
        for (; made <= upTo && made < H; ++made) {
            const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(made));
            // Ring slots are reused modulo ringRows; a slot is overwritten only after every shadow
            // row that reads it has been done.
            uint8_t* out = ring.Row(made % ringRows);
            // Farther than K from the row's last non-zero alpha the sum is 0.
            const auto* first = std::find_if(a, a + W, [](uint8_t v) { return v != 0; });
            // An all-zero row blurs to zero everywhere, so lo = W and the whole output row is
            // cleared below.
            const int32_t lo = first == a + W ? W : std::max<int32_t>(0, int32_t(first - a) - K);
            int32_t hi = lo;
            if (lo < W) {
                int32_t last = W - 1;
                // This loop ends because lo < W means the row has at least one non-zero byte.
                while (a[last] == 0)
                    --last;
                hi = std::min(W, last + K + 1);
                // The row is copied into ext with K copies of its first and last bytes on each
                // side, so the taps read repeated ends instead of going out of bounds.
                std::memset(ext.data(), a[0], size_t(K));
                std::memcpy(ext.data() + K, a, size_t(W));
                std::memset(ext.data() + K + W, a[W - 1], size_t(K));
                for (int32_t k = 0; k < taps; ++k)
                    src[size_t(k)] = ext.data() + k + lo;
                // Only columns lo .. hi - 1 are summed; the memsets below zero the rest.
                IEWeightedLines(src.data(), w, taps, out + lo, hi - lo);
            }
            std::memset(out, 0, size_t(lo));
            std::memset(out + hi, 0, size_t(W - hi));
            // Each made row reports once, so made * F grows with the number of rows done.
            report(made * F);
        }
    };
    // The columns whose source x - ox lies inside 0 .. W - 1. ox = 5 and W = 100 give 5 .. 99, and
    // ox = -5 gives 0 .. 94.
    const int32_t x1 = int32_t(std::clamp<int64_t>(ox, 0, W)), x2 = int32_t(std::clamp<int64_t>(int64_t(W) + ox, 0, W));
    for (int32_t y = 0; y < H; ++y) {
        // The shadow at (x, y) is the blurred alpha at (x - ox, y - oy).
        const int64_t sy = int64_t(y) - oy;
        // A row whose source row lies outside the image has no shadow, and its alpha is left
        // alone.
        if (sy < 0 || sy >= H || x1 >= x2)
            continue;
        // Making rows through sy + K supplies every tap of the column sum, and making them through
        // y saves row y's original alpha before it is overwritten below.
        makeRows(std::max<int64_t>(y, sy + K));
        for (int32_t k = 0; k < taps; ++k)
            src[size_t(k)] = ring.Row(int32_t(std::clamp<int64_t>(sy + k - K, 0, H - 1)) % ringRows);
        auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
        uint8_t* row = nullptr;
        // Only runs of zero alpha get a column sum, because the shadow never shows where the shape
        // is.
        for (int32_t x = x1; x < x2;) {
            if (a[x] != 0) {
                ++x;
                continue;
            }
            int32_t end = x;
            while (end < x2 && a[end] == 0)
                ++end;
            // The shadow over this transparent run only.
            for (int32_t k = 0; k < taps; ++k)
                at[size_t(k)] = src[size_t(k)] + (x - ox);
            IEWeightedLines(at.data(), w, taps, shadow.data(), end - x);
            for (int32_t i = x; i < end; ++i) {
                const uint8_t s = shadow[size_t(i - x)];
                if (s == 0)
                    continue;
                if (!row)
                    row = static_cast<uint8_t*>(bitmap->GetScanLine(y));
                ShadowPixel(row, i, format, colour);
                // The shadow alpha goes straight into the alpha row; the ring already holds this
                // row's original blurred values.
                a[i] = s;
            }
            x = end;
        }
    }
    // Rows that no shadow row needed are still made, only so that the reports run all the way
    // through the row half.
    makeRows(H - 1);
    for (int32_t x = 0; x < W; ++x)
        report((H + x) * F);
    bitmap->FreeAllMaps();
    alpha->FreeAllMaps();
}

}  // namespace

int32_t IEShadowGrowth(double radius, int32_t ox, int32_t oy)
{
    // The offset is measured in 64 bits, so |INT32_MIN| does not overflow. For radius 2.5, ox = 3
    // and oy = -4: offset 4, g = 8 + trunc(12.5) = 20.
    const int64_t offset = std::max(std::llabs(int64_t(ox)), std::llabs(int64_t(oy)));
    const int64_t g = 2 * offset + Trunc32(5 * radius);
    // The growth is kept between 1 and 1 << 20 pixels.
    return int32_t(std::clamp<int64_t>(g, 1, 1 << 20));
}

void _IEAddSoftShadow(TIEBitmap* bitmap, double radius, int32_t ox, int32_t oy, bool adapt, TRGB colour,
                      const TIEProgressEvent& progress, TObject* sender)
{
    if (!Usable(bitmap))
        return;
    // Full is cleared again after GrowCentred, whose new canvas has a transparent margin.
    bitmap->GetAlphaChannel()->Full = false;
    if (adapt) {
        GrowCentred(bitmap, IEShadowGrowth(radius, ox, oy));
        bitmap->GetAlphaChannel()->Full = false;
    }
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    const int32_t W = alpha->GetWidth(), H = alpha->GetHeight();
    // A positive radius takes the streamed blur; otherwise the whole alpha is blurred by _IEGBlur
    // and recombined over the full image.
    if (radius > 0) {
        BlurredShadow(bitmap, radius, ox, oy, colour, progress, sender);
        return;
    }
    // The shape is read before the blur overwrites the alpha, because Recombine needs both the
    // shape and the blurred alpha.
    const TIEPlane shape = IEReadPlane(alpha);
    _IEGBlur(alpha, radius, progress, sender);
    const TIEPlane blurred = IEReadPlane(alpha);
    // The blurred alpha moved by (ox, oy): what it leaves is 0.
    auto shadowAt = [&](int32_t x, int32_t y) -> uint8_t {
        const int64_t sx = int64_t(x) - ox, sy = int64_t(y) - oy;
        return sx >= 0 && sx < W && sy >= 0 && sy < H ? blurred.Row(int32_t(sy))[sx] : 0;
    };
    Recombine(bitmap, shape, shadowAt, colour, 0, 0, W - 1, H - 1);
}

void _IEAddInnerShadow(TIEBitmap* bitmap, double radius, int32_t ox, int32_t oy, TRGB colour,
                       const TIEProgressEvent& progress, TObject* sender)
{
    if (!Usable(bitmap))
        return;
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    alpha->Full = false;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    // h is the margin on the top and left of the canvas. g = 21 gives h = 10 and 11 on the far
    // sides.
    const int32_t g = IEShadowGrowth(radius, ox, oy), h = g / 2;
    // The alpha centred on a transparent canvas g wider and higher.
    TIEBitmap grown;
    grown.SetLocation(ieMemory);
    grown.Allocate(W + g, H + g, ie8g);
    grown.Fill(0);
    {
        const TIEPlane a = IEReadPlane(alpha);
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(static_cast<uint8_t*>(grown.GetScanLine(y + h)) + h, a.Row(y), size_t(W));
        grown.FreeAllMaps();
    }
    _IEGBlur(&grown, radius, progress, sender);
    // For other formats only the private canvas was blurred, so the image itself is unchanged
    // apart from the alpha's Full flag.
    if (bitmap->GetPixelFormat() != ie24RGB)
        return;
    const TIEPlane blurred = IEReadPlane(&grown);
    const int32_t GW = W + g, GH = H + g;
    // The colour is listed as b, g, r, the byte order this loop assumes within each ie24RGB pixel.
    const int32_t sc[3] = {colour.b, colour.g, colour.r};
    TIEAccessScope scope(bitmap, TIEDataAccess(iedRead | iedWrite));
    for (int32_t y = 0; y < H; ++y) {
        auto* px = static_cast<uint8_t*>(bitmap->GetScanLine(y));
        // Canvas row of the source point moved back by oy; rows outside the canvas count as alpha
        // 0, which is full shadow.
        const int64_t by = int64_t(y) + h - oy;
        const uint8_t* brow = by >= 0 && by < GH ? blurred.Row(int32_t(by)) : nullptr;
        for (int32_t x = 0; x < W; ++x) {
            const int64_t bx = int64_t(x) + h - ox;
            const int32_t a = brow && bx >= 0 && bx < GW ? brow[bx] : 0;
            // Blurred alpha 255 leaves the pixel as it is. Alpha 0 moves it 261120 / 262144 of the
            // way to the colour, and alpha 128 about half way: v = 200 toward 0 becomes 100.
            const int32_t weight = (255 - a) * 1024;
            if (weight == 0)
                continue;
            for (int32_t c = 0; c < 3; ++c) {
                uint8_t& v = px[x * 3 + c];
                // An arithmetic shift: floor of a negative product.
                v = static_cast<uint8_t>(v + (((sc[c] - v) * weight) >> 18));
            }
        }
    }
    bitmap->FreeAllMaps();
}

int32_t _IEAddSoftShadowRect(TIEBitmap* bitmap, double radius, int32_t ox, int32_t oy, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2)
{
    // The growth is computed before any check, so callers get it even when nothing is drawn.
    // Radius 0 counts as 2.
    const int32_t g = IEShadowGrowth(radius == 0 ? 2 : radius, ox, oy), h = g / 2;
    if (!Usable(bitmap))
        return g;
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    alpha->Full = false;
    const int32_t W = alpha->GetWidth(), H = alpha->GetHeight();
    const TIEPlane shape = IEReadPlane(alpha);
    // The blur works on the rectangle grown by h on each side, clipped to the image; nothing
    // happens when it falls wholly outside.
    int32_t bx1 = x1 - h, by1 = y1 - h, bx2 = x2 + h, by2 = y2 + h;
    if (!IEClipInclusive(bx1, by1, bx2, by2, W, H))
        return g;
    // The filter takes an exclusive right and bottom, hence the + 1 on the inclusive corners.
    if (radius == 0)
        _ApplyFilterGray(alpha, *IEGetFilter(1), bx1, by1, bx2 + 1, by2 + 1);
    else
        _IEGBlurRect8(alpha, bx1, by1, bx2, by2, radius);
    // The blurred area is shifted by the offset inside the alpha channel itself, so the blurred
    // plane read next is already moved.
    if (ox != 0 || oy != 0)
        alpha->MoveRegion(bx1, by1, bx2, by2, bx1 + ox, by1 + oy, 0);
    const TIEPlane blurred = IEReadPlane(alpha);
    int32_t cx1 = x1 - g, cy1 = y1 - g, cx2 = x2 + g, cy2 = y2 + g;
    // If the rectangle grown by g misses the image, the original alpha is restored and the blur is
    // undone.
    if (!IEClipInclusive(cx1, cy1, cx2, cy2, W, H)) {
        IEWritePlane(shape, alpha);
        return g;
    }
    // Outside the combined rectangle the blurred alpha stays as it is.
    TIEPlane fixedShape = blurred;
    for (int32_t y = cy1; y <= cy2; ++y)
        std::memcpy(fixedShape.Row(y) + cx1, shape.Row(y) + cx1, size_t(cx2 - cx1 + 1));
    Recombine(bitmap, fixedShape, [&](int32_t x, int32_t y) { return blurred.Row(y)[x]; }, TRGB{0, 0, 0}, cx1, cy1,
              cx2, cy2);
    return g;
}

void _IEAddSoftShadowRect2(TIEBitmap* bitmap, int32_t n, double p, int32_t ox, int32_t oy, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2)
{
    // A kernel wider than any image is refused rather than allocated.
    constexpr int32_t MaxKernel = 4096;
    if (!Usable(bitmap) || bitmap->GetPixelFormat() != ie24RGB || n < 1 || n > MaxKernel)
        return;
    const int32_t h = n / 2;
    std::vector<double> g(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // d measures the distance from the centre in units of n / 5. With n = 10, i = 0 gives d =
        // -2.5.
        const double d = (i - h) / (n / 5.0);
        // The factor exp(-(100 - p) / 100) scales the whole kernel: p = 100 gives a peak of 1, and
        // p = 0 gives about 0.37.
        g[size_t(i)] = std::exp(-(100 - p) / 100 - d * d / 2);
    }
    std::vector<int64_t> kernel(size_t(n) * size_t(n));
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            kernel[size_t(i) * size_t(n) + size_t(j)] = static_cast<int64_t>(g[size_t(i)] * g[size_t(j)] * 65536);
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    const int32_t W = alpha->GetWidth(), H = alpha->GetHeight();
    int32_t gx1 = x1 - h, gy1 = y1 - h, gx2 = x2 + h, gy2 = y2 + h;
    if (!IEClipInclusive(gx1, gy1, gx2, gy2, W, H))
        return;
    const int32_t bw = gx2 - gx1 + 1;
    TIEPlane buffer(bw, gy2 - gy1 + 1, bw);
    const TIEPlane shape = IEReadPlane(alpha);
    // The outermost rows and columns are skipped so that all eight neighbours read below exist.
    for (int32_t y = std::max(gy1, 1); y <= std::min(gy2, H - 2); ++y) {
        for (int32_t x = std::max(gx1, 1); x <= std::min(gx2, W - 2); ++x) {
            const int32_t a = shape.Row(y)[x];
            if (a == 0)
                continue;
            int32_t around = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    around += (dx || dy) ? shape.Row(y + dy)[x + dx] : 0;
            // 2040 is eight times 255, so any neighbour that is not fully opaque marks this pixel
            // as an edge.
            if (around < 2040) {
                // An edge pixel: the kernel stamped around its offset place,
                // clipped to the buffer.
                const int32_t sx = x + ox, sy = y + oy;
                // The stamp covers sx - h .. sx + h - 1, which is 2h columns and rows, clipped to
                // the grown rectangle.
                const int32_t c1 = std::max(sx - h, gx1), c2 = std::min(sx + h - 1, gx2);
                const int32_t r1 = std::max(sy - h, gy1), r2 = std::min(sy + h - 1, gy2);
                for (int32_t r = r1; r <= r2; ++r) {
                    uint8_t* row = buffer.Row(r - gy1);
                    const int64_t* k = &kernel[size_t(r - sy + h) * size_t(n)];
                    for (int32_t c = c1; c <= c2; ++c) {
                        const auto v = static_cast<uint8_t>(std::min<int64_t>((a * k[c - sx + h]) >> 16, 255));
                        // Overlapping stamps keep the largest value rather than adding up, so the
                        // buffer never goes past 255.
                        row[c - gx1] = std::max(row[c - gx1], v);
                    }
                }
            }
            // The pixel's own alpha is written after its stamp and replaces whatever the stamps
            // had put at its own place.
            buffer.Row(y - gy1)[x - gx1] = static_cast<uint8_t>(a);
        }
    }
    TIEPlane out = shape;
    {
        TIEAccessScope scope(bitmap, TIEDataAccess(iedRead | iedWrite));
        for (int32_t y = gy1; y <= gy2; ++y) {
            auto* px = static_cast<uint8_t*>(bitmap->GetScanLine(y));
            for (int32_t x = gx1; x <= gx2; ++x) {
                // Transparent pixels inside the grown rectangle turn black, so wherever the shadow
                // alpha shows, the colour shown is black.
                if (shape.Row(y)[x] == 0)
                    std::memset(px + 3 * x, 0, 3);
                out.Row(y)[x] = buffer.Row(y - gy1)[x - gx1];
            }
        }
        bitmap->FreeAllMaps();
    }
    IEWritePlane(out, alpha);
    alpha->Full = false;
}

void _IERoundImage(TIEBitmap* bitmap, int32_t rx, int32_t ry, const TIEProgressEvent&, TObject*)
{
    if (!Usable(bitmap) || rx <= 0 || ry <= 0)
        return;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    const int64_t count = int64_t(rx) + ry;
    // Point counts above 1 << 26 are refused before the vector is allocated.
    if (count > int64_t(1) << 26)
        return;  // no curve of that many points fits any image
    const int32_t n = int32_t(count);
    std::vector<TPoint> points(static_cast<size_t>(n));
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    TIEPlane plane = IEReadPlane(alpha);
    // Each point clears a rectangle from its corner; per row the cleared
    // columns are those of the widest rectangle reaching that row.
    std::vector<int32_t> reach(static_cast<size_t>(H), -1);
    auto clearRow = [&](int32_t y, int32_t from, int32_t to) {
        uint8_t* row = plane.Row(y);
        for (int32_t x = from; x <= to; ++x) {
            row[x] = 0;
            // Each cleared column is mirrored, so the top-left and top-right corners are rounded
            // together.
            row[W - 1 - x] = 0;
        }
    };
    // The top-left quarter runs from (0, ry) through the corner to (rx, 0), with n = rx + ry
    // points.
    IEBezier2D4Controls(TPoint{0, ry}, TPoint{0, 0}, TPoint{rx, 0}, TPoint{rx, 0}, points.data(), n);
    for (const TPoint& p : points) {
        // Point (2, 5) clears columns 0 .. 2 in rows 0 .. 5, clipped to the image, and each row
        // keeps the widest such reach.
        const int32_t lastRow = std::min(p.Y, H - 1), lastCol = std::min(p.X, W - 1);
        for (int32_t y = 0; y <= lastRow; ++y)
            reach[size_t(y)] = std::max(reach[size_t(y)], lastCol);
    }
    for (int32_t y = 0; y < H; ++y)
        if (reach[size_t(y)] >= 0)
            clearRow(y, 0, reach[size_t(y)]);
    // The bottom-right quarter runs from (W, H - ry) to (W - rx, H); W here marks a row that is
    // not cleared.
    IEBezier2D4Controls(TPoint{W, H - ry}, TPoint{W, H}, TPoint{W - rx, H}, TPoint{W - rx, H}, points.data(), n);
    std::fill(reach.begin(), reach.end(), W);
    for (const TPoint& p : points) {
        const int32_t firstCol = std::max(p.X, 0);
        // A point clears from its row down to the bottom and from its column to the right edge,
        // and each row keeps the leftmost start.
        for (int32_t y = std::max(p.Y, 0); y < H; ++y)
            reach[size_t(y)] = std::min(reach[size_t(y)], firstCol);
    }
    for (int32_t y = 0; y < H; ++y)
        if (reach[size_t(y)] < W) {
            // Columns firstCol .. W - 1 and their mirrors 0 .. W - 1 - firstCol.
            uint8_t* row = plane.Row(y);
            std::memset(row + reach[size_t(y)], 0, size_t(W - reach[size_t(y)]));
            // The second memset is the mirror of the first, from column 0, which rounds the
            // bottom-left corner.
            std::memset(row, 0, size_t(W - reach[size_t(y)]));
        }
    IEWritePlane(plane, alpha);
    // SyncFull recomputes the Full flag from the new alpha, which now has cleared corners.
    alpha->SyncFull();
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::AddSoftShadow(double radius, int32_t ox, int32_t oy, bool adaptSize, TColor colour)
{
    RunOperation({}, "AddSoftShadow", iepsImage, [&](const TIEProcArea& a) {
        _IEAddSoftShadow(a.Bitmap, radius, ox, oy, adaptSize, TColor2TRGB(colour), OnProgress, this);
    });
}

void TVivezUzProc::AddInnerShadow(double radius, int32_t ox, int32_t oy, TColor colour)
{
    RunOperation({}, "AddInnerShadow", iepsImage, [&](const TIEProcArea& a) {
        _IEAddInnerShadow(a.Bitmap, radius, ox, oy, TColor2TRGB(colour), OnProgress, this);
    });
}

void TVivezUzProc::RoundImage(int32_t rx, int32_t ry)
{
    // Unlike the two shadows, which run on iepsImage, rounding runs with iepsSelection.
    RunOperation({}, "RoundImage", iepsSelection,
                 [&](const TIEProcArea& a) { _IERoundImage(a.Bitmap, rx, ry, OnProgress, this); });
}
