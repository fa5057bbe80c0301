// The TIFF LZW decoder over any bytes, handed out in chunks of a size the
// input picks: it must stay inside the data and its buffer. Whatever the
// bytes, our encoder's stream for them decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/codecs/tifflzw.h"
#include "platform/base/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int32_t chunk = 1 + data[0] % 97;
    const std::vector<uint8_t> body(data + 1, data + size);  // exactly sized, for the sanitizer
    void* handle = nullptr;
    for (int i = 0; i < 200; ++i)
        if (!TIFFLZWDecompress(body.data(), chunk, int32_t(body.size()), handle))
            break;
    TIFFLZWDecompress(nullptr, 0, 0, handle);

    TStringStream out;
    void* enc = nullptr;
    for (size_t at = 0; at < body.size(); at += size_t(chunk))
        TIFFLZWCompress(body.data() + at, int32_t(std::min(body.size() - at, size_t(chunk))), out, enc);
    TIFFLZWCompress(nullptr, 0, out, enc);
    const std::string& coded = out.DataString();
    void* dec = nullptr;
    const uint8_t* back = TIFFLZWDecompress(reinterpret_cast<const uint8_t*>(coded.data()), int32_t(body.size()),
                                            int32_t(coded.size()), dec);
    if (!back || std::memcmp(back, body.data(), body.size()) != 0)
        std::abort();
    TIFFLZWDecompress(nullptr, 0, 0, dec);
    return 0;
}
