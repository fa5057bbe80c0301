// BMP files and headerless device-independent bitmaps: any bytes must be read
// or refused without a stray access, and what is read must survive a write by
// our own writer and a second read with the same pixels.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_pixels.h"
#include "imaging/codecs/bmpfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

bool Read(const std::string& bytes, TIEBitmap& bitmap, TIOParamsVals& params, bool preview, bool headerless)
{
    TStringStream s(bytes);
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    std::unique_ptr<TIEMask> alpha;
    BMPReadStream(s, &bitmap, 0, params, progress, preview, headerless, alpha, false);
    if (alpha && !abort.load() && !bitmap.IsEmpty())
        bitmap.GetAlphaChannel()->CopyFromTIEMask(alpha.get());
    return !abort.load();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        Read(bytes, bitmap, params, true, false);
        Read(bytes, bitmap, params, false, true);
    }
    TIEBitmap bitmap;
    TIOParamsVals params;
    if (!Read(bytes, bitmap, params, false, false) || bitmap.IsEmpty())
        return 0;
    // Written back in the depth the file had, then read again.
    TStringStream out;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    BMPWriteStream(out, &bitmap, params, progress);
    if (abort.load())
        std::abort();
    TIEBitmap back;
    TIOParamsVals backParams;
    if (!Read(out.DataString(), back, backParams, false, false) || !SamePixels(bitmap, back))
        std::abort();
    return 0;
}
