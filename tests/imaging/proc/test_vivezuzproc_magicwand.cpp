// The magic wand: masks and bounding boxes of the connected and the global
// variants, and the outline polygons, on small hand-drawn fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc_magicwand.h"

namespace {

const TRGB White{255, 255, 255}, Red{0, 0, 255};

// An ie24RGB image from rows of characters: '.' white, 'r' red, 'o' a red
// within 10 of 'r' in one channel, 'g' green.
void Draw(TIEBitmap& b, const std::vector<std::string>& rows)
{
    b.Allocate(int(rows[0].size()), int(rows.size()), ie24RGB);
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[y].size()); ++x) {
            const char c = rows[y][x];
            b.SetPixels_ie24RGB(x, y, c == 'r'   ? Red
                                      : c == 'o' ? TRGB{0, 10, 255}
                                      : c == 'g' ? TRGB{0, 255, 0}
                                                 : White);
        }
}

// The mask as rows of characters: '#' set.
std::vector<std::string> Rows(const TIEMask& m)
{
    std::vector<std::string> rows(size_t(m.Height), std::string(size_t(m.Width), '.'));
    for (int y = 0; y < m.Height; ++y)
        for (int x = 0; x < m.Width; ++x)
            if (m.GetPixel(x, y))
                rows[y][x] = '#';
    return rows;
}

struct Box {
    int x1, y1, x2, y2;
};

void ExpectBox(const TIEMask& m, Box b)
{
    EXPECT_EQ(m.X1, b.x1);
    EXPECT_EQ(m.Y1, b.y1);
    EXPECT_EQ(m.X2, b.x2);
    EXPECT_EQ(m.Y2, b.y2);
}

std::vector<std::pair<int, int>> Pairs(const std::vector<TPoint>& p)
{
    std::vector<std::pair<int, int>> out;
    for (const TPoint& q : p)
        out.emplace_back(q.X, q.Y);
    return out;
}

}  // namespace

TEST(MagicWand, ConnectedRegionsAreFourConnected)
{
    TIEBitmap b;
    Draw(b, {"rr....",
             "rr....",
             "..r...",
             "..rr..",
             "......"});
    TIEMask m;
    m.AllocateBits(6, 5, 1);
    // The corner-touching twin is left out of the connected region...
    _MakeMagicWandPointsEx(&b, 0, 0, false, 0, &m, 1);
    EXPECT_EQ(Rows(m), (std::vector<std::string>{"##....", "##....", "......", "......", "......"}));
    ExpectBox(m, {0, 0, 1, 1});
    // ...and taken by the global variant.
    m.AllocateBits(6, 5, 1);
    _MakeMagicWandPointsEx2(&b, 1, 1, 0, &m, 1);
    EXPECT_EQ(Rows(m), (std::vector<std::string>{"##....", "##....", "..#...", "..##..", "......"}));
    ExpectBox(m, {0, 0, 3, 3});
    // The white ground around them is one connected region.
    m.AllocateBits(6, 5, 1);
    _MakeMagicWandPointsEx(&b, 5, 4, false, 0, &m, 1);
    EXPECT_EQ(Rows(m), (std::vector<std::string>{"..####", "..####", "##.###", "##..##", "######"}));
    ExpectBox(m, {0, 0, 5, 4});
}

