#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/ieicc.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/vivezuzio_colors.h"

namespace {

TEST(RowColours, CMYKFormulas)
{
    const TCMYK black = IERGB2CMYK(TRGB{0, 0, 0});
    EXPECT_EQ(black.c, 0);
    EXPECT_EQ(black.m, 0);
    EXPECT_EQ(black.y, 0);
    EXPECT_EQ(black.k, 1);
    EXPECT_EQ(IECMYK2RGB(TCMYK{255, 255, 255, 255}), (TRGB{255, 255, 255}));
    // Round trip within integer truncation, over a grid of colours.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 51) {
                const TRGB c{uint8_t(b), uint8_t(g), uint8_t(r)};
                const TRGB back = IECMYK2RGB(IERGB2CMYK(c));
                EXPECT_NEAR(back.r, c.r, 1);
                EXPECT_NEAR(back.g, c.g, 1);
                EXPECT_NEAR(back.b, c.b, 1);
            }
}

TEST(RowColours, DefaultConversionTable)
{
    // Two pixels per case; output is pre-filled to show untouched pairs.
    const uint8_t rgb[6] = {10, 20, 30, 200, 100, 0};
    uint8_t out[12];

    std::memset(out, 0xEE, sizeof out);
    IEDefaultConvertColorFunction(const_cast<uint8_t*>(rgb), iecmsRGB, out, iecmsBGR, 2, nullptr);
    EXPECT_EQ(0, std::memcmp(out, (const uint8_t[]){30, 20, 10, 0, 100, 200}, 6));

    // Grey with the library's adjustable weights.
    const uint8_t bgr[6] = {30, 20, 10, 0, 100, 200};
    IEDefaultConvertColorFunction(const_cast<uint8_t*>(bgr), iecmsBGR, out, iecmsGray8, 2, nullptr);
    EXPECT_EQ(out[0], (10 * 21 + 20 * 71 + 30 * 8) / 100);
    EXPECT_EQ(out[1], (200 * 21 + 100 * 71 + 0 * 8) / 100);
    const int32_t saved = gGreenToGrayCoef;
    gGreenToGrayCoef = 0;
    IEDefaultConvertColorFunction(const_cast<uint8_t*>(bgr), iecmsBGR, out, iecmsGray8, 1, nullptr);
    EXPECT_EQ(out[0], (10 * 21 + 30 * 8) / 100);
    gGreenToGrayCoef = saved;

    // 48-bit: the high bytes, little- and big-endian words.
    const uint8_t le[6] = {0x11, 0xA1, 0x22, 0xB2, 0x33, 0xC3};
    IEDefaultConvertColorFunction(const_cast<uint8_t*>(le), iecmsRGB48, out, iecmsBGR, 1, nullptr);
    EXPECT_EQ(0, std::memcmp(out, (const uint8_t[]){0xC3, 0xB2, 0xA1}, 3));
    IEDefaultConvertColorFunction(const_cast<uint8_t*>(le), iecmsRGB48_SE, out, iecmsBGR, 1, nullptr);
    EXPECT_EQ(0, std::memcmp(out, (const uint8_t[]){0x33, 0x22, 0x11}, 3));

    // A pair the table does not list leaves the output alone.
    std::memset(out, 0xEE, sizeof out);
    IEDefaultConvertColorFunction(const_cast<uint8_t*>(rgb), iecmsRGB, out, iecmsCMYK, 2, nullptr);
    EXPECT_EQ(out[0], 0xEE);
    IEDefaultConvertColorFunction(const_cast<uint8_t*>(rgb), iecmsYCBCR, out, iecmsBGR, 2, nullptr);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(RowColours, CMYK6InvertsTheCallersRow)
{
    // Ink 0 = none: (0, 0, 0, 0) is white; the row is inverted in place.
    uint8_t row[6] = {0, 0, 0, 0, 7, 9};
    uint8_t out[3];
    IEDefaultConvertColorFunction(row, iecmsCMYK6, out, iecmsBGR, 1, nullptr);
    EXPECT_EQ(0, std::memcmp(out, (const uint8_t[]){255, 255, 255}, 3));
    EXPECT_EQ(0, std::memcmp(row, (const uint8_t[]){255, 255, 255, 255, 7, 9}, 6));
    IEDefaultConvertColorFunction(row, iecmsCMYK6, out, iecmsBGR, 1, nullptr);
    EXPECT_EQ(0, std::memcmp(out, (const uint8_t[]){0, 0, 0}, 3));
}

TEST(RowColours, HookStartsAtTheDefault)
{
    EXPECT_EQ(IEConvertColorFunction, &IEDefaultConvertColorFunction);
    EXPECT_FALSE(iegEnableCMS);
}

TEST(RowColours, ProfilesTakeOverOnlyWithColourManagementOn)
{
    TIOParamsVals params(nullptr);
    ASSERT_TRUE(params.GetInputICC()->Assign_sRGBProfile());
    const uint8_t rgb[6] = {10, 20, 30, 200, 100, 0};
    uint8_t out[6] = {};

    // Off: the record is not consulted, the built-in swap applies.
    IEDefaultConvertColorFunction(const_cast<uint8_t*>(rgb), iecmsRGB, out, iecmsBGR, 2, &params);
    EXPECT_FALSE(params.InputICCIfAny()->HasTransform());
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[5], 200);

    // On: sRGB to the built-in sRGB output profile through the colour engine.
    iegEnableCMS = true;
    std::memset(out, 0, sizeof out);
    IEDefaultConvertColorFunction(const_cast<uint8_t*>(rgb), iecmsRGB, out, iecmsBGR, 2, &params);
    iegEnableCMS = false;
    EXPECT_TRUE(params.InputICCIfAny()->HasTransform());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i], rgb[2 - i], 1);
        EXPECT_NEAR(out[3 + i], rgb[5 - i], 1);
    }
}

}  // namespace
