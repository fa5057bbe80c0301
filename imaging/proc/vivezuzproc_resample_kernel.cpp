/*
 * Holds the two inner loops of the separable kernel resampler. Each output value is a weighted sum
 * over the contributor list's entries Start[i] .. Start[i + 1] - 1, reduced by IEKernelResult with
 * that index's WSum.
 */
#include "imaging/proc/vivezuzproc_resample_kernel.h"

void IEKernelRow(const uint8_t* source, int32_t, uint8_t* out, int32_t channels, const TIEContributors& list,
                 int32_t dW)
{
    const int32_t* start = list.Start.data();
    const int32_t* index = list.Index.data();
    const int32_t* weight = list.Weight.data();
    // Three channels are summed together per contributor, so each source pixel's index is scaled
    // by 3 bytes.
    if (channels == 3) {
        for (int32_t i = 0; i < dW; ++i) {
            int32_t b = 0, g = 0, r = 0;
            // Start holds one entry past the last output index, because i + 1 is read for i = dW -
            // 1.
            for (int32_t e = start[i]; e < start[i + 1]; ++e) {
                const uint8_t* p = source + 3 * index[e];
                const int32_t w = weight[e];
                b += w * p[0];
                g += w * p[1];
                r += w * p[2];
            }
            const int32_t ws = list.WSum[i];
            out[3 * i] = IEKernelResult(b, ws);
            out[3 * i + 1] = IEKernelResult(g, ws);
            out[3 * i + 2] = IEKernelResult(r, ws);
        }
        return;
    }
    for (int32_t i = 0; i < dW; ++i) {
        int32_t v = 0;
        for (int32_t e = start[i]; e < start[i + 1]; ++e)
            v += weight[e] * source[index[e]];
        out[i] = IEKernelResult(v, list.WSum[i]);
    }
}

void IEKernelColumnPass(const uint8_t* work, size_t workRow, const TIEContributors& list, int32_t r, int32_t* acc,
                        uint8_t* out)
{
    // The accumulator is cleared first because it is reused for every destination row.
    for (size_t k = 0; k < workRow; ++k)
        acc[k] = 0;
    for (int32_t e = list.Start[r]; e < list.Start[r + 1]; ++e) {
        // Index[e] picks a whole work row here, not a pixel, so the offset is that row number
        // times workRow bytes.
        const uint8_t* row = work + workRow * size_t(list.Index[e]);
        const int32_t w = list.Weight[e];
        for (size_t k = 0; k < workRow; ++k)
            acc[k] += w * row[k];
    }
    const int32_t ws = list.WSum[r];
    for (size_t k = 0; k < workRow; ++k)
        out[k] = IEKernelResult(acc[k], ws);
}
