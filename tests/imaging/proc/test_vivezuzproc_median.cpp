// The median and Wallis filters: the worked cases, the rank levels against
// Pillow's MedianFilter, the representative pixel against a NumPy reading of
// its definition, and the guards on windows and arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_median.h"
#include "tests/imaging/proc/proc_oracle.h"
#include "tests/imaging/proc/proc_op_fixture.h"

namespace {

using MedianTest = ProcOpTest;

void GreyRows(TIEBitmap& b, const std::vector<std::vector<int>>& rows)
{
    b.Allocate(int32_t(rows[0].size()), int32_t(rows.size()), ie24RGB);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const uint8_t v = uint8_t(rows[y][x]);
            b.SetPixels_ie24RGB(int32_t(x), int32_t(y), TRGB{v, v, v});
        }
}

bool Same(TIEBitmap& a, TIEBitmap& b)
{
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (!(a.GetPixels_ie24RGB(x, y) == b.GetPixels_ie24RGB(x, y)))
                return false;
    return true;
}

void Copy(TIEBitmap& from, TIEBitmap& to)
{
    to.Allocate(from.GetWidth(), from.GetHeight(), ie24RGB);
    from.CopyRectTo(&to, 0, 0, 0, 0, from.GetWidth(), from.GetHeight());
}

TEST_F(MedianTest, MedianModeWorkedCases)
{
    struct Case {
        int Threshold;
        int Centre;
        int Out;
    };
    // 10 20 30 / 40 c 60 / 70 80 90. Threshold 50 (ranks 2, 4, 6) keeps a
    // centre within hi - lo of the median level; otherwise, and always at
    // threshold 0, the pixel nearest the others' mean 50 replaces it: the
    // first of 40 and 60 in scan order. Threshold 100 takes the lower rank
    // to 0, widening the range (10..80 about the median 60).
    const Case cases[] = {{50, 55, 55}, {50, 200, 40}, {0, 55, 40}, {0, 50, 40}, {50, 120, 40}, {100, 120, 120}};
    for (const Case& c : cases) {
        GreyRows(image, {{10, 20, 30}, {40, c.Centre, 60}, {70, 80, 90}});
        proc.MedianFilter(3, 3, 50, 0, 0, c.Threshold, mfMedianFilter);
        EXPECT_EQ(image.GetPixels_ie24RGB(1, 1).g, c.Out) << c.Threshold << "/" << c.Centre;
        EXPECT_EQ(image.GetPixels_ie24RGB(0, 0).g, 10);  // the border is copied
    }
    // A bright speck on a flat area goes.
    GreyRows(image, std::vector<std::vector<int>>(7, std::vector<int>(7, 30)));
    image.SetPixels_ie24RGB(3, 3, TRGB{250, 250, 250});
    proc.MedianFilter(3, 3, 50, 0, 0, 0, mfMedianFilter);
    EXPECT_EQ(image.GetPixels_ie24RGB(3, 3).g, 30);
    EXPECT_EQ(proc.GetUndoCaptions(0), "MedianFilter");
}

TEST_F(MedianTest, EdgeModeIsBlackAndWhiteWithWhiteBorders)
{
    NoiseImage(image, 12, 9, 3, false);
    proc.MedianFilter(5, 3, 50, 40, 0, 50, mfEdgeExtract);
    int black = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const TRGB p = image.GetPixels_ie24RGB(x, y);
            ASSERT_TRUE(p == (TRGB{0, 0, 0}) || p == (TRGB{255, 255, 255})) << x << "," << y;
            if (x < 2 || x >= 10 || y < 1 || y >= 8) {
                ASSERT_EQ(p.g, 255) << x << "," << y;
            }
            black += p.g == 0 ? 1 : 0;
        }
    EXPECT_GT(black, 0);
}

