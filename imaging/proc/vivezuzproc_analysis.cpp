// Measurements: the free functions and the TVivezUzProc methods over them.
#include "imaging/proc/vivezuzproc_analysis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_pixels.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"

// ------------------------------------------------------------------ histogram

namespace {

// Two joint counts, red with grey and green with blue, 64K cells each: two
// increments a pixel instead of four, and the four histograms are their
// margins (512 KB, which the caches hold). A row's cells are worked out
// first by the vector kernel, then counted.
struct TJointCounts {
    // RedGrey is indexed by red in the high byte and grey in the low byte, and GreenBlue by green
    // high and blue low. Each pixel adds one to a cell in each. Together the arrays take 512 KB,
    // so the caller creates the struct on the heap.
    uint32_t RedGrey[65536] = {}, GreenBlue[65536] = {};
    // GB and RG hold one row's cell indexes. They are sized to the widest row the caller will
    // pass.
    std::vector<uint16_t> GB, RG;
    explicit TJointCounts(int32_t width) : GB(size_t(width)), RG(size_t(width)) {}

    // The cells of n pixels into GB and RG.
    void Cells(const TRGB* px, int32_t n)
    {
        // The vector kernel runs only when every grey coefficient is non-negative and they sum to
        // at most 100. Its return value is the pixel index where the scalar loop below resumes, so
        // when the kernel is skipped the loop does the whole row.
        int32_t x = 0;
        if (gRedToGrayCoef >= 0 && gGreenToGrayCoef >= 0 && gBlueToGrayCoef >= 0 &&
            gRedToGrayCoef + gGreenToGrayCoef + gBlueToGrayCoef <= 100)
            x = IEHistogramCellsRow24(reinterpret_cast<const uint8_t*>(px), GB.data(), RG.data(), n,
                                      gRedToGrayCoef, gGreenToGrayCoef, gBlueToGrayCoef);
        for (; x < n; ++x) {
            // Example: r=10, g=20, b=30 gives GB cell 20*256+30 = 5150. The RG cell is 10*256 plus
            // that pixel's grey.
            GB[size_t(x)] = uint16_t(px[x].g << 8 | px[x].b);
            RG[size_t(x)] = uint16_t(px[x].r << 8 | IEGrey(px[x].r, px[x].g, px[x].b));
        }
    }
    // Counts the n cells of the last Cells call; next, when not null, is the
    // row to come, fetched into the cache meanwhile (the counting leaves the
    // memory bus idle).
    void Count(int32_t n, const uint8_t* next)
    {
        const uint16_t* gb = GB.data();
        const uint16_t* rg = RG.data();
        int32_t x = 0;
        // Cells are counted in blocks of 32. At 3 bytes a pixel, a block spans 96 bytes of the
        // next row, and the two prefetches 64 bytes apart reach 128 bytes ahead of its start.
        for (; x + 32 <= n; x += 32) {
            if (next) {
                __builtin_prefetch(next + 3 * x);
                __builtin_prefetch(next + 3 * x + 64);
            }
            for (int32_t k = x; k < x + 32; k += 4) {
                uint64_t a, b;
                // Each 8-byte load holds four consecutive 16-bit cells. The order in which they
                // are pulled out does not matter, since every one is counted.
                std::memcpy(&a, gb + k, 8);
                std::memcpy(&b, rg + k, 8);
                ++GreenBlue[a & 0xFFFF];
                ++RedGrey[b & 0xFFFF];
                ++GreenBlue[(a >> 16) & 0xFFFF];
                ++RedGrey[(b >> 16) & 0xFFFF];
                ++GreenBlue[(a >> 32) & 0xFFFF];
                ++RedGrey[(b >> 32) & 0xFFFF];
                ++GreenBlue[a >> 48];
                ++RedGrey[b >> 48];
            }
        }
        // The last n mod 32 cells are counted one at a time.
        for (; x < n; ++x) {
            ++GreenBlue[gb[x]];
            ++RedGrey[rg[x]];
        }
    }
    void Margins(THistogram& h) const
    {
        // Summing a joint table over its low byte gives the high channel's histogram, and the
        // other way round: RedGrey yields red and grey, GreenBlue yields green and blue. The sums
        // are added to h, so h must be zeroed first.
        for (uint32_t i = 0; i < 65536; ++i) {
            h[i >> 8].r += RedGrey[i];
            h[i & 255].Gray += RedGrey[i];
            h[i >> 8].g += GreenBlue[i];
            h[i & 255].b += GreenBlue[i];
        }
    }
};

}  // namespace

