// Resampling: the kernel resampler against a plain evaluation of the
// kernels, the fast and area resamplers on hand tables, the dispatcher and
// the component operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/proc/vivezuzproc.h"
#include "tests/imaging/core/tempfolder_fixture.h"

namespace {

// A bitmap from rows of grey values (every channel the same for ie24RGB).
void Fill(TIEBitmap& b, TIEPixelFormat format, const std::vector<std::vector<int>>& rows)
{
    b.Allocate(int32_t(rows[0].size()), int32_t(rows.size()), format);
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const auto v = uint8_t(rows[y][x]);
            if (format == ie24RGB)
                b.SetPixels_ie24RGB(x, y, TRGB{v, v, v});
            else if (format == ie1g)
                b.SetPixels_ie1g(x, y, v != 0);
            else
                b.SetPixels_ie8(x, y, v);
        }
}

std::vector<int> Row24(TIEBitmap& b, int32_t y, int channel = 0)
{
    std::vector<int> out;
    for (int32_t x = 0; x < b.GetWidth(); ++x) {
        const TRGB p = b.GetPixels_ie24RGB(x, y);
        out.push_back(channel == 0 ? p.b : channel == 1 ? p.g : p.r);
    }
    return out;
}

// The kernels and the contributor rule as the resampling description gives
// them, evaluated directly: one axis of n source values to d values.
double RefKernel(TResampleFilter f, double x)
{
    const double a = std::fabs(x);
    auto sinc = [](double v) { return v == 0 ? 1.0 : std::sin(std::numbers::pi * v) / (std::numbers::pi * v); };
    switch (f) {
    case rfTriangle:
        return a < 1 ? 1 - a : 0;
    case rfHermite:
        return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
    case rfBell:
        return a < 0.5 ? 0.75 - a * a : a < 1.5 ? 0.5 * (a - 1.5) * (a - 1.5) : 0;
    case rfBSpline:
        return a < 1 ? a * a * a / 2 - a * a + 2.0 / 3 : a < 2 ? (2 - a) * (2 - a) * (2 - a) / 6 : 0;
    case rfLanczos3:
        return a < 3 ? sinc(x) * sinc(x / 3) : 0;
    case rfMitchell:
        return a < 1 ? (7 * a * a * a - 12 * a * a + 16.0 / 3) / 6
             : a < 2 ? (-(7.0 / 3) * a * a * a + 12 * a * a - 20 * a + 32.0 / 3) / 6
                     : 0;
    case rfNearest:
        return x > -0.5 && x <= 0.5 ? 1 : 0;
    default:  // rfLinear
        return x >= -1 && x < 0 ? 1 + x : x >= 0 && x < 1 ? 1 - x : 0;
    }
}

double RefSupport(TResampleFilter f)
{
    return f == rfBell ? 1.5 : (f == rfBSpline || f == rfMitchell) ? 2.0 : f == rfLanczos3 ? 3.0 : 1.0;
}

std::vector<int> RefAxis(const std::vector<int>& in, int d, TResampleFilter f)
{
    const int n = int(in.size());
    const double scale = (n == 1 || d == 1) ? double(d) / n : double(d - 1) / (n - 1);
    std::vector<int> out(d);
    for (int i = 0; i < d; ++i) {
        const double c = i / scale;
        const double width = scale >= 1 ? RefSupport(f) : RefSupport(f) / scale;
        int sum = 0, wsum = 0;
        for (int j = int(std::floor(c - width)); j <= int(std::ceil(c + width)); ++j) {
            const double k = scale >= 1 ? RefKernel(f, c - j) : RefKernel(f, (c - j) * scale) * scale;
            const int w = int(std::nearbyint(k * 256));
            if (w == 0)
                continue;
            int idx = j < 0 ? -j : j >= n ? 2 * n - 1 - j : j;
            idx = std::min(std::max(idx, 0), n - 1);
            sum += w * in[idx];
            wsum += w;
        }
        const int v = wsum != 0 ? sum / wsum : int(unsigned(sum) >> 8);
        out[i] = std::min(255, std::max(0, v));
    }
    return out;
}

