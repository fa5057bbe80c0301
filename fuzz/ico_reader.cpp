// Icons and cursors: any bytes must be read or refused by both readers
// without a stray access, and an icon that is read must survive our writer
// (one 24-bit image of its size) and a second read.
#include <atomic>
#include <memory>
#include <string>

#include "fuzz/fuzz_roundtrip.h"
#include "imaging/codecs/icofilt.h"
#include "imaging/core/iemask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool preview : {true, false}) {
        TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
        TIEBitmap b;
        TIOParamsVals p;
        std::atomic<bool> abort{false};
        TProgressRec r;
        r.AbortFlag = &abort;
        std::unique_ptr<TIEMask> mask;
        CURReadStream(s, &b, p, preview, r, mask, false);
    }
    return FuzzReadWriteRead(
        data, size,
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r, bool preview) {
            std::unique_ptr<TIEMask> mask;
            ICOReadStream(s, &b, p, preview, r, mask, false);
        },
        [](TStream& s, TIEBitmap& b, TIOParamsVals& p, TProgressRec& r) {
            const TIOICOSize sizes[] = {{b.GetWidth(), b.GetHeight()}};
            const int32_t bits[] = {24};
            ICOWriteStream(s, &b, p, r, sizes, bits);
        },
        [](TIEBitmap& b) { return int64_t(b.GetWidth()) * b.GetHeight() <= (int64_t(1) << 20); });
}
