// 3 x 3 convolution, the preset list, the filter file and the Fourier
// transform image: worked values as tables, Pillow's Kernel filter and
// NumPy's FFT as oracles, hostile filter files and out-of-range zones.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_filters.h"
#include "imaging/proc/vivezuzproc_ftimage.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "tests/imaging/proc/proc_oracle.h"
#include "tests/imaging/proc/proc_op_fixture.h"

namespace {

using FilterTest = ProcOpTest;

// Fills the 3 x 3 weights row by row: i / 3 picks the row and i % 3 the column, so the fourth
// value lands at [1][0]. The record is zero-initialised, so a short list leaves zeros in the
// remaining weights.
TGraphFilter Kernel(std::initializer_list<int32_t> v, int32_t divisor)
{
    TGraphFilter f{};
    int i = 0;
    for (int32_t x : v) {
        f.Values[i / 3][i % 3] = x;
        ++i;
    }
    f.Divisor = divisor;
    return f;
}

// The filter exactly as worded, on one channel of a 24-bit image.
uint8_t Reference(TIEBitmap& src, const TGraphFilter& f, int x, int y, int channel)
{
    // Coordinates beyond the image are clamped, so edge pixels stand in for their missing
    // neighbours.
    const int W = src.GetWidth(), H = src.GetHeight();
    int64_t sum = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const TRGB p = src.GetPixels_ie24RGB(std::clamp(x + c - 1, 0, W - 1), std::clamp(y + r - 1, 0, H - 1));
            // Channel 0 is blue and channel 2 is red, following the b, g, r order of TRGB's
            // fields.
            const uint8_t v = channel == 0 ? p.b : channel == 1 ? p.g : p.r;
            // The sum is 64-bit because nine weights of INT_MAX times 255 do not fit in 32 bits.
            sum += int64_t(f.Values[r][c]) * v;
        }
    const int64_t d = f.Divisor == 0 ? 1 : f.Divisor;
    // Takes the absolute sum, divides with truncation, then clamps. For example, a sum of -300
    // with divisor 2 gives 150, while a sum of 300 with divisor -1 gives -300, which clamps to 0.
    return uint8_t(std::clamp<int64_t>((sum < 0 ? -sum : sum) / d, 0, 255));
}

// --------------------------------------------------------------- presets

TEST(FilterPresets, NamesAndValuesInTheirPlaces)
{
    struct Row {
        const char* Name;
        TGraphFilter Filter;
    };
    const Row rows[] = {
        {"None", Kernel({0, 0, 0, 0, 1, 0, 0, 0, 0}, 0)},
        {"Blur", Kernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, 9)},
        {"Edges", Kernel({1, 1, 1, 1, -8, 1, 1, 1, 1}, 1)},
        {"Emboss", Kernel({-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1)},
        {"High Pass 1", Kernel({0, -1, 0, -1, 5, -1, 0, -1, 0}, 1)},
        {"High Pass 2", Kernel({-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1)},
        {"High Pass 3", Kernel({1, -2, 1, -2, 5, -2, 1, -2, 1}, 1)},
        {"Low Pass 1", Kernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, 10)},
        {"Low Pass 2", Kernel({1, 2, 1, 2, 4, 2, 1, 2, 1}, 16)},
    };
    // The preset list is shared by the whole process, and this test appends to it below, so only a
    // lower bound holds.
    ASSERT_GE(IEGetFiltersCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(IEGetFilterName(i), rows[i].Name);
        EXPECT_TRUE(*IEGetFilter(i) == rows[i].Filter) << rows[i].Name;
    }
    // An index out of range throws, but with a different exception type for the record than for
    // the name.
    EXPECT_THROW(IEGetFilter(-1), EListError);
    EXPECT_THROW(IEGetFilterName(IEGetFiltersCount()), EStringListError);

    // A record handed out earlier stays valid while presets are added.
    const TGraphFilter* blur = IEGetFilter(1);
    // New presets are appended, so the first one added takes the index equal to the old count.
    const int32_t before = IEGetFiltersCount();
    IEAddNewFilter(Kernel({0, 0, 0, 0, 2, 0, 0, 0, 0}, 1), "Double");
    EXPECT_EQ(IEGetFiltersCount(), before + 1);
    EXPECT_EQ(IEGetFilterName(before), "Double");
    EXPECT_EQ(IEGetFilter(before)->Values[1][1], 2);
    // Forty further additions grow the list well past its start. The earlier Blur pointer must
    // still hold Blur's divisor and the same address, which shows that records do not move.
    for (int i = 0; i < 40; ++i)
        IEAddNewFilter(Kernel({0, 0, 0, 0, 1, 0, 0, 0, 0}, 1), "More");
    EXPECT_EQ(blur->Divisor, 9);
    EXPECT_EQ(IEGetFilter(1), blur);
}

