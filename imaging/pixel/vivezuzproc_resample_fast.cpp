// The fast and area resamplers: nearest-neighbour stretch, linear
// interpolation with cell averages, the 1-bit box reduction, the two
// projections to 1 bit and the area-weighted bilinear / bicubic resampler.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/CpuFeatures.h"

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/pixel/vivezuzproc_resample_area.h"
#include "platform/base/Numbers.h"

namespace {

void Report(const TIEProgressEvent& progress, TObject* sender, int per)
{
    if (progress)
        progress(sender, per);
}

// Bytes per pixel of the byte-addressed formats (0 for ie1g and ienull).
int32_t PixelBytes(TIEPixelFormat f)
{
    return f == ie1g ? 0 : IEPixelFormatBitCount[f] / 8;
}

inline bool Bit(const uint8_t* row, int32_t x)
{
    return (row[x >> 3] & iebitmask1[x & 7]) != 0;
}

inline void PutBit(uint8_t* row, int32_t x, bool v)
{
    if (v)
        row[x >> 3] |= iebitmask1[x & 7];
    else
        row[x >> 3] &= static_cast<uint8_t>(~iebitmask1[x & 7]);
}

// Exact sum / count for 0 <= sum <= 255 x count and count <= 256, in 32 bits.
inline uint32_t Reciprocal(uint32_t count)
{
    return count <= 256 ? (1u << 24) / count + 1 : 0;
}
inline uint32_t DivCount(uint32_t sum, uint32_t count, uint32_t recip)
{
    return recip ? (sum * recip) >> 24 : sum / count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nearest-neighbour stretch

void _IEBmpStretchEx(TIEBaseBitmap* source, TIEBaseBitmap* dest, const TIEProgressEvent& progress, TObject* sender)
{
    if (!source || !dest || source == dest)
        return;
    const int32_t sW = source->GetWidth(), sH = source->GetHeight();
    const int32_t dW = dest->GetWidth(), dH = dest->GetHeight();
    const TIEPixelFormat format = source->GetPixelFormat();
    // A destination of another format would be written past its rows.
    if (sW <= 0 || sH <= 0 || dW <= 0 || dH <= 0 || format == ienull || dest->GetPixelFormat() != format)
        return;
    TIEAccessScope readOnly(source, iedRead), writeOnly(dest, iedWrite);
    const double rx = double(sW) / dW, ry = double(sH) / dH;
    std::vector<int32_t> xmap(dW);
    for (int32_t i = 0; i < dW; ++i)
        xmap[i] = std::min<int32_t>(Trunc32(rx * i), sW - 1);
    const int32_t bpp = PixelBytes(format);
    const int32_t rowBytes = dest->GetRowLen();
    std::vector<uint8_t> line(rowBytes);
    int32_t lastSy = -1;
    for (int32_t r = 0; r < dH; ++r) {
        const int32_t sy = std::min<int32_t>(Trunc32(ry * r), sH - 1);
        if (sy != lastSy) {
            const auto* s = static_cast<const uint8_t*>(source->GetScanLine(sy));
            uint8_t* d = line.data();
            switch (bpp) {
            case 0:
                for (int32_t i = 0; i < dW; ++i)
                    PutBit(d, i, Bit(s, xmap[i]));
                break;
            case 1:
                for (int32_t i = 0; i < dW; ++i)
                    d[i] = s[xmap[i]];
                break;
            case 3:
                for (int32_t i = 0; i < dW; ++i) {
                    const uint8_t* p = s + 3 * int64_t(xmap[i]);
                    d[3 * i] = p[0];
                    d[3 * i + 1] = p[1];
                    d[3 * i + 2] = p[2];
                }
                break;
            default:
                for (int32_t i = 0; i < dW; ++i)
                    std::memcpy(d + int64_t(i) * bpp, s + int64_t(xmap[i]) * bpp, size_t(bpp));
                break;
            }
            lastSy = sy;
        }
        std::memcpy(dest->GetScanLine(r), line.data(), size_t(rowBytes));
        Report(progress, sender, Trunc32(r * 100 / (dH + 0.5)));
    }
}

// ---------------------------------------------------------------------------
// Linear interpolation and cell averages

namespace {

// Column (or row) tables of the linear resampler.
struct TLinearAxis {
    std::vector<int32_t> Lo, Frac, Hi;
    std::vector<uint32_t> Recip;  // of Hi - Lo + 1
    bool Interpolate = false;     // scale > 1 (enlarging)
};

TLinearAxis LinearAxis(int32_t s, int32_t d, bool interpolate)
{
    TLinearAxis a;
    const double scale = double(d) / s;
    a.Interpolate = interpolate;
    a.Lo.resize(d);
    a.Frac.resize(d);
    a.Hi.resize(d);
    a.Recip.resize(d);
    for (int32_t i = 0; i < d; ++i) {
        const double c = i / scale;
        const int32_t lo = std::min(Trunc32(c), s - 1);
        a.Lo[i] = lo;
        a.Frac[i] = Trunc32((c - lo) * 131072);
        a.Hi[i] = std::clamp(Trunc32(std::min(i + 1, d - 1) / scale + 1e-10), lo, s - 1);
        a.Recip[i] = Reciprocal(uint32_t(a.Hi[i] - lo + 1));
    }
    return a;
}

#ifdef IE_X86

// The eight 3-byte pixels held in the low bytes of the 32-bit lanes, packed
// into the first 24 bytes of dst (32 bytes are written).
__attribute__((target("avx2"))) inline void Store8Pixels24(uint8_t* dst, __m256i px)
{
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                          8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i p = _mm256_shuffle_epi8(px, pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12), _mm256_extracti128_si256(p, 1));
}

// Cell averages of 3-byte pixels, eight destination pixels at a time: the
// pixels of each cell are gathered as 32-bit words, red and blue summed in
// the two halves of one 32-bit lane and green in another (a cell has at most
// 256 pixels, so no half overflows). Writes 32 bytes per group (the work row
// has room after its end). Stops at the first group with a cell that touches
// the last source pixel (a 4-byte load there would read past the row) or
// needs a real division; the caller finishes the row.
__attribute__((target("avx2"))) int32_t AverageRow24AVX2(const uint8_t* s, int32_t sW, uint8_t* w,
                                                         const TLinearAxis& ax, int32_t dW)
{
    const __m256i low = _mm256_set1_epi32(0x00FF00FF), byte = _mm256_set1_epi32(0xFF);
    const __m256i half = _mm256_set1_epi32(0xFFFF), one = _mm256_set1_epi32(1), three = _mm256_set1_epi32(3);
    const auto* base = reinterpret_cast<const int*>(s);
    int32_t i = 0;
    for (; i + 8 <= dW; i += 8) {
        if (ax.Hi[i + 7] >= sW - 1)  // the tables rise
            break;
        const __m256i rc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&ax.Recip[i]));
        if (!_mm256_testz_si256(_mm256_cmpeq_epi32(rc, _mm256_setzero_si256()), _mm256_set1_epi32(-1)))
            break;
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&ax.Lo[i]));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&ax.Hi[i]));
        const __m256i n = _mm256_add_epi32(_mm256_sub_epi32(hi, lo), one);
        __m256i offset = _mm256_mullo_epi32(lo, three);
        __m256i rb = _mm256_setzero_si256(), g = _mm256_setzero_si256();
        for (int32_t k = 0;; ++k) {
            const __m256i active = _mm256_cmpgt_epi32(n, _mm256_set1_epi32(k));
            if (_mm256_testz_si256(active, active))
                break;
            const __m256i px = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, offset, active, 1);
            rb = _mm256_add_epi32(rb, _mm256_and_si256(px, low));
            g = _mm256_add_epi32(g, _mm256_and_si256(_mm256_srli_epi32(px, 8), byte));
            offset = _mm256_add_epi32(offset, three);
        }
        const __m256i b = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(rb, half), rc), 24);
        const __m256i r = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(rb, 16), rc), 24);
        g = _mm256_srli_epi32(_mm256_mullo_epi32(g, rc), 24);
        const __m256i px = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(r, 16));
        Store8Pixels24(w + 3 * i, px);
    }
    return i;
}

