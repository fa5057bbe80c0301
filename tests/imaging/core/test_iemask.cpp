/*
 * Tests the selection mask: polygon filling, setting and reading pixels, the tracked bounding box,
 * the Full flag, 1-bit packing, translation, blending bitmaps through the mask, combining with
 * alpha, resizing and assigning. The helpers read a mask only through its public box fields and
 * GetPixel, so each expectation checks what a caller would see. Every mask is sized with
 * AllocateBits before anything is drawn on it, and each table row gets a fresh mask so no box
 * carries over from an earlier row.
 */
#include "imaging/core/iemask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "platform/gui/Graphics.h"

namespace {

// Inclusive corners of the mask's box, copied out so one expectation checks all four corners and a
// failure prints them.
struct Box {
    int32_t x1, y1, x2, y2;
};

Box BoxOf(const TIEMask& m)
{
    return Box{m.X1, m.Y1, m.X2, m.Y2};
}

bool operator==(const Box& a, const Box& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
}

// Scans every pixel of Width by Height, ignoring the box, so a set pixel left outside the recorded
// box still shows in the count.
int Count(const TIEMask& m)
{
    int n = 0;
    for (int y = 0; y < m.Height; ++y)
        for (int x = 0; x < m.Width; ++x)
            n += m.GetPixel(x, y) != 0;
    return n;
}

// A point whose x is this value ends one outline and starts the next in the list given to
// DrawPolygon; the tables give such points a y of 0.
constexpr int32_t B = TIEMask::PolygonBreak;
// Box an empty mask reports: X1 and Y1 at EmptyBox, X2 and Y2 at 0.
constexpr Box Empty{TIEMask::EmptyBox, TIEMask::EmptyBox, 0, 0};

TEST(Mask, PolygonTable)
{
    struct Row {
        const char* name;
        std::vector<TPoint> points;
        int pixels;
        Box box;
    };
    // The right and bottom edges of an outline are not filled: the 0..10 square covers 10 x 10 =
    // 100 pixels with box 0..9. Overlapping squares count once: 36 + 36 - 9 = 63. The bow tie's
    // two lobes fill half of 20 x 20, which is 200. The tall bar covers columns 2..5 over all 32
    // rows: 4 x 32.
    const Row rows[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100, {0, 0, 9, 9}},
        {"two squares", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {B, 0}, {10, 10}, {14, 10}, {14, 14}, {10, 14}}, 32,
         {0, 0, 13, 13}},
        {"overlapping squares are both kept", {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {B, 0}, {3, 3}, {9, 3}, {9, 9}, {3, 9}},
         63, {0, 0, 8, 8}},
        {"collinear", {{0, 0}, {5, 5}, {10, 10}}, 0, Empty},
        {"empty", {}, 0, Empty},
        // A degenerate or empty run after a real polygon keeps its box.
        {"square then a line", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {B, 0}, {2, 2}, {8, 2}}, 100, {0, 0, 9, 9}},
        {"square then an empty run", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {B, 0}}, 100, {0, 0, 9, 9}},
        // Parts above or below the mask paint no row of it.
        {"taller than the mask", {{2, -20}, {6, -20}, {6, 60}, {2, 60}}, 4 * 32, {2, 0, 5, 31}},
        {"wholly above", {{2, -20}, {6, -20}, {6, -5}, {2, -5}}, 0, Empty},
        // A self-crossing outline: both lobes of the bow tie.
        {"bow tie", {{0, 0}, {20, 20}, {20, 0}, {0, 20}}, 200, {0, 0, 19, 19}},
    };
    for (const Row& r : rows) {
        TIEMask m;
        m.AllocateBits(32, 32, 1);
        m.DrawPolygon(255, r.points.data(), static_cast<int32_t>(r.points.size()));
        EXPECT_EQ(Count(m), r.pixels) << r.name;
        EXPECT_EQ(BoxOf(m), r.box) << r.name;
    }
}