TEST_F(FilterTest, PresetsOnUniformAreas)
{
    struct Case {
        int Preset;
        uint8_t In, Out;
    };
    // None is the identity, Edges cancels, Blur keeps the level, Low Pass 1
    // divides nine weights by 10, High Pass 2 sums to 1.
    const Case cases[] = {{0, 77, 77}, {1, 200, 200}, {2, 200, 0}, {7, 200, 180}, {5, 91, 91}, {8, 64, 64}};
    for (const Case& c : cases) {
        image.Allocate(5, 4, ie24RGB);
        // The same level is put into all three bytes of the colour, so checking green alone stands
        // for every channel.
        image.Fill(TColor(c.In | c.In << 8 | c.In << 16));
        proc.ApplyFilterPreset(c.Preset);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(image.GetPixels_ie24RGB(x, y).g, c.Out) << "preset " << c.Preset;
    }
    // ApplyFilter raises no finish event, but keeps its undo entry.
    EXPECT_EQ(finished, 0);
    // The caption of the most recent undo entry.
    EXPECT_EQ(proc.GetUndoCaptions(0), "ApplyFilter");
    EXPECT_THROW(proc.ApplyFilterPreset(99), EListError);
}

// A single weight of 1 at one position copies one neighbour. This shows the kernel is applied as
// written (weight [r][c] reads pixel (x + c - 1, y + r - 1)), not flipped.
TEST_F(FilterTest, EdgesRepeatAndTheKernelIsNotMirrored)
{
    // One weight at a corner moves the image diagonally, the edge rows and
    // columns standing in for the pixels beyond them.
    struct Case {
        int Row, Col;
        int Dx, Dy;  // output (x, y) = input (x + Dx, y + Dy), clamped
    };
    // For example, row 0 and column 2 read the pixel up and to the right, (x + 1, y - 1). The
    // centre weight alone gives the identity.
    const Case cases[] = {{0, 0, -1, -1}, {0, 2, 1, -1}, {2, 0, -1, 1}, {2, 2, 1, 1}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        TIEBitmap src;
        NoiseImage(src, 4, 3, 7, false);
        image.Allocate(4, 3, ie24RGB);
        src.CopyRectTo(&image, 0, 0, 0, 0, 4, 3);
        TGraphFilter f{};
        f.Values[c.Row][c.Col] = 1;
        f.Divisor = 1;
        proc.ApplyFilter(f);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_TRUE(image.GetPixels_ie24RGB(x, y) ==
                            src.GetPixels_ie24RGB(std::clamp(x + c.Dx, 0, 3), std::clamp(y + c.Dy, 0, 2)))
                    << c.Row << "," << c.Col << " at " << x << "," << y;
    }
}

