// Portable bitmaps (P1 to P6): any bytes must be read or refused without a
// stray access or an allocation the data cannot justify, and what is read
// must survive our writer and a second read.
#include "fuzz/fuzz_roundtrip.h"
#include "imaging/codecs/bmpfilt_pxm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The probe reads from the position and puts it back.
        TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
        TryPXM(s);
        if (s.Position() != 0)
            std::abort();
    }
    return FuzzReadWriteRead(
        data, size,
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r, bool preview) {
            PXMReadStream(s, &b, p, r, preview);
        },
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r) { PXMWriteStream(s, &b, p, r); },
        [](TIEBitmap&) { return true; });
}
