// Loading and saving a 4000 x 3000 24-bit photo-like image as TIFF,
// uncompressed and LZW with the horizontal predictor, through the TIFF reader
// and writer (file streams, a memory bitmap), against libtiff doing the same
// work in the same process: reading the same file strip by strip into one
// block of rows, and writing the same pixels with the same compression,
// predictor and strip height (from rows already in its red-green-blue order,
// its fastest path; uncompressed, libtiff then writes the caller's rows
// without a copy, while ours turns its blue-green-red pixels first, so the
// uncompressed save is also timed against libtiff writing from the same
// blue-green-red rows, turned strip by strip). Files live in memory-backed storage. Each side runs
// alone as a benchmark; the ratios ours/libtiff of load and save for each
// compression come from rounds in which ours and libtiff alternate.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000, kRounds = 9;
std::string gDir;
TIEBitmap* gPicture = nullptr;
std::vector<uint8_t> gRGB;  // the picture's rows in red-green-blue order

bool SaveOurs(TIOTIFFCompression compression, const std::string& name)
{
    TFileStream f(name, fmCreate);
    TIOParamsVals params;
    params.TIFF_COMPRESSION = compression;
    params.TIFF_LZWCOMP = TIFFLZWCompress;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TIFFWriteStream(f, false, gPicture, params, progress);
    return !abort.load();
}

bool LoadOurs(const std::string& name, TIEBitmap& b)
{
    b.MinFileSize = 0x7FFFFFFF;
    b.SetLocation(ieMemory);
    TFileStream f(name, fmOpenRead);
    TIOParamsVals params;
    params.TIFF_LZWDECOMP = TIFFLZWDecompress;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    std::unique_ptr<TIEMask> alpha;
    int32_t pages = 0;
    TIFFReadStream(&b, f, pages, &params, progress, false, alpha, false, false, false);
    return !abort.load() && b.GetWidth() == kWidth && b.GetHeight() == kHeight;
}

// libtiff reading every strip of the file into one block of rows. The block
// is kept from call to call, as our reader's pixel blocks are kept by the
// library for the next image of the same size: both sides write into memory
// already in use, not into fresh pages.
const uint8_t* LoadPeer(const std::string& name)
{
    static std::vector<uint8_t> pixels;
    TIFF* t = TIFFOpen(name.c_str(), "r");
    if (!t)
        return nullptr;
    uint32_t w = 0, h = 0, rows = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows);
    const size_t stride = size_t(w) * 3;
    pixels.resize(stride * h);
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        const uint32_t y = s * rows;
        const tmsize_t size = tmsize_t(stride * std::min(rows, h - y));
        if (TIFFReadEncodedStrip(t, s, pixels.data() + stride * y, size) != size) {
            TIFFClose(t);
            return nullptr;
        }
    }
    TIFFClose(t);
    return pixels.data();
}