// Rows first, then columns.
std::vector<std::vector<int>> RefResample(const std::vector<std::vector<int>>& img, int dW, int dH,
                                          TResampleFilter f)
{
    std::vector<std::vector<int>> mid;
    for (const auto& r : img)
        mid.push_back(RefAxis(r, dW, f));
    std::vector<std::vector<int>> out(dH, std::vector<int>(dW));
    for (int x = 0; x < dW; ++x) {
        std::vector<int> col;
        for (const auto& r : mid)
            col.push_back(r[x]);
        const std::vector<int> c = RefAxis(col, dH, f);
        for (int y = 0; y < dH; ++y)
            out[y][x] = c[y];
    }
    return out;
}

const TResampleFilter kKernelFilters[] = {rfTriangle, rfHermite,  rfBell,    rfBSpline,
                                          rfLanczos3, rfMitchell, rfNearest, rfLinear};

}  // namespace

// Every kernel filter, reducing one axis and enlarging the other, on the
// three colour channels and on the alpha channel.
TEST(Resample, KernelFiltersMatchTheKernelsWithAlpha)
{
    const std::vector<std::vector<int>> blue = {
        {0, 255, 0, 255, 10, 200, 30}, {40, 90, 250, 5, 5, 128, 77}, {255, 255, 0, 0, 60, 61, 62},
        {1, 2, 3, 200, 201, 202, 90},  {9, 180, 33, 66, 99, 132, 165},
    };
    for (TResampleFilter f : kKernelFilters) {
        TIEBitmap src;
        src.Allocate(7, 5, ie24RGB);
        std::vector<std::vector<int>> green = blue, red = blue, alpha = blue;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                green[y][x] = 255 - blue[y][x];
                red[y][x] = (blue[y][x] * 7 + x * 31) & 255;
                alpha[y][x] = 1 + ((blue[y][x] * 3 + y * 50) % 255);  // never 0: no grey substitution
                src.SetPixels_ie24RGB(x, y, TRGB{uint8_t(blue[y][x]), uint8_t(green[y][x]), uint8_t(red[y][x])});
                src.SetAlpha(x, y, uint8_t(alpha[y][x]));
            }
        src.GetAlphaChannel()->Full = false;
        for (const auto& size : {std::pair{3, 11}, std::pair{12, 2}}) {
            TIEBitmap dst(size.first, size.second, ie24RGB);
            _IEResampleIEBitmap(&src, &dst, f);
            const auto eb = RefResample(blue, size.first, size.second, f);
            const auto eg = RefResample(green, size.first, size.second, f);
            const auto er = RefResample(red, size.first, size.second, f);
            const auto ea = RefResample(alpha, size.first, size.second, f);
            for (int y = 0; y < size.second; ++y) {
                EXPECT_EQ(Row24(dst, y, 0), eb[y]) << "filter " << f << " row " << y;
                EXPECT_EQ(Row24(dst, y, 1), eg[y]) << "filter " << f << " row " << y;
                EXPECT_EQ(Row24(dst, y, 2), er[y]) << "filter " << f << " row " << y;
                std::vector<int> a;
                for (int x = 0; x < size.first; ++x)
                    a.push_back(dst.GetAlpha(x, y));
                EXPECT_EQ(a, ea[y]) << "alpha, filter " << f << " row " << y;
            }
            EXPECT_FALSE(dst.GetAlphaChannel()->Full);
        }
    }
}

// Wide enough that most kernels lie inside the image (the vector path).
TEST(Resample, KernelFiltersOnLargerImages)
{
    std::vector<std::vector<int>> img(40, std::vector<int>(90));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 90; ++x)
            img[y][x] = int((unsigned(x * 7919 + y * 104729) * 2654435761u) >> 24) & 255;
    TIEBitmap src;
    Fill(src, ie24RGB, img);
    for (TResampleFilter f : kKernelFilters)
        for (const auto& size : {std::pair{23, 97}, std::pair{301, 13}}) {
            TIEBitmap dst(size.first, size.second, ie24RGB);
            _ResampleEx(&src, &dst, f);
            const auto expected = RefResample(img, size.first, size.second, f);
            for (int y = 0; y < size.second; ++y)
                ASSERT_EQ(Row24(dst, y, 1), expected[y]) << "filter " << f << " row " << y;
        }
}

