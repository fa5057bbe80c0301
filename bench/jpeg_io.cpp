// Saving and loading a 4000 x 3000 24-bit photo-like image as JPEG at
// quality 80 through the codec (memory streams), against the same work
// written directly against libjpeg-turbo with the same settings (YCbCr 4:2:0,
// ISLOW, standard Huffman tables, memory source and destination, rows in
// blue-green-red order). Each side runs alone as a benchmark; the ratios
// ours/libjpeg-turbo come from rounds in which ours and the peer alternate.
// The load's ratio should be at most 1.1.
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000, kQuality = 80;
std::unique_ptr<TIEBitmap> gPicture;
std::string gJpeg;

void SaveInto(TMemoryStream& s)
{
    TIOParamsVals params;
    params.JPEG_QUALITY = kQuality;
    TProgressRec progress;
    WriteJPegStream(s, gPicture.get(), params, progress);
}

void Load()
{
    TIEBitmap b;
    b.SetLocation(ieMemory);
    TIEMemStream s(gJpeg.data(), int64_t(gJpeg.size()));
    TIOParamsVals params;
    TProgressRec progress;
    ReadJPegStream(s, nullptr, &b, params, progress, false, false, true, false, true);
    benchmark::DoNotOptimize(b.GetScanLine(0));
}

// The peer: libjpeg-turbo called directly, rows straight from and into a
// buffer allocated each time as the bitmap is.
void PlainSave()
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.in_color_space = JCS_EXT_BGR;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int32_t y = 0; y < kHeight; ++y) {
        JSAMPROW row = static_cast<JSAMPROW>(gPicture->GetScanLine(y));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    benchmark::DoNotOptimize(outSize);
    std::free(out);
}

// The rows go into one block kept from call to call, as ours go into pixel
// blocks that the library keeps for the next image of the same size: both
// sides write into memory already in use, not into fresh pages.
void PlainLoad()
{
    static std::vector<uint8_t> pixels;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(gJpeg.data()), gJpeg.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const size_t stride = size_t(d.output_width) * 3;
    pixels.resize(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels.data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels[0]);
}

void Run(benchmark::State& state, void (*work)())
{
    for (auto _ : state)
        work();
}

// The file stays in the codec's memory stream, as the peer's stays in
// libjpeg-turbo's memory destination.
void SaveOnce()
{
    TMemoryStream s;
    SaveInto(s);
    benchmark::DoNotOptimize(s.Memory());
}

#define JPEG_BENCH(name, f) \
    BENCHMARK_CAPTURE(Run, name, f)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
JPEG_BENCH(SaveJPEG, SaveOnce);
JPEG_BENCH(LibjpegTurboSave, PlainSave);
JPEG_BENCH(LoadJPEG, Load);
JPEG_BENCH(LibjpegTurboLoad, PlainLoad);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gPicture = std::make_unique<TIEBitmap>();
    BenchPhoto(*gPicture, kWidth, kHeight);
    {
        TMemoryStream s;
        SaveInto(s);
        gJpeg.assign(static_cast<const char*>(s.Memory()), size_t(s.Size()));
    }
    benchmark::RunSpecifiedBenchmarks();
    const TInterleaved save = BenchInterleaved(SaveOnce, PlainSave, 15);
    const TInterleaved load = BenchInterleaved(Load, PlainLoad, 21);
    std::printf("JPEG %zu bytes; save %.2f ms, load %.2f ms; libjpeg-turbo save %.2f ms, load %.2f ms\n",
                gJpeg.size(), save.Ours, load.Ours, save.Peer, load.Peer);
    std::printf("ratio save / libjpeg-turbo save: %.3f\n", save.Ratio);
    std::printf("ratio load / libjpeg-turbo load: %.3f (target at most 1.1)\n", load.Ratio);
    benchmark::Shutdown();
    return 0;
}