// libtiff writing the picture with the compression, predictor and strip
// height of our file of the same compression. FromBGR: from our picture's
// own blue-green-red rows, as a caller holding those pixels writes them,
// each strip turned into red-green-blue order in a kept buffer first.
bool SavePeer(uint16_t compression, uint32_t rowsPerStrip, const std::string& name, bool fromBGR = false)
{
    static std::vector<uint8_t> strip;
    TIFF* t = TIFFOpen(name.c_str(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_LZW)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    const size_t stride = size_t(kWidth) * 3;
    if (fromBGR)
        strip.resize(stride * rowsPerStrip);
    bool ok = true;
    for (uint32_t y = 0, s = 0; y < uint32_t(kHeight) && ok; y += rowsPerStrip, ++s) {
        const uint32_t rows = std::min(rowsPerStrip, uint32_t(kHeight) - y);
        const uint8_t* data = gRGB.data() + stride * y;
        if (fromBGR) {
            for (uint32_t r = 0; r < rows; ++r) {
                const auto* src = static_cast<const uint8_t*>(gPicture->GetScanLine(int32_t(y + r)));
                uint8_t* d = strip.data() + stride * r;
                for (int32_t x = 0; x < kWidth; ++x) {
                    d[3 * x] = src[3 * x + 2];
                    d[3 * x + 1] = src[3 * x + 1];
                    d[3 * x + 2] = src[3 * x];
                }
            }
            data = strip.data();
        }
        const tmsize_t size = tmsize_t(stride * rows);
        ok = TIFFWriteEncodedStrip(t, s, const_cast<uint8_t*>(data), size) == size;
    }
    TIFFClose(t);
    return ok;
}

struct TFileFacts {
    uint16_t Compression = 0, Predictor = 0;
    uint32_t RowsPerStrip = 0;
};

TFileFacts Facts(const std::string& name)
{
    TFileFacts f;
    if (TIFF* t = TIFFOpen(name.c_str(), "r")) {
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &f.Compression);
        if (f.Compression == COMPRESSION_LZW)  // the tag belongs to the codec
            TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &f.Predictor);
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &f.RowsPerStrip);
        TIFFClose(t);
    }
    return f;
}