TEST(Resample, KernelEdgeCases)
{
    TIEBitmap src, dst;
    // Triangle [0, 255] to three pixels.
    Fill(src, ie24RGB, {{0, 255}, {0, 255}});
    dst.Allocate(3, 2, ie24RGB);
    _ResampleEx(&src, &dst, rfTriangle);
    EXPECT_EQ(Row24(dst, 0), (std::vector<int>{0, 127, 255}));

    // The same size is exact for the kernels that are 1 at 0 and 0 at the
    // other integers.
    Fill(src, ie24RGB, {{3, 200, 17, 90}, {255, 0, 128, 1}, {7, 7, 99, 250}});
    for (TResampleFilter f : {rfTriangle, rfHermite, rfLinear}) {
        dst.Allocate(4, 3, ie24RGB);
        _ResampleEx(&src, &dst, f);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(Row24(dst, y), Row24(src, y)) << "filter " << f;
    }

    // Negative lobes on a hard edge come out as exactly 0 and 255.
    Fill(src, ie24RGB, {{0, 0, 0, 255, 255, 255}, {0, 0, 0, 255, 255, 255}});
    dst.Allocate(23, 2, ie24RGB);
    _ResampleEx(&src, &dst, rfLanczos3);
    const std::vector<int> edge = Row24(dst, 0);
    EXPECT_EQ(edge.front(), 0);
    EXPECT_EQ(edge.back(), 255);
    EXPECT_EQ(*std::min_element(edge.begin(), edge.end()), 0);
    EXPECT_EQ(*std::max_element(edge.begin(), edge.end()), 255);

    // A 1 x 1 source leaves a kernel destination alone; rfNone fills it.
    Fill(src, ie24RGB, {{77}});
    dst.Allocate(3, 3, ie24RGB);
    dst.Fill(0);
    _IEResampleIEBitmap(&src, &dst, rfMitchell);
    EXPECT_EQ(Row24(dst, 1), (std::vector<int>{0, 0, 0}));
    _IEResampleIEBitmap(&src, &dst, rfNone);
    EXPECT_EQ(Row24(dst, 1), (std::vector<int>{77, 77, 77}));
}

// 1-bit sources: kernel filters give 24-bit grey, projections 1 bit.
TEST(Resample, OneBitSources)
{
    TIEBitmap src;
    Fill(src, ie1g, {{1, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 1, 1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 0, 1, 1}});
    TIEBitmap dst(5, 4, ie1g);
    _IEResampleIEBitmap(&src, &dst, rfMitchell);
    ASSERT_EQ(dst.GetPixelFormat(), ie24RGB);
    const auto expected = RefResample({{255, 0, 255, 255, 0, 0, 255, 0},
                                       {0, 0, 255, 255, 255, 0, 0, 255},
                                       {255, 255, 255, 0, 0, 0, 255, 255}},
                                      5, 4, rfMitchell);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(Row24(dst, y, 0), expected[y]);
        EXPECT_EQ(Row24(dst, y, 2), expected[y]);
    }
    TIEBitmap projected(4, 2, ie1g);
    _IEResampleIEBitmap(&src, &projected, rfProjectBW);
    EXPECT_EQ(projected.GetPixelFormat(), ie1g);
}

TEST(Resample, StretchTakesTruncatedColumns)
{
    TIEBitmap src, dst;
    Fill(src, ie8g, {{10, 20, 30}});
    dst.Allocate(6, 1, ie8g);
    _IEBmpStretchEx(&src, &dst);
    std::vector<int> six;
    for (int x = 0; x < 6; ++x)
        six.push_back(dst.GetPixels_ie8(x, 0));
    EXPECT_EQ(six, (std::vector<int>{10, 10, 20, 20, 30, 30}));
    dst.Allocate(2, 1, ie8g);
    _IEBmpStretchEx(&src, &dst);
    EXPECT_EQ(dst.GetPixels_ie8(0, 0), 10);
    EXPECT_EQ(dst.GetPixels_ie8(1, 0), 20);
    // A destination of another format is not written past its rows.
    TIEBitmap narrow(2, 1, ie1g);
    narrow.Fill(0);
    _IEBmpStretchEx(&src, &narrow);
    EXPECT_FALSE(narrow.GetPixels_ie1g(0, 0));
    // Every byte-sized format copies its pixels whole; ie1g bit by bit.
    TIEBitmap deep(3, 1, ie48RGB), deep2(6, 2, ie48RGB);
    deep.SetPixels_ie48RGB(1, 0, TRGB48{1000, 2000, 3000});
    _IEBmpStretchEx(&deep, &deep2);
    EXPECT_EQ(deep2.GetPixels_ie48RGB(3, 1).g, 2000);
    TIEBitmap bits, bits2(6, 1, ie1g);
    Fill(bits, ie1g, {{0, 1, 0}});
    _IEBmpStretchEx(&bits, &bits2);
    EXPECT_TRUE(bits2.GetPixels_ie1g(2, 0) && bits2.GetPixels_ie1g(3, 0) && !bits2.GetPixels_ie1g(4, 0));
}

