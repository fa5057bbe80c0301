#include "imaging/pixel/iebitmap_convert_rows.h"

#include <algorithm>
#include <cstddef>

#include "platform/base/CpuFeatures.h"

namespace {

#ifdef IE_X86

// x / 100 as (x * 41944) >> 22 is exact up to 43698: the weights must keep
// 255 * (wr + wg + wb) below that.
bool WeightsFit(int32_t wr, int32_t wg, int32_t wb)
{
    return wr >= 0 && wg >= 0 && wb >= 0 && wr + wg + wb <= 171;
}

// Shuffle masks gathering channel c (blue, green, red) from the part-th
// 16 bytes of 48: byte k of the channel sits at 3k + c; -1 selects nothing.
struct TDeinterleaveMasks {
    alignas(32) int8_t m[9][32];
    constexpr TDeinterleaveMasks() : m{}
    {
        for (int c = 0; c < 3; ++c)
            for (int part = 0; part < 3; ++part)
                for (int k = 0; k < 16; ++k) {
                    const int at = 3 * k + c;
                    const int8_t v = (at / 16 == part) ? int8_t(at % 16) : int8_t(-1);
                    m[c * 3 + part][k] = m[c * 3 + part][k + 16] = v;
                }
    }
};
constexpr TDeinterleaveMasks DeinterleaveMasks;

// Splits 32 pixels (96 bytes) into blue, green and red bytes: lane 0 holds
// pixels 0-15, lane 1 pixels 16-31.
__attribute__((target("avx2"))) inline void Deinterleave32(const uint8_t* p, __m256i& b, __m256i& g, __m256i& r)
{
    const __m256i v0 = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 48), reinterpret_cast<const __m128i*>(p));
    const __m256i v1 =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 64), reinterpret_cast<const __m128i*>(p + 16));
    const __m256i v2 =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 80), reinterpret_cast<const __m128i*>(p + 32));
    const __m256i* m = reinterpret_cast<const __m256i*>(DeinterleaveMasks.m);
    const __m256i mb0 = _mm256_load_si256(m + 0), mb1 = _mm256_load_si256(m + 1), mb2 = _mm256_load_si256(m + 2);
    const __m256i mg0 = _mm256_load_si256(m + 3), mg1 = _mm256_load_si256(m + 4), mg2 = _mm256_load_si256(m + 5);
    const __m256i mr0 = _mm256_load_si256(m + 6), mr1 = _mm256_load_si256(m + 7), mr2 = _mm256_load_si256(m + 8);
    b = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, mb0), _mm256_shuffle_epi8(v1, mb1)),
                        _mm256_shuffle_epi8(v2, mb2));
    g = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, mg0), _mm256_shuffle_epi8(v1, mg1)),
                        _mm256_shuffle_epi8(v2, mg2));
    r = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, mr0), _mm256_shuffle_epi8(v1, mr1)),
                        _mm256_shuffle_epi8(v2, mr2));
}

// Weighted grey of 16 pixels in 16-bit words (x / 100 by multiplication).
__attribute__((target("avx2"))) inline __m256i Grey16Words(__m256i b, __m256i g, __m256i r, __m256i wb, __m256i wg,
                                                         __m256i wr)
{
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r, wr), _mm256_mullo_epi16(g, wg)),
                                         _mm256_mullo_epi16(b, wb));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(int16_t(41944))), 6);
}

// Grey of 32 pixels as two vectors of 16-bit words (low and high halves of each lane).
__attribute__((target("avx2"))) inline void Grey32(const uint8_t* p, __m256i wb, __m256i wg, __m256i wr, __m256i& lo,
                                                   __m256i& hi)
{
    __m256i b, g, r;
    Deinterleave32(p, b, g, r);
    const __m256i z = _mm256_setzero_si256();
    lo = Grey16Words(_mm256_unpacklo_epi8(b, z), _mm256_unpacklo_epi8(g, z), _mm256_unpacklo_epi8(r, z), wb, wg, wr);
    hi = Grey16Words(_mm256_unpackhi_epi8(b, z), _mm256_unpackhi_epi8(g, z), _mm256_unpackhi_epi8(r, z), wb, wg, wr);
}

