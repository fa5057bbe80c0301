// Channel operations and the TVivezUzProc methods over them.
#include "imaging/proc/vivezuzproc_channels.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_colormodels.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_planes.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_pixels.h"

namespace {

// Level of each HSV component: hue over 359, saturation and value over 99.
void HSVLevels(TRGB p, uint8_t out[3])
{
    int32_t h, s, v;
    RGB2HSV(p, h, s, v);
    // Scales each component to a byte and truncates: a hue of 180 gives 180 / 359 * 255 = 127.86,
    // so 127.
    out[0] = uint8_t(Trunc(h / 359.0 * 255));
    out[1] = uint8_t(Trunc(s / 99.0 * 255));
    out[2] = uint8_t(Trunc(v / 99.0 * 255));
}

// Fills `dest` (w x h, 24-bit) row by row with the grey levels `level` gives.
template <class TLevel>
void Extract(TIEBitmap* source, TIEBitmap* const* dest, int count, TLevel level, const TIEProgressEvent& onProgress,
             TObject* sender)
{
    const int32_t w = source->GetWidth(), h = source->GetHeight();
    // Each destination is reallocated to the source's size as 24-bit, whatever it held before.
    for (int i = 0; i < count; ++i)
        dest[i]->Allocate(w, h, ie24RGB);
    // Negative dimensions give empty buffers instead of a huge size_t.
    std::vector<TRGB> row(size_t(std::max(w, 0)));
    std::vector<uint8_t> out[3];
    for (auto& o : out)
        o.resize(size_t(std::max(w, 0)) * 3);
    for (int32_t y = 0; y < h; ++y) {
        // The source row is copied out whole before any destination scanline is requested, so the
        // per-pixel work reads the local copy only.
        std::memcpy(row.data(), source->GetScanLine(y), row.size() * 3);
        for (int32_t x = 0; x < w; ++x) {
            uint8_t levels[3];
            // `level` fills as many of the three entries as there are destinations. The
            // single-channel lambdas set out[0] alone, which is all that `count` 1 reads.
            level(row[size_t(x)], levels);
            // Each level goes into all three bytes of the pixel, which is what makes the
            // destination grey.
            for (int i = 0; i < count; ++i)
                std::memset(&out[i][size_t(3 * x)], levels[i], 3);
        }
        for (int i = 0; i < count; ++i)
            std::memcpy(dest[i]->GetScanLine(y), out[i].data(), out[i].size());
        // Progress is reported once per row, over the whole image height.
        IEWholeProgress(onProgress, sender, y, h);
    }
    source->FreeAllMaps();
    for (int i = 0; i < count; ++i)
        dest[i]->FreeAllMaps();
}

}  // namespace

TIEBitmap* _GetRGBChannel(TIEBitmap* bitmap, int32_t channel, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB)
        return nullptr;
    // Out-of-range channels are clamped rather than refused: -1 gives blue (0) and 5 gives red
    // (2).
    const int32_t c = std::clamp(channel, 0, 2);
    auto result = std::make_unique<TIEBitmap>();
    TIEBitmap* dest = result.get();
    Extract(
        bitmap, &dest, 1,
        [c](TRGB p, uint8_t out[3]) { out[0] = reinterpret_cast<const uint8_t*>(&p)[c]; }, onProgress, sender);
    // Ownership passes to the caller here. Until then the unique_ptr frees the bitmap if Extract
    // throws.
    return result.release();
}

TIEBitmap* _GetHSVChannel(TIEBitmap* bitmap, int32_t channel, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB)
        return nullptr;
    // Unlike the RGB variant, any value other than 1 or 2 selects hue, so 3 gives hue and not
    // value.
    const int32_t c = channel == 1 || channel == 2 ? channel : 0;
    auto result = std::make_unique<TIEBitmap>();
    TIEBitmap* dest = result.get();
    Extract(
        bitmap, &dest, 1,
        [c](TRGB p, uint8_t out[3]) {
            uint8_t levels[3];
            // All three levels are computed and only the requested one is kept.
            HSVLevels(p, levels);
            out[0] = levels[c];
        },
        onProgress, sender);
    return result.release();
}

void _GetRGBChannelAll(TIEBitmap* bitmap, TIEBitmap* red, TIEBitmap* green, TIEBitmap* blue,
                       const TIEProgressEvent& onProgress, TObject* sender)
{
    // A single null destination cancels the whole extraction, and no destination is touched.
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB || !red || !green || !blue)
        return;
    TIEBitmap* dest[3] = {red, green, blue};
    Extract(
        bitmap, dest, 3,
        [](TRGB p, uint8_t out[3]) {
            // The entries follow the order of `dest`, red first, even though the bytes are stored
            // blue first.
            out[0] = p.r;
            out[1] = p.g;
            out[2] = p.b;
        },
        onProgress, sender);
}

