// 3 x 3 convolution, the median filter (3 x 3 and 7 x 7), grey dilation and
// erosion (3 x 3) on a photo-like image and its grey version at 1, 4 and 12
// megapixels, and the forward and inverse Fourier transform of 1024 x 1024,
// against Pillow (ImageFilter.Kernel, MedianFilter, MaxFilter, MinFilter)
// and NumPy (fft2 + ifft2) timed inside one Python process that runs
// alongside: rounds alternate which side goes first. Prints for each the
// median times, the ratio ours/peer (below 1: faster than the peer) and our
// time per megapixel; then the per-megapixel time at 12 MP over that at 1 MP.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_image.h"
#include "bench_pillow.h"
#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc_filters.h"
#include "imaging/proc/vivezuzproc_ftimage.h"
#include "imaging/proc/vivezuzproc_median.h"
#include "imaging/proc/vivezuzproc_morph.h"

namespace {

// The peer: a Python process holding the same pixels, running one named
// operation per line it reads and answering with its time in milliseconds.
const char* const kPeerScript = R"PY(
import sys, time
import numpy as np
from PIL import Image, ImageFilter
w, h = int(sys.argv[1]), int(sys.argv[2])
rgb = Image.frombytes('RGB', (w, h), open(sys.argv[3], 'rb').read())
grey = Image.frombytes('L', (w, h), open(sys.argv[4], 'rb').read())
square = np.asarray(grey, dtype=np.float64)[:1024, :1024].copy()
ops = {
    'kernel': lambda im: im.filter(ImageFilter.Kernel((3, 3), [1, 1, 1, 1, 1, 1, 1, 1, 1], 9)),
    'median3': lambda im: im.filter(ImageFilter.MedianFilter(3)),
    'median7': lambda im: im.filter(ImageFilter.MedianFilter(7)),
    'max3': lambda im: im.filter(ImageFilter.MaxFilter(3)),
    'min3': lambda im: im.filter(ImageFilter.MinFilter(3)),
}
for line in sys.stdin:
    op, mode = line.split()
    t = time.perf_counter()
    if op == 'fft':
        np.fft.ifft2(np.fft.fft2(square))
    else:
        ops[op](rgb if mode == 'RGB' else grey)
    print((time.perf_counter() - t) * 1000, flush=True)
)PY";

