/*
 * Table-driven tests of free helpers: row lengths and pixel-format mappings, bit and colour
 * counts, snapping a polygon point to a line, rectangle tests, point distances, floor and powers,
 * and byte and bit reversal. Each table row holds inputs and the expected result, and a failure
 * message prints the inputs.
 */
#include "imaging/core/ieutils_geom.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(GeomPixelFormats, RowLengths)
{
    struct Row {
        int32_t width, bits, align, len;
    };
    // A row length is width x bits rounded up to the alignment, in bytes: 3 x 24 = 72 bits gives
    // 12 bytes at 32-bit alignment and 9 at 8-bit, and 9 x 8 at 16-bit alignment gives 10.
    // Alignments of 4, 0 and -8 give 0.
    const Row rows[] = {
        {1, 1, 32, 4},   {3, 24, 32, 12}, {3, 24, 8, 9}, {5, 1, 16, 2},   {0, 24, 32, 0},
        {17, 1, 8, 3},   {9, 8, 16, 10},  {3, 24, 4, 0}, {3, 24, 0, 0},   {3, 24, -8, 0},
        {100, 32, 32, 400},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IEBitmapRowLen(r.width, r.bits, r.align), r.len) << r.width << "," << r.bits << "," << r.align;
    // The 32-bit product wraps; 32-bit alignment treats it as unsigned.
    EXPECT_EQ(IEBitmapRowLen(0x40000000, 4, 32), 0);
    EXPECT_EQ(IEBitmapRowLen(-1, 1, 32), 0);

    // Indexed by the format's enum value over pfDevice..pfCustom; the device and custom formats
    // have no bit count.
    const int32_t bits[] = {0, 1, 4, 8, 15, 16, 24, 32, 0};
    for (int f = pfDevice; f <= pfCustom; ++f) {
        auto pf = static_cast<TPixelFormat>(f);
        EXPECT_EQ(_Pixelformat2BitCount(pf), bits[f]) << f;
        EXPECT_EQ(_PixelFormat2RowLen(3, pf), IEBitmapRowLen(3, bits[f], 32)) << f;
        // Only formats with a nonzero bit count must map back from that count; other counts, such
        // as 2 or 0, give pfCustom.
        if (bits[f]) {
            EXPECT_EQ(_Bitcount2Pixelformat(bits[f]), pf);
        }
    }
    EXPECT_EQ(_Bitcount2Pixelformat(2), pfCustom);
    EXPECT_EQ(_Bitcount2Pixelformat(0), pfCustom);
    EXPECT_EQ(IEVCLPixelFormat2VivezUzPixelFormat(pf1bit), ie1g);
    EXPECT_EQ(IEVCLPixelFormat2VivezUzPixelFormat(pf4bit), ie8p);
    EXPECT_EQ(IEVCLPixelFormat2VivezUzPixelFormat(pf8bit), ie8p);
    EXPECT_EQ(IEVCLPixelFormat2VivezUzPixelFormat(pf15bit), ie24RGB);
    EXPECT_EQ(IEVCLPixelFormat2VivezUzPixelFormat(pfDevice), ie24RGB);
}

TEST(GeomPixelFormats, BitCountsAndColourCounts)
{
    // _GetBitCount counts set bits: 0x07E0 has six, 0xC0000000 has two.
    const std::pair<uint32_t, int32_t> masks[] = {{0x07E0, 6},     {0x001F, 5},  {0xF800, 5},
                                                  {0xFF00FF00, 8}, {0, 0},       {0x80000000, 1},
                                                  {0xFFFFFFFF, 32}, {0xC0000000, 2}};
    for (auto [mask, n] : masks)
        EXPECT_EQ(_GetBitCount(mask), n) << std::hex << mask;

    // Bits needed to index c colours: 16 needs 4, 17 needs 5, a single colour needs 0, and 0 or
    // negative counts give -1.
    const std::pair<int32_t, int32_t> cols[] = {{0, -1}, {-5, -1}, {1, 0}, {2, 1}, {16, 4}, {17, 5},
                                                {256, 8}, {257, 9}, {0x7FFFFFFF, 31}};
    for (auto [c, b] : cols)
        EXPECT_EQ(_NColToBitsPixel(c), b) << c;

    // 2 to the power bits x samples: 8 x 3 gives 2^24; zero or negative samples give 1.
    EXPECT_EQ(_GetNumCol(8, 3), 1 << 24);
    EXPECT_EQ(_GetNumCol(1, 1), 2);
    EXPECT_EQ(_GetNumCol(8, 0), 1);
    EXPECT_EQ(_GetNumCol(8, -3), 1);
    EXPECT_EQ(_GetNumCol(8, 4), 0);  // 2^32 wraps
    EXPECT_EQ(_GetNumCol(0, 0x7FFFFFFF), 1);
    EXPECT_EQ(_GetNumCol(1, 0x7FFFFFFF), 0);  // a hostile sample count ends at once
}