// Every kernel is run on the whole image and compared on every pixel and channel with the
// reference sum, which reads from the untouched source.
TEST(Convolution, EveryKernelAgainstTheWordedSum)
{
    // Wide kernels (beyond the 32-bit fast path), negative weights and
    // divisors, INT_MIN: all exact, none undefined.
    std::mt19937 rng(5);
    std::vector<TGraphFilter> kernels = {
        Kernel({1, 2, 3, 4, 5, 6, 7, 8, 9}, 7),
        Kernel({-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1),
        Kernel({INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}, INT_MAX),
        Kernel({INT_MIN, 0, 0, 0, 0, 0, 0, 0, INT_MIN}, INT_MIN),
        Kernel({INT_MIN, 0, 0, 0, 3, 0, 0, 0, 0}, -1),
        Kernel({30000, -30000, 0, 0, 1, 0, 0, 0, 0}, 32768),
        Kernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, 32769),
    };
    for (int i = 0; i < 20; ++i) {
        TGraphFilter f{};
        for (int k = 0; k < 9; ++k)
            f.Values[k / 3][k % 3] = int32_t(rng() % 41) - 20;
        // The random kernels have weights from -20 to 20 and divisors from -3 to 9, which include
        // 0 and negative values.
        f.Divisor = int32_t(rng() % 13) - 3;
        kernels.push_back(f);
    }
    for (const TGraphFilter& f : kernels) {
        TIEBitmap src, out;
        NoiseImage(src, 37, 5, 3, false);  // 111 bytes a row: SIMD steps and a tail
        out.Allocate(37, 5, ie24RGB);
        // The filter works in place on out, while the reference reads from src, so the copy keeps
        // the source intact.
        src.CopyRectTo(&out, 0, 0, 0, 0, 37, 5);
        TProgressRec progress;
        _ApplyFilter(&out, f, 0, 0, 37, 5, progress);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < 3; ++c) {
                    const TRGB p = out.GetPixels_ie24RGB(x, y);
                    ASSERT_EQ(c == 0 ? p.b : c == 1 ? p.g : p.r, Reference(src, f, x, y, c))
                        << "divisor " << f.Divisor << " at " << x << "," << y;
                }
    }
    // The rectangle: its neighbours outside weigh in but do not change.
    TIEBitmap src, out;
    NoiseImage(src, 9, 9, 11, false);
    out.Allocate(9, 9, ie24RGB);
    src.CopyRectTo(&out, 0, 0, 0, 0, 9, 9);
    TProgressRec progress;
    std::vector<int> reported;
    progress.OnProgress = [&](TObject*, int per) { reported.push_back(per); };
    // Blur on columns 2 to 5 and rows 3 to 4, the right and bottom bounds being exclusive. Pixels
    // outside the rectangle still hold the source, so the inside pixels read them as neighbours,
    // and they must stay the same.
    _ApplyFilter(&out, *IEGetFilter(1), 2, 3, 6, 5, progress);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            for (int c = 0; c < 3; ++c) {
                const TRGB p = out.GetPixels_ie24RGB(x, y), q = src.GetPixels_ie24RGB(x, y);
                const uint8_t want = inside ? Reference(src, *IEGetFilter(1), x, y, c) : (c == 0 ? q.b : c == 1 ? q.g : q.r);
                ASSERT_EQ(c == 0 ? p.b : c == 1 ? p.g : p.r, want) << x << "," << y;
            }
        }
    // trunc((y - y1 + 1) x 100 / (rows - 1 + 0.5)): 66, 133.
    EXPECT_EQ(reported, (std::vector<int>{66, 133}));
}

// The grey variant filters an 8-bit grey image but leaves a 24-bit one untouched.
TEST(Convolution, GreyTwinOnlyOnGreyImages)
{
    TIEBitmap g;
    g.Allocate(20, 3, ie8g);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 3; ++y)
            g.SetPixels_ie8(x, y, uint8_t(x * 12 + y));
    // Edges adds the eight neighbours and subtracts eight times the centre. At (5, 1) the nine
    // ramp values sum to 9 x 61 = 549, and 549 - 9 x 61 = 0.
    _ApplyFilterGray(&g, *IEGetFilter(2), 0, 0, 20, 3);  // Edges
    // A linear ramp has no second difference inside; the ends see repeats.
    EXPECT_EQ(g.GetPixels_ie8(5, 1), 0);
    // At the left edge, column -1 repeats column 0. The window sums to 2 x (0 + 1 + 2) + (12 + 13
    // + 14) = 45, and 45 - 9 x 1 = 36.
    EXPECT_EQ(g.GetPixels_ie8(0, 1), 12 * 3);  // (12 + 12 + 12) - 0
    TIEBitmap rgb;
    rgb.Allocate(4, 4, ie24RGB);
    rgb.Fill(200);
    _ApplyFilterGray(&rgb, *IEGetFilter(2), 0, 0, 4, 4);
    // On a uniform area Edges would give 0, so the red level of 200 shows that the 24-bit image
    // was not processed.
    EXPECT_EQ(rgb.GetPixels_ie24RGB(1, 1).r, 200);
}