__attribute__((target("avx2"))) int32_t GreyRow24AVX2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t wr,
                                                      int32_t wg, int32_t wb)
{
    const __m256i vr = _mm256_set1_epi16(int16_t(wr)), vg = _mm256_set1_epi16(int16_t(wg)),
                  vb = _mm256_set1_epi16(int16_t(wb));
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i lo, hi;
        Grey32(src + 3 * x, vb, vg, vr, lo, hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}

__attribute__((target("avx2"))) int32_t HistogramCellsRow24AVX2(const uint8_t* src, uint16_t* greenBlue,
                                                                uint16_t* redGrey, int32_t width, int32_t wr,
                                                                int32_t wg, int32_t wb)
{
    const __m256i vr = _mm256_set1_epi16(int16_t(wr)), vg = _mm256_set1_epi16(int16_t(wg)),
                  vb = _mm256_set1_epi16(int16_t(wb));
    const __m256i z = _mm256_setzero_si256();
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i b, g, r;
        Deinterleave32(src + 3 * x, b, g, r);
        const __m256i lo = Grey16Words(_mm256_unpacklo_epi8(b, z), _mm256_unpacklo_epi8(g, z),
                                       _mm256_unpacklo_epi8(r, z), vb, vg, vr);
        const __m256i hi = Grey16Words(_mm256_unpackhi_epi8(b, z), _mm256_unpackhi_epi8(g, z),
                                       _mm256_unpackhi_epi8(r, z), vb, vg, vr);
        const __m256i grey = _mm256_packus_epi16(lo, hi);
        auto* gb = reinterpret_cast<__m256i*>(greenBlue + x);
        auto* rg = reinterpret_cast<__m256i*>(redGrey + x);
        _mm256_storeu_si256(gb, _mm256_unpacklo_epi8(b, g));
        _mm256_storeu_si256(gb + 1, _mm256_unpackhi_epi8(b, g));
        _mm256_storeu_si256(rg, _mm256_unpacklo_epi8(grey, r));
        _mm256_storeu_si256(rg + 1, _mm256_unpackhi_epi8(grey, r));
    }
    return x;
}

__attribute__((target("avx2"))) int32_t DitherRow24AVX2(const uint8_t* src, uint8_t* dst, int32_t width,
                                                        const uint8_t column[8], int32_t wr, int32_t wg, int32_t wb)
{
    const __m256i vr = _mm256_set1_epi16(int16_t(wr)), vg = _mm256_set1_epi16(int16_t(wg)),
                  vb = _mm256_set1_epi16(int16_t(wb));
    const __m256i top = _mm256_set1_epi16(255);
    alignas(32) uint8_t m[32];
    for (int i = 0; i < 32; ++i)
        m[i] = column[i & 7];
    const __m256i thresholds = _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
    // Reverses each group of 8 bytes so that movemask puts the leftmost pixel
    // in the most significant bit of its byte.
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                             0, 15, 14, 13, 12, 11, 10, 9, 8);
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i lo, hi;
        Grey32(src + 3 * x, vb, vg, vr, lo, hi);
        // Level: grey >> 2, and 64 for 255 so that white stays white.
        lo = _mm256_srli_epi16(_mm256_sub_epi16(lo, _mm256_cmpeq_epi16(lo, top)), 2);
        hi = _mm256_srli_epi16(_mm256_sub_epi16(hi, _mm256_cmpeq_epi16(hi, top)), 2);
        const __m256i level = _mm256_packus_epi16(lo, hi);
        const __m256i set = _mm256_shuffle_epi8(_mm256_cmpgt_epi8(level, thresholds), reverse);
        const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(set));
        dst[x >> 3] = uint8_t(bits);
        dst[(x >> 3) + 1] = uint8_t(bits >> 8);
        dst[(x >> 3) + 2] = uint8_t(bits >> 16);
        dst[(x >> 3) + 3] = uint8_t(bits >> 24);
    }
    return x;
}

__attribute__((target("avx2"))) int32_t PaletteRow8AVX2(const uint8_t* src, uint8_t* dst, int32_t width,
                                                        const uint32_t lut[256])
{
    // Each lane's four 4-byte entries become 12 bytes at its start.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                          9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t x = 0;
    // The 16-byte stores reach 4 bytes past the 24 written: keep them inside the row.
    for (; x + 10 <= width; x += 8) {
        const __m256i idx = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)));
        const __m256i px = _mm256_shuffle_epi8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(lut), idx, 4), pack);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm256_castsi256_si128(px));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x + 12), _mm256_extracti128_si256(px, 1));
    }
    return x;
}

