// The glyph engine: strips and state images, the shared lists, the layout of
// glyph, caption and drop-down mark, and the pixels it draws.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/DrawText.h"
#include "qv/QvBtnGlyph.h"

using namespace qv;
using namespace QvCtrlTypes;

namespace {

std::unique_ptr<TBitmap> Solid(int32_t W, int32_t H, TColor Color)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(W, H);
    b->Canvas()->Brush.Color = Color;
    b->Canvas()->FillRect(Rect(0, 0, W, H));
    return b;
}

// A 16 x 16 glyph per image: a fuchsia background (bottom-left, so the
// transparent colour) with a 6 x 6 square of the image's colour at (5, 5).
std::unique_ptr<TBitmap> Strip(std::initializer_list<TColor> Colors)
{
    auto b = Solid(16 * static_cast<int32_t>(Colors.size()), 16, clFuchsia);
    int32_t i = 0;
    for (TColor c : Colors) {
        b->Canvas()->Brush.Color = c;
        b->Canvas()->FillRect(Rect(i * 16 + 5, 5, i * 16 + 11, 11));
        i++;
    }
    return b;
}

TEST(QvButtonGlyph, StripGeometrySetsNumGlyphs)
{
    struct {
        int32_t W, H, Expected;
    } cases[] = {{64, 16, 4}, {96, 16, 1}, {40, 16, 2}, {80, 16, 5}, {16, 16, 1}};
    for (auto& c : cases) {
        TQvButtonGlyph g;
        g.SetNumGlyphs(2);
        auto b = Solid(c.W, c.H, clRed);
        g.SetGlyph(b.get());
        EXPECT_EQ(g.NumGlyphs(), c.Expected) << c.W << "x" << c.H;
        EXPECT_EQ(g.TransparentColor(), clRed);
    }
    // A strip of height 0 keeps both the count and the transparent colour.
    TQvButtonGlyph g;
    g.SetNumGlyphs(3);
    auto flat = Solid(48, 0, clRed);
    int changes = 0;
    g.OnChange = [&](TObject*) { changes++; };
    g.SetGlyph(flat.get());
    EXPECT_EQ(g.NumGlyphs(), 3);
    EXPECT_EQ(g.TransparentColor(), clFuchsia);
    EXPECT_EQ(changes, 1);
    g.SetNumGlyphs(0);
    EXPECT_EQ(g.NumGlyphs(), 3);
}

TEST(QvButtonGlyph, MapColorGreysAllButFaceAndTransparent)
{
    TQvButtonGlyph g;
    EXPECT_EQ(g.MapColor(clBtnFace), clBtnFace);
    EXPECT_EQ(g.MapColor(ColorToRGB(clBtnFace)), ColorToRGB(clBtnFace));
    EXPECT_EQ(g.MapColor(clFuchsia), clFuchsia);
    EXPECT_EQ(g.MapColor(clWhite), clWhite);
    EXPECT_EQ(g.MapColor(clRed), 0x4C4C4C);     // 77 * 255 shr 8 = 76
    EXPECT_EQ(g.MapColor(clLime), 0x959595);    // 150 * 255 shr 8 = 149
    EXPECT_EQ(g.MapColor(clBlue), 0x1C1C1C);    // 29 * 255 shr 8 = 28
}

TEST(QvButtonGlyph, ListsAreSharedAndSlotsReused)
{
    ASSERT_TRUE(SharedGlyphCache == nullptr);
    auto strip = Strip({clRed});
    auto big = Solid(20, 20, clBlue);
    {
        TQvButtonGlyph a, b, c;
        a.SetGlyph(strip.get());
        b.SetGlyph(strip.get());
        c.SetGlyph(big.get());
        EXPECT_EQ(a.CreateButtonGlyph(rbsUp), 0);
        EXPECT_EQ(b.CreateButtonGlyph(rbsUp), 1);
        EXPECT_EQ(a.GlyphList(), b.GlyphList());
        EXPECT_EQ(c.CreateButtonGlyph(rbsUp), 0);
        EXPECT_NE(c.GlyphList(), a.GlyphList());
        EXPECT_EQ(SharedGlyphCache->ListCount(), 2);
        TGlyphList* shared = a.GlyphList();
        EXPECT_EQ(a.CreateButtonGlyph(rbsDisabled), 2);
        // a's slots go back to the list; b takes the lowest free one first.
        a.Invalidate();
        EXPECT_EQ(shared->UsedCount(), 1);
        EXPECT_EQ(b.CreateButtonGlyph(rbsInactive), 0);
        EXPECT_EQ(b.CreateButtonGlyph(rbsDisabled), 2);
        EXPECT_EQ(shared->Count(), 3);
        // The last user of the 20 x 20 list frees it.
        c.Invalidate();
        EXPECT_EQ(SharedGlyphCache->ListCount(), 1);
    }
    EXPECT_TRUE(SharedGlyphCache == nullptr);
}

