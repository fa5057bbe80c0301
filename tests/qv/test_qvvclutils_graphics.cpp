// Graphics helpers against pixel rules on small canvases.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gui/Cursors.h"
#include "platform/gui/Graphics.h"
#include "qv/qvVclutils_graphics.h"

using namespace qv;

namespace {

// A 24-bit bitmap filled with one colour, so pixel reads compare exact RGB values.
std::unique_ptr<TBitmap> Canvas(int W, int H, TColor Fill)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(W, H);
    b->Canvas()->Brush.Color = Fill;
    b->Canvas()->FillRect(Rect(0, 0, W, H));
    return b;
}

// Rows of a bitmap as colours, top row first.
std::vector<TColor> Column(TBitmap& B, int X)
{
    std::vector<TColor> c;
    for (int y = 0; y < B.Height(); y++)
        c.push_back(B.Canvas()->Pixels(X, y));
    return c;
}

TColor Grey(int V)
{
    // TColor keeps red in the low byte, then green, then blue, so V in all three bytes is a grey
    // and Grey(255) is white.
    return V | V << 8 | V << 16;
}

}  // namespace

TEST(QvVclutilsGraphics, GradientBands)
{
    // A Count of 0 or 1 fills with the start colour. With 5 rows and 10 colours, the colours drop
    // to 5, stepping 255 / 4 = 63.75, so 63.75, 127.5 and 191.25 round to 64, 128 and 191. With 7
    // rows and 2 colours, bands are 7 div 2 = 3 rows, and the last 4 rows take the end colour.
    struct {
        int Height;
        TFillDirection Direction;
        int Count;
        std::vector<TColor> Rows;
    } cases[] = {
        {4, fdTopToBottom, 1, {Grey(0), Grey(0), Grey(0), Grey(0)}},
        {4, fdTopToBottom, 0, {Grey(0), Grey(0), Grey(0), Grey(0)}},
        // More colours than rows: one band per row, channels rounded.
        {5, fdTopToBottom, 10, {Grey(0), Grey(64), Grey(128), Grey(191), Grey(255)}},
        // Three 3-row bands and one row of the end colour.
        {10,
         fdTopToBottom,
         3,
         {Grey(0), Grey(0), Grey(0), Grey(128), Grey(128), Grey(128), Grey(255), Grey(255), Grey(255), Grey(255)}},
        // Reversed: the end colour first, the rest in the start colour; the
        // middle band rounds 255 - 127.5 away from zero.
        {10,
         fdBottomToTop,
         3,
         {Grey(255), Grey(255), Grey(255), Grey(127), Grey(127), Grey(127), Grey(0), Grey(0), Grey(0), Grey(0)}},
        {7, fdTopToBottom, 2, {Grey(0), Grey(0), Grey(0), Grey(255), Grey(255), Grey(255), Grey(255)}},
    };
    for (const auto& c : cases) {
        // A red row lies above and below the filled area, and both must stay red.
        auto b = Canvas(3, c.Height + 2, clRed);
        GradientFillRect(b->Canvas(), Rect(0, 1, 3, 1 + c.Height), clBlack, clWhite, c.Direction,
                         static_cast<uint8_t>(c.Count));
        std::vector<TColor> column = Column(*b, 1);
        EXPECT_EQ(column.front(), clRed);
        EXPECT_EQ(column.back(), clRed);
        EXPECT_EQ(std::vector<TColor>(column.begin() + 1, column.end() - 1), c.Rows)
            << c.Height << " rows, " << c.Count << " colours, direction " << c.Direction;
    }
    // Horizontal, channel by channel: red rises while blue falls.
    auto b = Canvas(4, 1, clWhite);
    // Blue (0xFF0000) to red (0x0000FF) over 4 columns steps each channel by 255 / 3 = 85, so
    // column 1 has red 85 and blue 170.
    GradientFillRect(b->Canvas(), Rect(0, 0, 4, 1), clBlue, clRed, fdLeftToRight, 4);
    EXPECT_EQ(b->Canvas()->Pixels(0, 0), clBlue);
    EXPECT_EQ(b->Canvas()->Pixels(1, 0), TColor(85 | 170 << 16));
    EXPECT_EQ(b->Canvas()->Pixels(3, 0), clRed);
    GradientFillRect(b->Canvas(), Rect(0, 0, 4, 1), clBlue, clRed, fdRightToLeft, 4);
    EXPECT_EQ(b->Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(b->Canvas()->Pixels(3, 0), clBlue);
    // An empty rectangle draws nothing.
    GradientFillRect(b->Canvas(), Rect(2, 0, 2, 1), clLime, clLime, fdLeftToRight, 4);
    EXPECT_EQ(b->Canvas()->Pixels(2, 0), TColor(85 | 170 << 16));
}

TEST(QvVclutilsGraphics, TransparentBlits)
{
    // 3 x 2: the bottom-left pixel's colour (lime) appears twice.
    auto glyph = Canvas(3, 2, clLime);
    glyph->Canvas()->SetPixels(1, 0, clRed);
    glyph->Canvas()->SetPixels(2, 1, clYellow);

    auto dest = Canvas(5, 4, clBlue);
    // clDefault takes the transparent colour from the glyph's bottom-left pixel, so both lime
    // pixels show the blue beneath. Red and yellow are copied with a (1,1) offset.
    DrawBitmapTransparent(dest->Canvas(), 1, 1, glyph.get(), clDefault);
    EXPECT_EQ(dest->Canvas()->Pixels(1, 1), clBlue);
    EXPECT_EQ(dest->Canvas()->Pixels(2, 1), clRed);
    EXPECT_EQ(dest->Canvas()->Pixels(3, 2), clYellow);
    EXPECT_EQ(dest->Canvas()->Pixels(1, 2), clBlue);
    EXPECT_EQ(dest->Canvas()->Pixels(0, 0), clBlue);

    dest = Canvas(5, 4, clBlue);
    // clNone turns transparency off, so lime is copied as well.
    DrawBitmapTransparent(dest->Canvas(), 1, 1, glyph.get(), clNone);
    EXPECT_EQ(dest->Canvas()->Pixels(1, 1), clLime);
    EXPECT_EQ(dest->Canvas()->Pixels(2, 1), clRed);

    // Red transparent, stretched to twice the size.
    dest = Canvas(6, 4, clBlue);
    // Doubling the glyph makes its red pixel (1,0) cover (2..3, 0..1), which stays blue because
    // red is transparent. Yellow at (2,1) lands at (4..5, 2..3).
    StretchBitmapRectTransparent(dest->Canvas(), 0, 0, 6, 4, Rect(0, 0, 3, 2), glyph.get(), clRed);
    EXPECT_EQ(dest->Canvas()->Pixels(2, 0), clBlue);
    EXPECT_EQ(dest->Canvas()->Pixels(3, 1), clBlue);
    EXPECT_EQ(dest->Canvas()->Pixels(0, 0), clLime);
    EXPECT_EQ(dest->Canvas()->Pixels(5, 3), clYellow);

    // Part of the source, at its own size.
    dest = Canvas(4, 4, clBlue);
    // Source columns 1-2 hold red and lime over lime and yellow. Drawn at (2,2) with lime
    // transparent, (3,2) stays blue.
    DrawBitmapRectTransparent(dest->Canvas(), 2, 2, Rect(1, 0, 3, 2), glyph.get(), clLime);
    EXPECT_EQ(dest->Canvas()->Pixels(2, 2), clRed);
    EXPECT_EQ(dest->Canvas()->Pixels(3, 2), clBlue);
    EXPECT_EQ(dest->Canvas()->Pixels(3, 3), clYellow);

    // A monochrome bitmap has white transparent whatever colour is asked.
    TBitmap mono;
    mono.SetMonochrome(true);
    mono.SetSize(2, 1);
    mono.Canvas()->SetPixels(0, 0, clBlack);
    mono.Canvas()->SetPixels(1, 0, clWhite);
    dest = Canvas(2, 1, clBlue);
    // Black is requested as transparent, yet the black pixel is drawn and the white one is not.
    DrawBitmapTransparent(dest->Canvas(), 0, 0, &mono, clBlack);
    EXPECT_EQ(dest->Canvas()->Pixels(0, 0), clBlack);
    EXPECT_EQ(dest->Canvas()->Pixels(1, 0), clBlue);

    // A new bitmap comes back with lime replaced by fuchsia, and the glyph itself is untouched.
    auto changed = ChangeBitmapColor(glyph.get(), clLime, clFuchsia);
    EXPECT_EQ(changed->Canvas()->Pixels(0, 0), clFuchsia);
    EXPECT_EQ(changed->Canvas()->Pixels(1, 0), clRed);
    EXPECT_EQ(glyph->Canvas()->Pixels(0, 0), clLime);
}

TEST(QvVclutilsGraphics, DisabledBitmapsAndPatterns)
{
    // Outline (black) pixels at (0,0), (1,1) and (3,3) of a white 4 x 4 glyph.
    auto glyph = Canvas(4, 4, clWhite);
    for (int i : {0, 1, 3})
        glyph->Canvas()->SetPixels(i, i, clBlack);
    const TColor back = clSilver, light = clWhite, shadow = clGray;
    // Outline pixels become the shadow colour and all others the background. With true, each
    // outline pixel also puts light one pixel down and right unless that pixel is outline too:
    // (0,0)'s light hits outline (1,1), (1,1)'s reaches (2,2), and (3,3)'s falls outside.
    auto disabled = CreateDisabledBitmapEx(glyph.get(), clBlack, back, light, shadow, true);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            TColor expected = back;
            if (x == y && x != 2)
                expected = shadow;
            else if (x == 2 && y == 2)
                expected = light;  // below and right of (1,1)
            EXPECT_EQ(disabled->Canvas()->Pixels(x, y), expected) << x << "," << y;
        }
    // Without the highlight, (2,2) stays background.
    disabled = CreateDisabledBitmapEx(glyph.get(), clBlack, back, light, shadow, false);
    EXPECT_EQ(disabled->Canvas()->Pixels(2, 2), back);
    EXPECT_EQ(disabled->Canvas()->Pixels(1, 1), shadow);
    // The system colours resolve.
    disabled = CreateDisabledBitmap(glyph.get(), clBlack);
    // CreateDisabledBitmap uses the button shadow, highlight and face colours, converted to RGB.
    EXPECT_EQ(disabled->Canvas()->Pixels(1, 1), ColorToRGB(clBtnShadow));
    EXPECT_EQ(disabled->Canvas()->Pixels(2, 2), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(disabled->Canvas()->Pixels(3, 0), ColorToRGB(clBtnFace));

    // An 8 x 8 checkerboard in which pixels with x + y even take the second colour and odd ones
    // the first.
    auto pattern = CreateTwoColorsBrushPattern(clRed, clBlue);
    ASSERT_EQ(pattern->Width(), 8);
    ASSERT_EQ(pattern->Height(), 8);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{0, 2}, std::pair{7, 7}})
        EXPECT_EQ(pattern->Canvas()->Pixels(x, y), clBlue) << x << "," << y;
    for (auto [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{7, 6}})
        EXPECT_EQ(pattern->Canvas()->Pixels(x, y), clRed) << x << "," << y;

    auto shaded = Canvas(8, 8, clWhite);
    // Inside the rectangle only pixels with (x + y) mod 4 equal to 3 turn black, and nothing
    // outside changes.
    ShadeRect(shaded->Canvas(), Rect(1, 1, 7, 7));
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            bool inside = x >= 1 && x < 7 && y >= 1 && y < 7;
            EXPECT_EQ(shaded->Canvas()->Pixels(x, y), inside && (x + y) % 4 == 3 ? clBlack : clWhite)
                << x << "," << y;
        }
}

