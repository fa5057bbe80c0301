// GIF frame editing: any bytes must be counted, edited or refused without a
// stray access, a hang or an allocation the data cannot justify. An edit that
// succeeds leaves a GIF whose frames count as it says.
#include <cstdint>
#include <cstdlib>

#include "imaging/codecs/giffilter_edit.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

int32_t Count(TStream& s)
{
    s.SetPosition(0);
    return _DeleteGIFImStream(s, -1, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        IEIOInitialize();
        return true;
    }();
    (void)started;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const int32_t index = size > 0 ? data[size - 1] % 5 : 0;
    try {
        TStringStream s(bytes);
        const int32_t frames = Count(s);
        s.SetPosition(0);
        _CheckGIFAnimateStream(s);

        TIEBitmap b;
        b.Allocate(3, 2, ie24RGB);
        b.Fill(0x00336699);
        TIOParamsVals params;
        params.GIF_IMAGEINDEX = index;
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        s.SetPosition(0);
        const int32_t after = _InsertGIFImStream(s, &b, params, progress);
        if (abort.load()) {
            if (s.DataString() != bytes)
                std::abort();  // a failed insertion changes nothing
        } else if (after > 0 && (after != frames + 1 || Count(s) != after)) {
            std::abort();
        }

        s.SetPosition(0);
        const int32_t kept = _DeleteGIFImStream(s, index, true);
        if (kept > 0 && Count(s) != kept)
            std::abort();
        s.SetPosition(0);
        if (_GIFMakeAnimateStream(s, 7, 100, 100)) {
            s.SetPosition(0);
            if (!_CheckGIFAnimateStream(s))
                std::abort();
        }
    } catch (const Exception&) {
        // Allocation failures are reported, not crashes.
    }
    return 0;
}