TEST(QvButtonGlyph, StatesFallBackToTheirSlots)
{
    auto two = Strip({clRed, clGreen});
    TQvButtonGlyph g;
    g.SetGlyph(two.get());
    ASSERT_EQ(g.NumGlyphs(), 2);
    // Down with fewer than three images is the up image in the up slot.
    const int32_t up = g.CreateButtonGlyph(rbsUp);
    EXPECT_EQ(g.CreateButtonGlyph(rbsDown), up);
    EXPECT_EQ(g.StateIndex(rbsDown), -1);
    // Exclusive with fewer than four takes image 0 into a slot of its own.
    const int32_t ex = g.CreateButtonGlyph(rbsExclusive);
    EXPECT_NE(ex, up);
    auto canvas = Solid(40, 20, clWhite);
    g.DrawButtonGlyph(canvas->Canvas(), 0, 0, rbsExclusive);
    EXPECT_EQ(canvas->Canvas()->Pixels(7, 7), clRed);
    // The second image is the disabled one; fuchsia is transparent.
    g.DrawButtonGlyph(canvas->Canvas(), 20, 0, rbsDisabled);
    EXPECT_EQ(canvas->Canvas()->Pixels(27, 7), clGreen);
    EXPECT_EQ(canvas->Canvas()->Pixels(21, 1), clWhite);
    // No glyph, nothing drawn.
    TQvButtonGlyph empty;
    EXPECT_EQ(empty.CreateButtonGlyph(rbsUp), -1);
    const TPoint none = empty.DrawButtonGlyph(canvas->Canvas(), 0, 0, rbsUp);
    EXPECT_EQ(none.X, 0);
    EXPECT_EQ(none.Y, 0);
}

TEST(QvButtonGlyph, MadeImagesOfASingleGlyph)
{
    // One image: the disabled image is embossed from the black outline, the
    // inactive image a grey copy.
    auto strip = Solid(16, 16, clFuchsia);
    strip->Canvas()->Brush.Color = clBlack;
    strip->Canvas()->FillRect(Rect(4, 4, 8, 8));
    strip->Canvas()->Brush.Color = clRed;
    strip->Canvas()->FillRect(Rect(10, 10, 12, 12));
    TQvButtonGlyph g;
    g.SetGlyph(strip.get());
    auto canvas = Solid(40, 20, clWhite);
    TCanvas* c = canvas->Canvas();
    g.DrawButtonGlyph(c, 0, 0, rbsDisabled);
    EXPECT_EQ(c->Pixels(4, 4), ColorToRGB(clBtnShadow));
    EXPECT_EQ(c->Pixels(8, 8), ColorToRGB(clBtnHighlight));  // the highlight, one down and right
    EXPECT_EQ(c->Pixels(1, 1), clWhite);                     // the face is transparent
    EXPECT_EQ(c->Pixels(10, 10), clWhite);                   // only the outline colour shows
    g.DrawButtonGlyph(c, 20, 0, rbsInactive);
    EXPECT_EQ(c->Pixels(24, 4), clBlack);
    EXPECT_EQ(c->Pixels(30, 10), 0x4C4C4C);
    EXPECT_EQ(c->Pixels(21, 1), clWhite);
}

