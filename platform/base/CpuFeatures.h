// Processor features the vector kernels choose by, each asked once.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define IE_X86 1
#include <immintrin.h>

inline bool IEHasSSSE3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

inline bool IEHasAVX2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The byte permutations of 512-bit vectors, with their byte and word masks.
inline bool IEHasAVX512VBMI()
{
    static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    return has;
}
#endif
