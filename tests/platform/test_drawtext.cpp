// Formatted text on the framework canvas, the 3-D frame, image lists with
// masks, and window timers on a manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/DrawText.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Timers.h"

namespace {

// The bitmap is filled white, so any pixel that is not white counts as ink in the checks.
std::unique_ptr<TBitmap> White(int32_t W, int32_t H)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(W, H);
    b->Canvas()->Brush.Color = clWhite;
    b->Canvas()->FillRect(Rect(0, 0, W, H));
    return b;
}

// The left-most and right-most columns with ink.
std::pair<int, int> InkColumns(const TBitmap& B)
{
    int first = -1, last = -1;
    for (int x = 0; x < B.Width(); x++)
        for (int y = 0; y < B.Height(); y++)
            if (B.PixelColor(x, y) != clWhite) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(DrawText, MeasuresLinesPrefixesAndWordBreaks)
{
    auto b = White(10, 10);
    TCanvas* c = b->Canvas();
    // "Wg" has both an ascender and a descender, so its height serves as the line height.
    const int32_t lh = c->TextHeight("Wg");
    struct {
        std::string Text;
        int32_t Len;
        uint32_t Format;
        int32_t Width;  // of the rectangle given
        std::string Widest;
        int32_t Lines;
    } table[] = {
        {"Open file", -1, 0, 1000, "Open file", 1},
        {"&Open", -1, 0, 1000, "Open", 1},
        {"&&Open", -1, 0, 1000, "&Open", 1},
        {"&Open", -1, DT_NOPREFIX, 1000, "&Open", 1},
        {"One\r\nTwo lines\nThree", -1, 0, 1000, "Two lines", 3},
        {"One\r\nTwo", -1, DT_SINGLELINE, 1000, "OneTwo", 1},
        {"Open file", 4, 0, 1000, "Open", 1},
        {std::string("Ab\0cd", 5), -1, 0, 1000, "Ab", 1},
        {"alpha beta gamma", -1, DT_WORDBREAK, c->TextWidth("alpha beta") + 1, "alpha beta", 2},
        {"alpha beta gamma", -1, DT_WORDBREAK, 1, "gamma", 3},
        {"", -1, 0, 1000, "", 1},
    };
    for (auto& t : table) {
        // The rectangle starts with zero height. With DT_CALCRECT, DrawText sets the right edge to
        // the widest line, sets the bottom to the lines times lh, and returns that height.
        TRect r{5, 7, 5 + t.Width, 7};
        const int32_t h = DrawText(c, t.Text, t.Len, r, t.Format | DT_CALCRECT);
        EXPECT_EQ(h, t.Lines * lh) << t.Text;
        EXPECT_EQ(r, Rect(5, 7, 5 + c->TextWidth(t.Widest), 7 + t.Lines * lh)) << t.Text;
    }
    // With vertical centering, the returned height is the text's top offset plus lh; for example,
    // lh = 16 gives (40 - 16) / 2 + 16 = 28.
    EXPECT_EQ(DrawText(c, "x", -1, *std::make_unique<TRect>(Rect(0, 0, 50, 40)), DT_SINGLELINE | DT_VCENTER),
              (40 - lh) / 2 + lh);
}

TEST(DrawText, AlignsClipsAndUnderlines)
{
    const int32_t w = White(1, 1)->Canvas()->TextWidth("Text");
    struct {
        uint32_t Format;
        int First;
    } table[] = {{DT_LEFT, 10}, {DT_CENTER, 10 + (80 - w) / 2}, {DT_RIGHT, 90 - w}};
    for (auto& t : table) {
        auto b = White(100, 30);
        TRect r{10, 5, 90, 25};
        DrawText(b->Canvas(), "Text", -1, r, t.Format | DT_SINGLELINE);
        const auto [first, last] = InkColumns(*b);
        // Ink may stand a pixel outside the advance box.
        EXPECT_GE(first, t.First - 1) << t.Format;
        EXPECT_LE(first, t.First + 2) << t.Format;
        EXPECT_LE(last, t.First + w + 1) << t.Format;
    }
    // Clipped to the rectangle unless DT_NOCLIP.
    auto clipped = White(100, 30);
    TRect r{10, 5, 14, 25};
    DrawText(clipped->Canvas(), "WWWW", -1, r, DT_SINGLELINE);
    // The right edge 14 is exclusive, so clipped ink ends at column 13 or before.
    EXPECT_LE(InkColumns(*clipped).second, 13);
    auto unclipped = White(100, 30);
    DrawText(unclipped->Canvas(), "WWWW", -1, r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(InkColumns(*unclipped).second, 20);
    // The accelerator is underlined: the same text with its prefix has more ink.
    auto plain = White(100, 30), marked = White(100, 30);
    TRect p{0, 0, 100, 30}, m{0, 0, 100, 30};
    DrawText(plain->Canvas(), "File", -1, p, 0);
    DrawText(marked->Canvas(), "&File", -1, m, 0);
    int inkPlain = 0, inkMarked = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 100; x++) {
            inkPlain += plain->PixelColor(x, y) != clWhite;
            inkMarked += marked->PixelColor(x, y) != clWhite;
        }
    // The underline under the accelerator adds ink that the plain text lacks.
    EXPECT_GT(inkMarked, inkPlain);
}

TEST(Frame3D, EdgesCornersAndShrinking)
{
    auto b = White(10, 8);
    TCanvas* c = b->Canvas();
    TRect r{1, 1, 9, 7};
    Frame3D(c, r, clRed, clBlue, 2);
    // Width 2 draws two nested frames and shrinks the rectangle by 2 on every side: {1,1,9,7}
    // becomes {3,3,7,5}.
    EXPECT_EQ(r, Rect(3, 3, 7, 5));
    EXPECT_EQ(c->Pixels(1, 1), clRed);
    EXPECT_EQ(c->Pixels(7, 1), clRed);
    // The top and left edges take the first colour and the bottom and right edges the second; the
    // top-right and bottom-left corners take the second colour.
    EXPECT_EQ(c->Pixels(8, 1), clBlue);  // top-right corner
    EXPECT_EQ(c->Pixels(1, 6), clBlue);  // bottom-left corner
    EXPECT_EQ(c->Pixels(1, 5), clRed);
    EXPECT_EQ(c->Pixels(2, 2), clRed);   // the second frame
    EXPECT_EQ(c->Pixels(7, 5), clBlue);
    EXPECT_EQ(c->Pixels(3, 3), clWhite);
    EXPECT_EQ(c->Pixels(0, 0), clWhite);
    EXPECT_EQ(c->Pixels(9, 7), clWhite);
}

TEST(ImageList, MasksAndDrawingStyles)
{
    TImageList list(4, 2);
    auto strip = White(8, 2);
    strip->Canvas()->Brush.Color = clRed;
    strip->Canvas()->FillRect(Rect(1, 0, 2, 2));
    strip->Canvas()->FillRect(Rect(6, 1, 7, 2));
    // A strip gives one image per cell; white is the mask colour.
    EXPECT_EQ(list.AddMasked(strip.get(), clWhite), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.IsTransparent(0, 1, 0));
    EXPECT_TRUE(list.IsTransparent(0, 0, 0));
    // Strip column 6 is image 1, column 2; its red pixel is opaque.
    EXPECT_FALSE(list.IsTransparent(1, 2, 1));
    auto dest = White(4, 2);
    dest->Canvas()->Brush.Color = clLime;
    dest->Canvas()->FillRect(Rect(0, 0, 4, 2));
    EXPECT_TRUE(ImageList_Draw(&list, 1, dest->Canvas(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(dest->Canvas()->Pixels(2, 1), clRed);
    EXPECT_EQ(dest->Canvas()->Pixels(0, 0), clLime);
    // ILD_MASK draws the mask itself: opaque pixels in black and transparent pixels in white.
    // ILD_NORMAL instead leaves the lime background under transparent pixels.
    EXPECT_TRUE(ImageList_Draw(&list, 1, dest->Canvas(), 0, 0, ILD_MASK));
    EXPECT_EQ(dest->Canvas()->Pixels(2, 1), clBlack);
    EXPECT_EQ(dest->Canvas()->Pixels(0, 0), clWhite);
    // Index 2 does not exist yet, so drawing fails and returns false.
    EXPECT_FALSE(ImageList_Draw(&list, 2, dest->Canvas(), 0, 0, ILD_NORMAL));
    // An explicit mask marks transparent pixels in white; no image is empty.
    auto mask = White(4, 2);
    mask->Canvas()->Brush.Color = clBlack;
    mask->Canvas()->FillRect(Rect(0, 0, 1, 1));
    list.Replace(0, strip.get(), mask.get());
    EXPECT_FALSE(list.IsTransparent(0, 0, 0));
    EXPECT_TRUE(list.IsTransparent(0, 1, 0));
    // A null image and mask add a new image at index 2, every pixel of which is transparent.
    EXPECT_EQ(list.Add(nullptr, nullptr), 2);
    EXPECT_TRUE(list.IsTransparent(2, 0, 0));
}

TEST(TManualClock, FiresTimersInOrder)
{
    TManualClock clock;
    TTimer a, b;
    std::vector<std::pair<char, uint32_t>> ticks;
    a.SetInterval(30);
    b.SetInterval(50);
    a.OnTimer = [&](TTimer*) {
        ticks.push_back({'a', clock.Now()});
        a.SetInterval(40);  // from the next tick on
    };
    b.OnTimer = [&](TTimer* T) {
        ticks.push_back({'b', clock.Now()});
        T->SetEnabled(false);
    };
    a.SetEnabled(false);
    a.SetEnabled(true);
    b.SetEnabled(false);
    b.SetEnabled(true);
    clock.Advance(120);
    // a fires at 30; its new interval of 40 then gives 70 and 110. b fires once at 50 and then
    // disables itself, so nothing else fires before 120.
    const std::vector<std::pair<char, uint32_t>> expected{{'a', 30}, {'b', 50}, {'a', 70}, {'a', 110}};
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(GetTickCount(), 120u);
    // GetTickCount follows the manual clock, and SpinWait(20) moves it forward by 20.
    SpinWait(20);
    EXPECT_EQ(GetTickCount(), 140u);
}

}  // namespace
