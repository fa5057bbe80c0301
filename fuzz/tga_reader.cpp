// TGA images: any bytes must be read or refused without a stray access, and
// what is read must survive our writer and a second read.
#include <memory>

#include "fuzz/fuzz_roundtrip.h"
#include "imaging/codecs/tgafilt.h"
#include "imaging/core/iemask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzReadWriteRead(
        data, size,
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r, bool preview) {
            std::unique_ptr<TIEMask> alpha;
            ReadTGAStream(s, &b, p, r, preview, alpha, false);
        },
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r) { WriteTGAStream(s, &b, p, r, nullptr); },
        [](TIEBitmap&) { return true; });
}
