// Camera RAW files: the probe, a preview read, a full read (8 and 16 bits,
// half size) and the heap container's metadata and preview must end on any
// bytes without a stray access, a hang or a huge allocation. Allocation
// failures and damaged embedded JPEGs may raise the library's exceptions.
#include <atomic>
#include <cstdint>
#include <string>

#include "imaging/codecs/camraw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

template <typename F>
void Guarded(F f)
{
    try {
        f();
    } catch (const Exception&) {
    }
}

void Read(const std::string& bytes, bool preview, uint8_t mode)
{
    TStringStream s(bytes);
    TIEBitmap bitmap;
    TIOParamsVals params;
    params.ISNATIVEPIXELFORMAT = mode & 1;
    params.RAW_HALFSIZE = mode & 2;
    params.RAW_GETEXIFTHUMBNAIL = mode & 4;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    Guarded([&] { IEReadCameraRAWStream(s, &bitmap, params, progress, preview); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const uint8_t mode = size > 0 ? data[size - 1] : 0;
    {
        TStringStream s(bytes);
        IERAWTryStream(s);
    }
    Read(bytes, true, mode);
    Read(bytes, false, mode);
    {
        TStringStream s(bytes);
        TIOParamsVals params;
        Guarded([&] { IECRWGetCIFFAsExif(s, params); });
    }
    {
        TStringStream s(bytes);
        TIEBitmap bitmap;
        Guarded([&] { IECRWGetJpeg(&bitmap, s); });
    }
    return 0;
}
