// The virtual image list: 10,000 images of 128 x 128 (24-bit) added and read
// back, with the resident memory above the program's baseline sampled all
// along (the goal is at most 64 MB), and reading one mapped image back into a
// bitmap of its size against a memcpy of its bytes (the peer; the goal is at
// most 2).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "bench_files.h"
#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/pixel/ievirtualimagelist.h"

namespace {

constexpr int kImages = 10000;
constexpr int32_t kSide = 128;

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TIEBitmap photo;
    BenchPhoto(photo, 1024, 1024);
    TIEBitmap tile;
    tile.SetLocation(ieMemory);
    tile.Allocate(kSide, kSide, ie24RGB);
    TIEBitmap back;
    back.SetLocation(ieMemory);
    back.Allocate(kSide, kSide, ie24RGB);

    // Taken after the photo and both tile bitmaps exist, so the peak counts only what the list
    // adds.
    const double baseline = BenchResidentMB();
    double peak = 0;
    bool same = true;
    {
        TIEVirtualImageList list("ILIST");
        std::vector<PIEVirtualImageInfo> images;
        for (int i = 0; i < kImages; ++i) {
            // Each tile's offset stays below 1024 - 128 = 896, so the tile always fits inside the
            // photo; for i = 30, ox = 1110 % 896 = 214, so columns 214 to 341 are copied.
            const int32_t ox = (i * 37) % (1024 - kSide), oy = (i * 91) % (1024 - kSide);
            for (int32_t y = 0; y < kSide; ++y)
                std::memcpy(tile.GetScanLine(y), static_cast<uint8_t*>(photo.GetScanLine(oy + y)) + 3 * ox, kSide * 3);
            // A null handle ends the run at once rather than leaving a gap in the handles read
            // back later.
            PIEVirtualImageInfo image = list.AddIEBitmap(&tile);
            if (!image)
                std::abort();
            images.push_back(image);
            // Sampled every 500 images, so the peak is the largest of these samples and can miss a
            // short rise between them.
            if (i % 500 == 0)
                peak = std::max(peak, BenchResidentMB() - baseline);
        }
        for (int i = 0; i < kImages; ++i) {
            list.CopyToIEBitmap(images[size_t(i)], &back);
            const int32_t ox = (i * 37) % (1024 - kSide), oy = (i * 91) % (1024 - kSide);
            // Only row 7 of each image is compared with the photo, which keeps the check cheap
            // across 10,000 read-backs.
            same = same && std::memcmp(back.GetScanLine(7), static_cast<uint8_t*>(photo.GetScanLine(oy + 7)) + 3 * ox,
                                       kSide * 3) == 0;
            if (i % 500 == 0)
                peak = std::max(peak, BenchResidentMB() - baseline);
        }
        peak = std::max(peak, BenchResidentMB() - baseline);
        std::printf("%d images of %dx%d added and read back (%s); file %.0f MB\n", kImages, kSide, kSide,
                    same ? "all equal" : "DIFFERENT", list.FileSize() / 1e6);

        // One image, mapped, read back again and again.
        PIEVirtualImageInfo one = images.back();
        const uint8_t* bits = static_cast<const uint8_t*>(list.GetImageBits(one));
        // Sized from the image's own byte count, so the memcpy moves as many bytes as the list
        // holds for it.
        std::vector<uint8_t> copy(size_t(one->Size));
        constexpr int kReads = 2000;
        auto ours = [&] {
            for (int k = 0; k < kReads; ++k)
                list.CopyToIEBitmap(one, &back);
            benchmark::DoNotOptimize(back.GetScanLine(0));
        };
        auto peer = [&] {
            for (int k = 0; k < kReads; ++k) {
                std::memcpy(copy.data(), bits, copy.size());
                benchmark::ClobberMemory();
            }
            benchmark::DoNotOptimize(copy.data());
        };
        const TInterleaved r = BenchInterleaved(ours, peer, 15, 2);
        // Round totals are in milliseconds; times 1000 over 2000 reads gives microseconds per
        // read, so a 4 ms round prints 2.00 us.
        std::printf("read back one mapped image: ours %.2f us; memcpy %.2f us\n", r.Ours * 1000 / kReads,
                    r.Peer * 1000 / kReads);
        std::printf("ratio read-back ours/memcpy (median of alternating rounds): %.3f (goal at most 2)\n", r.Ratio);
    }
    std::printf("resident memory above baseline, peak sampled: %.1f MB (goal at most 64)\n", peak);
    // The exit status reflects only the row comparison, not the memory or ratio goals.
    return same ? 0 : 1;
}
