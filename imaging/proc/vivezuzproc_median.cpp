// The median and Wallis filters.
//
// Median: the rank levels come from one sliding histogram per row. The
// representative pixel (the window pixel nearest the mean of the others)
// is searched for a whole row at once, one window offset at a time in scan
// order, keeping the first nearest: the same winner as a per-pixel scan.
#include "imaging/proc/vivezuzproc_median.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/vivezuzproc_colormodels_hsl.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Numbers.h"

namespace {

// trunc(v) clamped to 0..255; NaN gives 0.
uint8_t ClampTrunc(double v)
{
    // Negative values, zero and NaN all fail v > 0, so NaN lands on 0.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    // The cast truncates, so 12.9 gives 12.
    return uint8_t(v);
}

// The search of one row: for x in [x0, x1) the window pixel (rows y-hh..y+hh,
// columns x-hw..x+hw, centre skipped) nearest to mean[c][x] in the sum of
// absolute channel differences; its channels go to best[c][x].
struct TRepSearch {
    // Rows[c][r] points at column 0 of window row r (0 is y - Hh) for channel c; the search reads
    // x + dx, so x0 must be at least Hw and x1 at most w - Hw.
    const uint8_t* const* Rows[3];  // r, g, b: the window's rows, top first
    int32_t Hw, Hh;
};

void RepresentativeGeneric(const TRepSearch& s, int32_t x0, int32_t x1, const uint8_t* const mean[3],
                           uint16_t* dist, uint8_t* const best[3])
{
    // 0xFFFF is above the largest possible distance, 765, so the first offset visited always
    // claims each pixel.
    std::fill(dist + x0, dist + x1, uint16_t(0xFFFF));
    // dy outside and dx inside is scan order, and the strict test below keeps the first of equal
    // distances, the same winner the AVX2 pass picks.
    for (int32_t dy = -s.Hh; dy <= s.Hh; ++dy)
        for (int32_t dx = -s.Hw; dx <= s.Hw; ++dx) {
            if (dy == 0 && dx == 0)
                continue;
            // Offsetting by dx makes pr[x] the pixel at column x + dx of that window row.
            const uint8_t *pr = s.Rows[0][dy + s.Hh] + dx, *pg = s.Rows[1][dy + s.Hh] + dx,
                          *pb = s.Rows[2][dy + s.Hh] + dx;
            for (int32_t x = x0; x < x1; ++x) {
                const int32_t r = pr[x], g = pg[x], b = pb[x];
                const uint16_t d = uint16_t(std::abs(r - mean[0][x]) + std::abs(g - mean[1][x]) +
                                            std::abs(b - mean[2][x]));
                if (d < dist[x]) {
                    dist[x] = d;
                    best[0][x] = uint8_t(r);
                    best[1][x] = uint8_t(g);
                    best[2][x] = uint8_t(b);
                }
            }
        }
}

#ifdef IE_X86
__attribute__((target("avx2"))) inline __m256i Load16(const uint8_t* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The pack works per 128-bit half; the 0x08 permute joins parts 0 and 2 so the 16 bytes are
// contiguous in the low half.
__attribute__((target("avx2"))) inline void Store16(uint8_t* p, __m256i v)
{
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}

// 16 pixels at a time; the rest of the row by the generic code.
__attribute__((target("avx2"))) int32_t RepresentativeAVX2(const TRepSearch& s, int32_t x0, int32_t x1,
                                                           const uint8_t* const mean[3], uint8_t* const best[3])
{
    int32_t x = x0;
    for (; x + 16 <= x1; x += 16) {
        const __m256i mr = Load16(mean[0] + x), mg = Load16(mean[1] + x), mb = Load16(mean[2] + x);
        // 0x7FFF exceeds every distance and is positive for the signed 16-bit compare below, so
        // the first offset always wins a lane.
        __m256i bd = _mm256_set1_epi16(0x7FFF), br = _mm256_setzero_si256(), bg = br, bb = br;
        for (int32_t dy = -s.Hh; dy <= s.Hh; ++dy) {
            const uint8_t *pr = s.Rows[0][dy + s.Hh] + x, *pg = s.Rows[1][dy + s.Hh] + x,
                          *pb = s.Rows[2][dy + s.Hh] + x;
            for (int32_t dx = -s.Hw; dx <= s.Hw; ++dx) {
                if (dy == 0 && dx == 0)
                    continue;
                const __m256i r = Load16(pr + dx), g = Load16(pg + dx), b = Load16(pb + dx);
                const __m256i d = _mm256_add_epi16(
                    _mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(r, mr)), _mm256_abs_epi16(_mm256_sub_epi16(g, mg))),
                    _mm256_abs_epi16(_mm256_sub_epi16(b, mb)));
                // Strictly nearer only: the first in scan order keeps ties.
                const __m256i nearer = _mm256_cmpgt_epi16(bd, d);
                bd = _mm256_min_epi16(bd, d);
                br = _mm256_blendv_epi8(br, r, nearer);
                bg = _mm256_blendv_epi8(bg, g, nearer);
                bb = _mm256_blendv_epi8(bb, b, nearer);
            }
        }
        Store16(best[0] + x, br);
        Store16(best[1] + x, bg);
        Store16(best[2] + x, bb);
    }
    // x is the first pixel not done; the caller hands it to RepresentativeGeneric.
    return x;
}
#endif

}  // namespace