TEST(QvVclutilsGraphics, InvertFramePixels)
{
    // Rings of 5 x 4 and 3 x 2, every other pixel, none twice.
    auto frame = InvertFramePoints(Rect(0, 0, 5, 4), 2);
    std::vector<std::pair<int, int>> got;
    for (const TPoint& p : frame)
        got.emplace_back(p.X, p.Y);
    std::sort(got.begin(), got.end());
    std::vector<std::pair<int, int>> expected{{0, 0}, {0, 2}, {1, 1}, {1, 3}, {2, 0},
                                              {2, 2}, {3, 1}, {3, 3}, {4, 0}, {4, 2}};
    EXPECT_EQ(got, expected);
    // A 1 x 1 rectangle yields its single pixel once, and a zero-width rectangle yields none.
    EXPECT_EQ(InvertFramePoints(Rect(0, 0, 1, 1), 5).size(), 1u);
    EXPECT_TRUE(InvertFramePoints(Rect(0, 0, 0, 9), 1).empty());
    // Off screen (no X display) the screen drawing does nothing and does not fail.
    PaintInverseRect(Point(0, 0), Point(10, 10));
    DrawInvertFrame(Rect(0, 0, 10, 10), 2);
}

TEST(QvVclutilsGraphics, BitmapCells)
{
    // 3 columns x 2 rows of 2 x 2 cells, each its own colour.
    const TColor colours[6] = {clRed, clLime, clBlue, clYellow, clAqua, clFuchsia};
    auto sheet = Canvas(6, 4, clBlack);
    for (int i = 0; i < 6; i++) {
        sheet->Canvas()->Brush.Color = colours[i];
        // Cell i occupies column i mod 3 and row i div 3 of the grid, each cell 2 x 2 pixels.
        sheet->Canvas()->FillRect(Rect(i % 3 * 2, i / 3 * 2, i % 3 * 2 + 2, i / 3 * 2 + 2));
    }
    struct {
        int Cols, Rows, Index, W, H;
        TColor TopLeft;
    } cases[] = {
        {3, 2, 4, 2, 2, clAqua}, {3, 2, 0, 2, 2, clRed}, {3, 2, -5, 2, 2, clRed}, {0, 0, 0, 6, 4, clRed},
        {3, 0, 2, 2, 4, clBlue},
    };
    for (const auto& c : cases) {
        TBitmap cell;
        cell.SetPixelFormat(pf24bit);
        AssignBitmapCell(sheet.get(), &cell, c.Cols, c.Rows, c.Index);
        EXPECT_EQ(cell.Width(), c.W) << c.Cols << "x" << c.Rows << " #" << c.Index;
        EXPECT_EQ(cell.Height(), c.H) << c.Cols << "x" << c.Rows << " #" << c.Index;
        EXPECT_EQ(cell.Canvas()->Pixels(0, 0), c.TopLeft) << c.Cols << "x" << c.Rows << " #" << c.Index;
    }
    // With a null source, the destination keeps its size.
    AssignBitmapCell(nullptr, sheet.get(), 1, 1, 0);
    EXPECT_EQ(sheet->Width(), 6);

    auto dest = Canvas(10, 10, clWhite);
    TBitmap* two = sheet.get();
    DrawCellBitmap(dest->Canvas(), 0, 0, two, Rect(0, 0, 10, 9));
    EXPECT_EQ(dest->Canvas()->Pixels(2, 2), clRed);  // (10 - 6) div 2, (9 - 4) div 2
    // The pixels just left of and above the centred image stay white.
    EXPECT_EQ(dest->Canvas()->Pixels(1, 2), clWhite);
    EXPECT_EQ(dest->Canvas()->Pixels(2, 1), clWhite);
}

