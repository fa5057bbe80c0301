#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/gui/LineDDA.h"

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
    LineDDA(INT32_MAX - 3, INT32_MIN, INT32_MAX, INT32_MIN, [&](int32_t X, int32_t) {
        ++n;
        lastX = X;
    });
    EXPECT_EQ(n, 3);
    EXPECT_EQ(lastX, INT32_MAX - 1);
}
