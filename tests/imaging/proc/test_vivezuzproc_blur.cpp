// Gaussian blur, sharpening and the Shen-Castan edge detector on small
// fixtures, against values worked out by hand from the kernels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/proc/vivezuzproc_blur.h"
#include "tests/imaging/proc/proc_op_fixture.h"

namespace {

using BlurTest = ProcOpTest;

TIEBitmap* Grey(TIEBitmap& b, int w, int h, uint8_t v)
{
    b.Allocate(w, h, ie8g);
    b.Fill(v);
    return &b;
}

bool AllEqual(TIEBitmap& a, TIEBitmap& b)
{
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (!(a.GetPixels(x, y) == b.GetPixels(x, y)))
                return false;
    return true;
}

}  // namespace

// --------------------------------------------------------------------- blur

TEST_F(BlurTest, KernelOfRadiusOneIsTheRoundedGaussian)
{
    // 65536 x exp(-i^2 / 2) / sum, the sum over -100..100 being sqrt(2 pi).
    const TIEGaussKernel k = IEGaussKernel(1);
    EXPECT_EQ(k.K, 4);
    const int expected[] = {26145, 15858, 3538, 290, 9, 0};
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(k[i], expected[i]) << i;
        EXPECT_EQ(k[-i], expected[i]) << -i;
    }
    // Wide radii are cut at 100 pixels.
    EXPECT_EQ(IEGaussKernel(1000).K, 100);
}

TEST_F(BlurTest, BlurOfADotSpreadsSymmetrically)
{
    Grey(image, 11, 11, 0);
    image.SetPixels_ie8(5, 5, 255);
    proc.Blur(1);
    // Rows first: the centre becomes (32768 + 26145 x 255) >> 16 = 102, its
    // neighbours 62, 14 and 1; then the column: (32768 + 26145 x 102) >> 16.
    EXPECT_EQ(image.GetPixels_ie8(5, 5), 41);
    EXPECT_EQ(image.GetPixels_ie8(4, 5), 25);  // (32768 + 26145 x 62) >> 16
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            const uint8_t v = image.GetPixels_ie8(x, y);
            ASSERT_EQ(v, image.GetPixels_ie8(10 - x, y));
            ASSERT_EQ(v, image.GetPixels_ie8(y, x));
            ASSERT_LE(v, 41);
        }
    EXPECT_EQ(image.GetPixels_ie8(0, 0), 0);
    EXPECT_EQ(proc.GetUndoCaptions(0), "Blur 1");
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(progress.back(), 100);

    // The channels of a colour image are blurred apart; white stays 255.
    image.Allocate(11, 11, ie24RGB);
    image.Fill(clRed);
    image.SetPixels_ie24RGB(5, 5, TRGB{255, 0, 255});
    proc.Blur(1);
    EXPECT_EQ(image.GetPixels_ie24RGB(5, 5), (TRGB{41, 0, 255}));
    EXPECT_EQ(image.GetPixels_ie24RGB(0, 0), (TRGB{0, 0, 255}));
}

TEST_F(BlurTest, NoRadiusAndUniformImagesChangeNothing)
{
    image.Allocate(9, 7, ie24RGB);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            image.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 20), uint8_t(y * 30), 7});
    TIEBitmap before;
    before.Assign(&image);
    for (double radius : {0.0, -2.0}) {
        proc.Blur(radius);
        EXPECT_TRUE(AllEqual(image, before));
    }
    EXPECT_EQ(proc.GetUndoCaptions(0), "Blur -2") << "the frame still records the entry";
    for (uint8_t v : {uint8_t(0), uint8_t(1), uint8_t(128), uint8_t(255)}) {
        Grey(image, 20, 15, v);
        proc.Blur(1);
        TIEBitmap same;
        Grey(same, 20, 15, v);
        EXPECT_TRUE(AllEqual(image, same)) << int(v);
    }
}

