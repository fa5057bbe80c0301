// Plain value types of the framework's graphics unit, free of Qt so that
// pure-computation code can use them.
#pragma once

#include <cstdint>

// The framework bitmap's pixel formats; the ordinal order matters to the
// tables that are indexed by it.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// A point as the framework stores it: two 32-bit signed coordinates, X first.
struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

static_assert(sizeof(TPoint) == 8);
