// WBMP: any bytes must be read or refused without a stray access or an
// allocation the data cannot justify; what is read, when the writer keeps
// its size (255 pixels a side at most), must survive our writer and a second
// read.
#include "fuzz/fuzz_roundtrip.h"
#include "imaging/codecs/bmpfilt_pxm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzReadWriteRead(
        data, size,
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r, bool preview) {
            WBMPReadStream(s, &b, p, r, preview);
        },
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r) { WBMPWriteStream(s, &b, p, r); },
        [](TIEBitmap& b) { return b.GetWidth() <= 255 && b.GetHeight() <= 255; });
}
