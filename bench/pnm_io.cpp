// Saving and loading a 4000 x 3000 24-bit photo-like image as binary PPM
// (P6) and as binary PGM (P5, its grey) through the codec, against plain file
// I/O of the same bytes (the file written in one call, read in one call into
// a buffer kept from read to read, as the bitmap's pixel block is), and
// against Pillow saving and loading the same files, timed inside Python. Our
// grey image is 24-bit, so a PGM load writes, and a PGM save reads, three
// times the file's bytes. Ours and plain I/O alternate round by round; Pillow's rounds
// alternate with ours the same way. Prints "ratio save+load / plain
// write+read" (target at most 1.5) and the ratios pillow/ours (above 1 means
// we are faster). Our writer reserves the file's blocks before writing; the
// save is also shown against a plain write that does the same.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_image.h"
#include "bench_python.h"
#include "bench_reporter.h"
#include "imaging/codecs/bmpfilt_pxm.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;
std::unique_ptr<TIEBitmap> gPicture;
std::string gDir;

struct TForm {
    const char* Name;
    int32_t SamplesPerPixel;
    std::string Ours, Plain;
    int64_t Size = 0;
};
TForm gForms[2] = {{"PPM", 3, "", ""}, {"PGM", 1, "", ""}};

void Save(const TForm& f)
{
    TFileStream s(f.Ours, fmCreate);
    TIOParamsVals params;
    params.BITSPERSAMPLE = 8;
    params.SAMPLESPERPIXEL = f.SamplesPerPixel;
    TProgressRec progress;
    PXMWriteStream(s, gPicture.get(), params, progress);
}

// Into a bitmap kept from load to load, as an application loads one image
// after another; the plain read gets a buffer of the same lifetime.
void Load(const TForm& f)
{
    static TIEBitmap b;
    b.MinFileSize = 0x7FFFFFFF;
    b.SetLocation(ieMemory);
    TFileStream s(f.Ours, fmOpenRead);
    TIOParamsVals params;
    TProgressRec progress;
    PXMReadStream(s, &b, params, progress, false);
    benchmark::DoNotOptimize(b.GetScanLine(0));
}

// Reserved: the file's blocks are taken in one call first, as our writer
// does, which shows how much of the difference is the file system's.
void PlainWrite(const TForm& f, bool reserved = false)
{
    static std::vector<uint8_t> data;
    data.resize(size_t(f.Size), 7);
    const int fd = ::open(f.Plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (reserved)
        (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(data.size()));
    if (::write(fd, data.data(), data.size()) != ssize_t(data.size()))
        std::abort();
    ::close(fd);
}

void PlainRead(const TForm& f)
{
    static std::vector<uint8_t> data;
    data.resize(size_t(f.Size));
    const int fd = ::open(f.Plain.c_str(), O_RDONLY);
    if (::read(fd, data.data(), data.size()) != ssize_t(data.size()))
        std::abort();
    ::close(fd);
    benchmark::DoNotOptimize(data[0]);
}

// Pillow's save and load of the PPM and the PGM, the best of two each, in
// milliseconds; its images are the files we wrote. It opens them as file
// objects, so that a load reads the pixels into memory as ours does (from a
// file name it maps a PGM and reads nothing until a pixel is used).
bool Pillow(double ms[4])
{
    const std::string script =
        "import sys, time\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "out = []\n"
        "for name in ('ours.ppm', 'ours.pgm'):\n"
        "    im = Image.open(open(d + '/' + name, 'rb')); im.load()\n"
        "    best = [1e9, 1e9]\n"
        "    for _ in range(2):\n"
        "        a = time.perf_counter(); im.save(d + '/pillow-' + name); b = time.perf_counter()\n"
        "        with open(d + '/' + name, 'rb') as f: Image.open(f).load()\n"
        "        c = time.perf_counter()\n"
        "        best = [min(best[0], b - a), min(best[1], c - b)]\n"
        "    out += [best[0] * 1000, best[1] * 1000]\n"
        "print(*out)\n";
    return PythonNumbers(script, gDir, ms, 4);
}

double TimedMs(const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char templ[] = "/tmp/dc-bench-pnm-XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    gDir = templ;
    gPicture = std::make_unique<TIEBitmap>();
    BenchPhoto(*gPicture, kWidth, kHeight);
    for (TForm& f : gForms) {
        const std::string ext = f.SamplesPerPixel == 3 ? ".ppm" : ".pgm";
        f.Ours = gDir + "/ours" + ext;
        f.Plain = gDir + "/plain" + ext;
        Save(f);
        f.Size = int64_t(std::filesystem::file_size(f.Ours));
    }

    TInterleaved save[2], load[2], reserved[2];
    for (int i = 0; i < 2; ++i) {
        const TForm& f = gForms[i];
        save[i] = BenchInterleaved([&] { Save(f); }, [&] { PlainWrite(f); }, 21);
        reserved[i] = BenchInterleaved([&] { Save(f); }, [&] { PlainWrite(f, true); }, 21);
        load[i] = BenchInterleaved([&] { Load(f); }, [&] { PlainRead(f); }, 21);
    }
    // Pillow in rounds of its own between rounds of ours.
    std::vector<double> pillow[4], ours[4];
    for (int round = 0; round < 5; ++round) {
        double ms[4];
        if (!Pillow(ms)) {
            std::fprintf(stderr, "the Pillow run failed\n");
            return 1;
        }
        for (int k = 0; k < 4; ++k) {
            pillow[k].push_back(ms[k]);
            const TForm& f = gForms[k / 2];
            ours[k].push_back(TimedMs([&] { k % 2 ? Load(f) : Save(f); }));
        }
    }
    std::filesystem::remove_all(gDir);

    for (int i = 0; i < 2; ++i) {
        const TForm& f = gForms[i];
        std::printf("%s %lld bytes: save %.2f ms, load %.2f ms; plain write %.2f ms, read %.2f ms\n", f.Name,
                    static_cast<long long>(f.Size), save[i].Ours, load[i].Ours, save[i].Peer, load[i].Peer);
        std::printf("%s ratio save / plain write: %.2f; load / plain read: %.2f\n", f.Name, save[i].Ratio,
                    load[i].Ratio);
        std::printf("%s ratio save+load / plain write+read: %.2f (target at most 1.5)\n", f.Name,
                    (save[i].Ours + load[i].Ours) / (save[i].Peer + load[i].Peer));
        std::printf("%s ratio save / plain write with its blocks reserved first: %.2f\n", f.Name, reserved[i].Ratio);
        for (int k = 0; k < 2; ++k) {
            const double p = Median(pillow[2 * i + k]), o = Median(ours[2 * i + k]);
            std::printf("%s %s: ours %.2f ms; pillow %.2f ms; ratio pillow/ours: %.2f (goal above 1)\n", f.Name,
                        k ? "load" : "save", o, p, p / o);
        }
    }
    benchmark::Shutdown();
    return 0;
}
