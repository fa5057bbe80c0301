// The memo editor without a window: key table, selection, formats, the
// clipboard blocks and the layout, with fixed fake metrics (glyphs 10 x 20).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "fake_shaper.h"
#include "imaging/vect/ietextc.h"

namespace {

constexpr TShiftState kCtrl = ShiftBit(ssCtrl), kShift = ShiftBit(ssShift);

// A memo that can be shown (for AutoGrow) and counts its font dialogs.
class Memo : public TIETextMemo {
public:
    bool shown = false;
    int fontDialogs = 0;
    Memo(const std::string& text = "", int32_t w = 100, int32_t h = 100)
    {
        BaseFont.Name = "Fixed";
        BaseFont.Height = -20;
        TextBuf = text;
        SetClientSize(w, h);
        Init();
    }
    void Layout()
    {
        TBitmap b;
        b.SetSize(ClientWidthPx() * 2 + 2, ClientHeightPx() * 2 + 2);
        PaintTo(b.Canvas(), 0, 0, ClientWidthPx(), ClientHeightPx());
    }
    void Key(uint16_t k, TShiftState s = 0) { KeyDown(k, s); }
    void Type(const std::string& t)
    {
        for (char c : t)
            KeyPress(c);
    }
    TIECharInfo& FormatOf(int i) { return Formats[CharFormat[i]]; }

protected:
    bool Showing() const override { return shown; }
    bool ChooseFont(TFont&) override
    {
        ++fontDialogs;
        return false;
    }
};

TEST(TextMemo, KeyTableEdits)
{
    FakeShaperGuard fake;
    struct Case {
        const char* name;
        std::string text;
        int32_t caret;
        std::function<void(Memo&)> act;
        std::string want;
        int32_t wantCaret;
    };
    const Case cases[] = {
        {"backspace at 0", "abc", 0, [](Memo& m) { m.Key(8); }, "abc", 0},
        {"backspace", "abc", 2, [](Memo& m) { m.Key(8); }, "ac", 1},
        {"delete at end", "abc", 3, [](Memo& m) { m.Key(46); }, "abc", 3},
        {"delete", "abc", 0, [](Memo& m) { m.Key(46); }, "bc", 0},
        {"enter is a line feed", "ab", 1, [](Memo& m) { m.Key(13); }, "a\nb", 2},
        {"overwrite replaces, appends at end", "abc", 1,
         [](Memo& m) {
             m.Key(45);
             m.Type("x");
             m.CaretPos = 3;
             m.Type("y");
         },
         "axcy", 4},
        {"typing replaces the selection", "abcd", 0,
         [](Memo& m) {
             m.SelStart = 1;
             m.SelEnd = 3;
             m.Type("Z");
         },
         "aZd", 2},
        {"control characters are not typed", "ab", 1, [](Memo& m) { m.Type(std::string("\x01\x7f", 2)); }, "ab", 1},
        {"ctrl+x cuts", "abcd", 0,
         [](Memo& m) {
             m.SelStart = 1;
             m.SelEnd = 3;
             m.Key('X', kCtrl);
         },
         "ad", 1},
        {"a letter without ctrl does nothing here", "ab", 0, [](Memo& m) { m.Key('B'); }, "ab", 0},
    };
    for (const Case& c : cases) {
        Memo m(c.text);
        m.CaretPos = c.caret;
        m.Layout();
        c.act(m);
        EXPECT_EQ(m.TextBuf, c.want) << c.name;
        EXPECT_EQ(m.CaretPos, c.wantCaret) << c.name;
        EXPECT_EQ(m.CharFormat.size(), m.TextBuf.size()) << c.name;
    }
}

TEST(TextMemo, CaretMovesAndSelection)
{
    FakeShaperGuard fake;
    // Two lines: "one two" and "three" (after an LF).
    struct Case {
        const char* name;
        int32_t caret;
        uint16_t key;
        TShiftState shift;
        int32_t want, selStart, selEnd;
    };
    const Case cases[] = {
        {"right", 0, 39, 0, 1, 0, 0},
        {"left at 0", 0, 37, 0, 0, 0, 0},
        {"ctrl+right to the word end", 0, 39, kCtrl, 3, 0, 0},
        {"ctrl+left to the word start", 6, 37, kCtrl, 4, 0, 0},
        {"ctrl+end", 0, 35, kCtrl, 13, 0, 0},
        {"ctrl+home", 9, 36, kCtrl, 0, 0, 0},
        {"end of the first line", 1, 35, 0, 7, 0, 0},
        {"home of the second line", 11, 36, 0, 8, 0, 0},
        {"down keeps the column", 2, 40, 0, 10, 0, 0},
        {"up keeps the column", 10, 38, 0, 2, 0, 0},
        {"up on the first line", 2, 38, 0, 2, 0, 0},
        {"shift+right selects", 1, 39, kShift, 2, 1, 2},
        {"shift+ctrl+left selects back", 6, 37, kShift | kCtrl, 4, 4, 6},
    };
    for (const Case& c : cases) {
        Memo m("one two\nthree");
        m.CaretPos = c.caret;
        m.Layout();
        m.Key(c.key, c.shift);
        EXPECT_EQ(m.CaretPos, c.want) << c.name;
        EXPECT_EQ(m.SelStart, c.selStart) << c.name;
        EXPECT_EQ(m.SelEnd, c.selEnd) << c.name;
    }
    // A selection grows and shrinks with further shifted moves.
    Memo m("abcdef");
    m.CaretPos = 2;
    m.Layout();
    m.Key(39, kShift);
    m.Key(39, kShift);
    EXPECT_EQ(std::make_pair(m.SelStart, m.SelEnd), std::make_pair(2, 4));
    m.Key(37, kShift);
    EXPECT_EQ(std::make_pair(m.SelStart, m.SelEnd), std::make_pair(2, 3));
    m.Key(39);
    EXPECT_EQ(std::make_pair(m.SelStart, m.SelEnd), std::make_pair(0, 0));
}

TEST(TextMemo, FormattingCommands)
{
    FakeShaperGuard fake;
    Memo m("abc");
    // a: bold and italic; b, c: plain.
    TIECharInfo bold = m.FormatOf(0);
    IECharInfo::SetStyle(bold, FontStyleBit(fsBold) | FontStyleBit(fsItalic));
    m.SaveCharInfo(0, bold);
    m.SelStart = 0;
    m.SelEnd = 3;
    const TFontStyles curBefore = IECharInfo::Style(m.CurFormat);
    m.Key('B', kCtrl);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(IECharInfo::Style(m.FormatOf(i)), FontStyleBit(fsItalic)) << i;
    EXPECT_EQ(IECharInfo::Style(m.CurFormat), curBefore) << "a selection leaves the typing format";

    // Heights: -13 grows to -14; 1 shrinks to 1 (0 becomes 1).
    IECharInfo::SetHeight(bold, -13);
    m.SaveCharInfo(0, bold);
    m.SelStart = 0;
    m.SelEnd = 1;
    m.Key(113, kShift);
    EXPECT_EQ(IECharInfo::Height(m.FormatOf(0)), -14);
    IECharInfo::SetHeight(bold, 1);
    m.SaveCharInfo(0, bold);
    m.Key(112, kShift);
    EXPECT_EQ(IECharInfo::Height(m.FormatOf(0)), 1);
    m.Key(112);  // F1 without Shift does nothing
    EXPECT_EQ(IECharInfo::Height(m.FormatOf(0)), 1);

    // Without a selection only the typing format changes.
    m.ResetSelection();
    m.Key('U', kCtrl);
    EXPECT_TRUE(IECharInfo::Style(m.CurFormat) & FontStyleBit(fsUnderline));
    EXPECT_FALSE(IECharInfo::Style(m.FormatOf(1)) & FontStyleBit(fsUnderline));

    // Alignment covers the caret's paragraph only.
    Memo p("ab\ncd\nef");
    p.CaretPos = 4;
    p.Key('R', kCtrl);
    const TIEAlignment want[] = {iejLeft, iejLeft, iejLeft, iejRight, iejRight, iejLeft, iejLeft, iejLeft};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(IECharInfo::Align(p.FormatOf(i)), want[i]) << i;

    // The font dialog is not offered while the font is locked.
    Memo f("a");
    f.SetFontLocked(true);
    f.Key('F', kCtrl);
    EXPECT_EQ(f.fontDialogs, 0);
    f.SetFontLocked(false);
    f.Key('F', kCtrl);
    EXPECT_EQ(f.fontDialogs, 1);
}

TEST(TextMemo, FormatBookkeeping)
{
    Memo m("abcd");
    TIECharInfo r = m.FormatOf(0);
    IECharInfo::SetCount(r, 99);
    EXPECT_EQ(m.FindCharInfo(r), 0) << "the count is not compared";
    IECharInfo::SetColor(r, clRed);
    EXPECT_EQ(m.FindCharInfo(r), -1);

    // Re-format b and c red, then d green: format 0 keeps a stale count
    // until deleted characters bring it to 0.
    m.SaveCharInfo(1, r);
    m.SaveCharInfo(2, r);
    TIECharInfo g = r;
    IECharInfo::SetColor(g, clGreen);
    m.SaveCharInfo(3, g);
    ASSERT_EQ(m.Formats.size(), 3u);
    IECharInfo::SetCount(m.Formats[0], 1);
    m.DelChar(0);
    EXPECT_EQ(IECharInfo::Count(m.Formats[0]), 0);
    std::vector<TIECharInfo> before;
    for (size_t i = 0; i < m.TextBuf.size(); ++i)
        before.push_back(m.FormatOf(static_cast<int>(i)));
    m.RemoveUnreferenced();
    ASSERT_EQ(m.Formats.size(), 2u);
    for (size_t i = 0; i < m.TextBuf.size(); ++i)
        EXPECT_TRUE(IECharInfo::SameFormat(m.FormatOf(static_cast<int>(i)), before[i])) << i;

    // Format indices from a file that point past the list are mended.
    Memo bad;
    bad.TextBuf = "xyz";
    bad.Formats = {r};
    bad.CharFormat = {0, 7, -2};
    bad.Init();
    for (int32_t f : bad.CharFormat)
        EXPECT_EQ(f, 0);
    Memo none;
    none.TextBuf = "xy";
    none.CharFormat = {3, 4};
    none.Init();
    ASSERT_EQ(none.Formats.size(), 1u);
    EXPECT_EQ(IECharInfo::Count(none.Formats[0]), 2);
    EXPECT_EQ(IECharInfo::Height(none.Formats[0]), -20);
}

TEST(TextMemo, ClipboardBlocks)
{
    Memo m("a\nb");
    TIECharInfo bold = m.FormatOf(0);
    IECharInfo::SetStyle(bold, FontStyleBit(fsBold));
    m.SaveCharInfo(0, bold);
    m.SelStart = 0;
    m.SelEnd = 3;
    const std::vector<uint8_t> plain = m.PlainTextBlock();
    EXPECT_EQ(std::string(plain.begin(), plain.end()), std::string("a\r\nb\0", 5));
    const std::vector<uint8_t> block = m.MemoBlock();
    ASSERT_EQ(block.size(), 844u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), std::string("a\nb\0", 4));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(block.data() + 4 + i * 280, m.FormatOf(i).Bytes, 280), 0) << i;

    // The private block brings the formats; short or unterminated blocks are refused.
    Memo n;
    EXPECT_TRUE(n.PasteMemoBlock(block));
    EXPECT_EQ(n.TextBuf, "a\nb");
    EXPECT_EQ(IECharInfo::Style(n.FormatOf(0)), FontStyleBit(fsBold));
    EXPECT_EQ(IECharInfo::Style(n.FormatOf(2)), 0);
    Memo s;
    EXPECT_FALSE(s.PasteMemoBlock(std::vector<uint8_t>(block.begin(), block.end() - 1)));
    EXPECT_FALSE(s.PasteMemoBlock(std::vector<uint8_t>{'a', 'b'}));
    EXPECT_TRUE(s.TextBuf.empty());

    // Plain text drops the CR and stops at the terminator.
    Memo p;
    p.PastePlainText(std::string("a\r\nb\0c", 6));
    EXPECT_EQ(p.TextBuf, "a\nb");

    // Through the clipboard of the application: both formats go, the private one wins.
    m.Key('C', kCtrl);
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text().toStdString(), "a\r\nb");
    EXPECT_EQ(d->data("VIVEZUZ TEXTMEMO").size(), 844);
    Memo q("xy");
    q.CaretPos = 1;
    q.Key('V', kCtrl);
    EXPECT_EQ(q.TextBuf, "xa\nby");
    EXPECT_EQ(IECharInfo::Style(q.FormatOf(1)), FontStyleBit(fsBold));
    // Characters outside the code page are dropped from plain text.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xe4\xb8\x80z"));
    Memo u;
    u.Key('V', kCtrl);
    EXPECT_EQ(u.TextBuf, "\xe9\x80z");
}