// The one-second limit fails if drawing walks the rows between the far corners rather than only
// the 16 rows of the mask.
TEST(Mask, HugeCoordinatesStayBounded)
{
    // Rows outside the mask are neither walked nor allocated.
    TIEMask m;
    m.AllocateBits(16, 16, 8);
    const TPoint pts[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000},
                          {-2000000000, 2000000000}};
    auto start = std::chrono::steady_clock::now();
    m.DrawPolygon(200, pts, 4);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // All 16 x 16 pixels are inside the huge square, each holding the 8-bit value 200.
    EXPECT_EQ(Count(m), 256);
    EXPECT_EQ(m.GetPixel(15, 15), 200);

    // A slanted edge from far above to far below: below the diagonal only.
    TIEMask d;
    d.AllocateBits(16, 16, 1);
    // The slanted edge spans more than 2^31 in x, so its deltas exceed the int32 range; a point
    // below the diagonal must still test inside and one above it outside.
    const TPoint tri[] = {{-2000000000, -2000000000}, {2000000001, 2000000000}, {-2000000000, 2000000000}};
    d.DrawPolygon(1, tri, 3);
    EXPECT_TRUE(d.IsPointInside(3, 10));
    EXPECT_FALSE(d.IsPointInside(10, 3));
}

TEST(Mask, PixelsBoxAndFull)
{
    TIEMask m;
    m.AllocateBits(10, 4, 8);
    EXPECT_TRUE(m.IsEmpty());
    m.SetPixel(3, 2, 0);  // 0 does not grow the box
    m.SetPixel(10, 0, 255);  // outside: nothing
    m.SetPixel(-1, 0, 255);
    EXPECT_TRUE(m.IsEmpty());
    m.SetPixel(3, 2, 9);
    m.SetPixel(7, 1, 9);
    // Only the two nonzero pixels (3,2) and (7,1) grow the box, giving x 3..7 and y 1..2.
    EXPECT_EQ(BoxOf(m), (Box{3, 1, 7, 2}));
    EXPECT_EQ(m.GetPixel(3, 2), 9);
    // Row 4 lies past the 4-row mask, so it reads as 0.
    EXPECT_EQ(m.GetPixel(3, 4), 0);

    m.Fill(255);
    EXPECT_TRUE(m.Full);
    // Any value below 255 clears Full; SyncFull sets it again only after every pixel is back at
    // 255.
    m.SetPixel(0, 0, 254);
    EXPECT_FALSE(m.Full);
    m.SetPixel(0, 0, 255);
    m.SyncFull();
    EXPECT_TRUE(m.Full);
    m.Empty();
    EXPECT_FALSE(m.Full);
    EXPECT_TRUE(m.IsEmpty());
    m.Negative(255);  // of an empty mask: nothing
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(Count(m), 0);

    // 1-bit: MSB first, the last partial byte tested bit by bit.
    TIEMask b;
    // Eleven 1-bit pixels take two bytes per row, with pixel 0 in the high bit of the first byte.
    b.AllocateBits(11, 2, 1);
    b.DrawHorizontalLine(1, 0, 10, 0);
    b.DrawHorizontalLine(1, -5, 99, 1);
    EXPECT_EQ(b.GetScanLine(0)[0], 0xFF);
    // Pixels 8, 9 and 10 fill the top three bits of the second byte: 0xE0.
    EXPECT_EQ(b.GetScanLine(0)[1], 0xE0);
    b.SyncFull();
    EXPECT_TRUE(b.Full);
    b.SetPixel(10, 1, 0);
    b.SyncFull();
    EXPECT_FALSE(b.Full);
    // SyncRect recomputes the box from the bits; (10,0) is still set, so clearing (10,1) leaves x2
    // at 10.
    b.SyncRect();
    EXPECT_EQ(BoxOf(b), (Box{0, 0, 10, 1}));
    EXPECT_EQ(b.DrawHorizontalLine(1, 0, 3, 2), 0);  // row outside
}

TEST(Mask, TranslateTable)
{
    struct Row {
        const char* name;
        int bits;
        Box box;
        int dx, dy;
        bool cut;
        int wantDx, wantDy;
        Box wantBox;
    };
    const Row rows[] = {
        {"shortened", 8, {2, 3, 4, 4}, -5, 0, false, -2, 0, {0, 3, 2, 4}},
        {"shortened 1-bit", 1, {2, 3, 4, 4}, -5, 0, false, -2, 0, {0, 3, 2, 4}},
        {"cut left", 1, {2, 3, 4, 4}, -3, 0, true, -3, 0, {0, 3, 1, 4}},
        {"cut below, 1-bit", 1, {2, 3, 4, 6}, 0, 4, true, 0, 4, {2, 7, 4, 7}},
        {"cut below, 8-bit", 8, {2, 3, 4, 6}, 0, 4, true, 0, 4, {2, 7, 4, 7}},
        {"moved out entirely", 1, {2, 3, 4, 6}, 20, 0, true, 20, 0, Empty},
    };
    for (const Row& r : rows) {
        TIEMask m;
        m.AllocateBits(12, 8, r.bits);
        for (int y = r.box.y1; y <= r.box.y2; ++y)
            m.DrawHorizontalLine(255, r.box.x1, r.box.x2, y);
        m.SyncRect();
        int dx = r.dx, dy = r.dy;
        // dx and dy are passed by reference and come back as the move actually applied.
        m.TranslateBitmap(dx, dy, r.cut);
        EXPECT_EQ(dx, r.wantDx) << r.name;
        EXPECT_EQ(dy, r.wantDy) << r.name;
        EXPECT_EQ(BoxOf(m), r.wantBox) << r.name;
        // Everything set lies in the new box: nothing stays behind.
        const int expected = m.IsEmpty() ? 0 : (m.X2 - m.X1 + 1) * (m.Y2 - m.Y1 + 1);
        EXPECT_EQ(Count(m), expected) << r.name;
    }
}