TEST(QvButtonGlyph, PopupMarkRows)
{
    TQvButtonGlyph g;
    auto canvas = Solid(20, 10, clWhite);
    TCanvas* c = canvas->Canvas();
    g.DrawPopupMark(c, 5, 4, rbsUp);
    const TColor text = ColorToRGB(clBtnText) == clWhite ? -2 : ColorToRGB(clBtnText);
    // Rows Y-1 .. Y+2: 7, 5, 3 and 1 pixels, centred on X + 3.
    const char* rows[] = {"....#######........", ".....#####.........", "......###..........",
                          ".......#..........."};
    for (int32_t r = 0; r < 4; r++)
        for (int32_t x = 0; x < 18; x++)
            EXPECT_EQ(c->Pixels(x + 1, 3 + r) == text, rows[r][x] == '#') << "row " << r << " x " << x + 1;
    EXPECT_EQ(c->Pixels(8, 2), clWhite);
    EXPECT_EQ(c->Pixels(8, 7), clWhite);
    // Disabled: the highlight copy one down and right, the shadow over it.
    g.DrawPopupMark(c, 5, 4, rbsDisabled);
    EXPECT_EQ(c->Pixels(5, 3), ColorToRGB(clBtnShadow));
    EXPECT_EQ(c->Pixels(12, 4), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(c->Pixels(9, 6), ColorToRGB(clBtnHighlight));
}

struct TLayoutCase {
    TButtonLayout Layout;
    int32_t Margin, Spacing;
    bool Mark;
    const char* Caption;
};

TEST(QvButtonGlyph, LayoutTable)
{
    auto glyph = Strip({clRed});
    TQvButtonGlyph g;
    g.SetGlyph(glyph.get());
    auto canvas = Solid(100, 40, clWhite);
    TCanvas* c = canvas->Canvas();
    const TRect client{0, 0, 100, 40};
    const int32_t tw = c->TextWidth("Open"), th = c->TextHeight("Wg");
    auto layout = [&](TButtonLayout L, int32_t Margin, int32_t Spacing, bool Mark, std::string Caption, TPoint& G) {
        TRect bounds;
        g.CalcButtonLayout(c, client, Caption, L, Margin, Spacing, Mark, G, bounds, DT_CENTER, nullptr, -1);
        return bounds;
    };
    TPoint gp;
    // Margin and spacing -1: a third of what glyph and text leave each.
    TRect b = layout(blGlyphLeft, -1, -1, false, "Open", gp);
    const int32_t m = (100 - 16 - tw) / 3;
    EXPECT_EQ(gp.X, m);
    EXPECT_EQ(gp.Y, 20 - 8);
    EXPECT_EQ(b.Left, m + 16 + m);
    EXPECT_EQ(b.Right - b.Left, tw);
    EXPECT_EQ(b.Top, 20 - th / 2);
    // An empty caption: empty bounds, spacing 0, the glyph centred.
    b = layout(blGlyphTop, -1, 1, false, "", gp);
    EXPECT_EQ(b.Right - b.Left, 0);
    EXPECT_EQ(b.Bottom - b.Top, 0);
    EXPECT_EQ(gp.X, 50 - 8);
    EXPECT_EQ(gp.Y, 20 - 8);
    // Margin given, spacing -1: the text centred in what is left.
    b = layout(blGlyphRight, 4, -1, false, "Open", gp);
    EXPECT_EQ(gp.X, 100 - 4 - 16);
    EXPECT_EQ(b.Left, gp.X - ((100 - 20) / 2 - tw / 2) - tw);
    // Glyph left with the mark: the text is counted 9 wider.
    b = layout(blGlyphLeft, 2, 3, true, "Open", gp);
    EXPECT_EQ(gp.X, 2);
    EXPECT_EQ(b.Left, 2 + 16 + 3);
    EXPECT_EQ(b.Right - b.Left, tw);
    // Glyph top with the mark: the glyph is counted 6 wider; without the
    // mark it is not.
    layout(blGlyphTop, 2, 1, true, "Open", gp);
    EXPECT_EQ(gp.X, 50 - 22 / 2);
    layout(blGlyphTop, 2, 1, false, "Open", gp);
    EXPECT_EQ(gp.X, 50 - 16 / 2);
    // A caption wider than the room is shortened.
    std::string longCaption(60, 'W');
    TRect bounds;
    g.CalcButtonLayout(c, client, longCaption, blGlyphLeft, 0, 0, false, gp, bounds, 0, nullptr, -1);
    EXPECT_LE(c->TextWidth(longCaption), 84);
    EXPECT_EQ(longCaption.substr(longCaption.size() - 3), "...");
}

TEST(QvButtonGlyph, DrawPlacesTheMarkBesideGlyphOrText)
{
    auto glyph = Strip({clRed});
    TQvButtonGlyph g;
    g.SetGlyph(glyph.get());
    auto canvas = Solid(100, 40, ColorToRGB(clBtnFace));
    TCanvas* c = canvas->Canvas();
    const TColor mark = ColorToRGB(clBtnText);
    // Glyph top: the mark one pixel right of the glyph, at its middle row.
    g.Draw(c, Rect(0, 0, 100, 40), "", blGlyphTop, -1, -1, true, rbsUp, DT_CENTER);
    TPoint gp;
    TRect bounds;
    std::string caption;
    g.CalcButtonLayout(c, Rect(0, 0, 100, 40), caption, blGlyphTop, -1, -1, true, gp, bounds, DT_CENTER, nullptr, -1);
    EXPECT_EQ(c->Pixels(gp.X + 7, gp.Y + 7), clRed);
    EXPECT_EQ(c->Pixels(gp.X + 17, gp.Y + 8 - 1), mark);
    EXPECT_EQ(c->Pixels(gp.X + 23, gp.Y + 8 - 1), mark);
    EXPECT_NE(c->Pixels(gp.X + 24, gp.Y + 8 - 1), mark);
    // Glyph left: the mark 3 pixels after the text.
    auto canvas2 = Solid(100, 40, ColorToRGB(clBtnFace));
    c = canvas2->Canvas();
    const TRect t = g.Draw(c, Rect(0, 0, 100, 40), "Go", blGlyphLeft, 2, 2, true, rbsUp, DT_CENTER);
    const int32_t y = t.Top + (t.Bottom - t.Top) / 2;
    EXPECT_EQ(c->Pixels(t.Right + 3, y - 1), mark);
    EXPECT_EQ(c->Pixels(t.Right + 9, y - 1), mark);
    EXPECT_EQ(c->Pixels(t.Right + 6, y + 2), mark);
}

TEST(QvButtonGlyph, DisabledTextDrawsAtMost255Characters)
{
    // Drawn directly with a caption past the copy's size, the disabled text
    // is the copy's, as the enabled text is.
    TQvButtonGlyph g;
    const std::string caption = std::string(255, 'i') + std::string(45, 'W');
    auto a = Solid(2000, 20, clWhite);
    auto b = Solid(2000, 20, clWhite);
    g.DrawButtonText(a->Canvas(), caption, Rect(0, 0, 2000, 20), rbsDisabled, DT_LEFT | DT_SINGLELINE);
    g.DrawButtonText(b->Canvas(), caption.substr(0, 255), Rect(0, 0, 2000, 20), rbsDisabled, DT_LEFT | DT_SINGLELINE);
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 2000; x++)
            ASSERT_EQ(a->PixelColor(x, y), b->PixelColor(x, y)) << x << "," << y;
}