// Interpolation between neighbouring 3-byte pixels, eight destination pixels
// at a time, as LinearRow does it; stops where the right neighbour's 4-byte
// load would read past the row.
__attribute__((target("avx2"))) int32_t InterpolateRow24AVX2(const uint8_t* s, int32_t sW, uint8_t* w,
                                                             const TLinearAxis& ax, int32_t dW)
{
    const __m256i byte = _mm256_set1_epi32(0xFF), three = _mm256_set1_epi32(3);
    const auto* base = reinterpret_cast<const int*>(s);
    int32_t i = 0;
    for (; i + 8 <= dW; i += 8) {
        if (ax.Lo[i + 7] >= sW - 2)
            break;
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&ax.Lo[i]));
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&ax.Frac[i]));
        const __m256i offset = _mm256_mullo_epi32(lo, three);
        const __m256i pa = _mm256_i32gather_epi32(base, offset, 1);
        const __m256i pb = _mm256_i32gather_epi32(base, _mm256_add_epi32(offset, three), 1);
        __m256i px = _mm256_setzero_si256();
        for (int c = 0; c < 3; ++c) {
            const __m256i a = _mm256_and_si256(_mm256_srli_epi32(pa, 8 * c), byte);
            const __m256i b = _mm256_and_si256(_mm256_srli_epi32(pb, 8 * c), byte);
            const __m256i d = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(b, a), f), 17);
            px = _mm256_or_si256(px, _mm256_slli_epi32(_mm256_and_si256(_mm256_add_epi32(a, d), byte), 8 * c));
        }
        Store8Pixels24(w + 3 * i, px);
    }
    return i;
}
#endif

// How rows of 3-byte pixels are averaged through box sums: the sums of
// every run of Width pixels (and of Width + 1 when some cells are that wide)
// along the whole row, 16 bits a channel, from which each cell of those widths
// takes its three sums; the other cells are summed one by one. Built once per
// resample.
struct TBoxPlan {
    int32_t Width = 0;               // 0: not worth it
    bool Wider = false;              // cells Width + 1 wide
    size_t Stride = 0;               // the Width + 1 sums follow the Width sums
    std::vector<int32_t> Pick;       // per cell: where its sums start, -1 alone
    std::vector<uint32_t> Recip;     // per channel value: its cell's reciprocal
    std::vector<int32_t> Alone;      // cells of other widths
    int32_t Step = 0;                // > 0: cells 0 .. Regular - 1 start Step pixels apart
    int32_t Regular = 0;
    uint16_t Magic = 0;              // > 0: a Width-pixel sum's average is
    int32_t Shift = 0;               // (sum x Magic) >> (16 + Shift)
    bool Halving = false;            // the regular cells are 3 wide, 2 apart:
                                     // HalveRow24VBMI, no Recip, Sums, Picked
    std::vector<uint16_t> Sums;      // work: box sums of a row
    std::vector<uint16_t> Picked;    // work: the cells' sums in destination order
};

// A 16-bit multiplier and shift that give (sum x recip) >> 24 for every sum
// of `width` bytes, checked for each such sum; false when none is found.
bool AverageMagic(int32_t width, uint32_t recip, uint16_t& magic, int32_t& shift)
{
    const uint32_t top = 255u * uint32_t(width);
    for (int32_t sh = 0; sh <= 8; ++sh) {
        const uint64_t m = ((uint64_t(1) << (16 + sh)) + uint64_t(width) - 1) / uint64_t(width);
        if (m > 0xFFFF)
            break;
        bool ok = true;
        for (uint32_t x = 0; x <= top && ok; ++x)
            ok = ((x * m) >> (16 + sh)) == ((x * recip) >> 24);
        if (ok) {
            magic = uint16_t(m);
            shift = sh;
            return true;
        }
    }
    return false;
}

TBoxPlan BoxPlan(const TLinearAxis& ax, int32_t sW, int32_t dW)
{
    TBoxPlan plan;
    std::vector<int32_t> count(258, 0);
    for (int32_t i = 0; i < dW; ++i)
        if (ax.Recip[i])
            ++count[std::min(ax.Hi[i] - ax.Lo[i] + 1, 257)];
    int32_t best = 0, width = 0;
    // The pair of widths most cells have, the one most cells have first.
    for (int32_t n = 1; n <= 256; ++n)
        if (count[n] + count[n + 1] > best || (count[n] + count[n + 1] == best && count[n] > count[width])) {
            best = count[n] + count[n + 1];
            width = n;
        }
    if (best < dW / 2 || width < 2)
        return plan;
    plan.Width = width;
    plan.Wider = width < 256 && count[width + 1] > 0;
    plan.Stride = size_t(3) * sW + 32;
    plan.Pick.assign(size_t(dW), -1);
    for (int32_t i = 0; i < dW; ++i) {
        const int32_t n = ax.Hi[i] - ax.Lo[i] + 1;
        if (ax.Recip[i] && n == width)
            plan.Pick[i] = 3 * ax.Lo[i];
        else if (ax.Recip[i] && plan.Wider && n == width + 1)
            plan.Pick[i] = int32_t(plan.Stride) + 3 * ax.Lo[i];
        else
            plan.Alone.push_back(i);
    }
    // A leading run of cells Width wide, Step pixels apart.
    if (!plan.Pick.empty() && plan.Pick[0] == 3 * ax.Lo[0] && dW > 1) {
        const int32_t step = ax.Lo[1] - ax.Lo[0];
        int32_t k = 0;
        while (k < dW && step > 0 && plan.Pick[k] >= 0 && plan.Pick[k] == 3 * (ax.Lo[0] + step * k))
            ++k;
        if (k >= 16) {
            plan.Step = step;
            plan.Regular = k;
        }
    }
    // Every cell of the common width has the same reciprocal.
    for (int32_t i = 0; i < dW; ++i)
        if (ax.Recip[i] && ax.Hi[i] - ax.Lo[i] + 1 == width) {
            if (!AverageMagic(width, ax.Recip[i], plan.Magic, plan.Shift))
                plan.Magic = 0;
            break;
        }
    if (plan.Wider)
        plan.Magic = 0;
    plan.Halving = plan.Width == 3 && plan.Step == 2 && plan.Magic && plan.Regular >= 10 && IEHasAVX512VBMI();
    if (plan.Halving)
        return plan;  // needs none of the box sums' work space
    plan.Recip.resize(size_t(3) * dW);
    for (int32_t i = 0; i < dW; ++i)
        for (int c = 0; c < 3; ++c)
            plan.Recip[3 * size_t(i) + c] = ax.Recip[i];
    plan.Sums.assign(plan.Stride * 2, 0);
    plan.Picked.assign(size_t(3) * dW + 4, 0);
    return plan;
}

#ifdef IE_X86
// Sums of M consecutive 3-byte pixels starting at every byte j < n0, two
// 16-byte steps at a time while the loads stay inside the row; returns
// where it stopped.
template <int M>
__attribute__((target("avx2"), always_inline)) inline int32_t BoxSums24(const uint8_t* s, int32_t bytes, int32_t n0,
                                                                       uint16_t* sums)
{
    auto load = [s](int32_t at) __attribute__((target("avx2"))) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)));
    };
    int32_t j = 0;
    for (; j + 32 <= n0 && j + 32 + 3 * (M - 1) <= bytes; j += 32) {
        __m256i a = load(j), b = load(j + 16);
        for (int k = 1; k < M; ++k) {
            a = _mm256_add_epi16(a, load(j + 3 * k));
            b = _mm256_add_epi16(b, load(j + 16 + 3 * k));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + j), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + j + 16), b);
    }
    return j;
}
#endif

#ifdef IE_X86
// The three channel sums of cell i, and the cells of the plan summed one by
// one written as averages (only those of more than 256 pixels unless all).
inline void CellSums24(const uint8_t* s, const TLinearAxis& ax, int32_t i, uint32_t t[3])
{
    t[0] = t[1] = t[2] = 0;
    for (int32_t x = ax.Lo[i]; x <= ax.Hi[i]; ++x)
        for (int c = 0; c < 3; ++c)
            t[c] += s[3 * x + c];
}

void AverageAlone24(const uint8_t* s, uint8_t* w, const TLinearAxis& ax, const TBoxPlan& plan, bool all)
{
    for (int32_t i : plan.Alone) {
        if (!all && ax.Recip[i])
            continue;
        uint32_t t[3];
        CellSums24(s, ax, i, t);
        const auto n = uint32_t(ax.Hi[i] - ax.Lo[i] + 1);
        for (int c = 0; c < 3; ++c)
            w[3 * i + c] = uint8_t(DivCount(t[c], n, ax.Recip[i]));
    }
}

