// The parameters record's stream form, read back from user files: any bytes
// must give a record or EReadError, never a crash or an unbounded
// allocation; and a record that loads must write a stream that reads back to
// the same record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/core/ieutils_streams.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TIEMemStream in(const_cast<uint8_t*>(data), static_cast<int64_t>(size));
    TIOParamsVals params;
    try {
        params.LoadFromStream(in);
    } catch (const EReadError&) {
        return 0;
    }
    TMemoryStream first;
    params.SaveToStream(first);
    first.SetPosition(0);
    TIOParamsVals again;
    again.LoadFromStream(first);
    TMemoryStream second;
    again.SaveToStream(second);
    if (first.Size() != second.Size() ||
        std::memcmp(first.Memory(), second.Memory(), static_cast<size_t>(first.Size())) != 0)
        std::abort();
    return 0;
}
