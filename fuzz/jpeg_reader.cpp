// JPEG streams: any bytes must be decoded or refused without a stray access,
// a hang or a huge allocation, in every mode of the reader (preview, scaled,
// native formats, raw components, inverted CMYK); what is read must be
// written by our writer and read back at the same size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/codecs/iejpeg.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

bool Read(const std::string& bytes, TIEBitmap& bitmap, TIOParamsVals& params, bool preview, bool raw, bool invert)
{
    TStringStream s(bytes);
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    try {
        ReadJPegStream(s, nullptr, &bitmap, params, progress, preview, raw, true, invert, true);
    } catch (const EIEJpegException&) {
        return false;
    }
    return !abort.load();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const uint8_t mode = size > 0 ? data[size - 1] : 0;
    {
        TIEBitmap bitmap;
        TIOParamsVals params;
        Read(bytes, bitmap, params, true, false, false);
        params.ISNATIVEPIXELFORMAT = (mode & 1) != 0;
        params.JPEG_SCALE = static_cast<TIOJPEGScale>((mode >> 1) % 5);
        params.WIDTH = 40;
        params.HEIGHT = 30;
        Read(bytes, bitmap, params, false, (mode & 16) != 0, (mode & 32) != 0);
    }
    TIEBitmap bitmap;
    TIOParamsVals params;
    if (!Read(bytes, bitmap, params, false, false, false) || bitmap.IsEmpty())
        return 0;
    TStringStream out;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    WriteJPegStream(out, &bitmap, params, progress);
    if (abort.load())
        std::abort();
    TIEBitmap back;
    TIOParamsVals backParams;
    if (!Read(out.DataString(), back, backParams, false, false, false) || back.GetWidth() != bitmap.GetWidth() ||
        back.GetHeight() != bitmap.GetHeight())
        std::abort();
    return 0;
}