TEST_F(MedianTest, WindowsAndArgumentsOutsideTheModel)
{
    struct Case {
        const char* Name;
        int W, H, Threshold, Sharpen;
        TIEMedFilType Type;
        bool White;  // else unchanged
    };
    const Case cases[] = {
        {"window taller than the image", 3, 21, 0, 0, mfMedianFilter, false},
        {"window wider than the image", 21, 3, 0, 0, mfSharpen, false},
        {"edge mode, window too large", 21, 21, 0, 0, mfEdgeExtract, true},
        {"one pixel", 1, 1, 0, 0, mfMedianFilter, false},
        {"no pixels", 0, 5, 0, 0, mfMedianFilter, false},
    };
    for (const Case& c : cases) {
        TIEBitmap before;
        NoiseImage(image, 10, 10, 5, false);
        Copy(image, before);
        proc.MedianFilter(c.W, c.H, 50, 50, c.Sharpen, c.Threshold, c.Type);
        if (c.White) {
            TIEBitmap white;
            white.Allocate(10, 10, ie24RGB);
            white.Fill(0xFFFFFF);
            EXPECT_TRUE(Same(image, white)) << c.Name;
        } else {
            EXPECT_TRUE(Same(image, before)) << c.Name;
        }
    }
    // A threshold below 0 once sent the rank search past level 255; a
    // sharpening amount of 109 made its factor 1 / 0. Both now end, defined.
    for (int threshold : {-1000, -51, 1000}) {
        NoiseImage(image, 16, 12, 6, false);
        proc.MedianFilter(5, 5, 50, 50, 0, threshold, mfMedianFilter);
    }
    for (int amount : {109, 108, 110, -5000}) {
        NoiseImage(image, 16, 12, 6, false);
        proc.MedianFilter(3, 3, 50, 50, amount, 0, mfSharpen);
    }
}

TEST(MedianFilter, RankLevelsEqualPillowMedianFilterOnGrey)
{
    TIEBitmap src;
    NoiseImage(src, 41, 29, 2, true);
    std::vector<uint8_t> grey(41 * 29);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 41; ++x)
            grey[size_t(y * 41 + x)] = src.GetPixels_ie24RGB(x, y).g;
    for (int size : {3, 5, 7}) {
        const std::vector<int> pillow = PythonNumbers<int>(
            "import sys\nfrom PIL import Image, ImageFilter\n"
            "im = Image.frombytes('RGB', (41, 29), open(sys.argv[1], 'rb').read()).convert('L')\n"
            "print(' '.join(str(v) for v in im.filter(ImageFilter.MedianFilter(" + std::to_string(size) +
                ")).tobytes()))\n",
            BitmapBytes(src));
        ASSERT_EQ(pillow.size(), grey.size());
        const int half = size / 2, N = size * size;
        const int32_t ranks[3] = {N / 4, N / 2, 3 * (N / 4)};
        std::vector<uint8_t> lo(grey.size()), med(grey.size()), hi(grey.size());
        uint8_t* out[3] = {lo.data(), med.data(), hi.data()};
        IEWindowRanks(grey.data(), 41, 29, half, half, ranks, 3, out);
        for (int y = half; y < 29 - half; ++y)
            for (int x = half; x < 41 - half; ++x) {
                ASSERT_EQ(med[size_t(y * 41 + x)], pillow[size_t(y * 41 + x)]) << size << " at " << x << "," << y;
                ASSERT_LE(lo[size_t(y * 41 + x)], med[size_t(y * 41 + x)]);
                ASSERT_GE(hi[size_t(y * 41 + x)], med[size_t(y * 41 + x)]);
            }
    }
}