void _GetHistogram(TIEBitmap* bitmap, THistogram* histogram, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   TIEMask* mask)
{
    // Only 24-bit bitmaps are measured. On other formats or null pointers the histogram is left as
    // it was.
    if (!bitmap || !histogram || bitmap->GetPixelFormat() != ie24RGB)
        return;
    *histogram = THistogram{};
    // The histogram is cleared before clipping, so an empty area returns all zeros.
    const TIEArea a = IEClipArea(bitmap, x1, y1, x2, y2);
    if (a.Empty())
        return;
    // An empty mask is treated as no mask, so the whole rectangle counts.
    if (mask && mask->IsEmpty())
        mask = nullptr;
    auto counts = std::make_unique<TJointCounts>(a.X2 - a.X1);
    std::vector<TRGB> inside;
    TIEAccessScope scope(bitmap, iedRead);
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        const TRGB* px = static_cast<const TRGB*>(bitmap->GetScanLine(y)) + a.X1;
        int32_t n = a.X2 - a.X1;
        // With a mask, the pixels inside it are copied into a contiguous buffer so that Cells sees
        // a plain run. n becomes their number, which may be zero.
        if (mask) {
            inside.clear();
            for (int32_t x = 0; x < n; ++x)
                if (mask->IsPointInside(a.X1 + x, y))
                    inside.push_back(px[x]);
            px = inside.data();
            n = int32_t(inside.size());
        }
        counts->Cells(px, n);
        // The cells are copies: the row may be unmapped for the next one.
        const uint8_t* next =
            y + 1 < a.Y2 ? static_cast<const uint8_t*>(bitmap->GetScanLine(y + 1)) + 3 * size_t(a.X1) : nullptr;
        // next points at the first clipped pixel of the row below, at 3 bytes a pixel, and is null
        // on the last row.
        counts->Count(n, next);
    }
    // Releases the row mappings taken by GetScanLine; the margins need only the counts.
    bitmap->FreeAllMaps();
    counts->Margins(*histogram);
}

// --------------------------------------------------------------- colour count

int32_t _GetImageNumColors(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB)
        return 0;
    const TIEArea a = IEClipArea(bitmap, x1, y1, x2, y2);
    if (a.Empty())
        return 0;
    // One bit per 24-bit colour (2 MB): the number of distinct keys is the
    // same whatever set holds them, and a bit set has no chains to walk.
    std::vector<uint64_t> seen(size_t(1) << 18);
    uint64_t* bits = seen.data();
    TIEAccessScope scope(bitmap, iedRead);
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        const uint8_t* p = static_cast<const uint8_t*>(bitmap->GetScanLine(y)) + 3 * a.X1;
        const int32_t n = a.X2 - a.X1;
        for (int32_t x = 0; x < n; ++x, p += 3) {
            // The key puts the last stored byte highest. It selects word key>>6 and bit key&63, so
            // key 65 sets bit 1 of word 1; 2^24 bits need 2^18 words.
            const uint32_t key = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            bits[key >> 6] |= uint64_t(1) << (key & 63);
        }
    }
    bitmap->FreeAllMaps();
    // The total is at most 2^24, so it fits the int32 result.
    int64_t count = 0;
    for (uint64_t w : seen)
        count += std::popcount(w);
    return int32_t(count);
}

// ----------------------------------------------------------------- equality

bool _BitmapCompareX(TBitmap* a, TBitmap* b)
{
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height() || a->PixelFormat() != b->PixelFormat())
        return false;
    // Only the first min(RowLen) bytes of each row are compared; width, height and format have
    // already been checked equal.
    const size_t len = size_t(std::min(a->RowLen(), b->RowLen()));
    for (int32_t y = 0; y < a->Height(); ++y)
        if (std::memcmp(a->ScanLine(y), b->ScanLine(y), len) != 0)
            return false;
    return true;
}

