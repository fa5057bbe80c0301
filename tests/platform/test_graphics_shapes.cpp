// The canvas's shapes over many sizes, pen widths and modes: the pixels are
// checked against checksums of the pixels the canvas drew before its fast
// paths existed, and the fast paths (24-bit copy without a clip) against the
// general one (the same drawing under a clip region that covers everything).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/GraphicsArc.h"
#include "tests/platform/bitmap_pictures.h"

namespace {

constexpr int W = 64, H = 48;

uint64_t Checksum(TBitmap& b, uint64_t h)
{
    for (int y = 0; y < b.Height(); y++) {
        const auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
        for (int i = 0; i < b.Width() * 3; i++)
            h = (h ^ p[i]) * 0x100000001B3ull;
    }
    return h;
}

using TDraw = std::function<void(TCanvas&)>;

// Draws every case on a fresh white bitmap, with and without a clip region
// covering the whole bitmap; both must agree. Returns the checksum of all.
uint64_t DrawAll(const std::vector<TDraw>& Cases)
{
    uint64_t h = 0xCBF29CE484222325ull;
    const TRegion all = CreateRectRgn(0, 0, W, H);
    for (size_t i = 0; i < Cases.size(); i++) {
        SCOPED_TRACE(i);
        auto fast = WhiteBitmap(pf24bit, W, H), general = WhiteBitmap(pf24bit, W, H);
        Cases[i](*fast->Canvas());
        SelectClipRgn(general->Canvas(), &all);
        Cases[i](*general->Canvas());
        const uint64_t a = Checksum(*fast, h);
        EXPECT_EQ(a, Checksum(*general, h));
        h = a;
    }
    return h;
}

void Pen(TCanvas& c, int Width, TPenMode Mode, bool Brush)
{
    c.Pen.Color = clBlue;
    c.Pen.Width = Width;
    c.Pen.Mode = Mode;
    c.Brush.Color = clRed;
    c.Brush.Style = Brush ? bsSolid : bsClear;
}

}  // namespace

TEST(TCanvasShapes, EllipsesAndArcsKeepTheirPixels)
{
    std::vector<TDraw> ellipses, arcs;
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 2}, {4, 7}, {5, 5}, {8, 8}, {11, 4}, {17, 30}, {31, 10}, {90, 70}};
    const int corners[][2] = {{2, 3}, {-9, -5}, {40, 30}};
    for (int w : {1, 2, 3, 5})
        for (const auto& s : sizes)
            for (const auto& at : corners)
                for (TPenMode mode : {pmCopy, pmXor})
                    for (bool brush : {false, true}) {
                        const int x = at[0], y = at[1], sw = s[0], sh = s[1];
                        ellipses.push_back([=](TCanvas& c) {
                            Pen(c, w, mode, brush);
                            c.Ellipse(x, y, x + sw, y + sh);
                        });
                        if (!brush && mode == pmCopy)
                            arcs.push_back([=](TCanvas& c) {
                                Pen(c, w, mode, false);
                                Arc(&c, x, y, x + sw, y + sh, x + sw, y, x, y + sh / 2);
                                Arc(&c, x, y, x + sw, y + sh, x, y + sh, x + sw, y + sh / 3);
                            });
                    }
    // A clear pen fills the inside alone.
    ellipses.push_back([](TCanvas& c) {
        Pen(c, 1, pmCopy, true);
        c.Pen.Style = psClear;
        c.Ellipse(3, 4, 50, 33);
    });
    EXPECT_EQ(DrawAll(ellipses), 8061561304870151171u);
    EXPECT_EQ(DrawAll(arcs), 15279973847741099939u);
}

TEST(TCanvasShapes, LinesAndFramesKeepTheirPixels)
{
    std::vector<TDraw> cases;
    // Ends around the bitmap, inside and outside, at all slopes, and far away.
    const int ends[][2] = {{0, 0}, {63, 47}, {31, 0}, {17, 40}, {-7, 20}, {70, 12}, {-100000, 7}, {100000, 31}};
    for (int w : {1, 2, 3, 6})
        for (TPenMode mode : {pmCopy, pmXor})
            for (const auto& a : ends)
                for (const auto& e : ends)
                    cases.push_back([=](TCanvas& c) {
                        Pen(c, w, mode, false);
                        c.MoveTo(a[0], a[1]);
                        c.LineTo(e[0], e[1]);
                        const TPoint two[] = {{a[0], a[1]}, {e[0], e[1]}};
                        c.Polygon(two, 2);
                    });
    for (TPenStyle style : {psDash, psDot, psDashDotDot})
        cases.push_back([=](TCanvas& c) {
            Pen(c, 1, pmCopy, true);
            c.Pen.Style = style;
            const TPoint pts[] = {{1, 1}, {60, 9}, {33, 46}, {2, 30}};
            c.Polyline(pts, 4);
            c.Rectangle(10, 10, 50, 40);
        });
    for (int w : {1, 2, 3, 4})
        for (bool brush : {false, true})
            cases.push_back([=](TCanvas& c) {
                Pen(c, w, pmCopy, brush);
                c.Rectangle(5, 6, 40, 30);
                c.Rectangle(-3, 20, 12, 60);
                const TPoint pts[] = {{20, 2}, {60, 25}, {45, 45}, {10, 36}, {25, 20}};
                c.Polygon(pts, 5);
            });
    EXPECT_EQ(DrawAll(cases), 10366406426770931598u);
}