__attribute__((target("avx2"))) int32_t HighBytesRow48AVX2(const uint8_t* src, uint8_t* dst, int32_t width)
{
    // Two pixels (12 bytes) per 16-byte load: bytes 5, 3, 1 and 11, 9, 7.
    const __m128i m0 = _mm_setr_epi8(5, 3, 1, 11, 9, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i m1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 5, 3, 1, 11, 9, 7, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 6 <= width; x += 4) {
        const uint8_t* p = src + 6 * x;
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), m0);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), m1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_or_si128(a, b));
    }
    return x;
}

// Byte j of output block k (of three 64-byte blocks for 64 pixels) is
// channel (64k + j) mod 3 of pixel (64k + j) / 3: blue and green come from
// one two-table permute, red is merged in where the channel is 2.
struct TInterleaveIndex {
    alignas(64) uint8_t bg[3][64];
    alignas(64) uint8_t r[3][64];
    uint64_t redMask[3];
    constexpr TInterleaveIndex() : bg{}, r{}, redMask{}
    {
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 64; ++j) {
                const int at = 64 * k + j, pixel = at / 3, channel = at % 3;
                bg[k][j] = uint8_t(channel == 1 ? 64 + pixel : pixel);
                r[k][j] = uint8_t(pixel);
                if (channel == 2)
                    redMask[k] |= uint64_t(1) << j;
            }
    }
};
constexpr TInterleaveIndex InterleaveIndex;

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t PaletteRow8VBMI(const uint8_t* src, uint8_t* dst,
                                                                                   int32_t width,
                                                                                   const uint32_t lut[256])
{
    // The palette as three 256-byte channel tables of four registers each.
    alignas(64) uint8_t tables[3][256];
    for (int i = 0; i < 256; ++i) {
        tables[0][i] = uint8_t(lut[i]);
        tables[1][i] = uint8_t(lut[i] >> 8);
        tables[2][i] = uint8_t(lut[i] >> 16);
    }
    __m512i t[3][4];
    for (int c = 0; c < 3; ++c)
        for (int q = 0; q < 4; ++q)
            t[c][q] = _mm512_load_si512(tables[c] + 64 * q);
    __m512i bgIndex[3], rIndex[3];
    for (int k = 0; k < 3; ++k) {
        bgIndex[k] = _mm512_load_si512(InterleaveIndex.bg[k]);
        rIndex[k] = _mm512_load_si512(InterleaveIndex.r[k]);
    }
    int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
        const __m512i idx = _mm512_loadu_si512(src + x);
        const __mmask64 high = _mm512_movepi8_mask(idx);
        __m512i ch[3];
        for (int c = 0; c < 3; ++c)
            ch[c] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t[c][0], idx, t[c][1]),
                                           _mm512_permutex2var_epi8(t[c][2], idx, t[c][3]));
        for (int k = 0; k < 3; ++k) {
            const __m512i bg = _mm512_permutex2var_epi8(ch[0], bgIndex[k], ch[1]);
            _mm512_storeu_si512(dst + 3 * x + 64 * k,
                                _mm512_mask_permutexvar_epi8(bg, InterleaveIndex.redMask[k], rIndex[k], ch[2]));
        }
    }
    return x;
}

// Sixteen pixels (48 bytes) a step: each quarter spread to four words and
// made opaque.
__attribute__((target("ssse3"))) int32_t OpaqueRow24To32SSSE3(const uint8_t* src, uint32_t* dst, int32_t width)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint8_t* p = src + 3 * x;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        auto* d = reinterpret_cast<__m128i*>(dst + x);
        _mm_storeu_si128(d, _mm_or_si128(_mm_shuffle_epi8(a, spread), opaque));
        _mm_storeu_si128(d + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), opaque));
        _mm_storeu_si128(d + 2, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), opaque));
        _mm_storeu_si128(d + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), opaque));
    }
    return x;
}

// The 32-bit words before dst's first 64-byte boundary (none when dst is
// not word-aligned): done first, they leave every later store a whole line.
int32_t WordsToLine(const uint32_t* dst)
{
    const auto a = reinterpret_cast<uintptr_t>(dst);
    return (a & 3) == 0 ? int32_t(((64 - (a & 63)) & 63) / 4) : 0;
}