namespace {

// The rank levels of one row: `rows` are the window's 2 hh + 1 grey rows.
void WindowRanksRow(const uint8_t* const* rows, int32_t w, int32_t hw, int32_t hh, const int32_t* ranks,
                    int32_t count, uint8_t* const* out)
{
    int32_t level[3], below[3];
    // The histogram starts with the window at x = hw, columns 0 to 2 hw.
    int32_t hist[256] = {};
    for (int32_t r = 0; r <= 2 * hh; ++r)
        for (int32_t x = 0; x <= 2 * hw; ++x)
            ++hist[rows[r][x]];
    // level[i] is the lowest grey with more than ranks[i] window pixels at or below it, and
    // below[i] counts those strictly under it; for greys 10, 10, 20, 30, 40 and rank 2, n reaches
    // 2 after 10 and the search stops at 20, the median.
    for (int32_t i = 0; i < count; ++i) {
        int32_t v = 0, n = 0;
        while (n + hist[v] <= ranks[i])
            n += hist[v++];
        level[i] = v;
        below[i] = n;
    }
    // Only columns hw to w - hw - 1 are written; the edge columns of out keep what they held.
    for (int32_t x = hw; x < w - hw; ++x) {
        if (x > hw) {
            for (int32_t r = 0; r <= 2 * hh; ++r) {
                // Moving right by one drops column x - hw - 1 and adds column x + hw in every
                // window row.
                const uint8_t gone = rows[r][x - hw - 1], come = rows[r][x + hw];
                --hist[gone];
                ++hist[come];
                // below counts only pixels strictly under the current level, so a change counts
                // only when its grey lies under it.
                for (int32_t i = 0; i < count; ++i)
                    below[i] += (come < level[i]) - (gone < level[i]);
            }
            // Each level moves until more than `rank` pixels lie at or below it.
            for (int32_t i = 0; i < count; ++i) {
                // Too many under the level: step down, taking the pixels at the new level back out
                // of below.
                while (below[i] > ranks[i])
                    below[i] -= hist[--level[i]];
                // Too few at or below the level: step up, adding the pixels at the old level to
                // below.
                while (below[i] + hist[level[i]] <= ranks[i])
                    below[i] += hist[level[i]++];
            }
        }
        for (int32_t i = 0; i < count; ++i)
            out[i][x] = uint8_t(level[i]);
    }
}

}  // namespace

