// Raw bitmap blocks, as another program may post them on the clipboard or a
// layer file may hold them: any bytes must load or be refused without a stray
// access or an allocation larger than the bytes justify, from a buffer and
// from a stream alike; and what loads must write a block that reads back to
// the same bitmap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_streams.h"
#include "platform/base/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        TIEBitmap fromBuffer;
        fromBuffer.SetLocation(ieMemory);
        const bool loaded = fromBuffer.LoadRAWFromBufferOrStream(data, size, nullptr);

        TIEMemStream in(const_cast<uint8_t*>(data), static_cast<int64_t>(size));
        TIEBitmap fromStream;
        fromStream.SetLocation(ieMemory);
        if (fromStream.LoadRAWFromBufferOrStream(nullptr, 0, &in) != loaded)
            std::abort();
        if (!loaded)
            return 0;
        // What loaded writes a block that reads back to itself (the first
        // write may differ from the input: a paletted image without a stored
        // palette gains one, unfounded full flags are dropped).
        std::vector<uint8_t> again(static_cast<size_t>(fromBuffer.CalcRAWSize()));
        fromBuffer.SaveRAWToBufferOrStream(again.data(), nullptr);
        TIEBitmap twice;
        twice.SetLocation(ieMemory);
        if (!twice.LoadRAWFromBufferOrStream(again.data(), again.size(), nullptr))
            std::abort();
        std::vector<uint8_t> third(static_cast<size_t>(twice.CalcRAWSize()));
        twice.SaveRAWToBufferOrStream(third.data(), nullptr);
        if (third != again)
            std::abort();
    } catch (const Exception&) {
        // Allocation failures are reported, not crashes.
    }
    return 0;
}
