// Encoding and decoding a 4000 x 3000 24-bit photo-like image as a JPEG 2000
// code stream, losslessly and at rate 20, through our codec (file streams, a
// memory bitmap) against OpenJPEG doing the same work in the same process:
// the same library with the same parameters, from interleaved red-green-blue
// rows into its image and out to a file through its own file stream, and
// back into interleaved rows. That peer measures our overhead only; the two
// encoders must write the same bytes. J2000_RATE is the share of the
// uncompressed size that is kept: 0.05 is opj_compress's -r 20 (the library's
// compression ratio 1 / 0.05). The command-line tools opj_compress and
// opj_decompress are timed as well on the same files, less the same tool's
// run on a 64 x 64 picture timed in the same round (its process start-up,
// which ours in process does not pay; PPM input or output stays counted),
// and their ratios printed beside. Files live in memory-backed storage; the
// sides of a round run in a rotating order. On a shared machine the
// wall-clock times follow the load, so the ratios are given for processor
// time as well (ours and the in-process peer: this process's; the tools:
// their own, as children), which counts the work alone.
#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_cpu.h"
#include "bench_files.h"
#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/codecs/j2kfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000, kRounds = 3;
std::string gDir;
TIEBitmap* gPicture = nullptr;
std::vector<uint8_t> gRGB;  // the picture's rows in red-green-blue order

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

void Quiet(const char*, void*) {}

bool EncodeOurs(double rate, const std::string& name)
{
    TFileStream f(name, fmCreate);
    TIOParamsVals params;
    params.J2000_RATE = rate;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    J2KWriteStream(f, gPicture, params, progress, J2KFormatJ2K);
    return !abort.load();
}

bool DecodeOurs(const std::string& name, TIEBitmap& b)
{
    b.MinFileSize = 0x7FFFFFFF;
    b.SetLocation(ieMemory);
    TFileStream f(name, fmOpenRead);
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    J2KReadStream(f, &b, params, progress, false);
    return !abort.load() && b.GetWidth() == kWidth && b.GetHeight() == kHeight;
}

// OpenJPEG with opj_compress's defaults and our rate: one quality layer at
// compression ratio 1 / rate, none for lossless; the reversible transforms.
bool EncodePeer(double rate, const std::string& name)
{
    opj_image_cmptparm_t cp[3] = {};
    for (auto& c : cp) {
        c.dx = c.dy = 1;
        c.w = kWidth;
        c.h = kHeight;
        c.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, cp, OPJ_CLRSPC_SRGB);
    image->x1 = kWidth;
    image->y1 = kHeight;
    const size_t n = size_t(kWidth) * kHeight;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            image->comps[c].data[i] = gRGB[i * 3 + size_t(c)];
    opj_cparameters_t par;
    opj_set_default_encoder_parameters(&par);
    par.tcp_numlayers = 1;
    par.cp_disto_alloc = 1;
    par.tcp_rates[0] = rate < 1 ? float(1 / rate) : 0;
    par.tcp_mct = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_stream_t* s = opj_stream_create_default_file_stream(name.c_str(), OPJ_FALSE);
    const bool ok = s && opj_setup_encoder(codec, &par, image) && opj_start_compress(codec, image, s) &&
                    opj_encode(codec, s) && opj_end_compress(codec, s);
    opj_stream_destroy(s);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok;
}

// Back into interleaved rows, kept from call to call as our bitmap's blocks are.
bool DecodePeer(const std::string& name)
{
    static std::vector<uint8_t> rows;
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    opj_stream_t* s = opj_stream_create_default_file_stream(name.c_str(), OPJ_TRUE);
    opj_image_t* image = nullptr;
    bool ok = s && opj_setup_decoder(codec, &dp) && opj_read_header(s, codec, &image) &&
              opj_decode(codec, s, image) && opj_end_decompress(codec, s) && image->numcomps >= 3;
    if (ok) {
        const size_t n = size_t(image->comps[0].w) * image->comps[0].h;
        rows.resize(n * 3);
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                rows[i * 3 + size_t(c)] = uint8_t(image->comps[c].data[i]);
    }
    opj_image_destroy(image);
    opj_stream_destroy(s);
    opj_destroy_codec(codec);
    return ok;
}

void Tool(const std::string& command)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        Fail(("failed: " + command).c_str());
}