// Cell averages of a row of 3-byte pixels through the plan's box sums.
__attribute__((target("avx2"))) void AverageRow24Boxes(const uint8_t* s, int32_t sW, uint8_t* w,
                                                       const TLinearAxis& ax, TBoxPlan& plan, int32_t dW)
{
    const int32_t m = plan.Width, bytes = 3 * sW;
    uint16_t* sums = plan.Sums.data();
    // Width-pixel sums start at every byte j < 3 (sW - m + 1).
    const int32_t n0 = 3 * (sW - m + 1);
    int32_t j = 0;
    switch (m) {
    case 2:
        j = BoxSums24<2>(s, bytes, n0, sums);
        break;
    case 3:
        j = BoxSums24<3>(s, bytes, n0, sums);
        break;
    case 4:
        j = BoxSums24<4>(s, bytes, n0, sums);
        break;
    default:
        for (; j < n0 && j + 16 + 3 * (m - 1) <= bytes; j += 16) {
            __m256i acc = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j)));
            for (int32_t k = 1; k < m; ++k)
                acc = _mm256_add_epi16(
                    acc, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j + 3 * k))));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + j), acc);
        }
        break;
    }
    for (; j < n0; ++j) {
        uint32_t t = 0;
        for (int32_t k = 0; k < m; ++k)
            t += s[j + 3 * k];
        sums[j] = uint16_t(t);
    }
    if (plan.Wider) {
        uint16_t* wide = sums + plan.Stride;
        const int32_t n1 = 3 * (sW - m);
        j = 0;
        for (; j + 16 <= n1 && j + 16 + 3 * m <= bytes; j += 16) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + j));
            const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j + 3 * m)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(wide + j), _mm256_add_epi16(a, b));
        }
        for (; j < n1; ++j)
            wide[j] = uint16_t(sums[j] + s[j + 3 * m]);
    }
    // Each cell's three sums (four are copied; the fourth is overwritten by
    // the next cell, or lands in the spare word).
    uint16_t* picked = plan.Picked.data();
    const int32_t* pick = plan.Pick.data();
    int32_t i0 = 0;
    if (plan.Regular) {
        const uint16_t* from = sums + pick[0];
        const size_t step = 3 * size_t(plan.Step);
        const int32_t regular = plan.Regular;
        uint16_t* to = picked;
        for (; i0 < regular; ++i0, from += step, to += 3) {
            uint64_t v;
            std::memcpy(&v, from, 8);
            std::memcpy(to, &v, 8);
        }
    }
    for (int32_t i = i0; i < dW; ++i)
        if (pick[i] >= 0)
            std::memcpy(picked + 3 * i, sums + pick[i], 8);
    for (int32_t i : plan.Alone) {
        if (!ax.Recip[i])
            continue;  // finished below
        uint32_t t[3];
        CellSums24(s, ax, i, t);
        for (int c = 0; c < 3; ++c)
            picked[3 * i + c] = uint16_t(t[c]);
    }
    // sum x reciprocal >> 24, 16 values at a time: through the 16-bit
    // multiplier when every cell of the common width shares it (the others
    // are done again below).
    const int32_t values = 3 * dW;
    const uint32_t* recip = plan.Recip.data();
    int32_t k = 0;
    if (plan.Magic) {
        const __m256i magic = _mm256_set1_epi16(int16_t(plan.Magic));
        const __m128i shift = _mm_cvtsi32_si128(plan.Shift);
        for (; k + 32 <= values; k += 32) {
            const __m256i a = _mm256_srl_epi16(
                _mm256_mulhi_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(picked + k)), magic), shift);
            const __m256i b = _mm256_srl_epi16(
                _mm256_mulhi_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(picked + k + 16)), magic),
                shift);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + k),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
        }
        for (; k < values; ++k) {
            const int32_t i = k / 3;
            if (pick[i] >= 0)
                w[k] = uint8_t((uint32_t(picked[k]) * recip[k]) >> 24);
        }
        AverageAlone24(s, w, ax, plan, true);
        return;
    }
    for (; k + 16 <= values; k += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picked + k));
        const __m256i q0 = _mm256_srli_epi32(
            _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(recip + k))),
            24);
        const __m256i q1 = _mm256_srli_epi32(
            _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(recip + k + 8))),
            24);
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(q0, q1), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k),
                         _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
    }
    for (; k < values; ++k)
        w[k] = uint8_t((uint32_t(picked[k]) * recip[k]) >> 24);
    // Cells of more than 256 pixels: a real division.
    AverageAlone24(s, w, ax, plan, false);
}
#endif

#ifdef IE_X86
// Byte indexes of the first, second and third pixel of cells three pixels
// wide two pixels apart, for ten cells (thirty 16-bit lanes) of a 63-byte
// load; the odd bytes and the last two lanes are masked to zero.
struct THalveIndex {
    alignas(64) uint8_t A[64], B[64], C[64];
};
constexpr THalveIndex HalveIndex()
{
    THalveIndex t{};
    for (int k = 0; k < 30; ++k) {
        const int a = 6 * (k / 3) + k % 3;
        t.A[2 * k] = uint8_t(a);
        t.B[2 * k] = uint8_t(a + 3);
        t.C[2 * k] = uint8_t(a + 6);
    }
    return t;
}
constexpr THalveIndex kHalve = HalveIndex();

// The averages of the plan's regular cells when they are three pixels wide
// and two apart (a reduction to half): ten cells a step, their pixels
// gathered by byte permutations as words, summed and divided through the
// plan's multiplier. Does whole steps; returns how many cells it did.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t HalveRow24VBMI(const uint8_t* s, uint8_t* w,
                                                                              const TBoxPlan& plan, uintptr_t next)
{
    const __m512i ia = _mm512_load_si512(kHalve.A), ib = _mm512_load_si512(kHalve.B),
                  ic = _mm512_load_si512(kHalve.C);
    constexpr __mmask64 kEven = 0x0555555555555555ull;
    const __m512i magic = _mm512_set1_epi16(int16_t(plan.Magic));
    const __m128i shift = _mm_cvtsi32_si128(plan.Shift);
    const int32_t steps = plan.Regular / 10;
    for (int32_t k = 0; k < steps; ++k, s += 60, w += 30) {
        // Bytes 0 .. 62: the last cell's third pixel ends at byte 62.
        const __m512i v = _mm512_maskz_loadu_epi8(0x7FFFFFFFFFFFFFFFull, s);
        _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T0);
        next += 60;
        __m512i sum = _mm512_maskz_permutexvar_epi8(kEven, ia, v);
        sum = _mm512_add_epi16(sum, _mm512_maskz_permutexvar_epi8(kEven, ib, v));
        sum = _mm512_add_epi16(sum, _mm512_maskz_permutexvar_epi8(kEven, ic, v));
        const __m512i q = _mm512_srl_epi16(_mm512_mulhi_epu16(sum, magic), shift);
        _mm512_mask_cvtepi16_storeu_epi8(w, 0x3FFFFFFFu, q);
    }
    return steps * 10;
}
#endif

template <int N>
void LinearRow(const uint8_t* s, uint8_t* w, const TLinearAxis& ax, int32_t sW, int32_t dW, TBoxPlan& plan,
               uintptr_t next)
{
    int32_t i = 0;
    if (ax.Interpolate) {
#ifdef IE_X86
        if (N == 3 && IEHasAVX2())
            i = InterpolateRow24AVX2(s, sW, w, ax, dW);
#endif
        for (; i < dW; ++i) {
            const int32_t x0 = ax.Lo[i], x1 = std::min(x0 + 1, sW - 1), f = ax.Frac[i];
            for (int c = 0; c < N; ++c) {
                const int32_t a = s[x0 * N + c], b = s[x1 * N + c];
                w[i * N + c] = uint8_t(a + (((b - a) * f) >> 17));
            }
        }
        return;
    }
#ifdef IE_X86
    if (N == 3 && plan.Halving) {
        // The rest of the row (cells that are not whole steps) below.
        i = HalveRow24VBMI(s + 3 * ax.Lo[0], w, plan, next + 3 * uintptr_t(ax.Lo[0]));
    } else if (N == 3 && plan.Width) {
        AverageRow24Boxes(s, sW, w, ax, plan, dW);
        return;
    } else if (N == 3 && IEHasAVX2()) {
        i = AverageRow24AVX2(s, sW, w, ax, dW);
    }
#else
    (void)plan;
#endif
    for (; i < dW; ++i) {
        const int32_t x0 = ax.Lo[i], x1 = ax.Hi[i];
        const uint32_t n = uint32_t(x1 - x0 + 1), rc = ax.Recip[i];
        uint32_t sum[N] = {};
        for (int32_t x = x0; x <= x1; ++x)
            for (int c = 0; c < N; ++c)
                sum[c] += s[x * N + c];
        for (int c = 0; c < N; ++c)
            w[i * N + c] = uint8_t(DivCount(sum[c], n, rc));
    }
}

