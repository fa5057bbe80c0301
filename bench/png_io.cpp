// Saving and loading a 4000 x 3000 24-bit image as PNG with the default
// parameters (8-bit RGB, filter none, level 5, pHYs and bKGD) through the
// codec on memory streams, against the same work written directly against
// libpng with the same settings on memory (the peer), and against Pillow's
// save (its own defaults) and load on memory, timed inside Python. Prints the
// ratios ours/libpng (the goal is at most 1.1) and pillow/ours.
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bench_image.h"
#include "bench_python.h"
#include "bench_reporter.h"
#include "imaging/codecs/pngfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

// The picture's size, 12 million pixels. The libpng writer declares W by H in its header, and
// LoadOurs rejects any load whose width is not W.
constexpr int32_t W = 4000, H = 3000;
// Filled once by BenchPhoto in main; every save, ours and libpng's, encodes this bitmap.
TIEBitmap gImage;
// The directory mkdtemp makes in main; it holds ours.png for the Python run and is removed before
// the results print.
std::string gDir;

std::string Path(const char* name)
{
    return gDir + "/" + name;
}

// Filled in main before any benchmark runs, with the same default parameters SaveOurs uses; the
// same bytes go to ours.png, so Pillow decodes what ours and libpng decode.
std::string gPNG;  // our default save of the picture, which every load reads

bool SaveOurs()
{
    TMemoryStream s;
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    // Success is judged by this flag alone: if it is set after the write, the round counts as
    // failed.
    progress.AbortFlag = &abort;
    WritePNGStream(s, &gImage, params, progress, nullptr);
    // Keeps the encoded bytes observable, so the compiler cannot drop the write.
    benchmark::DoNotOptimize(s.Memory());
    return !abort.load();
}

bool LoadOurs()
{
    // Reads from the bytes saved in main rather than from a file, so only decoding is timed.
    TStringStream s(gPNG);
    TIEBitmap b;
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    ReadPNGStream(s, &b, params, progress, false);
    // A width other than W counts as a failed load.
    return !abort.load() && b.GetWidth() == W;
}

// The peer: libpng writing into and reading from memory, rows straight from
// and into a bitmap.
void PeerWrite(png_structp png, png_bytep data, size_t n)
{
    // The io pointer is the std::string given to png_set_write_fn; each piece of output libpng
    // produces is appended to it.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// All output already sits in the string, so flushing has nothing to do.
void PeerFlush(png_structp) {}
// Data is the encoded file and Pos is how many of its bytes libpng has consumed.
struct TPeerSource {
    const std::string* Data;
    size_t Pos;
};
void PeerRead(png_structp png, png_bytep data, size_t n)
{
    auto* src = static_cast<TPeerSource*>(png_get_io_ptr(png));
    // A request past the end raises png_error, which jumps back to LoadPeer's setjmp and makes it
    // return false. For example, Pos 96 and n 8 on a 100-byte file gives 104 > 100.
    if (src->Pos + n > src->Data->size())
        png_error(png, "short");
    std::memcpy(data, src->Data->data() + src->Pos, n);
    src->Pos += n;
}

bool SavePeer()
{
    {
        std::string out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back here with a nonzero value; the save then returns
        // false.
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_set_write_fn(png, &out, PeerWrite, PeerFlush);
        png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // 11811 pixels per metre is 300 per inch (11811 x 0.0254 = 300.0).
        png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        // Zero-initialised, so the bKGD chunk gives black.
        png_color_16 bg{};
        png_set_bKGD(png, info, &bg);
        png_set_compression_level(png, 5);
        // Has libpng take each pixel's bytes as blue, green, red, so rows go from the bitmap's
        // scanlines to libpng with no conversion pass.
        png_set_bgr(png);
        png_write_info(png, info);
        // One png_write_rows call per row, 3000 in all, each pointing straight at the bitmap's
        // scanline.
        for (int32_t y = 0; y < H; ++y) {
            png_bytep row = static_cast<png_bytep>(gImage.GetScanLine(y));
            png_write_rows(png, &row, 1);
        }
        // Finishes the compressed data and writes the closing chunk. The destroy then frees
        // libpng's structures before out leaves scope, all inside the timed call.
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
    return true;
}

bool LoadPeer()
{
    {
        TIEBitmap target;
        TPeerSource src{&gPNG, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_set_read_fn(png, &src, PeerRead);
        png_read_info(png, info);
        // Transforms are set after png_read_info and before png_read_update_info, so the row
        // layout read next reflects them.
        png_set_bgr(png);
        // For a non-interlaced file this asks for a single pass, so one png_read_rows per row
        // reads the whole image.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        target.Allocate(int32_t(png_get_image_width(png, info)), int32_t(png_get_image_height(png, info)), ie24RGB);
        for (int32_t y = 0; y < target.GetHeight(); ++y) {
            png_bytep row = static_cast<png_bytep>(target.GetScanLine(y));
            png_read_rows(png, &row, nullptr, 1);
        }
        // Reads the chunks after the image data; the null info pointer discards them.
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
    }
    return true;
}


void Run(benchmark::State& state, bool (*work)())
{
    // Each iteration runs one whole save or load; a false result marks the benchmark failed
    // through SkipWithError.
    for (auto _ : state)
        if (!work())
            state.SkipWithError("failed");
}
// The names come out as Run/SaveOurs and so on, and main passes them as filters. Each runs three
// repetitions, reports aggregates only, in milliseconds.
BENCHMARK_CAPTURE(Run, SaveOurs, SaveOurs)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, SaveLibpng, SavePeer)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, LoadOurs, LoadOurs)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, LoadLibpng, LoadPeer)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