TEST(MedianFilter, RepresentativePixelAgainstNumPy)
{
    // Threshold 0: each inner pixel becomes the first window pixel (centre
    // skipped, scan order) nearest in |dR| + |dG| + |dB| to the others'
    // truncated mean. Colour noise, odd and even windows.
    TIEBitmap src;
    NoiseImage(src, 45, 21, 12, false);
    for (auto [w, h] : {std::pair{3, 3}, std::pair{7, 5}, std::pair{4, 4}}) {
        const std::vector<int> numpy = PythonNumbers<int>(
            "import sys, numpy as np\n"
            "a = np.frombuffer(open(sys.argv[1], 'rb').read(), dtype=np.uint8).reshape(21, 45, 3).astype(np.int64)\n"
            "W, H = " + std::to_string(w) + ", " + std::to_string(h) + "\n"
            "hw, hh, inv = W // 2, H // 2, 1.0 / (W * H - 1)\n"
            "out = a.copy()\n"
            "for y in range(hh, 21 - hh):\n"
            "    for x in range(hw, 45 - hw):\n"
            "        win = a[y - hh:y + hh + 1, x - hw:x + hw + 1].reshape(-1, 3)\n"
            "        others = np.delete(win, hh * (2 * hw + 1) + hw, axis=0)\n"
            "        mean = np.clip(np.trunc(others.sum(axis=0) * inv), 0, 255)\n"
            "        d = np.abs(others - mean).sum(axis=1)\n"
            "        out[y, x] = others[int(np.argmin(d))]\n"
            "print(' '.join(str(v) for v in out.ravel()))\n",
            BitmapBytes(src));
        ASSERT_EQ(numpy.size(), size_t(45 * 21 * 3));
        TIEBitmap b;
        Copy(src, b);
        _IEMedianFilter(&b, w, h, 50, 0, 0, 0, mfMedianFilter);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 45; ++x) {
                const TRGB p = b.GetPixels_ie24RGB(x, y);
                const int* q = &numpy[size_t(y * 45 + x) * 3];
                ASSERT_TRUE(p.r == q[0] && p.g == q[1] && p.b == q[2]) << w << "x" << h << " at " << x << "," << y;
            }
    }
}

TEST_F(MedianTest, WallisFilter)
{
    // A uniform image stays uniform, its lightness kept with MeanWeight 0.
    image.Allocate(30, 20, ie24RGB);
    image.Fill(TColor(0x3080C0));
    const TRGB before = image.GetPixels_ie24RGB(0, 0);
    proc.WallisFilter(10, 10, 50, 50, 1, 0, 50, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const TRGB p = image.GetPixels_ie24RGB(x, y);
            ASSERT_LE(std::abs(p.r - before.r) + std::abs(p.g - before.g) + std::abs(p.b - before.b), 3);
        }
    EXPECT_EQ(proc.GetUndoCaptions(0), "WallisFilter");

    // Black and white: only those two, the last column white.
    NoiseImage(image, 30, 20, 4, false);
    proc.WallisFilter(10, 10, 50, 50, 2, 50, 50, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const TRGB p = image.GetPixels_ie24RGB(x, y);
            ASSERT_TRUE(p == (TRGB{0, 0, 0}) || p == (TRGB{255, 255, 255}));
            if (x == 29) {
                ASSERT_EQ(p.g, 255);
            }
        }

    // A window of 100 % on a 40 x 60 image: 69 rows, hh 35, so the first and
    // last 20 image rows get no filtered write. They keep the source (white
    // in black-and-white mode), never what the work bitmap held.
    for (bool bw : {false, true}) {
        TIEBitmap src;
        NoiseImage(image, 40, 60, 8, false);
        Copy(image, src);
        proc.WallisFilter(10, 100, 50, 50, 1, 50, 50, bw);
        for (int y : {0, 19, 40, 59})
            for (int x = 0; x < 40; ++x) {
                const TRGB p = image.GetPixels_ie24RGB(x, y);
                ASSERT_TRUE(bw ? p == (TRGB{255, 255, 255}) : p == src.GetPixels_ie24RGB(x, y)) << x << "," << y;
            }
    }
    // Windows are at least 21 x 21, whatever the percentages, even hostile.
    for (int percent : {-100000, 0, 1000000}) {
        NoiseImage(image, 12, 12, 9, false);
        proc.WallisFilter(percent, percent, 50, 50, 1, 50, 50, false);
    }
}

}  // namespace