// The second pass over whole work rows: interpolation between two rows, or
// the average of the rows listed in `rows` (count of them). Compiled twice,
// plain and with AVX2.
inline __attribute__((always_inline)) void LinearColumnBody(const uint8_t* const* rows, int32_t count, size_t workRow,
                                                            bool interpolate, int32_t f, uint32_t rc, uint32_t* acc,
                                                            uint8_t* out)
{
    if (interpolate) {
        const uint8_t* a = rows[0];
        const uint8_t* b = rows[1];
        for (size_t k = 0; k < workRow; ++k)
            out[k] = uint8_t(a[k] + (((int32_t(b[k]) - a[k]) * f) >> 17));
        return;
    }
    const uint8_t* a = rows[0];
    for (size_t k = 0; k < workRow; ++k)
        acc[k] = a[k];
    for (int32_t y = 1; y < count; ++y) {
        const uint8_t* b = rows[y];
        for (size_t k = 0; k < workRow; ++k)
            acc[k] += b[k];
    }
    if (rc) {
        for (size_t k = 0; k < workRow; ++k)
            out[k] = uint8_t((acc[k] * rc) >> 24);
    } else {
        const auto n = uint32_t(count);
        for (size_t k = 0; k < workRow; ++k)
            out[k] = uint8_t(acc[k] / n);
    }
}

#ifdef IE_X86
__attribute__((target("avx2"))) void LinearColumnAVX2(const uint8_t* const* rows, int32_t count, size_t workRow,
                                                      bool interpolate, int32_t f, uint32_t rc, uint16_t magic,
                                                      int32_t shift, uint32_t* acc, uint8_t* out)
{
    size_t k = 0;
    if (!interpolate && magic) {
        // The same quotients through the 16-bit multiplier, 32 bytes at a time.
        const __m256i m = _mm256_set1_epi16(int16_t(magic));
        const __m128i sh = _mm_cvtsi32_si128(shift);
        for (; k + 32 <= workRow; k += 32) {
            __m256i lo = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + k)));
            __m256i hi = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + k + 16)));
            for (int32_t y = 1; y < count; ++y) {
                lo = _mm256_add_epi16(
                    lo, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[y] + k))));
                hi = _mm256_add_epi16(
                    hi, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[y] + k + 16))));
            }
            lo = _mm256_srl_epi16(_mm256_mulhi_epu16(lo, m), sh);
            hi = _mm256_srl_epi16(_mm256_mulhi_epu16(hi, m), sh);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
        }
    }
    if (!interpolate && rc) {
        // Averages of at most 256 rows: 16-bit sums, 16 bytes at a time.
        const __m256i recip = _mm256_set1_epi32(int32_t(rc));
        for (; k + 16 <= workRow; k += 16) {
            __m256i sum = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + k)));
            for (int32_t y = 1; y < count; ++y)
                sum = _mm256_add_epi16(
                    sum, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[y] + k))));
            const __m256i q0 = _mm256_srli_epi32(
                _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(sum)), recip), 24);
            const __m256i q1 = _mm256_srli_epi32(
                _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(sum, 1)), recip), 24);
            const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(q0, q1), 0xD8);
            const __m128i bytes =
                _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), bytes);
        }
        if (k == workRow)
            return;
    }
    const uint8_t* tail[2] = {rows[0] + k, interpolate ? rows[1] + k : nullptr};
    if (interpolate) {
        LinearColumnBody(tail, count, workRow - k, true, f, rc, acc, out + k);
        return;
    }
    // The rest (and averages of more than 256 rows) through the plain form.
    std::vector<const uint8_t*> shifted(static_cast<size_t>(count));
    for (int32_t y = 0; y < count; ++y)
        shifted[y] = rows[y] + k;
    LinearColumnBody(shifted.data(), count, workRow - k, false, f, rc, acc, out + k);
}
#endif

// magic, shift: a 16-bit multiplier giving the quotients of rc for every sum
// of count bytes (magic 0: none).
void LinearColumn(const uint8_t* const* rows, int32_t count, size_t workRow, bool interpolate, int32_t f,
                  uint32_t rc, uint16_t magic, int32_t shift, uint32_t* acc, uint8_t* out)
{
#ifdef IE_X86
    if (IEHasAVX2()) {
        LinearColumnAVX2(rows, count, workRow, interpolate, f, rc, magic, shift, acc, out);
        return;
    }
#else
    (void)magic;
    (void)shift;
#endif
    LinearColumnBody(rows, count, workRow, interpolate, f, rc, acc, out);
}

// Both passes, a destination row at a time: the source rows a destination
// row needs are resampled horizontally into a ring of work rows as the walk
// goes down (the tables rise, so each source row is done once). outN is the
// destination's bytes per pixel (3 for a grey 24-bit destination of
// 1-channel work).
template <int N>
void LinearResample(const TIEPixelArea& area, TIEBaseBitmap* dest, bool bits, bool interpolateAlways, int outN,
                    const TIEProgressEvent& progress, TObject* sender)
{
    const int32_t sW = area.W, sH = area.H, dW = dest->GetWidth(), dH = dest->GetHeight();
    const double xs = double(dW) / sW, ys = double(dH) / sH;
    const TLinearAxis ax = LinearAxis(sW, dW, interpolateAlways || xs > 1);
    const TLinearAxis ay = LinearAxis(sH, dH, interpolateAlways || ys > 1);
    const size_t workRow = size_t(dW) * N;
    // Room after each row for the vector stores.
    const size_t stride = workRow + 32;
    int32_t span = 2;
    if (!ay.Interpolate)
        for (int32_t r = 0; r < dH; ++r)
            span = std::max(span, ay.Hi[r] - ay.Lo[r] + 1);
    std::unique_ptr<uint8_t[]> ring(new uint8_t[stride * size_t(span)]);
    std::vector<const uint8_t*> rows(static_cast<size_t>(span));
    int32_t next = 0;  // the first source row not resampled yet
    uintptr_t previous = 0;
    TIEAreaRows src(area, N, bits);
    TBoxPlan plan;
#ifdef IE_X86
    if (N == 3 && !ax.Interpolate && IEHasAVX2())
        plan = BoxPlan(ax, sW, dW);
#endif
    std::unique_ptr<uint32_t[]> acc(new uint32_t[workRow]);
    std::unique_ptr<uint8_t[]> out(new uint8_t[outN == N ? 0 : workRow]);
    // The row averages' 16-bit multipliers by row count (-1: not sought yet;
    // sought for the few rows of common zooms, where the search is short).
    std::vector<int32_t> magics(17, -1);
    const double total = sH + dH + 0.5;
    for (int32_t r = 0; r < dH; ++r) {
        int32_t first, last;
        if (ay.Interpolate) {
            first = ay.Lo[r];
            last = first + 1 < sH ? first + 1 : first;
        } else {
            first = ay.Lo[r];
            last = ay.Hi[r];
        }
        const int32_t count = last - first + 1;
        for (int32_t y = std::max(first, next); y <= last; ++y) {
            // Where the next source row likely starts, for prefetching: rows
            // of one block lie a row length apart (a wrong guess costs only
            // the prefetch).
            const uint8_t* row = src.Row(y);
            const uintptr_t guess = previous ? uintptr_t(row) * 2 - previous : uintptr_t(row);
            previous = uintptr_t(row);
            LinearRow<N>(row, ring.get() + stride * size_t(y % span), ax, sW, dW, plan, guess);
            next = y + 1;
        }
        for (int32_t k = 0; k < count; ++k)
            rows[size_t(k)] = ring.get() + stride * size_t((first + k) % span);
        if (ay.Interpolate && count == 1)
            rows[1] = rows[0];
        auto* d = static_cast<uint8_t*>(dest->GetScanLine(r));
        // Straight into the destination row when it takes the work's layout.
        uint16_t magic = 0;
        int32_t shift = 0;
        if (!ay.Interpolate && ay.Recip[r] && count <= 16) {
            int32_t& known = magics[size_t(count)];
            if (known < 0)
                known = AverageMagic(count, ay.Recip[r], magic, shift) ? magic | shift << 16 : 0;
            magic = uint16_t(known);
            shift = known >> 16;
        }
        LinearColumn(rows.data(), count, workRow, ay.Interpolate, ay.Interpolate ? ay.Frac[r] : 0,
                     ay.Interpolate ? 0 : ay.Recip[r], magic, shift, acc.get(), outN == N ? d : out.get());
        if (outN != N)
            for (int32_t i = 0; i < dW; ++i)
                d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = out[i];
        // The source rows done so far and the destination rows, in one rise.
        Report(progress, sender, Trunc32((double(next) + r) * 100 / total));
    }
}

