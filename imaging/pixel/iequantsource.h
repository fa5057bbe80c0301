// The pixels a quantizer learns from: 24-bit rows (blue, green, red) reached
// one at a time, so that file-backed bitmaps and framework bitmaps both serve.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/core/iedefs.h"

struct TIEQuantSource {
    int32_t Width = 0;
    int32_t Height = 0;
    // Row y from the top; the pointer need only stay valid until the next call.
    std::function<const TRGB*(int32_t y)> Row;
};
