// Developing a synthetic 24-megapixel 12-bit Bayer sensor image to 24-bit RGB:
// our packed-12-bit loader, white balance, bilinear fill, colour matrix and
// brightness, then the output mapping (histogram white point, gamma table,
// 8-bit RGB rows, written here as the reader's output stage does it),
// against a vectorised NumPy pipeline doing the same stages (black
// subtraction, white balance, bilinear interpolation, colour matrix, gamma)
// on the same unpacked samples, in one lasting Python process so that rounds
// of ours and NumPy's alternate. Prints "ratio ours/numpy" (at most 1 meets
// the goal) and our unpacking alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_pillow.h"
#include "bench/bench_reporter.h"
#include "imaging/codecs/camraw_bits.h"
#include "imaging/core/ieutils_streams.h"
#include "platform/base/Streams.h"

namespace {

constexpr int32_t kW = 6000, kH = 4000;
constexpr int32_t kBlack = 128, kWhite = 4095;
const float kMatrix[3][4] = {{1.6f, -0.45f, -0.15f, 0}, {-0.25f, 1.45f, -0.2f, 0}, {-0.05f, -0.5f, 1.55f, 0}};
const float kGains[4] = {1.9f, 1.0f, 1.4f, 1.0f};

// A lit scene: smooth colour gradients over the frame with fine texture.
uint16_t SceneValue(int32_t r, int32_t c)
{
    int colour = ((r & 1) << 1) | (c & 1);  // RGGB
    int32_t base = 300 + (c * 2000) / kW + (r * 1200) / kH;
    int32_t tex = ((r * 7 + c * 13) & 63) - 32;
    int32_t scale = colour == 0 ? 60 : colour == 3 ? 75 : 100;
    return uint16_t(std::clamp(kBlack + base * scale / 100 + tex, 0, 4095));
}

std::string gPacked;            // the packed 12-bit file
std::vector<uint16_t> gPlain;   // the same samples unpacked
std::vector<uint8_t> gRgb;      // our 24-bit result

void Develop(bool unpack_only)
{
    TMemoryStream mem;
    mem.Write(gPacked.data(), int64_t(gPacked.size()));
    mem.Seek(0, soBeginning);
    TIEBufferedReadStream buffered(&mem, 8192);
    TCameraRawState st;
    st.source = &buffered;
    st.source_size = int64_t(gPacked.size());
    st.raw_width = kW * 3 / 2;
    st.raw_height = st.height = st.image_height = kH;
    st.width = st.image_width = kW;
    st.cfa_pattern = 0x94949494;
    st.colour_count = 3;
    st.samples.assign(size_t(kW) * kH, TCameraRawState::TPixel{});
    packed_12bit_load_raw(st);
    if (unpack_only)
        return;
    // The loader shifts 12-bit values to 14 bits.
    st.black_level = kBlack << 2;
    st.white_level = kWhite << 2;
    std::memcpy(st.channel_gain, kGains, sizeof(kGains));
    std::memcpy(st.colour_matrix, kMatrix, sizeof(kMatrix));
    st.has_colour_matrix = 1;
    apply_white_balance(st);
    st.border = 1;
    vng_interpolate(st);
    colour_convert(st);
    // The output mapping: white point from the histogram, a gamma table, and
    // 8-bit RGB rows.
    const int32_t w = kW - 2, h = kH - 2;
    const int64_t n = int64_t(0.01 * double(kW) * kH);
    int64_t total = 0;
    int32_t v = 8191;
    for (; v > 0; v--) {
        total += st.luminance_histogram[v];
        if (total > n)
            break;
    }
    double max = v * 16 > 0 ? v * 16 : 1;
    std::vector<double> table(65536);
    const double mul = 1.0 * 442 / max;
    table[0] = 0;
    for (int32_t i = 1; i < 65536; i++)
        table[size_t(i)] = mul * std::pow(2.0 * i / max, 0.6 - 1);
    gRgb.resize(size_t(w) * h * 3);
    uint8_t* out = gRgb.data();
    for (int32_t r = 1; r <= h; r++) {
        const TCameraRawState::TPixel* p = &st.samples[size_t(r) * kW + 1];
        for (int32_t c = 0; c < w; c++, p++) {
            double t = table[(*p)[3]];
            for (int k = 0; k < 3; k++)
                *out++ = uint8_t(std::min(std::trunc((*p)[size_t(k)] * t), 255.0));
        }
    }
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
    gPacked.assign(size_t(kW) * kH * 3 / 2, '\0');
    size_t o = 0;
    for (int32_t r = 0; r < kH; r++)
        for (int32_t c = 0; c < kW; c += 2) {
            uint16_t a = SceneValue(r, c), b = SceneValue(r, c + 1);
            gPlain[size_t(r) * kW + size_t(c)] = a;
            gPlain[size_t(r) * kW + size_t(c) + 1] = b;
            gPacked[o++] = char(a >> 4);
            gPacked[o++] = char((a & 15) << 4 | b >> 8);
            gPacked[o++] = char(b & 255);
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

    // Rounds alternate; the peer's round is one request answered when done.
    TInterleaved r = BenchInterleaved([] { Develop(false); }, [&] { numpy.Ask("run"); }, 5);
    double unpack = BenchMedian([](benchmark::State& s) {
        for (auto _ : s)
            Develop(true);
    }, "camraw unpack 24 MP 12-bit");
    std::printf("24 MP 12-bit Bayer to 24-bit RGB: ours %.1f ms, numpy %.1f ms\n", r.Ours, r.Peer);
    std::printf("ratio ours/numpy: %.3f\n", r.Ratio);
    std::printf("our unpacking alone: %.1f ms\n", unpack);
    return 0;
}