bool SameSize(TIEBaseBitmap* s, TIEBaseBitmap* d)
{
    return s->GetWidth() == d->GetWidth() && s->GetHeight() == d->GetHeight();
}

bool Usable(TIEBaseBitmap* s, TIEBaseBitmap* d)
{
    return s && d && s != d && s->GetWidth() > 0 && s->GetHeight() > 0 && d->GetWidth() > 0 && d->GetHeight() > 0;
}

}  // namespace

void IELinearArea(const TIEPixelArea& area, TIEBaseBitmap* dest, int32_t channels, const TIEProgressEvent& progress,
                  TObject* sender)
{
    TIEAccessScope readOnly(area.Bitmap, iedRead), writeOnly(dest, iedWrite);
    if (area.W == dest->GetWidth() && area.H == dest->GetHeight()) {
        // An unchanged size is a copy.
        const size_t bytes = size_t(area.W) * channels;
        for (int32_t y = 0; y < area.H; ++y)
            std::memcpy(dest->GetScanLine(y), area.Row(y, channels), bytes);
        return;
    }
    if (channels == 3)
        LinearResample<3>(area, dest, false, false, 3, progress, sender);
    else
        LinearResample<1>(area, dest, false, false, 1, progress, sender);
}

void _ResampleLinearEx(TIEBaseBitmap* source, TIEBaseBitmap* dest, const TIEProgressEvent& progress, TObject* sender)
{
    if (!Usable(source, dest) || source->GetPixelFormat() != ie24RGB || dest->GetBitCount() != 24)
        return;
    if (SameSize(source, dest)) {
        dest->Assign(source);
        return;
    }
    IELinearArea(TIEPixelArea::Whole(source), dest, 3, progress, sender);
}

void _ResampleLinearAlpha(TIEBitmap* source, TIEBitmap* dest, const TIEProgressEvent& progress, TObject* sender)
{
    if (!Usable(source, dest) || source->GetBitCount() != 8 || dest->GetBitCount() != 8)
        return;
    if (SameSize(source, dest)) {
        dest->Assign(source);
        return;
    }
    IELinearArea(TIEPixelArea::Whole(source), dest, 1, progress, sender);
}

void _ResampleLinear1BitEx(TIEBitmap* source, TIEBitmap* dest, const TIEProgressEvent& progress, TObject* sender)
{
    if (!Usable(source, dest) || source->GetPixelFormat() != ie1g)
        return;
    if (SameSize(source, dest)) {
        dest->Assign(source);
        return;
    }
    if (dest->GetPixelFormat() != ie24RGB)
        return;
    const int32_t sW = source->GetWidth(), sH = source->GetHeight();
    if (dest->GetWidth() >= sW || dest->GetHeight() >= sH) {
        TIEAccessScope readOnly(source, iedRead), writeOnly(dest, iedWrite);
        LinearResample<1>(TIEPixelArea::Whole(source), dest, true, true, 3, progress, sender);
    } else {
        _SubResample1bitFilteredEx(source, 0, 0, sW - 1, sH - 1, dest);
    }
}

// ---------------------------------------------------------------------------
// 1-bit box reduction

void _SubResample1bitFilteredEx(TIEBaseBitmap* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                TIEBitmap* dest)
{
    if (!source || !dest || source->GetPixelFormat() != ie1g || dest->GetPixelFormat() != ie24RGB)
        return;
    const int32_t sW = source->GetWidth(), sH = source->GetHeight();
    const int32_t dW = dest->GetWidth(), dH = dest->GetHeight();
    if (sW <= 0 || sH <= 0 || dW <= 0 || dH <= 0)
        return;
    // The rectangle is kept inside the source.
    x1 = std::clamp(x1, 0, sW - 1);
    y1 = std::clamp(y1, 0, sH - 1);
    x2 = std::clamp(x2, x1, sW - 1);
    y2 = std::clamp(y2, y1, sH - 1);
    TIEAccessScope readOnly(source, iedRead), writeOnly(dest, iedWrite);
    const double dx = double(x2 - x1 + 1) / dW, dy = double(y2 - y1 + 1) / dH;
    std::vector<int32_t> cx0(dW), cx1(dW);
    for (int32_t j = 0; j < dW; ++j) {
        cx0[j] = std::clamp(x1 + Trunc32(j * dx - dx / 2), 0, sW - 1);
        cx1[j] = std::clamp(x1 + Trunc32(dx / 2 + j * dx), cx0[j], sW - 1);
    }
    std::vector<int32_t> count(dW);
    for (int32_t i = 0; i < dH; ++i) {
        const int32_t first = std::clamp(y1 + std::clamp(Trunc32(i * dy - dy / 2), 0, sH - 1), 0, sH - 1);
        const int32_t last =
            std::clamp(y1 + std::clamp(Trunc32(double(Trunc(dy)) / 2 + i * dy), 0, sH - 1), first, sH - 1);
        std::fill(count.begin(), count.end(), 0);
        for (int32_t y = first; y <= last; ++y) {
            const auto* s = static_cast<const uint8_t*>(source->GetScanLine(y));
            for (int32_t j = 0; j < dW; ++j) {
                int32_t n = 0;
                for (int32_t x = cx0[j]; x <= cx1[j]; ++x)
                    n += Bit(s, x);
                count[j] += n;
            }
        }
        const int32_t rows = last - first + 1;
        auto* d = static_cast<uint8_t*>(dest->GetScanLine(i));
        for (int32_t j = 0; j < dW; ++j) {
            const int32_t cell = rows * (cx1[j] - cx0[j] + 1);
            const auto v = uint8_t(255 * count[j] / cell);
            d[3 * j] = d[3 * j + 1] = d[3 * j + 2] = v;
        }
    }
}

// ---------------------------------------------------------------------------
// Projections to 1 bit

