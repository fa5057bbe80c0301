// Internal to the kernel resampler: contributor lists and the two passes'
// inner loops (vector forms where the processor has them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/ieutils_types.h"

// For each output index i, entries Start[i] .. Start[i + 1] - 1: a source
// index and its weight in 1/256 units (zero weights are not stored). WSum is
// the sum of the weights of each output index, Recip a multiplier that
// divides by it exactly (0 when the plain division is needed).
// Dense form: an output index whose kernel lies inside the source reads the
// DCount (a multiple of 16) source pixels from DFirst with the weights at
// DWeight + DOffset, zeros included; DCount 0 where the list is used.
struct TIEContributors {
    std::vector<int32_t> Start, Index, Weight, WSum;
    std::vector<uint64_t> Recip;
    std::vector<int32_t> DFirst, DCount, DOffset;
    std::vector<int16_t> DWeight;
};

// The lists of one axis from s source to d destination pixels, filter one of
// rfTriangle .. rfLinear.
TIEContributors IEContributors(int32_t s, int32_t d, TResampleFilter filter);

// sum / weight sum (sum shifted right as unsigned when the weights cancel),
// limited to 0..255.
inline uint8_t IEKernelResult(int32_t sum, int32_t wsum)
{
    const int32_t v = wsum != 0 ? sum / wsum : static_cast<int32_t>(static_cast<uint32_t>(sum) >> 8);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The same with the list's multiplier: exact for 0 < wsum < 4096.
inline uint8_t IEKernelResult(int32_t sum, int32_t wsum, uint64_t recip)
{
    if (!recip)
        return IEKernelResult(sum, wsum);
    if (sum <= 0)
        return 0;
    if (sum >= 256 * wsum)
        return 255;
    return static_cast<uint8_t>((static_cast<uint64_t>(sum) * recip) >> 32);
}

// First pass over one source row of `channels` bytes per pixel (1 or 3):
// dW output pixels. planes: room for channels x (sourceWidth + 32) values.
void IEKernelRow(const uint8_t* source, int32_t sourceWidth, uint8_t* out, int32_t channels,
                 const TIEContributors& list, int32_t dW, int16_t* planes);
// Second pass for destination row r: every byte of a work row weighted over
// the work rows of list r (rows[i]: the address of work row i, for every i
// that list r names). acc holds workRow integers.
void IEKernelColumnPass(const uint8_t* const* rows, size_t workRow, const TIEContributors& list, int32_t r,
                        int32_t* acc, uint8_t* out);
