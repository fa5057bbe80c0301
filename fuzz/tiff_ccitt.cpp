// The CCITT decoders over any bytes, for a row width the input picks: every
// span must stay inside the row, every read inside the data.
#include <cstdint>
#include <vector>

#include "imaging/codecs/tiffccitt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int32_t width = 1 + ((data[0] << 8 | data[1]) % 3000);
    const int32_t fillOrder = (data[2] & 1) ? 2 : 1;
    const std::vector<uint8_t> body(data + 3, data + size);
    const int64_t n = int64_t(body.size());
    const size_t rowBytes = size_t((width + 7) / 8);
    std::vector<uint8_t> row(rowBytes), ref(rowBytes, 0xFF);
    int64_t cursor = 0;
    for (int i = 0; i < 64 && cursor < n; ++i)
        cursor += CCITTHuffmanGetLine(row.data(), body.data() + cursor, n - cursor, width, fillOrder);
    int64_t bit = 0;
    for (int i = 0; i < 64 && bit < n * 8; ++i)
        bit = _CCITTHuffmanGetLine(row.data(), body.data(), n, width, bit, fillOrder);
    for (const bool g3 : {true, false}) {
        bit = 0;
        ref.assign(rowBytes, 0xFF);
        for (int i = 0; i < 64 && bit < n * 8; ++i)
            bit = CCITT3_2D_GetLine(row.data(), body.data(), n, width, ref.data(), bit, fillOrder, g3);
    }
    return 0;
}