namespace {

void Project(TIEBaseBitmap* source, TIEBaseBitmap* dest, bool keepWhite, bool bits, const TIEProgressEvent& progress,
             TObject* sender)
{
    const int32_t sW = source->GetWidth(), sH = source->GetHeight();
    const int32_t dW = dest->GetWidth(), dH = dest->GetHeight();
    if (dest->GetPixelFormat() != ie1g)
        dest->Allocate(dW, dH, ie1g);
    TIEAccessScope readOnly(source, iedRead), writeOnly(dest, iedWrite);
    const double rx = double(sW) / dW, ry = double(sH) / dH;
    auto q = [&](int32_t k) { return std::min(Trunc32(rx * k), sW - 1); };
    auto p = [&](int32_t k) { return std::min(Trunc32(ry * k), sH - 1); };
    std::vector<int32_t> c0(dW), c1(dW);
    for (int32_t k = 0; k < dW; ++k) {
        c1[k] = q(k);
        c0[k] = k == 0 ? 0 : std::min(q(k - 1), c1[k]);
    }
    const int32_t rowLen = dest->GetRowLen();
    std::vector<uint8_t> line(rowLen);
    // Pixels that decide: white for keepWhite, black otherwise.
    std::vector<uint8_t> hit(sW);
    for (int32_t r = 0; r < dH; ++r) {
        const int32_t r1 = p(r), r0 = r == 0 ? 0 : std::min(p(r - 1), r1);
        std::fill(line.begin(), line.end(), keepWhite ? 0 : 255);
        std::vector<uint8_t> any(dW, 0);
        for (int32_t y = r0; y <= r1; ++y) {
            const auto* s = static_cast<const uint8_t*>(source->GetScanLine(y));
            if (bits) {
                for (int32_t x = 0; x < sW; ++x)
                    hit[x] = Bit(s, x) == keepWhite;
            } else {
                for (int32_t x = 0; x < sW; ++x) {
                    const uint8_t* px = s + 3 * x;
                    hit[x] = keepWhite ? (px[0] > 128 && px[1] > 128 && px[2] > 128)
                                       : (px[0] < 128 && px[1] < 128 && px[2] < 128);
                }
            }
            for (int32_t k = 0; k < dW; ++k)
                if (!any[k])
                    for (int32_t x = c0[k]; x <= c1[k]; ++x)
                        if (hit[x]) {
                            any[k] = 1;
                            break;
                        }
        }
        for (int32_t k = 0; k < dW; ++k)
            if (any[k])
                PutBit(line.data(), k, keepWhite);
        std::memcpy(dest->GetScanLine(r), line.data(), size_t(rowLen));
        Report(progress, sender, Trunc32(r * 100 / (dH + 0.5)));
    }
}

}  // namespace

void _ResampleProject1Bit(TIEBaseBitmap* source, TIEBaseBitmap* dest, bool keepWhite,
                          const TIEProgressEvent& progress, TObject* sender)
{
    if (Usable(source, dest) && source->GetPixelFormat() == ie1g)
        Project(source, dest, keepWhite, true, progress, sender);
}

void _ResampleProject24Bit(TIEBaseBitmap* source, TIEBaseBitmap* dest, bool keepWhite,
                           const TIEProgressEvent& progress, TObject* sender)
{
    if (Usable(source, dest) && source->GetPixelFormat() == ie24RGB)
        Project(source, dest, keepWhite, false, progress, sender);
}

// ---------------------------------------------------------------------------
// Area-weighted resampler

namespace {

// The slot of a small cache of rows holding row j (held), else the slot to
// fill with it: rows are asked for in rising order, so the lowest row held
// is one no longer needed.
template <int K>
int RowSlot(int32_t (&rows)[K], int32_t j, bool& held)
{
    for (int k = 0; k < K; ++k)
        if (rows[k] == j) {
            held = true;
            return k;
        }
    int victim = 0;
    for (int k = 1; k < K; ++k)
        if (rows[k] < rows[victim])
            victim = k;
    rows[victim] = j;
    held = false;
    return victim;
}

// One piece of an axis cut at every source and destination boundary.
struct TQPiece {
    double Len;     // length in source pixels
    double F;       // sample position inside source pixel Src (1 on a source boundary)
    int32_t Src;    // source pixel holding the piece
    int32_t Dst;    // destination pixel it belongs to
    bool EndsDst;   // ends on a destination boundary
};

std::vector<TQPiece> QPieces(int32_t s, int32_t d, double ratio)
{
    std::vector<TQPiece> pieces;
    pieces.reserve(size_t(s) + d);
    double cur = 0;
    int32_t x = 0, k = 1;
    for (int64_t n = 0; n < int64_t(s) + d; ++n) {
        const double nextS = x + 1, nextD = k * ratio;
        if (nextS + 0.0001 < nextD) {
            pieces.push_back({nextS - cur, 1.0, std::min(x, s - 1), k - 1, false});
            cur = nextS;
            ++x;
        } else {
            pieces.push_back({nextD - cur, nextD - x, std::min(x, s - 1), k - 1, true});
            cur = nextD;
            ++k;
        }
    }
    return pieces;
}

// Keys' cubic convolution with a = -1.
inline double CubicW(double t)
{
    t = std::fabs(t);
    if (t < 1)
        return t * t * t - 2 * t * t + 1;
    if (t < 2)
        return -t * t * t + 5 * t * t - 8 * t + 4;
    return 0;
}

struct TCubicTaps {
    int32_t I[4];
    double W[4];
};

TCubicTaps Taps(int32_t x, double f, int32_t n)
{
    TCubicTaps t;
    for (int k = 0; k < 4; ++k) {
        t.I[k] = std::clamp(x - 1 + k, 0, n - 1);
        t.W[k] = CubicW(f + 1 - k);
    }
    return t;
}

inline double Clamp255(double v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The vertical step of the area resampler over whole rows of horizontal
// samples: bilinear (two rows) or the clamped cubic (four rows).
inline __attribute__((always_inline)) void QVerticalBody(double* out, const double* const* h, const double* w,
                                                         size_t n, bool cubic)
{
    if (!cubic) {
        for (size_t k = 0; k < n; ++k)
            out[k] = w[0] * h[0][k] + w[1] * h[1][k];
        return;
    }
    for (size_t k = 0; k < n; ++k)
        out[k] = Clamp255(h[0][k] * w[0] + h[1][k] * w[1] + h[2][k] * w[2] + h[3][k] * w[3]);
}

#ifdef IE_X86
__attribute__((target("avx2"))) void QVerticalAVX2(double* out, const double* const* h, const double* w, size_t n,
                                                   bool cubic)
{
    QVerticalBody(out, h, w, n, cubic);
}
#endif

void QVertical(double* out, const double* const* h, const double* w, size_t n, bool cubic)
{
#ifdef IE_X86
    if (IEHasAVX2()) {
        QVerticalAVX2(out, h, w, n, cubic);
        return;
    }
#endif
    QVerticalBody(out, h, w, n, cubic);
}

#ifdef IE_X86
// The area resampler when the width grows (each destination column then
// holds at most a few pieces), with the same arithmetic as the general walk
// below, four doubles per pixel (blue, green, red and an unused lane):
// - pieces of zero length are left out (they add nothing);
// - a column's first piece has the column's place in the work rows, the
//   other pieces places after the row, added in the same order as before;
// - the rows' horizontal samples are kept for a few source rows as the walk
//   goes down, and each vertical piece mixes them and adds its share in one
//   pass;
// - a finished row is divided by the area through its reciprocal, with the
//   exact quotient taken wherever the product lies near a whole number.
class TQEnlargeX {
public:
    TQEnlargeX(TIEBaseBitmap* source, const std::vector<TQPiece>& hp, int32_t dW, bool cubic, bool truncate)
        : FSource(source), FW(source->GetWidth()), FCubic(cubic), FTruncate(truncate)
    {
        std::vector<size_t> firsts(size_t(dW), SIZE_MAX);
        std::vector<std::vector<size_t>> extras;
        for (size_t i = 0; i < hp.size() && hp[i].Dst < dW; ++i) {
            if (hp[i].Len == 0)
                continue;
            const auto d = size_t(hp[i].Dst);
            if (firsts[d] == SIZE_MAX) {
                firsts[d] = i;
                continue;
            }
            // The k-th extra piece of its column.
            size_t k = 0;
            for (size_t j = firsts[d] + 1; j < i; ++j)
                k += hp[j].Dst == hp[i].Dst && hp[j].Len != 0;
            if (extras.size() <= k)
                extras.resize(k + 1);
            extras[k].push_back(i);
        }
        FColumns = dW;
        auto add = [&](size_t i, int32_t d) {
            TTaps t{};
            const int32_t x = hp[i].Src;
            if (cubic) {
                const TCubicTaps c = Taps(x, hp[i].F, FW);
                for (int k = 0; k < 4; ++k) {
                    t.I[k] = c.I[k];
                    t.W[k] = c.W[k];
                }
            } else {
                t.I[0] = x;
                t.I[1] = std::min(x + 1, FW - 1);
                t.W[0] = 1 - hp[i].F;
                t.W[1] = hp[i].F;
            }
            FTaps.push_back(t);
            FLen.push_back(hp[i].Len);
            FDst.push_back(d);
        };
        for (int32_t d = 0; d < dW; ++d) {
            if (firsts[size_t(d)] != SIZE_MAX) {
                add(firsts[size_t(d)], d);
            } else {
                // No piece: a place that adds nothing.
                FTaps.push_back(TTaps{});
                FLen.push_back(0);
                FDst.push_back(d);
            }
        }
        for (const auto& list : extras)
            for (size_t i : list)
                add(i, hp[i].Dst);
        FPixels.resize(size_t(FW) * 4);
        for (auto& s : FSlots)
            s.resize(FTaps.size() * 4);
    }

    // Horizontal samples of source row j, four doubles per place.
    const double* Row(int32_t j)
    {
        bool held = false;
        double* h = FSlots[RowSlot(FSlotRow, j, held)].data();
        if (!held)
            Sample(static_cast<const uint8_t*>(FSource->GetScanLine(j)), h);
        return h;
    }

    size_t Places() const { return FTaps.size(); }
    int32_t Columns() const { return FColumns; }
    const double* Len() const { return FLen.data(); }
    const int32_t* Dst() const { return FDst.data(); }

private:
    struct TTaps {
        int32_t I[4];
        double W[4];
    };
    static constexpr int kSlots = 5;

    __attribute__((target("avx2"))) void Sample(const uint8_t* s, double* h)
    {
        double* p = FPixels.data();
        for (int32_t x = 0; x < FW; ++x) {
            int32_t v = 0;
            std::memcpy(&v, s + 3 * x, 3);
            _mm256_storeu_pd(p + 4 * x, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v))));
        }
        const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255);
        const size_t n = FTaps.size();
        for (size_t i = 0; i < n; ++i) {
            const TTaps& t = FTaps[i];
            __m256d v = _mm256_mul_pd(_mm256_loadu_pd(p + 4 * t.I[0]), _mm256_set1_pd(t.W[0]));
            v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(p + 4 * t.I[1]), _mm256_set1_pd(t.W[1])));
            if (FCubic) {
                v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(p + 4 * t.I[2]), _mm256_set1_pd(t.W[2])));
                v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(p + 4 * t.I[3]), _mm256_set1_pd(t.W[3])));
                v = _mm256_min_pd(_mm256_max_pd(v, zero), top);
                if (FTruncate)
                    v = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            }
            _mm256_storeu_pd(h + 4 * i, v);
        }
    }

    TIEBaseBitmap* FSource;
    int32_t FW, FColumns = 0;
    bool FCubic, FTruncate;
    std::vector<TTaps> FTaps;
    std::vector<double> FLen;
    std::vector<int32_t> FDst;
    std::vector<double> FPixels;
    std::vector<double> FSlots[kSlots];
    int32_t FSlotRow[kSlots] = {-1, -1, -1, -1, -1};
};

