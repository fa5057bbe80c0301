// Saving and loading 10,000 vector objects of every kind, 1,000 of them
// pictures that share 100 distinct 64 x 64 pictures with alpha, as an IEV
// block, against the work the block cannot avoid: zlib deflating (default
// level) and inflating the same record bytes, plus our PNG codec encoding
// and decoding the 100 pictures. Ratio ours/peer, to be at most 1.2.
#include <QApplication>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "bench_reporter.h"
#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "imaging/vect/ievect_io.h"
#include "platform/base/Streams.h"

namespace {

// Builds 10,000 vector objects, with every tenth a picture object drawn from a pool of 100
// generated 64 x 64 RGB bitmaps with alpha. It then times saving them as an IEV stream and loading
// that stream into a second view. The comparison is compress2/uncompress on the serialized record
// bytes plus writing and reading the 100 pictures through IEVWritePicture/IEVReadPicture.
// BenchInterleaved alternates the two for 15 rounds and reports wall-time medians. Each side also
// records its process CPU time, and the median per-round CPU ratio is printed next to the wall
// ratio. The pictures vector is declared before both views, so it outlives them.
constexpr int kObjects = 10000, kPictures = 100;

// Seed shifts red, blue and alpha so the 100 pictures differ. Values wrap when cast to uint8_t: x
// = 63 with Seed = 99 gives 252 + 99 = 351, which becomes 95.
std::unique_ptr<TIEBitmap> Picture(int Seed)
{
    auto b = std::make_unique<TIEBitmap>(64, 64, ie24RGB);
    TIEBitmap* a = b->GetAlphaChannel();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            b->SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 4 + Seed), uint8_t(y * 4), uint8_t((x + y + Seed) & 0xFF)});
            a->SetPixels_ie8(x, y, uint8_t(x * y + Seed));
        }
    return b;
}

// Picture objects take pool entry i / 10 % 100, so objects 0 and 1000 share picture 0, and each
// picture is used by 10 objects.
void Fill(TVivezUzVect& v, std::vector<std::unique_ptr<TIEBitmap>>& pictures)
{
    std::mt19937 rnd(7);
    const TIEVObjectKind kinds[] = {iekLINE, iekBOX, iekELLIPSE, iekARC, iekTEXT, iekRULER, iekPOLYLINE,
                                    iekANGLE, iekMEMO, iekLINELABEL};
    for (int i = 0; i < kObjects; ++i) {
        const int h = v.AddNewObject();
        TIEVObject& o = *v.GetObj(h);
        // Corners lie in 0..999 and extents in 0..199, all fixed by seed 7.
        o.x1 = int32_t(rnd() % 1000), o.y1 = int32_t(rnd() % 1000);
        o.x2 = o.x1 + int32_t(rnd() % 200), o.y2 = o.y1 + int32_t(rnd() % 200);
        o.Name = "object " + std::to_string(i);
        o.ID = i;
        o.PenColor = static_cast<TColor>(rnd() & 0xFFFFFF);
        if (i % 10 == 0) {
            o.Kind = iekBITMAP;
            v.SetObjBitmap(h, pictures[size_t(i / 10 % kPictures)].get());
            continue;
        }
        o.Kind = kinds[i % 10];
        if (o.Kind == iekTEXT || o.Kind == iekLINELABEL || o.Kind == iekMEMO)
            o.Text = "text number " + std::to_string(i);
        if (o.Kind == iekPOLYLINE)
            for (int p = 0; p < 8; ++p)
                o.PolyPoints.push_back({int32_t(rnd() % 100), int32_t(rnd() % 100)});
    }
}

// CLOCK_PROCESS_CPUTIME_ID counts the processor time of every thread in the process, so time spent
// waiting is not counted.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string Compress(const std::string& In)
{
    // compressBound is the worst-case output size, so compress2 fits in one call. It then
    // overwrites n with the real size, which the resize trims to.
    uLongf n = compressBound(In.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(In.data()), In.size(),
              Z_DEFAULT_COMPRESSION);
    out.resize(n);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    // Overwrite flag 0 keeps any QT_QPA_PLATFORM already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<TIEBitmap>> pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(Picture(i));
    TVivezUzVect source, target;
    Fill(source, pictures);

    // The record bytes exactly as the block holds them before deflating.
    TStringStream records;
    // raw is built once, outside the timed rounds, so the comparison side spends its time only on
    // zlib and the pictures.
    const int32_t count = source.ObjectsCount();
    records.WriteBuffer(&count, 4);
    source.SaveObj(records, -3);
    const std::string raw = records.DataString();

    TStringStream block;
    source.SaveToStreamIEV(block);
    std::printf("objects %d, pictures %d, record bytes %zu, block bytes %zu\n", count, source.BitmapPoolCount(),
                raw.size(), block.DataString().size());

    auto ours = [&] {
        TStringStream s;
        source.SaveToStreamIEV(s);
        s.SetPosition(0);
        // Aborting when the load fails or the count differs stops a side that did less work from
        // showing a good ratio.
        if (!target.LoadFromStreamIEV(s) || target.ObjectsCount() != kObjects)
            std::abort();
    };
    auto peer = [&] {
        const std::string packed = Compress(raw);
        std::string back(raw.size(), '\0');
        // n holds the buffer size on entry, and uncompress replaces it with the byte count it
        // wrote, which is checked below.
        uLongf n = back.size();
        uncompress(reinterpret_cast<Bytef*>(back.data()), &n, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size());
        TStringStream png;
        for (auto& p : pictures)
            IEVWritePicture(png, p.get());
        png.SetPosition(0);
        for (int i = 0; i < kPictures; ++i)
            IEVReadPicture(png);
        if (n != raw.size())
            std::abort();
    };
    // Processor time as well, which a loaded machine disturbs less.
    std::vector<double> cpu[2];
    // The returned lambda holds run and into by reference. Both stay alive until main returns,
    // after BenchInterleaved has finished.
    auto onCpu = [](auto& run, std::vector<double>& into) {
        return [&run, &into] {
            const double c0 = ProcessCpuMs();
            run();
            into.push_back(ProcessCpuMs() - c0);
        };
    };
    const int rounds = 15;
    const TInterleaved t = BenchInterleaved(onCpu(ours, cpu[0]), onCpu(peer, cpu[1]), rounds);
    std::vector<double> cpuRatio;
    // Index 0, the first recorded run of each side, is left out of the per-round ratios.
    for (int i = 1; i <= rounds; ++i)
        cpuRatio.push_back(cpu[0][size_t(i)] / cpu[1][size_t(i)]);
    // With 15 ratios the median is index 7.
    std::sort(cpuRatio.begin(), cpuRatio.end());
    std::printf("IEV save + load: %.1f ms; zlib on the records + PNG on the pictures: %.1f ms\n", t.Ours, t.Peer);
    std::printf("ratio IEV/zlib+PNG: %.2f wall, %.2f processor time (bound 1.2)\n", t.Ratio,
                cpuRatio[cpuRatio.size() / 2]);
    return 0;
}