// A difference of one level is allowed because Pillow rounds where this code truncates. The
// one-pixel border is skipped because Pillow leaves it unfiltered.
TEST(Convolution, WithinOneLevelOfPillowKernel)
{
    // Pillow rounds where we truncate; it leaves a one-pixel border alone.
    const std::vector<TGraphFilter> kernels = {*IEGetFilter(1), *IEGetFilter(7), *IEGetFilter(8),
                                               Kernel({1, 2, 0, 0, 1, 3, 0, 0, 1}, 8)};
    TIEBitmap src;
    NoiseImage(src, 23, 17, 1, false);
    for (const TGraphFilter& f : kernels) {
        // Pillow reads the kernel's rows bottom-up; ours applies it as
        // written, so Pillow gets the rows in reverse.
        std::string coefficients;
        for (int r = 2; r >= 0; --r)
            for (int c = 0; c < 3; ++c)
                coefficients += std::to_string(f.Values[r][c]) + ",";
        // The script reads the raw RGB bytes from the file named by its first argument and prints
        // one number per output byte.
        const std::vector<int> pillow = PythonNumbers<int>(
            "import sys\nfrom PIL import Image, ImageFilter\n"
            "im = Image.frombytes('RGB', (23, 17), open(sys.argv[1], 'rb').read())\n"
            "out = im.filter(ImageFilter.Kernel((3, 3), [" + coefficients + "], scale=" +
                std::to_string(f.Divisor) + "))\n"
            "print(' '.join(str(v) for v in out.tobytes()))\n",
            BitmapBytes(src));
        ASSERT_EQ(pillow.size(), size_t(23 * 17 * 3));
        TIEBitmap out;
        out.Allocate(23, 17, ie24RGB);
        src.CopyRectTo(&out, 0, 0, 0, 0, 23, 17);
        TProgressRec progress;
        _ApplyFilter(&out, f, 0, 0, 23, 17, progress);
        for (int y = 1; y < 16; ++y)
            for (int x = 1; x < 22; ++x) {
                const TRGB p = out.GetPixels_ie24RGB(x, y);
                // Pillow's bytes run red, green, blue, so q[0] is red.
                const int* q = &pillow[size_t(y * 23 + x) * 3];
                ASSERT_LE(std::abs(p.r - q[0]), 1) << coefficients << " at " << x << "," << y;
                ASSERT_LE(std::abs(p.g - q[1]), 1);
                ASSERT_LE(std::abs(p.b - q[2]), 1);
            }
    }
}

// ---------------------------------------------------------------- the file

TEST(FilterFile, WrittenAndReadBackByteForByte)
{
    TScratchDir dir;
    const std::string name = dir.Path() + "/kernel.flt";
    SaveFilterToFile(name, Kernel({1, -2, 3, -4, 5, -6, 7, -8, 0x12345678}, -16));
    const std::string bytes = ReadWhole(name);
    // 43 bytes are three header bytes followed by ten 32-bit words: the nine weights, then the
    // divisor.
    ASSERT_EQ(bytes.size(), 43u);
    std::string hex;
    for (unsigned char c : bytes) {
        char s[3];
        std::snprintf(s, sizeof s, "%02x", c);
        hex += s;
    }
    // The words are little-endian: -2 is fe ff ff ff, 0x12345678 is 78 56 34 12, and the divisor
    // -16 is f0 ff ff ff.
    EXPECT_EQ(hex,
              "010303"
              "01000000feffffff03000000"
              "fcffffff05000000faffffff"
              "07000000f8ffffff78563412"
              "f0ffffff");
    EXPECT_TRUE(LoadFilterFromFile(name) == Kernel({1, -2, 3, -4, 5, -6, 7, -8, 0x12345678}, -16));
}