TEST(Resample, LinearInterpolatesAndAverages)
{
    TIEBitmap src, dst;
    Fill(src, ie24RGB, {{0, 255}});
    dst.Allocate(4, 1, ie24RGB);
    _ResampleLinearEx(&src, &dst);
    EXPECT_EQ(Row24(dst, 0), (std::vector<int>{0, 127, 255, 255}));

    Fill(src, ie24RGB, {{10, 20, 30, 40}});
    dst.Allocate(2, 1, ie24RGB);
    _ResampleLinearEx(&src, &dst);
    EXPECT_EQ(Row24(dst, 0), (std::vector<int>{20, 30}));

    // Only the height changes: rows soften horizontally (pairs averaged).
    Fill(src, ie24RGB, {{0, 100, 200}, {0, 100, 200}});
    dst.Allocate(3, 3, ie24RGB);
    _ResampleLinearEx(&src, &dst);
    EXPECT_EQ(Row24(dst, 0), (std::vector<int>{50, 150, 200}));
    // The same size is an exact copy.
    dst.Allocate(3, 2, ie24RGB);
    _ResampleLinearEx(&src, &dst);
    EXPECT_EQ(Row24(dst, 1), (std::vector<int>{0, 100, 200}));

    // The 8-bit twin and the 1-bit form.
    TIEBitmap a, b(4, 1, ie8g);
    Fill(a, ie8g, {{0, 255}});
    _ResampleLinearAlpha(&a, &b);
    EXPECT_EQ(b.GetPixels_ie8(1, 0), 127);
    TIEBitmap bits, grey(4, 2, ie24RGB);
    Fill(bits, ie1g, {{0, 1}, {0, 1}});
    _ResampleLinear1BitEx(&bits, &grey);
    EXPECT_EQ(Row24(grey, 1), (std::vector<int>{0, 127, 255, 255}));
}

// Averages of cell counts: the reciprocal shortcut gives exact quotients
// over every count it is used for.
TEST(Resample, LinearAveragesOfWideCells)
{
    for (int n : {4, 6, 14, 510, 512, 514, 600}) {
        TIEBitmap src, dst(2, 1, ie8g);
        src.Allocate(n, 1, ie8g);
        // Column 0 of two is the cell 0 .. n / 2.
        const int last = n / 2;
        int sum = 0;
        for (int x = 0; x < n; ++x) {
            const int v = (x * 97 + 13) % 256;
            src.SetPixels_ie8(x, 0, uint8_t(v));
            if (x <= last)
                sum += v;
        }
        _ResampleLinearAlpha(&src, &dst);
        EXPECT_EQ(dst.GetPixels_ie8(0, 0), sum / (last + 1)) << n;
        src.Fill(255);
        _ResampleLinearAlpha(&src, &dst);
        EXPECT_EQ(dst.GetPixels_ie8(0, 0), 255) << n;
    }
}

