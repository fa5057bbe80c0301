// Point reduction and straightening of staircase outlines, on outlines traced
// by the magic wand from small drawn regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/proc/vivezuzproc_magicwand.h"
#include "imaging/vect/ievect_geom.h"

namespace {

// The outline of the black region drawn by inside(x, y) on a white image.
std::vector<TPoint> Traced(int w, int h, const std::function<bool(int, int)>& inside, int sx, int sy)
{
    TIEBitmap b(w, h, ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels_ie24RGB(x, y, inside(x, y) ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
    return _MakeMagicWandPoints(&b, sx, sy, false, 0);
}

// Every corner has a vertex within tol pixels, and every vertex lies within
// tol of a corner.
void ExpectCorners(const std::vector<TPoint>& v, const std::vector<TPoint>& corners, double tol)
{
    auto nearest = [](const TPoint& p, const std::vector<TPoint>& set) {
        double best = 1e9;
        for (const TPoint& q : set)
            best = std::min(best, std::hypot(double(p.X - q.X), double(p.Y - q.Y)));
        return best;
    };
    for (const TPoint& c : corners)
        EXPECT_LE(nearest(c, v), tol) << "corner " << c.X << "," << c.Y;
    for (const TPoint& p : v)
        EXPECT_LE(nearest(p, corners), tol) << "vertex " << p.X << "," << p.Y;
}

TEST(VectGeom, ReductionKeepsEndsAndDropsOnlyWhatTheToleranceAllows)
{
    std::vector<TPoint> line;
    for (int i = 0; i < 100; ++i)
        line.push_back({i * 3, i * 2});
    const auto two = IEVSimplifyPoints(line, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].X, 0);
    EXPECT_EQ(two[1].X, 297);

    // Room for every point: one pass at 0.1 drops exact repeats and points on
    // the chords, nothing else.
    const std::vector<TPoint> zig{{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 7}, {10, 7}, {3, 9}};
    const auto kept = IEVSimplifyPoints(zig, 100);
    const std::vector<std::pair<int, int>> want{{0, 0}, {10, 0}, {10, 7}, {3, 9}};
    ASSERT_EQ(kept.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(std::make_pair(kept[i].X, kept[i].Y), want[i]);

    // A target below 2 on a closed outline ends (at two points).
    const std::vector<TPoint> ring{{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}};
    EXPECT_EQ(IEVSimplifyPoints(ring, 0).size(), 2u);
    // Both side corners lie equally far off the diagonal: they go in one pass.
    EXPECT_EQ(IEVSimplifyPoints(ring, 4).size(), 3u);
}

TEST(VectGeom, OutlineStepsAreFourConnected)
{
    const auto chain = IEVOutlineSteps({{0, 0}, {3, 0}, {3, 0}, {0, 2}});
    ASSERT_EQ(chain.size(), 10u); // 3 right, 5 along the slope, 2 up
    for (size_t i = 0; i < chain.size(); ++i) {
        const TPoint& a = chain[i];
        const TPoint& b = chain[(i + 1) % chain.size()];
        EXPECT_EQ(std::abs(a.X - b.X) + std::abs(a.Y - b.Y), 1) << i;
    }
}

TEST(VectGeom, StaircaseOutlinesBecomeStraightEdges)
{
    // A 20 x 20 square.
    const auto square = Traced(32, 32, [](int x, int y) { return x >= 5 && x < 25 && y >= 5 && y < 25; }, 10, 10);
    const auto sq = IEVStraightenOutline(square);
    EXPECT_GE(sq.size(), 4u);
    EXPECT_LE(sq.size(), 5u);
    ExpectCorners(sq, {{5, 5}, {25, 5}, {25, 25}, {5, 25}}, 1.5);

    // A right triangle whose slanted side rises at 30 degrees: its corners
    // are found and every vertex lies on its outline (the slanted side may
    // keep a few vertices along it).
    const double t = std::tan(M_PI / 6);
    const auto tri = Traced(
        80, 40, [&](int x, int y) { return x >= 4 && x <= 62 && y <= 34 && y >= 34 - (x - 4) * t; }, 40, 33);
    const auto tr = IEVStraightenOutline(tri);
    EXPECT_GE(tr.size(), 3u);
    EXPECT_LE(tr.size(), 10u);
    const std::vector<TPoint> corners{{4, 35}, {63, 35}, {63, 0}};
    for (const TPoint& c : corners) {
        double best = 1e9;
        for (const TPoint& p : tr)
            best = std::min(best, std::hypot(double(p.X - c.X), double(p.Y - c.Y)));
        EXPECT_LE(best, 2.5) << "corner " << c.X << "," << c.Y;
    }
    for (const TPoint& p : tr) {
        double best = 1e9;
        for (size_t i = 0; i < corners.size(); ++i) {
            const TPoint& a = corners[i];
            const TPoint& b = corners[(i + 1) % corners.size()];
            const double vx = b.X - a.X, vy = b.Y - a.Y;
            const double u = std::clamp(((p.X - a.X) * vx + (p.Y - a.Y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
            best = std::min(best, std::hypot(a.X + u * vx - p.X, a.Y + u * vy - p.Y));
        }
        EXPECT_LE(best, 1.5) << "vertex " << p.X << "," << p.Y;
    }

    // Nothing to straighten, or too long to be a staircase of pixels.
    EXPECT_TRUE(IEVStraightenOutline({{0, 0}, {2000000000, 0}, {2000000000, 5}}).empty());
    EXPECT_TRUE(IEVStraightenOutline({{0, 0}, {10, 0}}).empty());
    // A chain that turns straight back on itself makes the core give up.
    EXPECT_TRUE(RemoveJaggedEdgesCore({{0, 0}, {1, 0}, {0, 0}, {1, 0}}).empty());
}

} // namespace
