// The separable kernel resampler (colour, 8-bit and 1-bit forms) and the
// dispatch over all filters.
#include "imaging/pixel/vivezuzproc_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_resample_area.h"
#include "imaging/pixel/vivezuzproc_resample_kernel.h"
#include "platform/base/Numbers.h"

// Forward declaration for the fast-linear and other non-kernel paths of IEResampleArea24 and
// IEResampleArea8.
void IELinearArea(const TIEPixelArea& area, TIEBaseBitmap* dest, int32_t channels, const TIEProgressEvent& progress,
                  TObject* sender);

// ---------------------------------------------------------------------------
// Kernels

namespace {

// Normalised sinc, sin(pi x)/(pi x), with the removable point at 0 set to 1. Lanczos3 multiplies
// two of these.
double Sinc(double x)
{
    if (x == 0)
        return 1;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double KTriangle(double x)
{
    const double a = std::fabs(x);
    return a < 1 ? 1 - a : 0;
}
double KHermite(double x)
{
    const double a = std::fabs(x);
    // (2a - 3)a² + 1 falls from 1 at a = 0 to 0 at a = 1, with zero slope at both ends; a = 0.5
    // gives 0.5.
    return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
}
double KBell(double x)
{
    const double a = std::fabs(x);
    // The two pieces meet at a = 0.5, where both give 0.5.
    if (a < 0.5)
        return 0.75 - a * a;
    if (a < 1.5)
        return 0.5 * (a - 1.5) * (a - 1.5);
    return 0;
}
double KBSpline(double x)
{
    const double a = std::fabs(x);
    // Gives 2/3 at the centre, and both pieces give 1/6 at a = 1.
    if (a < 1)
        return a * a * a / 2 - a * a + 2.0 / 3.0;
    if (a < 2)
        return (2 - a) * (2 - a) * (2 - a) / 6;
    return 0;
}
double KLanczos3(double x)
{
    return std::fabs(x) < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}
double KMitchell(double x)
{
    const double a = std::fabs(x);
    // Gives 8/9 at the centre, and both pieces give 1/18 at a = 1.
    if (a < 1)
        return (7 * a * a * a - 12 * a * a + 16.0 / 3.0) / 6;
    if (a < 2)
        return (-(7.0 / 3.0) * a * a * a + 12 * a * a - 20 * a + 32.0 / 3.0) / 6;
    return 0;
}
// A half-open box: 1 on (-0.5, 0.5].
double KNearest(double x)
{
    return x > -0.5 && x <= 0.5 ? 1 : 0;
}
double KLinear(double x)
{
    if (x >= -1 && x < 0)
        return 1 + x;
    if (x >= 0 && x < 1)
        return 1 - x;
    return 0;
}

// F is evaluated in source-pixel units. Support is its half-width, which IEContributors widens by
// 1/scale when shrinking.
struct TKernel {
    double (*F)(double);
    double Support;
};

// rfTriangle .. rfLinear.
constexpr TKernel Kernels[] = {
    {KTriangle, 1.0}, {KHermite, 1.0}, {KBell, 1.5},    {KBSpline, 2.0},
    {KLanczos3, 3.0}, {KMitchell, 2.0}, {KNearest, 1.0}, {KLinear, 1.0},
};

bool IsKernel(TResampleFilter f)
{
    // Every caller of KernelResample checks this first, so Kernels is indexed only by filter -
    // rfTriangle, in 0..7.
    return f >= rfTriangle && f <= rfLinear;
}

}  // namespace

// Builds, for each of the d destination positions along one axis, the source indices and integer
// weights, with 256 meaning 1.0. Entry i's run lies between Start[i] and Start[i+1] in Index and
// Weight. An optional dense int16 copy of the run is kept for windows inside the source.
TIEContributors IEContributors(int32_t s, int32_t d, TResampleFilter filter)
{
    TIEContributors list;
    const TKernel k = Kernels[filter - rfTriangle];
    // Endpoints map to endpoints. With s = 5 and d = 9, scale is 2 and destination 8 lands on
    // source 4. A 1-pixel side uses d/s, which avoids dividing by zero.
    const double scale = (s == 1 || d == 1) ? double(d) / s : double(d - 1) / (s - 1);
    list.Start.reserve(size_t(d) + 1);
    list.Start.push_back(0);
    list.WSum.reserve(size_t(d));
    list.Recip.reserve(size_t(d));
    list.DFirst.assign(size_t(d), 0);
    list.DCount.assign(size_t(d), 0);
    list.DOffset.assign(size_t(d), 0);
    std::vector<int16_t> dense;
    for (int32_t i = 0; i < d; ++i) {
        // c is destination i's position in the source. When shrinking, the window widens by
        // 1/scale so that every source pixel contributes: Triangle at scale 0.5 spans c±2.
        const double c = i / scale;
        const double width = scale >= 1 ? k.Support : k.Support / scale;
        const int32_t lo = _IEFloor(c - width), hi = IECeil(c + width);
        // Only a window wholly within the source gets a dense copy, since its indices need no
        // mirroring and run contiguously from lo.
        const bool inside = lo >= 0 && hi <= s - 1;
        dense.clear();
        int32_t sum = 0;
        bool fits16 = true;
        for (int32_t j = lo; j <= hi; ++j) {
            // When shrinking, the kernel is stretched by sampling at (c - j)*scale and lowered by
            // scale to keep the total near 256. Triangle at 0.5 gives 128 at distance 0, 64 at
            // distance 1 and 0 at distance 2, which sums to 256.
            const double v = scale >= 1 ? k.F(c - j) * 256 : k.F((c - j) * scale) * 256 * scale;
            const auto w = static_cast<int32_t>(Round(v));
            if (inside) {
                fits16 = fits16 && w >= -32768 && w <= 32767;
                dense.push_back(int16_t(w));
            }
            // Zero weights are dropped from the sparse list only after being pushed to the dense
            // one, which must stay aligned with lo.
            if (w == 0)
                continue;
            // Indices outside the source are mirrored about its edges: -2 becomes 2, and with s =
            // 10, 11 becomes 8. The clamp covers windows wider than the source, where the mirror
            // can still fall outside.
            int32_t n = j;
            if (n < 0)
                n = -n;
            else if (n >= s)
                n = 2 * s - 1 - n;
            list.Index.push_back(std::clamp(n, 0, s - 1));
            list.Weight.push_back(w);
            sum += w;
        }
        list.Start.push_back(int32_t(list.Index.size()));
        list.WSum.push_back(sum);
        // Recip is 2^32/sum + 1, so a product shifted right by 32 approximates dividing by sum;
        // sum 256 gives 16777217. It is 0 when sum is outside 1..4095.
        list.Recip.push_back(sum > 0 && sum < 4096 ? (uint64_t(1) << 32) / uint64_t(sum) + 1 : 0);
        if (inside && fits16 && !dense.empty()) {
            // The dense run is padded with zero weights to a multiple of 16, so 21 weights become
            // 32.
            const size_t padded = (dense.size() + 15) / 16 * 16;
            dense.resize(padded, 0);
            // DFirst, DCount and DOffset locate row i's dense weights in DWeight. A DCount left at
            // 0 marks a row that has only the sparse form.
            list.DFirst[i] = lo;
            list.DCount[i] = int32_t(padded);
            list.DOffset[i] = int32_t(list.DWeight.size());
            list.DWeight.insert(list.DWeight.end(), dense.begin(), dense.end());
        }
    }
    return list;
}

// ---------------------------------------------------------------------------
// The kernel resampler

namespace {

// Resamples in two separable passes. Each source row is filtered across into dW-wide work rows of
// N bytes per pixel. Each destination row is then filtered down over the work rows that cy names.
// With N 1 and outN 3, the single channel is written as grey RGB.
template <int N>
void KernelResample(const TIEPixelArea& area, TIEBaseBitmap* dest, TResampleFilter filter, bool bits, int outN,
                    const TIEProgressEvent& progress, TObject* sender)
{
    const int32_t sW = area.W, sH = area.H, dW = dest->GetWidth(), dH = dest->GetHeight();
    // A source of one pixel on both axes is refused, since neither axis has two samples to filter.
    if (sW <= 0 || sH <= 0 || dW <= 0 || dH <= 0 || (sW < 2 && sH < 2))
        return;
    TIEAccessScope readOnly(area.Bitmap, iedRead), writeOnly(dest, iedWrite);
    // f spreads progress over sH row reports and dW column reports. The last report is
    // 100*(sH+dW)/(sH+dW+0.5), just under 100.
    const double f = 100 / (sH + dW + 0.5);
    // First pass: every source row into dW columns of the work rows.
    const size_t workRow = size_t(dW) * N;
    // The work rows of a file-held source are held in a temporary file too:
    // in memory they would take dW / sW of the source's size.
    const auto* held = dynamic_cast<const TIEBitmap*>(area.Bitmap);
    const bool onFile = held && held->GetLocation() == ieFile;
    std::unique_ptr<TIEBitmap> workFile;
    std::unique_ptr<uint8_t[]> workBlock;
    if (onFile) {
        workFile = std::make_unique<TIEBitmap>();
        workFile->MinFileSize = 0;
        workFile->Allocate(dW, sH, N == 3 ? ie24RGB : ie8g);
        workFile->Access = iedWrite;  // whole rows: none read first
    } else {
        // Every byte is written by the first pass: no need to clear it.
        workBlock.reset(new uint8_t[workRow * sH + 16]);
    }
    {
        const TIEContributors cx = IEContributors(sW, dW, filter);
        TIEAreaRows src(area, N, bits);
        std::unique_ptr<int16_t[]> planes(new int16_t[size_t(N) * (size_t(sW) + 32)]);
        // line is only allocated on the file path, where each row is built here and then copied
        // into the work file.
        std::unique_ptr<uint8_t[]> line(new uint8_t[onFile ? workRow + 16 : 0]);
        for (int32_t y = 0; y < sH; ++y) {
            uint8_t* out = onFile ? line.get() : workBlock.get() + workRow * y;
            IEKernelRow(src.Row(y), sW, out, N, cx, dW, planes.get());
            if (onFile)
                std::memcpy(workFile->GetScanLine(y), out, workRow);
            if (progress)
                progress(sender, Trunc32((y + 1) * f));
        }
        if (onFile) {
            // Mappings are released and access is switched to read, so the second pass can fetch
            // rows from the work file.
            workFile->FreeAllMaps();
            workFile->Access = iedRead;
        }
    }
    // Second pass, a whole destination row at a time, over the work rows its
    // list names: all in memory, or those of a window over the file (the
    // lists rise, so each row is read about once).
    const TIEContributors cy = IEContributors(sH, dH, filter);
    // rows maps a source row index to its work row. On the file path, only rows currently held in
    // the window are non-null.
    std::vector<const uint8_t*> rows(size_t(sH), nullptr);
    int32_t span = 1;
    std::unique_ptr<uint8_t[]> window;
    std::vector<int32_t> slotRow;
    if (onFile) {
        // span is the widest range of rows that any one destination row needs, so indices 4..9
        // give 6. The window holds that many rows.
        for (int32_t r = 0; r < dH; ++r) {
            const auto first = cy.Index.begin() + cy.Start[r], last = cy.Index.begin() + cy.Start[r + 1];
            if (first != last) {
                const auto [lo, hi] = std::minmax_element(first, last);
                span = std::max(span, *hi - *lo + 1);
            }
        }
        window.reset(new uint8_t[workRow * size_t(span) + 16]);
        slotRow.assign(size_t(span), -1);
    } else {
        for (int32_t y = 0; y < sH; ++y)
            rows[y] = workBlock.get() + workRow * y;
    }
    std::vector<int32_t> acc(workRow);
    std::vector<uint8_t> out(size_t(dW) * std::max(N, outN));
    int32_t reported = 0;
    for (int32_t r = 0; r < dH; ++r) {
        if (onFile) {
            // Rows of one list are less than span apart, so none of them
            // takes another's slot.
            for (int32_t e = cy.Start[r]; e < cy.Start[r + 1]; ++e) {
                const int32_t y = cy.Index[e];
                // Each row has the fixed slot y % span. A row already in its slot is not read
                // again, and the row it displaces has its pointer cleared.
                const size_t slot = size_t(y % span);
                if (slotRow[slot] != y) {
                    if (slotRow[slot] >= 0)
                        rows[slotRow[slot]] = nullptr;
                    uint8_t* to = window.get() + workRow * slot;
                    std::memcpy(to, workFile->GetScanLine(y), workRow);
                    slotRow[slot] = y;
                    rows[y] = to;
                }
            }
        }
        IEKernelColumnPass(rows.data(), workRow, cy, r, acc.data(), out.data());
        auto* d = static_cast<uint8_t*>(dest->GetScanLine(r));
        // When outN differs from N, which is the 1-bit source into a 24-bit destination, each grey
        // byte goes to all three channels.
        if (outN == N) {
            std::memcpy(d, out.data(), workRow);
        } else {
            for (int32_t i = 0; i < dW; ++i)
                d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = out[i];
        }
        // The column reports of a column-wise pass, spread over the rows.
        if (progress) {
            // upTo maps finished rows to a proportional share of the dW column reports. With dH
            // 100 and dW 50, row 10 brings the count to 5.
            const int32_t upTo = int32_t(int64_t(r + 1) * dW / dH);
            for (; reported < upTo; ++reported)
                progress(sender, Trunc32((sH + reported + 1) * f));
        }
    }
}

}  // namespace

void IEResampleArea24(const TIEPixelArea& source, TIEBaseBitmap* dest, TResampleFilter filter,
                      const TIEProgressEvent& progress, TObject* sender)
{
    // Only a 24-bit destination of positive size is accepted. Kernel filters go to KernelResample,
    // the others to their own resamplers, and any other filter does nothing.
    if (source.Empty() || !dest || dest->GetBitCount() != 24 || dest->GetWidth() <= 0 || dest->GetHeight() <= 0)
        return;
    if (IsKernel(filter)) {
        KernelResample<3>(source, dest, filter, false, 3, progress, sender);
        return;
    }
    switch (filter) {
    case rfFastLinear:
        IELinearArea(source, dest, 3, progress, sender);
        break;
    case rfBilinear:
    case rfBicubic:
    case rfProjectBW:
    case rfProjectWB: {
        // These read whole bitmaps: a rectangle goes through a copy.
        TIEBitmap whole;
        TIEBitmap* src = dynamic_cast<TIEBitmap*>(source.Bitmap);
        // An area smaller than the whole bitmap is copied to a fresh 24-bit bitmap first. A source
        // that is not a TIEBitmap cannot be copied, so nothing happens.
        if (!src || source.X != 0 || source.Y != 0 || source.W != src->GetWidth() || source.H != src->GetHeight()) {
            if (!src)
                return;
            whole.Allocate(source.W, source.H, ie24RGB);
            src->CopyRectTo(&whole, source.X, source.Y, 0, 0, source.W, source.H);
            src = &whole;
        }
        // _IEQResample takes 1 for bicubic and 0 for bilinear.
        if (filter == rfBilinear || filter == rfBicubic)
            _IEQResample(src, dest, filter == rfBicubic ? 1 : 0, progress, sender);
        else
            _ResampleProject24Bit(src, dest, filter == rfProjectWB, progress, sender);
        break;
    }
    default:
        break;
    }
}

void IEResampleArea8(const TIEPixelArea& source, TIEBaseBitmap* dest, TResampleFilter filter)
{
    if (source.Empty() || !dest || dest->GetBitCount() != 8 || dest->GetWidth() <= 0 || dest->GetHeight() <= 0)
        return;
    // The 8-bit form reports no progress, and rfNone leaves dest untouched.
    if (IsKernel(filter))
        KernelResample<1>(source, dest, filter, false, 1, {}, nullptr);
    else if (filter != rfNone)
        IELinearArea(source, dest, 1, {}, nullptr);
}

void _ResampleEx(TIEBaseBitmap* source, TIEBaseBitmap* dest, TResampleFilter filter, const TIEProgressEvent& progress,
                 TObject* sender)
{
    // The source must be 24-bit RGB and distinct from dest. Fast linear on a whole bitmap goes to
    // _ResampleLinearEx instead of the area version.
    if (!source || !dest || source == dest || source->GetPixelFormat() != ie24RGB)
        return;
    if (filter == rfFastLinear) {
        _ResampleLinearEx(source, dest, progress, sender);
        return;
    }
    IEResampleArea24(TIEPixelArea::Whole(source), dest, filter, progress, sender);
}

void _ResampleAlphaEx(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter)
{
    // Handles 8-bit to 8-bit only. Kernel filters use the area resampler, and every other filter
    // except rfNone uses _ResampleLinearAlpha.
    if (!source || !dest || source == dest || source->GetBitCount() != 8 || dest->GetBitCount() != 8)
        return;
    if (IsKernel(filter))
        IEResampleArea8(TIEPixelArea::Whole(source), dest, filter);
    else if (filter != rfNone)
        _ResampleLinearAlpha(source, dest);
}

void _Resample1bitEx(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter)
{
    if (!source || !dest || source == dest || source->GetPixelFormat() != ie1g)
        return;
    if (filter == rfProjectBW || filter == rfProjectWB) {
        _ResampleProject1Bit(source, dest, filter == rfProjectWB);
        return;
    }
    // Kernel filters on 1-bit sources need a 24-bit destination, reached with bits set and outN 3.
    // Any other destination is left untouched.
    if (IsKernel(filter)) {
        if (dest->GetPixelFormat() == ie24RGB)
            KernelResample<1>(TIEPixelArea::Whole(source), dest, filter, true, 3, {}, nullptr);
        return;
    }
    if (filter != rfNone)
        _ResampleLinear1BitEx(source, dest);
}

// ---------------------------------------------------------------------------
// Dispatch

void _IESetAlpha0Color(TIEBitmap* bitmap, TRGB colour)
{
    // Sets every fully transparent pixel of a 24-bit bitmap to colour, so filter weights reaching
    // across transparent areas read that colour. An alpha channel marked Full is skipped. Only the
    // width and height common to both bitmaps are visited.
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB)
        return;
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    if (!alpha || alpha->Full)
        return;
    const int32_t w = std::min(bitmap->GetWidth(), alpha->GetWidth());
    const int32_t h = std::min(bitmap->GetHeight(), alpha->GetHeight());
    std::vector<uint8_t> a(size_t(std::max(w, 0)));
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(a.data(), alpha->GetScanLine(y), a.size());
        auto* p = static_cast<TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            if (a[x] == 0)
                p[x] = colour;
    }
}

