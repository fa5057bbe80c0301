// Measurements: histograms, colour counts (against Pillow), equality and
// difference statistics, the difference map, the dominant colour, channel
// means, density profiles and orientation.
#include <gtest/gtest.h>

#include <QWidget>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_analysis.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Graphics.h"
#include "tests/imaging/proc/proc_op_fixture.h"
#include "tests/platform/TestFiles.h"

namespace {

// The arguments come in red, green, blue order, but the TRGB members are filled blue first. So
// Rgb(255, 0, 0) is pure red, matching the 0x00BBGGRR layout that Fill's TColor values use.
TRGB Rgb(int r, int g, int b)
{
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

// A noisy w x h picture with runs of repeated colours.
void Picture(TIEBitmap& b, int w, int h, uint32_t seed)
{
    b.Allocate(w, h, ie24RGB);
    // The picture is a linear congruential sequence started from the seed, so the same seed always
    // gives the same pixels. This keeps the Pillow comparison and every expected value repeatable.
    uint32_t n = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            n = n * 1664525u + 1013904223u;
            // The top six bits of the state give a level from 0 to 63, so red runs 0..252 in steps
            // of 4. Green (x × 7) & 0xF0 takes only multiples of 16, for example x = 3 gives 21 &
            // 0xF0 = 16. Blue keeps only the top three bits. Colours therefore repeat, and the
            // count of distinct colours stays well under the pixel count.
            const int level = (n >> 24) & 63;
            b.SetPixels_ie24RGB(x, y, Rgb(level * 4, (x * 7) & 0xF0, (y * 3 + level) & 0xE0));
        }
}

// The pixels as "R G B" bytes in a file Pillow reads with frombytes.
std::string RawRGB(TIEBitmap& b, const std::string& path)
{
    // Pixels are written row by row as interleaved r, g, b bytes with no padding, the layout
    // frombytes('RGB', (w, h), ...) expects.
    std::string data;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x) {
            const TRGB p = b.GetPixels_ie24RGB(x, y);
            data += char(p.r);
            data += char(p.g);
            data += char(p.b);
        }
    WriteWhole(path, data);
    // Returns a Python expression rather than the bytes, so the caller can splice it into a
    // python3 -c script.
    return "Image.frombytes('RGB', (" + std::to_string(b.GetWidth()) + ", " + std::to_string(b.GetHeight()) +
           "), open('" + path + "', 'rb').read())";
}

// image, proc, finished and Folder come from ProcOpTest; the tests here add nothing of their own.
class AnalysisTest : public ProcOpTest {};

TEST_F(AnalysisTest, HistogramCountsEveryChannelAndGrey)
{
    // One white and one black pixel, so every channel and the grey count land exactly once in bin
    // 255 and once in bin 0.
    image.Allocate(2, 1, ie24RGB);
    image.SetPixels_ie24RGB(0, 0, Rgb(255, 255, 255));
    image.SetPixels_ie24RGB(1, 0, Rgb(0, 0, 0));
    THistogram h;
    proc.GetHistogram(&h);
    for (int level : {0, 255}) {
        EXPECT_EQ(h[level].r, 1u);
        EXPECT_EQ(h[level].g, 1u);
        EXPECT_EQ(h[level].b, 1u);
        EXPECT_EQ(h[level].Gray, 1u);
    }
    // A middle bin must stay empty, showing the two pixels were not spread over other levels.
    EXPECT_EQ(h[128].r + h[128].Gray, 0u);
    // Building a histogram raises no finish event.
    EXPECT_EQ(finished, 0);
    // Grey by 21/71/8, an odd width (the plain tail of the vector rows).
    Picture(image, 37, 5, 7);
    proc.GetHistogram(&h);
    uint32_t grey[256] = {}, red[256] = {}, green[256] = {}, blue[256] = {};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) {
            const TRGB p = image.GetPixels_ie24RGB(x, y);
            // The weights sum to 100, so white maps to (255 × 100) / 100 = 255 and integer
            // division floors like the code under test.
            ++grey[(p.r * 21 + p.g * 71 + p.b * 8) / 100];
            ++red[p.r];
            ++green[p.g];
            ++blue[p.b];
        }
    for (int i = 0; i < 256; ++i) {
        // ASSERT stops at the first bad bin, and streaming i names it.
        ASSERT_EQ(h[i].Gray, grey[i]) << i;
        ASSERT_EQ(h[i].r, red[i]) << i;
        ASSERT_EQ(h[i].g, green[i]) << i;
        ASSERT_EQ(h[i].b, blue[i]) << i;
    }
}