TEST(MagicWand, ToleranceIsPerChannelAndInclusive)
{
    TIEBitmap b;
    Draw(b, {"rog", "rrr"});
    struct Case {
        int tolerance;
        std::vector<std::string> mask;
    } cases[] = {
        {0, {"#..", "###"}},
        {9, {"#..", "###"}},
        {10, {"##.", "###"}},
        {254, {"##.", "###"}},   // green differs by 255 in two channels
        {255, {"###", "###"}},   // everything in every variant
        {-1, {"...", "..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        TIEMask m;
        m.AllocateBits(3, 2, 1);
        _MakeMagicWandPointsEx(&b, 0, 0, false, c.tolerance, &m, 1);
        EXPECT_EQ(Rows(m), c.mask);
        m.AllocateBits(3, 2, 1);
        _MakeMagicWandPointsEx2(&b, 0, 0, c.tolerance, &m, 1);
        EXPECT_EQ(Rows(m), c.mask);
    }
}

TEST(MagicWand, StartsOutsideTheImageSelectNothing)
{
    // x = width and y = height lie outside too: the global variant reads the
    // start pixel and must not read past the rows.
    TIEBitmap b;
    Draw(b, {"rr..", "rr..", "...."});
    for (auto [x, y] : {std::pair{4, 0}, {0, 3}, {4, 3}, {-1, 0}, {0, -1}, {100, 100}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        TIEMask m;
        m.AllocateBits(4, 3, 1);
        _MakeMagicWandPointsEx(&b, x, y, true, 255, &m, 1);
        _MakeMagicWandPointsEx2(&b, x, y, 255, &m, 1);
        EXPECT_TRUE(m.IsEmpty());
        EXPECT_TRUE(_MakeMagicWandPoints(&b, x, y, true, 255).empty());
    }
    EXPECT_TRUE(_MakeMagicWandPoints(nullptr, 0, 0, false, 0).empty());
}

TEST(MagicWand, GrowAddsTheNeighboursInTheMaskAndKeepsOldPixels)
{
    TIEBitmap b;
    Draw(b, {"r.....",
             "......",
             "......",
             "...r..",
             "......"});
    TIEMask m;
    m.AllocateBits(6, 5, 8);
    m.SetPixel(5, 0, 7);  // already set: stays
    _MakeMagicWandPointsEx(&b, 3, 3, true, 0, &m, 200);
    _MakeMagicWandPointsEx(&b, 0, 0, true, 0, &m, 100);  // clipped at the corner
    EXPECT_EQ(Rows(m), (std::vector<std::string>{"##...#", "##....", "..###.", "..###.", "..###."}));
    EXPECT_EQ(m.GetPixel(3, 3), 200);
    EXPECT_EQ(m.GetPixel(1, 1), 100);
    EXPECT_EQ(m.GetPixel(5, 0), 7);
    ExpectBox(m, {0, 0, 5, 4});
}

TEST(MagicWand, OutlineOfAWholeImageIsItsRectangle)
{
    TIEBitmap b(10, 10, ie24RGB);
    b.Fill(clWhite);
    const auto expected = std::vector<std::pair<int, int>>{{0, 0},   {10, 0}, {10, 0}, {10, 10},
                                                           {10, 10}, {0, 10}, {0, 10}, {0, 0}};
    EXPECT_EQ(Pairs(_MakeMagicWandPoints(&b, 4, 7, false, 0)), expected);
    EXPECT_EQ(Pairs(_MakeMagicWandPoints(&b, 9, 9, true, 0)), expected);
}

TEST(MagicWand, OutlinesOfADotAndOfAnL)
{
    TIEBitmap b;
    Draw(b, {"......",
             "......",
             "......",
             "......",
             "....r.",
             "......"});
    // A one-pixel region; growing stays inside its one-pixel box.
    const auto dot = std::vector<std::pair<int, int>>{{4, 4}, {5, 4}, {5, 4}, {5, 5},
                                                      {5, 5}, {4, 5}, {4, 5}, {4, 4}};
    EXPECT_EQ(Pairs(_MakeMagicWandPoints(&b, 4, 4, false, 0)), dot);
    EXPECT_EQ(Pairs(_MakeMagicWandPoints(&b, 4, 4, true, 0)), dot);

    // An L of three pixels at (1, 1), (1, 2) and (2, 2), traced by hand on
    // the quarter-pixel grid: one vertex where the chain code changes.
    Draw(b, {".....",
             ".r...",
             ".rr..",
             "....."});
    EXPECT_EQ(Pairs(_MakeMagicWandPoints(&b, 2, 2, false, 0)),
              (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 2}, {3, 3}, {3, 3},
                                                {1, 3}, {1, 3}, {1, 1}}));
}

TEST(MagicWand, EveryPixelFormatIsReadAsColours)
{
    TIEBitmap b(8, 4, ie8g);
    b.Fill(10);
    b.FillRect(4, 0, 7, 3, 200);
    TIEMask m;
    m.AllocateBits(8, 4, 1);
    _MakeMagicWandPointsEx(&b, 5, 2, false, 0, &m, 1);
    ExpectBox(m, {4, 0, 7, 3});
    TIEBitmap bits(8, 4, ie1g);
    bits.Fill(0);
    bits.SetPixels_ie1g(0, 0, true);
    m.AllocateBits(8, 4, 1);
    _MakeMagicWandPointsEx2(&bits, 3, 3, 0, &m, 1);
    ExpectBox(m, {0, 0, 7, 3});
    EXPECT_EQ(m.GetPixel(0, 0), 0);
}
