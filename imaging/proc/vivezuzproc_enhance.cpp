// Automatic enhancement: colour equalisation (ACE) with its local lookup,
// multi-scale Retinex and automatic sharpening, with the TVivezUzProc methods
// that run them in the processing frame.
#include "imaging/proc/vivezuzproc_enhance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/pixel/vivezuzproc_planes.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_blur.h"
#include "imaging/proc/vivezuzproc_pixels.h"
#include "platform/base/CpuFeatures.h"

namespace {

// Saturates a 64-bit value into a byte, so -3 becomes 0 and 300 becomes 255; every 8-bit store in
// this file goes through it.
inline uint8_t Clamp8(int64_t v)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// --------------------------------------------------------------------- ACE

// What the equalisation gathers for one reduced pixel over all others.
struct TAceSums {
    // All start at zero because the per-pixel routines only add to them. Sum holds each channel's
    // clipped differences times their weights, Peak the largest clipped difference seen, and
    // Weights the total of the weights used.
    float Sum[3] = {}, Peak[3] = {}, Weights = 0;
};

// The reduced copy as three float planes, and 1 / distance for every offset:
// row dy holds 2w - 1 weights, offset dx at w - 1 + dx, so the weights of a
// reduced row seen from column x are contiguous.
struct TAceInput {
    int32_t W = 0, H = 0;
    std::vector<float> Planes[3];
    std::vector<float> Weights;
    float Slope = 0, Low = 0, High = 0;
    // Returns a pointer such that wt[col] is the weight for dx = col - x, since W - 1 - x + col
    // equals W - 1 + (col - x). For example, with W = 4 and x = 1, col 0 lands on slot 2, the slot
    // for dx = -1. dy must already be non-negative and below H.
    const float* WeightRow(int32_t dy, int32_t x) const { return Weights.data() + size_t(dy) * (2 * W - 1) + (W - 1 - x); }
};

inline float Limit(float v, float lo, float hi)
{
    // Clamps v into [lo, hi]; the callers pass -limit and limit.
    return std::min(std::max(v, lo), hi);
}

// Compares the reduced pixel (x, y) with every reduced pixel, itself included. Each difference is
// scaled by Slope and clipped, so with Slope 1, limit 10, v = 100 and a neighbour of 80, the term
// is 10, not 20. The cost per pixel is W * H, so a whole image costs (W * H) squared, which is why
// IEACE works on a reduced copy.
void AcePixelPlain(const TAceInput& in, int32_t x, int32_t y, TAceSums& s)
{
    const float v[3] = {in.Planes[0][size_t(y) * in.W + x], in.Planes[1][size_t(y) * in.W + x],
                        in.Planes[2][size_t(y) * in.W + x]};
    for (int32_t row = 0; row < in.H; ++row) {
        const float* wt = in.WeightRow(std::abs(y - row), x);
        for (int32_t col = 0; col < in.W; ++col) {
            s.Weights += wt[col];
            for (int c = 0; c < 3; ++c) {
                const float r = Limit((v[c] - in.Planes[c][size_t(row) * in.W + col]) * in.Slope, in.Low, in.High);
                s.Sum[c] += r * wt[col];
                s.Peak[c] = std::max(s.Peak[c], std::fabs(r));
            }
        }
    }
}

#ifdef IE_X86
__attribute__((target("avx2"))) inline float HorizontalSum(__m256 v)
{
    // Folds the upper four lanes onto the lower four, then the upper pair onto the lower pair,
    // then lane 1 onto lane 0, which leaves the total of all eight lanes in lane 0.
    __m128 a = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    a = _mm_add_ps(a, _mm_movehl_ps(a, a));
    a = _mm_add_ss(a, _mm_shuffle_ps(a, a, 1));
    return _mm_cvtss_f32(a);
}

__attribute__((target("avx2"))) inline float HorizontalMax(__m256 v)
{
    // Uses the same folding as HorizontalSum, with max in place of add, to get the largest of the
    // eight lanes.
    __m128 a = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    a = _mm_max_ps(a, _mm_movehl_ps(a, a));
    a = _mm_max_ss(a, _mm_shuffle_ps(a, a, 1));
    return _mm_cvtss_f32(a);
}

// Eight reduced pixels a step; the ragged end of each row in the plain loop.
__attribute__((target("avx2"))) void AcePixelAVX2(const TAceInput& in, int32_t x, int32_t y, TAceSums& s)
{
    const size_t at = size_t(y) * in.W + x;
    const float p[3] = {in.Planes[0][at], in.Planes[1][at], in.Planes[2][at]};
    const __m256 slope = _mm256_set1_ps(in.Slope), lo = _mm256_set1_ps(in.Low), hi = _mm256_set1_ps(in.High);
    // Clearing the sign bit gives the absolute value of each lane, matching the fabs in the plain
    // loop.
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 v[3], sum[3], peak[3], weights = _mm256_setzero_ps();
    for (int c = 0; c < 3; ++c) {
        v[c] = _mm256_set1_ps(p[c]);
        sum[c] = _mm256_setzero_ps();
        peak[c] = _mm256_setzero_ps();
    }
    // Rounds the width down to a multiple of 8. With W = 21, columns 0 to 15 run in vectors and
    // columns 16 to 20 run in the scalar tail.
    const int32_t whole = in.W & ~7;
    for (int32_t row = 0; row < in.H; ++row) {
        const float* wt = in.WeightRow(std::abs(y - row), x);
        const size_t base = size_t(row) * in.W;
        for (int32_t col = 0; col < whole; col += 8) {
            // Unaligned loads are needed because wt + col and the plane rows start at arbitrary
            // offsets.
            const __m256 w = _mm256_loadu_ps(wt + col);
            weights = _mm256_add_ps(weights, w);
            for (int c = 0; c < 3; ++c) {
                const __m256 q = _mm256_loadu_ps(in.Planes[c].data() + base + col);
                __m256 r = _mm256_mul_ps(_mm256_sub_ps(v[c], q), slope);
                r = _mm256_min_ps(_mm256_max_ps(r, lo), hi);
                sum[c] = _mm256_add_ps(sum[c], _mm256_mul_ps(r, w));
                peak[c] = _mm256_max_ps(peak[c], _mm256_and_ps(r, absMask));
            }
        }
        for (int32_t col = whole; col < in.W; ++col) {
            s.Weights += wt[col];
            for (int c = 0; c < 3; ++c) {
                const float r = Limit((p[c] - in.Planes[c][base + col]) * in.Slope, in.Low, in.High);
                s.Sum[c] += r * wt[col];
                s.Peak[c] = std::max(s.Peak[c], std::fabs(r));
            }
        }
    }
    // The vector partial sums join the scalar tail only after every row. Float additions therefore
    // happen in a different order from AcePixelPlain, and the last bits can differ between the two
    // paths.
    s.Weights += HorizontalSum(weights);
    for (int c = 0; c < 3; ++c) {
        s.Sum[c] += HorizontalSum(sum[c]);
        s.Peak[c] = std::max(s.Peak[c], HorizontalMax(peak[c]));
    }
}
#endif

// The AVX2 path is chosen at run time, and only in x86 builds on a CPU that reports AVX2;
// otherwise the plain loop runs.
void AcePixel(const TAceInput& in, int32_t x, int32_t y, TAceSums& s)
{
#ifdef IE_X86
    if (IEHasAVX2())
        return AcePixelAVX2(in, x, y, s);
#endif
    AcePixelPlain(in, x, y, s);
}

// One reduced copy to its equalised result.
void AceReduced(TIEBitmap* reduced, TIEBitmap* result, float slope, float limit, const TIEProgressEvent& onProgress,
                TObject* sender)
{
    // Unpacks the reduced copy into three float planes and builds the weight table. It then turns
    // each pixel's sums into Sum / (Peak * Weights), which lies in [-1, 1] because no clipped
    // difference exceeds Peak. Finally it stretches each channel's range onto 0..255 in `result`.
    // Progress covers 0 to 50.
    TAceInput in;
    in.W = reduced->GetWidth();
    in.H = reduced->GetHeight();
    in.Slope = slope;
    in.Low = -limit;
    in.High = limit;
    for (auto& p : in.Planes)
        p.resize(size_t(in.W) * in.H);
    for (int32_t y = 0; y < in.H; ++y) {
        const auto* row = static_cast<const uint8_t*>(reduced->GetScanLine(y));
        for (int32_t x = 0; x < in.W; ++x)
            for (int c = 0; c < 3; ++c)
                in.Planes[c][size_t(y) * in.W + x] = row[3 * x + c];
    }
    reduced->FreeAllMaps();
    // Each weight row spans dx from -(W - 1) to W - 1. For example, dx = 3 and dy = 4 give
    // distance 5 and weight 0.2.
    const int32_t span = 2 * in.W - 1;
    in.Weights.resize(size_t(in.H) * span);
    for (int32_t dy = 0; dy < in.H; ++dy)
        for (int32_t dx = -(in.W - 1); dx < in.W; ++dx) {
            // A pixel's own distance is 1000000: its term is negligible.
            const float d = dx == 0 && dy == 0 ? 1000000.0f : std::sqrt(float(dx * dx + dy * dy));
            in.Weights[size_t(dy) * span + size_t(dx + in.W - 1)] = 1 / d;
        }
    std::vector<float> r(size_t(in.W) * in.H * 3);
    float lo[3] = {100000, 100000, 100000}, hi[3] = {-100000, -100000, -100000};
    for (int32_t y = 0; y < in.H; ++y) {
        for (int32_t x = 0; x < in.W; ++x) {
            TAceSums s;
            AcePixel(in, x, y, s);
            for (int c = 0; c < 3; ++c) {
                float denominator = s.Peak[c] * s.Weights;
                // Peak is 0 when every clipped difference is 0, as in a flat image. The pixel then
                // gets 0 instead of a division by zero.
                if (denominator == 0)
                    denominator = 1;
                const float v = s.Sum[c] / denominator;
                r[(size_t(y) * in.W + x) * 3 + c] = v;
                lo[c] = std::min(lo[c], v);
                hi[c] = std::max(hi[c], v);
            }
        }
        // Progress reaches at most 50 here; IELLLUT reports the remaining half.
        if (onProgress)
            onProgress(sender, int(Trunc(double(y) / in.H * 50)));
    }
    float scale[3];
    for (int c = 0; c < 3; ++c)
        scale[c] = hi[c] == lo[c] ? 255 : 255 / (hi[c] - lo[c]);
    result->Allocate(in.W, in.H, ie24RGB);
    for (int32_t y = 0; y < in.H; ++y) {
        auto* row = static_cast<uint8_t*>(result->GetScanLine(y));
        // k walks the row's bytes, so k % 3 picks the channel's lo and scale.
        for (int32_t k = 0; k < 3 * in.W; ++k)
            row[k] = Clamp8(Round32((r[size_t(y) * in.W * 3 + k] - lo[k % 3]) * scale[k % 3]));
    }
    result->FreeAllMaps();
}

}  // namespace