// The colour path (vector averages) agrees with the 8-bit path on each
// channel, for reductions by whole and by fractional factors.
TEST(Resample, LinearColourMatchesOneChannel)
{
    // Halving (exact and near), thirds, uneven cells and cells of more than
    // 256 pixels.
    const struct {
        int W, H, DH;
        std::vector<int> DW;
    } cases[] = {{601, 7, 3, {300, 200, 150, 97, 33, 2}}, {600, 8, 4, {300}}, {3840, 6, 3, {1920}}};
    for (const auto& k : cases) {
        const int W = k.W, H = k.H, DH = k.DH;
        TIEBitmap src(W, H, ie24RGB);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const unsigned h = unsigned(x * 7919 + y * 104729) * 2654435761u;
                src.SetPixels_ie24RGB(x, y, TRGB{uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8)});
            }
        for (int dW : k.DW) {
            TIEBitmap dst(dW, DH, ie24RGB);
            _ResampleLinearEx(&src, &dst);
            for (int c = 0; c < 3; ++c) {
                TIEBitmap plane(W, H, ie8g), out(dW, DH, ie8g);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const TRGB p = src.GetPixels_ie24RGB(x, y);
                        plane.SetPixels_ie8(x, y, c == 0 ? p.b : c == 1 ? p.g : p.r);
                    }
                _ResampleLinearAlpha(&plane, &out);
                for (int y = 0; y < DH; ++y) {
                    std::vector<int> want;
                    for (int x = 0; x < dW; ++x)
                        want.push_back(out.GetPixels_ie8(x, y));
                    ASSERT_EQ(Row24(dst, y, c), want) << W << " to " << dW << " channel " << c;
                }
            }
        }
    }
}

TEST(Resample, BoxReductionAndProjections)
{
    TIEBitmap bits;
    Fill(bits, ie1g, {{1, 1, 0, 0}, {1, 0, 0, 0}});
    TIEBitmap grey(2, 1, ie24RGB);
    _SubResample1bitFilteredEx(&bits, 0, 0, 3, 1, &grey);
    // Cells of columns 0..1 and 1..3 (the start truncated from j x dx - dx / 2).
    EXPECT_EQ(Row24(grey, 0), (std::vector<int>{255 * 3 / 4, 255 / 6}));

    // A one-pixel white line on black survives rfProjectWB; black on white
    // survives rfProjectBW.
    TIEBitmap line;
    // Cells of 6 columns in 3: 0, 0..2, 2..4.
    std::vector<std::vector<int>> rows(6, std::vector<int>(6, 0));
    for (auto& r : rows)
        r[1] = 1;
    Fill(line, ie1g, rows);
    TIEBitmap small(3, 3, ie1g);
    _ResampleProject1Bit(&line, &small, true);
    for (int y = 0; y < 3; ++y)
        EXPECT_TRUE(!small.GetPixels_ie1g(0, y) && small.GetPixels_ie1g(1, y) && !small.GetPixels_ie1g(2, y));
    for (auto& r : rows)
        for (int& v : r)
            v = 1 - v;
    Fill(line, ie1g, rows);
    _ResampleProject1Bit(&line, &small, false);
    for (int y = 0; y < 3; ++y)
        EXPECT_TRUE(small.GetPixels_ie1g(0, y) && !small.GetPixels_ie1g(1, y) && small.GetPixels_ie1g(2, y));

    // Grey 128 counts neither as white nor as black.
    TIEBitmap mid;
    Fill(mid, ie24RGB, {{128, 128}, {128, 128}});
    TIEBitmap one(1, 1, ie24RGB);
    _ResampleProject24Bit(&mid, &one, true);
    ASSERT_EQ(one.GetPixelFormat(), ie1g);
    EXPECT_FALSE(one.GetPixels_ie1g(0, 0));
    _ResampleProject24Bit(&mid, &one, false);
    EXPECT_TRUE(one.GetPixels_ie1g(0, 0));
}

TEST(Resample, AreaWeighted)
{
    TIEBitmap src, dst(1, 1, ie24RGB);
    Fill(src, ie24RGB, {{0, 0}, {0, 255}});
    _IEQResample(&src, &dst, 0);
    EXPECT_EQ(Row24(dst, 0), (std::vector<int>{63}));
    _IEQResample(&src, &dst, 1);
    EXPECT_EQ(Row24(dst, 0), (std::vector<int>{63}));

    Fill(src, ie24RGB, {{90}});
    dst.Allocate(2, 2, ie24RGB);
    for (int cubic : {0, 1}) {
        _IEQResample(&src, &dst, cubic);
        EXPECT_EQ(Row24(dst, 0), (std::vector<int>{90, 90}));
        EXPECT_EQ(Row24(dst, 1), (std::vector<int>{90, 90}));
    }
    // Enlarging a ramp: bilinear rises (sums of double pieces are truncated,
    // so a level may be lost on flat parts); the a = -1 cubic overshoots and
    // is held at 255.
    Fill(src, ie24RGB, {{0, 100, 200, 250}, {0, 100, 200, 250}});
    dst.Allocate(13, 5, ie24RGB);
    _IEQResample(&src, &dst, 0);
    std::vector<int> r = Row24(dst, 2);
    for (size_t i = 1; i < r.size(); ++i)
        EXPECT_GE(r[i], r[i - 1] - 1) << " at " << i;
    EXPECT_EQ(r, (std::vector<int>{30, 61, 92, 117, 153, 184, 203, 223, 238, 250, 250, 249, 249}));
    _IEQResample(&src, &dst, 1);
    r = Row24(dst, 2);
    EXPECT_EQ(r, (std::vector<int>{24, 46, 85, 125, 158, 181, 209, 236, 242, 250, 255, 253, 250}));
}