void IEWindowRanks(const uint8_t* grey, int32_t w, int32_t h, int32_t hw, int32_t hh, const int32_t* ranks,
                   int32_t count, uint8_t* const* out)
{
    // The window must fit inside the image, and count stays within 1..3 because the working arrays
    // hold three ranks.
    if (2 * int64_t(hw) + 1 > w || 2 * int64_t(hh) + 1 > h || count < 1 || count > 3)
        return;
    std::vector<const uint8_t*> rows(size_t(2 * hh + 1));
    // Rows closer than hh to the top or bottom are not written.
    for (int32_t y = hh; y < h - hh; ++y) {
        for (int32_t r = 0; r <= 2 * hh; ++r)
            rows[size_t(r)] = grey + size_t(y - hh + r) * w;
        uint8_t* o[3];
        for (int32_t i = 0; i < count; ++i)
            o[i] = out[i] + size_t(y) * w;
        WindowRanksRow(rows.data(), w, hw, hh, ranks, count, o);
    }
}

void _IEMedianFilter(TIEBitmap* bitmap, int32_t WinWidth, int32_t WinHeight, int32_t Brightness, int32_t EdgeAmount,
                     int32_t SharpenAmount, int32_t Threshold, TIEMedFilType FilterType,
                     const TIEProgressEvent& OnProgress, TObject* Sender)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB)
        return;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (w < 1 || h < 1 || WinWidth < 1 || WinHeight < 1)
        return;
    // N uses the requested sizes, while the window scanned is 2 hw + 1 by 2 hh + 1; for 4 x 3, N
    // is 12 and the scanned window has 15 pixels.
    const int64_t N = int64_t(WinWidth) * WinHeight;
    // One pixel: the mean of "the others" does not exist.
    if (N < 2)
        return;
    const int32_t hw = WinWidth / 2, hh = WinHeight / 2;
    const bool edge = FilterType == mfEdgeExtract;
    const bool fits = 2 * int64_t(hw) + 1 <= w && 2 * int64_t(hh) + 1 <= h;
    Threshold = std::clamp(Threshold, 0, 100);
    // Brightness 50 adds nothing; 100 adds 255 and 0 subtracts 255.
    const double offset = (Brightness - 50) * 5.1;
    // Threshold 50 gives 128 and 100 gives 256.
    const int32_t t = Trunc32(Threshold * 2.56);
    // The mean leaves out the centre pixel, hence N - 1.
    const double inv = 1.0 / double(N - 1);
    const int64_t pixels = (2 * int64_t(hw) + 1) * (2 * int64_t(hh) + 1);
    // Quartile ranks by default: N 9 gives 2, 4 and 6.
    int64_t lower = N / 4, median = N / 2, upper = 3 * (N / 4);
    double P = 0, Q = 0;
    if (FilterType == mfMedianFilter) {
        // Threshold 50 gives m 0 and keeps the quartiles; at 100 with N 9, lower drops to 2 - 2 =
        // 0 and upper becomes 6 + Trunc(1 * 0) = 6, since upper is computed from the new lower.
        const double m = (Threshold - 50) * 0.02;
        lower = N / 4 - Trunc(m * double(N / 4));
        upper = 3 * (N / 4) + Trunc(m * double(lower));
    } else if (FilterType == mfSharpen) {
        // With SharpenAmount 0 and N 9, k is 5.36, P 43.88 and Q 1 / 34.88; a pixel equal to its
        // representative gives p (P - N) Q = p, so flat areas move only by the brightness offset.
        const double k = 6.36 - (SharpenAmount * 0.04 + 1);
        P = k * double(N - 1) + 1;
        // P = N (SharpenAmount near 109) has no finite factor; saturate.
        Q = std::abs(P - double(N)) > 1e-9 ? 1 / (P - double(N)) : 1e9;
    } else {
        P = double(N);
        // With P equal to N, the edge value below is (green - luminance median) * N * Q + offset,
        // so EdgeAmount scales the difference.
        Q = EdgeAmount * 0.5 / double(N - 1);
    }
    // Keeping each rank below the scanned window's pixel count makes the level searches in
    // WindowRanksRow stop inside the histogram.
    auto rankOf = [pixels](int64_t r) { return int32_t(std::clamp<int64_t>(r, 0, pixels - 1)); };
    const int32_t ranks[3] = {rankOf(lower), rankOf(median), rankOf(upper)};

    // Edge mode always needs ranks, the median filter only when its keep test is on (t not 0);
    // every mode but edge needs the representative pixel.
    const bool needRanks = edge || (FilterType == mfMedianFilter && t != 0);
    const bool needRep = !edge;
    TIEAccessScope scope(bitmap, iedRead | iedWrite);
    // Rows the window never fits around keep the source (white in edge mode).
    if (!fits || edge)
        for (int32_t y = 0; y < h; ++y)
            if (edge && (!fits || y < hh || y >= h - hh))
                std::memset(bitmap->GetScanLine(y), 255, size_t(w) * 3);
    // Rows the main loop skips report their progress here, ahead of the filtered rows.
    if (OnProgress)
        for (int32_t y = 0; y < h; ++y)
            if (!fits || y < hh || y >= h - hh)
                OnProgress(Sender, Trunc32(double(y) / h * 100) + 1);
    if (!fits) {
        bitmap->FreeAllMaps();
        return;
    }

    // The unfiltered rows of the window, in a ring of K = 2 hh + 1: planes
    // of red, green, blue and luminance, each row w wide.
    const int32_t K = 2 * hh + 1;
    std::vector<uint8_t> ring(size_t(K) * w * 4), out(size_t(w) * 3);
    // Row y lives in slot y % K; each slot holds that row's four planes one after another.
    auto plane = [&](int32_t y, int32_t c) { return &ring[(size_t(y % K) * 4 + size_t(c)) * w]; };
    auto load = [&](int32_t y) {
        const auto* row = static_cast<const uint8_t*>(bitmap->GetScanLine(y));
        uint8_t *R = plane(y, 0), *G = plane(y, 1), *B = plane(y, 2), *L = plane(y, 3);
        for (int32_t x = 0; x < w; ++x) {
            B[x] = row[3 * x];
            G[x] = row[3 * x + 1];
            R[x] = row[3 * x + 2];
            // The weights 54, 182 and 20 sum to 256, so the shift gives a weighted mean of at most
            // 255.
            L[x] = uint8_t((R[x] * 54 + G[x] * 182 + B[x] * 20) >> 8);
        }
    };
    std::vector<uint8_t> levelStore(needRanks ? size_t(w) * 3 : 0);
    uint8_t* levels[3] = {nullptr, nullptr, nullptr};
    if (needRanks)
        for (int32_t i = 0; i < 3; ++i)
            levels[i] = levelStore.data() + size_t(i) * w;
    std::vector<const uint8_t*> rowPtr(size_t(K) * 4);
    // windowRows[c] is plane c's block of K row pointers, top first, with 3 the luminance plane;
    // the loop refills them for every row.
    const uint8_t* const* windowRows[4] = {&rowPtr[0], &rowPtr[size_t(K)], &rowPtr[2 * size_t(K)],
                                           &rowPtr[3 * size_t(K)]};
    // Per channel and column, the sum of the K window rows, at most 255 K.
    std::vector<uint32_t> colSum(size_t(w) * 3, 0);
    std::vector<uint8_t> meanStore(size_t(w) * 3), bestStore(size_t(w) * 3);
    std::vector<uint16_t> dist(static_cast<size_t>(w));
    uint8_t* mean[3] = {meanStore.data(), meanStore.data() + w, meanStore.data() + 2 * size_t(w)};
    uint8_t* best[3] = {bestStore.data(), bestStore.data() + w, bestStore.data() + 2 * size_t(w)};
    // Rows 0 to 2 hh - 1 are preloaded; each pass loads y + hh, so the first pass completes the
    // window with row 2 hh.
    for (int32_t y = 0; y < 2 * hh; ++y)
        load(y);
    for (int32_t y = hh; y < h - hh; ++y) {
        // The row leaving the column sums goes before its slot is reused.
        if (needRep && y > hh)
            for (int32_t c = 0; c < 3; ++c) {
                // Row y - hh - 1 is K rows from y + hh and so shares its slot; it is subtracted
                // before that load overwrites it.
                const uint8_t* gone = plane(y - hh - 1, c);
                for (int32_t x = 0; x < w; ++x)
                    colSum[size_t(c) * w + x] -= gone[x];
            }
        load(y + hh);
        for (int32_t r = 0; r < K; ++r)
            for (int32_t c = 0; c < 4; ++c)
                rowPtr[size_t(c) * K + r] = plane(y - hh + r, c);
        // Ranks are taken on the luminance plane, giving lower quartile, median and upper quartile
        // greys per column.
        if (needRanks)
            WindowRanksRow(windowRows[3], w, hw, hh, ranks, 3, levels);
        if (needRep) {
            for (int32_t c = 0; c < 3; ++c) {
                uint32_t* cs = &colSum[size_t(c) * w];
                // The first row sums all K rows; later rows add only the incoming one, the
                // outgoing one already taken off.
                if (y == hh) {
                    for (int32_t r = 0; r < K; ++r)
                        for (int32_t x = 0; x < w; ++x)
                            cs[x] += windowRows[c][r][x];
                } else {
                    const uint8_t* come = plane(y + hh, c);
                    for (int32_t x = 0; x < w; ++x)
                        cs[x] += come[x];
                }
                const uint8_t* centre = plane(y, c);
                uint64_t sum = 0;
                // The horizontal window for x = hw spans columns 0 to 2 hw; each later x adds
                // column x + hw and drops x - hw - 1.
                for (int32_t x = 0; x <= 2 * hw; ++x)
                    sum += cs[x];
                for (int32_t x = hw; x < w - hw; ++x) {
                    if (x > hw)
                        sum += cs[x + hw] - uint64_t(cs[x - hw - 1]);
                    // Taking the centre out leaves the others: for 3 x 3 with sum 900 and centre
                    // 100, the mean is 800 / 8 = 100.
                    mean[c][x] = ClampTrunc(double(sum - centre[x]) * inv);
                }
            }
            const TRepSearch search{{windowRows[0], windowRows[1], windowRows[2]}, hw, hh};
            int32_t x = hw;
#ifdef IE_X86
            // AVX2 covers blocks of 16 from hw; the generic search finishes from where it stopped,
            // picking the same winners.
            if (IEHasAVX2())
                x = RepresentativeAVX2(search, hw, w - hw, mean, best);
#endif
            RepresentativeGeneric(search, x, w - hw, mean, dist.data(), best);
        }
        auto* o = static_cast<uint8_t*>(bitmap->GetScanLine(y));
        const uint8_t *R = plane(y, 0), *G = plane(y, 1), *B = plane(y, 2);
        if (edge) {
            std::memset(o, 255, size_t(hw) * 3);
            std::memset(o + size_t(w - hw) * 3, 255, size_t(hw) * 3);
        }
        for (int32_t x = hw; x < w - hw; ++x) {
            // p is in red, green, blue order, while the bitmap stores blue first, hence the
            // reversed writes below.
            const int32_t p[3] = {R[x], G[x], B[x]};
            int32_t res[3];
            if (FilterType == mfMedianFilter) {
                bool keep = false;
                // A pixel is kept when each channel lies within the interquartile spread of the
                // luminance median: lo 90, med 100, hi 120 give 30, so (110, 105, 95) stays; a
                // spread of 0 never keeps.
                if (t != 0) {
                    const int32_t lo = levels[0][x], med = levels[1][x], hi = levels[2][x];
                    keep = std::abs(p[1] - med) < hi - lo && std::abs(p[0] - med) < hi - lo &&
                           std::abs(p[2] - med) < hi - lo;
                }
                for (int32_t c = 0; c < 3; ++c)
                    res[c] = keep ? p[c] : best[c][x];
            } else if (FilterType == mfSharpen) {
                for (int32_t c = 0; c < 3; ++c)
                    res[c] = ClampTrunc((p[c] * P - best[c][x] * double(N)) * Q + offset);
            } else {
                const int32_t E = ClampTrunc((p[1] * P - levels[1][x] * double(N)) * Q + offset);
                // With offset 0 and t 128, a pixel whose green equals the median gives E 0, and
                // 255 >= 128 makes it white; a large positive difference turns it black.
                res[0] = res[1] = res[2] = 255 - E >= t ? 255 : 0;
            }
            o[3 * x] = uint8_t(res[2]);
            o[3 * x + 1] = uint8_t(res[1]);
            o[3 * x + 2] = uint8_t(res[0]);
        }
        // Progress is reported on every tenth row only.
        if (OnProgress && y % 10 == 0)
            OnProgress(Sender, Trunc32(double(y) / h * 100) + 1);
    }
    bitmap->FreeAllMaps();
}

