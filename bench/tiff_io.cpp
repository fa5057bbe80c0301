// Loading a 4000 x 3000 24-bit photo-like image from a TIFF file,
// uncompressed and LZW, through the TIFF reader (file stream into a memory
// bitmap), against libtiff's tiffcp decoding the same file (tiffcp -c none
// into a file in memory-backed storage); and saving the same pixels through
// the TIFF writer (LZW with the horizontal predictor, as it writes RGB)
// against tiffcp writing them with the same compression (-c none, -c lzw:2)
// from the uncompressed file; all timed in the same run. Prints "ratio load /
// tiffcp" and "ratio save / tiffcp" for each compression; each should be at
// most 1.2.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/io/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;
std::string gDir;
std::string gFile;  // the file the current benchmark reads
TIEBitmap* gPicture = nullptr;
TIOTIFFCompression gCompression = ioTIFF_UNCOMPRESSED;
std::string gPeerWrite;  // tiffcp's compression switch for the save side

std::string Folder()
{
    const char* shm = "/dev/shm";
    std::string t = std::filesystem::is_directory(shm) ? "/dev/shm/dc-bench-XXXXXX" : "/tmp/dc-bench-XXXXXX";
    return ::mkdtemp(t.data()) ? t : std::string("/tmp");
}

bool Write(TIEBitmap& picture, TIOTIFFCompression compression, const std::string& name)
{
    TFileStream f(name, fmCreate);
    TIOParamsVals params;
    params.TIFF_COMPRESSION = compression;
    params.TIFF_LZWCOMP = TIFFLZWCompress;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TIFFWriteStream(f, false, &picture, params, progress);
    return !abort.load();
}

void BM_Save(benchmark::State& state)
{
    for (auto _ : state)
        if (!Write(*gPicture, gCompression, gDir + "/saved.tif"))
            state.SkipWithError("the TIFF was not written");
}

// The peer of the save side: libtiff writing the same pixels, read from the
// uncompressed file.
void BM_TiffcpWrite(benchmark::State& state)
{
    const std::string cmd = "/usr/bin/tiffcp -c " + gPeerWrite + " " + gDir + "/none.tif " + gDir + "/peer.tif";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("tiffcp failed");
}

void BM_Load(benchmark::State& state)
{
    for (auto _ : state) {
        TIEBitmap b;
        b.MinFileSize = 0x7FFFFFFF;
        b.SetLocation(ieMemory);
        TFileStream f(gFile, fmOpenRead);
        TIOParamsVals params;
        params.TIFF_LZWDECOMP = TIFFLZWDecompress;
        std::atomic<bool> abort{false};
        TProgressRec progress;
        progress.AbortFlag = &abort;
        std::unique_ptr<TIEMask> alpha;
        int32_t pages = 0;
        TIFFReadStream(&b, f, pages, &params, progress, false, alpha, false, false, false);
        if (abort.load() || b.GetWidth() != kWidth)
            state.SkipWithError("the TIFF did not load");
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
}

// The peer: libtiff reading and decoding the same file, written out
// uncompressed (its decoding cannot be had without some output).
void BM_Tiffcp(benchmark::State& state)
{
    const std::string cmd = "/usr/bin/tiffcp -c none " + gFile + " " + gDir + "/peer.tif";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("tiffcp failed");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gDir = Folder();
    TIEBitmap picture;
    BenchPhoto(picture, kWidth, kHeight);
    gPicture = &picture;
    Write(picture, ioTIFF_UNCOMPRESSED, gDir + "/none.tif");
    Write(picture, ioTIFF_LZW, gDir + "/lzw.tif");
    double ratios[2] = {}, saveRatios[2] = {};
    const TIOTIFFCompression compressions[2] = {ioTIFF_UNCOMPRESSED, ioTIFF_LZW};
    const char* peerWrites[2] = {"none", "lzw:2"};
    const char* names[2] = {"none", "lzw"};
    for (int i = 0; i < 2; ++i) {
        gFile = gDir + "/" + names[i] + ".tif";
        const double load = BenchMedian(BM_Load, (std::string("LoadTIFF/") + names[i]).c_str());
        const double peer = BenchMedian(BM_Tiffcp, (std::string("Tiffcp/") + names[i]).c_str());
        ratios[i] = load / peer;
        std::printf("TIFF %s, %ju bytes: load %.2f ms, tiffcp %.2f ms\n", names[i],
                    uintmax_t(std::filesystem::file_size(gFile)), load, peer);
        gCompression = compressions[i];
        gPeerWrite = peerWrites[i];
        const double save = BenchMedian(BM_Save, (std::string("SaveTIFF/") + names[i]).c_str());
        const double peerWrite = BenchMedian(BM_TiffcpWrite, (std::string("TiffcpWrite/") + names[i]).c_str());
        saveRatios[i] = save / peerWrite;
        std::printf("TIFF %s: save %.2f ms (%ju bytes), tiffcp %.2f ms (%ju bytes)\n", names[i], save,
                    uintmax_t(std::filesystem::file_size(gDir + "/saved.tif")), peerWrite,
                    uintmax_t(std::filesystem::file_size(gDir + "/peer.tif")));
    }
    for (int i = 0; i < 2; ++i)
        std::printf("ratio load / tiffcp (%s): %.3f (target at most 1.2)\n", names[i], ratios[i]);
    for (int i = 0; i < 2; ++i)
        std::printf("ratio save / tiffcp (%s): %.3f (target at most 1.2)\n", names[i], saveRatios[i]);
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
    return 0;
}
