// The length-prefixed string-list form read from parameter records and layer
// files: any bytes must give a list or EReadError, and a list that loads must
// save back to exactly the bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/core/ieutils_lists.h"
#include "imaging/core/ieutils_streams.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TIEMemStream in(const_cast<uint8_t*>(data), static_cast<int64_t>(size));
    TStringList list;
    try {
        LoadStringListFromStream(in, list);
    } catch (const EReadError&) {
        return 0;
    }
    const int64_t used = in.Position();
    TMemoryStream out;
    SaveStringListToStream(out, list);
    if (out.Size() != used || std::memcmp(out.Memory(), data, static_cast<size_t>(used)) != 0)
        std::abort();
    return 0;
}