// Asks for the `lines` cache lines of output 1 KB past `at` ahead of their
// stores: a wide row otherwise waits for each line of the destination as
// its first store reaches it. A hint only, harmless past the row's end.
inline void PrefetchOutput(const uint32_t* at, int lines)
{
    const char* p = reinterpret_cast<const char*>(at) + 1024;
    for (int i = 0; i < lines; ++i)
        _mm_prefetch(p + 64 * i, _MM_HINT_T0);
}

// Thirty-two pixels (96 bytes) a step, eight to each 32-byte store: the two
// halves of each load are four pixels apart. Stops where a load would read
// past the row.
__attribute__((target("avx2"))) int32_t OpaqueRow24To32AVX2(const uint8_t* src, uint32_t* dst, int32_t width)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                            5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    auto eight = [&](const uint8_t* p) __attribute__((target("avx2"))) {
        const __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
        return _mm256_or_si256(_mm256_shuffle_epi8(v, spread), opaque);
    };
    int32_t x = 0;
    // The last load of a step ends 4 bytes after its 8 pixels.
    for (; x + 34 <= width; x += 32) {
        const uint8_t* p = src + 3 * x;
        auto* d = reinterpret_cast<__m256i*>(dst + x);
        PrefetchOutput(dst + x, 2);
        _mm256_storeu_si256(d, eight(p));
        _mm256_storeu_si256(d + 1, eight(p + 24));
        _mm256_storeu_si256(d + 2, eight(p + 48));
        _mm256_storeu_si256(d + 3, eight(p + 72));
    }
    return x;
}

// Sixteen pixels (48 bytes) to each 64-byte store through byte
// permutations: sixty-four at a time from three loads, the row's ends
// sixteen at a time through masks. Does the whole row.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t OpaqueRow24To32VBMI(const uint8_t* src,
                                                                                  uint32_t* dst, int32_t width)
{
    alignas(64) static constexpr uint8_t kSpread[64] = {
        0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11, 0, 12, 13, 14, 0, 15, 16, 17, 0,
        18, 19, 20, 0, 21, 22, 23, 0, 24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0, 33, 34, 35, 0,
        36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47, 0};
    const __m512i spread = _mm512_load_si512(kSpread);
    const __m512i opaque = _mm512_set1_epi32(int32_t(0xFF000000u));
    // The colour bytes of each word; the fourth keeps the opaque alpha.
    constexpr __mmask64 kColour = 0x7777777777777777ull;
    int32_t x = 0;
    // The middle two stores of a 64-pixel step take bytes from two loads each.
    alignas(64) static constexpr uint8_t kSpread1[64] = {
        48,  49,  50,  0, 51,  52,  53,  0, 54,  55,  56,  0, 57,  58,  59,  0, 60,  61,  62,  0, 63,  64,  65,  0,
        66,  67,  68,  0, 69,  70,  71,  0, 72,  73,  74,  0, 75,  76,  77,  0, 78,  79,  80,  0, 81,  82,  83,  0,
        84,  85,  86,  0, 87,  88,  89,  0, 90,  91,  92,  0, 93,  94,  95,  0};
    alignas(64) static constexpr uint8_t kSpread2[64] = {
        32, 33, 34, 0, 35, 36, 37, 0, 38, 39, 40, 0, 41, 42, 43, 0, 44, 45, 46, 0, 47, 48, 49, 0,
        50, 51, 52, 0, 53, 54, 55, 0, 56, 57, 58, 0, 59, 60, 61, 0, 62, 63, 64, 0, 65, 66, 67, 0,
        68, 69, 70, 0, 71, 72, 73, 0, 74, 75, 76, 0, 77, 78, 79, 0};
    alignas(64) static constexpr uint8_t kSpread3[64] = {
        16, 17, 18, 0, 19, 20, 21, 0, 22, 23, 24, 0, 25, 26, 27, 0, 28, 29, 30, 0, 31, 32, 33, 0,
        34, 35, 36, 0, 37, 38, 39, 0, 40, 41, 42, 0, 43, 44, 45, 0, 46, 47, 48, 0, 49, 50, 51, 0,
        52, 53, 54, 0, 55, 56, 57, 0, 58, 59, 60, 0, 61, 62, 63, 0};
    const __m512i spread1 = _mm512_load_si512(kSpread1);
    const __m512i spread2 = _mm512_load_si512(kSpread2);
    const __m512i spread3 = _mm512_load_si512(kSpread3);
    // Up to sixteen pixels through masked loads and stores, which touch no
    // byte outside the row.
    auto sixteen = [&](int32_t at, int32_t n) __attribute__((target("avx512f,avx512bw,avx512vbmi"))) {
        const __m512i v = _mm512_maskz_loadu_epi8((uint64_t(1) << (3 * n)) - 1, src + 3 * at);
        _mm512_mask_storeu_epi32(dst + at, __mmask16((1u << n) - 1),
                                 _mm512_mask_permutexvar_epi8(opaque, kColour, spread, v));
    };
    // The pixels before dst's first 64-byte boundary go first, so that every
    // store of the main loop fills one whole cache line.
    const int32_t head = std::min(width, WordsToLine(dst));
    if (head > 0)
        sixteen(0, head);
    x = head;
    for (; x + 64 <= width; x += 64) {
        const uint8_t* p = src + 3 * x;
        PrefetchOutput(dst + x, 4);
        const __m512i a = _mm512_loadu_si512(p);
        const __m512i b = _mm512_loadu_si512(p + 64);
        const __m512i c = _mm512_loadu_si512(p + 128);
        _mm512_storeu_si512(dst + x, _mm512_mask_permutexvar_epi8(opaque, kColour, spread, a));
        _mm512_storeu_si512(dst + x + 16, _mm512_or_si512(_mm512_permutex2var_epi8(a, spread1, b), opaque));
        _mm512_storeu_si512(dst + x + 32, _mm512_or_si512(_mm512_permutex2var_epi8(b, spread2, c), opaque));
        _mm512_storeu_si512(dst + x + 48, _mm512_mask_permutexvar_epi8(opaque, kColour, spread3, c));
    }
    for (; x < width; x += 16)
        sixteen(x, std::min(16, width - x));
    return width;
}