// ------------------------------------------------------------------- Wallis

void _IEWallisFilter(TIEBitmap* bitmap, int32_t WinWidth, int32_t WinHeight, int32_t Mean, int32_t StdDev,
                     int32_t Gain, int32_t MeanWeight, int32_t MaxStdDev, bool BlackWhite,
                     const TIEProgressEvent& OnProgress, TObject* Sender)
{
    if (!bitmap || bitmap->GetPixelFormat() != ie24RGB)
        return;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (w < 1 || h < 1)
        return;
    // The frame extends the image by 15 pixels on each side; img below repeats the edge pixels
    // into that margin.
    const int32_t Wx = w + 30, Hx = h + 30;
    const double M = std::min(w, h) + 29.0;
    // At least 21; more than the extended frame reaches nothing more.
    auto side = [M](int32_t percent, int32_t frame) {
        // For a 100 x 100 image M is 129, so 20 percent gives 25.
        return int32_t(std::clamp(std::trunc(percent / 100.0 * M), 21.0, double(frame) + 1));
    };
    const int32_t winW = side(WinWidth, Wx), winH = side(WinHeight, Hx);
    // With winW 25, hw is 13, and the window for column c spans c - 13 to c + 11.
    const int32_t hw = (winW + 1) / 2, hh = (winH + 1) / 2;
    const double n = double(winW) * winH;
    // Mean 0..100 maps to 0..1; StdDev 100 gives 3 and MaxStdDev 100 gives 6.
    const double md = Mean / 100.0, sd = StdDev * 3.0 / 100, A = Gain, a = MeanWeight / 100.0,
                 smax = MaxStdDev * 6.0 / 100;

    std::vector<uint8_t> src(size_t(w) * h * 3);
    std::vector<double> Hue(size_t(w) * h), Sat(size_t(w) * h), L(size_t(w) * h);
    {
        TIEAccessScope scope(bitmap, iedRead);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&src[size_t(y) * w * 3], bitmap->GetScanLine(y), size_t(w) * 3);
        bitmap->FreeAllMaps();
    }
    for (size_t i = 0; i < size_t(w) * h; ++i)
        RGB2HSL(TRGB{src[3 * i], src[3 * i + 1], src[3 * i + 2]}, Hue[i], Sat[i], L[i]);
    // Rows no processed extended row reaches keep the source (white in
    // black-and-white mode), like the columns at the ends.
    std::vector<uint8_t> work(src.size(), 255);
    if (!BlackWhite)
        work = src;
    // Frame coordinates shift back by 15 and clamp, so frame columns 0 to 15 all read image column
    // 0.
    auto img = [w, h](int32_t c, int32_t r) {
        return size_t(std::clamp(r - 15, 0, h - 1)) * w + size_t(std::clamp(c - 15, 0, w - 1));
    };
    // Writes go through the same clamp, so margin positions fold onto edge pixels and later
    // writes, row then column, replace earlier ones.
    auto put = [&](int32_t c, int32_t r, TRGB v) {
        const size_t i = img(c, r) * 3;
        work[i] = v.b;
        work[i + 1] = v.g;
        work[i + 2] = v.r;
    };
    auto own = [&](int32_t c, int32_t r) {
        const size_t i = img(c, r) * 3;
        return BlackWhite ? TRGB{255, 255, 255} : TRGB{src[i], src[i + 1], src[i + 2]};
    };
    std::vector<double> colS(size_t(Wx), 0), colQ(size_t(Wx), 0);
    // A sign of 1 adds a frame row's L and L squared to the column sums; -1 takes it out.
    auto addRow = [&](int32_t r, double sign) {
        for (int32_t c = 0; c < Wx; ++c) {
            const double l = L[img(c, r)];
            colS[size_t(c)] += sign * l;
            colQ[size_t(c)] += sign * l * l;
        }
    };
    bool started = false;
    for (int32_t r = 0; r < Hx; ++r) {
        if (OnProgress)
            OnProgress(Sender, Trunc32(double(r) / Hx * 100) + 1);
        if (r < hh || r > Hx - 1 - hh)
            continue;
        if (!started) {
            // The first processed row sums winH rows from r - hh; later rows drop r - hh - 1 and
            // add r - hh + winH - 1.
            for (int32_t rr = r - hh; rr < r - hh + winH; ++rr)
                addRow(rr, 1);
            started = true;
        } else {
            addRow(r - hh - 1, -1);
            addRow(r - hh + winH - 1, 1);
        }
        for (int32_t c = 0; c < hw && c < Wx; ++c)
            put(c, r, own(c, r));
        double S = 0, Qs = 0;
        for (int32_t c = hw; c <= Wx - 1 - hw; ++c) {
            if (c == hw) {
                for (int32_t cc = 0; cc < winW; ++cc) {
                    S += colS[size_t(cc)];
                    Qs += colQ[size_t(cc)];
                }
            } else {
                S += colS[size_t(c - hw + winW - 1)] - colS[size_t(c - hw - 1)];
                Qs += colQ[size_t(c - hw + winW - 1)] - colQ[size_t(c - hw - 1)];
            }
            // Variance as the mean of squares less the squared mean.
            const double mean = S / n;
            // Rounding can take a flat window's variance just below zero.
            const double var = std::max(Qs / n - mean * mean, 0.0);
            // The added 1 keeps s at least 1 before it is capped at smax.
            double s = std::sqrt(var + 1);
            if (s > smax)
                s = smax;
            // The tiny constant keeps the denominator nonzero when Gain and StdDev are 0; Gain 5,
            // StdDev 50 (sd 1.5) and s 1 give 7.5 / 6.5, about 1.15.
            const double gain = A * sd / (A * s + sd + 0.00001);
            const size_t i = img(c, r);
            // The deviation is scaled by gain, then the local mean is blended with the target md
            // by weight a: MeanWeight 0 keeps the local mean, 100 uses md alone.
            const double Lp = std::clamp((L[i] - mean) * gain + (1 - a) * mean + a * md, 0.0, 1.0);
            if (BlackWhite) {
                const uint8_t v = Lp > 0.5 ? 255 : 0;
                put(c, r, TRGB{v, v, v});
            } else {
                TRGB out;
                // Hue and saturation come back unchanged; only the lightness is new.
                HSL2RGB(out, Hue[i], Sat[i], Lp);
                put(c, r, out);
            }
        }
        for (int32_t c = std::max(Wx - hw, 0); c < Wx; ++c)
            put(c, r, own(c, r));
    }
    TIEAccessScope scope(bitmap, iedWrite);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(bitmap->GetScanLine(y), &work[size_t(y) * w * 3], size_t(w) * 3);
    bitmap->FreeAllMaps();
}

// ------------------------------------------------------------------ methods

void TVivezUzProc::MedianFilter(int32_t WinWidth, int32_t WinHeight, int32_t Brightness, int32_t EdgeAmount,
                                int32_t SharpenAmount, int32_t Threshold, TIEMedFilType FilterType)
{
    // Only the area's bitmap is passed; the filter itself covers that whole bitmap.
    RunOperation({ie24RGB}, "MedianFilter", iepsSelection, [&](const TIEProcArea& area) {
        _IEMedianFilter(area.Bitmap, WinWidth, WinHeight, Brightness, EdgeAmount, SharpenAmount, Threshold,
                        FilterType, OnProgress, this);
    });
}

void TVivezUzProc::WallisFilter(int32_t WinWidth, int32_t WinHeight, int32_t Mean, int32_t StdDev, int32_t Gain,
                                int32_t MeanWeight, int32_t MaxStdDev, bool BlackWhite)
{
    RunOperation({ie24RGB}, "WallisFilter", iepsSelection, [&](const TIEProcArea& area) {
        _IEWallisFilter(area.Bitmap, WinWidth, WinHeight, Mean, StdDev, Gain, MeanWeight, MaxStdDev, BlackWhite,
                        OnProgress, this);
    });
}
