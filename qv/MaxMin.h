// Exchanging two values and picking the larger or smaller of two integers or
// of a list. The list functions keep the first of equal elements; an empty
// list raises EInvalidArgument.
#pragma once

#include <QVariant>

#include <cstdint>
#include <span>

#include "platform/base/DateTime.h"

namespace qv {

void SwapInt(int32_t& A, int32_t& B);
void SwapLong(int32_t& A, int32_t& B);
void SwapInt64(int64_t& A, int64_t& B);

inline int32_t Max(int32_t A, int32_t B)
{
    return B < A ? A : B;
}
inline int32_t Min(int32_t A, int32_t B)
{
    return A < B ? A : B;
}

int32_t MaxInteger(std::span<const int32_t> Values);
int32_t MinInteger(std::span<const int32_t> Values);
int64_t MaxInt64(std::span<const int64_t> Values);
int64_t MinInt64(std::span<const int64_t> Values);
long double MaxFloat(std::span<const long double> Values);
long double MinFloat(std::span<const long double> Values);
TDateTime MaxDateTime(std::span<const TDateTime> Values);
TDateTime MinDateTime(std::span<const TDateTime> Values);
// By the variants' own ordering (numbers compare across int and double).
QVariant MaxOf(std::span<const QVariant> Values);
QVariant MinOf(std::span<const QVariant> Values);

}  // namespace qv
