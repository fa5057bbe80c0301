// Filter files from anywhere: any bytes must read as a kernel or be refused
// with EReadError; a kernel read must apply to an image without an
// undefined sum (weights and divisors are unbounded) and write back as the
// same 43 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc_filters.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
    TGraphFilter f;
    try {
        f = LoadFilterFromStream(in);
    } catch (const EReadError&) {
        return 0;
    }
    if (size < 43)
        std::abort();
    TIEBitmap b;
    b.SetLocation(ieMemory);
    b.Allocate(19, 3, ie24RGB);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 19; ++x) {
            const uint8_t v = data[size_t(x + y * 19) % size];
            b.SetPixels_ie24RGB(x, y, TRGB{v, uint8_t(255 - v), uint8_t(v * 7)});
        }
    TProgressRec progress;
    _ApplyFilter(&b, f, 0, 0, 19, 3, progress);
    TIEBitmap g;
    g.SetLocation(ieMemory);
    g.Allocate(17, 2, ie8g);
    g.Fill(data[0]);
    _ApplyFilterGray(&g, f, 1, 0, 17, 2);
    // The record's bytes are the file's bytes 3..42.
    if (std::memcmp(&f, data + 3, 40) != 0)
        std::abort();
    return 0;
}