TEST(QvVclutilsGraphics, Text)
{
    auto b = Canvas(200, 60, clWhite);
    TCanvas* c = b->Canvas();
    // Four letters and "...", then three, down to "..." alone (wide letters,
    // so that each shortening is narrower than the last).
    const std::string word = "WWWWWW";
    for (int keep = 4; keep >= 0; keep--) {
        std::string expected = word.substr(0, keep) + "...";
        // Each target width is exactly the width of the expected result, so the most letters that
        // fit are kept before "...".
        EXPECT_EQ(MinimizeText(word, c, c->TextWidth(expected)), expected);
    }
    // A zero width still yields "...", and a width that fits returns the text unchanged.
    EXPECT_EQ(MinimizeText(word, c, 0), "...");
    EXPECT_EQ(MinimizeText(word, c, 1000), word);
    TPoint ave = GetAveCharSize(c);
    EXPECT_GT(ave.X, 0);
    EXPECT_EQ(ave.Y, c->TextHeight("W"));

    // Both paths fill the whole rectangle with the brush and write inside it only.
    auto inkRows = [&](const TRect& R) {
        std::vector<int> rows;
        for (int y = 0; y < b->Height(); y++)
            for (int x = 0; x < b->Width(); x++) {
                TColor p = c->Pixels(x, y);
                bool inside = x >= R.Left && x < R.Right && y >= R.Top && y < R.Bottom;
                if (!inside) {
                    EXPECT_EQ(p, clWhite) << x << "," << y;
                } else if (p != clYellow && (rows.empty() || rows.back() != y)) {
                    rows.push_back(y);
                }
            }
        return rows;
    };
    const TRect r = Rect(10, 5, 60, 55);
    c->Brush.Color = clYellow;
    // Empty text still fills the rectangle, so no row shows ink.
    WriteText(c, r, 2, 2, "", taLeftJustify, false);
    EXPECT_TRUE(inkRows(r).empty());
    const int lineHeight = c->TextHeight("W");
    WriteText(c, r, 2, 2, "abc def ghi jkl", taLeftJustify, false);
    std::vector<int> oneLine = inkRows(r);
    ASSERT_FALSE(oneLine.empty());
    // Without wrapping, all ink lies within one line height below the 2-pixel offset.
    EXPECT_LT(oneLine.back(), r.Top + 2 + lineHeight);
    WriteText(c, r, 2, 2, "abc def ghi jkl", taCenter, true);
    std::vector<int> wrapped = inkRows(r);
    ASSERT_FALSE(wrapped.empty());
    // With wrapping, the 50-pixel-wide rectangle pushes ink onto a second line.
    EXPECT_GE(wrapped.back(), r.Top + 2 + lineHeight);

    // Cell text: top justified starts higher than bottom justified.
    c->Brush.Color = clWhite;
    // The canvas is cleared so that ink from the previous rectangle does not count.
    c->FillRect(Rect(0, 0, 200, 60));
    c->Brush.Color = clYellow;
    const TRect cell = Rect(100, 0, 200, 60);
    DrawCellText(c, 0, 0, "Top", cell, taLeftJustify, TVertAlignment::vaTopJustify);
    int top = inkRows(cell).front();
    DrawCellText(c, 0, 0, "Top", cell, taLeftJustify, TVertAlignment::vaBottomJustify);
    int bottom = inkRows(cell).front();
    // Top and bottom alignment in a 60-pixel cell must differ by more than 20 rows.
    EXPECT_GT(bottom, top + 20);
}

