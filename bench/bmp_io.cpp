// Saving and loading a 4000 x 3000 24-bit BMP through the codec, against
// writing and reading the same number of bytes with plain file I/O. Prints
// "ratio save+load / plain write+read"; it should be at most 1.5.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_reporter.h"
#include "imaging/codecs/bmpfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Files.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;
std::string gBmpName, gPlainName;
std::unique_ptr<TIEBitmap> gPicture;
int64_t gFileSize = 0;

// Flat areas, text-like stripes and a gradient, as a screen capture has.
void MakePicture()
{
    gPicture = std::make_unique<TIEBitmap>();
    gPicture->SetLocation(ieMemory);
    gPicture->Allocate(kWidth, kHeight, ie24RGB);
    for (int32_t y = 0; y < kHeight; ++y) {
        auto* row = static_cast<TRGB*>(gPicture->GetScanLine(y));
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool text = (y / 14) % 3 == 0 && (x * 7 + y) % 11 < 4;
            row[x] = text ? TRGB{20, 20, 20} : TRGB{uint8_t(240 - y / 20), uint8_t(230), uint8_t(x / 16)};
        }
    }
}

std::string TempName(const char* tag)
{
    std::string t = std::string("/tmp/dc-bench-bmp-") + tag + "-XXXXXX";
    const int fd = ::mkstemp(t.data());
    if (fd < 0)
        std::abort();
    ::close(fd);
    return t;
}

void SaveBMP()
{
    TFileStream f(gBmpName, fmCreate);
    TIOParamsVals params;
    TProgressRec progress;
    BMPWriteStream(f, gPicture.get(), params, progress);
}

void BM_SaveBMP(benchmark::State& state)
{
    for (auto _ : state)
        SaveBMP();
}

void BM_LoadBMP(benchmark::State& state)
{
    for (auto _ : state) {
        TIEBitmap b;
        b.SetLocation(ieMemory);
        TFileStream f(gBmpName, fmOpenRead);
        TIOParamsVals params;
        TProgressRec progress;
        std::unique_ptr<TIEMask> alpha;
        BMPReadStream(f, &b, 0, params, progress, false, false, alpha, false);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
}

// The peer: the file's bytes written and read in one call each, into and out
// of a buffer of the same size that is allocated each time as the bitmap is.
void BM_PlainWrite(benchmark::State& state)
{
    std::vector<uint8_t> data(size_t(gFileSize), 7);
    for (auto _ : state) {
        const int fd = ::open(gPlainName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::write(fd, data.data(), data.size()) != ssize_t(data.size()))
            std::abort();
        ::close(fd);
    }
}

void BM_PlainRead(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> data(new uint8_t[size_t(gFileSize)]);
        const int fd = ::open(gPlainName.c_str(), O_RDONLY);
        if (::read(fd, data.get(), size_t(gFileSize)) != gFileSize)
            std::abort();
        ::close(fd);
        benchmark::DoNotOptimize(data[0]);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gBmpName = TempName("codec");
    gPlainName = TempName("plain");
    MakePicture();
    SaveBMP();
    {
        TFileStream f(gBmpName, fmOpenRead);
        gFileSize = f.Size();
    }
    const double save = BenchMedian(BM_SaveBMP, "SaveBMP");
    const double load = BenchMedian(BM_LoadBMP, "LoadBMP");
    const double write = BenchMedian(BM_PlainWrite, "PlainWrite");
    const double read = BenchMedian(BM_PlainRead, "PlainRead");
    std::printf("file %lld bytes; save %.2f ms, load %.2f ms; plain write %.2f ms, read %.2f ms\n",
                static_cast<long long>(gFileSize), save, load, write, read);
    std::printf("ratio save/write: %.2f\n", save / write);
    std::printf("ratio load/read: %.2f\n", load / read);
    std::printf("ratio save+load / plain write+read: %.2f (target at most 1.5)\n", (save + load) / (write + read));
    std::remove(gBmpName.c_str());
    std::remove(gPlainName.c_str());
    return 0;
}
