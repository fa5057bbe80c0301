// Packed DIBs from the clipboard and from video frames: any bytes must be
// read or refused without a stray access, and what is read must survive a
// write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_pixels.h"
#include "imaging/core/iebitmap.h"
#include "imaging/pixel/iedib.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "platform/base/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        TIEBitmap bitmap;
        if (_CopyDIB2BitmapEx(data, size, &bitmap) == 0)
            return 0;
        const TIEDIBBlock dib = _CopyBitmaptoDIBEx(&bitmap);
        TIEBitmap back;
        if (_CopyDIB2BitmapEx(dib.data(), dib.size(), &back) == 0 ||
            back.GetPixelFormat() != bitmap.GetPixelFormat() || !SamePixels(bitmap, back))
            std::abort();
        TIEDibbitmap section;
        _IECopyDIB2Bitmap2Ex(data, size, &section);
    } catch (const Exception&) {
        // Allocation failures are reported, not crashes.
    }
    return 0;
}
