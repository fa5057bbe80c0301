// The framework bitmap and its canvas: row layout, colour table, format
// changes, and the pixel rules of lines, rectangles, raster operations,
// regions and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/gui/Graphics.h"
#include "tests/platform/bitmap_pictures.h"

namespace {

// Only black gets its own mark, and 'o' is passed as the fallback mark, so any picture containing
// an 'o' can never match the expected strings below, which hold only '#', '.' and newlines.
std::string Picture(TBitmap& b)
{
    return Picture(b, {{clBlack, '#'}}, 'o');
}

// Every loop over these runs its checks on all eight formats, pfDevice included.
const TPixelFormat AllFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice};

}  // namespace

TEST(TBitmap, RowsAreAlignedTo32BitsAndScanLineZeroIsTheTopRow)
{
    // rowLen is the pixel bytes rounded up to a multiple of 4: for example, 33 one-bit pixels need
    // 5 bytes and give 8, five 24-bit pixels need 15 bytes and give 16, and three 15-bit pixels
    // need 6 bytes and give 8.
    struct Case {
        TPixelFormat f;
        int width, rowLen;
    } cases[] = {{pf1bit, 3, 4},   {pf1bit, 33, 8},  {pf4bit, 9, 8},   {pf8bit, 5, 8},   {pf15bit, 3, 8},
                 {pf16bit, 2, 4},  {pf24bit, 3, 12}, {pf24bit, 5, 16}, {pf32bit, 3, 12}, {pfDevice, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        auto b = WhiteBitmap(c.f, c.width, 4);
        EXPECT_EQ(b->RowLen(), c.rowLen);
        // Consecutive scan lines must lie exactly one padded row apart in memory.
        for (int y = 1; y < 4; y++)
            EXPECT_EQ(static_cast<uint8_t*>(b->ScanLine(y)) - static_cast<uint8_t*>(b->ScanLine(y - 1)), c.rowLen);
        // Clearing the first bytes of row 0 blackens the top-left pixel only.
        std::memset(b->ScanLine(0), 0, 4);
        EXPECT_EQ(b->Canvas()->Pixels(0, 0), clBlack);
        // (0, 3) is the bottom-left pixel; it would have turned black if ScanLine(0) pointed at
        // the last row in memory, as in a bottom-up DIB.
        EXPECT_EQ(b->Canvas()->Pixels(0, 3), clWhite);
        // The height is 4, so row 4 is one past the end and must raise.
        EXPECT_THROW(b->ScanLine(4), Exception);
    }
}

TEST(TBitmap, ColourTableFollowsTheDibRules)
{
    struct Case {
        TPixelFormat f;
        int size;
    } cases[] = {{pf1bit, 2}, {pf4bit, 16}, {pf8bit, 256}, {pf15bit, 0}, {pf24bit, 0}, {pf32bit, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        auto b = WhiteBitmap(c.f, 4, 4);
        EXPECT_EQ(b->ColorTableSize(), c.size);
        TPaletteEntry e[4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {1, 2, 3, 0}};
        // A range that runs past the end is cut at the end.
        int start = c.size > 2 ? c.size - 2 : 0;
        EXPECT_EQ(b->SetPaletteEntries(start, 4, e), c.size == 0 ? 0 : std::min(4, c.size - start));
        TRGBQuad q[4];
        EXPECT_EQ(b->GetDIBColorTable(start, 4, q), c.size == 0 ? 0 : std::min(4, c.size - start));
        if (c.size) {
            // The entry's first three fields come back as red, green and blue, in that order.
            EXPECT_EQ(q[0].rgbRed, 10);
            EXPECT_EQ(q[0].rgbBlue, 30);
            EXPECT_EQ(q[1].rgbGreen, 50);
            // Pixel values are indices into the table.
            b->SetPixelValue(1, 1, static_cast<uint32_t>(start + 1));
            EXPECT_EQ(b->Canvas()->Pixels(1, 1), TColor(40 | 50 << 8 | 60 << 16));
        }
    }
    auto b = WhiteBitmap(pf8bit, 2, 2);
    TRGBQuad q;
    // Index 256 lies past the end of a 256-entry table and -1 lies before its start; each reads
    // nothing.
    EXPECT_EQ(b->GetDIBColorTable(256, 1, &q), 0);
    EXPECT_EQ(b->GetDIBColorTable(-1, 1, &q), 0);
}

// 32 to 24 bits keeps every pixel's three colour bytes, at widths around the
// vector steps and their ends, and leaves each row's padding zero.
TEST(TBitmap, ThirtyTwoToTwentyFourBitsKeepsEveryPixel)
{
    for (int w : {1, 7, 10, 11, 15, 16, 17, 31, 34, 35, 43, 67, 250}) {
        SCOPED_TRACE(w);
        auto b = WhiteBitmap(pf32bit, w, 3);
        // The mask keeps 24 bits, so the expected value holds no fourth byte.
        auto pixel = [](int x, int y) { return uint32_t((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFFu; };
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < w; x++)
                b->SetPixelValue(x, y, pixel(x, y) | 0xAB000000u);
        b->SetPixelFormat(pf24bit);
        for (int y = 0; y < 3; y++) {
            for (int x = 0; x < w; x++)
                ASSERT_EQ(b->GetPixelValue(x, y), pixel(x, y)) << x << "," << y;
            auto* row = static_cast<const uint8_t*>(b->ScanLine(y));
            // Bytes from 3 * w up to RowLen are row padding; at width 1, for example, the row is 4
            // bytes and byte 3 is checked.
            for (int i = 3 * w; i < b->RowLen(); i++)
                EXPECT_EQ(row[i], 0) << i;
        }
    }
}

TEST(TBitmap, FormatChangesKeepColoursAndResizingKeepsContent)
{
    const TColor colours[] = {clBlack, clWhite, clRed, clLime, clBlue, clYellow};
    // Each format is a round trip from 24 bits and back, so the test requires every target, 4-bit
    // included, to hold these six colours exactly.
    for (TPixelFormat to : {pf4bit, pf8bit, pf24bit, pf32bit, pf16bit, pf15bit}) {
        SCOPED_TRACE(to);
        auto b = WhiteBitmap(pf24bit, 6, 2);
        for (int i = 0; i < 6; i++)
            b->Canvas()->SetPixels(i, 0, colours[i]);
        b->SetPixelFormat(to);
        b->SetPixelFormat(pf24bit);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(b->Canvas()->Pixels(i, 0), colours[i]) << i;
    }
    // To one bit: the nearer of black and white.
    auto b = WhiteBitmap(pf24bit, 3, 1);
    // 0x202020 is nearer black and 0xE0E0E0 nearer white; the third pixel stays white.
    b->Canvas()->SetPixels(0, 0, 0x202020);
    b->Canvas()->SetPixels(1, 0, 0xE0E0E0);
    b->SetMonochrome(true);
    EXPECT_EQ(b->PixelFormat(), pf1bit);
    EXPECT_EQ(Picture(*b), "#..\n");

    // Growing keeps the top-left pixels and whitens the new ones.
    auto g = WhiteBitmap(pf1bit, 9, 2);
    // The only black pixel is in the last column of the second row.
    g->Canvas()->SetPixels(8, 1, clBlack);
    // After growing to 11 by 3, the black pixel stays at (8, 1), and the new columns and the new
    // row are white.
    g->SetSize(11, 3);
    EXPECT_EQ(Picture(*g), "...........\n........#..\n...........\n");
    // Narrowing to 8 columns drops column 8 and the black pixel with it, while the height stays 3.
    g->SetWidth(8);
    EXPECT_EQ(Picture(*g), "........\n........\n........\n");
}

// New storage is not cleared by the allocator: whatever a resize or a format
// change does not copy from the old pixels (new pixels, row padding, the
// spare bits of a last byte) must still come out white and zero.
TEST(TBitmap, ResizingAndConvertingDefineEveryByteOfTheRows)
{
    for (TPixelFormat f : AllFormats) {
        SCOPED_TRACE(f);
        auto b = WhiteBitmap(f, 5, 3);
        b->Canvas()->SetPixels(4, 2, clBlack);
        // The three sizes grow both sides, shrink the width while keeping the height, and grow the
        // height alone.
        for (auto [w, h] : {std::pair{7, 4}, std::pair{3, 3}, std::pair{5, 5}}) {
            auto c = WhiteBitmap(f, 5, 3);
            c->Canvas()->SetPixels(4, 2, clBlack);
            c->SetSize(w, h);
            // A fresh bitmap of the target size, drawn the same way, is the reference; the black
            // pixel survives only when the new size still contains (4, 2).
            auto fresh = WhiteBitmap(f, w, h);
            if (w > 4 && h > 2)
                fresh->Canvas()->SetPixels(4, 2, clBlack);
            for (int32_t y = 0; y < h; y++)
                EXPECT_EQ(std::memcmp(c->ScanLine(y), fresh->ScanLine(y), size_t(c->RowLen())), 0) << w << " " << y;
        }
        // A converted bitmap's table may order its colours differently:
        // the pixels keep their colours and the bits after them are zero.
        for (TPixelFormat to : AllFormats) {
            auto c = WhiteBitmap(f, 5, 3);
            c->Canvas()->SetPixels(4, 2, clBlack);
            c->SetPixelFormat(to);
            EXPECT_EQ(Picture(*c), ".....\n.....\n....#\n") << to;
            // For example, at 4 bits five pixels use 20 bits of a 32-bit row, so bits 20 to 31
            // must be zero.
            const int32_t used = 5 * c->BitsPerPixel();
            for (int32_t y = 0; y < 3; y++) {
                const auto* row = static_cast<const uint8_t*>(c->ScanLine(y));
                for (int32_t bit = used; bit < c->RowLen() * 8; bit++)
                    EXPECT_EQ((row[bit / 8] >> (7 - bit % 8)) & 1, 0) << to << " " << y << " " << bit;
            }
        }
    }
}

TEST(TBitmap, OverLargeSizeRaisesAndKeepsTheBitmap)
{
    auto b = WhiteBitmap(pf24bit, 5, 5);
    // The request is too large to allocate; the raise must leave the old 5 by 5 bitmap and its
    // pixels in place.
    EXPECT_THROW(b->SetSize(2000000000, 2000000000), EOutOfMemory);
    EXPECT_EQ(b->Width(), 5);
    EXPECT_EQ(b->Height(), 5);
    EXPECT_EQ(b->Canvas()->Pixels(4, 4), clWhite);
    // A negative width raises the general Exception.
    EXPECT_THROW(b->SetSize(-1, 5), Exception);
}

TEST(TBitmap, AssignCopiesFormatTableAndPixels)
{
    auto a = WhiteBitmap(pf8bit, 3, 2);
    TPaletteEntry e{1, 2, 3, 0};
    // Entry 7 becomes {1, 2, 3}, and the pixel at (2, 1) indexes it, so the copy reads red 1 in
    // the low byte: 0x030201.
    a->SetPaletteEntries(7, 1, &e);
    a->SetPixelValue(2, 1, 7);
    TBitmap b;
    b.Assign(a.get());
    EXPECT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Canvas()->Pixels(2, 1), TColor(0x030201));
    // Assigning a bitmap to itself leaves it as it was.
    b.Assign(&b);
    EXPECT_EQ(b.Width(), 3);
    // Assigning null empties the bitmap.
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
}

// The drawing rules, the same on every pixel format.
TEST(TCanvas, DrawingRules)
{
    struct Case {
        const char* name;
        std::function<void(TCanvas&)> draw;
        const char* picture;
    } cases[] = {
        {"line leaves out its end point",
         [](TCanvas& c) {
             c.MoveTo(1, 1);
             // LineTo(5, 1) covers columns 1 to 4, and the diagonal from (0, 3) covers (0, 3), (1,
             // 4) and (2, 5).
             c.LineTo(5, 1);
             c.MoveTo(0, 3);
             c.LineTo(3, 6);
         },
         "......\n.####.\n......\n#.....\n.#....\n..#...\n"},
        {"rectangle leaves out right and bottom edges",
         [](TCanvas& c) {
             c.Brush.Color = clBlack;
             // Rectangle(1, 1, 5, 4) covers columns 1 to 4 and rows 1 to 3.
             c.Rectangle(1, 1, 5, 4);
         },
         "......\n.####.\n.####.\n.####.\n......\n......\n"},
        {"rectangle frame with a clear brush",
         [](TCanvas& c) {
             c.Brush.Style = bsClear;
             // With a clear brush the inside is left untouched, and only the frame on columns 0 to
             // 3 and rows 0 to 3 is drawn.
             c.Rectangle(0, 0, 4, 4);
         },
         "####..\n#..#..\n#..#..\n####..\n......\n......\n"},
        {"fill rect leaves out right and bottom edges",
         [](TCanvas& c) {
             c.Brush.Color = clBlack;
             // FillRect(2, 2, 4, 5) covers columns 2 and 3 and rows 2 to 4.
             c.FillRect(Rect(2, 2, 4, 5));
         },
         "......\n......\n..##..\n..##..\n..##..\n......\n"},
        {"rectangle without a pen stops one short",
         [](TCanvas& c) {
             c.Pen.Style = psClear;
             c.Brush.Color = clBlack;
             // Without a pen the fill stops one short on both the right and the bottom edges:
             // columns 0 to 2 and rows 0 to 1.
             c.Rectangle(0, 0, 4, 3);
         },
         "###...\n###...\n......\n......\n......\n......\n"},
        {"xor pen inverts and twice restores",
         [](TCanvas& c) {
             c.Pen.Mode = pmXor;
             // White xor white gives black: row 0, drawn once, turns black, and row 1, drawn
             // twice, returns to white.
             c.Pen.Color = clWhite;
             c.MoveTo(0, 0);
             c.LineTo(6, 0);
             c.MoveTo(0, 1);
             c.LineTo(6, 1);
             c.MoveTo(0, 1);
             c.LineTo(6, 1);
         },
         "######\n......\n......\n......\n......\n......\n"},
        {"not pen inverts whatever its colour",
         [](TCanvas& c) {
             c.Pen.Mode = pmNot;
             c.Pen.Color = clWhite;
             c.MoveTo(0, 2);
             // The inverted row 2 turns black, and the later line over the black fill on row 4
             // turns columns 0 and 1 back to white.
             c.LineTo(3, 2);
             c.Brush.Color = clBlack;
             c.FillRect(Rect(0, 4, 6, 5));
             c.MoveTo(0, 4);
             c.LineTo(2, 4);
         },
         "......\n......\n###...\n......\n..####\n......\n"},
        {"not-xor pen with black inverts",
         [](TCanvas& c) {
             c.Pen.Mode = pmNotXor;
             // Not-xor gives the inverse of pen xor destination, so black over white gives black
             // on column 5, rows 0 to 2.
             c.Pen.Color = clBlack;
             c.MoveTo(5, 0);
             c.LineTo(5, 3);
         },
         ".....#\n.....#\n.....#\n......\n......\n......\n"},
        {"xor rectangle over a filled one",
         [](TCanvas& c) {
             c.Brush.Color = clBlack;
             c.FillRect(Rect(0, 0, 3, 6));
             c.Pen.Mode = pmXor;
             c.Pen.Color = clWhite;
             c.Brush.Color = clWhite;
             // Columns 1 to 4 and rows 1 to 4 are each inverted exactly once: black columns 1 and
             // 2 turn white and white columns 3 and 4 turn black. Row 1, the frame's top edge,
             // shows that the pen edge and the brush fill never both touch a pixel, since a second
             // xor would restore it.
             c.Rectangle(1, 1, 5, 5);
         },
         "###...\n#..##.\n#..##.\n#..##.\n#..##.\n###...\n"},
        {"polyline leaves out the last point only",
         [](TCanvas& c) {
             TPoint p[] = {{0, 0}, {3, 0}, {3, 3}};
             // The middle point (3, 0) is drawn; only the final point (3, 3) is left out.
             c.Polyline(p, 3);
         },
         "####..\n...#..\n...#..\n......\n......\n......\n"},
    };
    for (const Case& cs : cases) {
        for (TPixelFormat f : AllFormats) {
            SCOPED_TRACE(std::string(cs.name) + " format " + std::to_string(f));
            auto b = WhiteBitmap(f, 6, 6);
            cs.draw(*b->Canvas());
            EXPECT_EQ(Picture(*b), cs.picture);
        }
    }
}

TEST(TCanvas, LinesWithFarEndsAreClippedNotWalked)
{
    auto b = WhiteBitmap(pf24bit, 5, 3);
    // The spans reach about 4e9 pixels; the picture shows full row 1 and full column 2, with
    // nothing else drawn.
    b->Canvas()->MoveTo(-2000000000, 1);
    b->Canvas()->LineTo(2000000000, 1);
    b->Canvas()->MoveTo(2, -1000000000);
    b->Canvas()->LineTo(2, 1000000000);
    EXPECT_EQ(Picture(*b), "..#..\n#####\n..#..\n");
}

TEST(TCanvas, PentagramRegionsFollowTheFillRule)
{
    // A five-pointed star drawn in one stroke crosses itself: even-odd leaves
    // the centre pentagon out, winding keeps it.
    const TPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    for (TPolyFillMode mode : {ALTERNATE, WINDING}) {
        SCOPED_TRACE(mode);
        auto b = WhiteBitmap(pf24bit, 100, 100);
        // A self-crossing outline gives a complex region under either fill rule.
        TRegion rgn = CreatePolygonRgn(star, 5, mode);
        EXPECT_EQ(rgn.Kind(), COMPLEXREGION);
        SelectClipRgn(b->Canvas(), &rgn);
        b->Canvas()->Brush.Color = clBlack;
        b->Canvas()->FillRect(Rect(0, 0, 100, 100));
        // Null removes the clip again, so the checks below see the whole bitmap.
        SelectClipRgn(b->Canvas(), nullptr);
        // (50, 50) lies in the centre pentagon, where crossings cover the point twice.
        EXPECT_EQ(b->Canvas()->Pixels(50, 50), mode == WINDING ? clBlack : clWhite);
        EXPECT_EQ(b->Canvas()->Pixels(50, 10), clBlack);  // a point of the star
        // (5, 5) is a bitmap corner outside the star.
        EXPECT_EQ(b->Canvas()->Pixels(5, 5), clWhite);
        // The same rule fills a polygon.
        auto p = WhiteBitmap(pf8bit, 100, 100);
        p->Canvas()->PolyFillMode = mode;
        // With a clear pen, only the fill decides the pixels, as the region did.
        p->Canvas()->Pen.Style = psClear;
        p->Canvas()->Brush.Color = clBlack;
        p->Canvas()->Polygon(star, 5);
        EXPECT_EQ(p->Canvas()->Pixels(50, 50), mode == WINDING ? clBlack : clWhite);
        EXPECT_EQ(p->Canvas()->Pixels(50, 10), clBlack);
    }
}

TEST(TRegion, RectanglesPolygonsAndCombinations)
{
    TPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    TRegion sq = CreatePolygonRgn(square, 4, ALTERNATE);
    // The square covers x and y from 0 to 9, so its area is 100, with the right and bottom edges
    // left out.
    EXPECT_EQ(sq.Area(), 100);
    EXPECT_EQ(sq.Bounds(), Rect(0, 0, 10, 10));
    EXPECT_EQ(sq.Kind(), SIMPLEREGION);
    TPoint line[] = {{0, 0}, {5, 5}, {10, 10}};
    // Collinear points enclose no area.
    EXPECT_TRUE(CreatePolygonRgn(line, 3, ALTERNATE).IsEmpty());
    // Two points of the square form no area either.
    EXPECT_TRUE(CreatePolygonRgn(square, 2, ALTERNATE).IsEmpty());
    // A triangle: pixel centres inside only.
    TPoint tri[] = {{0, 0}, {4, 0}, {0, 4}};
    TRegion t = CreatePolygonRgn(tri, 3, WINDING);
    // Pixel (x, y) counts when its centre (x + 0.5, y + 0.5) lies strictly inside x + y < 4. This
    // gives 3 pixels in row 0, 2 in row 1 and 1 in row 2. Pixel (3, 0) has its centre on the edge
    // and is left out.
    EXPECT_EQ(t.Area(), 3 + 2 + 1);

    // a and b are 4 by 4 squares, each of area 16, that overlap on a 2 by 2 square of area 4.
    TRegion a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), r;
    struct Case {
        TRegionCombine mode;
        int64_t area;
        TRegionKind kind;
    } cases[] = {{RGN_AND, 4, SIMPLEREGION},
                 {RGN_OR, 28, COMPLEXREGION},
                 {RGN_XOR, 24, COMPLEXREGION},
                 {RGN_DIFF, 12, COMPLEXREGION},
                 {RGN_COPY, 16, SIMPLEREGION}};
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.kind) << c.mode;
        EXPECT_EQ(r.Area(), c.area) << c.mode;
    }
    // Squares that do not touch give an empty intersection.
    EXPECT_EQ(CombineRgn(r, a, CreateRectRgn(10, 10, 12, 12), RGN_AND), NULLREGION);
    EXPECT_TRUE(PtInRegion(a, 3, 3));
    // x = 4 is the right edge of a, which is left out.
    EXPECT_FALSE(PtInRegion(a, 4, 3));
    // Far-away corners stay bounded.
    TPoint wild[] = {{0, -2000000000}, {2000000000, 2000000000}, {-2000000000, 2000000000}};
    EXPECT_FALSE(CreatePolygonRgn(wild, 3, ALTERNATE).IsEmpty());
}