TEST(TextMemo, LayoutWrapsAndAligns)
{
    FakeShaperGuard fake;
    // Box 100 x 100: text from (1, 1), 98 wide; nine 10-pixel characters fit.
    Memo m("aaaa bbbb cccc");
    m.CaptureText = true;
    m.Layout();
    EXPECT_EQ(m.CharY[9], 1) << "the blank stays on the first line";
    EXPECT_EQ(m.CharX[10], 1);
    EXPECT_EQ(m.CharY[10], 21);
    EXPECT_EQ(m.FormattedText, "aaaa bbbb \ncccc");

    Memo w("abcdefghijkl");
    w.Layout();
    EXPECT_EQ(w.CharY[8], 1);
    EXPECT_EQ(w.CharX[9], 1) << "a long word breaks at the overflowing character";
    EXPECT_EQ(w.CharY[9], 21);

    // Right: tw - x(e) - w(e) - 1; centre: (tw - x(e) - w(e)) div 2.
    for (auto [align, first] : {std::pair{iejRight, 1 + 98 - 20 - 10 - 1}, std::pair{iejCenter, 1 + (98 - 30) / 2}}) {
        Memo a("abc");
        a.Alignment = align;
        a.SetFontLocked(true);
        a.Layout();
        EXPECT_EQ(a.CharX[0], first) << int(align);
    }
    // Justify spreads a wrapped line over the width, not the last one.
    Memo j("aa bb cc dd ee");
    j.Alignment = iejJustify;
    j.SetFontLocked(true);
    j.Layout();
    EXPECT_EQ(j.CharY[9], 21);
    EXPECT_EQ(j.CharX[7], 1 + 70 * 98 / 81);
    EXPECT_EQ(j.CharX[13], 1 + 40);
}