TEST_F(BlurTest, RectangleBlurStaysInsideAndRepeatsItsEdges)
{
    // A uniform rectangle on a different ground stays uniform: its own
    // edges are repeated, nothing outside is read or written.
    TIEBitmap b;
    Grey(b, 30, 20, 10);
    b.FillRect(5, 4, 14, 11, 200);
    _IEGBlurRect8(&b, 5, 4, 14, 11, 3);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(b.GetPixels_ie8(x, y), x >= 5 && x <= 14 && y >= 4 && y <= 11 ? 200 : 10) << x << "," << y;

    // A step inside the rectangle is smoothed; a rectangle reaching past the
    // image is clipped to it.
    b.FillRect(0, 0, 14, 19, 0);
    _IEGBlurRect8(&b, 10, -50, 1000, 25, 2);
    EXPECT_EQ(b.GetPixels_ie8(5, 5), 0);
    EXPECT_GT(b.GetPixels_ie8(14, 5), 0);
    EXPECT_LT(b.GetPixels_ie8(15, 5), 10);
    EXPECT_EQ(b.GetPixels_ie8(29, 19), 10);

    TIEBitmap rgb(10, 10, ie24RGB);
    rgb.Fill(clWhite);
    _IEGBlurRect8(&rgb, 0, 0, 9, 9, 2);  // not 8-bit: untouched
    EXPECT_EQ(rgb.GetPixels_ie24RGB(0, 0), (TRGB{255, 255, 255}));
}

TEST_F(BlurTest, SelectionFeatheringBlursAMaskSeenAsGreyRows)
{
    // An 8-bit selection mask wrapped without copying, as the view's
    // feathering does: the square's border softens, far pixels stay.
    TIEMask mask;
    mask.AllocateBits(40, 30, 8);
    for (int y = 10; y < 20; ++y)
        mask.DrawHorizontalLine(255, 10, 29, y);
    TIEBitmap rows;
    rows.EncapsulateMemory(mask.Bits(), 40, 30, ie8g, true);
    _IEGBlurRect8(&rows, 5, 5, 34, 24, 1);
    EXPECT_EQ(mask.GetPixel(20, 15), 255);
    EXPECT_EQ(mask.GetPixel(0, 0), 0);
    EXPECT_GT(mask.GetPixel(9, 15), 0);
    EXPECT_LT(mask.GetPixel(10, 15), 255);
}

// ------------------------------------------------------------------ sharpen

TEST_F(BlurTest, SharpenPushesAwayFromTheMeanWithoutTheOwnRowAndColumn)
{
    auto step = [this] {
        image.Allocate(12, 6, ie24RGB);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x)
                image.SetPixels_ie24RGB(x, y, x < 6 ? TRGB{50, 50, 50} : TRGB{200, 200, 200});
    };
    // Neighbourhood 3 without the own row and column: the four corners,
    // two of 50 and two of 200, mean 125.
    step();
    proc.Sharpen(2, 3);
    EXPECT_EQ(image.GetPixels_ie24RGB(5, 2).r, 35);   // trunc((50 - 125) x 0.2 + 50)
    EXPECT_EQ(image.GetPixels_ie24RGB(6, 2).r, 215);  // trunc((200 - 125) x 0.2 + 200)
    EXPECT_EQ(image.GetPixels_ie24RGB(2, 2).r, 50);
    EXPECT_EQ(image.GetPixels_ie24RGB(9, 2).r, 200);
    EXPECT_EQ(proc.GetUndoCaptions(0), "Sharpen");
    step();
    proc.Sharpen(10, 3);
    EXPECT_EQ(image.GetPixels_ie24RGB(5, 2).r, 0);
    EXPECT_EQ(image.GetPixels_ie24RGB(6, 2).r, 255);

    // Uniform: nothing; neighbourhood 1: the mean is 0, so a product.
    image.Allocate(8, 8, ie24RGB);
    image.Fill(0x646464);
    proc.Sharpen(10, 3);
    EXPECT_EQ(image.GetPixels_ie24RGB(0, 0), (TRGB{100, 100, 100}));
    EXPECT_EQ(image.GetPixels_ie24RGB(4, 4), (TRGB{100, 100, 100}));
    image.SetPixels_ie24RGB(1, 1, TRGB{200, 20, 100});
    proc.Sharpen(5, 1);
    EXPECT_EQ(image.GetPixels_ie24RGB(1, 1), (TRGB{255, 30, 150}));
    EXPECT_EQ(image.GetPixels_ie24RGB(0, 0), (TRGB{150, 150, 150}));
}

TEST_F(BlurTest, SharpenWorkerKeepsToItsRectangle)
{
    TIEBitmap b(10, 10, ie24RGB);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            b.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x * 25), uint8_t(y * 25), 0});
    TIEBitmap before;
    before.Assign(&b);
    std::vector<int> reported;
    _Sharpen(&b, 2, 3, 6, 8, 10, 1, [&](TObject*, int per) { reported.push_back(per); });
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            ASSERT_EQ(b.GetPixels(x, y) == before.GetPixels(x, y), !inside) << x << "," << y;
        }
    // After each of the five rows: trunc(rows x 100 / 4.5).
    EXPECT_EQ(reported, (std::vector<int>{22, 44, 66, 88, 111}));
}