TEST(TCanvas, CopiesStretchMirrorAndCombine)
{
    auto src = WhiteBitmap(pf24bit, 2, 2);
    src->Canvas()->SetPixels(0, 0, clRed);
    src->Canvas()->SetPixels(1, 1, clBlue);

    auto d = WhiteBitmap(pf24bit, 4, 4);
    // Doubling maps each source pixel to a 2 by 2 block: red covers (0..1, 0..1) and blue covers
    // (2..3, 2..3).
    d->Canvas()->CopyRect(Rect(0, 0, 4, 4), src->Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(d->Canvas()->Pixels(1, 1), clRed);
    EXPECT_EQ(d->Canvas()->Pixels(2, 1), clWhite);
    EXPECT_EQ(d->Canvas()->Pixels(3, 3), clBlue);

    // A negative destination width mirrors.
    auto m = WhiteBitmap(pf24bit, 2, 2);
    // Width -2 from x = 1 covers columns 1 and then 0, so the source's left column lands on the
    // right.
    StretchBlt(m->Canvas(), 1, 0, -2, 2, src->Canvas(), 0, 0, 2, 2, cmSrcCopy);
    EXPECT_EQ(m->Canvas()->Pixels(1, 0), clRed);
    EXPECT_EQ(m->Canvas()->Pixels(0, 1), clBlue);

    // Source invert twice restores; source pixels outside the source are not copied.
    auto x = WhiteBitmap(pf8bit, 3, 2);
    x->Canvas()->CopyMode = cmSrcInvert;
    x->Canvas()->Draw(0, 0, src.get());
    // Each Draw inverts through xor, so the second Draw undoes the first; column 2 lies past the
    // 2-wide source and is never touched.
    x->Canvas()->Draw(0, 0, src.get());
    EXPECT_EQ(Picture(*x), "...\n...\n");
    x->Canvas()->CopyMode = cmSrcCopy;
    // The 3-wide source starts at x = -1, so destination column 0 maps outside the source and
    // keeps its white, while column 1 gets source column 0.
    x->Canvas()->CopyRect(Rect(0, 0, 3, 2), src->Canvas(), Rect(-1, 0, 2, 2));
    EXPECT_EQ(x->Canvas()->Pixels(0, 0), clWhite);
    EXPECT_EQ(x->Canvas()->Pixels(1, 0), clRed);

    // Overlapping copy within one bitmap.
    auto o = WhiteBitmap(pf24bit, 4, 1);
    o->Canvas()->SetPixels(0, 0, clBlack);
    o->Canvas()->SetPixels(1, 0, clRed);
    // A one-pixel shift to the right within one bitmap must read the source before overwriting it;
    // otherwise black would smear across every column.
    o->Canvas()->CopyRect(Rect(1, 0, 4, 1), o->Canvas(), Rect(0, 0, 3, 1));
    EXPECT_EQ(o->Canvas()->Pixels(1, 0), clBlack);
    EXPECT_EQ(o->Canvas()->Pixels(2, 0), clRed);

    // Halftone shrinking averages.
    auto h = WhiteBitmap(pf24bit, 1, 1);
    auto bw = WhiteBitmap(pf24bit, 2, 1);
    bw->Canvas()->SetPixels(0, 0, clBlack);
    h->Canvas()->StretchMode = HALFTONE;
    h->Canvas()->StretchDraw(Rect(0, 0, 1, 1), bw.get());
    // Black 0 and white 255 average to 127.5, read as 0x7F in each channel.
    EXPECT_EQ(h->Canvas()->Pixels(0, 0), TColor(0x7F7F7F));
}

TEST(TCanvas, ClipRegionLimitsEveryKindOfDrawing)
{
    auto b = WhiteBitmap(pf24bit, 6, 3);
    TRegion clip = CreateRectRgn(2, 0, 4, 3);
    SelectClipRgn(b->Canvas(), &clip);
    // The clip's bounds come back as the clip rectangle.
    EXPECT_EQ(b->Canvas()->ClipRect(), Rect(2, 0, 4, 3));
    b->Canvas()->MoveTo(0, 0);
    b->Canvas()->LineTo(6, 0);
    b->Canvas()->SetPixels(0, 1, clBlack);
    b->Canvas()->SetPixels(2, 1, clBlack);
    auto src = WhiteBitmap(pf24bit, 6, 1);
    src->Canvas()->Brush.Color = clBlack;
    src->Canvas()->FillRect(Rect(0, 0, 6, 1));
    // The line, both pixels and the full-width copy land only in columns 2 and 3.
    b->Canvas()->Draw(0, 2, src.get());
    EXPECT_EQ(Picture(*b), "..##..\n..#...\n..##..\n");
}

TEST(TCanvas, EllipseAndText)
{
    auto b = WhiteBitmap(pf24bit, 40, 24);
    TCanvas& c = *b->Canvas();
    c.Brush.Color = clRed;
    c.Ellipse(0, 0, 30, 20);
    EXPECT_EQ(c.Pixels(15, 10), clRed);
    // The corner of the bounding box lies outside the ellipse.
    EXPECT_EQ(c.Pixels(0, 0), clWhite);
    EXPECT_EQ(c.Pixels(0, 10), clBlack);  // the outline's leftmost pixel
    // The right extreme may fall on row 9 or row 10, so either row is accepted.
    EXPECT_TRUE(c.Pixels(29, 9) == clBlack || c.Pixels(29, 10) == clBlack);
    // The right and bottom edges of the rectangle stay outside.
    for (int y = 0; y < 24; y++)
        EXPECT_EQ(c.Pixels(30, y), clWhite) << y;
    for (int x = 0; x < 40; x++)
        EXPECT_EQ(c.Pixels(x, 20), clWhite) << x;

    auto t = WhiteBitmap(pf24bit, 100, 30);
    TCanvas& tc = *t->Canvas();
    // Setting the size in points stores Height as a negative pixel count; the size still reads
    // back as 12.
    tc.Font.SetSize(12);
    EXPECT_EQ(tc.Font.Height, -16);
    EXPECT_EQ(tc.Font.Size(), 12);
    TSize ext = tc.TextExtent("Hello");
    EXPECT_GT(ext.cx, 10);
    EXPECT_GT(ext.cy, 8);
    // A clear brush leaves the background white, so only the glyphs darken pixels.
    tc.Brush.Style = bsClear;
    tc.TextOut(2, 2, "Hello");
    int dark = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 100; x++) {
            // The low byte of TColor is red, and red below 128 counts as ink.
            bool ink = (tc.Pixels(x, y) & 0xFF) < 128;
            dark += ink;
            if (ink) {
                EXPECT_GE(x, 2);
                // Ink must stay between the text origin and its measured extent, with one pixel of
                // slack on the right.
                EXPECT_LT(x, 2 + ext.cx + 1);
            }
        }
    EXPECT_GT(dark, 20);
    // TextOut leaves the pen position at the end of the text.
    EXPECT_EQ(tc.PenPos().X, 2 + ext.cx);
}