TEST(Geom, CastPolySelSnapsToLines)
{
    struct Row {
        int32_t x, y, ex, ey;
    };
    // Points snap to the horizontal, vertical or 45° diagonal through (100,100). (140,120) is 40
    // right and 20 down, and the smaller offset grows to give (140,140); (60,80) is 40 left and 20
    // up, and the larger offset shrinks to give (80,80).
    const Row rows[] = {
        {140, 100, 140, 100},  // on the horizontal: no change
        {105, 160, 100, 160},  // vertical
        {140, 120, 140, 140},  // below right: the smaller distance grows
        {60, 80, 80, 80},      // above left: the larger distance shrinks
        {60, 120, 60, 140},    // below left
        {80, 140, 60, 140},    // below left, taller than wide
        {140, 80, 140, 60},    // above right
        {120, 60, 140, 60},    // above right, taller than wide
        {100, 130, 100, 130},  // on the vertical below
        {200, 120, 200, 100},  // horizontal
    };
    for (const Row& r : rows) {
        int32_t x = r.x, y = r.y;
        _CastPolySelCC(100, 100, x, y);
        EXPECT_EQ(x, r.ex) << r.x << "," << r.y;
        EXPECT_EQ(y, r.ey) << r.x << "," << r.y;
    }
}

TEST(Geom, RectangleTests)
{
    // The first rectangle may have its corners in either order, but the second must be ordered.
    EXPECT_TRUE(_RectXRect(10, 10, 0, 0, 10, 10, 20, 20));   // touching corner, A reversed
    EXPECT_FALSE(_RectXRect(0, 0, 10, 10, 20, 20, 10, 10));  // B not ordered
    EXPECT_FALSE(_RectXRect(0, 0, 10, 10, 11, 0, 20, 10));
    EXPECT_TRUE(_RectXRect(0, 0, 10, 10, -5, -5, 20, 20));

    struct Row {
        int32_t bx1, by1, bx2, by2, r;
    };
    // By the table, 2 means B lies within A (equal counts); 1 means B overlaps A with some corner
    // of B inside; 0 holds when no corner of B is inside A, even when B covers A or crosses it.
    const Row rows[] = {{2, 2, 8, 8, 2}, {5, 5, 20, 20, 1}, {-5, -5, 20, 20, 0}, {0, 0, 10, 10, 2},
                        {-5, 2, 20, 8, 0}, {20, 20, 30, 30, 0}, {2, -5, 8, 5, 1}};
    for (const Row& r : rows)
        EXPECT_EQ(_RectPRect(0, 0, 10, 10, r.bx1, r.by1, r.bx2, r.by2), r.r)
            << r.bx1 << "," << r.by1 << "," << r.bx2 << "," << r.by2;

    // _InRect includes the edges and needs ordered corners; _InRectO also accepts reversed ones.
    EXPECT_TRUE(_InRect(10, 10, 0, 0, 10, 10));
    EXPECT_TRUE(_InRect(0, 0, 0, 0, 10, 10));
    EXPECT_FALSE(_InRect(11, 5, 0, 0, 10, 10));
    EXPECT_FALSE(_InRect(5, 5, 10, 10, 0, 0));
    EXPECT_TRUE(_InRectO(5, 5, 10, 10, 0, 0));
    EXPECT_FALSE(_InRectO(5, -1, 10, 10, 0, 0));
}

