// Internal to the kernel resampler: contributor lists and the two passes'
// inner loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/ieutils_types.h"

// For each output index i, entries Start[i] .. Start[i + 1] - 1: a source
// index and its weight in 1/256 units (zero weights are not stored). WSum is
// the sum of the weights of each output index.
struct TIEContributors {
    std::vector<int32_t> Start, Index, Weight, WSum;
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

// First pass over one source row of `channels` bytes per pixel (1 or 3):
// dW output pixels.
void IEKernelRow(const uint8_t* source, int32_t sourceWidth, uint8_t* out, int32_t channels,
                 const TIEContributors& list, int32_t dW);
// Second pass for destination row r: every byte of a work row weighted over
// the work rows of list r. acc holds workRow integers.
void IEKernelColumnPass(const uint8_t* work, size_t workRow, const TIEContributors& list, int32_t r, int32_t* acc,
                        uint8_t* out);
