// 3 x 3 convolution, the median filter's noise mode at threshold 0 (3 x 3
// and 7 x 7), grey dilation and erosion (3 x 3) on a photo-like image and its
// grey version at 1, 4 and 12 megapixels, and the forward and inverse
// Fourier transform of 1024 x 1024, each against a peer timed inside one
// Python process that runs alongside, rounds alternating which side goes
// first: Pillow (ImageFilter.Kernel, MaxFilter, MinFilter) and NumPy
// (rfft2 + irfft2, the real-input transform, as ours transforms real input).
// At threshold 0 the median filter's output is the window pixel nearest the
// mean of the others, not the median: that case, "nearest-mean", is
// compared with the same operation written with NumPy, whose result is
// checked equal to ours at 1 megapixel. The peer keeps the memory it frees
// as ours keeps its pixel blocks, and its outputs go to kept buffers where
// NumPy allows. Prints for each the median wall and processor times, the
// ratios ours/peer (below 1: faster than the peer) and our time per
// megapixel; then the per-megapixel time at 12 MP over that at 1 MP.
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

#include "bench/bench_image.h"
#include "bench/bench_peer_times.h"
#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc_filters.h"
#include "imaging/proc/vivezuzproc_ftimage.h"
#include "imaging/proc/vivezuzproc_median.h"
#include "imaging/proc/vivezuzproc_morph.h"

namespace {

// The peer: a Python process holding the same pixels, running one named
// operation per request. "prepare <op> <mode>" makes the NumPy operation's
// kept buffers (untimed), "save <op> <mode> <file>" writes its result.
const char* const kPeerOps = R"PY(
import numpy as np
from PIL import ImageFilter
w, h = int(sys.argv[1]), int(sys.argv[2])
rgb = Image.frombytes('RGB', (w, h), open(sys.argv[3], 'rb').read())
grey = Image.frombytes('L', (w, h), open(sys.argv[4], 'rb').read())
square = np.asarray(grey, dtype=np.float64)[:1024, :1024].copy()
arrays = {'RGB': np.asarray(rgb), 'L': np.repeat(np.asarray(grey)[:, :, None], 3, axis=2)}

class Nearest:
    # Each inner pixel becomes the window pixel (centre skipped, scan order,
    # first wins ties) nearest in the sum of channel differences to the
    # truncated mean of the others; the outer rows and columns stay.
    def __init__(self, src, hw, hh):
        H, W = src.shape[:2]
        self.src, self.hw, self.hh, self.ih, self.iw = src, hw, hh, H - 2 * hh, W - 2 * hw
        ih, iw = self.ih, self.iw
        self.planes = [src[:, :, c].astype(np.int16) for c in range(3)]
        self.inv = 1.0 / ((2 * hw + 1) * (2 * hh + 1) - 1)
        z = lambda shape, t: np.zeros(shape, t)
        self.cols, self.box, self.f = z((ih, W), np.int32), z((ih, iw), np.int32), z((ih, iw), np.float64)
        self.mean = [z((ih, iw), np.int16) for c in range(3)]
        self.best = [z((ih, iw), np.int16) for c in range(3)]
        self.dist, self.bestd, self.t = z((ih, iw), np.int16), z((ih, iw), np.int16), z((ih, iw), np.int16)
        self.nearer = z((ih, iw), bool)
        self.out = np.zeros_like(src)
    def run(self):
        hw, hh, ih, iw = self.hw, self.hh, self.ih, self.iw
        for c in range(3):
            p = self.planes[c]
            np.copyto(self.cols, p[0:ih])
            for dy in range(1, 2 * hh + 1):
                np.add(self.cols, p[dy:dy + ih], out=self.cols)
            np.copyto(self.box, self.cols[:, 0:iw])
            for dx in range(1, 2 * hw + 1):
                np.add(self.box, self.cols[:, dx:dx + iw], out=self.box)
            np.subtract(self.box, p[hh:hh + ih, hw:hw + iw], out=self.box)
            np.multiply(self.box, self.inv, out=self.f)
            np.clip(self.f, 0, 255, out=self.f)
            np.copyto(self.mean[c], self.f, casting='unsafe')
        self.bestd.fill(32767)
        for dy in range(2 * hh + 1):
            for dx in range(2 * hw + 1):
                if dy == hh and dx == hw:
                    continue
                shifted = [p[dy:dy + ih, dx:dx + iw] for p in self.planes]
                np.subtract(shifted[0], self.mean[0], out=self.dist)
                np.abs(self.dist, out=self.dist)
                for c in (1, 2):
                    np.subtract(shifted[c], self.mean[c], out=self.t)
                    np.abs(self.t, out=self.t)
                    np.add(self.dist, self.t, out=self.dist)
                np.less(self.dist, self.bestd, out=self.nearer)
                np.minimum(self.dist, self.bestd, out=self.bestd)
                for c in range(3):
                    np.copyto(self.best[c], shifted[c], where=self.nearer)
        np.copyto(self.out, self.src)
        for c in range(3):
            np.copyto(self.out[hh:hh + ih, hw:hw + iw, c], self.best[c], casting='unsafe')

pillow = {
    'kernel': lambda im: im.filter(ImageFilter.Kernel((3, 3), [1, 1, 1, 1, 1, 1, 1, 1, 1], 9)),
    'max3': lambda im: im.filter(ImageFilter.MaxFilter(3)),
    'min3': lambda im: im.filter(ImageFilter.MinFilter(3)),
}
windows = {'nearest3': 1, 'nearest7': 3}
nearest = {}
for line in sys.stdin:
    words = line.split()
    if words[0] in ('prepare', 'save'):
        key = (words[1], words[2])
        if key not in nearest:
            nearest.clear()
            nearest[key] = Nearest(arrays[words[2]], windows[words[1]], windows[words[1]])
        if words[0] == 'save':
            nearest[key].run()
            open(words[3], 'wb').write(nearest[key].out.tobytes())
        print(0, 0, flush=True)
    elif words[0] == 'fft':
        timed(lambda: np.fft.irfft2(np.fft.rfft2(square)))
    elif words[0] in windows:
        timed(nearest[(words[0], words[1])].run)
    else:
        im = rgb if words[1] == 'RGB' else grey
        timed(lambda: pillow[words[0]](im))
)PY";

