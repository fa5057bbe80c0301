// The arithmetic of the language the system was designed in, where results
// depend on it: Round is half-to-even, Trunc truncates, shifts are logical.
// (C++ integer division and % already truncate toward zero like div and mod.)
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// Nearest integer, halves to even (the default FPU rounding mode).
inline int64_t Round(double x)
{
    return static_cast<int64_t>(std::nearbyint(x));
}

// Toward zero.
inline int64_t Trunc(double x)
{
    return static_cast<int64_t>(std::trunc(x));
}

// Fractional part with the sign of x.
inline double Frac(double x)
{
    return x - std::trunc(x);
}

// Round and Trunc into a 32-bit result, saturating instead of wrapping when the
// value does not fit (the original raised an overflow there).
inline int32_t Round32(double x)
{
    if (!(x > -2147483648.5))
        return std::numeric_limits<int32_t>::min();
    if (!(x < 2147483647.5))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::nearbyint(x));
}

inline int32_t Trunc32(double x)
{
    if (!(x > -2147483649.0))
        return std::numeric_limits<int32_t>::min();
    if (!(x < 2147483648.0))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(x);
}

// (a * b) / c with a 64-bit intermediate, rounded half away from zero; -1 when
// c is 0 or the result does not fit in 32 bits (the system's MulDiv).
inline int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    int64_t p = static_cast<int64_t>(a) * b;
    int64_t half = (c < 0 ? -static_cast<int64_t>(c) : c) / 2;
    bool negative = (p < 0) != (c < 0);
    int64_t ap = p < 0 ? -p : p;
    int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
    int64_t q = (ap + half) / ac;
    if (negative)
        q = -q;
    if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min())
        return -1;
    return static_cast<int32_t>(q);
}

// Logical shift right on the operand's own width (shr).
template <typename T>
constexpr T Shr(T v, unsigned n)
{
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(v) >> n);
}

// Shift left on the operand's width without signed-overflow undefined behaviour (shl).
template <typename T>
constexpr T Shl(T v, unsigned n)
{
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(v) << n));
}

template <typename T>
constexpr T Sqr(T v)
{
    return v * v;
}