TEST(QvVclutilsGraphics, PointsColoursAndFonts)
{
    const TRect r = Rect(0, 0, 10, 10);
    // The right and bottom edges count as inside, so (10,10) lies in a rectangle from 0 to 10.
    EXPECT_TRUE(PointInRect(Point(10, 10), r));
    EXPECT_TRUE(PointInRect(Point(0, 5), r));
    EXPECT_FALSE(PointInRect(Point(11, 5), r));
    EXPECT_FALSE(PointInRect(Point(5, -1), r));
    // Width is Right - Left (10 - 3 = 7) and height is Bottom - Top (5 - 1 = 4).
    EXPECT_EQ(WidthOf(Rect(3, 1, 10, 5)), 7);
    EXPECT_EQ(HeightOf(Rect(3, 1, 10, 5)), 4);

    // A five-pointed star: its centre is inside under the winding rule.
    const TPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}};
    // The centre has winding number 2, so it counts as inside even though an even-odd rule would
    // exclude it. (5,80) lies between the two lower points.
    EXPECT_TRUE(PointInPolyRgn(Point(50, 50), star));
    EXPECT_TRUE(PointInPolyRgn(Point(50, 10), star));
    EXPECT_FALSE(PointInPolyRgn(Point(5, 80), star));

    // 0x02 goes into the top byte over the RGB value, after system colours are resolved to RGB.
    EXPECT_EQ(PaletteColor(clRed), 0x020000FF);
    EXPECT_EQ(PaletteColor(clBtnFace), ColorToRGB(clBtnFace) | 0x02000000);

    TFont font;
    font.Name = "default";
    font.Height = -13;
    font.Style = FontStyleBit(fsBold) | FontStyleBit(fsUnderline);
    // Escapement is in tenths of a degree (90 becomes 900). Bold maps to weight 700 and plain to
    // 400, and italic and underline become 0/1 flags.
    TLogFont lf = CreateRotatedFont(font, 90);
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_EQ(lf.lfOrientation, 0);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(std::string(lf.lfFaceName), TFont().Name);
    font.Name = std::string(40, 'F');
    font.Style = FontStyleBit(fsItalic);
    lf = CreateRotatedFont(font, -45);
    EXPECT_EQ(lf.lfEscapement, -450);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfItalic, 1);
    // A 40-character name is cut to 31 characters.
    EXPECT_EQ(std::string(lf.lfFaceName), std::string(31, 'F'));
}