void _GetHSVChannelAll(TIEBitmap* bitmap, TIEBitmap* hue, TIEBitmap* saturation, TIEBitmap* value,
                       const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB || !hue || !saturation || !value)
        return;
    TIEBitmap* dest[3] = {hue, saturation, value};
    Extract(bitmap, dest, 3, HSVLevels, onProgress, sender);
}

void IEDisposeChannels(TIEBitmap* bitmap, const std::string& order, const TIEProgressEvent& onProgress,
                       TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    // Source byte of each new byte; a position the order leaves open keeps its own.
    int source[3] = {0, 1, 2};
    // Only the first three characters count. A shorter order leaves the remaining positions as
    // identity. For "RGB", source becomes {2, 1, 0}, which swaps blue and red.
    for (size_t i = 0; i < 3 && i < order.size(); ++i)
        switch (std::toupper(static_cast<unsigned char>(order[i]))) {
        case 'B': source[i] = 0; break;
        case 'G': source[i] = 1; break;
        case 'R': source[i] = 2; break;
        default: break;
        }
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        auto* p = static_cast<uint8_t*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x, p += 3) {
            // The pixel is saved first because a later byte may take its value from a byte already
            // overwritten in this pixel.
            const uint8_t old[3] = {p[0], p[1], p[2]};
            p[0] = old[source[0]];
            p[1] = old[source[1]];
            p[2] = old[source[2]];
        }
        IEWholeProgress(onProgress, sender, y, h);
    }
    bitmap->FreeAllMaps();
}

void IEShift(TIEBitmap* bitmap, int32_t dx, int32_t dy, int32_t channel, int32_t fill,
             const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    // Channels outside 0..2 are clamped, as in _GetRGBChannel.
    const int32_t c = std::clamp(channel, 0, 2);
    // The reads come from this plane, taken before any row is rewritten. A shifted pixel therefore
    // always sees original values, never ones already moved.
    const TIEPlane source = IEReadPlane(bitmap);
    const int32_t w = source.Width, h = source.Height;
    std::vector<uint8_t> row(static_cast<size_t>(source.Stride));
    for (int32_t y = 0; y < h; ++y) {
        // Starting from the original row keeps the two untouched channels and any padding bytes as
        // they were.
        std::memcpy(row.data(), source.Row(y), row.size());
        // 64-bit: the shifts come from the caller and may be anything.
        const int64_t sy = int64_t(y) - dy;
        for (int32_t x = 0; x < w; ++x) {
            const int64_t sx = int64_t(x) - dx;
            uint8_t v;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                v = source.Row(int32_t(sy))[3 * sx + c];
            else if (fill <= -1)
                v = source.Row(int32_t(std::clamp<int64_t>(sy, 0, h - 1)))[3 * std::clamp<int64_t>(sx, 0, w - 1) + c];
            else
                v = uint8_t(fill);
            row[size_t(3 * x + c)] = v;
        }
        std::memcpy(bitmap->GetScanLine(y), row.data(), row.size());
        IEWholeProgress(onProgress, sender, y, h);
    }
    bitmap->FreeAllMaps();
}

void _SetTransparentColors(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB first, TRGB last,
                           int32_t alpha, const TIEProgressEvent& onProgress, TObject* sender)
{
    // For an empty bitmap the alpha channel is not touched at all, and SyncFull is not called
    // either.
    if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return;
    const TIEPixelFormat f = bitmap->GetPixelFormat();
    TIEBitmap* alphaChannel = bitmap->GetAlphaChannel();
    // The clipped area has exclusive right and bottom edges, as the loops below show.
    const TIEArea a = IEClipArea(bitmap, x1, y1, x2, y2);
    // Any other pixel format changes no alpha value, but still reaches SyncFull below.
    if ((f == ie24RGB || f == ie1g) && !a.Empty()) {
        const uint8_t value = uint8_t(alpha);
        // In 1-bit images a pixel matches when its bit is clear and first.r is 0, or when its bit
        // is set and first.r is not 0. `last` is not used in that case.
        const bool blackOnes = first.r == 0;
        const int32_t n = a.X2 - a.X1;
        std::vector<uint8_t> hits(static_cast<size_t>(n));
        for (int32_t y = a.Y1; y < a.Y2; ++y) {
            const void* line = bitmap->GetScanLine(y);
            for (int32_t x = 0; x < n; ++x) {
                if (f == ie24RGB) {
                    const TRGB p = static_cast<const TRGB*>(line)[a.X1 + x];
                    // The box is inclusive per channel. If first exceeds last in any channel, no
                    // pixel matches.
                    hits[size_t(x)] = p.r >= first.r && p.r <= last.r && p.g >= first.g && p.g <= last.g &&
                                      p.b >= first.b && p.b <= last.b;
                } else {
                    const bool set = _GetPixelbw(static_cast<const uint8_t*>(line), a.X1 + x) != 0;
                    hits[size_t(x)] = set != blackOnes;
                }
            }
            auto* arow = static_cast<uint8_t*>(alphaChannel->GetScanLine(y)) + a.X1;
            for (int32_t x = 0; x < n; ++x)
                if (hits[size_t(x)])
                    arow[x] = value;
            // Progress counts from 1 over the rows of the area, not of the image.
            IEAreaProgress(onProgress, sender, y - a.Y1 + 1, a.Y2 - a.Y1);
        }
        bitmap->FreeAllMaps();
        alphaChannel->FreeAllMaps();
    }
    alphaChannel->SyncFull();
}

