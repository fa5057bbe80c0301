/*
 * Implements the shared helpers declared in the header: stream writes that raise an abort flag on
 * a short write, number parsing that tries both decimal separators, operating-system version tests
 * answered from one fixed version record, and 64-bit add, compare and multiply carried out on
 * 32-bit halves.
 */
#include "imaging/core/ieutils_misc.h"

#include <string>

#include "platform/base/NumberText.h"
#include "platform/base/Streams.h"

void SafeStreamWrite(TStream& Stream, bool& Aborting, const void* Buffer, int64_t Count)
{
    if (Stream.Write(Buffer, Count) < Count)
        Aborting = true;
}

void SafeStreamWrite(TStream& Stream, std::atomic<bool>& Aborting, const void* Buffer, int64_t Count)
{
    if (Stream.Write(Buffer, Count) < Count)
        Aborting = true;
}

double IEStrToFloatDef(std::string_view s, double Default)
{
    double v;
    // The process's own format settings are tried first; only then is one separator swapped.
    if (TryStrToFloat(s, v, FormatSettings()))
        return v;
    std::string t(s);
    // Only the first separator changes: "3,5" becomes "3.5", while "1,234.5" becomes "1.234.5",
    // which still fails and gives Default.
    size_t comma = t.find(',');
    if (comma != std::string::npos) {
        t[comma] = '.';
    } else {
        size_t point = t.find('.');
        if (point == std::string::npos)
            return Default;
        t[point] = ',';
    }
    return TryStrToFloat(t, v, FormatSettings()) ? v : Default;
}

namespace {

// There is no Windows version to ask here. The library's version tests pick
// code paths written for particular systems; this platform answers as the
// NT family version 5.1, whose paths are the ones that fit it.
struct OSVersionInfo {
    bool known;
    enum { Win32Windows = 1, Win32NT = 2 } platform;
    uint32_t major, minor;
};

constexpr OSVersionInfo kVersion = {true, OSVersionInfo::Win32NT, 5, 1};

}  // namespace

bool IEIs_Win2000_ME_XP()
{
    if (!kVersion.known)
        return false;
    // With the fixed NT 5.1 record this gives true, IEIs_XP gives true and IEIs_98 false.
    return (kVersion.platform == OSVersionInfo::Win32NT && kVersion.major > 4) ||
           (kVersion.platform == OSVersionInfo::Win32Windows && kVersion.major > 3 && kVersion.minor >= 90);
}

bool IEIs_XP()
{
    return kVersion.known && kVersion.platform == OSVersionInfo::Win32NT && kVersion.major == 5 && kVersion.minor == 1;
}

bool IEIs_98()
{
    return kVersion.known && kVersion.platform == OSVersionInfo::Win32Windows && kVersion.major == 4 &&
           kVersion.minor == 10;
}

namespace {

uint64_t Join64(uint32_t low, uint32_t high)
{
    return (uint64_t{high} << 32) | low;
}

void Split64(uint64_t v, uint32_t& low, uint32_t& high)
{
    low = static_cast<uint32_t>(v);
    high = static_cast<uint32_t>(v >> 32);
}

}  // namespace

bool IEAdd64(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh, uint32_t& resultLow, uint32_t& resultHigh)
{
    uint64_t a = Join64(aLow, aHigh);
    uint64_t sum = a + Join64(bLow, bHigh);
    Split64(sum, resultLow, resultHigh);
    // The unsigned sum wraps, so it is below a exactly when the addition carried: all ones plus 1
    // gives 0.
    return sum < a;
}

bool IEGreater64(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh)
{
    return Join64(aLow, aHigh) > Join64(bLow, bHigh);
}

void IEMul64(uint32_t a, uint32_t b, uint32_t& productLow, uint32_t& productHigh)
{
    // A 32 by 32-bit product always fits in 64 bits, so nothing is lost.
    Split64(uint64_t{a} * b, productLow, productHigh);
}