TEST(FilterFile, BadFilesGiveAClearErrorAndNoKernel)
{
    TScratchDir dir;
    // A valid header followed by 40 bytes of 0x01, so every weight and the divisor read as
    // 0x01010101.
    const std::string good = std::string("\x01\x03\x03", 3) + std::string(40, '\x01');
    struct Case {
        std::string Bytes;
        const char* Message;
    };
    // Files that are empty, too short for a header, or start with other bytes are rejected as not
    // filter files. Files with the right header but fewer than 43 bytes report how many bytes were
    // present.
    const Case cases[] = {
        {"", "Not a filter file"},
        {"\x01\x03", "Not a filter file"},
        {"\x01\x03\x04" + std::string(40, '\0'), "Not a filter file"},
        {"BM" + std::string(60, '\0'), "Not a filter file"},
        {good.substr(0, 3), "Filter file truncated: 3 of 43 bytes"},
        {good.substr(0, 42), "Filter file truncated: 42 of 43 bytes"},
    };
    const TGraphFilter kept = Kernel({9, 9, 9, 9, 9, 9, 9, 9, 9}, 9);
    for (const Case& c : cases) {
        const std::string name = dir.Path() + "/bad.flt";
        WriteWhole(name, c.Bytes);
        // f starts as a known kernel; because the load throws before the assignment, f must still
        // equal it afterwards.
        TGraphFilter f = kept;
        try {
            f = LoadFilterFromFile(name);
            ADD_FAILURE() << "read " << c.Bytes.size() << " bytes as a kernel";
        } catch (const EReadError& e) {
            // The message is followed by the file name in quotes and parentheses.
            EXPECT_EQ(e.Message(), std::string(c.Message) + " (\"" + name + "\")");
        }
        EXPECT_TRUE(f == kept);
    }
    // Opening a missing file and creating a file in a missing folder fail with distinct exception
    // types.
    EXPECT_THROW(LoadFilterFromFile(dir.Path() + "/missing.flt"), EFOpenError);
    EXPECT_THROW(SaveFilterToFile(dir.Path() + "/no/such/folder/k.flt", kept), EFCreateError);
    // Bytes after the record are not read.
    TStringStream longer(good + "tail");
    // Reading stops after 43 bytes: the divisor comes from the last four 0x01 bytes, and the
    // trailing text is never consumed.
    EXPECT_EQ(LoadFilterFromStream(longer).Divisor, 0x01010101);
}

// -------------------------------------------------------- Fourier transform

// The green bytes of a bitmap, row by row: the grey levels of a grey image.
std::string GreenBytes(TIEBitmap& b)
{
    std::string bytes;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            bytes += char(b.GetPixels_ie24RGB(x, y).g);
    return bytes;
}

TEST(FourierTransform, OneDimensionAgainstANaiveDFT)
{
    const float in[8][2] = {{1, 0}, {2, -1}, {0, 3}, {-4, 0.5f}, {5, 5}, {0, 0}, {-1, -2}, {3, 1}};
    for (float direction : {-1.0f, 1.0f}) {
        float re[8], im[8];
        for (int i = 0; i < 8; ++i) {
            re[i] = in[i][0];
            im[i] = in[i][1];
        }
        IEFFT1D(re, im, 8, direction);
        for (int k = 0; k < 8; ++k) {
            std::complex<double> sum = 0;
            for (int n = 0; n < 8; ++n)
                sum += std::complex<double>(in[n][0], in[n][1]) * std::polar(1.0, direction * 2 * M_PI * k * n / 8);
            sum /= std::sqrt(8.0);
            EXPECT_NEAR(re[k], sum.real(), 1e-5) << k;
            EXPECT_NEAR(im[k], sum.imag(), 1e-5) << k;
        }
    }
}

