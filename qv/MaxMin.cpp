/*
 * Picks the largest or smallest element of a span of integers, floats, dates or QVariants, all
 * through Pick with a strict comparison. The Swap functions wrap std::swap.
 */
#include "qv/MaxMin.h"

#include <utility>

#include "platform/base/Exceptions.h"

namespace qv {

namespace {

// Starts from the first element and replaces it only when a later one is strictly better, so ties
// keep the earliest: {3, 7, 7} gives the first 7. An empty span raises EInvalidArgument.
template <typename T, typename Better>
T Pick(std::span<const T> Values, Better IsBetter)
{
    if (Values.empty())
        throw EInvalidArgument("An empty list has no largest or smallest element");
    T result = Values[0];
    for (const T& v : Values)
        if (IsBetter(v, result))
            result = v;
    return result;
}

template <typename T>
T Largest(std::span<const T> Values)
{
    return Pick(Values, [](const T& a, const T& b) { return a > b; });
}

template <typename T>
T Smallest(std::span<const T> Values)
{
    return Pick(Values, [](const T& a, const T& b) { return a < b; });
}

// Values that QVariant cannot order compare as unordered, neither greater nor less, so they never
// replace the current pick; the result then depends on element order.
bool VariantGreater(const QVariant& A, const QVariant& B)
{
    return QVariant::compare(A, B) == QPartialOrdering::Greater;
}

bool VariantLess(const QVariant& A, const QVariant& B)
{
    return QVariant::compare(A, B) == QPartialOrdering::Less;
}

}  // namespace

void SwapInt(int32_t& A, int32_t& B)
{
    std::swap(A, B);
}

void SwapLong(int32_t& A, int32_t& B)
{
    std::swap(A, B);
}

void SwapInt64(int64_t& A, int64_t& B)
{
    std::swap(A, B);
}

int32_t MaxInteger(std::span<const int32_t> Values)
{
    return Largest(Values);
}

int32_t MinInteger(std::span<const int32_t> Values)
{
    return Smallest(Values);
}

int64_t MaxInt64(std::span<const int64_t> Values)
{
    return Largest(Values);
}

int64_t MinInt64(std::span<const int64_t> Values)
{
    return Smallest(Values);
}

long double MaxFloat(std::span<const long double> Values)
{
    return Largest(Values);
}

long double MinFloat(std::span<const long double> Values)
{
    return Smallest(Values);
}

TDateTime MaxDateTime(std::span<const TDateTime> Values)
{
    return Largest(Values);
}

TDateTime MinDateTime(std::span<const TDateTime> Values)
{
    return Smallest(Values);
}

QVariant MaxOf(std::span<const QVariant> Values)
{
    return Pick(Values, VariantGreater);
}

QVariant MinOf(std::span<const QVariant> Values)
{
    return Pick(Values, VariantLess);
}

}  // namespace qv
