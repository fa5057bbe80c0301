// Reading a synthetic 24-megapixel 12-bit Bayer camera file to 24-bit RGB
// through IEReadCameraRAWStream: a camera TIFF whose make and model select
// the packed-12-bit loader, then identification, loading, white balance,
// bilinear fill, colour conversion and the output stage (histogram white
// point, gamma table, 8-bit RGB rows). The peer is a vectorised NumPy
// pipeline doing the same stages (black subtraction, white balance, bilinear
// interpolation, colour matrix, gamma) on the same samples already
// unpacked, in one lasting Python process so that rounds of ours and
// NumPy's alternate. Prints "ratio ours/numpy" (at most 1 meets the goal)
// and our unpacking alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_pillow.h"
#include "bench/bench_reporter.h"
#include "imaging/codecs/camraw.h"
#include "imaging/codecs/camraw_bits.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_streams.h"
#include "imaging/format/vivezuzio_params.h"
#include "platform/base/Streams.h"
#include "tests/imaging/codecs/CamRawFixtures.h"
#include "tests/imaging/codecs/CodecRun.h"

namespace {

constexpr int32_t kW = 6000, kH = 4000;
constexpr int32_t kBlack = 128;

// A lit scene: smooth colour gradients over the frame with fine texture.
uint16_t SceneValue(int32_t r, int32_t c)
{
    int colour = ((r & 1) << 1) | (c & 1);  // RGGB
    int32_t base = 300 + (c * 2000) / kW + (r * 1200) / kH;
    int32_t tex = ((r * 7 + c * 13) & 63) - 32;
    int32_t scale = colour == 0 ? 60 : colour == 3 ? 75 : 100;
    return uint16_t(std::clamp(kBlack + base * scale / 100 + tex, 0, 4095));
}

constexpr uint32_t kDataAt = 4096;
TMemoryStream gFile;            // the camera file
std::vector<uint16_t> gPlain;   // the same samples unpacked

// The whole read, as a program reading the file does it.
bool Read()
{
    gFile.Seek(0, soBeginning);
    TIEBitmap bitmap;
    TIOParamsVals params;
    TCodecRun run;
    IEReadCameraRAWStream(gFile, &bitmap, params, run.Progress, false);
    return !run.Abort && bitmap.GetWidth() == kW - 2 && bitmap.GetHeight() == kH - 2 &&
           bitmap.GetPixelFormat() == ie24RGB;
}

// Our unpacking alone: the sample array and the packed-12-bit loader on the
// file's sensor data.
void Unpack()
{
    TIEBufferedReadStream buffered(&gFile, 8192);
    TCameraRawState st;
    st.source = &buffered;
    st.source_size = gFile.Size();
    st.raw_width = st.width = st.image_width = kW;
    st.raw_height = st.height = st.image_height = kH;
    st.cfa_pattern = 0x94949494;
    st.samples.assign(size_t(kW) * kH, TCameraRawState::TPixel{});
    st.seek(kDataAt);
    packed_12bit_load_raw(st);
}

const char* const NumpyScript =
    "import sys, time\n"
    "import numpy as np\n"
    "raw = None\n"
    "def develop(raw):\n"
    "    black, white = 128.0, 4095.0\n"
    "    g = np.array([1.9, 1.0, 1.4], dtype=np.float32)\n"
    "    m = np.array([[1.6, -0.45, -0.15], [-0.25, 1.45, -0.2], [-0.05, -0.5, 1.55]], dtype=np.float32)\n"
    "    x = raw.astype(np.float32) - black\n"
    "    np.maximum(x, 0, out=x)\n"
    "    x[0::2, 0::2] *= g[0]; x[1::2, 1::2] *= g[2]\n"
    "    np.minimum(x, white - black, out=x)\n"
    "    h, w = x.shape\n"
    "    masks = np.zeros((3, h, w), dtype=np.float32)\n"
    "    masks[0, 0::2, 0::2] = 1; masks[1, 0::2, 1::2] = 1; masks[1, 1::2, 0::2] = 1; masks[2, 1::2, 1::2] = 1\n"
    "    rgb = np.empty((h - 2, w - 2, 3), dtype=np.float32)\n"
    "    for c in range(3):\n"
    "        v = x * masks[c]\n"
    "        k = masks[c]\n"
    "        # bilinear: direct neighbours weigh 2, diagonals 1, the pixel itself 4\n"
    "        def box(a):\n"
    "            return (4 * a[1:-1, 1:-1] + 2 * (a[:-2, 1:-1] + a[2:, 1:-1] + a[1:-1, :-2] + a[1:-1, 2:])\n"
    "                    + a[:-2, :-2] + a[:-2, 2:] + a[2:, :-2] + a[2:, 2:])\n"
    "        rgb[:, :, c] = box(v) / box(k)\n"
    "    out = rgb @ m.T\n"
    "    np.clip(out, 0, white - black, out=out)\n"
    "    out = (np.power(out / (white - black), 1 / 2.2) * 255).astype(np.uint8)\n"
    "    return out\n"
    "for line in sys.stdin:\n"
    "    words = line.split()\n"
    "    if words[0] == 'load':\n"
    "        raw = np.fromfile(words[1], dtype='<u2').reshape(int(words[3]), int(words[2]))\n"
    "        print(0, flush=True)\n"
    "        continue\n"
    "    t = time.perf_counter(); develop(raw); t = time.perf_counter() - t\n"
    "    print(t * 1000, flush=True)\n";

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The scene, packed 12 bits a sample, most significant first.
    gPlain.resize(size_t(kW) * kH);
    std::string packed(size_t(kW) * kH * 3 / 2, '\0');
    size_t o = 0;
    for (int32_t r = 0; r < kH; r++)
        for (int32_t c = 0; c < kW; c += 2) {
            uint16_t a = SceneValue(r, c), b = SceneValue(r, c + 1);
            gPlain[size_t(r) * kW + size_t(c)] = a;
            gPlain[size_t(r) * kW + size_t(c) + 1] = b;
            packed[o++] = char(a >> 4);
            packed[o++] = char((a & 15) << 4 | b >> 8);
            packed[o++] = char(b & 255);
        }
    char path[] = "/tmp/dc-bench-camraw-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0 || ::write(fd, gPlain.data(), gPlain.size() * 2) != ssize_t(gPlain.size() * 2))
        return 1;
    ::close(fd);
    TPythonPeer numpy;
    if (!numpy.Start(NumpyScript) ||
        numpy.Ask(std::string("load ") + path + " " + std::to_string(kW) + " " + std::to_string(kH)) != 0) {
        std::fprintf(stderr, "the NumPy peer did not start\n");
        ::unlink(path);
        return 1;
    }
    ::unlink(path);

    // A camera file the reader identifies: make and model in IFD 0, the
    // sensor's size, compression and data offset in the raw sub-IFD.
    std::string file = camrawfix::CameraTiff("Minolta", "DiMAGE A2", kW, kH, 1, 32803, kDataAt, kDataAt);
    file += packed;
    gFile.Write(file.data(), int64_t(file.size()));
    if (!Read()) {
        std::fprintf(stderr, "the reader did not read the camera file\n");
        return 1;
    }

    // Rounds alternate; the peer's round is one request answered when done.
    TInterleaved r = BenchInterleaved([] { Read(); }, [&] { numpy.Ask("run"); }, 5);
    double unpack = BenchMedian([](benchmark::State& s) {
        for (auto _ : s)
            Unpack();
    }, "camraw unpack 24 MP 12-bit");
    std::printf("24 MP 12-bit Bayer to 24-bit RGB: ours %.1f ms, numpy %.1f ms\n", r.Ours, r.Peer);
    std::printf("ratio ours/numpy: %.3f\n", r.Ratio);
    std::printf("our unpacking alone: %.1f ms\n", unpack);
    return 0;
}