TEST(FourierTransform, PlanesEqualNumPyFFT2)
{
    // A 20 x 13 grey image in a 32 x 32 square at (6, 9), normalised by its
    // largest level and sign-alternated, then NumPy's orthonormal fft2.
    TIEBitmap src;
    NoiseImage(src, 20, 13, 4, true);
    TIEFtImage ft;
    ft.BuildFT(&src, ieitGrayscale);
    ASSERT_EQ(ft.ComplexWidth(), 32);
    // The image sits centred in the square: (32 - 20) / 2 = 6 and (32 - 13) / 2 = 9, the half
    // pixel truncated.
    ASSERT_EQ(ft.XOffset(), 6);
    ASSERT_EQ(ft.YOffset(), 9);
    const std::string grey = GreenBytes(src);
    const std::vector<double> numpy = PythonNumbers(
        "import sys, numpy as np\n"
        "a = np.frombuffer(open(sys.argv[1], 'rb').read(), dtype=np.uint8).reshape(13, 20).astype(np.float64)\n"
        "x = np.zeros((32, 32)); x[9:22, 6:26] = a / max(a.max(), 1)\n"
        "y, xx = np.indices((32, 32)); x[(y + xx) % 2 == 1] *= -1\n"
        "f = np.fft.fft2(x, norm='ortho')\n"
        "print(' '.join('%r %r' % (v.real, v.imag) for v in f.ravel()))\n",
        grey);
    // Two numbers per element, real then imaginary, row by row.
    ASSERT_EQ(numpy.size(), size_t(32 * 32 * 2));
    double worst = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const TIEComplexColor c = ft.GetComplexImage(x, y);
            ASSERT_NE(c.real_gray, nullptr);
            const double re = numpy[size_t(y * 32 + x) * 2], im = numpy[size_t(y * 32 + x) * 2 + 1];
            // The worst difference covers the real part, the imaginary part and the magnitude.
            worst = std::max({worst, std::abs(*c.real_gray - re), std::abs(*c.imag_gray - im),
                              std::abs(std::hypot(*c.real_gray, *c.imag_gray) - std::hypot(re, im))});
        }
    // Single precision over 10 stages of values up to 32 in size.
    EXPECT_LT(worst, 2e-5);
}

TEST(FourierTransform, InverseOfAnUnevenlyClearedSpectrumEqualsNumPy)
{
    // A zone on one side only leaves a spectrum without conjugate symmetry:
    // the inverse is complex, and its real part is what comes back.
    TIEBitmap src, back;
    NoiseImage(src, 24, 19, 5, true);
    TIEFtImage ft;
    ft.BuildFT(&src, ieitGrayscale);
    // 24 x 19 fits in 32, at offsets 4 and 6; these are the slices the script uses.
    ASSERT_EQ(ft.ComplexWidth(), 32);
    // Clears columns 3 to 9 and rows 5 to 20, both ends inclusive, matching the script's f[5:21,
    // 3:10].
    ft.ClearZone(3, 5, 9, 20);
    ft.BuildBitmap(&back);
    const std::string grey = GreenBytes(src);
    const std::vector<double> numpy = PythonNumbers(
        "import sys, numpy as np\n"
        "a = np.frombuffer(open(sys.argv[1], 'rb').read(), dtype=np.uint8).reshape(19, 24).astype(np.float64)\n"
        "x = np.zeros((32, 32)); x[6:25, 4:28] = a / max(a.max(), 1)\n"
        "y, xx = np.indices((32, 32)); x[(y + xx) % 2 == 1] *= -1\n"
        "f = np.fft.fft2(x, norm='ortho'); f[5:21, 3:10] = 0\n"
        "v = np.abs(np.fft.ifft2(f, norm='ortho').real)\n"
        "v = np.trunc((v - v.min()) * (255 / (v.max() - v.min())))[6:25, 4:28]\n"
        "print(' '.join(str(int(i)) for i in v.ravel()))\n",
        grey);
    ASSERT_EQ(numpy.size(), size_t(24 * 19));
    int worst = 0;
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 24; ++x)
            worst = std::max(worst, std::abs(int(back.GetPixels_ie24RGB(x, y).g) - int(numpy[size_t(y * 24 + x)])));
    EXPECT_LE(worst, 1);
}

