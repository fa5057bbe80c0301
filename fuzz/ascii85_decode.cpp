// ASCII85 text of any bytes decodes into a buffer of any room without a
// stray access; what it gives encodes and decodes back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/codecs/bmpfilt_ps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 16))
        return 0;
    // The first byte picks the room: from nothing to more than enough.
    const int32_t text = int32_t(size - 1);
    const int32_t room = data[0] == 255 ? text * 4 + 4 : int32_t(data[0]) * text / 64;
    std::vector<uint8_t> out(size_t(room) + 1);
    const char* s = reinterpret_cast<const char*>(data + 1);
    uint8_t* d = out.data();
    const int32_t n = IEASCII85DecodeBlock(s, text, d, room);
    if (n < 0 || n > room || d != out.data() + n || s < reinterpret_cast<const char*>(data + 1) ||
        s > reinterpret_cast<const char*>(data + size))
        std::abort();

    std::vector<char> encoded(size_t(IEASCII85Max(n)));
    const uint8_t* from = out.data();
    char* to = encoded.data();
    int32_t counter = 0;
    const int32_t chars = IEASCII85EncodeBlock(from, n, to, counter);
    std::vector<uint8_t> back(size_t(n) + 1);
    const char* again = encoded.data();
    uint8_t* b = back.data();
    if (IEASCII85DecodeBlock(again, chars, b, n) != n || std::memcmp(back.data(), out.data(), size_t(n)) != 0)
        std::abort();
    return 0;
}