// BenchInterleaved on the wall clock and on processor time at once, each
// side's processor time read on its own clock, the three sides of a round
// (ours, the peer and the peer's start-up, which is taken off the peer's
// time) in a rotating order.
struct TTimes {
    TInterleaved Wall, Cpu;
    double StartWall = 0, StartCpu = 0;  // medians of the start-up
};

template <class TOurs, class TPeer, class TStart>
TTimes Interleaved(TOurs&& ours, TPeer&& peer, TStart&& start, double (*PeerClock)(), int rounds)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> w[4], c[4];
    auto timed = [](auto& run, double (*clock)(), double& wall) {
        const auto t0 = Clock::now();
        const double c0 = clock();
        run();
        wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        return clock() - c0;
    };
    for (int i = 0; i < rounds + 1; ++i) {
        double wall[3] = {}, cpu[3] = {};
        for (int k = 0; k < 3; ++k) {
            const int which = (i + k) % 3;
            if (which == 0)
                cpu[0] = timed(ours, ProcessCpuMs, wall[0]);
            else if (which == 1)
                cpu[1] = timed(peer, PeerClock, wall[1]);
            else
                cpu[2] = timed(start, PeerClock, wall[2]);
        }
        if (i == 0)
            continue;
        const double pw = std::max(wall[1] - wall[2], 1e-6), pc = std::max(cpu[1] - cpu[2], 1e-6);
        w[0].push_back(wall[0]), w[1].push_back(pw), w[2].push_back(wall[0] / pw), w[3].push_back(wall[2]);
        c[0].push_back(cpu[0]), c[1].push_back(pc), c[2].push_back(cpu[0] / pc), c[3].push_back(cpu[2]);
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {{median(w[0]), median(w[1]), median(w[2])},
            {median(c[0]), median(c[1]), median(c[2])},
            median(w[3]),
            median(c[3])};
}