// Replaces each full-size channel value f using the reduced pair. Within three reduced rows and 2
// * window + 1 columns around the pixel's cell, it finds the nearest source values at or above f
// and at or below f. It then interpolates between their equalised results. Nothing happens unless
// all three bitmaps are 24-bit and both reduced bitmaps share a size. Progress runs from
// progressBase over progressSpan.
void IELLLUT(TIEBitmap* reducedSource, TIEBitmap* reducedResult, TIEBitmap* bitmap, int32_t window,
             const TIEProgressEvent& onProgress, TObject* sender, int32_t progressBase, double progressSpan)
{
    if (!IEIs24(bitmap) || !IEIs24(reducedSource) || !IEIs24(reducedResult) ||
        reducedSource->GetWidth() != reducedResult->GetWidth() ||
        reducedSource->GetHeight() != reducedResult->GetHeight())
        return;
    const TIEPlane source = IEReadPlane(reducedSource), result = IEReadPlane(reducedResult);
    const int32_t rw = source.Width, rh = source.Height, fw = bitmap->GetWidth(), fh = bitmap->GetHeight();
    // Full pixels map to reduced cells by dividing by this width ratio, and rows use the same
    // ratio. For example, fw = 1000 and rw = 100 give a ratio of 10, so x = 57 reads column 5.
    const double ratio = double(fw) / rw;
    window = std::max(window, 0);
    // Full pixels of one reduced cell share its window: each (cell column,
    // channel, level) is looked up once per reduced row and remembered,
    // stamped with that row.
    const int32_t columns = int32_t(Trunc((fw - 1) / ratio)) + 1;
    // A stamp is the reduced row plus one, so it is never 0. A zeroed entry therefore never passes
    // as filled, and a memo entry goes stale as soon as y moves into another reduced row.
    std::vector<uint32_t> stamps(size_t(columns) * 768, 0);
    std::vector<uint8_t> memo(size_t(columns) * 768);
    auto lookup = [&](int32_t r1, int32_t r2, int32_t c1, int32_t c2, int c, int32_t f) {
        // If no value lies at or above f, the upper pair stays (255, 255); if none lies at or
        // below f, the lower pair stays (0, 0). 256 is farther than any real distance.
        int32_t ou = 255, ru = 255, ol = 0, rl = 0, bestUp = 256, bestDown = 256;
        for (int32_t row = r1; row <= r2; ++row) {
            const uint8_t* so = source.Row(row);
            const uint8_t* re = result.Row(row);
            for (int32_t col = c1; col <= c2; ++col) {
                const int32_t o = so[3 * col + c];
                // The strict < keeps the first match in row-major order when distances tie.
                if (o >= f && o - f < bestUp) {
                    bestUp = o - f;
                    ou = o;
                    ru = re[3 * col + c];
                }
                if (o <= f && f - o < bestDown) {
                    bestDown = f - o;
                    ol = o;
                    rl = re[3 * col + c];
                }
            }
        }
        // For example, ol = 100, rl = 80, ou = 120, ru = 140 and f = 110 give 60 * 10 / 20 + 80 =
        // 110. When f itself occurs, ou and ol both equal f, so the result is rl. The max(1, …)
        // guards that zero gap.
        return Clamp8(Round(double(ru - rl) * (f - ol) / std::max(1, ou - ol) + rl));
    };
    for (int32_t y = 0; y < fh; ++y) {
        const int32_t sy = int32_t(Trunc(y / ratio));
        const uint32_t stamp = uint32_t(sy) + 1;
        // The three reduced rows around sy, clamped to the image, so edge rows see only two.
        const int32_t r1 = std::clamp(sy - 1, 0, rh - 1), r2 = std::clamp(sy + 1, 0, rh - 1);
        auto* px = static_cast<uint8_t*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < fw; ++x) {
            const int32_t sx = std::min(int32_t(Trunc(x / ratio)), columns - 1);
            // The 64-bit arithmetic keeps sx ± window from overflowing when window is huge; any
            // window at least rw wide covers the whole row.
            const int32_t c1 = int32_t(std::clamp<int64_t>(int64_t(sx) - window, 0, rw - 1));
            const int32_t c2 = int32_t(std::clamp<int64_t>(int64_t(sx) + window, 0, rw - 1));
            for (int c = 0; c < 3; ++c) {
                const int32_t f = px[3 * x + c];
                // The key layout is (column * 3 + channel) * 256 + level, matching the 768 entries
                // per column.
                const size_t key = (size_t(sx) * 3 + size_t(c)) * 256 + size_t(f);
                if (stamps[key] != stamp) {
                    stamps[key] = stamp;
                    memo[key] = lookup(r1, r2, c1, c2, c, f);
                }
                px[3 * x + c] = memo[key];
            }
        }
        if (onProgress)
            onProgress(sender, int(Trunc(double(y) / fh * progressSpan + progressBase)));
    }
    bitmap->FreeAllMaps();
}