void _IEResampleIEBitmap(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter, const TIEProgressEvent& progress,
                         TObject* sender)
{
    if (!source || !dest || source == dest)
        return;
    // The source's own pixels are changed here: transparent ones become mid grey before filtering,
    // and they stay that way after the call.
    const bool hasAlpha = source->GetHasAlphaChannel();
    if (hasAlpha)
        _IESetAlpha0Color(source, TRGB{128, 128, 128});
    const TIEPixelFormat format = source->GetPixelFormat();
    if (filter == rfNone) {
        _IEBmpStretchEx(source, dest, progress, sender);
        // The indices mean nothing without their palette.
        if (format == ie8p && dest->GetPixelFormat() == ie8p) {
            for (int32_t i = 0; i < source->GetPaletteLen() && i < dest->GetPaletteLen(); ++i)
                dest->SetPalette(i, source->GetPalette(i));
            dest->PaletteColors = source->PaletteColors;
        }
    } else if (format == ie1g) {
        // A 1-bit source stays 1-bit only for the projection filters; the other filters give
        // 24-bit.
        dest->SetPixelFormat(filter == rfProjectBW || filter == rfProjectWB ? ie1g : ie24RGB);
        _Resample1bitEx(source, dest, filter);
    } else if (format == ie24RGB) {
        _ResampleEx(source, dest, filter, progress, sender);
    } else if (format == ie8g && filter != rfProjectBW && filter != rfProjectWB) {
        // Grey resamples as one channel and stays grey.
        if (dest->GetPixelFormat() != ie8g)
            dest->Allocate(dest->GetWidth(), dest->GetHeight(), ie8g);
        _ResampleAlphaEx(source, dest, filter);
    } else if (format != ienull) {
        // The filters take 24-bit pixels only: the others go through a copy
        // rather than leaving the destination as it was allocated.
        TIEBitmap rgb;
        // The copy drops its alpha because the alpha channel is resampled separately below.
        rgb.Assign(source);
        rgb.RemoveAlphaChannel();
        rgb.ConvertToPixelFormat(ie24RGB);
        if (dest->GetPixelFormat() != ie24RGB)
            dest->Allocate(dest->GetWidth(), dest->GetHeight(), ie24RGB);
        _ResampleEx(&rgb, dest, filter, progress, sender);
    }
    // The alpha plane goes through the same filter as an 8-bit image, or a plain stretch for
    // rfNone, and its Full flag is carried over.
    if (hasAlpha) {
        TIEBitmap* sa = source->GetAlphaChannel();
        TIEBitmap* da = dest->GetAlphaChannel();
        if (filter == rfNone)
            _IEBmpStretchEx(sa, da);
        else
            _ResampleAlphaEx(sa, da, filter);
        da->Full = sa->Full;
    }
}

// Resamples in place. Since _IEResampleIEBitmap does nothing when source equals dest, the bitmap
// is first copied, then resized, then filled from the copy.
void _IEResampleIEBitmap2(TIEBitmap* bitmap, TResampleFilter filter, int32_t newWidth, int32_t newHeight,
                          const TIEProgressEvent& progress, TObject* sender)
{
    if (!bitmap || newWidth <= 0 || newHeight <= 0)
        return;
    TIEBitmap copy;
    copy.Assign(bitmap);
    bitmap->Resize(newWidth, newHeight, 0, 255, iehLeft, ievTop);
    _IEResampleIEBitmap(&copy, bitmap, filter, progress, sender);
}