namespace {

// Row by row: a file-backed bitmap keeps one row mapped at a time.
bool SameRows(TIEBitmap* a, TIEBitmap* b)
{
    // Row a is copied out before b's row is fetched, since fetching b's row may unmap a's.
    const size_t len = size_t(std::min(a->GetRowLen(), b->GetRowLen()));
    std::vector<uint8_t> row(len);
    for (int32_t y = 0; y < a->GetHeight(); ++y) {
        std::memcpy(row.data(), a->GetScanLine(y), len);
        if (std::memcmp(row.data(), b->GetScanLine(y), len) != 0)
            return false;
    }
    return true;
}

}  // namespace

bool _BitmapCompareXEx(TIEBitmap* a, TIEBitmap* b)
{
    if (!a || !b || a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight() ||
        a->GetPixelFormat() != b->GetPixelFormat() || a->GetHasAlphaChannel() != b->GetHasAlphaChannel())
        return false;
    bool same = SameRows(a, b);
    // The alpha channels are compared only when the colour rows already match and both bitmaps
    // have one.
    if (same && a->GetHasAlphaChannel())
        same = SameRows(a->GetAlphaChannel(), b->GetAlphaChannel());
    a->FreeAllMaps();
    b->FreeAllMaps();
    return same;
}

void _IEComputeDiff(TIEBitmap* a, TIEBitmap* b, double& psnrMin, double& psnrMax, double& mseMin, double& mseMax,
                    double& rmseMin, double& rmseMax, double& peakMin, double& peakMax, double& maeMin,
                    double& maeMax, bool& equal)
{
    // Minimums start high and maximums start at zero, so the first fold sets both. With no
    // overlap, these starting values are what the caller gets, with equal true.
    psnrMin = mseMin = rmseMin = peakMin = maeMin = 1000000000;
    psnrMax = mseMax = rmseMax = peakMax = maeMax = 0;
    equal = true;
    // Only the overlapping w by h area is compared, reading 3 bytes a pixel from each bitmap.
    const int32_t w = std::min(a->GetWidth(), b->GetWidth()), h = std::min(a->GetHeight(), b->GetHeight());
    if (w <= 0 || h <= 0)
        return;
    // 64-bit sums: d^2 summed over a large image passes 2^32.
    int64_t squares[3] = {}, absolutes[3] = {};
    int32_t peaks[3] = {};
    std::vector<uint8_t> rowA(size_t(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        // Row a is copied before b's row is fetched, as in SameRows.
        std::memcpy(rowA.data(), a->GetScanLine(y), rowA.size());
        const auto* pb = static_cast<const uint8_t*>(b->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int32_t d = int32_t(pb[3 * x + c]) - rowA[size_t(3 * x + c)];
                squares[c] += d * d;
                absolutes[c] += d < 0 ? -d : d;
                peaks[c] = std::max(peaks[c], d < 0 ? -d : d);
            }
    }
    a->FreeAllMaps();
    b->FreeAllMaps();
    const double n = double(w) * h;
    auto fold = [](double v, double& lo, double& hi) {
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    };
    // Each of the three channels yields one value of each measure. fold keeps the least and
    // greatest across channels, so mseMax is the worst channel's MSE.
    for (int c = 0; c < 3; ++c) {
        const double mse = double(squares[c]) / n, rmse = std::sqrt(mse);
        // PSNR in decibels comes from the channel's RMSE: an RMSE of 2.55 gives 20*log10(100) =
        // 40. A channel with MSE 0 is reported as PSNR 0.
        const double psnr = mse != 0 ? 20 * _IELog10(255 / rmse) : 0;
        fold(psnr, psnrMin, psnrMax);
        fold(mse, mseMin, mseMax);
        fold(rmse, rmseMin, rmseMax);
        fold(peaks[c], peakMin, peakMax);
        fold(double(absolutes[c]) / n, maeMin, maeMax);
        // Equality means every channel's largest absolute difference is zero.
        if (peaks[c] != 0)
            equal = false;
    }
}

double IECompareImages(TIEBitmap* a, TIEBitmap* b, TIEBitmap* map)
{
    // Null or non-24-bit inputs return 0 and leave the map untouched.
    if (!a || !b || a->GetPixelFormat() != ie24RGB || b->GetPixelFormat() != ie24RGB)
        return 0;
    const int32_t w = std::min(a->GetWidth(), b->GetWidth()), h = std::min(a->GetHeight(), b->GetHeight());
    // The map takes one byte per pixel whatever format it came in: a
    // narrower one would be written past its rows.
    if (map) {
        // The map is sized to the overlap and filled with 255 before the overlap check. Each row
        // is then overwritten with the grey differences.
        map->Allocate(w, h, ie8g);
        map->Fill(255);
    }
    // No overlap counts as fully similar.
    if (w <= 0 || h <= 0)
        return 1;
    std::vector<uint8_t> greyA(static_cast<size_t>(w)), greyB(static_cast<size_t>(w)), diff(static_cast<size_t>(w));
    double sum = 0;
    for (int32_t y = 0; y < h; ++y) {
        IEGreyRowOf(static_cast<const TRGB*>(a->GetScanLine(y)), greyA.data(), w);
        IEGreyRowOf(static_cast<const TRGB*>(b->GetScanLine(y)), greyB.data(), w);
        int64_t rowSum = 0;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t g = std::abs(int32_t(greyA[size_t(x)]) - greyB[size_t(x)]);
            diff[size_t(x)] = uint8_t(g);
            rowSum += g;
        }
        // Each pixel's grey difference is scaled to 0..1 before adding, so sum is in pixel units.
        sum += rowSum / 255.0;
        if (map)
            std::memcpy(map->GetScanLine(y), diff.data(), size_t(w));
    }
    a->FreeAllMaps();
    b->FreeAllMaps();
    if (map)
        map->FreeAllMaps();
    // The result is one minus the mean scaled difference. If every grey value differs by 51, each
    // pixel adds 0.2 and the result is 0.8; identical images give 1.
    return 1 - sum / (double(w) * h);
}