void IEACE(TIEBitmap* bitmap, int32_t reducedWidth, int32_t slopeAngle, int32_t limitPercent, int32_t window,
           const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!IEIs24(bitmap) || reducedWidth < 1)
        return;
    // 45 degrees gives a slope of 1; 20 percent of that over 255 levels then gives a limit of 51.
    const double slope = std::tan(slopeAngle * std::numbers::pi / 180);
    const double limit = limitPercent / 100.0 * slope * 255;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    // The reduction factor is an integer. For example, w = 1000 and reducedWidth = 120 give n = 8
    // and a reduced width of 125. A reducedWidth at or above w gives n = 1, which equalises at
    // full size with quadratic cost.
    const int32_t n = std::max(w / reducedWidth, 1);
    // At least one row and column, for images far wider than high.
    TIEBitmap reduced, result;
    reduced.Allocate(std::max(w / n, 1), std::max(h / n, 1), ie24RGB);
    _IEResampleIEBitmap(bitmap, &reduced, rfNone);
    // The equalised reduced copy must exist before IELLLUT reads it. The two steps split progress
    // into 0..50 and 50..100.
    AceReduced(&reduced, &result, float(slope), float(limit), onProgress, sender);
    IELLLUT(&reduced, &result, bitmap, window, onProgress, sender, 50, 50.0);
}

