// Compressed sections: any bytes must decompress or fail with EZLibError (or
// a short read), never hang or grow without bound, through the stream, the
// one-call and the whole-stream forms alike; and any bytes compressed must
// come back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/codecs/iezlib.h"
#include "platform/base/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        TStringStream src(bytes);
        TZDecompressionStream z(src);
        char buf[4096];
        int64_t total = 0;
        for (int64_t n; (n = z.Read(buf, sizeof buf)) > 0;)
            total += n;
        // A seek back to the start decodes the same bytes again.
        if (z.Seek(0, soBeginning) != 0 || z.Seek(0, soEnd) != total)
            std::abort();
    } catch (const EZLibError&) {
    }
    try {
        std::vector<uint8_t> out;
        ZDecompress(data, static_cast<int64_t>(size), out);
    } catch (const EZLibError&) {
    }
    try {
        TStringStream in(bytes), out;
        ZDecompressStream(in, out);
    } catch (const EZLibError&) {
    }
    if (ZDecompressStr(ZCompressStr(bytes, size % 2 ? zcMax : zcFastest)) != bytes)
        std::abort();
    return 0;
}