void IEGetLuminosityDiff(TIEBitmap* a, TIEBitmap* b, int32_t& red, int32_t& green, int32_t& blue)
{
    // All three outputs stay zero unless both bitmaps share size and format, and that format is
    // 24-bit or 48-bit RGB.
    red = green = blue = 0;
    if (!a || !b || a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight() ||
        a->GetPixelFormat() != b->GetPixelFormat())
        return;
    const TIEPixelFormat f = a->GetPixelFormat();
    const int32_t w = a->GetWidth(), h = a->GetHeight();
    if ((f != ie24RGB && f != ie48RGB) || w <= 0 || h <= 0)
        return;
    // Wide sums: 32 bits overflow past about 8.4 million 24-bit pixels.
    auto sums = [&](TIEBitmap* bm, int64_t s[3]) {
        s[0] = s[1] = s[2] = 0;
        for (int32_t y = 0; y < h; ++y) {
            if (f == ie24RGB) {
                const TRGB* px = static_cast<const TRGB*>(bm->GetScanLine(y));
                for (int32_t x = 0; x < w; ++x) {
                    s[0] += px[x].r;
                    s[1] += px[x].g;
                    s[2] += px[x].b;
                }
            } else {
                const auto* wd = static_cast<const uint16_t*>(bm->GetScanLine(y));
                // 48-bit rows hold three 16-bit words a pixel in channel order, so x mod 3 picks
                // the channel.
                for (int32_t x = 0; x < 3 * w; ++x)
                    s[x % 3] += wd[x];
            }
        }
        bm->FreeAllMaps();
    };
    int64_t sa[3], sb[3];
    sums(a, sa);
    sums(b, sb);
    const int64_t n = int64_t(w) * h;
    // Each mean is truncated by integer division before the subtraction: means of 100.7 and 99.2
    // give 100 - 99 = 1.
    red = int32_t(sa[0] / n - sb[0] / n);
    green = int32_t(sa[1] / n - sb[1] / n);
    blue = int32_t(sa[2] / n - sb[2] / n);
}

// ------------------------------------------------------------------ density

