// JPEG marker walks over any bytes: IPTC injection, the ICC chunks, the
// quality estimate, the stream's length and the lossless transformations must
// end without a stray access or a hang. A successful injection must leave a
// stream whose length walk ends inside it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/codecs/jpegfilt.h"
#include "imaging/codecs/jpegfilt_tools.h"
#include "imaging/core/ieiptc.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "platform/gui/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;

    TIEIPTCInfoList iptc;
    iptc.AddStringItem(2, 5, "name");
    {
        TStringStream in(bytes), out;
        if (IEJpegInjectIPTC(in, out, iptc, progress)) {
            TStringStream check(out.DataString());
            if (IEGetJpegLength(check) > check.Size())
                std::abort();
        }
    }
    {
        TStringStream in(bytes);
        TIOParamsVals params;
        IEGetJpegICC(in, params);
        std::unique_ptr<int32_t[]> values;
        if (IEGetJpegQuality(in, values) > 15)
            std::abort();
        in.SetPosition(0);
        const int64_t length = IEGetJpegLength(in);
        if (length < 0 || length > int64_t(size))
            std::abort();
    }
    const uint8_t mode = size > 0 ? data[size - 1] : 0;
    TStringStream in(bytes), out;
    const TRect crop{mode, mode / 2, mode + 40, 60};
    IEJpegLosslessTransform(in, out, progress, mode % 9, (mode & 16) != 0, (mode >> 5) % 3, crop);
    return 0;
}
