// Skew detection of a 300 dpi A4 page of text (2480 x 3508) that Pillow
// rendered and turned by a known angle, 1-bit and grey: the vote transform
// (edge map for the grey page) refined by the fine search, timed with its
// angle error beside ImageMagick's "-deskew 40%" of the same page (one
// thread). ImageMagick's deskew also turns the page, which ours leaves to
// the caller: its detection is the deskew run (the angle printed, no image
// written) less a run that only turns the same page by the same angle with
// the same distortion and writes nothing, timed in the same round; so the
// start-up, the reading of the page and the turn fall out (where the turn
// alone costs as much as the whole run, as on the grey page, the difference
// says nothing, and only the ratio to the whole run is printed). Then the
// search of a 64 x 64 template in a 2000 x 2000 grey image (one pass, the
// template's own size): its time and the number of places scored, against
// a NumPy mean absolute difference over the same places, timed in Python.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "bench_files.h"
#include "bench_image.h"
#include "bench_pillow.h"
#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_skew.h"

namespace {

constexpr double kTruth = 3.7;  // Pillow's counter-clockwise turn of the page
constexpr int32_t kPageW = 2480, kPageH = 3508;

// The page: lines of 10-point text over the whole A4 sheet, turned without
// growing the sheet; written as a grey PNG, a 1-bit PNG and raw grey bytes.
const char* const kPageScript = R"PY(
import sys
from PIL import Image, ImageDraw, ImageFont
d, angle = sys.argv[1], float(sys.argv[2])
font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 42)
words = ('scanned pages are seldom quite straight on the glass so the lines of text lean by a small angle '
         'that is measured and turned back before the page is read').split()
page = Image.new('L', (2480, 3508), 255)
draw = ImageDraw.Draw(page)
y, i = 240, 0
while y < 3508 - 300:
    line = ''
    while draw.textlength(line + words[i % len(words)], font=font) < 2480 - 2 * 240:
        line += words[i % len(words)] + ' '
        i += 1
    draw.text((240, y), line, font=font, fill=0)
    y += 62 if (y // 62) % 12 else 124
page = page.rotate(angle, resample=Image.BICUBIC, fillcolor=255)
page.save(d + '/grey.png')
bw = page.point(lambda v: 255 if v >= 128 else 0)
bw.convert('1', dither=Image.NONE).save(d + '/bw.png')
open(d + '/grey.raw', 'wb').write(page.tobytes())
open(d + '/bw.raw', 'wb').write(bw.tobytes())
)PY";