void IEColorize(TIEBitmap* bitmap, int32_t hue, int32_t saturation, double luminosity,
                const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    // HSV2RGB clamps the value to 0..99: one colour per clamped value.
    TRGB colours[100];
    for (int32_t v = 0; v < 100; ++v)
        HSV2RGB(colours[v], hue, saturation, v);
    IEWholePixels(bitmap, onProgress, sender, [&](TRGB& p) {
        // Grey from the three global weights, with the weighted sum shifted right by 8.
        const int64_t weighted =
            (int64_t(p.r) * gRedToGrayCoef + int64_t(p.g) * gGreenToGrayCoef + int64_t(p.b) * gBlueToGrayCoef) >> 8;
        // Luminosity scales the grey into an index, and anything past 99 saturates. A grey of 150
        // with luminosity 0.5 picks colours[75].
        p = colours[std::clamp(Trunc32(luminosity * double(weighted)), 0, 99)];
    });
}

// ------------------------------------------------------------------ methods

TIEBitmap* TVivezUzProc::GetRGBChannel(int32_t channel)
{
    // When the bitmap cannot be brought to 24-bit, nothing is extracted and DoFinishWork is not
    // called.
    if (!MakeConsistentBitmap({ie24RGB}))
        return nullptr;
    // The returned bitmap belongs to the caller. It is nullptr when _GetRGBChannel refuses the
    // source.
    TIEBitmap* result = _GetRGBChannel(FIEBitmap, channel, OnProgress, this);
    DoFinishWork();
    return result;
}

TIEBitmap* TVivezUzProc::GetHSVChannel(int32_t channel)
{
    if (!MakeConsistentBitmap({ie24RGB}))
        return nullptr;
    TIEBitmap* result = _GetHSVChannel(FIEBitmap, channel, OnProgress, this);
    DoFinishWork();
    return result;
}

void TVivezUzProc::GetRGBChannelAll(TIEBitmap* red, TIEBitmap* green, TIEBitmap* blue)
{
    if (!MakeConsistentBitmap({ie24RGB}))
        return;
    // Null or shared destinations are handled by the helper. A null one makes the call a no-op,
    // but DoFinishWork still runs.
    _GetRGBChannelAll(FIEBitmap, red, green, blue, OnProgress, this);
    DoFinishWork();
}

void TVivezUzProc::GetHSVChannelAll(TIEBitmap* hue, TIEBitmap* saturation, TIEBitmap* value)
{
    if (!MakeConsistentBitmap({ie24RGB}))
        return;
    _GetHSVChannelAll(FIEBitmap, hue, saturation, value, OnProgress, this);
    DoFinishWork();
}

void TVivezUzProc::DisposeChannels(const std::string& order)
{
    // `order` is captured by reference and is only used while RunOperation runs the lambda on the
    // area's bitmap.
    RunOperation({ie24RGB}, "DisposeChannels", iepsSelection,
                 [&](const TIEProcArea& a) { IEDisposeChannels(a.Bitmap, order, OnProgress, this); });
}

void TVivezUzProc::ShiftChannel(int32_t dx, int32_t dy, int32_t channel, int32_t fill)
{
    RunOperation({ie24RGB}, "ShiftChannel", iepsSelection,
                 [&](const TIEProcArea& a) { IEShift(a.Bitmap, dx, dy, channel, fill, OnProgress, this); });
}

void TVivezUzProc::SetTransparentColors(TRGB firstColour, TRGB lastColour, int32_t alpha)
{
    // No format is demanded, because _SetTransparentColors accepts both 24-bit and 1-bit images
    // itself.
    RunOperation({}, "SetTransparentColors", iepsSelection, [&](const TIEProcArea& a) {
        // The area's corners are passed on and clipped again inside the helper.
        _SetTransparentColors(a.Bitmap, a.X1, a.Y1, a.X2, a.Y2, firstColour, lastColour, alpha, OnProgress, this);
    });
}

void TVivezUzProc::Colorize(int32_t hue, int32_t saturation, double luminosity)
{
    // Luminosity is forwarded unchanged. Its range is only enforced by the index clamp in
    // IEColorize.
    RunOperation({ie24RGB}, "Colorize", iepsSelection,
                 [&](const TIEProcArea& a) { IEColorize(a.Bitmap, hue, saturation, luminosity, OnProgress, this); });
}