TEST(TCanvas, ExtremeCoordinatesAreSafe)
{
    // Spans between these limits overflow int32, so each call below must neither crash nor write
    // outside the 8 by 8 bitmap.
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    for (TPenMode mode : {pmCopy, pmXor}) {
        auto b = WhiteBitmap(pf8bit, 8, 8);
        TCanvas& c = *b->Canvas();
        c.Pen.Mode = mode;
        c.Rectangle(lo, lo, hi, hi);
        c.FillRect(Rect(lo, lo, hi, hi));
        c.FrameRect(Rect(lo, lo, hi, hi));
        c.Ellipse(lo, lo, hi, hi);
        c.Ellipse(-1000000000, -1000000000, 1000000000, 1000000000);
        c.TextOut(hi - 1, hi - 1, "x");
        c.TextOut(lo, lo, "x");
        TPoint poly[] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
        c.Polygon(poly, 4);
        c.Pen.Width = 3;
        c.MoveTo(lo, lo);
        c.LineTo(hi, hi);
        c.Rectangle(lo, lo, hi, hi);
        c.CopyRect(Rect(lo, lo, hi, hi), c.Bitmap()->Canvas(), Rect(lo, lo, hi, hi));
        // The destination width and height are INT32_MIN, which mirrors the copy.
        StretchBlt(&c, hi, hi, lo, lo, &c, lo, lo, hi, hi, cmSrcInvert);
        c.SetPixels(hi, lo, clBlack);
        // Reading a pixel outside the bitmap gives -1.
        EXPECT_EQ(c.Pixels(lo, hi), -1);
        TRegion r = CreateRectRgn(lo, lo, hi, hi);
        // The offset pushes the region's coordinates past the int32 range.
        r.Offset(hi, hi);
        SelectClipRgn(&c, &r);
        c.FillRect(Rect(0, 0, 8, 8));
    }
}

