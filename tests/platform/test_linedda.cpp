/*
 * Tests the line walker. LineDDA calls back for each integer point from the start up to, but not
 * including, the end. LineDDAClipped must yield exactly those points of the full walk that lie
 * inside a half-open box, each with its step number counted from the start. The checks use fixed
 * lines, ends at the int32 limits, and 3000 random lines compared against a filtered unclipped
 * walk.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gui/LineDDA.h"

// In the {0,0,5,1} case, y rises at x=3. A line whose ends coincide produces no points.
TEST(LineDDA, VisitsEveryPointButTheLast)
{
    using Points = std::vector<std::pair<int, int>>;
    const struct {
        int X1, Y1, X2, Y2;
        Points Want;
    } cases[] = {
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}}},
        {5, 5, 5, 2, {{5, 5}, {5, 4}, {5, 3}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {0, 0, 5, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {7, 7, 7, 7, {}},
    };
    for (const auto& c : cases) {
        Points got;
        LineDDA(c.X1, c.Y1, c.X2, c.Y2, [&](int32_t X, int32_t Y) { got.emplace_back(X, Y); });
        EXPECT_EQ(got, c.Want) << c.X1 << "," << c.Y1 << " to " << c.X2 << "," << c.Y2;
    }
}

TEST(LineDDA, ExtremeEndsDoNotOverflow)
{
    int64_t n = 0;
    int32_t lastX = 0;
    // The x ends sit at the top of the int32 range, so working out positions next to INT32_MAX
    // must not overflow. The walk gives three points, and the last is INT32_MAX-1.
    LineDDA(INT32_MAX - 3, INT32_MIN, INT32_MAX, INT32_MIN, [&](int32_t X, int32_t) {
        ++n;
        lastX = X;
    });
    EXPECT_EQ(n, 3);
    EXPECT_EQ(lastX, INT32_MAX - 1);
}

TEST(LineDDA, ClippedWalksTheSamePointsInsideTheBox)
{
    // Against the whole walk filtered by the box, steps included.
    using Steps = std::vector<std::tuple<int, int, int64_t>>;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-40, 40);
    for (int i = 0; i < 3000; ++i) {
        const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        // Halving puts the box within -20..20, so random lines in -40..40 both cross it and miss
        // it.
        int cx1 = coord(rng) / 2, cy1 = coord(rng) / 2, cx2 = coord(rng) / 2, cy2 = coord(rng) / 2;
        if (cx1 > cx2)
            std::swap(cx1, cx2);
        if (cy1 > cy2)
            std::swap(cy1, cy2);
        Steps want, got;
        int64_t k = 0;
        LineDDA(x1, y1, x2, y2, [&](int32_t X, int32_t Y) {
            if (X >= cx1 && X < cx2 && Y >= cy1 && Y < cy2)
                want.emplace_back(X, Y, k);
            ++k;
        });
        LineDDAClipped(x1, y1, x2, y2, cx1, cy1, cx2, cy2,
                       [&](int32_t X, int32_t Y, int64_t Step) { got.emplace_back(X, Y, Step); });
        ASSERT_EQ(got, want) << x1 << "," << y1 << " to " << x2 << "," << y2 << " in " << cx1 << "," << cy1 << " - "
                             << cx2 << "," << cy2;
    }
    // A line of 4e9 steps across a small box visits only the box.
    int64_t n = 0, firstStep = -1;
    // This diagonal has 2^32-1 steps. The box [0,10) holds points 0..9, and the first of them is
    // at step 2147483648.
    LineDDAClipped(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 10, 10, [&](int32_t X, int32_t Y, int64_t Step) {
        EXPECT_EQ(X, Y);
        if (n++ == 0)
            firstStep = Step;
    });
    EXPECT_EQ(n, 10);
    EXPECT_EQ(firstStep, -int64_t(INT32_MIN));
}
