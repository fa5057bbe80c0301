// The inner loops of the kernel resampler. The vector forms give the same
// integers as the plain ones: 16-bit samples and weights multiplied into
// 32-bit sums, summed in another order (integer addition does not care).
#include "imaging/pixel/vivezuzproc_resample_kernel.h"

#include "platform/base/CpuFeatures.h"

namespace {

#ifdef IE_X86

// Adds the eight 32-bit lanes of v. The high 128-bit half goes onto the low one, then 64-bit
// halves are swapped (0x4E) and adjacent 32-bit pairs swapped (0xB1), leaving the total in lane 0.
__attribute__((target("avx2"))) inline int32_t HSum(__m256i v)
{
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

// Rows of 3-byte (or 1-byte) pixels into 16-bit planes, zero padded.
void ToPlanes(const uint8_t* source, int32_t width, int32_t channels, int16_t* planes)
{
    // Each plane holds width samples followed by 32 zeros, and a Dot load that runs past the row's
    // last pixel reads that padding. For example, width 10 with 3 channels puts the planes at 0,
    // 42 and 84.
    const size_t stride = size_t(width) + 32;
    for (int32_t c = 0; c < channels; ++c) {
        int16_t* p = planes + stride * c;
        for (int32_t x = 0; x < width; ++x)
            p[x] = source[size_t(x) * channels + c];
        for (size_t x = size_t(width); x < stride; ++x)
            p[x] = 0;
    }
}

// n must be a multiple of 16, which DCount is. madd multiplies sixteen int16 pairs and adds
// neighbours into eight 32-bit sums, so each step adds 16 products.
__attribute__((target("avx2"))) int32_t Dot(const int16_t* p, const int16_t* w, int32_t n)
{
    __m256i acc = _mm256_setzero_si256();
    for (int32_t t = 0; t < n; t += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + t));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + t));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(a, b));
    }
    return HSum(acc);
}

__attribute__((target("avx2"))) void KernelRowAVX2(const uint8_t* source, int32_t width, uint8_t* out,
                                                   int32_t channels, const TIEContributors& list, int32_t dW,
                                                   int16_t* planes)
{
    // The planes are rebuilt for each source row. The list fallback below reads the interleaved
    // source directly, not the planes.
    ToPlanes(source, width, channels, planes);
    const size_t stride = size_t(width) + 32;
    const int32_t* start = list.Start.data();
    const int32_t* index = list.Index.data();
    const int32_t* weight = list.Weight.data();
    for (int32_t i = 0; i < dW; ++i) {
        const int32_t ws = list.WSum[i];
        const uint64_t rc = list.Recip[i];
        const int32_t n = list.DCount[i];
        for (int32_t c = 0; c < channels; ++c) {
            int32_t sum;
            // DCount 0 marks an output pixel whose kernel reaches past the source, and such a
            // pixel uses the sparse Start/Index/Weight entries instead of the dense weights.
            if (n) {
                sum = Dot(planes + stride * c + list.DFirst[i], list.DWeight.data() + list.DOffset[i], n);
            } else {
                sum = 0;
                for (int32_t e = start[i]; e < start[i + 1]; ++e)
                    sum += weight[e] * source[size_t(index[e]) * channels + c];
            }
            // Output stays interleaved: pixel i, channel c is stored at i × channels + c.
            out[size_t(i) * channels + c] = IEKernelResult(sum, ws, rc);
        }
    }
}

// acc[k] += wa x a[k] + wb x b[k] over 32 bytes at a time.
__attribute__((target("avx2"))) void AddRowPairAVX2(int32_t* acc, const uint8_t* a, const uint8_t* b, int32_t wa,
                                                    int32_t wb, size_t n, size_t& done)
{
    // Each 32-bit lane holds wa in its low 16 bits and wb in its high 16 bits, so madd over an
    // interleaved pair (a_k, b_k) yields wa·a_k + wb·b_k. The uint16 casts keep negative weights
    // in two's complement.
    const __m256i w = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(wa)) | uint32_t(uint16_t(wb)) << 16));
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256i va = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)));
        const __m256i vb = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
        // Interleave (a0, b0, a1, b1, ...) within lanes, then restore order.
        const __m256i lo = _mm256_unpacklo_epi16(va, vb);  // pixels 0-3, 8-11
        const __m256i hi = _mm256_unpackhi_epi16(va, vb);  // pixels 4-7, 12-15
        const __m256i plo = _mm256_madd_epi16(lo, w);
        const __m256i phi = _mm256_madd_epi16(hi, w);
        // Permute 0x20 joins the low lanes of plo and phi and 0x31 joins their high lanes, so the
        // two stores cover acc[k..k+7] and acc[k+8..k+15] in order.
        const __m256i first = _mm256_permute2x128_si256(plo, phi, 0x20);   // 0-3, 4-7
        const __m256i second = _mm256_permute2x128_si256(plo, phi, 0x31);  // 8-11, 12-15
        __m256i* d = reinterpret_cast<__m256i*>(acc + k);
        _mm256_storeu_si256(d, _mm256_add_epi32(_mm256_loadu_si256(d), first));
        _mm256_storeu_si256(d + 1, _mm256_add_epi32(_mm256_loadu_si256(d + 1), second));
    }
    // done is the number of bytes handled, a multiple of 16, and the caller adds the remaining n −
    // done bytes itself.
    done = k;
}