class TPeer {
public:
    TPeer(int32_t w, int32_t h, const std::string& rgbFile, const std::string& greyFile)
    {
        if (!FPython.Start(kPeerScript, {std::to_string(w), std::to_string(h), rgbFile, greyFile})) {
            std::fprintf(stderr, "the Python peer did not start\n");
            std::exit(1);
        }
    }
    double Run(const std::string& op)
    {
        const double ms = FPython.Ask(op);
        if (ms < 0) {
            std::fprintf(stderr, "the Python peer failed on %s\n", op.c_str());
            std::exit(1);
        }
        return ms;
    }

private:
    TPythonPeer FPython;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct TResult {
    double Ours, Peer, Ratio;
};

// `prepare` (untimed) then `ours`, against the peer's operation.
TResult Interleave(TPeer& peer, const std::string& op, const std::function<void()>& prepare,
                   const std::function<void()>& ours, int rounds)
{
    std::vector<double> a, b, r;
    auto timeOurs = [&] {
        prepare();
        const auto t0 = std::chrono::steady_clock::now();
        ours();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    // Round 0 warms up, except for the peers that take seconds a round.
    const int first = rounds > 1 ? 0 : 1;
    for (int i = first; i <= rounds; ++i) {
        double o, p;
        if (i % 2 == 0) {
            o = timeOurs();
            p = peer.Run(op);
        } else {
            p = peer.Run(op);
            o = timeOurs();
        }
        if (i == 0)
            continue;
        a.push_back(o);
        b.push_back(p);
        r.push_back(o / p);
    }
    return {Median(a), Median(b), Median(r)};
}

std::string WriteTemp(const std::string& data)
{
    char name[] = "/tmp/dc-bench-filters-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != ssize_t(data.size()))
        std::abort();
    ::close(fd);
    return name;
}

void Copy(TIEBitmap& from, TIEBitmap& to)
{
    to.MinFileSize = 0x7FFFFFFF;
    to.SetLocation(ieMemory);
    to.Allocate(from.GetWidth(), from.GetHeight(), from.GetPixelFormat());
    for (int32_t y = 0; y < from.GetHeight(); ++y)
        std::memcpy(to.GetScanLine(y), from.GetScanLine(y), size_t(from.GetRowLen()));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    struct TSize {
        int32_t W, H;
    };
    const TSize sizes[] = {{1155, 866}, {2309, 1732}, {4000, 3000}};
    std::map<std::string, double> perMP[3];
    std::vector<std::string> order;
    for (int s = 0; s < 3; ++s) {
        const int32_t W = sizes[s].W, H = sizes[s].H;
        const double mp = double(W) * H / 1e6;
        TIEBitmap photo, greyPhoto, grey8, work;
        BenchPhoto(photo, W, H);
        greyPhoto.MinFileSize = grey8.MinFileSize = 0x7FFFFFFF;
        greyPhoto.SetLocation(ieMemory);
        grey8.SetLocation(ieMemory);
        greyPhoto.Allocate(W, H, ie24RGB);
        grey8.Allocate(W, H, ie8g);
        std::string rgbBytes, greyBytes;
        rgbBytes.reserve(size_t(W) * H * 3);
        greyBytes.reserve(size_t(W) * H);
        for (int32_t y = 0; y < H; ++y) {
            const auto* p = static_cast<const TRGB*>(photo.GetScanLine(y));
            auto* g = static_cast<TRGB*>(greyPhoto.GetScanLine(y));
            auto* g8 = static_cast<uint8_t*>(grey8.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x) {
                const uint8_t v = uint8_t((p[x].r * 21 + p[x].g * 71 + p[x].b * 8) / 100);
                g[x] = TRGB{v, v, v};
                g8[x] = v;
                rgbBytes += char(p[x].r);
                rgbBytes += char(p[x].g);
                rgbBytes += char(p[x].b);
                greyBytes += char(v);
            }
        }
        const std::string rgbFile = WriteTemp(rgbBytes), greyFile = WriteTemp(greyBytes);
        TPeer peer(W, H, rgbFile, greyFile);
        const TGraphFilter blur = *IEGetFilter(1);

        struct TCase {
            std::string Name, PeerOp;
            TIEBitmap* Source;
            std::function<void()> Ours;
            int Rounds;
        };
        std::vector<TCase> cases = {
            {"3x3 convolution RGB", "kernel RGB", &photo,
             [&] {
                 TProgressRec p;
                 _ApplyFilter(&work, blur, 0, 0, W, H, p);
             },
             5},
            {"3x3 convolution grey", "kernel L", &grey8, [&] { _ApplyFilterGray(&work, blur, 0, 0, W, H); }, 5},
            {"median 3x3 RGB", "median3 RGB", &photo,
             [&] { _IEMedianFilter(&work, 3, 3, 50, 0, 0, 0, mfMedianFilter); }, 3},
            {"median 3x3 grey", "median3 L", &greyPhoto,
             [&] { _IEMedianFilter(&work, 3, 3, 50, 0, 0, 0, mfMedianFilter); }, 3},
            {"median 7x7 RGB", "median7 RGB", &photo,
             [&] { _IEMedianFilter(&work, 7, 7, 50, 0, 0, 0, mfMedianFilter); }, 1},
            {"median 7x7 grey", "median7 L", &greyPhoto,
             [&] { _IEMedianFilter(&work, 7, 7, 50, 0, 0, 0, mfMedianFilter); }, 1},
            {"grey dilation 3x3", "max3 L", &greyPhoto, [&] { _MorphFilter(&work, 1, 0, 0, 0, W, H); }, 3},
            {"grey erosion 3x3", "min3 L", &greyPhoto, [&] { _MorphFilter(&work, 1, 1, 0, 0, W, H); }, 3},
        };
        std::printf("--- %d x %d (%.2f MP)\n", W, H, mp);
        for (TCase& c : cases) {
            const TResult r = Interleave(peer, c.PeerOp, [&] { Copy(*c.Source, work); }, c.Ours, c.Rounds);
            std::printf("%-22s ours %9.1f ms  peer %9.1f ms  ratio ours/peer %.3f  ours %.2f ms/MP\n",
                        c.Name.c_str(), r.Ours, r.Peer, r.Ratio, r.Ours / mp);
            std::fflush(stdout);
            perMP[s][c.Name] = r.Ours / mp;
            if (s == 0)
                order.push_back(c.Name);
        }
        if (s == 0) {
            // The Fourier transform of a 1024 x 1024 grey square, both ways.
            TIEBitmap square, back;
            square.SetLocation(ieMemory);
            square.Allocate(1024, 1024, ie24RGB);
            greyPhoto.CopyRectTo(&square, 0, 0, 0, 0, 1024, 1024);
            TIEFtImage ft;
            const TResult r = Interleave(
                peer, "fft L", [] {},
                [&] {
                    ft.BuildFT(&square, ieitGrayscale);
                    ft.BuildBitmap(&back);
                },
                7);
            std::printf("%-22s ours %9.1f ms  peer %9.1f ms  ratio ours/peer %.3f\n", "Fourier 1024 fwd+inv", r.Ours,
                        r.Peer, r.Ratio);
        }
        ::unlink(rgbFile.c_str());
        ::unlink(greyFile.c_str());
    }
    std::printf("--- scaling: ms/MP at 1, 4, 12 MP, and 12 MP over 1 MP\n");
    for (const std::string& name : order)
        std::printf("%-22s %7.2f %7.2f %7.2f  %.2f\n", name.c_str(), perMP[0][name], perMP[1][name], perMP[2][name],
                    perMP[2][name] / perMP[0][name]);
    benchmark::Shutdown();
    return 0;
}