void _CalcDensityHistogram(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const TIEProgressEvent& onProgress, TObject* sender, int32_t* rows, int32_t* columns,
                           int32_t rowScale, int32_t columnScale)
{
    if (!bitmap)
        return;
    const TIEArea a = IEClipArea(bitmap, x1, y1, x2, y2);
    // An empty clip yields zero-length profiles, so nothing is written to the caller's arrays.
    const int32_t w = a.Empty() ? 0 : a.X2 - a.X1, h = a.Empty() ? 0 : a.Y2 - a.Y1;
    // 64-bit sums, written to the caller's arrays only once scaled; formats
    // that are not measured give zeros rather than whatever the arrays held.
    std::vector<int64_t> r(static_cast<size_t>(h)), c(static_cast<size_t>(w));
    const TIEPixelFormat f = bitmap->GetPixelFormat();
    // Only 24-bit and 1-bit images are summed. Other formats leave r and c at zero, and scaled
    // writes zeros. rows must hold h entries and columns w, for the clipped area.
    if (w > 0 && (f == ie24RGB || f == ie1g)) {
        // factor turns the count of finished rows into the progress value reported after each row.
        const double factor = 100 / ((h - 1) + 0.5);
        std::vector<uint8_t> grey(static_cast<size_t>(w));
        TIEAccessScope scope(bitmap, iedRead);
        for (int32_t y = 0; y < h; ++y) {
            const void* line = bitmap->GetScanLine(a.Y1 + y);
            int64_t sum = 0;
            if (f == ie24RGB) {
                IEGreyRowOf(static_cast<const TRGB*>(line) + a.X1, grey.data(), w);
                for (int32_t x = 0; x < w; ++x) {
                    // For 24-bit images, a row's or column's density is the sum of its grey
                    // values. For 1-bit images it is the count of set pixels.
                    c[size_t(x)] += grey[size_t(x)];
                    sum += grey[size_t(x)];
                }
            } else {
                const auto* bits = static_cast<const uint8_t*>(line);
                for (int32_t x = 0; x < w; ++x)
                    if (_GetPixelbw(bits, a.X1 + x)) {
                        ++c[size_t(x)];
                        ++sum;
                    }
            }
            r[size_t(y)] = sum;
            if (onProgress)
                onProgress(sender, int(Trunc(factor * (y + 1))));
        }
        bitmap->FreeAllMaps();
    }
    auto scaled = [](const std::vector<int64_t>& v, int32_t* out, int32_t scale) {
        if (!out)
            return;
        // Each profile is scaled by its own largest value, so the peak becomes scale: v = {5, 10}
        // with scale 1000 gives {500, 1000}. An all-zero profile stays zero.
        const int64_t m = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
        for (size_t i = 0; i < v.size(); ++i)
            out[i] = m != 0 ? int32_t(Trunc(double(v[i]) / m * scale)) : 0;
    };
    scaled(r, rows, rowScale);
    scaled(c, columns, columnScale);
}

namespace {

// Sums the squared differences between neighbours: {0, 3, 1} gives 9 + 4 = 13. Fewer than two
// entries give 0.
int64_t SquaredSteps(const std::vector<int32_t>& v)
{
    int64_t s = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const int64_t d = int64_t(v[i + 1]) - v[i];
        s += d * d;
    }
    return s;
}

}  // namespace

