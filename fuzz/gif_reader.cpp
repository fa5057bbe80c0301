// GIF files: any bytes must load or be refused through the abort flag, never
// with a stray access, a hang or an allocation the data cannot justify. A
// frame that loads must survive a write and a second read unchanged, and the
// component's composition of the frames must come out whole.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_pixels.h"
#include "imaging/codecs/giffilter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

namespace {

// Reads frame Index; false when the reader refused.
bool Read(const std::string& data, int32_t index, TIEBitmap& bitmap, std::unique_ptr<TIEMask>& alpha)
{
    TStringStream s(data);
    TIOParamsVals params;
    params.GIF_IMAGEINDEX = index;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    int32_t frames = 0;
    ReadGIFStream(s, &bitmap, frames, params, progress, false, alpha, false);
    return !abort.load() && frames > index && bitmap.GetWidth() > 0;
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
    try {
        TIEBitmap frame;
        std::unique_ptr<TIEMask> alpha;
        // One frame holds at most 256 colours: an 8-bit save keeps them all.
        // (Frames over 65000 pixels high or wide read back only from files
        // with more than 2000 bytes after them: the reader takes others for
        // damaged, and a file of its own has none.)
        if (Read(bytes, 0, frame, alpha) && !alpha && frame.GetPixelFormat() == ie24RGB &&
            int64_t(frame.GetWidth()) * frame.GetHeight() <= (1 << 20) && frame.GetWidth() <= 65000 &&
            frame.GetHeight() <= 65000) {
            TStringStream out;
            TIOParamsVals params;
            std::atomic<bool> abort{false};
            TProgressRec progress;
            progress.AbortFlag = &abort;
            WriteGIFStream(out, &frame, params, progress);
            TIEBitmap back;
            std::unique_ptr<TIEMask> backAlpha;
            if (abort.load() || !Read(out.DataString(), 0, back, backAlpha) || !SamePixels(frame, back))
                std::abort();
        }
        TVivezUzIO io;
        io.Params().GIF_IMAGEINDEX = size > 0 ? data[size - 1] % 4 : 0;
        std::string copy = bytes;
        io.LoadFromBuffer(copy.data(), static_cast<int32_t>(copy.size()), ioGIF);
        TIEBitmap* b = io.IEBitmap();
        if (!io.Aborting() && b->GetWidth() > 0 && b->GetHasAlphaChannel() &&
            (b->GetAlphaChannel()->GetWidth() != b->GetWidth() || b->GetAlphaChannel()->GetHeight() != b->GetHeight()))
            std::abort();
    } catch (const Exception&) {
        // Allocation failures are reported, not crashes.
    }
    return 0;
}