#endif

}  // namespace

void IEKernelRow(const uint8_t* source, int32_t sourceWidth, uint8_t* out, int32_t channels,
                 const TIEContributors& list, int32_t dW, int16_t* planes)
{
#ifdef IE_X86
    // The vector path needs the caller's plane buffer, so a null planes uses the scalar loops.
    if (IEHasAVX2() && planes) {
        KernelRowAVX2(source, sourceWidth, out, channels, list, dW, planes);
        return;
    }
#endif
    const int32_t* start = list.Start.data();
    const int32_t* index = list.Index.data();
    const int32_t* weight = list.Weight.data();
    // Three channels are summed together per contributor, and any other count is read below as one
    // byte per pixel.
    if (channels == 3) {
        for (int32_t i = 0; i < dW; ++i) {
            int32_t b = 0, g = 0, r = 0;
            for (int32_t e = start[i]; e < start[i + 1]; ++e) {
                const uint8_t* p = source + 3 * index[e];
                const int32_t w = weight[e];
                b += w * p[0];
                g += w * p[1];
                r += w * p[2];
            }
            const int32_t ws = list.WSum[i];
            const uint64_t rc = list.Recip[i];
            out[3 * i] = IEKernelResult(b, ws, rc);
            out[3 * i + 1] = IEKernelResult(g, ws, rc);
            out[3 * i + 2] = IEKernelResult(r, ws, rc);
        }
        return;
    }
    for (int32_t i = 0; i < dW; ++i) {
        int32_t v = 0;
        for (int32_t e = start[i]; e < start[i + 1]; ++e)
            v += weight[e] * source[index[e]];
        out[i] = IEKernelResult(v, list.WSum[i], list.Recip[i]);
    }
}

void IEKernelColumnPass(const uint8_t* const* rows, size_t workRow, const TIEContributors& list, int32_t r,
                        int32_t* acc, uint8_t* out)
{
    // acc is cleared on each call, so one buffer serves every destination row.
    for (size_t k = 0; k < workRow; ++k)
        acc[k] = 0;
    int32_t e = list.Start[r];
    const int32_t end = list.Start[r + 1];
#ifdef IE_X86
    if (IEHasAVX2()) {
        // Pairs of rows; weights fit 16 bits (they are at most 256 here).
        for (; e + 1 < end; e += 2) {
            const int32_t wa = list.Weight[e], wb = list.Weight[e + 1];
            if (wa < -32768 || wa > 32767 || wb < -32768 || wb > 32767)
                break;
            const uint8_t* a = rows[list.Index[e]];
            const uint8_t* b = rows[list.Index[e + 1]];
            size_t done = 0;
            AddRowPairAVX2(acc, a, b, wa, wb, workRow, done);
            // Handles the bytes after the last whole 16-byte block of this pair.
            for (size_t k = done; k < workRow; ++k)
                acc[k] += wa * a[k] + wb * b[k];
        }
    }
#endif
    for (; e < end; ++e) {
        const uint8_t* row = rows[list.Index[e]];
        const int32_t w = list.Weight[e];
        for (size_t k = 0; k < workRow; ++k)
            acc[k] += w * row[k];
    }
    // Every byte of the row is divided by the same weight sum, that of list r.
    const int32_t ws = list.WSum[r];
    const uint64_t rc = list.Recip[r];
    for (size_t k = 0; k < workRow; ++k)
        out[k] = IEKernelResult(acc[k], ws, rc);
}
