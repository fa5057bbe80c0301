// The quick preview of a heap-container camera file: its largest embedded
// JPEG (3000 x 2000, with a 160 x 120 thumbnail and the metadata records
// beside it) through IECRWGetJpeg, against decoding that JPEG alone with the
// same JPEG reader. Goal: the preview at most 1.2 times the JPEG alone. The
// rounds alternate, each with the other side first; prints the median times
// and the median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "bench_image.h"
#include "bench_reporter.h"
#include "imaging/codecs/camraw.h"
#include "imaging/codecs/jpegfilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"

namespace {

void Put(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string Jpeg(int w, int h)
{
    TIEBitmap b;
    BenchPhoto(b, w, h);
    TIOParamsVals p;
    std::atomic<bool> abort{false};
    TProgressRec progress;
    progress.AbortFlag = &abort;
    TStringStream s;
    WriteJPegStream(s, &b, p, progress);
    return s.DataString();
}

// A heap of (type, data) records: the data, the directory, its offset.
std::string Heap(const std::vector<std::pair<uint16_t, std::string>>& records)
{
    std::string data, dir;
    Put(dir, uint32_t(records.size()), 2);
    for (const auto& [type, bytes] : records) {
        Put(dir, type, 2);
        Put(dir, uint32_t(bytes.size()), 4);
        Put(dir, uint32_t(data.size()), 4);
        data += bytes;
        if (data.size() & 1)
            data.push_back('\0');
    }
    std::string heap = data + dir;
    Put(heap, uint32_t(data.size()), 4);
    return heap;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    IEInitialize();

    const std::string preview = Jpeg(3000, 2000);
    const std::string meta = Heap({{0x080A, std::string("Canon\0Canon PowerShot G2\0", 25)},
                                   {0x102A, std::string(84, '\1')},
                                   {0x102D, std::string(92, '\2')}});
    std::string file = "II";
    Put(file, 26, 4);
    file += "HEAPCCDR";
    Put(file, 0x10002, 4);
    file += std::string(8, '\0');
    file += Heap({{0x2008, Jpeg(160, 120)}, {0x2007, preview}, {0x300A, Heap({{0x300B, meta}})}});

    bool ok = true;
    const TInterleaved r = BenchInterleaved(
        [&] {
            TIEBitmap b;
            TStringStream s(file);
            IECRWGetJpeg(&b, s);
            ok = ok && b.GetWidth() == 3000 && b.GetHeight() == 2000;
        },
        [&] {
            TIEBitmap b;
            TIOParamsVals p;
            std::atomic<bool> abort{false};
            TProgressRec progress;
            progress.AbortFlag = &abort;
            TStringStream s(preview);
            ReadJPegStream(s, nullptr, &b, p, progress, false, false, false, false, false);
            ok = ok && !abort && b.GetWidth() == 3000;
        },
        11);
    if (!ok) {
        std::fprintf(stderr, "a preview or a decode failed\n");
        return 1;
    }
    std::printf("heap preview %.1f ms; the JPEG alone %.1f ms\n", r.Ours, r.Peer);
    std::printf("ratio preview/jpeg alone: %.3f (goal at most 1.2)\n", r.Ratio);
    benchmark::Shutdown();
    return 0;
}