TEST(Analysis, HistogramOfAnEllipseCountsOnlyTheEllipse)
{
    // The view is created with host as its Qt parent, so destroying host also destroys the view.
    auto host = std::make_unique<QWidget>();
    auto* view = new TVivezUzView(host.get());
    view->setGeometry(0, 0, 100, 100);
    view->SetSelectionBase(iesbBitmap);
    view->GetIEBitmap()->Allocate(40, 30, ie24RGB);
    view->GetIEBitmap()->Fill(0x0000FF);  // red
    view->Update();
    view->SelectEllipse(20, 15, 20, 10);
    TIEMask* mask = view->SelectionMask();
    ASSERT_TRUE(view->Selected());
    uint32_t inside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            inside += mask->IsPointInside(x, y);
    // Both bounds make sure the ellipse is neither nearly empty nor its whole bounding box. Only
    // then can the histogram tell the mask apart from the box.
    ASSERT_GT(inside, 100u);
    ASSERT_LT(inside, (uint32_t(mask->X2 - mask->X1 + 1) * (mask->Y2 - mask->Y1 + 1)));
    THistogram h;
    view->GetVivezUzProc()->GetHistogram(&h);
    // With a selection only masked pixels are counted: each is pure red, so red 255 and green 0
    // both equal the inside count.
    EXPECT_EQ(h[255].r, inside);
    EXPECT_EQ(h[0].g, inside);
    view->DeSelect();
    view->GetVivezUzProc()->GetHistogram(&h);
    // After DeSelect the whole 40 × 30 image is counted, giving 1200.
    EXPECT_EQ(h[255].r, 1200u);
}

TEST_F(AnalysisTest, ColourCountsEqualPillowGetcolors)
{
    for (auto [w, h, seed] : {std::tuple{1, 1, 1u}, {61, 17, 2u}, {300, 200, 3u}}) {
        Picture(image, w, h, seed);
        const std::string open = RawRGB(image, Folder + "/colours.rgb");
        // getcolors(2**24) allows every possible 24-bit colour, so it returns a list rather than
        // None. Its length is the distinct colour count.
        const std::string out = CommandOutput("/usr/bin/python3 -c \"from PIL import Image\nprint(len(" + open +
                                              ".getcolors(2**24)))\"");
        // The temporary file is removed before asserting, so a failure does not leave it behind.
        std::remove((Folder + "/colours.rgb").c_str());
        EXPECT_EQ(proc.CalcImageNumColors(), std::stoi(out)) << w << "x" << h;
    }
    // 1-bit images count 2 even when all white; grey ones are not counted.
    TIEBitmap bw(8, 8, ie1g);
    bw.Fill(1);
    proc.SetAttachedIEBitmap(&bw);
    EXPECT_EQ(proc.CalcImageNumColors(), 2);
    TIEBitmap grey(8, 8, ie8g);
    proc.SetAttachedIEBitmap(&grey);
    EXPECT_EQ(proc.CalcImageNumColors(), 0);
    // Counting colours must not convert the attached grey bitmap.
    EXPECT_EQ(grey.GetPixelFormat(), ie8g);
}

