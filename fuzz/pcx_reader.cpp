// PCX pictures and DCX containers: any bytes must be read or refused without
// a stray access, and what is read must survive our writer and a second read.
#include "fuzz/fuzz_roundtrip.h"
#include "imaging/codecs/pcxfilt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzReadWriteRead(
        data, size,
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r, bool preview) {
            if (IEDCXTryStream(s))
                IEDCXReadStream(s, &b, p, r, preview);
            else
                ReadPcxStream(s, &b, p, 0, r, preview);
        },
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r) { WritePcxStream(s, &b, p, r); },
        // A PCX header holds 65536 columns; the writer's 24-bit lines, padded
        // to an even byte count in 16 bits, hold 65534.
        [](TIEBitmap& b) { return b.GetWidth() <= 65534 && b.GetHeight() <= 65535; });
}
