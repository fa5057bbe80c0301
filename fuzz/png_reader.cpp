// PNG streams: any bytes must be read or refused without a stray access,
// and what is read must survive our writer and a second read.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/codecs/pngfilt.h"
#include "fuzz/fuzz_pixels.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

bool Read(const std::string& bytes, TIEBitmap& bitmap, TIOParamsVals& params, bool preview)
{
    TStringStream s(bytes);
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    ReadPNGStream(s, &bitmap, params, progress, preview);
    return !abort.load();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        Read(bytes, bitmap, params, true);
    }
    TIEBitmap bitmap;
    TIOParamsVals params;
    if (!Read(bytes, bitmap, params, false) || bitmap.IsEmpty())
        return 0;
    // Written back as 24-bit colour, then read again to the same pixels.
    bitmap.RemoveAlphaChannel();
    if (bitmap.GetPixelFormat() != ie24RGB)
        bitmap.ConvertToPixelFormat(ie24RGB);
    params.SAMPLESPERPIXEL = 3;
    params.BITSPERSAMPLE = 8;
    TStringStream out;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    WritePNGStream(out, &bitmap, params, progress, nullptr);
    if (abort.load())
        std::abort();
    TIEBitmap back;
    TIOParamsVals backParams;
    if (!Read(out.DataString(), back, backParams, false) || !SamePixels(bitmap, back))
        std::abort();
    return 0;
}