// -------------------------------------------------------------------- edges

TEST_F(BlurTest, EdgeDetectorOnAUniformImageIsAllWhite)
{
    image.Allocate(40, 30, ie24RGB);
    image.Fill(0x808080);
    proc.EdgeDetect_ShenCastan(0.99, 0.9, 7, 0, true);
    ASSERT_EQ(image.GetPixelFormat(), ie1g);
    ASSERT_EQ(image.GetWidth(), 40);
    ASSERT_EQ(image.GetHeight(), 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_TRUE(image.GetPixels_ie1g(x, y)) << x << "," << y;
    EXPECT_EQ(proc.GetUndoCaptions(0), "EdgeDetect");
    EXPECT_EQ(progress, (std::vector<int>{16, 33, 50, 66, 83, 100, 100}));
    EXPECT_EQ(finished, 1);
}

TEST_F(BlurTest, EdgeDetectorFindsAVerticalStep)
{
    image.Allocate(40, 30, ie24RGB);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.SetPixels_ie24RGB(x, y, x < 20 ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
    proc.EdgeDetect_ShenCastan(0.99, 0.9, 7, 0, true);
    ASSERT_EQ(image.GetPixelFormat(), ie1g);
    int rowsWithEdge = 0;
    for (int y = 0; y < 29; ++y) {
        bool atStep = false;
        for (int x = 18; x <= 21; ++x)
            atStep |= !image.GetPixels_ie1g(x, y);
        rowsWithEdge += atStep;
        // Away from the step and from the wrapped-around image border.
        for (int x = 4; x <= 15; ++x)
            ASSERT_TRUE(image.GetPixels_ie1g(x, y)) << x << "," << y;
        for (int x = 24; x <= 35; ++x)
            ASSERT_TRUE(image.GetPixels_ie1g(x, y)) << x << "," << y;
        EXPECT_TRUE(image.GetPixels_ie1g(0, y)) << "column 0 is always white";
    }
    EXPECT_GE(rowsWithEdge, 25);
    for (int x = 0; x < 40; ++x)
        EXPECT_TRUE(image.GetPixels_ie1g(x, 29)) << "the last row is always white";
}

TEST_F(BlurTest, EdgeDetectorUndoGivesBackTheImageBeforeItsConversion)
{
    // The detector takes 24-bit images; the undo entry keeps the grey one.
    Grey(image, 12, 10, 90);
    image.SetPixels_ie8(3, 4, 7);
    TIEBitmap before;
    before.Assign(&image);
    proc.EdgeDetect_ShenCastan(0.99, 0.9, 7, 0, true);
    ASSERT_EQ(image.GetPixelFormat(), ie1g);
    proc.Undo();
    ASSERT_EQ(image.GetPixelFormat(), ie8g);
    EXPECT_TRUE(AllEqual(image, before));
}

TEST_F(BlurTest, EdgeDetectorRefusesSmoothingOutsideTheOpenUnitRange)
{
    image.Allocate(40, 30, ie24RGB);
    image.Fill(clWhite);
    for (double b : {0.0, 1.0, 1.5, -0.5}) {
        proc.EdgeDetect_ShenCastan(0.99, b, 7, 0, true);
        EXPECT_EQ(image.GetPixelFormat(), ie24RGB) << b;
    }
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(finished, 0);
}

TEST_F(BlurTest, EdgeDetectorIntoAnotherBitmapWithThinning)
{
    // A bright square: the traced outline, thinned every second step, still
    // closes around the square; the source is left alone.
    TIEBitmap source(60, 60, ie24RGB);
    source.Fill(clBlack);
    source.FillRect(20, 20, 39, 39, clWhite);
    TIEBitmap dest;
    TProgressRec rec;
    _IEEdgeDetect_ShenCastan(&source, &dest, 0.99, 0.9, 7, 2, true, rec);
    ASSERT_EQ(dest.GetPixelFormat(), ie1g);
    EXPECT_EQ(source.GetPixelFormat(), ie24RGB);
    int black = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (!dest.GetPixels_ie1g(x, y)) {
                ++black;
                EXPECT_TRUE(x >= 16 && x <= 43 && y >= 16 && y <= 43) << x << "," << y;
            }
    EXPECT_GE(black, 30);
}