TEST(StretchDIBits, SourceRectanglesCountFromTheBottomOfABottomUpDib)
{
    // 3 x 2, 24 bits, bottom-up: bottom row red, lime, blue; top row black, black, white.
    const uint8_t bits[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,  // bottom row, 3 padding bytes
                            0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0};
    TBitmapInfoHeader h;
    h.biWidth = 3;
    h.biHeight = 2;
    h.biBitCount = 24;
    struct Case {
        int xs, ys, ws, hs;
        const char* picture;
    } cases[] = {
        {1, 0, 2, 1, "gb.\n...\n"},   // bottom row, columns 1 and 2
        {0, 1, 3, 1, "##W\n...\n"},   // the top row
        {2, 0, 2, 1, "b..\n...\n"},   // half outside: only what exists is drawn
        {0, 0, 3, 2, "##W\nrgb\n"},   // everything
        {5, 0, 1, 1, "...\n...\n"},   // all outside
    };
    for (const Case& c : cases) {
        auto b = WhiteBitmap(pf24bit, 3, 2);
        // Aqua marks untouched pixels, since white is a colour the DIB itself draws.
        b->Canvas()->Brush.Color = clAqua;  // white marks untouched pixels below
        b->Canvas()->FillRect(Rect(0, 0, 3, 2));
        // The destination size equals the source size, so nothing is stretched.
        StretchDIBits(b->Canvas(), 0, 0, c.ws, c.hs, c.xs, c.ys, c.ws, c.hs, bits, &h, DIB_RGB_COLORS, cmSrcCopy);
        EXPECT_EQ(Picture(*b, {{clAqua, '.'}, {clRed, 'r'}, {clLime, 'g'}, {clBlue, 'b'}, {clBlack, '#'}, {clWhite, 'W'}}, '?'),
                  c.picture)
            << c.xs << "," << c.ys;
    }
    h.biCompression = 1;  // run-length coded: not drawn
    auto b = WhiteBitmap(pf24bit, 3, 2);
    // Zero means nothing was drawn.
    EXPECT_EQ(StretchDIBits(b->Canvas(), 0, 0, 3, 2, 0, 0, 3, 2, bits, &h, DIB_RGB_COLORS, cmSrcCopy), 0);
}
