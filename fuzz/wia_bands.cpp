// The banded transfer of an image-acquisition device: any sequence of
// messages (header, data bands, new page, termination) with any bytes must
// be collected and decoded, or refused, without a stray access.
//
// Input: records of one message byte, a 16-bit little-endian length and that
// many bytes (fewer at the end of the input). A header record's bytes are the
// 28-byte callback header, whose format picks the page decoder.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/acquire/iewia.h"
#include "imaging/core/iebitmap.h"
#include "platform/base/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        wia::WiaSetDevMgrFactory([] { return std::shared_ptr<wia::IWiaDevMgr>(); });
        return true;
    }();
    (void)init;
    try {
        TIEWia wia(nullptr);
        TIEBitmap target;
        wia.TargetBitmap = &target;
        int pages = 0;
        wia.MultiCallBack = [&](TIEBitmap* B, TObject*&) {
            if (B->GetWidth() <= 0 || B->GetHeight() <= 0)
                __builtin_trap();
            ++pages;
        };
        TWiaDataCallBack cb;
        cb.GetPage = [&](const wia::WIA_DATA_CALLBACK_HEADER& h, const uint8_t* d, int64_t n) {
            return wia.GetPage(h, d, n);
        };
        size_t pos = 0;
        while (pos + 3 <= size) {
            const int32_t message = data[pos] % 6;
            size_t len = data[pos + 1] | (size_t(data[pos + 2]) << 8);
            pos += 3;
            len = std::min(len, size - pos);
            // A copy of its own, so reads past the record are caught.
            std::vector<uint8_t> band(data + pos, data + pos + len);
            pos += len;
            cb.BandedDataCallback(message, 0, 0, 0, static_cast<int32_t>(len), 0, 0,
                                  band.empty() ? nullptr : band.data());
        }
        cb.BandedDataCallback(wia::IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr);
    } catch (const Exception&) {
        // Allocation failures are reported, not crashes.
    }
    return 0;
}
