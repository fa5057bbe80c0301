// Saving and loading a view of 10 layers of 1920 x 1080 (24-bit, photo-like)
// as a layer file with deflated raw blocks, on memory streams, against zlib
// compressing the same raw blocks at the same (default) level and
// decompressing them into buffers of their size (the peer). Prints the ratio
// ours/zlib (the goal is at most 1.2).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Streams.h"

namespace {

constexpr int kLayers = 10;
constexpr int32_t W = 1920, H = 1080;

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QWidget host;
    auto* from = new TVivezUzView(&host);
    auto* to = new TVivezUzView(&host);
    // Each layer a different part of one large picture, so no two blocks are alike.
    TIEBitmap photo;
    BenchPhoto(photo, W, H * 2);
    std::vector<std::vector<uint8_t>> raws;
    for (int i = 0; i < kLayers; ++i) {
        if (i > 0)
            from->LayersAdd();
        TIEBitmap* b = from->GetCurrentLayer()->Bitmap;
        b->SetLocation(ieMemory);
        b->Allocate(W, H, ie24RGB);
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(b->GetScanLine(y), photo.GetScanLine(y + i * 97), size_t(W) * 3);
        std::vector<uint8_t> raw(size_t(b->CalcRAWSize()));
        b->SaveRAWToBufferOrStream(raw.data(), nullptr);
        raws.push_back(std::move(raw));
    }

    TMemoryStream file;
    auto ours = [&] {
        file.SetSize(0);  // its memory stays, as the peer's buffers do
        from->LayersSaveToStream(file, -1);
        file.SetPosition(0);
        if (!to->LayersLoadFromStream(file) || to->GetLayersCount() != kLayers)
            std::abort();
    };
    std::vector<uint8_t> packed, unpacked;
    auto peer = [&] {
        for (const std::vector<uint8_t>& raw : raws) {
            uLongf n = compressBound(uLong(raw.size()));
            packed.resize(n);
            if (compress2(packed.data(), &n, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
                std::abort();
            uLongf m = uLongf(raw.size());
            unpacked.resize(m);
            if (uncompress(unpacked.data(), &m, packed.data(), n) != Z_OK || m != raw.size())
                std::abort();
        }
        benchmark::DoNotOptimize(unpacked.data());
    };
    const TInterleaved r = BenchInterleaved(ours, peer, 5);
    std::printf("layer file of %d layers of %dx%d, save + load: ours %.0f ms; zlib compress + uncompress %.0f ms\n",
                kLayers, W, H, r.Ours, r.Peer);
    std::printf("ratio ours/zlib (median of alternating rounds): %.3f (goal at most 1.2)\n", r.Ratio);
    std::printf("file size %.1f MB for %.1f MB of raw blocks\n", file.Size() / 1e6, raws.size() * raws[0].size() / 1e6);
    return 0;
}
