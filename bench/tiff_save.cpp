// Saving a 4000 x 3000 24-bit photo-like image as TIFF, uncompressed and LZW
// (with the horizontal predictor, as the writer does for RGB), through the
// TIFF writer into a file in memory-backed storage, against libtiff's tiffcp
// writing the same pixels with the same compression (-c none, -c lzw:2) from
// an uncompressed file, timed in the same run. Prints "ratio save / tiffcp"
// for each compression; each should be at most 1.2.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/codecs/tifffilt_write.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/core/iebitmap.h"
#include "imaging/io/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;
std::string gDir;
TIEBitmap* gPicture = nullptr;
TIOTIFFCompression gCompression = ioTIFF_UNCOMPRESSED;
const char* gPeerArgs = "none";

std::string Folder()
{
    const char* shm = "/dev/shm";
    std::string t = std::filesystem::is_directory(shm) ? "/dev/shm/dc-bench-XXXXXX" : "/tmp/dc-bench-XXXXXX";
    return ::mkdtemp(t.data()) ? t : std::string("/tmp");
}

bool Save(const std::string& name, TIOTIFFCompression compression)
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

void BM_Save(benchmark::State& state)
{
    for (auto _ : state)
        if (!Save(gDir + "/ours.tif", gCompression))
            state.SkipWithError("the TIFF was not written");
}

// The peer: libtiff writing the same pixels, read from an uncompressed file.
void BM_Tiffcp(benchmark::State& state)
{
    const std::string cmd =
        std::string("/usr/bin/tiffcp -c ") + gPeerArgs + " " + gDir + "/source.tif " + gDir + "/peer.tif";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("tiffcp failed");
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gDir = Folder();
    TIEBitmap picture;
    BenchPhoto(picture, kWidth, kHeight);
    gPicture = &picture;
    Save(gDir + "/source.tif", ioTIFF_UNCOMPRESSED);
    const struct {
        const char* Name;
        TIOTIFFCompression Compression;
        const char* PeerArgs;
    } kinds[] = {{"none", ioTIFF_UNCOMPRESSED, "none"}, {"lzw", ioTIFF_LZW, "lzw:2"}};
    double ratios[2] = {};
    for (int i = 0; i < 2; ++i) {
        gCompression = kinds[i].Compression;
        gPeerArgs = kinds[i].PeerArgs;
        const double save = BenchMedian(BM_Save, (std::string("SaveTIFF/") + kinds[i].Name).c_str());
        const double peer = BenchMedian(BM_Tiffcp, (std::string("Tiffcp/") + kinds[i].Name).c_str());
        ratios[i] = save / peer;
        std::printf("TIFF %s: save %.2f ms (%ju bytes), tiffcp %.2f ms (%ju bytes)\n", kinds[i].Name, save,
                    uintmax_t(std::filesystem::file_size(gDir + "/ours.tif")), peer,
                    uintmax_t(std::filesystem::file_size(gDir + "/peer.tif")));
    }
    for (int i = 0; i < 2; ++i)
        std::printf("ratio save / tiffcp (%s): %.3f (target at most 1.2)\n", kinds[i].Name, ratios[i]);
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
    return 0;
}
