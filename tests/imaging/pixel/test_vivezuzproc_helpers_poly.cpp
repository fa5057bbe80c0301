// Polygon copies between framework bitmaps: boxes, break markers, growth and
// even-odd clipping of each sub-polygon.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/pixel/vivezuzproc_helpers_poly.h"
#include "platform/gui/Graphics.h"
#include "tests/platform/bitmap_pictures.h"

namespace {

// A source whose every pixel tells where it came from.
TColor Origin(int x, int y)
{
    return static_cast<TColor>((x * 5) | ((y * 5) << 8) | (100 << 16));
}

std::unique_ptr<TBitmap> Pattern(int w, int h)
{
    auto b = WhiteBitmap(pf24bit, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            b->Canvas()->SetPixels(x, y, Origin(x, y));
    return b;
}

std::unique_ptr<TBitmap> White(int w, int h)
{
    return WhiteBitmap(pf24bit, w, h);
}

const TPoint Br{IEPolygonBreak, 0};

}  // namespace

TEST(PolygonCopies, ToPointCopiesEachSubPolygonAndGrowsTheDestination)
{
    auto src = Pattern(50, 30);
    auto dst = White(10, 10);
    const TPoint pts[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}, Br, {30, 10}, {40, 10}, {40, 20}, {30, 20}};
    _CopyPolygonToPoint(src.get(), pts, 9, dst.get(), Point(0, 0));
    // Box (10,10)-(40,20) lands at (0,0); the width grows to the box's right edge.
    EXPECT_EQ(dst->Width(), 30);
    EXPECT_EQ(dst->Height(), 10);
    TCanvas* c = dst->Canvas();
    for (int y = 1; y < 9; y++) {
        for (int x = 1; x < 9; x++) {
            EXPECT_EQ(c->Pixels(x, y), Origin(x + 10, y + 10)) << x << "," << y;
            EXPECT_EQ(c->Pixels(x + 20, y), Origin(x + 30, y + 10)) << x << "," << y;
        }
        // Between the two squares nothing is copied.
        for (int x = 11; x < 19; x++)
            EXPECT_EQ(c->Pixels(x, y), clWhite) << x << "," << y;
    }
    // The clip is removed afterwards.
    EXPECT_EQ(c->ClipRegion(), nullptr);

    // Too few points: nothing at all, not even growth.
    auto small = White(4, 4);
    _CopyPolygonToPoint(src.get(), pts, 2, small.get(), Point(0, 0));
    EXPECT_EQ(small->Width(), 4);
    EXPECT_EQ(small->Canvas()->Pixels(1, 1), clWhite);

    // A larger destination keeps its size; the copy lands at the point.
    auto big = White(60, 60);
    _CopyPolygonToPoint(src.get(), pts, 4, big.get(), Point(5, 7));
    EXPECT_EQ(big->Width(), 60);
    EXPECT_EQ(big->Canvas()->Pixels(10, 12), Origin(15, 15));
    EXPECT_EQ(big->Canvas()->Pixels(3, 12), clWhite);
}

TEST(PolygonCopies, ToPolygonCopiesIntoThePolygonsOwnPlace)
{
    auto src = Pattern(30, 30);
    auto dst = White(5, 5);
    // A triangle with its box (10,10)-(30,30); the source rectangle starts at (2,3).
    const TPoint tri[] = {{10, 10}, {30, 10}, {10, 30}};
    _CopyPointToPolygon(src.get(), tri, 3, dst.get(), Point(2, 3));
    EXPECT_EQ(dst->Width(), 30);
    EXPECT_EQ(dst->Height(), 30);
    TCanvas* c = dst->Canvas();
    EXPECT_EQ(c->Pixels(12, 12), Origin(4, 5));
    EXPECT_EQ(c->Pixels(15, 20), Origin(7, 13));
    EXPECT_EQ(c->Pixels(25, 25), clWhite);  // beyond the hypotenuse
    EXPECT_EQ(c->Pixels(5, 5), clWhite);    // outside the box
}

TEST(PolygonCopies, PolygonBitmapSkipsEmptyRuns)
{
    auto src = Pattern(8, 8);
    struct Case {
        const char* name;
        std::vector<TPoint> pts;
        bool copied;
    } cases[] = {
        {"plain square", {{2, 2}, {10, 2}, {10, 10}, {2, 10}}, true},
        {"markers before, between and after", {Br, {2, 2}, {10, 2}, {10, 10}, {2, 10}, Br, Br}, true},
        {"only markers", {Br, Br}, false},
        {"no points", {}, false},
        {"two points", {{2, 2}, {10, 10}}, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto dst = White(20, 20);
        _CopyPolygonBitmap(dst.get(), src.get(), 4, 4, cs.pts.data(), static_cast<int32_t>(cs.pts.size()));
        TCanvas* c = dst->Canvas();
        EXPECT_EQ(c->Pixels(6, 6), cs.copied ? Origin(2, 2) : clWhite);
        EXPECT_EQ(c->Pixels(9, 9), cs.copied ? Origin(5, 5) : clWhite);
        // Source pixels outside the polygon stay out.
        EXPECT_EQ(c->Pixels(10, 10), clWhite);
        EXPECT_EQ(c->Pixels(11, 5), clWhite);
    }
}
