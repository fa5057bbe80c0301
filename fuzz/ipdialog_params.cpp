// The preview dialog's parameters come back from a 221-byte block that may
// be anyone's: any bytes must load (a short block only over its leading
// bytes), save back to the same block, and give every page values it can
// run on a small image without a crash, a hang or an undefined result.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/ieipdialogparams.h"
#include "imaging/proc/iepreviewops.h"
#include "platform/base/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
    TIPDialogParams p;
    p.LoadFromStream(in);
    TStringStream out;
    p.SaveToStream(out);
    const std::string& block = out.DataString();
    if (block.size() != 221)
        std::abort();
    TIPDialogParams again;
    TStringStream back(block);
    again.LoadFromStream(back);
    TStringStream out2;
    again.SaveToStream(out2);
    if (out2.DataString() != block)
        std::abort();

    // The extras come from the bytes after the block, when there are any.
    const uint8_t extra = size > 221 ? data[221] : 0;
    TIEPreviewExtras x;
    x.MeanRed = size > 222 ? data[222] : 128;
    x.AutoEqualize = extra & 1;
    x.FlipHorizontal = extra & 2;
    x.FlipVertical = extra & 4;
    x.GammaChannels = static_cast<TIEChannels>((extra >> 3) & 7);
    x.Zoom = 25 + (extra >> 6) * 50;
    x.OriginX = extra & 7;
    x.OriginY = (extra >> 3) & 7;
    for (int page = peContrast; page <= peSharpen; ++page) {
        TIEBitmap b;
        b.SetLocation(ieMemory);
        b.Allocate(13, 9, ie24RGB);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x0 = 0; x0 < 13; ++x0) {
                const uint8_t v = static_cast<uint8_t>(block[size_t(x0 * 7 + y * 13) % block.size()]);
                b.SetPixels_ie24RGB(x0, y, TRGB{v, uint8_t(v ^ 0x5a), uint8_t(x0 * 19 + y)});
            }
        TProgressRec progress;
        IEApplyPreviewPage(&b, static_cast<TPreviewEffect>(page), p, x, progress);
        if (b.GetWidth() < 1 || b.GetHeight() < 1 || b.GetPixelFormat() != ie24RGB)
            std::abort();
    }
    return 0;
}
