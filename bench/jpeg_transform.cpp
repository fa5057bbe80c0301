// Rotating a 4000 x 3000 JPEG (quality 90, 4:2:0, with a comment and an APP
// marker) by 90 degrees without loss, file to file, through the component's
// JpegLosslessTransform against jpegtran -rotate 90 -trim with the matching
// -copy option: the whole jpegtran run is timed (process start included,
// nothing subtracted), and both results must be the same bytes. The same
// transform through TurboJPEG in the same process (reading and writing the
// files as we do) is timed beside it, for our overhead alone. Files live in
// memory-backed storage; ours and the peers alternate round by round.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio_jpegtools.h"
#include "platform/base/Streams.h"
#include "platform/gui/Graphics.h"

namespace {

// kRounds is the number of alternating rounds given to each BenchInterleaved comparison in main,
// for both the jpegtran and the TurboJPEG pairings.
constexpr int32_t kWidth = 4000, kHeight = 3000, kRounds = 15;
// Set once by main from BenchFolder before any transform runs. The input in.jpg, every output and
// plain.jpg all live here, and the folder is removed at the end.
std::string gDir;

// Any failed setup step, failed transform or byte mismatch ends the whole run here with status 1,
// so no ratio is ever printed for a case whose results were not checked.
void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Reads in.jpg on every call, as both peers do, so file reading is inside each timed round. The
// result is returned so that main can stop and the benchmark can report an error.
bool Ours(TIEJpegCopyMarkers copy, const std::string& out)
{
    return JpegLosslessTransform(gDir + "/in.jpg", out, jtRotate90, false, copy, TRect{});
}

// The command runs through the shell, so the timed peer includes starting the jpegtran process.
// Any nonzero exit status stops the run.
void Jpegtran(const char* copy, const std::string& out)
{
    const std::string cmd = "jpegtran -rotate 90 -trim -copy " + std::string(copy) + " -outfile " + out + " " + gDir +
                            "/in.jpg";
    if (std::system(cmd.c_str()) != 0)
        Fail("jpegtran failed");
}

// Reads the input file and writes the output file itself, so the work matches what Ours does apart
// from the transform.
bool Turbo(TIEJpegCopyMarkers copy, const std::string& out)
{
    const std::string in = BenchFileBytes(gDir + "/in.jpg");
    tjhandle h = tjInitTransform();
    tjtransform t{};
    t.op = TJXOP_ROT90;
    // TurboJPEG can only copy all markers or none. Every mode other than jcCopyAll becomes
    // COPYNONE, which is why main skips this peer for the comments case.
    t.options = TJXOPT_TRIM | (copy == jcCopyAll ? 0 : TJXOPT_COPYNONE);
    unsigned char* dst = nullptr;
    unsigned long size = 0;
    // One transform is applied. TurboJPEG allocates dst; it is freed below whether or not the call
    // succeeded.
    const bool ok = tjTransform(h, reinterpret_cast<const unsigned char*>(in.data()), in.size(), 1, &dst, &size, &t,
                                0) == 0;
    // The output file is written only on success. A failed call leaves any earlier turbo.jpg in
    // place and returns false.
    if (ok) {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        std::fwrite(dst, 1, size, f);
        std::fclose(f);
    }
    tjFree(dst);
    tjDestroy(h);
    return ok;
}

// The registered benchmark times only our copy-all rotation. A failure marks the benchmark with an
// error instead of exiting.
void BM_RotateOurs(benchmark::State& state)
{
    for (auto _ : state)
        if (!Ours(jcCopyAll, gDir + "/bm.jpg"))
            state.SkipWithError("our transform failed");
}
BENCHMARK(BM_RotateOurs)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gDir = BenchFolder();
    {
        // The block ends the stream's and the bitmap's lifetime before exiftool reads plain.jpg.
        TIEBitmap picture;
        BenchPhoto(picture, kWidth, kHeight);
        TFileStream f(gDir + "/plain.jpg", fmCreate);
        TIOParamsVals params;
        params.JPEG_QUALITY = 90;
        TProgressRec progress;
        WriteJPegStream(f, &picture, params, progress);
    }
    // exiftool writes in.jpg from plain.jpg with a comment and an XMP title added. These give the
    // -copy modes different markers to keep or drop.
    if (std::system(("exiftool -q -o " + gDir + "/in.jpg -Comment=bench -XMP:Title=bench " + gDir + "/plain.jpg")
                        .c_str()) != 0)
        Fail("exiftool failed");

    const struct {
        TIEJpegCopyMarkers Copy;
        const char* Option;
    } cases[] = {{jcCopyNone, "none"}, {jcCopyComments, "comments"}, {jcCopyAll, "all"}};
    // vsTurbo[1], the comments case, is never filled; the ratio loop below reads only indices 0
    // and 2.
    TInterleaved vsTool[3], vsTurbo[3];
    for (int i = 0; i < 3; ++i) {
        const std::string ours = gDir + "/ours.jpg", ref = gDir + "/ref.jpg", turbo = gDir + "/turbo.jpg";
        // Correctness comes first: our output must equal jpegtran's byte for byte, or nothing is
        // timed for this mode.
        if (!Ours(cases[i].Copy, ours))
            Fail("our transform failed");
        Jpegtran(cases[i].Option, ref);
        if (BenchFileBytes(ours) != BenchFileBytes(ref))
            Fail(std::string("our result differs from jpegtran -copy ") + cases[i].Option);
        // The lambdas capture i by reference. They are run only inside this call, so they never
        // see a later i.
        vsTool[i] = BenchInterleaved([&] { Ours(cases[i].Copy, ours); }, [&] { Jpegtran(cases[i].Option, ref); },
                                     kRounds);
        if (cases[i].Copy != jcCopyComments)
            vsTurbo[i] = BenchInterleaved([&] { Ours(cases[i].Copy, ours); }, [&] { Turbo(cases[i].Copy, turbo); },
                                          kRounds);
        std::printf("rotate 90 -copy %s (%ju bytes, the same as jpegtran's): ours %.1f ms, jpegtran %.1f ms%s\n",
                    cases[i].Option, uintmax_t(std::filesystem::file_size(ours)), vsTool[i].Ours, vsTool[i].Peer,
                    cases[i].Copy != jcCopyComments
                        ? (", TurboJPEG in-process " + std::to_string(vsTurbo[i].Peer) + " ms").c_str()
                        : "");
    }
    // The registered benchmark runs after the comparisons, while in.jpg still exists.
    benchmark::RunSpecifiedBenchmarks();
    for (int i = 0; i < 3; ++i)
        std::printf("ratio rotate 90 ours/jpegtran (-copy %s): %.3f\n", cases[i].Option, vsTool[i].Ratio);
    // Steps by 2 to visit only none (0) and all (2), the modes that have a TurboJPEG time.
    for (int i = 0; i < 3; i += 2)
        std::printf("ratio rotate 90 ours/TurboJPEG in-process (-copy %s): %.3f\n", cases[i].Option,
                    vsTurbo[i].Ratio);
    // The error_code overload keeps a failed removal from throwing at exit.
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
    benchmark::Shutdown();
    return 0;
}