int32_t _IECalcVertOrientationFitness(TIEBitmap* bitmap)
{
    if (!bitmap)
        return 0;
    // The profiles cover the whole bitmap, scaled to 0..1000, with no progress reporting.
    std::vector<int32_t> rows(size_t(std::max(bitmap->GetHeight(), 0))), columns(size_t(std::max(bitmap->GetWidth(), 0)));
    _CalcDensityHistogram(bitmap, 0, 0, bitmap->GetWidth(), bitmap->GetHeight(), {}, nullptr, rows.data(),
                          columns.data(), 1000, 1000);
    // Measures how sharply the row profile changes, clamped to the int32 range.
    return int32_t(std::min<int64_t>(SquaredSteps(rows), std::numeric_limits<int32_t>::max()));
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::GetHistogram(THistogram* histogram)
{
    if (!MakeConsistentBitmap({ie24RGB}))
        return;
    int32_t x1, y1, x2, y2, count;
    const TPoint* polygon;
    TIEMask* mask;
    // The selection's bounding rectangle and mask limit the count; the polygon is not passed on.
    GetReSel(x1, y1, x2, y2, polygon, count, mask);
    _GetHistogram(FIEBitmap, histogram, x1, y1, x2, y2, mask);
}

int32_t TVivezUzProc::CalcImageNumColors()
{
    if (!MakeConsistentBitmap({}))
        return 0;
    // 1-bit images report 2 without scanning.
    if (FIEBitmap->GetPixelFormat() == ie1g)
        return 2;
    if (FIEBitmap->GetPixelFormat() != ie24RGB)
        return 0;
    int32_t x1, y1, x2, y2, count;
    const TPoint* polygon;
    TIEMask* mask;
    GetReSel(x1, y1, x2, y2, polygon, count, mask);
    return _GetImageNumColors(FIEBitmap, x1, y1, x2, y2);
}

bool TVivezUzProc::ComputeImageEquality(TIEBitmap* other, double& psnrMin, double& psnrMax, double& mseMin,
                                        double& mseMax, double& rmseMin, double& rmseMax, double& peakMin,
                                        double& peakMax, double& maeMin, double& maeMax)
{
    // Both bitmaps must be 24-bit and of equal size. Otherwise the outputs are not written and
    // false is returned.
    if (!MakeConsistentBitmap({}) || !other || FIEBitmap->GetPixelFormat() != ie24RGB ||
        other->GetPixelFormat() != ie24RGB || FIEBitmap->GetWidth() != other->GetWidth() ||
        FIEBitmap->GetHeight() != other->GetHeight())
        return false;
    bool equal = false;
    _IEComputeDiff(FIEBitmap, other, psnrMin, psnrMax, mseMin, mseMax, rmseMin, rmseMax, peakMin, peakMax, maeMin,
                   maeMax, equal);
    DoFinishWork();
    return equal;
}

double TVivezUzProc::CompareWith(TIEBitmap* other, TIEBitmap* map)
{
    if (!MakeConsistentBitmap({}))
        return 0;
    // Returns a similarity from 0 to 1 as computed by IECompareImages, or 0 when other is null or
    // not 24-bit.
    const double similarity = IECompareImages(FIEBitmap, other, map);
    DoFinishWork();
    return similarity;
}

namespace {

// Colour counts in the order a 2^13-bucket chained set would iterate them:
// buckets by key and 8191, and in a bucket by first appearance. An open
// table keeps the counts; the order is rebuilt from the first positions.
struct TColourCounts {
    // These are parallel arrays over a power-of-two table. Keys holds the 24-bit colour, or
    // UINT32_MAX for an empty slot, which no colour can equal. Counts holds its occurrences, and
    // First the scan position of its first pixel.
    std::vector<uint32_t> Keys, Counts, First;
    uint32_t Used = 0;
    TColourCounts() { Grow(1 << 12); }
    void Grow(uint32_t size)
    {
        // Rehashes into the larger table with linear probing; every existing entry keeps its count
        // and first position.
        std::vector<uint32_t> k(size, UINT32_MAX), c(size), f(size);
        for (size_t i = 0; i < Keys.size(); ++i)
            if (Keys[i] != UINT32_MAX) {
                uint32_t j = Slot(Keys[i], size);
                while (k[j] != UINT32_MAX)
                    j = (j + 1) & (size - 1);
                k[j] = Keys[i];
                c[j] = Counts[i];
                f[j] = First[i];
            }
        Keys.swap(k);
        Counts.swap(c);
        First.swap(f);
    }
    // A multiplicative hash; size is a power of two, so the mask picks a slot.
    static uint32_t Slot(uint32_t key, uint32_t size) { return (key * 2654435761u >> 8) & (size - 1); }
    void Add(uint32_t key, uint32_t position)
    {
        const uint32_t size = uint32_t(Keys.size());
        uint32_t j = Slot(key, size);
        while (Keys[j] != UINT32_MAX && Keys[j] != key)
            j = (j + 1) & (size - 1);
        if (Keys[j] == key) {
            ++Counts[j];
            return;
        }
        Keys[j] = key;
        Counts[j] = 1;
        First[j] = position;
        // The table doubles once more than half its slots are used. This keeps probe runs short
        // and leaves an empty slot at which every search stops.
        if (++Used * 2 > size)
            Grow(size * 2);
    }
};

}  // namespace

double TVivezUzProc::GetDominantColor(TRGB& colour)
{
    if (!MakeConsistentBitmap({}))
        return -1;
    double result = -1;
    TIEBitmap* b = FIEBitmap;
    const int32_t w = b->GetWidth(), h = b->GetHeight();
    if (w > 0 && h > 0) {
        const double pixels = double(w) * h;
        if (b->GetPixelFormat() == ie1g) {
            std::vector<int32_t> counters(256);
            // For 1-bit images, the luminosity histogram's first two counters are taken as the
            // black and white counts. A tie picks white.
            _GetLumHistogram(b, counters.data());
            if (counters[1] < counters[0]) {
                colour = TRGB{0, 0, 0};
                result = counters[0] / pixels * 100;
            } else {
                colour = TRGB{255, 255, 255};
                result = counters[1] / pixels * 100;
            }
        } else if (b->GetPixelFormat() == ie24RGB) {
            TColourCounts counts;
            uint32_t position = 0;
            for (int32_t y = 0; y < h; ++y) {
                const TRGB* px = static_cast<const TRGB*>(b->GetScanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    counts.Add(uint32_t(px[x].r) << 16 | uint32_t(px[x].g) << 8 | px[x].b, position++);
            }
            b->FreeAllMaps();
            size_t best = SIZE_MAX;
            for (size_t i = 0; i < counts.Keys.size(); ++i) {
                if (counts.Keys[i] == UINT32_MAX)
                    continue;
                // The highest count wins. Among equal counts, the lower key mod 8192 wins, then
                // the earlier first appearance. Example: keys 8192 and 1, both seen five times,
                // fall in buckets 0 and 1, so 8192 wins.
                if (best == SIZE_MAX || counts.Counts[i] > counts.Counts[best])
                    best = i;
                else if (counts.Counts[i] == counts.Counts[best]) {
                    const uint32_t bi = counts.Keys[i] & 8191, bb = counts.Keys[best] & 8191;
                    if (bi < bb || (bi == bb && counts.First[i] < counts.First[best]))
                        best = i;
                }
            }
            // best is set by now, since a non-empty 24-bit image adds at least one key.
            const uint32_t key = counts.Keys[best];
            colour = TRGB{uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16)};
            // The result is the share of pixels in percent. Formats other than 1-bit and 24-bit
            // return -1.
            result = counts.Counts[best] / pixels * 100;
        }
    }
    DoFinishWork();
    return result;
}

void TVivezUzProc::CalcDensityHistogram(int32_t* rows, int32_t* columns, int32_t rowScale, int32_t columnScale)
{
    if (!MakeConsistentBitmap({}))
        return;
    int32_t x1, y1, x2, y2, count;
    const TPoint* polygon;
    TIEMask* mask;
    GetReSel(x1, y1, x2, y2, polygon, count, mask);
    // The profiles are limited to the selection's bounding rectangle, and progress goes to
    // OnProgress with this as sender.
    _CalcDensityHistogram(FIEBitmap, x1, y1, x2, y2, OnProgress, this, rows, columns, rowScale, columnScale);
    DoFinishWork();
}

int32_t TVivezUzProc::CalcOrientation()
{
    if (!MakeConsistentBitmap({}))
        return 0;
    std::vector<int32_t> rows(size_t(FIEBitmap->GetHeight())), columns(size_t(FIEBitmap->GetWidth()));
    _CalcDensityHistogram(FIEBitmap, 0, 0, FIEBitmap->GetWidth(), FIEBitmap->GetHeight(), OnProgress, this,
                          rows.data(), columns.data(), 1000, 1000);
    // Compares how abruptly the column profile changes against the row profile. Returns 90 when
    // the columns vary more, and 0 otherwise, including ties.
    const int64_t horizontal = SquaredSteps(columns), vertical = SquaredSteps(rows);
    DoFinishWork();
    return horizontal > vertical ? 90 : 0;
}
