// TIFF files: every page of any bytes must be read or refused without a stray
// access, in the library's formats and in the file's own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/codecs/tifffilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TStringStream s(bytes);
    IsTIFFStream(s);
    IsDNGStream(s);
    const int32_t pages = _EnumTIFFImStream(s);
    for (int32_t page = 0; page < std::min(pages, 8); ++page)
        for (const bool native : {false, true}) {
            TIEBitmap bitmap;
            TIOParamsVals params;
            params.TIFF_IMAGEINDEX = page;
            params.ISNATIVEPIXELFORMAT = native;
            std::atomic<bool> abort{false};
            TProgressRec progress;
            progress.AbortFlag = &abort;
            std::unique_ptr<TIEMask> alpha;
            int32_t n = 0;
            s.SetPosition(0);
            TIFFReadStream(&bitmap, s, n, &params, progress, false, alpha, false, true, false);
        }
    return 0;
}
