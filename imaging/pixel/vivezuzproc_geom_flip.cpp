// Mirroring of a bitmap and its alpha channel, the kernel of
// TVivezUzProc::Flip and of the EXIF orientation.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzproc_dib.h"
#include "imaging/pixel/vivezuzproc_geom.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_planes.h"

void _FlipEx(TIEBitmap* bitmap, TFlipDir direction)
{
    if (!bitmap || bitmap->IsEmpty())
        return;
    const int32_t W = bitmap->GetWidth(), H = bitmap->GetHeight();
    const int32_t rowLen = bitmap->GetRowLen();
    const TIEPixelFormat format = bitmap->GetPixelFormat();
    std::vector<uint8_t> a(static_cast<size_t>(rowLen)), b(static_cast<size_t>(rowLen));
    if (direction == fdHorizontal) {
        const int32_t bpp = IEPixelFormatBitCount[format] / 8;
        const int32_t bytes = (W + 7) / 8;
        for (int32_t y = 0; y < H; ++y) {
            auto* row = static_cast<uint8_t*>(bitmap->GetScanLine(y));
            if (format == ie1g) {
                // Bytes in reverse order with their bits reversed, then the
                // row moved back to start at bit 0; the spare bits stay.
                for (int32_t j = 0; j < bytes; ++j) {
                    a[j] = row[bytes - 1 - j];
                    ReverseBitsB(a[j]);
                }
                if (W & 7)
                    _CopyBits(row, a.data(), 0, 8 - (W & 7), W, bytes);
                else
                    std::memcpy(row, a.data(), size_t(bytes));
            } else {
                // Every other format mirrors whole pixels of its own size.
                for (int32_t i = 0, j = W - 1; i < j; ++i, --j)
                    std::swap_ranges(row + int64_t(i) * bpp, row + int64_t(i + 1) * bpp, row + int64_t(j) * bpp);
            }
        }
    } else {
        // Rows go through buffers: a file-backed row does not outlive the next.
        for (int32_t y = 0, z = H - 1; y < z; ++y, --z) {
            std::memcpy(a.data(), bitmap->GetScanLine(y), a.size());
            std::memcpy(b.data(), bitmap->GetScanLine(z), b.size());
            std::memcpy(bitmap->GetScanLine(z), a.data(), a.size());
            std::memcpy(bitmap->GetScanLine(y), b.data(), b.size());
        }
    }
    bitmap->FreeAllMaps();
    if (bitmap->GetHasAlphaChannel())
        _FlipEx(bitmap->GetAlphaChannel(), direction);
}
