// PNG streams: any bytes must be read or refused without a stray access,
// and what is read must survive our writer and a second read.
#include "fuzz/fuzz_roundtrip.h"
#include "imaging/codecs/pngfilt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzReadWriteRead(
        data, size,
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r, bool preview) {
            ReadPNGStream(s, &b, p, r, preview);
        },
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r) { WritePNGStream(s, &b, p, r, nullptr); },
        [](TIEBitmap&) { return true; });
}
