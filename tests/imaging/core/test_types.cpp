/*
 * Checks that the per-format bit and channel tables line up with the order of TIEPixelFormat, pins
 * two enum positions, and fixes the byte order of the pixel records: TRGB stores blue first,
 * TRGB48 red first.
 */
#include "imaging/core/ieutils_types.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(SharedTypes, BitsAndChannelsPerFormat)
{
    struct Row {
        TIEPixelFormat f;
        int bits, channels;
    };
    const Row rows[] = {{ienull, 0, 0}, {ie1g, 1, 1},   {ie8p, 8, 1},    {ie8g, 8, 1},    {ie16g, 16, 1},
                        {ie24RGB, 24, 3}, {ie32f, 32, 1}, {ieCMYK, 32, 4}, {ie48RGB, 48, 3}, {ieCIELab, 24, 3}};
    for (int i = 0; i < IEPixelFormatCount; ++i) {
        // Checking rows[i].f against i ties each row to the enum value used as the table index.
        EXPECT_EQ(rows[i].f, i);
        EXPECT_EQ(IEPixelFormatBitCount[i], rows[i].bits) << i;
        EXPECT_EQ(IEPixelFormatChannelCount[i], rows[i].channels) << i;
    }
    EXPECT_EQ(ielLuminosity, IERenderOperationCount - 1);
    EXPECT_EQ(rfProjectWB, 13);
}

TEST(SharedTypes, ChannelOrderOfPixelRecords)
{
    TRGB rgb{};
    rgb.r = 1;
    rgb.g = 2;
    rgb.b = 3;
    uint8_t bytes[3];
    std::memcpy(bytes, &rgb, 3);
    EXPECT_EQ(bytes[0], 3);  // blue first
    TRGB48 w{};
    w.r = 0x1111;
    w.b = 0x3333;
    uint16_t words[3];
    std::memcpy(words, &w, 6);
    EXPECT_EQ(words[0], 0x1111);  // red first
    EXPECT_EQ(words[2], 0x3333);
}

}  // namespace