bool RunPillow(double& saveMs, double& loadMs)
{
    // The script decodes ours.png, from the directory given as argv[1], once up front. It then
    // times three in-memory saves with Pillow's defaults and three loads of the same bytes, and
    // prints the median of each in milliseconds.
    const std::string script = "import sys, time, statistics\n"
                               "from PIL import Image\n"
                               "d = sys.argv[1]\n"
                               "import io\n"
                               "data = open(d + '/ours.png', 'rb').read()\n"
                               "im = Image.open(io.BytesIO(data)); im.load()\n"
                               "s = []\n"
                               "for _ in range(3):\n"
                               "    t = time.perf_counter(); im.save(io.BytesIO(), 'PNG'); "
                               "s.append(time.perf_counter() - t)\n"
                               "l = []\n"
                               "for _ in range(3):\n"
                               "    t = time.perf_counter(); Image.open(io.BytesIO(data)).load(); "
                               "l.append(time.perf_counter() - t)\n"
                               "print(statistics.median(s) * 1000, statistics.median(l) * 1000)\n";
    double ms[2];
    // The save median comes first and the load median second, in the order the script prints them.
    if (!PythonNumbers(script, gDir, ms, 2))
        return false;
    saveMs = ms[0];
    loadMs = ms[1];
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();
    // mkdtemp replaces the XXXXXX with unique characters and creates the directory; if that fails
    // the run ends with status 1.
    char templ[] = "/tmp/dc-bench-png-XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    gDir = templ;
    BenchPhoto(gImage, W, H);
    {
        // One untimed save with default parameters gives the bytes every load decodes and the file
        // Pillow reads.
        TMemoryStream s;
        TIOParamsVals params;
        TProgressRec progress;
        WritePNGStream(s, &gImage, params, progress, nullptr);
        gPNG.assign(static_cast<const char*>(s.Memory()), size_t(s.Size()));
        TFileStream f(Path("ours.png"), fmCreate);
        f.WriteBuffer(gPNG.data(), int64_t(gPNG.size()));
    }

    TMedianReporter save, load, saveLib, loadLib;
    // The second argument is a filter, so each call runs only the benchmark whose name matches,
    // and its median goes to its own reporter.
    benchmark::RunSpecifiedBenchmarks(&save, "Run/SaveOurs");
    benchmark::RunSpecifiedBenchmarks(&saveLib, "Run/SaveLibpng");
    benchmark::RunSpecifiedBenchmarks(&load, "Run/LoadOurs");
    benchmark::RunSpecifiedBenchmarks(&loadLib, "Run/LoadLibpng");
    // Ours and libpng alternate for 9 rounds when saving and 15 when loading; the ratio is ours
    // over libpng.
    const double saveRatio = BenchInterleaved(SaveOurs, SavePeer, 9).Ratio;
    const double loadRatio = BenchInterleaved(LoadOurs, LoadPeer, 15).Ratio;
    double pillowSave = 0, pillowLoad = 0;
    const bool pillow = RunPillow(pillowSave, pillowLoad);
    // The directory is removed before the Pillow result is checked, so it goes on failure too.
    std::filesystem::remove_all(gDir);
    if (!pillow) {
        std::fprintf(stderr, "the Pillow run failed\n");
        return 1;
    }
    std::printf("save: ours %.1f ms; libpng %.1f ms; pillow %.1f ms\n", save.Median, saveLib.Median, pillowSave);
    std::printf("load: ours %.1f ms; libpng %.1f ms; pillow %.1f ms\n", load.Median, loadLib.Median, pillowLoad);
    std::printf("ratio save ours/libpng (median of alternating rounds): %.3f (goal at most 1.1)\n", saveRatio);
    std::printf("ratio load ours/libpng (median of alternating rounds): %.3f (goal at most 1.1)\n", loadRatio);
    // Above 1 means Pillow took longer than ours.
    std::printf("ratio save pillow/ours: %.2f\n", pillowSave / save.Median);
    std::printf("ratio load pillow/ours: %.2f\n", pillowLoad / load.Median);
    benchmark::Shutdown();
    return 0;
}