TEST(TextMemo, LayoutZoomGrowthAndLimits)
{
    FakeShaperGuard fake;
    Memo one("ab\ncd");
    one.CaretPos = 4;
    one.Layout();
    Memo two("ab\ncd");
    two.CaretPos = 4;
    two.Zoom = 2;
    two.Layout();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(two.CharX[i], one.CharX[i] * 2) << i;
        EXPECT_EQ(two.CharY[i], one.CharY[i] * 2) << i;
    }
    EXPECT_EQ(two.CaretX, one.CaretX * 2);
    EXPECT_EQ(two.CaretY, one.CaretY * 2);
    EXPECT_EQ(two.CaretHeight, 40);

    // AutoGrow: a second line that does not fit makes the control one line taller.
    Memo g("aaaa bbbb cccc", 100, 30);
    g.AutoGrow = true;
    g.shown = true;
    g.Layout();
    EXPECT_EQ(g.ClientHeightPx(), 50);
    // Margins that leave no room never grow it.
    Memo nm("aaaa bbbb cccc", 100, 30);
    nm.AutoGrow = true;
    nm.shown = true;
    nm.MarginTop = 60;
    nm.MarginBottom = 50;
    for (int i = 0; i < 5; ++i)
        nm.Layout();
    EXPECT_EQ(nm.ClientHeightPx(), 30);

    // A box narrower than one character still puts one on each line.
    Memo narrow("abc", 5, 100);
    narrow.Layout();
    EXPECT_EQ(narrow.CharY[0], 1);
    EXPECT_EQ(narrow.CharY[1], 21);
    EXPECT_EQ(narrow.CharY[2], 41);

    // Line heights of 256 pixels and more are kept whole.
    Memo tall("a\nb", 100, 1000);
    tall.FixedHeight = 300;
    tall.Layout();
    EXPECT_EQ(tall.CharY[2], 301);
}

}  // namespace