TEST(Mask, BlendAndCombine)
{
    TIEBitmap src(2, 1, ie24RGB), dst(2, 1, ie24RGB);
    src.Fill(0xC8C8C8);  // 200
    dst.Fill(0x646464);  // 100
    TIEMask m;
    m.AllocateBits(2, 1, 8);
    m.SetPixel(0, 0, 128);
    m.CopyIEBitmap(&dst, &src, false, false, false);
    // Mask value 128 blends about halfway: 100 + 100 x 128 / 255 ≈ 150.
    EXPECT_EQ(dst.GetPixels_ie24RGB(0, 0), (TRGB{150, 150, 150}));
    EXPECT_EQ(dst.GetPixels_ie24RGB(1, 0), (TRGB{100, 100, 100}));  // unselected

    // The same rules between framework bitmaps.
    TBitmap fs, fd;
    fs.SetPixelFormat(pf24bit);
    fd.SetPixelFormat(pf24bit);
    fs.SetSize(2, 1);
    fd.SetSize(2, 1);
    // Six bytes are the two 24-bit pixels of the single row.
    std::memset(fs.ScanLine(0), 200, 6);
    std::memset(fd.ScanLine(0), 100, 6);
    m.CopyBitmap(&fd, &fs, false, false);
    EXPECT_EQ(static_cast<uint8_t*>(fd.ScanLine(0))[0], 150);
    EXPECT_EQ(static_cast<uint8_t*>(fd.ScanLine(0))[3], 100);

    // Different formats copy nothing.
    TIEBitmap grey(2, 1, ie8g);
    grey.Fill(3);
    m.CopyIEBitmap(&grey, &src, false, false, false);
    EXPECT_EQ(grey.GetPixels_ie8(0, 0), 3);

    TIEBitmap alpha(3, 3, ie8g);
    alpha.Fill(255);
    alpha.SetPixels_ie8(0, 0, 0);
    alpha.SetPixels_ie8(1, 0, 60);
    TIEMask a;
    a.AllocateBits(4, 4, 8);
    a.Fill(255);
    a.SyncRect();
    // The alpha plane is placed at (1,1): its 0 and 60 land on mask pixels (1,1) and (2,1), while
    // (0,0) lies outside it and keeps 255.
    a.CombineWithAlpha(&alpha, 1, 1, true);
    EXPECT_EQ(a.GetPixel(1, 1), 0);
    EXPECT_EQ(a.GetPixel(2, 1), 60);
    EXPECT_EQ(a.GetPixel(0, 0), 255);
    EXPECT_FALSE(a.Full);
}

TEST(Mask, ResizeAndAssign)
{
    TIEMask m;
    m.AllocateBits(10, 10, 1);
    m.SetPixel(9, 9, 1);
    m.SetPixel(1, 0, 1);
    // Narrowing to 5 clips the box to x2 = 4, while y2 stays at 9 even though pixel (9,9) is cut
    // off.
    m.Resize(5, 12);
    EXPECT_EQ(m.Width, 5);
    EXPECT_TRUE(m.IsPointInside(1, 0));  // rows keep their index from the top
    EXPECT_EQ(BoxOf(m), (Box{1, 0, 4, 9}));
    TIEMask c;
    c.Assign(&m);
    EXPECT_EQ(BoxOf(c), BoxOf(m));
    EXPECT_TRUE(c.IsPointInside(1, 0));
    // Five 1-bit pixels round up to a 32-bit row of 4 bytes.
    EXPECT_EQ(c.RowLen, 4);
}

}  // namespace