// The peer's rows hold the same pixels as our load of the same file.
bool SamePixels(const uint8_t* peer, TIEBitmap& ours)
{
    for (int32_t y = 0; y < kHeight; ++y) {
        const auto* row = static_cast<const TRGB*>(ours.GetScanLine(y));
        const uint8_t* p = peer + size_t(y) * kWidth * 3;
        for (int32_t x = 0; x < kWidth; ++x)
            if (row[x].r != p[x * 3] || row[x].g != p[x * 3 + 1] || row[x].b != p[x * 3 + 2])
                return false;
    }
    return true;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// Each side alone, for its own timings (--benchmark_filter picks them).
void BM_Load(benchmark::State& state, const char* name)
{
    const std::string file = gDir + "/" + name + ".tif";
    for (auto _ : state) {
        TIEBitmap b;
        if (!LoadOurs(file, b))
            state.SkipWithError("our TIFF did not load");
    }
}

void BM_LoadLibtiff(benchmark::State& state, const char* name)
{
    const std::string file = gDir + "/" + name + ".tif";
    for (auto _ : state)
        if (!LoadPeer(file))
            state.SkipWithError("libtiff did not load the TIFF");
}

void BM_Save(benchmark::State& state, TIOTIFFCompression compression)
{
    for (auto _ : state)
        if (!SaveOurs(compression, gDir + "/ours.tif"))
            state.SkipWithError("our TIFF was not written");
}

void BM_SaveLibtiff(benchmark::State& state, uint16_t compression)
{
    const TFileFacts facts = Facts(gDir + (compression == COMPRESSION_LZW ? "/lzw.tif" : "/none.tif"));
    for (auto _ : state)
        if (!SavePeer(compression, facts.RowsPerStrip, gDir + "/peer.tif"))
            state.SkipWithError("libtiff did not write the TIFF");
}

#define TIFF_BENCH(...) BENCHMARK_CAPTURE(__VA_ARGS__)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
TIFF_BENCH(BM_Load, none, "none");
TIFF_BENCH(BM_LoadLibtiff, none, "none");
TIFF_BENCH(BM_Load, lzw, "lzw");
TIFF_BENCH(BM_LoadLibtiff, lzw, "lzw");
TIFF_BENCH(BM_Save, none, ioTIFF_UNCOMPRESSED);
TIFF_BENCH(BM_SaveLibtiff, none, uint16_t(COMPRESSION_NONE));
TIFF_BENCH(BM_Save, lzw, ioTIFF_LZW);
TIFF_BENCH(BM_SaveLibtiff, lzw, uint16_t(COMPRESSION_LZW));

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gDir = BenchFolder();
    TIEBitmap picture;
    BenchPhoto(picture, kWidth, kHeight);
    gPicture = &picture;
    gRGB.resize(size_t(kWidth) * kHeight * 3);
    for (int32_t y = 0; y < kHeight; ++y) {
        const auto* row = static_cast<const TRGB*>(picture.GetScanLine(y));
        uint8_t* p = gRGB.data() + size_t(y) * kWidth * 3;
        for (int32_t x = 0; x < kWidth; ++x) {
            p[x * 3] = row[x].r;
            p[x * 3 + 1] = row[x].g;
            p[x * 3 + 2] = row[x].b;
        }
    }
    TIFFSetWarningHandler(nullptr);
    const TIOTIFFCompression compressions[2] = {ioTIFF_UNCOMPRESSED, ioTIFF_LZW};
    const char* names[2] = {"none", "lzw"};
    TInterleaved load[2], save[2];
    for (int i = 0; i < 2; ++i) {
        const std::string file = gDir + "/" + names[i] + ".tif";
        if (!SaveOurs(compressions[i], file))
            Fail("our TIFF was not written");
        const TFileFacts facts = Facts(file);
        {
            TIEBitmap b;
            const uint8_t* peer = LoadPeer(file);
            if (!LoadOurs(file, b) || !peer || !SamePixels(peer, b))
                Fail("our load and libtiff's differ");
        }
        load[i] = BenchInterleaved(
            [&] {
                TIEBitmap b;
                if (!LoadOurs(file, b))
                    Fail("our TIFF did not load");
            },
            [&] {
                if (!LoadPeer(file))
                    Fail("libtiff did not load the TIFF");
            },
            kRounds);
        const std::string ours = gDir + "/ours.tif", peer = gDir + "/peer.tif";
        save[i] = BenchInterleaved(
            [&] {
                if (!SaveOurs(compressions[i], ours))
                    Fail("our TIFF was not written");
            },
            [&] {
                if (!SavePeer(facts.Compression, facts.RowsPerStrip, peer))
                    Fail("libtiff did not write the TIFF");
            },
            kRounds);
        std::printf("TIFF %s (compression %u, predictor %u, %u rows a strip): load ours %.2f ms, libtiff %.2f ms\n",
                    names[i], facts.Compression, facts.Predictor, facts.RowsPerStrip, load[i].Ours, load[i].Peer);
        std::printf("TIFF %s: save ours %.2f ms (%ju bytes), libtiff %.2f ms (%ju bytes)\n", names[i], save[i].Ours,
                    uintmax_t(std::filesystem::file_size(ours)), save[i].Peer,
                    uintmax_t(std::filesystem::file_size(peer)));
    }
    // Uncompressed, libtiff from the same blue-green-red rows as ours.
    const TFileFacts none = Facts(gDir + "/none.tif");
    const TInterleaved fromBGR = BenchInterleaved(
        [&] {
            if (!SaveOurs(ioTIFF_UNCOMPRESSED, gDir + "/ours.tif"))
                Fail("our TIFF was not written");
        },
        [&] {
            if (!SavePeer(COMPRESSION_NONE, none.RowsPerStrip, gDir + "/peer.tif", true))
                Fail("libtiff did not write the TIFF");
        },
        kRounds);
    std::printf("TIFF none: save ours %.2f ms, libtiff from blue-green-red rows %.2f ms\n", fromBGR.Ours,
                fromBGR.Peer);
    benchmark::RunSpecifiedBenchmarks();
    for (int i = 0; i < 2; ++i)
        std::printf("ratio load ours/libtiff (%s): %.3f\n", names[i], load[i].Ratio);
    std::printf("ratio save ours/libtiff from blue-green-red rows (none): %.3f\n", fromBGR.Ratio);
    for (int i = 0; i < 2; ++i)
        std::printf("ratio save ours/libtiff (%s): %.3f\n", names[i], save[i].Ratio);
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
    benchmark::Shutdown();
    return 0;
}