TEST(QvVclutilsGraphics, WaitCursorAndDefinedCursors)
{
    // Waits nest: the cursor returns to default only once every StartWait is matched, and extra
    // StopWait calls change nothing.
    ASSERT_EQ(ScreenCursor(), crDefault);
    StopWait();
    EXPECT_EQ(ScreenCursor(), crDefault);
    StartWait();
    EXPECT_EQ(ScreenCursor(), WaitCursor);
    StartWait();
    StopWait();
    EXPECT_EQ(ScreenCursor(), WaitCursor);
    StopWait();
    EXPECT_EQ(ScreenCursor(), crDefault);
    StopWait();
    EXPECT_EQ(ScreenCursor(), crDefault);

    // Named cursors get consecutive ids, here from 100 up. An unknown name throws EResNotFound
    // naming the resource, whereas MakeBitmap returns null.
    TCursor first = DefineCursor("QV_HANDCUR");
    EXPECT_GE(first, 100);
    EXPECT_EQ(Cursors(first).hotSpot(), QPoint(6, 16));
    EXPECT_EQ(DefineCursor("QV_DRAGCUR"), first + 1);
    try {
        DefineCursor("NO_SUCH_CURSOR");
        ADD_FAILURE() << "no exception";
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(), "Resource NO_SUCH_CURSOR not found");
    }
    EXPECT_EQ(MakeBitmap("NO_SUCH_BITMAP"), nullptr);
}