TEST(Resample, DispatcherKeepsPalettesAndFillsOtherFormats)
{
    // rfNone on ie8p keeps the palette with the indices.
    TIEBitmap pal(2, 1, ie8p), out(4, 1, ie8p);
    pal.SetPalette(0, TRGB{1, 2, 3});
    pal.SetPalette(1, TRGB{200, 100, 50});
    pal.SetPixels_ie8(0, 0, 0);
    pal.SetPixels_ie8(1, 0, 1);
    _IEResampleIEBitmap(&pal, &out, rfNone);
    EXPECT_EQ(out.GetPixels(3, 0), (TRGB{200, 100, 50}));

    // A kernel filter on a format it does not take resamples the pixels
    // (through 24 bits) instead of leaving the destination as allocated.
    TIEBitmap g16(4, 1, ie16g), o(8, 1, ie16g);
    for (int x = 0; x < 4; ++x)
        g16.SetPixels_ie16g(x, 0, uint16_t(x * 20000));
    _IEResampleIEBitmap(&g16, &o, rfTriangle);
    ASSERT_EQ(o.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(o.GetPixels(0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(o.GetPixels(7, 0).g, 60000 >> 8);

    // ie8g stays grey and is filtered as one channel.
    TIEBitmap g8, o8(3, 1, ie8g);
    Fill(g8, ie8g, {{0, 255}});
    _IEResampleIEBitmap(&g8, &o8, rfTriangle);
    ASSERT_EQ(o8.GetPixelFormat(), ie8g);
    EXPECT_EQ(o8.GetPixels_ie8(1, 0), 127);

    // Transparent pixels of the source turn mid grey before filtering.
    TIEBitmap a(2, 1, ie24RGB), ao(2, 1, ie24RGB);
    a.SetPixels_ie24RGB(0, 0, TRGB{0, 0, 255});
    a.SetPixels_ie24RGB(1, 0, TRGB{0, 0, 255});
    a.SetAlpha(0, 0, 0);
    a.GetAlphaChannel()->Full = false;
    _IEResampleIEBitmap(&a, &ao, rfTriangle);
    EXPECT_EQ(a.GetPixels_ie24RGB(0, 0), (TRGB{128, 128, 128}));
    EXPECT_EQ(a.GetPixels_ie24RGB(1, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(ao.GetAlpha(0, 0), 0);
    EXPECT_EQ(ao.GetAlpha(1, 0), 255);
}

// The colour kernel path reports sH + dW values ending below 100.
TEST(Resample, KernelProgress)
{
    TIEBitmap src(10, 100, ie24RGB), dst(300, 100, ie24RGB);
    src.Fill(0);
    std::vector<int> reports;
    _ResampleEx(&src, &dst, rfTriangle, [&](TObject*, int per) { reports.push_back(per); });
    ASSERT_EQ(reports.size(), 400u);
    EXPECT_EQ(reports.back(), 99);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

class ResampleFiles : public TempFolderTest {};

// A file-backed destination (rows mapped one at a time) gets every row, and
// the work rows of a file-held source are held in a temporary file as well.
TEST_F(ResampleFiles, FileBackedBitmaps)
{
    TIEBitmap src, dst;
    src.MinFileSize = 0;
    dst.MinFileSize = 0;
    src.Allocate(40, 30, ie24RGB);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            src.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 6), uint8_t(y * 8), uint8_t(x * y)});
    TIEBitmap mem;
    mem.MinFileSize = 0x7FFFFFFF;
    mem.SetLocation(ieMemory);
    mem.Allocate(40, 30, ie24RGB);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            mem.SetPixels_ie24RGB(x, y, src.GetPixels_ie24RGB(x, y));
    for (TResampleFilter f : {rfLanczos3, rfFastLinear, rfBicubic, rfNone})
        for (const auto& size : {std::pair{25, 47}, std::pair{9, 7}}) {
            const auto [w, h] = size;
            dst.Allocate(w, h, ie24RGB);
            ASSERT_EQ(dst.GetLocation(), ieFile);
            TIEBitmap ref(w, h, ie24RGB);
            _IEResampleIEBitmap(&src, &dst, f);
            _IEResampleIEBitmap(&mem, &ref, f);
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(Row24(dst, y, 0), Row24(ref, y, 0)) << "filter " << f << " row " << y;
        }
    // Files while the kernel resampler runs: the file-held source's and the
    // destination's, and the work rows' only when the source is file-held.
    size_t most = 0;
    auto count = [&](TObject*, int) { most = std::max(most, Files().size()); };
    _ResampleEx(&mem, &dst, rfLanczos3, count);
    EXPECT_EQ(most, 2u);
    most = 0;
    _ResampleEx(&src, &dst, rfLanczos3, count);
    EXPECT_EQ(most, 3u);
    EXPECT_EQ(Files().size(), 2u);
}

namespace {

struct TProcFixture {
    TIEBitmap Bitmap;
    TVivezUzProc Proc;
    TProcFixture(int w, int h, TIEPixelFormat f = ie24RGB)
    {
        Bitmap.Allocate(w, h, f);
        Bitmap.Fill(0);
        Proc.SetAttachedIEBitmap(&Bitmap);
    }
};

}  // namespace

TEST(Resample, ResampleToSizes)
{
    TProcFixture p(400, 300);
    const struct {
        int W, H, EW, EH;
    } cases[] = {
        {-1, 200, 266, 200}, {-1, 0, 1, 300}, {300, -1, 300, 225}, {0, 0, 400, 300}, {-50, 7, 50, 7},
    };
    for (const auto& c : cases) {
        TIEBitmap out;
        p.Proc.ResampleTo(&out, c.W, c.H, rfNone);
        EXPECT_EQ(out.GetWidth(), c.EW) << c.W << "," << c.H;
        EXPECT_EQ(out.GetHeight(), c.EH) << c.W << "," << c.H;
    }
    EXPECT_EQ(p.Proc.GetUndoCaptions(0), "Resample -50,7");
    EXPECT_EQ(p.Bitmap.GetWidth(), 400);
}

TEST(Resample, ResampleBothNegativeKeepsTheImage)
{
    TProcFixture p(30, 20);
    p.Bitmap.SetPixels_ie24RGB(3, 4, TRGB{1, 2, 3});
    int finished = 0;
    p.Proc.OnFinishWork = [&](TObject*) { ++finished; };
    p.Proc.Resample(-5, -1, rfTriangle);
    EXPECT_EQ(p.Bitmap.GetWidth(), 30);
    EXPECT_EQ(p.Bitmap.GetHeight(), 20);
    EXPECT_EQ(p.Bitmap.GetPixels_ie24RGB(3, 4), (TRGB{1, 2, 3}));
    EXPECT_EQ(p.Proc.GetUndoCaptions(0), "Resample -5,-1");
    EXPECT_EQ(finished, 0);

    p.Proc.Resample(60, -1, rfTriangle);
    EXPECT_EQ(p.Bitmap.GetWidth(), 60);
    EXPECT_EQ(p.Bitmap.GetHeight(), 40);
    EXPECT_EQ(finished, 2);
    p.Proc.Undo();
    EXPECT_EQ(p.Bitmap.GetWidth(), 30);
}

TEST(Resample, ResampleOfPalettedImagesKeepsColours)
{
    TProcFixture p(4, 4, ie8p);
    p.Bitmap.SetPalette(0, TRGB{10, 20, 30});
    p.Bitmap.SetPalette(5, TRGB{250, 240, 230});
    p.Bitmap.SetPixels_ie8(1, 1, 5);
    p.Proc.Resample(8, 8, rfNone);
    ASSERT_EQ(p.Bitmap.GetPixelFormat(), ie8p);
    EXPECT_EQ(p.Bitmap.GetPixels(2, 2), (TRGB{250, 240, 230}));
    EXPECT_EQ(p.Bitmap.GetPixels(0, 0), (TRGB{10, 20, 30}));
}
