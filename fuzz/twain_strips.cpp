// Memory-transfer strips as a scanner sends them: a bitmap's size and depth,
// a strip record and its bytes, all taken from the input. Whatever the
// record claims, the copy stays inside the bitmap and the bytes given.
//
// Input: width, height (1 byte each, 1..64), depth selector, native flag,
// then Compression (2 bytes), BytesPerRow, Columns, Rows, XOffset, YOffset,
// BytesWritten, the multi-page base (4 bytes each, little-endian), then the
// strip's bytes.
#include <cstdint>
#include <cstring>

#include "imaging/acquire/imscan.h"
#include "imaging/core/iebitmap.h"
#include "platform/base/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t head = 4 + 2 + 7 * 4;
    if (size < head)
        return 0;
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    static const int32_t depths[] = {1, 8, 16, 24, 48, 32};
    const int32_t bpp = depths[data[2] % 6];
    const bool native = data[3] & 1;
    TW_IMAGEMEMXFER strip{};
    std::memcpy(&strip.Compression, data + 4, 2);
    uint32_t f[7];
    std::memcpy(f, data + 6, sizeof f);
    strip.BytesPerRow = f[0];
    strip.Columns = f[1];
    strip.Rows = f[2];
    strip.XOffset = f[3];
    strip.YOffset = f[4];
    strip.BytesWritten = f[5];
    const int64_t base = int32_t(f[6]);
    TIEPixelFormat format = ie24RGB;
    if (bpp == 1)
        format = ie1g;
    else if (native && bpp == 8)
        format = ie8g;
    else if (native && bpp == 16)
        format = ie16g;
    else if (native && bpp == 48)
        format = ie48RGB;
    try {
        TIEBitmap bitmap(width, height, format);
        // The bytes in a block of their own, so a read past them is seen.
        std::vector<uint8_t> bytes(data + head, data + size);
        IETW_CopyStrip(&bitmap, bpp, native, strip, bytes.data(), bytes.size(), base);
    } catch (const Exception&) {
    }
    return 0;
}