TEST(QvButtonGlyph, ButtonImageDrawsARaisedButton)
{
    TButtonImage image;
    auto glyph = Strip({clRed});
    image.SetGlyph(glyph.get());
    auto canvas = Solid(40, 40, clWhite);
    TCanvas* c = canvas->Canvas();
    c->Brush.Color = clLime;
    image.Draw(c, 5, 5, -1, -1, blGlyphTop, nullptr, DT_CENTER);
    EXPECT_EQ(c->Brush.Color, clLime);
    EXPECT_EQ(c->Pixels(5, 5), ColorToRGB(clBtnShadow));
    EXPECT_EQ(c->Pixels(5 + 23, 5 + 22), ColorToRGB(clWindowFrame));
    EXPECT_EQ(c->Pixels(6, 6), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(c->Pixels(5 + 22, 5 + 21), ColorToRGB(clBtnShadow));
    EXPECT_EQ(c->Pixels(4, 4), clWhite);
    EXPECT_EQ(c->Pixels(29, 28), clWhite);
    // The 16 x 16 glyph centred in the 20 x 19 inside: its square at 2+5, 2+5.
    EXPECT_EQ(c->Pixels(5 + 2 + 2 + 5, 5 + 2 + 1 + 5), clRed);
}

TEST(QvButtonGlyph, ImageListStates)
{
    TImageList images(16, 16);
    auto strip = Strip({clRed});
    images.AddMasked(strip.get(), clFuchsia);
    TQvButtonGlyph g;
    auto canvas = Solid(60, 20, ColorToRGB(clBtnFace));
    TCanvas* c = canvas->Canvas();
    EXPECT_EQ(g.DrawButtonImage(c, 0, 0, &images, 0, rbsUp).X, 16);
    EXPECT_EQ(c->Pixels(7, 7), clRed);
    g.DrawButtonImage(c, 20, 0, &images, 0, rbsDisabled);
    EXPECT_EQ(c->Pixels(25, 5), ColorToRGB(clBtnShadow));
    EXPECT_EQ(c->Pixels(31, 11), ColorToRGB(clBtnHighlight));
    g.DrawButtonImage(c, 40, 0, &images, 0, rbsInactive);
    EXPECT_EQ(c->Pixels(47, 7), 0x4C4C4C);
    EXPECT_EQ(g.DrawButtonImage(c, 0, 0, &images, 1, rbsUp).X, 0);
    // The up image keeps the list's mask.
    const int32_t up = g.CreateImageGlyph(rbsUp, &images, 0);
    ASSERT_GE(up, 0);
    EXPECT_TRUE(g.GlyphList()->IsTransparent(up, 0, 0));
    EXPECT_FALSE(g.GlyphList()->IsTransparent(up, 7, 7));
}

}  // namespace