TEST(QvVclutilsGraphics, ParentImageUnderAControl)
{
    // The parent is red. The sibling created before the control is green and overlaps its top-left
    // corner, and the sibling created after it is green and overlaps its bottom-right corner.
    QWidget parent;
    parent.resize(100, 100);
    parent.setAutoFillBackground(true);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    parent.setPalette(red);
    auto* below = new QWidget(&parent);
    below->setGeometry(0, 0, 30, 30);
    below->setAutoFillBackground(true);
    QPalette green;
    green.setColor(QPalette::Window, Qt::green);
    below->setPalette(green);
    auto* control = new QWidget(&parent);
    control->setGeometry(20, 20, 40, 40);
    auto* above = new QWidget(&parent);
    above->setGeometry(50, 50, 30, 30);
    above->setAutoFillBackground(true);
    above->setPalette(green);

    auto dest = Canvas(40, 40, clWhite);
    // CopyParentImage fills dest with what lies under the control's 40 x 40 area: the parent and
    // the sibling beneath it, but not the sibling stacked above.
    CopyParentImage(control, dest->Canvas());
    EXPECT_EQ(dest->Canvas()->Pixels(5, 5), clLime);     // the sibling below, at (25, 25) of the parent
    EXPECT_EQ(dest->Canvas()->Pixels(15, 15), clRed);    // the parent
    EXPECT_EQ(dest->Canvas()->Pixels(35, 35), clRed);    // not the sibling above
}