// Eight columns a step through one gather of 4-byte loads (the fourth
// byte, from the next pixel, is replaced by the opaque alpha). A step with
// a column at the row's last pixel, whose load would end past the row, is
// left to the caller; returns the pixels done.
__attribute__((target("avx2"))) int32_t OpaqueGather24To32AVX2(const uint8_t* src, int32_t rowPixels,
                                                              const int32_t* columns, uint32_t* dst, int32_t n)
{
    const __m256i low = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i last = _mm256_set1_epi32(rowPixels - 2);
    const __m256i three = _mm256_set1_epi32(3);
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + x));
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(c, last), _mm256_cmpgt_epi32(_mm256_setzero_si256(), c));
        if (!_mm256_testz_si256(outside, outside))
            break;
        const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), _mm256_mullo_epi32(c, three), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_or_si256(_mm256_and_si256(v, low), opaque));
    }
    return x;
}

// Sixteen pixels (48 bytes, three vectors) at a time: each output vector
// gathers its bytes from the input vectors it overlaps. All three loads come
// before the stores, so a row converts in place too.
__attribute__((target("ssse3"))) int32_t SwapRedBlueRow24SSSE3(const uint8_t* src, uint8_t* dst, int32_t width)
{
    const __m128i a0 = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
    const __m128i a1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1);
    const __m128i b0 = _mm_setr_epi8(-1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b1 = _mm_setr_epi8(0, -1, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, -1, 15);
    const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1);
    const __m128i c0 = _mm_setr_epi8(14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i c1 = _mm_setr_epi8(-1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const auto* s = reinterpret_cast<const __m128i*>(src + 3 * size_t(x));
        const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1), c = _mm_loadu_si128(s + 2);
        auto* d = reinterpret_cast<__m128i*>(dst + 3 * size_t(x));
        _mm_storeu_si128(d, _mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, a1)));
        _mm_storeu_si128(d + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, b0), _mm_shuffle_epi8(b, b1)),
                                             _mm_shuffle_epi8(c, b2)));
        _mm_storeu_si128(d + 2, _mm_or_si128(_mm_shuffle_epi8(b, c0), _mm_shuffle_epi8(c, c1)));
    }
    return x;
}

#endif

}  // namespace