TEST(FourierTransform, RoundTripStretchesTheImage)
{
    // A 256 x 256 image is its own square; its levels span 5..250 and come
    // back stretched to 0..255, every level within 1 of the exact stretch.
    TIEBitmap src, back;
    NoiseImage(src, 256, 256, 9, false);
    // Two pixels are fixed at 5 and 250, so both extremes exist whatever the noise; every other
    // level is clamped into that range.
    src.SetPixels_ie24RGB(0, 0, TRGB{5, 5, 5});
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            TRGB p = src.GetPixels_ie24RGB(x, y);
            auto fit = [](uint8_t v) { return uint8_t(std::clamp<int>(v, 5, 250)); };
            src.SetPixels_ie24RGB(x, y, TRGB{fit(p.b), fit(p.g), fit(p.r)});
        }
    src.SetPixels_ie24RGB(1, 0, TRGB{250, 250, 250});
    for (TIEFtImageType type : {ieitRGB, ieitGrayscale}) {
        TIEFtImage ft;
        ft.BuildFT(&src, type);
        ft.BuildBitmap(&back);
        ASSERT_EQ(back.GetWidth(), 256);
        int worst = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const TRGB p = src.GetPixels_ie24RGB(x, y), q = back.GetPixels_ie24RGB(x, y);
                // The grey level weighs red, green and blue by 21, 71 and 8 per hundred,
                // truncated. Grey pixels of 5 and 250 keep their levels, so the grey range is also
                // 5 to 250.
                const int g = (p.r * 21 + p.g * 71 + p.b * 8) / 100;
                const uint8_t in[3] = {p.r, p.g, p.b}, out[3] = {q.r, q.g, q.b};
                for (int c = 0; c < 3; ++c) {
                    const int level = type == ieitRGB ? in[c] : g;
                    // Grey: its own darkest and brightest are 5 and 250 as well.
                    const int want = int((level - 5) * 255.0 / 245);
                    worst = std::max(worst, std::abs(out[c] - want));
                }
            }
        EXPECT_LE(worst, 1) << type;
    }
    // Without any levels to stretch between, the inverse is black.
    TIEBitmap flat;
    flat.Allocate(8, 8, ie24RGB);
    flat.Fill(0x404040);
    TIEFtImage ft;
    ft.BuildFT(&flat, ieitRGB);
    ft.BuildBitmap(&back);
    // A flat image gives no range to stretch between.
    EXPECT_TRUE(back.IsAllBlack());
}

TEST(FourierTransform, SizesFiltersAndZones)
{
    TIEBitmap src, out;
    NoiseImage(src, 300, 200, 2, false);
    TIEFtImage ft;
    ft.BuildFT(&src, ieitGrayscale);
    // The larger side, 300, needs a square of 512. The offsets centre the image: (512 - 300) / 2 =
    // 106 and (512 - 200) / 2 = 156.
    EXPECT_EQ(ft.ComplexWidth(), 512);
    EXPECT_EQ(ft.XOffset(), 106);
    EXPECT_EQ(ft.YOffset(), 156);
    ft.BuildBitmap(&out);
    // The inverse comes back at the source size, not the square's.
    EXPECT_EQ(out.GetWidth(), 300);
    EXPECT_EQ(out.GetHeight(), 200);
    // Grey: the first six pointers are nil; outside the square all are.
    const TIEComplexColor c = ft.GetComplexImage(3, 4);
    EXPECT_EQ(c.real_Red, nullptr);
    EXPECT_EQ(c.imag_Green, nullptr);
    EXPECT_EQ(c.imag_Blue, nullptr);
    EXPECT_NE(c.imag_gray, nullptr);
    // x = 512 is one past the last column of the square.
    EXPECT_EQ(ft.GetComplexImage(512, 0).real_gray, nullptr);

    // A 2 x 1 image still gets a square of 4 (the twiddle index N div 4).
    TIEBitmap tiny;
    tiny.Allocate(2, 1, ie24RGB);
    tiny.SetPixels_ie24RGB(0, 0, TRGB{0, 0, 0});
    tiny.SetPixels_ie24RGB(1, 0, TRGB{255, 255, 255});
    TIEFtImage small;
    small.BuildFT(&tiny, ieitRGB);
    EXPECT_EQ(small.ComplexWidth(), 4);
    small.BuildBitmap(&out);
    // With a range of 0 to 255 the stretch keeps black at 0 and white at 255.
    EXPECT_EQ(out.GetPixels_ie24RGB(0, 0).r, 0);
    EXPECT_EQ(out.GetPixels_ie24RGB(1, 0).r, 255);

    NoiseImage(src, 16, 16, 3, false);
    // Counts the elements whose red value is non-zero, so that each filter's clearing can be
    // measured.
    auto nonZero = [](TIEFtImage& f) {
        int n = 0;
        for (int y = 0; y < f.ComplexHeight(); ++y)
            for (int x = 0; x < f.ComplexWidth(); ++x) {
                const TIEComplexColor c = f.GetComplexImage(x, y);
                n += (*c.real_Red != 0 || *c.imag_Red != 0) ? 1 : 0;
            }
        return n;
    };
    struct Case {
        const char* Name;
        std::function<void(TIEFtImage&)> Apply;
        int Cleared;
    };
    // HiPass(0) clears one element. LoPass(1) keeps the centre and its 8 neighbours. A zone with
    // x2 < x1 clears nothing. Zones reaching beyond the square are clamped, so the 14..16 zone
    // clears 2 x 2 elements and the zone ending at (0, 0) clears one.
    const Case cases[] = {
        {"HiPass(0)", [](TIEFtImage& f) { f.HiPass(0); }, 1},
        {"LoPass(N)", [](TIEFtImage& f) { f.LoPass(16); }, 0},
        {"HiPass(N)", [](TIEFtImage& f) { f.HiPass(16); }, 256},
        {"LoPass(1)", [](TIEFtImage& f) { f.LoPass(1); }, 256 - 9},  // d <= 1: the centre and its 8 neighbours
        {"ClearZone x2 < x1", [](TIEFtImage& f) { f.ClearZone(5, 0, 4, 15); }, 0},
        {"ClearZone 2x2", [](TIEFtImage& f) { f.ClearZone(0, 0, 1, 1); }, 4},
        {"ClearZone past N", [](TIEFtImage& f) { f.ClearZone(14, 14, 16, 99); }, 4},
        {"ClearZone before 0", [](TIEFtImage& f) { f.ClearZone(-5, -5, 0, 0); }, 1},
    };
    for (const Case& k : cases) {
        TIEFtImage f;
        f.BuildFT(&src, ieitRGB);
        // Counted before filtering, since some elements may already be zero.
        const int before = nonZero(f);
        k.Apply(f);
        EXPECT_EQ(before - nonZero(f), k.Cleared) << k.Name;
    }
    // Everything cleared: a black inverse.
    TIEFtImage f;
    f.BuildFT(&src, ieitRGB);
    f.HiPass(16);
    f.BuildBitmap(&out);
    EXPECT_TRUE(out.IsAllBlack());
    // HiPass(0) takes away the mean: both signs come back, stretched.
    TIEFtImage copy;
    // The copy takes the source's type and size.
    copy.Assign(f);
    EXPECT_EQ(copy.ImageType(), ieitRGB);
    EXPECT_EQ(copy.ComplexWidth(), 16);
}