// ------------------------------------------------------------------ Retinex

std::vector<double> IERetinexScales(int32_t scaleCount, int32_t scaleMode, int32_t scale)
{
    // The first two entries are always set, whatever the count.
    std::vector<double> sigma(size_t(std::max(scaleCount, 2)));
    // With one or two scales these defaults are used, and one scale reads only sigma[0]. With more
    // than two, the loop overwrites every entry.
    sigma[0] = scale / 2.0;
    sigma[1] = scale;
    if (scaleCount > 2)
        for (int32_t i = 0; i < scaleCount; ++i) {
            // This is (scale - 2) raised to i / scaleCount, so scale must exceed 2. For example,
            // scale 258 with 4 scales gives powers 1, 4, 16 and 64: mode 0 yields 3, 6, 18 and 66,
            // and mode 1 yields 257, 254, 242 and 194. Mode 2 with scale 240 and 3 scales yields
            // 2, 82 and 162.
            const double power = std::pow(10.0, (std::log(scale - 2.0) / scaleCount * i) / std::log(10.0));
            switch (scaleMode) {
            case 0: sigma[size_t(i)] = 2 + power; break;
            case 1: sigma[size_t(i)] = scale - power; break;
            default: sigma[size_t(i)] = double(scale) / scaleCount * i + 2; break;
            }
        }
    return sigma;
}