TEST_F(AnalysisTest, EqualityStatistics)
{
    Picture(image, 20, 10, 5);
    TIEBitmap other;
    other.Assign(&image);
    double v[10];
    // The -7 sentinels show which outputs a call writes; the size-mismatch check below relies on
    // them.
    std::fill(std::begin(v), std::end(v), -7.0);
    EXPECT_TRUE(proc.ComputeImageEquality(&other, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(v[i], 0) << i;  // PSNR of identical images is 0, as documented
    TRGB p = other.GetPixels_ie24RGB(3, 4);
    // One green channel of one pixel moves by exactly 1, whether it was 0 or not. The squared
    // error sum is therefore 1 over 200 pixels.
    p.g = uint8_t(p.g ? p.g - 1 : 1);
    other.SetPixels_ie24RGB(3, 4, p);
    EXPECT_FALSE(proc.ComputeImageEquality(&other, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
    EXPECT_EQ(v[7], 1);  // peak maximum
    EXPECT_EQ(v[6], 0);
    EXPECT_NEAR(v[3], 1 / 200.0, 1e-12);
    // sqrt(1/200) ≈ 0.0707, and 255 / 0.0707 ≈ 3606, so the PSNR is about 20 × 3.557 ≈ 71.1 dB.
    EXPECT_NEAR(v[1], 20 * std::log10(255 / std::sqrt(1 / 200.0)), 1e-9);
    // Another size: false, the values untouched, no event.
    const int before = finished;
    other.Allocate(21, 10, ie24RGB);
    std::fill(std::begin(v), std::end(v), -7.0);
    EXPECT_FALSE(proc.ComputeImageEquality(&other, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
    for (double d : v)
        EXPECT_EQ(d, -7.0);
    EXPECT_EQ(finished, before);
    // 64-bit sums: 4000 x 3000 black against white.
    image.Allocate(4000, 3000, ie24RGB);
    image.Fill(0);
    other.Allocate(4000, 3000, ie24RGB);
    other.Fill(0xFFFFFF);
    proc.ComputeImageEquality(&other, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    EXPECT_EQ(v[3], 255.0 * 255);
    EXPECT_EQ(v[9], 255);
}

TEST_F(AnalysisTest, CompareWithAndTheDifferenceMap)
{
    image.Allocate(9, 4, ie24RGB);
    image.Fill(0);
    TIEBitmap white(9, 4, ie24RGB);
    white.Fill(0xFFFFFF);
    // Black against white scores 0; an identical copy scores 1.
    EXPECT_EQ(proc.CompareWith(&white), 0);
    TIEBitmap same;
    same.Assign(&image);
    EXPECT_EQ(proc.CompareWith(&same), 1);
    // A map passed as 1-bit (narrower than a byte a pixel) becomes ie8g of
    // the common size rather than being written past its rows.
    TIEBitmap map(2, 2, ie1g);
    white.SetPixels_ie24RGB(2, 1, Rgb(100, 100, 100));
    const double s = proc.CompareWith(&white, &map);
    // 35 pixels differ by 255 and one by 100: (8925 + 100) / 255 / 36 ≈ 0.9831, so the similarity
    // is about 0.0169.
    EXPECT_NEAR(s, 1 - (35 * 255 + 100) / 255.0 / 36, 1e-12);
    ASSERT_EQ(map.GetPixelFormat(), ie8g);
    ASSERT_EQ(map.GetWidth(), 9);
    ASSERT_EQ(map.GetHeight(), 4);
    // The map holds each pixel's absolute difference: 255 for black against white, 100 at the grey
    // pixel.
    EXPECT_EQ(map.GetPixels_ie8(0, 0), 255);
    EXPECT_EQ(map.GetPixels_ie8(2, 1), 100);
    // One finish event for each of the three CompareWith calls.
    EXPECT_EQ(finished, 3);
}

TEST_F(AnalysisTest, DominantColourAndLuminosityDifference)
{
    image.Allocate(10, 1, ie24RGB);
    for (int x = 0; x < 10; ++x)
        image.SetPixels_ie24RGB(x, 0, x < 6 ? Rgb(255, 0, 0) : Rgb(0, 0, x));
    TRGB c{};
    // Six of ten pixels are red, giving 60 percent. The other four each have a distinct blue, so
    // none competes.
    EXPECT_EQ(proc.GetDominantColor(c), 60);
    EXPECT_TRUE(c == Rgb(255, 0, 0));
    // Ties: the first in the set's order, buckets by key and 8191: key 1
    // before key 2 (seen first) and key 256.
    image.Allocate(3, 1, ie24RGB);
    image.SetPixels_ie24RGB(0, 0, Rgb(0, 0, 2));
    image.SetPixels_ie24RGB(1, 0, Rgb(0, 0, 1));
    image.SetPixels_ie24RGB(2, 0, Rgb(0, 1, 0));  // key 256
    proc.GetDominantColor(c);
    EXPECT_TRUE(c == Rgb(0, 0, 1));
    image.Allocate(0, 0, ie24RGB);
    // An empty image has no dominant colour and returns -1.
    EXPECT_EQ(proc.GetDominantColor(c), -1);
    // 1-bit: black when set pixels are fewer.
    TIEBitmap bw(4, 1, ie1g);
    bw.Fill(0);
    bw.SetPixels_ie1g(0, 0, true);
    proc.SetAttachedIEBitmap(&bw);
    // Three of four bits are clear, so black wins with 75 percent.
    EXPECT_EQ(proc.GetDominantColor(c), 75);
    EXPECT_TRUE(c == Rgb(0, 0, 0));

    // Means 100.6 and 50.2 give 50; other sizes 0.
    TIEBitmap a(5, 1, ie24RGB), b(5, 1, ie24RGB);
    const int ra[5] = {100, 100, 101, 101, 101}, rb[5] = {50, 50, 50, 50, 51};
    for (int x = 0; x < 5; ++x) {
        a.SetPixels_ie24RGB(x, 0, Rgb(ra[x], 0, 0));
        b.SetPixels_ie24RGB(x, 0, Rgb(rb[x], 0, 0));
    }
    // Presetting 9 shows the outputs are overwritten. Green is 0 in both images, so dg becomes 0.
    int32_t dr = 9, dg = 9, db = 9;
    IEGetLuminosityDiff(&a, &b, dr, dg, db);
    EXPECT_EQ(dr, 50);
    EXPECT_EQ(dg, 0);
    b.Allocate(4, 1, ie24RGB);
    IEGetLuminosityDiff(&a, &b, dr, dg, db);
    // dr was 50, so this shows a size mismatch resets it to 0 rather than leaving it.
    EXPECT_EQ(dr, 0);
}

TEST_F(AnalysisTest, OrientationAndProfiles)
{
    // Horizontal bars of text-like dark rows: 0; turned: 90.
    image.Allocate(60, 40, ie24RGB);
    image.Fill(0xFFFFFF);
    // Three dark rows of every eight, spanning x = 5..54, imitate lines of text.
    for (int y = 0; y < 40; ++y)
        if (y % 8 < 3)
            image.FillRect(5, y, 54, y, 0);
    EXPECT_EQ(proc.CalcOrientation(), 0);
    TIEBitmap turned(40, 60, ie24RGB);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            turned.SetPixels_ie24RGB(x, y, image.GetPixels_ie24RGB(y, x));
    proc.SetAttachedIEBitmap(&turned);
    EXPECT_EQ(proc.CalcOrientation(), 90);
    EXPECT_GT(_IECalcVertOrientationFitness(&image), _IECalcVertOrientationFitness(&turned));

    // Profiles scaled to the largest; formats not measured give zeros
    // rather than what the arrays held.
    std::vector<int32_t> rows(40, -5), columns(60, -5);
    _CalcDensityHistogram(&image, 0, 0, 60, 40, {}, nullptr, rows.data(), columns.data(), 1000, 100);
    EXPECT_EQ(rows[3], 1000);  // a white row
    // A dark row keeps 10 white pixels of 60: 1000 × 10 × 255 / (60 × 255) = 166.
    EXPECT_EQ(rows[0], int(1000.0 * 10 * 255 / (60 * 255)));
    // Column 0 lies left of every dark span, so it is all white and reaches the full scale of 100.
    EXPECT_EQ(columns[0], 100);
    TIEBitmap grey(60, 40, ie8g);
    _CalcDensityHistogram(&grey, 0, 0, 60, 40, {}, nullptr, rows.data(), columns.data(), 1000, 100);
    EXPECT_EQ(rows, std::vector<int32_t>(40, 0));
    EXPECT_EQ(columns, std::vector<int32_t>(60, 0));
    // A large image's sums pass 32 bits: still scaled right.
    TIEBitmap big(20000, 1000, ie24RGB);
    // The image is uniformly white, so every row and column must equal the full scale. A wrapped
    // sum would show up as a smaller value.
    big.Fill(0xFFFFFF);
    std::vector<int32_t> bigRows(1000), bigColumns(20000);
    _CalcDensityHistogram(&big, 0, 0, 20000, 1000, {}, nullptr, bigRows.data(), bigColumns.data(), 1000, 1000);
    EXPECT_EQ(bigRows[999], 1000);
    EXPECT_EQ(bigColumns[0], 1000);
}

TEST(Analysis, ByteEquality)
{
    TIEBitmap a(5, 3, ie24RGB), b(5, 3, ie24RGB);
    a.Fill(0x102030);
    b.Fill(0x102030);
    EXPECT_TRUE(_BitmapCompareXEx(&a, &b));
    // Only b gains an alpha channel, which alone makes the bitmaps differ.
    b.GetAlphaChannel();
    EXPECT_FALSE(_BitmapCompareXEx(&a, &b));
    a.GetAlphaChannel()->SetPixels_ie8(1, 1, 7);
    // Now both have alpha channels, but they differ at (1, 1).
    EXPECT_FALSE(_BitmapCompareXEx(&a, &b));
    b.GetAlphaChannel()->SetPixels_ie8(1, 1, 7);
    EXPECT_TRUE(_BitmapCompareXEx(&a, &b));
    b.SetPixels_ie24RGB(4, 2, Rgb(1, 2, 3));
    EXPECT_FALSE(_BitmapCompareXEx(&a, &b));
    TBitmap fa, fb;
    fa.SetPixelFormat(pf24bit);
    fb.SetPixelFormat(pf24bit);
    fa.SetSize(3, 2);
    fb.SetSize(3, 2);
    EXPECT_TRUE(_BitmapCompareX(&fa, &fb));
    // Flipping one bit of the third byte of row 1 changes a single channel.
    static_cast<uint8_t*>(fb.ScanLine(1))[2] ^= 1;
    EXPECT_FALSE(_BitmapCompareX(&fa, &fb));
    fb.SetSize(3, 3);
    // Equal content is not enough: a different height fails the comparison.
    EXPECT_FALSE(_BitmapCompareX(&fa, &fb));
}

}  // namespace
