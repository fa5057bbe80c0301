// Headerless raw pixels: the first eight bytes describe the image (pixel
// format, planes and channel order, row alignment, width, height, header
// size), the rest is the stream. Any stream must fill the image without a
// stray access; what is read must be written back and read again to the same
// bytes.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/codecs/bmpfilt_raw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

bool Run(const std::string& bytes, TIEBitmap& bitmap, TIOParamsVals& params, bool write, TStringStream* out)
{
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    if (write) {
        IERealRAWWriteStream(*out, &bitmap, params, progress);
    } else {
        TStringStream s(bytes);
        IERealRAWReadStream(s, &bitmap, params, progress);
    }
    return !abort.load();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    static const TIEPixelFormat formats[] = {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ie48RGB, ieCIELab};
    const TIEPixelFormat format = formats[data[0] % std::size(formats)];
    TIOParamsVals params;
    params.RAWPIXELS_PLANES = data[1] & 1 ? plPlanar : plInterleaved;
    params.RAWPIXELS_CHANNELORDER = data[1] & 2 ? coBGR : coRGB;
    params.RAWPIXELS_ROWALIGN = int8_t(data[2]);
    const int32_t width = 1 + (data[3] | (data[4] & 1) << 8), height = 1 + data[5] % 64;
    params.RAWPIXELS_HEADERSIZE = int8_t(data[6]) * 4;
    const std::string stream(reinterpret_cast<const char*>(data) + 8, size - 8);

    TIEBitmap bitmap(width, height, format);
    for (int32_t y = 0; y < height; ++y)
        std::memset(bitmap.GetScanLine(y), data[7], size_t(bitmap.GetRowLen()));
    if (!Run(stream, bitmap, params, false, nullptr))
        std::abort();
    TStringStream out;
    params.RAWPIXELS_HEADERSIZE = 0;
    if (!Run({}, bitmap, params, true, &out))
        std::abort();
    TIEBitmap back(width, height, format);
    if (!Run(out.DataString(), back, params, false, nullptr))
        std::abort();
    const size_t used = size_t((int64_t(width) * bitmap.GetBitCount() + 7) / 8);
    for (int32_t y = 0; y < height && format != ieCIELab; ++y)
        if (std::memcmp(bitmap.GetScanLine(y), back.GetScanLine(y), used) != 0)
            std::abort();
    return 0;
}
