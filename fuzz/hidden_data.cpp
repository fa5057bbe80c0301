// Hidden data: whatever the pixels' lowest bits say, reading gives a size
// within the image's capacity and never writes past the caller's buffer.
// The first byte picks the width (1..64); the rest are the carrier bytes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1 << 20))
        return 0;
    const int32_t w = data[0] % 64 + 1;
    const size_t rowBytes = size_t(w) * 3;
    const int32_t h = int32_t((size - 1) / rowBytes);
    if (h < 1)
        return 0;
    TIEBitmap image;
    image.SetLocation(ieMemory);
    image.Allocate(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(image.GetScanLine(y), data + 1 + size_t(y) * rowBytes, rowBytes);
    TVivezUzProc proc;
    proc.SetAttachedIEBitmap(&image);
    const int32_t space = proc.GetHiddenDataSpace();
    std::vector<uint8_t> buffer(16);
    const int32_t stored = proc.ReadHiddenData(buffer.data(), int32_t(buffer.size()));
    if (stored < 0 || stored > space)
        std::abort();
    if (proc.ReadHiddenText().size() != size_t(stored))
        std::abort();
    return 0;
}