TEST_F(FilterTest, FourierOperationsOfTheComponent)
{
    NoiseImage(image, 512, 384, 6, false);
    TIEBitmap before;
    before.Allocate(512, 384, ie24RGB);
    image.CopyRectTo(&before, 0, 0, 0, 0, 512, 384);
    // A height of -1 follows the width in proportion: 384 x 256 / 512 = 192.
    std::unique_ptr<TIEFtImage> ft = proc.FTCreateImage(ieitRGB, 256, -1);
    ASSERT_NE(ft, nullptr);
    EXPECT_EQ(ft->ImageWidth(), 256);
    EXPECT_EQ(ft->ImageHeight(), 192);
    // Creating the transform raises one finish event, adds no undo entry and leaves the image as
    // it was, which is checked on a sparse grid.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    for (int y = 0; y < 384; y += 7)
        for (int x = 0; x < 512; x += 5)
            ASSERT_TRUE(image.GetPixels_ie24RGB(x, y) == before.GetPixels_ie24RGB(x, y));
    // Sizes that come to nothing give no transform.
    EXPECT_EQ(proc.FTCreateImage(ieitRGB, 0, -1), nullptr);
    EXPECT_EQ(proc.FTCreateImage(ieitRGB, -1, 0), nullptr);
    EXPECT_EQ(proc.FTCreateImage(ieitRGB, 1, -1), nullptr);  // 384 x 1 div 512
    // Displaying puts the 256 x 256 square into the image, while converting gives back the 256 x
    // 192 inverse.
    proc.FTDisplayFrom(ft.get());
    EXPECT_EQ(image.GetWidth(), 256);
    EXPECT_EQ(image.GetHeight(), 256);
    proc.FTConvertFrom(ft.get());
    EXPECT_EQ(image.GetWidth(), 256);
    EXPECT_EQ(image.GetHeight(), 192);
    // One finish event each for the create, display and convert calls; the refused creates added
    // none.
    EXPECT_EQ(finished, 3);
}

}  // namespace