// Blurs n samples in place with a third-order recursive filter whose width follows sigma. The
// filter runs forward, then backward, over the line mirrored on both sides. B makes B + c1 + c2 +
// c3 equal 1, so a constant line stays constant.
void IERecursiveGaussLine(float* line, int32_t n, float sigma)
{
    if (n <= 0)
        return;
    float q;
    if (sigma >= 2.5f)
        q = 0.98711f * sigma - 0.96330f;
    else if (sigma >= 0.5f)
        q = 3.97156f - 4.14554f * std::sqrt(1 - 0.26891f * sigma);
    else
        q = 0.1147705f;
    const float q2 = q * q, q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    const float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
    const float b2 = -(1.4281f * q2 + 1.26661f * q3);
    const float b3 = 0.422205f * q3;
    const float c1 = b1 / b0, c2 = b2 / b0, c3 = b3 / b0, B = 1 - (c1 + c2 + c3);
    std::vector<float> t(size_t(3) * n);
    // The line mirrored on both sides.
    auto u = [&](int32_t k) { return k < n ? line[n - 1 - k] : k < 2 * n ? line[k - n] : line[3 * n - 1 - k]; };
    for (int32_t k = 0; k < 3 * n; ++k) {
        float v = B * u(k);
        if (k >= 1)
            v += c1 * t[size_t(k - 1)];
        if (k >= 2)
            v += c2 * t[size_t(k - 2)];
        if (k >= 3)
            v += c3 * t[size_t(k - 3)];
        t[size_t(k)] = v;
    }
    // The backward pass starts in the right mirror and stops at n, because only the middle third
    // is copied out.
    for (int32_t k = 3 * n - 1; k >= n; --k) {
        float v = B * t[size_t(k)];
        if (k + 1 < 3 * n)
            v += c1 * t[size_t(k + 1)];
        if (k + 2 < 3 * n)
            v += c2 * t[size_t(k + 2)];
        if (k + 3 < 3 * n)
            v += c3 * t[size_t(k + 3)];
        t[size_t(k)] = v;
    }
    std::memcpy(line, t.data() + n, sizeof(float) * size_t(n));
}

namespace {

// Rows into `out`, then the columns of `out` in place.
void GaussPlane(const float* in, float* out, int32_t w, int32_t h, float sigma)
{
    // Copies first because the line filter works in place; the columns are gathered into a buffer
    // since they are not contiguous.
    std::memcpy(out, in, sizeof(float) * size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        IERecursiveGaussLine(out + size_t(y) * w, w, sigma);
    std::vector<float> column(static_cast<size_t>(h));
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y)
            column[size_t(y)] = out[size_t(y) * w + x];
        IERecursiveGaussLine(column.data(), h, sigma);
        for (int32_t y = 0; y < h; ++y)
            out[size_t(y) * w + x] = column[size_t(y)];
    }
}

// A logarithm of a blurred sample: the recursive filter can ring a positive
// line slightly below zero.
inline float SafeLog(float v)
{
    return std::log(std::max(v, 1e-6f));
}

}  // namespace

