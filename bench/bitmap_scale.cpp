// Scale: with a small IEDefMinFileSize, a 20000 x 20000 ie24RGB bitmap (1.2 GB
// of pixels) is allocated, filled row by row and read back. Prints the peak
// resident memory of the process (the target is under 300 MB) and fails when
// a row does not read back as written.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"

int main()
{
    IEInitialize();
    IEDefMinFileSize = 1 << 20;
    constexpr int32_t kSide = 20000;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    {
        TIEBitmap bitmap(kSide, kSide, ie24RGB);
        const int32_t rowLen = bitmap.GetRowLen();
        std::printf("allocated %d x %d ie24RGB, %lld bytes, location %s\n", kSide, kSide,
                    static_cast<long long>(rowLen) * kSide, bitmap.GetLocation() == ieFile ? "ieFile" : "other");
        bitmap.Access = iedWrite;
        for (int32_t y = 0; y < kSide; ++y)
            std::memset(bitmap.GetScanLine(y), static_cast<uint8_t>(y * 7), static_cast<size_t>(rowLen));
        bitmap.FreeAllMaps();
        bitmap.Access = iedRead;
        for (int32_t y = 0; y < kSide && status == 0; ++y) {
            const auto* row = static_cast<const uint8_t*>(bitmap.GetScanLine(y));
            for (int32_t i = 0; i < rowLen; ++i)
                if (row[i] != static_cast<uint8_t>(y * 7)) {
                    std::printf("row %d byte %d reads %d\n", y, i, row[i]);
                    status = 1;
                    break;
                }
        }
        bitmap.FreeAllMaps();
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("peak RSS: %.1f MB (limit 300 MB), %.1f s, rows %s\n", usage.ru_maxrss / 1024.0, seconds,
                status == 0 ? "read back as written" : "WRONG");
    IEFinalize();
    return status != 0 || usage.ru_maxrss > 300 * 1024;
}
