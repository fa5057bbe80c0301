// WBMP: any bytes must be read or refused without a stray access or an
// allocation the data cannot justify; what is read, when the writer keeps
// its size (255 pixels a side at most), must survive our writer and a second
// read. The 1-bit image goes to the writer as it is: a detour through 24
// bits would meet the library's automatic black-and-white threshold.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_pixels.h"
#include "imaging/codecs/bmpfilt_pxm.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

bool Read(const std::string& bytes, TIEBitmap& bitmap, bool preview)
{
    TStringStream s(bytes);
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    WBMPReadStream(s, &bitmap, params, progress, preview);
    return !abort.load();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        TIEBitmap none;
        Read(bytes, none, true);
    }
    TIEBitmap bitmap;
    if (!Read(bytes, bitmap, false) || bitmap.IsEmpty() || bitmap.GetWidth() > 255 || bitmap.GetHeight() > 255)
        return 0;
    TStringStream out;
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    WBMPWriteStream(out, &bitmap, params, progress);
    TIEBitmap back;
    if (abort.load() || !Read(out.DataString(), back, false) || !SamePixels(bitmap, back))
        std::abort();
    return 0;
}