// Bytes of four columns from their quotients (four lanes each), stored as
// 12 bytes at line (16 are written).
__attribute__((target("avx2"), always_inline)) inline void QStore4(uint8_t* line, __m256d t0, __m256d t1, __m256d t2, __m256d t3)
{
    const __m128i w01 = _mm_packus_epi32(_mm256_cvttpd_epi32(t0), _mm256_cvttpd_epi32(t1));
    const __m128i w23 = _mm_packus_epi32(_mm256_cvttpd_epi32(t2), _mm256_cvttpd_epi32(t3));
    const __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(w01, w23),
                                           _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line), bytes);
}

// trunc(sum / area) clamped to 0 .. 255, through the reciprocal. The product
// differs from the quotient by a few units in the last place, so its whole
// part is the quotient's unless it lies within 1e-6 of a whole number; then
// the quotient itself is taken. Below 0.5 and above 256 both clamp alike.
// The unused fourth lane does not count. When the area is a power of two
// the product is the quotient.
template <bool Exact = false>
__attribute__((target("avx2"), always_inline)) inline __m256d QQuotient(__m256d sum, __m256d inv, __m256d area)
{
    const __m256d q = _mm256_mul_pd(sum, inv);
    if (Exact)
        return _mm256_min_pd(
            _mm256_max_pd(_mm256_round_pd(q, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _mm256_setzero_pd()),
            _mm256_set1_pd(255));
    const __m256d f = _mm256_round_pd(q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256d frac = _mm256_sub_pd(q, f);
    const __m256d safe = _mm256_or_pd(
        _mm256_and_pd(_mm256_cmp_pd(frac, _mm256_set1_pd(1e-6), _CMP_GT_OQ),
                      _mm256_cmp_pd(frac, _mm256_set1_pd(1 - 1e-6), _CMP_LT_OQ)),
        _mm256_or_pd(_mm256_cmp_pd(q, _mm256_set1_pd(0.5), _CMP_LT_OQ),
                     _mm256_cmp_pd(q, _mm256_set1_pd(256), _CMP_GT_OQ)));
    __m256d t = f;
    if ((_mm256_movemask_pd(safe) & 7) != 7)
        t = _mm256_round_pd(_mm256_div_pd(sum, area), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm256_min_pd(_mm256_max_pd(t, _mm256_setzero_pd()), _mm256_set1_pd(255));
}

// The rows mixed for one place: mode 0 takes row 0 as it is, 1 mixes two
// rows, 2 four rows clamped to 0 .. 255.
struct TQMix {
    const double* const* H;
    __m256d W0, W1, W2, W3;
    int Mode;
    __attribute__((target("avx2"), always_inline)) __m256d operator()(size_t k) const
    {
        if (Mode == 0)
            return _mm256_loadu_pd(H[0] + k);
        if (Mode == 1)
            return _mm256_add_pd(_mm256_mul_pd(W0, _mm256_loadu_pd(H[0] + k)),
                                 _mm256_mul_pd(W1, _mm256_loadu_pd(H[1] + k)));
        __m256d v = _mm256_mul_pd(_mm256_loadu_pd(H[0] + k), W0);
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(H[1] + k), W1));
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(H[2] + k), W2));
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(H[3] + k), W3));
        return _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255));
    }
};

// sums[place] += (len[place] x e) x mix, for every place (the extra places
// add into their column's sum). first: the sums start at zero (the row's
// first piece). line: the row ends with this piece and has no extra places,
// so the bytes are made here and the sums are not kept.
// sums[place] + (len[place] x e) x mix (zero in place of the sum when first).
__attribute__((target("avx2"), always_inline)) inline __m256d QAdd(const double* sums, const TQMix& mix,
                                                                   const double* len, const int32_t* dst, size_t i,
                                                                   size_t columns, __m256d e, bool first)
{
    const __m256d share = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(len[i]), e), mix(4 * i));
    const __m256d base = first && i < columns ? _mm256_setzero_pd() : _mm256_loadu_pd(sums + 4 * size_t(dst[i]));
    return _mm256_add_pd(base, share);
}

template <bool Exact>
__attribute__((target("avx2"))) void QAccumulate(double* sums, const TQMix& mix, const double* len,
                                                 const int32_t* dst, size_t places, size_t columns, double e,
                                                 bool first, uint8_t* line, double area)
{
    const __m256d ev = _mm256_set1_pd(e);
    if (line) {
        const __m256d inv = _mm256_set1_pd(1 / area), av = _mm256_set1_pd(area);
        size_t d = 0;
        for (; d + 4 <= columns; d += 4)
            QStore4(line + 3 * d, QQuotient<Exact>(QAdd(sums, mix, len, dst, d, columns, ev, first), inv, av),
                    QQuotient<Exact>(QAdd(sums, mix, len, dst, d + 1, columns, ev, first), inv, av),
                    QQuotient<Exact>(QAdd(sums, mix, len, dst, d + 2, columns, ev, first), inv, av),
                    QQuotient<Exact>(QAdd(sums, mix, len, dst, d + 3, columns, ev, first), inv, av));
        for (; d < columns; ++d) {
            const __m256d t = QQuotient<Exact>(QAdd(sums, mix, len, dst, d, columns, ev, first), inv, av);
            QStore4(line + 3 * d, t, t, t, t);
        }
        return;
    }
    for (size_t i = 0; i < places; ++i)
        _mm256_storeu_pd(sums + 4 * size_t(dst[i]), QAdd(sums, mix, len, dst, i, columns, ev, first));
}

