/*
 * Checks the small numeric and colour helpers: saturating ceiling and floor, minimum, maximum and
 * clamping, corner ordering, trigonometry wrappers, colour packing, system colours resolved
 * through the application palette, weighted grey and 1-bit pixel access. Two tests change
 * process-wide state, the Qt palette and the grey weights, and restore the saved values at the end
 * so later tests see the defaults.
 */
#include "imaging/pixel/vivezuzproc_helpers.h"

#include <QGuiApplication>
#include <QPalette>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

#include "imaging/core/iedefs.h"

namespace {

TEST(ProcHelpers, RoundingToIntegers)
{
    struct Row {
        double x;
        int32_t ceil, floor;
    };
    // Results saturate at the int32 range, so 1e20 gives 2147483647 and -1e20 gives -2147483648;
    // -2.5 gives ceiling -2 and floor -3.
    const Row rows[] = {{2.0, 2, 2},   {2.1, 3, 2},   {2.9, 3, 2},   {-2.9, -2, -3}, {-2.1, -2, -3},
                        {-2.5, -2, -3}, {-2.0, -2, -2}, {0.0, 0, 0},  {1e20, 2147483647, 2147483647},
                        {-1e20, -2147483647 - 1, -2147483647 - 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(IECeil(r.x), r.ceil) << r.x;
        EXPECT_EQ(_IEFloor(r.x), r.floor) << r.x;
    }
}

TEST(ProcHelpers, MinMaxAndLimits)
{
    EXPECT_EQ(imin(3, -4), -4);
    EXPECT_EQ(imax(3, -4), 3);
    // On equality dmin and dmax give the second argument: visible with signed zeros.
    EXPECT_TRUE(std::signbit(dmin(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(dmin(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(dmax(0.0, -0.0)));
    EXPECT_EQ(dmin(1.5, 2.5), 1.5);
    EXPECT_EQ(dmax(1.5, 2.5), 2.5);

    struct Row {
        int32_t v, lo, hi, r;
    };
    const Row rows[] = {{5, 10, 0, 10},  // inverted range: low wins
                        {0, 0, 255, 0},   {255, 0, 255, 255}, {300, 0, 255, 255}, {-3, 0, 255, 0}, {17, 0, 255, 17}};
    for (const Row& r : rows)
        EXPECT_EQ(ilimit(r.v, r.lo, r.hi), r.r) << r.v << " in " << r.lo << ".." << r.hi;
    // blimit clamps to the byte range 0..255.
    const std::pair<int32_t, int32_t> bl[] = {{256, 255}, {-1, 0}, {0, 0}, {255, 255}, {128, 128}};
    for (auto [v, r] : bl)
        EXPECT_EQ(blimit(v), r) << v;

    int32_t x1 = 10, y1 = 2, x2 = 0, y2 = 8;
    // Swaps each coordinate pair into ascending order: x 10 and 0 become 0 and 10, while y,
    // already in order, stays.
    OrdCor(x1, y1, x2, y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(x2, 10);
    EXPECT_EQ(y1, 2);
    EXPECT_EQ(y2, 8);
}

TEST(ProcHelpers, Trigonometry)
{
    EXPECT_NEAR(_IEArcSin(1), std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(_IEArcCos(1), 0, 1e-12);
    EXPECT_NEAR(_IEArcCos(-1), std::numbers::pi, 1e-12);
    EXPECT_NEAR(_IEArcTan2(-1, -1), -3 * std::numbers::pi / 4, 1e-12);
    EXPECT_NEAR(_IELog10(1000), 3, 1e-12);
}

TEST(ProcHelpers, ColourValues)
{
    TRGB c = CreateRGB(1, 2, 3);
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.b, 3);
    EXPECT_EQ(TRGB2TColor(c), 1 + 2 * 256 + 3 * 65536);
    EXPECT_EQ(RGB2TColor(1, 2, 3), TRGB2TColor(c));
    EXPECT_EQ(RGB2TColor(0x1FF, 0, 0), 0x1FF);  // arguments are not masked
    EXPECT_TRUE(EqualRGB(TColor2TRGB(TRGB2TColor(c)), c));
    EXPECT_FALSE(EqualRGB(c, CreateRGB(1, 2, 4)));
    EXPECT_TRUE(EqualRGB(TColor2TRGB(clRed), CreateRGB(255, 0, 0)));
    EXPECT_TRUE(EqualRGB(TColor2TRGB(clNone), CreateRGB(255, 255, 255)));
}

TEST(ProcHelpers, SystemColoursResolveThroughThePalette)
{
    // The palette is global to the application, so it is saved and put back afterwards.
    QPalette saved = QGuiApplication::palette();
    QPalette p = saved;
    p.setColor(QPalette::Active, QPalette::Button, QColor(10, 20, 30));
    p.setColor(QPalette::Active, QPalette::Highlight, QColor(40, 50, 60));
    QGuiApplication::setPalette(p);
    EXPECT_TRUE(EqualRGB(TColor2TRGB(clBtnFace), CreateRGB(10, 20, 30)));
    EXPECT_TRUE(EqualRGB(TColor2TRGB(clHighlight), CreateRGB(40, 50, 60)));
    EXPECT_EQ(ColorToRGB(clHighlight), RGB2TColor(40, 50, 60));
    EXPECT_EQ(ColorToRGB(clSystemColor | 25), clBlack);   // a number the table does not have
    EXPECT_EQ(ColorToRGB(clSystemColor | 200), clBlack);
    EXPECT_EQ(ColorToRGB(clDefault), clDefault);
    QGuiApplication::setPalette(saved);
}

TEST(ProcHelpers, GreyUsesTheProcessWeights)
{
    EXPECT_EQ(_RGBToGray(CreateRGB(255, 255, 255)), 255);
    EXPECT_EQ(_RGBToGray(CreateRGB(0, 255, 0)), 181);
    EXPECT_EQ(_RGBToGray(CreateRGB(255, 0, 0)), 53);
    EXPECT_EQ(_RGBToGray(CreateRGB(0, 0, 255)), 20);

    // The weights are process-wide and are restored below. With 30, 59 and 11, summing to 100,
    // green 255 gives 255 * 59 / 100 = 150.45, read as 150, and equal channels keep their value.
    int32_t r = gRedToGrayCoef, g = gGreenToGrayCoef, b = gBlueToGrayCoef;
    gRedToGrayCoef = 30;
    gGreenToGrayCoef = 59;
    gBlueToGrayCoef = 11;
    EXPECT_EQ(_RGBToGray(CreateRGB(0, 255, 0)), 150);
    EXPECT_EQ(_RGBToGray(CreateRGB(100, 100, 100)), 100);
    gRedToGrayCoef = r;
    gGreenToGrayCoef = g;
    gBlueToGrayCoef = b;
}

TEST(ProcHelpers, OneBitPixels)
{
    uint8_t row[3] = {0x00, 0xA1, 0xFF};
    // Pixel 9 is mask 0x80 >> 1 = 0x40 in byte 1, so 0xA1 | 0x40 = 0xE1. Reading returns the
    // masked bit, not 1.
    _SetPixelbw(row, 9, 1);
    EXPECT_EQ(row[1], 0xE1);
    EXPECT_EQ(_GetPixelbw(row, 9), 0x40);
    _SetPixelbw(row, 9, 0);
    EXPECT_EQ(row[1], 0xA1);
    EXPECT_EQ(_GetPixelbw(row, 9), 0);
    // Any non-zero value sets the bit.
    _SetPixelbw(row, 0, 7);
    EXPECT_EQ(row[0], 0x80);
    // Pixel 23 is the lowest bit of byte 2, so 0xFF becomes 0xFE.
    _SetPixelbw(row, 23, 0);
    EXPECT_EQ(row[2], 0xFE);
    EXPECT_EQ(row[1], 0xA1);
    EXPECT_EQ(_GetPixelbw(row, 8), 0x80);
    EXPECT_EQ(_GetPixelbw(row, 15), 0x01);
}

}  // namespace