// mkstemp creates a unique file. The whole buffer must go out in one write call, and an error or a
// short write aborts. The caller unlinks the returned path; here it holds the raw pixels the peer
// reads through its arguments.
std::string WriteTemp(const std::string& data)
{
    char name[] = "/tmp/dc-bench-filters-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != ssize_t(data.size()))
        std::abort();
    ::close(fd);
    return name;
}

// Makes to a row-by-row copy in memory with the same size and pixel format. The per-round setup in
// main uses it to refill work from a case's source.
void Copy(TIEBitmap& from, TIEBitmap& to)
{
    to.MinFileSize = 0x7FFFFFFF;
    to.SetLocation(ieMemory);
    to.Allocate(from.GetWidth(), from.GetHeight(), from.GetPixelFormat());
    for (int32_t y = 0; y < from.GetHeight(); ++y)
        std::memcpy(to.GetScanLine(y), from.GetScanLine(y), size_t(from.GetRowLen()));
}

// Our nearest-mean result against the peer's, at the given window: the
// number of pixels that differ.
int64_t Differences(TPythonPeer& peer, TIEBitmap& source, const std::string& op, const std::string& mode,
                    int32_t window)
{
    // Our filter runs on a copy so the source stays untouched for the timed rounds.
    TIEBitmap ours;
    Copy(source, ours);
    _IEMedianFilter(&ours, window, window, 50, 0, 0, 0, mfMedianFilter);
    // mkstemp only reserves a unique name. The "save" request then makes the peer run its
    // nearest-mean operation and overwrite this file with the raw result.
    char name[] = "/tmp/dc-bench-filters-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        std::abort();
    ::close(fd);
    AskTimes(peer, "save " + op + " " + mode + " " + name);
    std::string theirs;
    if (FILE* f = std::fopen(name, "rb")) {
        // The peer's file is read in 64 KiB chunks. A file that cannot be opened leaves theirs
        // empty.
        char buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            theirs.append(buffer, got);
        std::fclose(f);
    }
    ::unlink(name);
    const int32_t w = ours.GetWidth(), h = ours.GetHeight();
    // A missing or wrongly sized result counts every pixel as different. At 1155 x 866 the
    // expected size is 1,000,230 × 3 = 3,000,690 bytes.
    if (theirs.size() != size_t(w) * h * 3)
        return int64_t(w) * h;
    int64_t differ = 0;
    for (int32_t y = 0; y < h; ++y) {
        const auto* p = static_cast<const TRGB*>(ours.GetScanLine(y));
        // The peer's bytes are packed RGB rows of w × 3 bytes with no padding, so row y starts at
        // y × w × 3.
        const auto* q = reinterpret_cast<const uint8_t*>(theirs.data()) + size_t(y) * w * 3;
        for (int32_t x = 0; x < w; ++x)
            differ += p[x].r != q[3 * x] || p[x].g != q[3 * x + 1] || p[x].b != q[3 * x + 2];
    }
    return differ;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    struct TSize {
        int32_t W, H;
    };
    // The sizes give about 1.0, 4.0 (2309 × 1732 = 3,999,188 pixels) and 12.0 megapixels.
    const TSize sizes[] = {{1155, 866}, {2309, 1732}, {4000, 3000}};
    // One map per size, keyed by case name. order keeps the names in case order, taken in the
    // first pass only, for the scaling table.
    std::map<std::string, double> perMP[3];
    std::vector<std::string> order;
    for (int s = 0; s < 3; ++s) {
        const int32_t W = sizes[s].W, H = sizes[s].H;
        const double mp = double(W) * H / 1e6;
        // work is the single bitmap every case filters in place; greyPhoto is 24-bit with three
        // equal channels, and grey8 holds the same values in one channel.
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
                // The weights sum to 100, so v stays within 0..255. For example, r = 200, g = 100,
                // b = 50 gives (4200 + 7100 + 400) / 100 = 117.
                const uint8_t v = uint8_t((p[x].r * 21 + p[x].g * 71 + p[x].b * 8) / 100);
                g[x] = TRGB{v, v, v};
                g8[x] = v;
                // The raw bytes are built in the same packed row order that the peer's
                // Image.frombytes expects for width × height.
                rgbBytes += char(p[x].r);
                rgbBytes += char(p[x].g);
                rgbBytes += char(p[x].b);
                greyBytes += char(v);
            }
        }
        const std::string rgbFile = WriteTemp(rgbBytes), greyFile = WriteTemp(greyBytes);
        TPythonPeer peer;
        // The peer receives the size and both raw files as arguments and builds its RGB and grey
        // images from them.
        if (!peer.Start(std::string(kPeerPreamble) + kPeerOps,
                        {std::to_string(W), std::to_string(H), rgbFile, greyFile})) {
            std::fprintf(stderr, "the Python peer did not start\n");
            return 1;
        }
        const TGraphFilter blur = *IEGetFilter(1);

        struct TCase {
            std::string Name, PeerOp;
            TIEBitmap* Source;
            std::function<void()> Ours;
            int Rounds;
        };
        // window is copied into the returned lambda because it is a parameter of this outer
        // lambda, which has returned before the case runs; work is captured by reference.
        auto nearest = [&](int32_t window) {
            return [&work, window] { _IEMedianFilter(&work, window, window, 50, 0, 0, 0, mfMedianFilter); };
        };
        // The nearest-mean and morphology grey cases filter greyPhoto, matching the peer's grey
        // array repeated to three channels. The grey convolution uses grey8 against Pillow's
        // one-channel image. The 7x7 cases get one round at 12 MP (s == 2) instead of three.
        std::vector<TCase> cases = {
            {"3x3 convolution RGB", "kernel RGB", &photo,
             [&] {
                 TProgressRec p;
                 _ApplyFilter(&work, blur, 0, 0, W, H, p);
             },
             5},
            {"3x3 convolution grey", "kernel L", &grey8, [&] { _ApplyFilterGray(&work, blur, 0, 0, W, H); }, 5},
            {"nearest-mean 3x3 RGB", "nearest3 RGB", &photo, nearest(3), 3},
            {"nearest-mean 3x3 grey", "nearest3 L", &greyPhoto, nearest(3), 3},
            {"nearest-mean 7x7 RGB", "nearest7 RGB", &photo, nearest(7), s == 2 ? 1 : 3},
            {"nearest-mean 7x7 grey", "nearest7 L", &greyPhoto, nearest(7), s == 2 ? 1 : 3},
            {"grey dilation 3x3", "max3 L", &greyPhoto, [&] { _MorphFilter(&work, 1, 0, 0, 0, W, H); }, 3},
            {"grey erosion 3x3", "min3 L", &greyPhoto, [&] { _MorphFilter(&work, 1, 1, 0, 0, W, H); }, 3},
        };
        std::printf("--- %d x %d (%.2f MP)\n", W, H, mp);
        for (TCase& c : cases) {
            // Only the nearest-mean cases need "prepare". The peer keeps one set of buffers at a
            // time and clears them on a new key, so each case builds its own, untimed, before its
            // rounds.
            if (c.PeerOp.compare(0, 7, "nearest") == 0) {
                AskTimes(peer, "prepare " + c.PeerOp);
                if (s == 0) {
                    // For "nearest7 RGB", op is "nearest7", the mode is "RGB" and the window is 7.
                    const std::string op = c.PeerOp.substr(0, c.PeerOp.find(' '));
                    const int64_t differ = Differences(peer, *c.Source, op, c.PeerOp.substr(op.size() + 1),
                                                       op == "nearest3" ? 3 : 7);
                    std::printf("%-22s pixels unlike the NumPy peer's: %lld\n", c.Name.c_str(),
                                static_cast<long long>(differ));
                }
            }
            // The setup lambda refills work from the case's source, so each filter run starts from
            // unfiltered pixels.
            const TPaired r = Alternate(
                peer, c.PeerOp, [&] { Copy(*c.Source, work); }, c.Ours, c.Rounds, c.Rounds > 1 ? 1 : 0);
            std::printf("%-22s %s  ours %.2f ms/MP\n", c.Name.c_str(), PairedText(r).c_str(), r.Ours.Wall / mp);
            std::fflush(stdout);
            // Per-megapixel wall time, for example 12 ms at 1.00023 MP is about 12.0 ms/MP.
            perMP[s][c.Name] = r.Ours.Wall / mp;
            if (s == 0)
                order.push_back(c.Name);
        }
        // The Fourier comparison runs only once, in the first pass.
        if (s == 0) {
            // The Fourier transform of a 1024 x 1024 grey square, both ways.
            TIEBitmap square, back;
            square.SetLocation(ieMemory);
            square.Allocate(1024, 1024, ie24RGB);
            greyPhoto.CopyRectTo(&square, 0, 0, 0, 0, 1024, 1024);
            TIEFtImage ft;
            // The setup is empty because the transform reads square and writes the result into
            // back, leaving nothing to refill.
            const TPaired r = Alternate(
                peer, "fft L", [] {},
                [&] {
                    ft.BuildFT(&square, ieitGrayscale);
                    ft.BuildBitmap(&back);
                },
                9);
            std::printf("%-22s %s\n", "Fourier 1024 fwd+inv", PairedText(r).c_str());
        }
        ::unlink(rgbFile.c_str());
        ::unlink(greyFile.c_str());
    }
    // The last column divides the 12 MP per-megapixel time by the 1 MP one. For example, 2.40 /
    // 2.00 = 1.20; a value of 1.00 means the time grows in step with the pixel count.
    std::printf("--- scaling: ms/MP at 1, 4, 12 MP, and 12 MP over 1 MP\n");
    for (const std::string& name : order)
        std::printf("%-22s %7.2f %7.2f %7.2f  %.2f\n", name.c_str(), perMP[0][name], perMP[1][name], perMP[2][name],
                    perMP[2][name] / perMP[0][name]);
    benchmark::Shutdown();
    return 0;
}
