// JPEG 2000 files and code streams: any bytes must be read or refused without
// a stray access or an unbounded allocation, and what is read must survive
// our lossless writer and a second read.
#include "fuzz/fuzz_roundtrip.h"
#include "imaging/codecs/j2kfilt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzReadWriteRead(
        data, size,
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r, bool preview) {
            J2KReadStream(s, &b, p, r, preview);
        },
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r) {
            p.J2000_COLORSPACE = ioJ2000_RGB;
            p.J2000_RATE = 1;
            J2KWriteStream(s, &b, p, r, J2KFormatJ2K);
        },
        [](TIEBitmap&) { return true; });
}