int32_t IEGreyRow24(const uint8_t* src, uint8_t* dst, int32_t width, int32_t wr, int32_t wg, int32_t wb)
{
#ifdef IE_X86
    if (IEHasAVX2() && WeightsFit(wr, wg, wb))
        return GreyRow24AVX2(src, dst, width, wr, wg, wb);
#endif
    (void)src, (void)dst, (void)width, (void)wr, (void)wg, (void)wb;
    return 0;
}

int32_t IEHistogramCellsRow24(const uint8_t* src, uint16_t* greenBlue, uint16_t* redGrey, int32_t width, int32_t wr,
                              int32_t wg, int32_t wb)
{
#ifdef IE_X86
    if (IEHasAVX2() && WeightsFit(wr, wg, wb))
        return HistogramCellsRow24AVX2(src, greenBlue, redGrey, width, wr, wg, wb);
#endif
    (void)src, (void)greenBlue, (void)redGrey, (void)width, (void)wr, (void)wg, (void)wb;
    return 0;
}

int32_t IEDitherRow24(const uint8_t* src, uint8_t* dst, int32_t width, const uint8_t column[8], int32_t wr,
                      int32_t wg, int32_t wb)
{
#ifdef IE_X86
    if (IEHasAVX2() && WeightsFit(wr, wg, wb))
        return DitherRow24AVX2(src, dst, width, column, wr, wg, wb);
#endif
    (void)src, (void)dst, (void)width, (void)column, (void)wr, (void)wg, (void)wb;
    return 0;
}

int32_t IEPaletteRow8(const uint8_t* src, uint8_t* dst, int32_t width, const uint32_t lut[256])
{
#ifdef IE_X86
    if (IEHasAVX512VBMI()) {
        // The wide kernel leaves at most 63 pixels; the gather takes what it can of them.
        const int32_t done = PaletteRow8VBMI(src, dst, width, lut);
        return done + PaletteRow8AVX2(src + done, dst + 3 * done, width - done, lut);
    }
    if (IEHasAVX2())
        return PaletteRow8AVX2(src, dst, width, lut);
#endif
    (void)src, (void)dst, (void)width, (void)lut;
    return 0;
}

int32_t IEHighBytesRow48(const uint8_t* src, uint8_t* dst, int32_t width)
{
#ifdef IE_X86
    if (IEHasAVX2())
        return HighBytesRow48AVX2(src, dst, width);
#endif
    (void)src, (void)dst, (void)width;
    return 0;
}

int32_t IEOpaqueRow24To32(const uint8_t* src, uint32_t* dst, int32_t width)
{
    int32_t x = 0;
#ifdef IE_X86
    if (IEHasAVX512VBMI())
        return width > 0 ? OpaqueRow24To32VBMI(src, dst, width) : width;
    // Whole-line stores: the plain loop up to dst's first 64-byte boundary.
    if (width >= 64) {
        const int32_t head = WordsToLine(dst);
        for (; x < head; ++x) {
            const uint8_t* p = src + 3 * x;
            dst[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    if (IEHasAVX2())
        x += OpaqueRow24To32AVX2(src + 3 * x, dst + x, width - x);
    if (IEHasSSSE3())
        x += OpaqueRow24To32SSSE3(src + 3 * x, dst + x, width - x);
#endif
    for (; x < width; ++x) {
        const uint8_t* p = src + 3 * x;
        dst[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    return width;
}

void IEOpaqueGather24To32(const uint8_t* src, int32_t rowPixels, const int32_t* columns, uint32_t* dst, int32_t n)
{
    int32_t x = 0;
    while (x < n) {
#ifdef IE_X86
        if (IEHasAVX2())
            x += OpaqueGather24To32AVX2(src, rowPixels, columns + x, dst + x, n - x);
#endif
        // The plain loop to the end of a step the vector one left.
        const int32_t end = std::min(n, x + 8);
        for (; x < end; ++x) {
            const uint8_t* p = src + 3 * size_t(columns[x]);
            dst[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
}

void IESwapRedBlueRow24(const uint8_t* src, uint8_t* dst, int32_t width)
{
    int32_t x = 0;
#ifdef IE_X86
    if (IEHasSSSE3())
        x = SwapRedBlueRow24SSSE3(src, dst, width);
#endif
    for (; x < width; ++x) {
        const uint8_t* p = src + 3 * x;
        uint8_t* d = dst + 3 * x;
        const uint8_t first = p[0];
        d[0] = p[2];
        d[1] = p[1];
        d[2] = first;
    }
}