// The peer of the pattern search: the mean absolute difference of the
// template at every place, one template pixel at a time over all places.
const char* const kSearchPeer = R"PY(
import sys, time
import numpy as np
w, h, tw, th, n = (int(a) for a in sys.argv[1:6])
img = np.fromfile(sys.argv[6], dtype=np.uint8).reshape(h, w).astype(np.int16)
tpl = np.fromfile(sys.argv[7], dtype=np.uint8).reshape(th, tw).astype(np.int16)
for line in sys.stdin:
    t = time.perf_counter()
    acc = np.zeros((n, n), np.int32)
    tmp = np.empty((n, n), np.int16)
    for dy in range(th):
        rows = img[dy:dy + n]
        for dx in range(tw):
            np.subtract(rows[:, dx:dx + n], tpl[dy, dx], out=tmp)
            np.abs(tmp, out=tmp)
            np.add(acc, tmp, out=acc)
    mad = acc / (255.0 * tw * th)
    best = np.unravel_index(np.argmin(mad), mad.shape)
    ms = (time.perf_counter() - t) * 1000
    sys.stderr.write('numpy best place %d,%d\n' % (best[1], best[0]))
    print(ms, flush=True)
)PY";

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Ms(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

void LoadRaw(TIEBitmap& b, const std::string& file, bool bw)
{
    const std::string bytes = BenchFileBytes(file);
    if (bytes.size() != size_t(kPageW) * kPageH) {
        std::fprintf(stderr, "page %s not made\n", file.c_str());
        std::exit(1);
    }
    b.MinFileSize = 0x7FFFFFFF;
    b.SetLocation(ieMemory);
    b.Allocate(kPageW, kPageH, bw ? ie1g : ie24RGB);
    for (int32_t y = 0; y < kPageH; ++y) {
        const auto* src = reinterpret_cast<const uint8_t*>(bytes.data()) + size_t(y) * kPageW;
        if (bw) {
            auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
            std::memset(row, 0, size_t(b.GetRowLen()));
            for (int32_t x = 0; x < kPageW; ++x)
                if (src[x])
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else {
            auto* row = static_cast<TRGB*>(b.GetScanLine(y));
            for (int32_t x = 0; x < kPageW; ++x)
                row[x] = TRGB{src[x], src[x], src[x]};
        }
    }
}

// A child's processor time so far, in milliseconds.
double ChildrenCpuMs()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    auto ms = [](const timeval& v) { return double(v.tv_sec) * 1e3 + double(v.tv_usec) / 1e3; };
    return ms(r.ru_utime) + ms(r.ru_stime);
}

// One run of ImageMagick on one thread: its wall-clock and processor time,
// and the number it prints; false when it fails.
bool Magick(const std::string& arguments, double& wall, double& cpu, double* number = nullptr)
{
    const std::string command = "MAGICK_THREAD_LIMIT=1 /usr/bin/convert " + arguments;
    const auto t = std::chrono::steady_clock::now();
    const double c = ChildrenCpuMs();
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    const bool read = !number || std::fscanf(p, "%lf", number) == 1;
    const bool ok = ::pclose(p) == 0 && read;
    wall = Ms(t);
    cpu = ChildrenCpuMs() - c;
    return ok;
}

struct TSkewRun {
    double CoarseMs = 0, FineMs = 0, Coarse = 0, Fine = 0;
};

void SkewRows(const std::string& dir)
{
    std::printf("--- skew of a 300 dpi A4 page (%d x %d) turned %.2f degrees counter-clockwise\n", kPageW, kPageH,
                kTruth);
    std::printf("    ours: SkewDetection(1240, 40, 0.1, edges for grey) then SkewDetectionFine(coarse, 0.05, 1, full "
                "resolution for 1-bit, the reduced copy for grey); errors against the correction %.2f\n",
                -kTruth);
    for (const bool bw : {true, false}) {
        TIEBitmap page;
        LoadRaw(page, dir + (bw ? "/bw.raw" : "/grey.raw"), bw);
        TVivezUzProc proc;
        proc.SetAttachedIEBitmap(&page);
        const std::string file = dir + (bw ? "/bw.png" : "/grey.png");
        std::vector<double> ours, oursCpu, theirs, theirsCpu, ratio, ratioCpu, deskewMs, deskewCpu, turnMs;
        TSkewRun run;
        double imAngle = 0;
        for (int round = 0; round < 4; ++round) {
            double wall[3] = {}, cpu[3] = {};
            for (int k = 0; k < 3; ++k) {
                bool ok = true;
                switch ((round + k) % 3) {
                case 0: {
                    const double c0 = ProcessCpuMs();
                    auto t = std::chrono::steady_clock::now();
                    run.Coarse = proc.SkewDetection(1240, 40, 0.1, !bw);
                    run.CoarseMs = Ms(t);
                    t = std::chrono::steady_clock::now();
                    // The 24-bit page turned 19 times at full size would take seconds.
                    run.Fine = proc.SkewDetectionFine(run.Coarse, 0.05, 1, bw);
                    run.FineMs = Ms(t);
                    wall[0] = run.CoarseMs + run.FineMs;
                    cpu[0] = ProcessCpuMs() - c0;
                    break;
                }
                case 1:
                    ok = Magick(file + " -deskew 40% -format '%[deskew:angle]' info:-", wall[1], cpu[1], &imAngle);
                    break;
                default: {
                    // The turn that deskew makes after measuring: the page
                    // turned back by the angle found, on a canvas that fits it.
                    char angle[32];
                    std::snprintf(angle, sizeof angle, "%.5f", imAngle);
                    ok = Magick(file + " +distort SRT " + angle + " null:", wall[2], cpu[2]);
                    break;
                }
                }
                if (!ok) {
                    std::fprintf(stderr, "ImageMagick failed\n");
                    std::exit(1);
                }
            }
            if (round == 0)
                continue;  // the first round finds the angle that the turn uses
            ours.push_back(wall[0]);
            oursCpu.push_back(cpu[0]);
            deskewMs.push_back(wall[1]);
            deskewCpu.push_back(cpu[1]);
            turnMs.push_back(wall[2]);
            theirs.push_back(std::max(wall[1] - wall[2], 1e-6));
            theirsCpu.push_back(std::max(cpu[1] - cpu[2], 1e-6));
            ratio.push_back(wall[0] / theirs.back());
            ratioCpu.push_back(cpu[0] / theirsCpu.back());
        }
        auto median = [](std::vector<double>& v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("%-6s ours %8.1f ms (vote %.1f + fine %.1f)  coarse %+.3f (error %.3f)  fine %+.3f (error %.3f)\n",
                    bw ? "1-bit" : "grey", median(ours), run.CoarseMs, run.FineMs, run.Coarse,
                    std::fabs(run.Coarse + kTruth), run.Fine, std::fabs(run.Fine + kTruth));
        // ImageMagick reports the skew itself, ours the turn that undoes it.
        std::printf("       ImageMagick -deskew 40%% %8.1f ms less its turn alone %.1f ms: detection %.1f ms  skew "
                    "%+.3f (error %.3f)\n",
                    median(deskewMs), median(turnMs), median(theirs), imAngle, std::fabs(imAngle - kTruth));
        std::printf("       processor time: ours %.1f ms, ImageMagick's detection %.1f ms\n", median(oursCpu),
                    median(theirsCpu));
        // When the turn alone costs about as much as the whole deskew run
        // (the grey page), the difference is noise, not the detection.
        const double detection = median(theirsCpu);
        if (detection > 0.05 * median(deskewCpu))
            std::printf("       ratio ours/ImageMagick detection %.3f wall clock, %.3f processor time\n",
                        median(ratio), median(ratioCpu));
        else
            std::printf("       ratio ours/ImageMagick detection: not measurable (its turn alone takes as long)\n");
        std::printf("       ratio ours/ImageMagick whole deskew run %.3f processor time\n",
                    median(oursCpu) / median(deskewCpu));
        std::fflush(stdout);
    }
}

void SearchRows(const std::string& dir)
{
    constexpr int32_t W = 2000, H = 2000, T = 64, X = 1234, Y = 567;
    TIEBitmap photo, grey, tpl;
    BenchPhoto(photo, W, H);
    grey.MinFileSize = tpl.MinFileSize = 0x7FFFFFFF;
    grey.SetLocation(ieMemory);
    tpl.SetLocation(ieMemory);
    grey.Allocate(W, H, ie8g);
    std::string bytes(size_t(W) * H, '\0');
    for (int32_t y = 0; y < H; ++y) {
        const auto* p = static_cast<const TRGB*>(photo.GetScanLine(y));
        auto* g = static_cast<uint8_t*>(grey.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            g[x] = uint8_t((p[x].r * 21 + p[x].g * 71 + p[x].b * 8) / 100);
            bytes[size_t(y) * W + x] = char(g[x]);
        }
    }
    tpl.Allocate(T, T, ie8g);
    grey.CopyRectTo(&tpl, X, Y, 0, 0, T, T);
    std::string tplBytes(size_t(T) * T, '\0');
    for (int32_t y = 0; y < T; ++y)
        std::memcpy(&tplBytes[size_t(y) * T], tpl.GetScanLine(y), T);
    {
        FILE* f = std::fopen((dir + "/search.raw").c_str(), "wb");
        FILE* g = std::fopen((dir + "/tpl.raw").c_str(), "wb");
        if (!f || !g || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
            std::fwrite(tplBytes.data(), 1, tplBytes.size(), g) != tplBytes.size())
            std::exit(1);
        std::fclose(f);
        std::fclose(g);
    }
    // x from 0 to W - T - 1, y likewise.
    const int64_t places = int64_t(W - T) * (H - T);
    TPythonPeer peer;
    if (!peer.Start(kSearchPeer, {std::to_string(W), std::to_string(H), std::to_string(T), std::to_string(T),
                                  std::to_string(W - T), dir + "/search.raw", dir + "/tpl.raw"})) {
        std::fprintf(stderr, "the NumPy peer did not start\n");
        std::exit(1);
    }
    TIEBitmap work;
    work.MinFileSize = 0x7FFFFFFF;
    work.SetLocation(ieMemory);
    std::vector<double> ours;
    TRect found;
    size_t candidates = 0;
    auto oursOnce = [&] {
        work.Assign(&grey);
        const auto t = std::chrono::steady_clock::now();
        IEPatternSearch(&work, &tpl, found, 0.9, 0);
        ours.push_back(Ms(t));
    };
    // The peer takes tens of seconds: once, between rounds of ours.
    oursOnce();
    oursOnce();
    const double numpy = peer.Ask("run");
    oursOnce();
    oursOnce();
    oursOnce();
    if (numpy < 0) {
        std::fprintf(stderr, "the NumPy peer failed\n");
        std::exit(1);
    }
    // The scoring alone, without drawing the marks.
    auto t = std::chrono::steady_clock::now();
    candidates = _IEPatternCandidates(&grey, &tpl, 0.9, 0).size();
    const double scoring = Ms(t);
    std::sort(ours.begin() + 1, ours.end());
    const double median = ours[1 + (ours.size() - 1) / 2];
    std::printf("--- pattern search: %d x %d template in a %d x %d grey image, threshold 0.9, steps 0\n", T, T, W, H);
    std::printf("ours %8.1f ms for %lld places (%.2f ns a place), %zu candidates, best at %d,%d (truth %d,%d)\n",
                median, static_cast<long long>(places), median * 1e6 / double(places), candidates, found.Left,
                found.Top, X, Y);
    std::printf("     of which scoring %.1f ms (%.2f ns a place); the rest draws the candidates' marks\n", scoring,
                scoring * 1e6 / double(places));
    std::printf("NumPy mean absolute difference over the same places %10.1f ms\n", numpy);
    std::printf("ratio ours/NumPy %.5f\n", median / numpy);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();
    const std::string dir = BenchFolder();
    const std::string make = "/usr/bin/python3 -c \"" + std::string(kPageScript) + "\" " + dir + " " +
                             std::to_string(kTruth);
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "Pillow did not make the page\n");
        return 1;
    }
    SkewRows(dir);
    SearchRows(dir);
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