// Adds 1 to every sample so logarithms see 1..256. Each scale adds (log input - log blurred) /
// scaleCount to the output. Without luminanceOnly the result is then weighted per channel by
// log(128 * channel) - log(channel sum). Finally the output's mean ± dynamic standard deviations
// is stretched onto 0..255.
void IERetinex(TIEBitmap* bitmap, int32_t scaleCount, int32_t scaleMode, float dynamic, int32_t scale,
               bool luminanceOnly, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!IEIs24(bitmap) || scaleCount < 1)
        return;
    auto report = [&](int per) {
        if (onProgress)
            onProgress(sender, per);
    };
    report(0);
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const size_t count = size_t(w) * h;
    // Plane p starts at p * count; in colour mode planes 0, 1 and 2 hold b, g and r.
    const int planes = luminanceOnly ? 1 : 3;
    // Input, blurred and output planes.
    std::vector<float> in(count * planes), blurred(count * planes), out(count * planes, 0.0f);
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* px = static_cast<const TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = size_t(y) * w + x;
            if (luminanceOnly) {
                uint8_t Y, cb, cr;
                IERGB2YCbCr(px[x], Y, cb, cr);
                in[at] = Y + 1.0f;
            } else {
                in[at] = px[x].b + 1.0f;
                in[count + at] = px[x].g + 1.0f;
                in[2 * count + at] = px[x].r + 1.0f;
            }
        }
    }
    bitmap->FreeAllMaps();
    report(10);
    const std::vector<double> sigma = IERetinexScales(scaleCount, scaleMode, scale);
    for (int32_t i = 0; i < scaleCount; ++i) {
        // Progress moves from 20 towards 70 over the scales.
        report(int(Trunc(double(i) / scaleCount * 50 + 20)));
        for (int p = 0; p < planes; ++p) {
            float* inP = in.data() + p * count;
            float* blP = blurred.data() + p * count;
            float* outP = out.data() + p * count;
            GaussPlane(inP, blP, w, h, float(sigma[size_t(i)]));
            for (size_t k = 0; k < count; ++k)
                outP[k] += (std::log(inP[k]) - SafeLog(blP[k])) / float(scaleCount);
        }
    }
    report(80);
    const float log128 = std::log(128.0f);
    for (size_t k = 0; k < count; ++k) {
        if (luminanceOnly) {
            out[k] *= log128;
        } else {
            // L is the logarithm of the pixel's three channels summed, each already raised by 1.
            const float L = std::log(in[k] + in[count + k] + in[2 * count + k]);
            for (int p = 0; p < 3; ++p)
                out[p * count + k] *= std::log(128 * in[p * count + k]) - L;
        }
    }
    // In double, and the variance kept at 0 or above: a flat image's
    // rounding would otherwise give the square root of a negative number.
    double sum = 0, squares = 0;
    for (float v : out) {
        sum += v;
        squares += double(v) * v;
    }
    const double samples = double(out.size());
    const double mean = sum / samples, deviation = std::sqrt(std::max(squares / samples - mean * mean, 0.0));
    // For example, mean 0, deviation 0.5 and dynamic 2 give low -1 and high 1, so v = 0 maps to
    // Trunc(127.5) = 127.
    const double low = mean - dynamic * deviation, high = mean + dynamic * deviation;
    const double range = high - low == 0 ? 1 : high - low;
    report(90);
    auto level = [&](float v) { return Clamp8(Trunc32((v - low) * 255 / range)); };
    for (int32_t y = 0; y < h; ++y) {
        TRGB* px = static_cast<TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = size_t(y) * w + x;
            if (luminanceOnly) {
                uint8_t Y, cb, cr;
                // Only Y is replaced; the pixel's own Cb and Cr are kept.
                IERGB2YCbCr(px[x], Y, cb, cr);
                IEYCbCr2RGB(px[x], level(out[at]), cb, cr);
            } else {
                px[x] = TRGB{level(out[at]), level(out[count + at]), level(out[2 * count + at])};
            }
        }
    }
    bitmap->FreeAllMaps();
    report(100);
}

// ---------------------------------------------------------------- sharpening