// line = the bytes of the sums.
template <bool Exact>
__attribute__((target("avx2"))) void QFinishRow(const double* sums, size_t columns, double area, uint8_t* line)
{
    const __m256d inv = _mm256_set1_pd(1 / area), av = _mm256_set1_pd(area);
    size_t d = 0;
    for (; d + 4 <= columns; d += 4)
        QStore4(line + 3 * d, QQuotient<Exact>(_mm256_loadu_pd(sums + 4 * d), inv, av),
                QQuotient<Exact>(_mm256_loadu_pd(sums + 4 * d + 4), inv, av),
                QQuotient<Exact>(_mm256_loadu_pd(sums + 4 * d + 8), inv, av),
                QQuotient<Exact>(_mm256_loadu_pd(sums + 4 * d + 12), inv, av));
    for (; d < columns; ++d) {
        const __m256d t = QQuotient<Exact>(_mm256_loadu_pd(sums + 4 * d), inv, av);
        QStore4(line + 3 * d, t, t, t, t);
    }
}

__attribute__((target("avx2"))) void QResampleEnlargeX(TIEBaseBitmap* source, TIEBaseBitmap* dest, const std::vector<TQPiece>& hp,
                       const std::vector<TQPiece>& vp, bool cubic, bool iy, double area,
                       const TIEProgressEvent& progress, TObject* sender)
{
    const int32_t sH = source->GetHeight(), dW = dest->GetWidth(), dH = dest->GetHeight();
    TQEnlargeX rows(source, hp, dW, cubic, cubic && iy);
    const size_t columns = size_t(dW), places = rows.Places();
    std::vector<double> sums(columns * 4, 0.0);
    std::vector<uint8_t> line(columns * 3 + 16);
    int exponent = 0;
    const bool exact = std::frexp(area, &exponent) == 0.5;  // a power of two
    bool first = true;  // no piece added to the row's sums yet
    for (const TQPiece& v : vp) {
        if (v.Dst >= dH)
            continue;
        bool made = false;
        if (v.Len != 0) {
            const int32_t j = v.Src;
            const double* h[4] = {};
            double wv[4] = {1, 0, 0, 0};
            int mode;
            if (!iy) {
                h[0] = rows.Row(j);
                mode = 0;
            } else if (!cubic) {
                h[0] = rows.Row(j);
                h[1] = rows.Row(std::min(j + 1, sH - 1));
                wv[0] = 1 - v.F;
                wv[1] = v.F;
                mode = 1;
            } else {
                const TCubicTaps t = Taps(j, v.F, sH);
                for (int k = 0; k < 4; ++k) {
                    h[k] = rows.Row(t.I[k]);
                    wv[k] = t.W[k];
                }
                mode = 2;
            }
            const TQMix mix{h, _mm256_set1_pd(wv[0]), _mm256_set1_pd(wv[1]), _mm256_set1_pd(wv[2]),
                            _mm256_set1_pd(wv[3]), mode};
            made = v.EndsDst && places == columns;
            (exact ? QAccumulate<true> : QAccumulate<false>)(sums.data(), mix, rows.Len(), rows.Dst(), places,
                                                             columns, v.Len, first, made ? line.data() : nullptr,
                                                             area);
            first = false;
        }
        if (v.EndsDst) {
            if (first)
                std::fill(sums.begin(), sums.end(), 0.0);
            if (!made)
                (exact ? QFinishRow<true> : QFinishRow<false>)(sums.data(), columns, area, line.data());
            std::memcpy(dest->GetScanLine(v.Dst), line.data(), columns * 3);
            first = true;
            Report(progress, sender, Trunc32((v.Dst + 1) * 100.0 / dH));
        }
    }
}
#endif

}  // namespace

void _IEQResample(
TIEBaseBitmap* source, TIEBaseBitmap* dest, int32_t bicubic, const TIEProgressEvent& progress,
                  TObject* sender)
{
    if (!Usable(source, dest) || source->GetPixelFormat() != ie24RGB || dest->GetBitCount() != 24)
        return;
    const int32_t sW = source->GetWidth(), sH = source->GetHeight();
    const int32_t dW = dest->GetWidth(), dH = dest->GetHeight();
    TIEAccessScope readOnly(source, iedRead), writeOnly(dest, iedWrite);
    const double bx = double(sW) / dW, by = double(sH) / dH;
    const bool ix = bx < 1, iy = by < 1, cubic = bicubic != 0;
    const std::vector<TQPiece> hp = QPieces(sW, dW, bx);
    const std::vector<TQPiece> vp = QPieces(sH, dH, by);
#ifdef IE_X86
    if (ix && IEHasAVX2()) {
        QResampleEnlargeX(source, dest, hp, vp, cubic, iy, bx * by, progress, sender);
        return;
    }
#endif
    const size_t nh = hp.size();
    std::vector<TCubicTaps> htaps(nh);
    for (size_t i = 0; i < nh; ++i)
        htaps[i] = Taps(hp[i].Src, hp[i].F, sW);

    // Horizontal samples of source rows, a few rows kept as the walk goes down.
    constexpr int kSlots = 5;
    std::vector<double> slot[kSlots];
    int32_t slotRow[kSlots];
    for (int k = 0; k < kSlots; ++k) {
        slot[k].resize(nh * 3);
        slotRow[k] = -1;
    }
    auto hrow = [&](int32_t j) -> const double* {
        bool held = false;
        double* h = slot[RowSlot(slotRow, j, held)].data();
        if (held)
            return h;
        const auto* s = static_cast<const uint8_t*>(source->GetScanLine(j));
        for (size_t i = 0; i < nh; ++i) {
            const int32_t x = hp[i].Src;
            for (int c = 0; c < 3; ++c) {
                double v;
                if (!ix) {
                    v = s[3 * x + c];
                } else if (!cubic) {
                    const double fx = hp[i].F;
                    v = (1 - fx) * s[3 * x + c] + fx * s[3 * std::min(x + 1, sW - 1) + c];
                } else {
                    const TCubicTaps& t = htaps[i];
                    v = Clamp255(s[3 * t.I[0] + c] * t.W[0] + s[3 * t.I[1] + c] * t.W[1] +
                                 s[3 * t.I[2] + c] * t.W[2] + s[3 * t.I[3] + c] * t.W[3]);
                    if (iy)
                        v = std::trunc(v);
                }
                h[3 * i + c] = v;
            }
        }
        return h;
    };

    // Pieces past the last destination pixel (a zero-length one at the end)
    // are left out; the others come first, in order.
    size_t nv = 0;
    while (nv < nh && hp[nv].Dst < dW)
        ++nv;
    std::vector<double> len(nv);
    std::vector<int32_t> dst(nv);
    for (size_t i = 0; i < nv; ++i) {
        len[i] = hp[i].Len;
        dst[i] = hp[i].Dst;
    }
    std::vector<double> sums(size_t(dW) * 3, 0.0), samples(nv * 3);
    std::vector<uint8_t> line(size_t(dW) * 3);
    const double area = bx * by;
    for (const TQPiece& v : vp) {
        if (v.Dst >= dH)
            continue;
        const int32_t j = v.Src;
        const double* s0;
        const double* h[4] = {};
        double wv[4] = {1, 0, 0, 0};
        int mode;
        if (!iy) {
            s0 = hrow(j);
            mode = 0;
        } else if (!cubic) {
            h[0] = hrow(j);
            h[1] = hrow(std::min(j + 1, sH - 1));
            wv[0] = 1 - v.F;
            wv[1] = v.F;
            mode = 1;
        } else {
            const TCubicTaps t = Taps(j, v.F, sH);
            for (int k = 0; k < 4; ++k) {
                h[k] = hrow(t.I[k]);
                wv[k] = t.W[k];
            }
            mode = 2;
        }
        if (mode != 0) {
            QVertical(samples.data(), h, wv, nv * 3, mode == 2);
            s0 = samples.data();
        }
        const double e = v.Len;
        for (size_t i = 0; i < nv; ++i) {
            const double w = len[i] * e;
            double* sum = &sums[3 * size_t(dst[i])];
            sum[0] += w * s0[3 * i];
            sum[1] += w * s0[3 * i + 1];
            sum[2] += w * s0[3 * i + 2];
        }
        if (v.EndsDst) {
            for (size_t k = 0; k < sums.size(); ++k)
                line[k] = uint8_t(std::clamp(std::trunc(sums[k] / area), 0.0, 255.0));
            std::memcpy(dest->GetScanLine(v.Dst), line.data(), line.size());
            std::fill(sums.begin(), sums.end(), 0.0);
            Report(progress, sender, Trunc32((v.Dst + 1) * 100.0 / dH));
        }
    }
}
