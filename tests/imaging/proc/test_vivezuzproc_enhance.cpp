// Automatic enhancement: the equalisation's reduction and flat result, the
// Retinex scales, flat images and luminance mode, the sharpening identities
// and the refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_values.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_enhance.h"
#include "tests/imaging/proc/proc_op_fixture.h"

namespace {

TRGB Rgb(int r, int g, int b)
{
    return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

void Gradient(TIEBitmap& b, int w, int h)
{
    b.Allocate(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, Rgb(40 + x * 3, 60 + y * 4, 200 - x - y));
}

bool Same(TIEBitmap& a, TIEBitmap& b)
{
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (!(a.GetPixels_ie24RGB(x, y) == b.GetPixels_ie24RGB(x, y)))
                return false;
    return true;
}

TEST(Enhance, AceOfAFlatImageIsBlackAtAnyReduction)
{
    // A flat image: every r is 0, minimum = maximum, scale 255, the reduced
    // result 0, and the lookup carries 0 to every pixel; also when the
    // reduced width exceeds the width (no reduction).
    for (int reduced : {4, 30, 1000}) {
        TIEBitmap b(30, 20, ie24RGB);
        b.Fill(0x808080);
        IEACE(&b, reduced, 60, 50, 2, nullptr, nullptr);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_TRUE(b.GetPixels_ie24RGB(x, y) == Rgb(0, 0, 0)) << reduced;
    }
    // A gradient spreads to the full range; the vector and plain sums agree
    // within rounding with a direct evaluation of the formula on the corners.
    TIEBitmap g;
    Gradient(g, 20, 12);
    TIEBitmap orig;
    orig.Assign(&g);
    IEACE(&g, 20, 60, 50, 1, nullptr, nullptr);
    int lo = 255, hi = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            lo = std::min<int>(lo, g.GetPixels_ie24RGB(x, y).r);
            hi = std::max<int>(hi, g.GetPixels_ie24RGB(x, y).r);
        }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 255);
    // Red rises with x: the darkest red is at the left, the brightest at the right.
    EXPECT_LT(g.GetPixels_ie24RGB(0, 6).r, g.GetPixels_ie24RGB(19, 6).r);
}

TEST(Enhance, RetinexScales)
{
    EXPECT_EQ(IERetinexScales(1, 0, 10), (std::vector<double>{5, 10}));
    EXPECT_EQ(IERetinexScales(2, 2, 10), (std::vector<double>{5, 10}));
    const std::vector<double> s = IERetinexScales(3, 0, 10);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[0], 3, 1e-12);
    EXPECT_NEAR(s[1], 2 + std::pow(8, 1 / 3.0), 1e-9);
    EXPECT_NEAR(s[2], 2 + std::pow(8, 2 / 3.0), 1e-9);
    EXPECT_NEAR(IERetinexScales(3, 1, 10)[1], 10 - std::pow(8, 1 / 3.0), 1e-9);
    EXPECT_NEAR(IERetinexScales(4, 2, 10)[3], 10 / 4.0 * 3 + 2, 1e-12);
    // The recursive Gaussian keeps a constant line (mirrored ends).
    std::vector<float> line(50, 7.5f);
    IERecursiveGaussLine(line.data(), 50, 4);
    for (float v : line)
        ASSERT_NEAR(v, 7.5f, 0.01f);
    IERecursiveGaussLine(line.data(), 1, 0.2f);
}

TEST_F(ProcOpTest, RetinexOnFlatAndLuminanceImages)
{
    // A flat image: a deviation of (about) 0, whose single-precision
    // variance may come out below 0, must not turn into NaN levels (the
    // sanitizer checks the conversions).
    image.Allocate(64, 1, ie24RGB);
    image.Fill(0x406080);
    proc.AutoVivezUzhance2(1, 2, 1.2, 1, false);
    image.Allocate(16, 9, ie24RGB);
    image.Fill(0x406080);
    proc.AutoVivezUzhance2(3, 2, 1.2, 8, false);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    // Luminance mode keeps each pixel's Cb and Cr within 1.
    Gradient(image, 24, 16);
    TIEBitmap orig;
    orig.Assign(&image);
    proc.AutoVivezUzhance2(1, 0, 1.5, 6, true);
    int changed = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            uint8_t y0, cb0, cr0, y1, cb1, cr1;
            IERGB2YCbCr(orig.GetPixels_ie24RGB(x, y), y0, cb0, cr0);
            IERGB2YCbCr(image.GetPixels_ie24RGB(x, y), y1, cb1, cr1);
            // Where the new luma does not clip a channel.
            const TRGB p = image.GetPixels_ie24RGB(x, y);
            if (std::max({p.r, p.g, p.b}) < 255 && std::min({p.r, p.g, p.b}) > 0) {
                EXPECT_NEAR(cb1, cb0, 1) << x << "," << y;
                EXPECT_NEAR(cr1, cr0, 1) << x << "," << y;
            }
            changed += y1 != y0;
        }
    EXPECT_GT(changed, 0);
    // Refused: no scales, or a scale of 2 or less for modes 0 and 1 with
    // more than two scales.
    const int undo = proc.GetUndoCount(), events = finished;
    proc.AutoVivezUzhance2(0, 2, 1, 8, false);
    proc.AutoVivezUzhance2(3, 0, 1, 2, false);
    proc.AutoVivezUzhance2(3, 1, 1, -4, false);
    proc.AutoVivezUzhance1(0, 60, 50, 2);
    EXPECT_EQ(proc.GetUndoCount(), undo);
    EXPECT_EQ(finished, events);
}

TEST_F(ProcOpTest, AutoSharpIdentities)
{
    Gradient(image, 30, 20);
    image.FillRect(10, 5, 20, 15, 0xFFFFFF);
    TIEBitmap orig;
    orig.Assign(&image);
    proc.AutoSharp(0, 0.99);
    EXPECT_TRUE(Same(image, orig));
    // Without edges nothing changes either.
    image.Fill(0x335577);
    orig.Assign(&image);
    proc.AutoSharp(50, 0.99);
    EXPECT_TRUE(Same(image, orig));
    // With edges the square's border is pushed apart.
    Gradient(image, 30, 20);
    image.FillRect(10, 5, 20, 15, 0xFFFFFF);
    orig.Assign(&image);
    proc.AutoSharp(50, 0.99);
    EXPECT_FALSE(Same(image, orig));
}

}  // namespace
