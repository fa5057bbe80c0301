// The wave and the lens on a 4000 x 3000 24-bit image against ImageMagick's
// -wave and -implode (one thread), and the soft shadow of radius 10 on a
// 1000 x 1000 image with an alpha channel against Pillow's GaussianBlur(10)
// of the alpha plus the paste of the image over it. Rounds alternate which
// side goes first. ImageMagick's time is that of the command on the image
// less the same command on a 1 x 1 image (start-up), and also less a plain
// read and write of the image (the file work ours does not do); the ratio
// ours/peer is printed against both (below 1: faster than the peer).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_image.h"
#include "bench_pillow.h"
#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc_distort.h"
#include "imaging/proc/vivezuzproc_shadow.h"

namespace {

using TClock = std::chrono::steady_clock;

// Milliseconds since t0 on the steady clock, as a fraction.
double Since(TClock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - t0).count();
}

// Writes a binary PPM (P6, maxval 255) for ImageMagick to read; each scanline is read as TRGB, so
// the bitmap must be 24-bit, and the channels go out in r, g, b order.
void WritePpm(TIEBitmap& b, const std::string& name)
{
    std::ofstream f(name, std::ios::binary);
    f << "P6\n" << b.GetWidth() << " " << b.GetHeight() << "\n255\n";
    std::vector<char> row(size_t(b.GetWidth()) * 3);
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        const auto* p = static_cast<const TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            row[size_t(x) * 3] = char(p[x].r);
            row[size_t(x) * 3 + 1] = char(p[x].g);
            row[size_t(x) * 3 + 2] = char(p[x].b);
        }
        f.write(row.data(), std::streamsize(row.size()));
    }
}

// ImageMagick on one thread, its wall time in milliseconds.
double Magick(const std::string& in, const std::string& op, const std::string& out)
{
    // The thread limit is set both in the environment and on the command line; an empty op gives a
    // plain read and write, which measures the file work alone.
    const std::string command =
        "MAGICK_THREAD_LIMIT=1 /usr/bin/convert -limit thread 1 '" + in + "' " + op + " '" + out + "'";
    const auto t0 = TClock::now();
    const int rc = std::system(command.c_str());
    const double ms = Since(t0);
    // Any failing command ends the whole program, since a missing peer time would leave no ratio
    // to print.
    if (rc != 0) {
        std::fprintf(stderr, "ImageMagick failed: %s\n", command.c_str());
        std::exit(1);
    }
    return ms;
}

