// Raw bitmap blocks, as another program may post them on the clipboard or a
// layer file may hold them: any bytes must load or be refused without a stray
// access or an allocation larger than the bytes justify, from a buffer and
// from a stream alike; and what loads must write the block it was read from.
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
        // The block read back is the block given, except for full flags that
        // its rows do not bear out.
        std::vector<uint8_t> again(static_cast<size_t>(fromBuffer.CalcRAWSize()));
        fromBuffer.SaveRAWToBufferOrStream(again.data(), nullptr);
        if (again.size() > size)
            std::abort();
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