TEST(Geom, Distances)
{
    EXPECT_DOUBLE_EQ(_DistPoint2Point(0, 0, 3, 4), 5);
    EXPECT_DOUBLE_EQ(_DistPoint2Line(5, 7, 0, 0, 10, 0), 7);
    // _DistPoint2Line measures to the infinite line: (0,10) from y = x is 10 / √2 = √50.
    EXPECT_DOUBLE_EQ(_DistPoint2Line(0, 10, 0, 0, 10, 10), std::sqrt(50.0));
    EXPECT_DOUBLE_EQ(_DistPoint2Line(3, 4, 0, 0, 0, 0), 5);  // coinciding points: to the point

    struct Row {
        int32_t x, y, x1, y1, x2, y2;
        double d;
    };
    // Beside the segment the perpendicular distance is used, and before or past it the nearest
    // end: (23,4) is 5 from (20,0). The table expects 1000000 for points far along the line past
    // either end, yet 60000 for a point that far beside the segment.
    const Row rows[] = {
        {0, 0, 10, 0, 20, 0, 10},              // before the start
        {15, 5, 10, 0, 20, 0, 5},              // beside the middle
        {23, 4, 10, 0, 20, 0, 5},              // beyond the end
        {100000, 0, 0, 0, 10, 0, 1000000},     // far beyond the end
        {-100000, 0, 0, 0, 10, 0, 1000000},    // far before the start
        {3, 4, 0, 0, 0, 0, 5},                 // a one-point segment
        {5, 60000, 0, 0, 10, 0, 60000},        // far but beside: a true distance
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(_DistPoint2Seg(r.x, r.y, r.x1, r.y1, r.x2, r.y2), r.d) << r.x << "," << r.y;
}

TEST(Geom, DistanceToPolylineMapsPointsIntoTheView)
{
    const TPoint pts[] = {{10, 10}, {20, 10}, {20, 30}};
    // Zoom 2 around origin (10, 10), shifted by (5, 5): view points (5,5), (25,5), (25,45).
    EXPECT_DOUBLE_EQ(_DistPoint2Polyline(15, 8, pts, 3, 10, 10, 5, 5, 2, 2), 3);
    // Each point maps to (p - origin) x zoom + shift; (30,40) is 5 from the mapped segment
    // (25,5)-(25,45).
    EXPECT_DOUBLE_EQ(_DistPoint2Polyline(30, 40, pts, 3, 10, 10, 5, 5, 2, 2), 5);
    // One point or none forms no segment, and the result is 1000000.
    EXPECT_DOUBLE_EQ(_DistPoint2Polyline(0, 0, pts, 1, 0, 0, 0, 0, 1, 1), 1000000);
    EXPECT_DOUBLE_EQ(_DistPoint2Polyline(0, 0, nullptr, 0, 0, 0, 0, 0, 1, 1), 1000000);
    // Mapping rounds halves to even: 0.5 -> 0, 1.5 -> 2.
    const TPoint half[] = {{1, 0}, {1, 10}};
    // 1 x 0.5 = 0.5 rounds to 0, putting the line on x 0; 3 x 0.5 = 1.5 rounds to 2.
    EXPECT_DOUBLE_EQ(_DistPoint2Polyline(0, 5, half, 2, 0, 0, 0, 0, 0.5, 1), 0);
    const TPoint half3[] = {{3, 0}, {3, 10}};
    EXPECT_DOUBLE_EQ(_DistPoint2Polyline(0, 5, half3, 2, 0, 0, 0, 0, 0.5, 1), 2);
}

TEST(GeomArithmetic, FloorAndPowers)
{
    // IEFloor rounds toward minus infinity and saturates at the int32 limits.
    const std::pair<double, int32_t> floors[] = {{-0.5, -1}, {2.0, 2}, {2.9, 2}, {-2.0, -2}, {-2.1, -3},
                                                 {0.0, 0},   {1e20, std::numeric_limits<int32_t>::max()},
                                                 {-1e20, std::numeric_limits<int32_t>::min()}};
    for (auto [x, f] : floors)
        EXPECT_EQ(IEFloor(x), f) << x;

    struct Row {
        double base, exp, p, p2;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The two power functions differ only at base 0 with a negative exponent: IEPower gives
    // infinity and IEPower2 gives 0.
    const Row rows[] = {
        {2, -2, 0.25, 0.25}, {0, 0, 1, 1}, {2, 10, 1024, 1024}, {-2, 3, -8, -8}, {0, 3, 0, 0},
        {0, -1, inf, 0},     {3, 1, 3, 3}, {2, -1, 0.5, 0.5},   {4, 0.5, 2, 2},  {0, 3e9, 0, 0},
        {0, -3e9, inf, 0},   {2, -3, 0.125, 0.125},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(IEPower(r.base, r.exp), r.p) << r.base << "^" << r.exp;
        EXPECT_DOUBLE_EQ(IEPower2(r.base, r.exp), r.p2) << r.base << "^" << r.exp;
    }
    EXPECT_TRUE(std::isnan(IEPower(-2, 0.5)));
}

TEST(GeomArithmetic, ByteAndBitSwaps)
{
    EXPECT_EQ(IESwapWord(0x1234), 0x3412);
    EXPECT_EQ(IESwapDWord(0x12345678u), 0x78563412u);

    // ReverseBitsB mirrors a byte's bits: 0x06 (00000110) becomes 0x60 (01100000), and 0xA5 is its
    // own mirror.
    const std::pair<uint8_t, uint8_t> bytes[] = {{1, 128}, {0x80, 0x01}, {0x0F, 0xF0}, {0xA5, 0xA5}, {0x06, 0x60},
                                                 {0, 0}};
    for (auto [in, out] : bytes) {
        uint8_t b = in;
        ReverseBitsB(b);
        EXPECT_EQ(b, out) << int(in);
    }
    const std::pair<uint32_t, uint32_t> words[] = {{1, 0x80000000u}, {0x80000000u, 1}, {0x12345678u, 0x1E6A2C48u},
                                                   {0xFFFF0000u, 0x0000FFFFu}};
    for (auto [in, out] : words) {
        uint32_t d = in;
        ReverseBits(d);
        EXPECT_EQ(d, out) << std::hex << in;
    }
}

}  // namespace