// Each side alone, for its own timings (--benchmark_filter picks them).
void BM_Encode(benchmark::State& state, double rate)
{
    for (auto _ : state)
        if (!EncodeOurs(rate, gDir + "/bm.j2k"))
            state.SkipWithError("our encoder failed");
}
void BM_EncodeOpenJPEG(benchmark::State& state, double rate)
{
    for (auto _ : state)
        if (!EncodePeer(rate, gDir + "/bm.j2k"))
            state.SkipWithError("OpenJPEG's encoder failed");
}
BENCHMARK_CAPTURE(BM_Encode, lossless, 1.0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EncodeOpenJPEG, lossless, 1.0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gDir = BenchFolder();
    TIEBitmap picture;
    BenchPhoto(picture, kWidth, kHeight);
    gPicture = &picture;
    gRGB.resize(size_t(kWidth) * kHeight * 3);
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (int32_t y = 0; y < kHeight; ++y) {
        const auto* row = static_cast<const TRGB*>(picture.GetScanLine(y));
        uint8_t* p = gRGB.data() + size_t(y) * kWidth * 3;
        for (int32_t x = 0; x < kWidth; ++x) {
            p[x * 3] = row[x].r;
            p[x * 3 + 1] = row[x].g;
            p[x * 3 + 2] = row[x].b;
        }
    }
    ppm.append(reinterpret_cast<const char*>(gRGB.data()), gRGB.size());
    const std::string in = gDir + "/in.ppm";
    std::ofstream(in, std::ios::binary) << ppm;
    // The tools' start-up: the same runs on a 64 x 64 picture (next to no
    // work, and large enough for the default six resolution levels).
    const std::string tinyIn = gDir + "/tiny.ppm", tiny = gDir + "/tiny.j2k";
    std::ofstream(tinyIn, std::ios::binary) << "P6\n64 64\n255\n" + std::string(64 * 64 * 3, '\x80');

    const struct {
        const char* Name;
        double Rate;      // J2000_RATE
        const char* Opj;  // opj_compress's option for it
    } cases[] = {{"lossless", 1.0, ""}, {"rate 20", 0.05, " -r 20"}};
    std::printf("J2000_RATE 1.0 is lossless (no -r); J2000_RATE 0.05 keeps 1/20 of the size: opj_compress -r 20\n");
    // Per case: encode and decode against OpenJPEG in process, then against the tools.
    TTimes times[2][4];
    const auto nothing = [] {};
    for (int i = 0; i < 2; ++i) {
        const std::string ours = gDir + "/ours.j2k", peer = gDir + "/peer.j2k", tool = gDir + "/tool.j2k";
        if (!EncodeOurs(cases[i].Rate, ours) || !EncodePeer(cases[i].Rate, peer))
            Fail("an encoder failed");
        Tool("opj_compress -i " + in + " -o " + tool + cases[i].Opj);
        Tool("opj_compress -i " + tinyIn + " -o " + tiny + cases[i].Opj);
        if (BenchFileBytes(ours) != BenchFileBytes(peer))
            Fail("our code stream differs from OpenJPEG's with the same parameters");
        {
            TIEBitmap b;
            if (!DecodeOurs(ours, b))
                Fail("our decoder failed");
        }
        const auto encodeOurs = [&] { EncodeOurs(cases[i].Rate, ours); };
        const auto decodeOurs = [&] {
            TIEBitmap b;
            DecodeOurs(ours, b);
        };
        const auto encodePeer = [&] { EncodePeer(cases[i].Rate, peer); };
        const auto decodePeer = [&] { DecodePeer(peer); };
        const auto encodeTool = [&] { Tool("opj_compress -i " + in + " -o " + tool + cases[i].Opj); };
        const auto decodeTool = [&] { Tool("opj_decompress -i " + tool + " -o " + gDir + "/out.ppm"); };
        const auto encodeTiny = [&] { Tool("opj_compress -i " + tinyIn + " -o " + tiny + cases[i].Opj); };
        const auto decodeTiny = [&] { Tool("opj_decompress -i " + tiny + " -o " + gDir + "/tiny-out.ppm"); };
        times[i][0] = Interleaved(encodeOurs, encodePeer, nothing, ProcessCpuMs, kRounds);
        times[i][1] = Interleaved(decodeOurs, decodePeer, nothing, ProcessCpuMs, kRounds);
        times[i][2] = Interleaved(encodeOurs, encodeTool, encodeTiny, ChildrenCpuMs, kRounds);
        times[i][3] = Interleaved(decodeOurs, decodeTool, decodeTiny, ChildrenCpuMs, kRounds);
        const TTimes* t = times[i];
        std::printf("JPEG 2000 %s (ours %ju bytes, the same as OpenJPEG in-process; opj_compress %ju): encode ours "
                    "%.1f ms, OpenJPEG in-process %.1f ms, opj_compress %.1f ms less its start-up %.1f ms; decode "
                    "ours %.1f ms, OpenJPEG in-process %.1f ms, opj_decompress %.1f ms less its start-up %.1f ms\n",
                    cases[i].Name, uintmax_t(std::filesystem::file_size(ours)),
                    uintmax_t(std::filesystem::file_size(tool)), t[0].Wall.Ours, t[0].Wall.Peer, t[2].Wall.Peer,
                    t[2].StartWall, t[1].Wall.Ours, t[1].Wall.Peer, t[3].Wall.Peer, t[3].StartWall);
    }
    benchmark::RunSpecifiedBenchmarks();
    for (int i = 0; i < 2; ++i) {
        const TTimes* t = times[i];
        std::printf("processor time, %s: encode ours %.1f ms, OpenJPEG in-process %.1f ms, opj_compress %.1f ms "
                    "less its start-up %.1f ms; decode ours %.1f ms, OpenJPEG in-process %.1f ms, opj_decompress "
                    "%.1f ms less its start-up %.1f ms\n",
                    cases[i].Name, t[0].Cpu.Ours, t[0].Cpu.Peer, t[2].Cpu.Peer, t[2].StartCpu, t[1].Cpu.Ours,
                    t[1].Cpu.Peer, t[3].Cpu.Peer, t[3].StartCpu);
        const char* what[4] = {"encode ours/OpenJPEG in-process", "decode ours/OpenJPEG in-process",
                               "encode ours/(opj_compress less start-up)",
                               "decode ours/(opj_decompress less start-up)"};
        for (int k = 0; k < 4; ++k)
            std::printf("ratio %s (%s): %.3f wall clock, %.3f processor time\n", what[k], cases[i].Name,
                        t[k].Wall.Ratio, t[k].Cpu.Ratio);
    }
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
    benchmark::Shutdown();
    return 0;
}