// On the Pillow side the image is loaded once from the raw RGBA file, then each line on stdin runs
// one shadow and prints its time in milliseconds, so start-up and the file read stay outside the
// measurement; the canvas grows by g, the image sits at half, and the alpha is shifted by ox, oy.
const char* const kShadowPeer = R"PY(
import sys, time
from PIL import Image, ImageFilter
w, h, g, ox, oy = (int(a) for a in sys.argv[1:6])
im = Image.frombytes('RGBA', (w, h), open(sys.argv[6], 'rb').read())
half = g // 2
for line in sys.stdin:
    t = time.perf_counter()
    alpha = Image.new('L', (w + g, h + g), 0)
    alpha.paste(im.getchannel('A'), (half + ox, half + oy))
    alpha = alpha.filter(ImageFilter.GaussianBlur(10))
    out = Image.new('RGBA', (w + g, h + g), (0, 0, 0, 0))
    out.putalpha(alpha)
    out.paste(im, (half, half), im)
    print((time.perf_counter() - t) * 1000, flush=True)
)PY";

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string folder = BenchFolder();
    // "shadow" as the argument runs the shadow alone.
    const bool shadowOnly = argc > 1 && std::string(argv[1]) == "shadow";

    // ---- wave and lens against ImageMagick
    if (!shadowOnly) {
        const int32_t W = 4000, H = 3000;
        TIEBitmap photo, work, tiny;
        BenchPhoto(photo, W, H);
        // The 1 x 1 image lets each command's start-up be measured and subtracted.
        BenchPhoto(tiny, 1, 1);
        const std::string big = folder + "/big.ppm", one = folder + "/one.ppm", out = folder + "/out.ppm";
        WritePpm(photo, big);
        WritePpm(tiny, one);
        struct TCase {
            const char* Name;
            std::string Op;
            std::function<void()> Ours;
        };
        const TCase cases[] = {
            {"wave", "-wave 25x150",
             [&] {
                 TProgressRec p;
                 _wave(&work, 25, 75, 0, false, p);
             }},
            {"lens / implode", "-implode 0.5",
             [&] {
                 TProgressRec p;
                 _lens(&work, W / 2, H / 2, W, H, 1.5, p);
             }},
        };
        const int rounds = 3;
        for (const TCase& c : cases) {
            std::vector<double> ours, peer, peerEffect;
            for (int i = 0; i < rounds; ++i) {
                // Each run starts from a fresh copy of photo, taken before t0, so only the effect
                // is timed.
                auto runOurs = [&] {
                    BenchCopyBitmap(photo, work);
                    const auto t0 = TClock::now();
                    c.Ours();
                    ours.push_back(Since(t0));
                };
                // Even rounds run ours before ImageMagick and odd rounds after; with three rounds,
                // ours goes first twice.
                if (i % 2 == 0)
                    runOurs();
                const double full = Magick(big, c.Op, out);
                const double start = Magick(one, c.Op, out);
                const double io = Magick(big, "", out);
                const double ioStart = Magick(one, "", out);
                // Worked case: full 900, start 60, io 400 and ioStart 50 give a peer time of 840
                // and a peerEffect of 900 - 400 - (60 - 50) = 490 ms.
                peer.push_back(full - start);
                peerEffect.push_back(full - io - (start - ioStart));
                if (i % 2 == 1)
                    runOurs();
            }
            // Medians of the rounds, so one slow round does not move the result.
            const double o = BenchMedianOf(ours), p = BenchMedianOf(peer), e = BenchMedianOf(peerEffect);
            std::printf("%-16s ours %8.1f ms  ImageMagick less start-up %8.1f ms (ratio ours/peer %.3f)  "
                        "less start-up and file work %8.1f ms (ratio %.3f)\n",
                        c.Name, o, p, o / p, e, o / e);
            // Flushed so each line shows before the remaining work.
            std::fflush(stdout);
        }
    }

    // ---- soft shadow against Pillow
    {
        const int32_t W = 1000, H = 1000, ox = 5, oy = 5;
        const double radius = 10;
        TIEBitmap shape, work;
        BenchPhoto(shape, W, H);
        // An opaque disc with a soft rim on a transparent ground.
        TIEBitmap* alpha = shape.GetAlphaChannel();
        std::string rgba;
        rgba.reserve(size_t(W) * H * 4);
        for (int32_t y = 0; y < H; ++y) {
            auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
            const auto* p = static_cast<const TRGB*>(shape.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x) {
                const double d = std::hypot(x - W / 2.0, y - H / 2.0);
                // Alpha is 255 out to a distance of 409 from the centre, 0 from 410 on, and
                // partial between; at d = 409.5 it is 0.5 * 255, truncated to 127.
                a[x] = uint8_t(std::clamp(410 - d, 0.0, 1.0) * 255);
                // The same pixels, interleaved as RGBA, become the file the Pillow script reads
                // with frombytes.
                rgba += char(p[x].r);
                rgba += char(p[x].g);
                rgba += char(p[x].b);
                rgba += char(a[x]);
            }
        }
        const std::string rgbaFile = folder + "/shape.rgba";
        std::ofstream(rgbaFile, std::ios::binary).write(rgba.data(), std::streamsize(rgba.size()));
        // IEShadowGrowth for this radius and offset sizes the script's canvas, w + g by h + g.
        const int32_t g = IEShadowGrowth(radius, ox, oy);
        TPythonPeer pillow;
        if (!pillow.Start(kShadowPeer, {std::to_string(W), std::to_string(H), std::to_string(g), std::to_string(ox),
                                        std::to_string(oy), rgbaFile})) {
            std::fprintf(stderr, "the Python peer did not start\n");
            return 1;
        }
        std::vector<double> ours, peer;
        const int rounds = 11;
        // Runs rounds + 1 passes, 12 here; the first is a warm-up and is dropped, leaving 11
        // samples per side.
        for (int i = 0; i <= rounds; ++i) {
            double o = 0, p = 0;
            auto runOurs = [&] {
                BenchCopyBitmap(shape, work);
                const auto t0 = TClock::now();
                _IEAddSoftShadow(&work, radius, ox, oy, true, TRGB{0, 0, 0});
                o = Since(t0);
            };
            if (i % 2 == 0)
                runOurs();
            // A negative reply is treated as a failure of the script.
            p = pillow.Ask("shadow");
            if (p < 0) {
                std::fprintf(stderr, "the Python peer failed\n");
                return 1;
            }
            if (i % 2 == 1)
                runOurs();
            if (i == 0)
                continue;  // warm-up
            ours.push_back(o);
            peer.push_back(p);
        }
        const double o = BenchMedianOf(ours), p = BenchMedianOf(peer);
        std::printf("%-16s ours %8.1f ms  Pillow GaussianBlur(10) + paste %8.1f ms  ratio ours/peer %.3f\n",
                    "soft shadow r10", o, p, o / p);
    }
    // Removes the PPM and RGBA files written above.
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