void IEAutoSharp(TIEBitmap* bitmap, int32_t intensity, double rate, const TIEProgressEvent& onProgress,
                 TObject* sender)
{
    if (!IEIs24(bitmap))
        return;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    TIEBitmap edges;
    TProgressRec none;
    // The progress record given to the edge detection is never reported to onProgress.
    _IEEdgeDetect_ShenCastan(bitmap, &edges, rate, 0.9, 7, 0, true, none);
    // Without a map of the image's size there are no edges to sharpen at.
    std::vector<uint8_t> edgeLevels(size_t(w) * h, 255);
    // The map is used only when it is 1-bit and exactly the image's size. It is then widened to 8
    // bits and blurred, so each pixel's level reflects the edges near it.
    if (edges.GetWidth() == w && edges.GetHeight() == h && edges.GetPixelFormat() == ie1g) {
        edges.SetPixelFormat(ie8g);
        _IEGBlur(&edges, 4);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(edgeLevels.data() + size_t(y) * w, edges.GetScanLine(y), size_t(w));
        edges.FreeAllMaps();
    }
    const TIEPlane source = IEReadPlane(bitmap);
    std::vector<uint8_t> row(size_t(3) * w);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t f = std::max(0, y - 2), l = std::min(h - 1, y + 2);
        const uint8_t* own = source.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            // An edge level of 255 gives no sharpening and 0 gives the full intensity. For
            // example, level 51 with intensity 10 gives Round(8.0) = 8.
            const int64_t amount = Round((255 - edgeLevels[size_t(y) * w + x]) / 255.0 * intensity);
            const int32_t a = std::max(0, x - 2), e = std::min(w - 1, x + 2);
            // The neighbourhood is columns a..e-1 over rows f..l without row y. Inside the image
            // that is 4 columns by 4 rows, or 16 cells. At row 0 only rows 1 and 2 count, which
            // matches l - f = 2. A one-pixel-wide image has no cells, and its mean is 0.
            const int64_t cells = int64_t(e - a) * (l - f);
            int64_t sums[3] = {};
            for (int32_t r = f; r <= l; ++r) {
                if (r == y)
                    continue;
                const uint8_t* p = source.Row(r);
                for (int32_t c = a; c < e; ++c)
                    for (int ch = 0; ch < 3; ++ch)
                        sums[ch] += p[3 * c + ch];
            }
            for (int ch = 0; ch < 3; ++ch) {
                const int64_t mean = cells ? sums[ch] / cells : 0;
                const int64_t c = own[3 * x + ch];
                // The pixel moves away from the neighbourhood mean by a tenth of amount times the
                // difference. For example, c = 120, mean 100 and amount 5 give 130.
                row[size_t(3 * x + ch)] = Clamp8(Trunc(double((c - mean) * amount) / 10 + c));
            }
        }
        // Each row is finished in `row` before it is stored.
        std::memcpy(bitmap->GetScanLine(y), row.data(), row.size());
        IEWholeProgress(onProgress, sender, y, h);
    }
    bitmap->FreeAllMaps();
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::AutoVivezUzhance1(int32_t reducedWidth, int32_t slopeAngle, int32_t limitPercent, int32_t window)
{
    // A reduced width below 1 has no reduction factor.
    if (reducedWidth < 1)
        return;
    // Runs the equalisation on the area that RunOperation hands over for the selection, reporting
    // through this object's OnProgress.
    RunOperation({}, "AutoVivezUzhance1", iepsSelection, [&](const TIEProcArea& a) {
        IEACE(a.Bitmap, reducedWidth, slopeAngle, limitPercent, window, OnProgress, this);
    });
}

void TVivezUzProc::AutoVivezUzhance2(int32_t scaleCount, int32_t scaleMode, double dynamic, int32_t scale,
                                     bool luminanceOnly)
{
    // Outside these the scale table has no entry, or takes the logarithm
    // of a number at or below 0.
    if (scaleCount < 1 || (scaleCount > 2 && (scaleMode == 0 || scaleMode == 1) && scale <= 2))
        return;
    // Converts dynamic to float, the type IERetinex uses in its stretch.
    RunOperation({}, "AutoVivezUzhance2", iepsSelection, [&](const TIEProcArea& a) {
        IERetinex(a.Bitmap, scaleCount, scaleMode, float(dynamic), scale, luminanceOnly, OnProgress, this);
    });
}

void TVivezUzProc::AutoSharp(int32_t intensity, double rate)
{
    // Nothing is checked here; IEAutoSharp itself returns without change unless the area is
    // 24-bit.
    RunOperation({}, "AutoSharp", iepsSelection,
                 [&](const TIEProcArea& a) { IEAutoSharp(a.Bitmap, intensity, rate, OnProgress, this); });
}
