/*
 * Tests for the QV list box and the text list box, run through GoogleTest, that feed them
 * synthetic Qt mouse and key events and then check geometry, selection, painting and streamed
 * properties. Mouse and Key send each event synchronously, so the widget has reacted by the time
 * they return. TFixedList builds an owner-drawn list with 20-pixel rows, so Centre can aim clicks
 * at known rows. SelectedItems reads back the selection as a sorted index list. Each test builds
 * its own list boxes and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "platform/base/ComponentStream.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"
#include "platform/gui/Controls.h"
#include "propstorage/PropFiler.h"
#include "qv/QVCtrls_ListBox.h"
#include "qv/qvVclutils_graphics.h"

#include "DevicePixels.h"

using namespace qv;

namespace {

using LB = TQvCustomListBox;

// The button that changes is always the left one; the buttons held are none on a release and left
// otherwise, as Qt reports for a press or a drag move. Without that, a move would look like a
// hover and no drag would start.
void Mouse(QWidget* W, QEvent::Type Type, QPoint P, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    const Qt::MouseButtons buttons = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(Type, QPointF(P), W->mapToGlobal(QPointF(P)), Qt::LeftButton, buttons, Mods);
    QApplication::sendEvent(W, &e);
}

// Only a press is sent, with no release; with the default empty Text, only the key code and
// modifiers count.
void Key(QWidget* W, int K, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {})
{
    QKeyEvent e(QEvent::KeyPress, K, Mods, Text);
    QApplication::sendEvent(W, &e);
}

// x is fixed at 10, inside the 200-pixel width; y is the row's midpoint by integer division, e.g.
// item 1 with 20-pixel rows spans 20..40, giving y 30.
QPoint Centre(LB& L, int Index)
{
    const TRect r = L.ItemRect(Index);
    return QPoint(10, (r.Top + r.Bottom) / 2);
}

// Owner-drawn fixed rows of 20 pixels, so that positions are known.
struct TFixedList {
    LB L;
    // 120 pixels of height hold six 20-pixel rows, so every item the tests add stays visible and
    // clickable without scrolling.
    explicit TFixedList(std::initializer_list<const char*> Items)
    {
        L.resize(200, 120);
        L.SetStyle(LB::lbOwnerDrawFixed);
        L.SetItemHeight(20);
        for (const char* s : Items)
            L.Items()->Add(s);
    }
};

// Indices are collected in ascending order, so the results can be compared with literal vectors.
std::vector<int> SelectedItems(LB& L)
{
    std::vector<int> v;
    for (int i = 0; i < L.ItemCount(); i++)
        if (L.Selected(i))
            v.push_back(i);
    return v;
}

}  // namespace

TEST(QvListBox, ScrollRangeFollowsTheWidestItem)
{
    // The same bookkeeping in both list boxes: an item counts with one "x"
    // appended, deleting the widest recomputes, a narrower one leaves it.
    LB custom;
    // AutoScroll is on so HorizontalExtent tracks the items; the columns check at the end expects
    // it to be switched off and back on.
    custom.SetAutoScroll(true);
    TTextListBox text;
    TCanvas* c = custom.Canvas();
    // With a tab width of 0, an empty string measures as one "x", which shows the appended "x" in
    // every item's width.
    auto w = [&](const std::string& s) { return ListItemTextWidth(c, s, 0); };
    ASSERT_EQ(w(""), c->TextWidth("x"));

    // Adapts the two widgets' different APIs (Items()->Add against addItem; takeItem, which hands
    // the item back to be deleted), so one sequence of checks runs over both.
    struct TSide {
        std::function<void(const char*)> Add;
        std::function<void(int)> Delete;
        std::function<void()> Clear;
        std::function<int()> Extent;
    };
    const TSide sides[] = {
        {[&](const char* s) { custom.Items()->Add(s); }, [&](int i) { custom.Items()->Delete(i); },
         [&] { custom.Clear(); }, [&] { return custom.HorizontalExtent(); }},
        {[&](const char* s) { text.addItem(s); }, [&](int i) { delete text.takeItem(i); }, [&] { text.clear(); },
         [&] { return text.MaxWidth(); }},
    };
    for (const TSide& s : sides) {
        s.Add("");
        EXPECT_EQ(s.Extent(), w(""));
        s.Add("a much wider line of text");
        s.Add("mid line");
        s.Add("b");
        EXPECT_EQ(s.Extent(), w("a much wider line of text"));
        s.Delete(3);  // "b"
        EXPECT_EQ(s.Extent(), w("a much wider line of text"));
        // After "b" is gone, index 1 holds the widest line; removing it forces a fresh maximum
        // over "" and "mid line".
        s.Delete(1);  // the widest
        EXPECT_EQ(s.Extent(), w("mid line"));
        s.Clear();
        // An emptied list has extent 0, not the width of one "x".
        EXPECT_EQ(s.Extent(), 0);
    }

    // Tabs expand to multiples of one stop of TabWidth quarter "0"s.
    custom.SetTabWidth(8);
    custom.Items()->Add("ab\tc");
    // A TabWidth of 8 quarters is two "0" widths, rounded to whole pixels.
    const int stop = ListTabStopPixels(c, 8);
    EXPECT_EQ(stop, static_cast<int>(std::lround(c->TextWidth("0") * 2.0)));
    // The text before the tab is pushed to the next stop past it: with a stop of 14 and "ab" 13
    // wide, (0+1)*14 = 14; with "ab" exactly 14, the result is 28. The "c" follows with the
    // appended "x".
    EXPECT_EQ(custom.HorizontalExtent(), (c->TextWidth("ab") / stop + 1) * stop + c->TextWidth("cx"));

    // Owner-drawn items are measured by the event, while both events are set.
    custom.SetStyle(LB::lbOwnerDrawFixed);
    custom.SetOnGetItemWidth([](TObject*, int, int& W) { W = 300; });
    // The width event alone does not count; the expected 300 appears only once OnDrawItem is also
    // set.
    EXPECT_NE(custom.HorizontalExtent(), 300);
    custom.SetOnDrawItem([](TObject*, int, TRect, LB::TOwnerDrawState) {});
    EXPECT_EQ(custom.HorizontalExtent(), 300);
    custom.SetOnGetItemWidth(nullptr);
    EXPECT_NE(custom.HorizontalExtent(), 300);

    // Columns switch the range off, whatever AutoScroll holds.
    custom.SetColumns(2);
    EXPECT_FALSE(custom.AutoScroll());
    EXPECT_EQ(custom.HorizontalExtent(), 0);
    custom.SetColumns(0);
    EXPECT_TRUE(custom.AutoScroll());
    EXPECT_GT(custom.HorizontalExtent(), 0);
}

TEST(QvListBox, ItemRectAndItemAtPos)
{
    TFixedList f({"a", "b", "c"});
    LB& l = f.L;
    const TRect r0 = l.ItemRect(0);
    EXPECT_EQ(r0.Top, 0);
    EXPECT_EQ(r0.Height(), 20);
    EXPECT_EQ(l.ItemRect(2).Top, 40);
    // ItemRect(Count) is the slot after the last item, 3*20 = 60..80; anything past that is empty.
    const TRect below = l.ItemRect(3);  // where a new item would go
    EXPECT_EQ(below.Top, 60);
    EXPECT_EQ(below.Bottom, 80);
    EXPECT_TRUE(l.ItemRect(4).IsEmpty());

    // With true, a point below the last item gives -1; with false, it gives Count (3), the insert
    // position. A point left of the widget gives -1 either way.
    EXPECT_EQ(l.ItemAtPos(QPoint(5, 25), true), 1);
    EXPECT_EQ(l.ItemAtPos(QPoint(5, 70), false), 3);
    EXPECT_EQ(l.ItemAtPos(QPoint(5, 70), true), -1);
    EXPECT_EQ(l.ItemAtPos(QPoint(-1, 5), false), -1);

    // TopIndex 1 shifts every row up by 20, so item 0 lies above the view, at -20.
    l.SetTopIndex(1);
    EXPECT_EQ(l.ItemRect(1).Top, 0);
    EXPECT_EQ(l.ItemRect(0).Top, -20);
    EXPECT_EQ(l.ItemAtPos(QPoint(5, 5), true), 1);

    LB empty;
    empty.SetStyle(LB::lbOwnerDrawFixed);
    // ItemHeight was never set here, so the default of 16 sizes the one row an empty list reports.
    EXPECT_EQ(empty.ItemRect(0).Height(), 16);  // the first row of an empty list
    EXPECT_TRUE(empty.ItemRect(1).IsEmpty());

    l.SetColumns(3);
    // The expected width works out to width/3 rounded down, e.g. 200/3 = 66.
    EXPECT_EQ(l.ColumnWidth(), (l.width() + 3 - 3) / 3);
}

TEST(QvListBox, ItemListOperationsAndErrors)
{
    LB l;
    TQvListBoxStrings& s = *l.Items();
    s.Add("pear");
    // The integer stored with a string moves with it under Exchange and Move, and SetString
    // replaces the text while keeping it.
    s.AddObject("apple", 42);
    EXPECT_EQ(s.Objects(1), 42);
    s.Insert(0, "first");
    // Text ends every item with "\n", the last one included.
    EXPECT_EQ(s.Text(), "first\npear\napple\n");
    s.Exchange(0, 2);
    EXPECT_EQ(s.Strings(0), "apple");
    EXPECT_EQ(s.Objects(0), 42);
    // Before the Move the order is apple, pear, first; moving index 0 to 2 gives pear, first,
    // apple.
    s.Move(0, 2);
    EXPECT_EQ(s.Text(), "pear\nfirst\napple\n");
    s.SetString(2, "APPLE");
    EXPECT_EQ(s.Objects(2), 42);
    // Long texts come back whole (no fixed text buffer).
    s.Add(std::string(5000, 'y'));
    EXPECT_EQ(s.Strings(3).size(), 5000u);
    s.Delete(3);

    // Returns the Exception's message, or "no error" when nothing throws, so a missing throw shows
    // up as a failed comparison.
    auto message = [](auto&& F) {
        try {
            F();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { s.Strings(3); }), "List index out of bounds (3)");
    EXPECT_EQ(message([&] { s.Objects(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(message([&] { s.Delete(5); }), "List index out of bounds (5)");
    // Inserting past Count (9 with 3 items) gives its own message rather than the
    // index-out-of-bounds one.
    EXPECT_EQ(message([&] { s.Insert(9, "x"); }), "Unable to insert a line");
    EXPECT_EQ(message([&] { l.Selected(3); }), "List index out of bounds (3)");

    // Sorted lists insert without regard to case and sort what they hold.
    l.SetItemIndex(0);
    l.SetSorted(true);
    EXPECT_EQ(s.Text(), "APPLE\nfirst\npear\n");
    // Compared without case, "Banana" sorts after "APPLE" and before "first", so Add returns
    // position 1.
    EXPECT_EQ(s.Add("Banana"), 1);
    EXPECT_EQ(l.ItemIndex(), 0);  // the current item number is kept
}

TEST(QvListBox, SelectionRules)
{
    TFixedList f({"0", "1", "2", "3", "4", "5"});
    LB& l = f.L;
    // In single selection, SetSelected(i, false) clears only when i is the current item,
    // SetSelected(i, true) makes i current, and SelCount reports -1.
    l.SetItemIndex(5);
    l.SetSelected(2, false);  // not the current item: nothing
    EXPECT_EQ(l.ItemIndex(), 5);
    l.SetSelected(5, false);
    EXPECT_EQ(l.ItemIndex(), -1);
    l.SetSelected(2, true);
    EXPECT_EQ(l.ItemIndex(), 2);
    EXPECT_EQ(l.SelCount(), -1);

    // MultiSelect alone gives the extended mode (LBS_EXTENDEDSEL in WindowStyleBits), and the
    // current item 2 stays selected.
    l.SetMultiSelect(true);  // extended
    EXPECT_EQ(SelectedItems(l), (std::vector<int>{2}));
    QWidget* v = l.viewport();
    // Shift-click extends from the anchor at 2 through 4; the Ctrl-click that follows adds 0
    // without dropping the others.
    Mouse(v, QEvent::MouseButtonPress, Centre(l, 4), Qt::ShiftModifier);
    Mouse(v, QEvent::MouseButtonRelease, Centre(l, 4), Qt::ShiftModifier);
    EXPECT_EQ(SelectedItems(l), (std::vector<int>{2, 3, 4}));
    Mouse(v, QEvent::MouseButtonPress, Centre(l, 0), Qt::ControlModifier);
    Mouse(v, QEvent::MouseButtonRelease, Centre(l, 0), Qt::ControlModifier);
    EXPECT_EQ(SelectedItems(l), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(l.SelCount(), 4);
    // A plain Down from the current item 0 selects only 1; Shift+Down then extends to 2.
    Key(&l, Qt::Key_Down);
    EXPECT_EQ(SelectedItems(l), (std::vector<int>{1}));
    Key(&l, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedItems(l), (std::vector<int>{1, 2}));

    // In the non-extended multiple mode each click toggles its item alone, so clicking the
    // selected 1 leaves only 2.
    l.SetExtendedSelect(false);  // every click toggles
    Mouse(v, QEvent::MouseButtonPress, Centre(l, 1));
    Mouse(v, QEvent::MouseButtonRelease, Centre(l, 1));
    EXPECT_EQ(SelectedItems(l), (std::vector<int>{2}));
}

TEST(QvListBox, AutomaticDragCarriesTheSelectedItems)
{
    TFixedList f({"a", "b", "c", "d"});
    LB& l = f.L;
    QWidget* v = l.viewport();
    l.SetMultiSelect(true);
    l.SetDragMode(LB::dmAutomatic);
    std::vector<QString> drags;
    int starts = 0, clicks = 0;
    // DragRunner receives the drag's mime data in place of a real drag loop, so the test records
    // the text and returns at once.
    l.OnClick = [&](TObject*) { ++clicks; };
    l.DragRunner = [&](TQvCustomListBox*, QMimeData* Data) { drags.push_back(Data->text()); };
    l.OnStartDrag = [&](TObject*) { ++starts; };
    l.SetSelected(1, true);
    l.SetSelected(3, true);
    // One pixel past Qt's start distance is the smallest move that may begin a drag.
    const QPoint far(0, QApplication::startDragDistance() + 1);

    // A press on the selection keeps it; moving far enough drags it.
    Mouse(v, QEvent::MouseButtonPress, Centre(l, 3));
    // A press on an already selected item leaves the selection as it is, so both items are still
    // there to drag.
    EXPECT_EQ(SelectedItems(l), (std::vector<int>{1, 3}));
    EXPECT_TRUE(drags.empty());
    Mouse(v, QEvent::MouseMove, Centre(l, 3) - far);
    Mouse(v, QEvent::MouseButtonRelease, Centre(l, 3) - far);
    ASSERT_EQ(drags.size(), 1u);
    // The dragged text joins the selected strings in index order with "\n" and no trailing
    // newline.
    EXPECT_EQ(drags[0], "b\nd");
    EXPECT_EQ(starts, 1);

    // Released without moving: the press counts as a plain click after all.
    Mouse(v, QEvent::MouseButtonPress, Centre(l, 1));
    Mouse(v, QEvent::MouseButtonRelease, Centre(l, 1));
    EXPECT_EQ(SelectedItems(l), (std::vector<int>{1}));
    EXPECT_EQ(drags.size(), 1u);

    // A press elsewhere selects first, then drags what it selected.
    Mouse(v, QEvent::MouseButtonPress, Centre(l, 0));
    Mouse(v, QEvent::MouseMove, Centre(l, 0) + far);
    Mouse(v, QEvent::MouseButtonRelease, Centre(l, 0) + far);
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_EQ(drags[1], "a");
    // The count is 2: one from the deferred click on 1, one from the press on 0. The drag from
    // item 3 changed nothing.
    EXPECT_EQ(clicks, 2);  // one per change of the selection

    // Shift extends the selection and starts no drag.
    Mouse(v, QEvent::MouseButtonPress, Centre(l, 2), Qt::ShiftModifier);
    const QPoint sideways(far.y(), 0);
    Mouse(v, QEvent::MouseMove, Centre(l, 2) + sideways, Qt::ShiftModifier);
    Mouse(v, QEvent::MouseButtonRelease, Centre(l, 2) + sideways, Qt::ShiftModifier);
    EXPECT_EQ(drags.size(), 2u);
    EXPECT_EQ(SelectedItems(l), (std::vector<int>{0, 1, 2}));
}

TEST(QvListBox, DrawingSelectionAndPaintingIntoACanvas)
{
    TFixedList f({"a", "b"});
    LB& l = f.L;
    int draws = 0;
    // The handler fills with whatever brush the list prepared for the item's state, so the sampled
    // pixel reveals the selection colour.
    l.SetOnDrawItem([&](TObject*, int, TRect R, LB::TOwnerDrawState) {
        ++draws;
        l.Canvas()->FillRect(R);
    });
    l.SetItemIndex(1);
    const TRect r = l.ItemRect(1);
    for (bool gray : {false, true}) {
        l.SetGraySelection(gray);
        // grab() forces a paint into the back buffer; the pixel sampled lies 3 pixels inside the
        // selected row's corner.
        l.viewport()->grab();
        const TColor pixel = l.BackBuffer().PixelColor(r.Left + 3, r.Top + 3);
        EXPECT_EQ(pixel, ColorToRGB(gray ? clBtnFace : clHighlight)) << gray;
    }
    EXPECT_GT(draws, 0);

    // An empty variable list painted into a canvas: one measure and one
    // draw request, both for item 0.
    LB e;
    e.resize(60, 40);
    // Even an empty variable-height list asks once to measure and once to draw item 0 when painted
    // into a canvas.
    e.SetStyle(LB::lbOwnerDrawVariable);
    std::vector<int> measured, drawn;
    e.OnMeasureItem = [&](TObject*, int Index, int& H) {
        measured.push_back(Index);
        H = 50;
    };
    e.SetOnDrawItem([&](TObject*, int Index, TRect, LB::TOwnerDrawState) { drawn.push_back(Index); });
    TBitmap target;
    target.SetSize(60, 40);
    e.PaintTo(target.Canvas());
    EXPECT_EQ(measured, (std::vector<int>{0}));
    EXPECT_EQ(drawn, (std::vector<int>{0}));
}

// Also run with the windows scaled by 1.5 and 2 (tests/qv/CMakeLists.txt).
TEST(HighDpiQvListBox, BackBufferInDevicePixelsShownAsDrawn)
{
    TFixedList f({"first", "second", "third"});
    LB& l = f.L;
    l.SetItemIndex(1);
    // A ratio of 0 or below means the screen is not scaled as this run requires.
    const double ratio = qvtest::ScaledRatio(l.viewport());
    ASSERT_GT(ratio, 0) << "the screen is not scaled as asked";
    // The screen's pixels one to one: nothing scaled up on the way.
    EXPECT_EQ(qvtest::GrabMismatches(l.viewport(), l.BackBuffer()), 0) << ratio;
    const TBitmap& b = l.BackBuffer();
    // Widths round up when converted, e.g. 101 logical pixels at 1.5 give 152.
    ASSERT_EQ(b.Width(), static_cast<int>(std::ceil(l.viewport()->width() * ratio)));

    // The selected row's band covers its rows taken to device pixels.
    const TRect r = l.ItemRect(1);
    // The column 2 pixels from the right edge avoids the text; the checks on either side of the
    // converted top and bottom pin the band's edges exactly.
    const int top = qvtest::Device(r.Top, ratio), bottom = qvtest::Device(r.Bottom, ratio), x = b.Width() - 2;
    EXPECT_EQ(b.PixelColor(x, top - 1), ColorToRGB(clWindow));
    EXPECT_EQ(b.PixelColor(x, top), ColorToRGB(clHighlight));
    EXPECT_EQ(b.PixelColor(x, bottom - 1), ColorToRGB(clHighlight));
    EXPECT_EQ(b.PixelColor(x, bottom), ColorToRGB(clWindow));

    // The text is drawn in a font of the device's size: the ink of "first"
    // spans about three quarters of its pixel height times the ratio.
    const QFont font = l.font();
    // A fixed pixel size is used if the font has one; otherwise points are taken at 96 per inch,
    // e.g. 9 pt gives 12 px.
    const int px = font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(std::lround(font.pointSizeF() * 96 / 72));
    int inkRows = 0;
    // Only rows above item 1 are scanned, so the ink counted is that of "first" in item 0.
    for (int y = 0; y < qvtest::Device(r.Top, ratio); y++) {
        bool ink = false;
        for (int i = 0; i < b.Width() && !ink; i++)
            ink = b.PixelColor(i, y) != ColorToRGB(clWindow);
        inkRows += ink;
    }
    // For px 12 at ratio 2 the bounds come to 14 and 32 rows of ink.
    EXPECT_GE(inkRows, static_cast<int>(0.6 * px * ratio)) << ratio;
    EXPECT_LE(inkRows, static_cast<int>(std::ceil(1.3 * px * ratio))) << ratio;
}

TEST(QvListBox, WindowStyleBits)
{
    struct TCase {
        std::function<void(LB&)> Set;
        uint32_t Style, ExStyle;
    };
    // The bits expected for a default list; each case below adds or removes bits from these.
    const uint32_t base = LB::WS_HSCROLL | LB::WS_VSCROLL | LB::LBS_HASSTRINGS | LB::LBS_NOTIFY |
                          LB::LBS_NOINTEGRALHEIGHT;
    const TCase cases[] = {
        {[](LB&) {}, base, LB::WS_EX_CLIENTEDGE},
        {[](LB& l) { l.SetStyle(LB::lbOwnerDrawVariable); }, base | LB::LBS_OWNERDRAWVARIABLE, LB::WS_EX_CLIENTEDGE},
        {[](LB& l) { l.SetMultiSelect(true); }, base | LB::LBS_EXTENDEDSEL, LB::WS_EX_CLIENTEDGE},
        {[](LB& l) {
             l.SetMultiSelect(true);
             l.SetExtendedSelect(false);
             l.SetSorted(true);
         },
         base | LB::LBS_MULTIPLESEL | LB::LBS_SORT, LB::WS_EX_CLIENTEDGE},
        {[](LB& l) {
             // Columns add LBS_MULTICOLUMN, a tab width adds LBS_USETABSTOPS, IntegralHeight drops
             // LBS_NOINTEGRALHEIGHT, and bsNone drops the client-edge extended style.
             l.SetColumns(2);
             l.SetTabWidth(4);
             l.SetIntegralHeight(true);
             l.SetBorderStyle(LB::bsNone);
         },
         (base & ~LB::LBS_NOINTEGRALHEIGHT) | LB::LBS_MULTICOLUMN | LB::LBS_USETABSTOPS, 0},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        LB l;
        cases[i].Set(l);
        EXPECT_EQ(l.CreateParamsStyle().Style, cases[i].Style) << i;
        EXPECT_EQ(l.CreateParamsStyle().ExStyle, cases[i].ExStyle) << i;
    }
    LB l;
    // A negative TabWidth is clamped to 0; an ItemHeight of 0 falls back to 16 once the style is
    // owner-drawn fixed.
    l.SetTabWidth(-3);
    EXPECT_EQ(l.TabWidth(), 0);
    l.SetItemHeight(0);
    l.SetStyle(LB::lbOwnerDrawFixed);
    EXPECT_EQ(l.ItemHeight(), 16);
}

TEST(QvListBox, TextListBoxPropertiesRoundTripThroughTheComponentStream)
{
    // Writes only the four listed properties of the child named "Text" and returns the binary
    // stream as a string.
    auto write = [](TForm& Form) {
        TStringList paths;
        for (const char* p : {"ExtendedSelect", "MultiSelect", "Sorted", "TabWidth"})
            paths.Add(std::string("Text.<P>.") + p);
        TStringStream s;
        TPropWriter w(s, 1024);
        w.WriteOwnerProperties(&Form, paths);
        return s.DataString();
    };
    TForm a, b;
    // Both forms get the same names, so the stored paths resolve to the matching child when read
    // back.
    for (TForm* f : {&a, &b}) {
        f->setObjectName("F");
        (new TTextListBox(f))->setObjectName("Text");
    }
    auto* t = a.findChild<TTextListBox*>();
    t->SetExtendedSelect(false);
    t->SetMultiSelect(true);
    t->SetSorted(true);
    t->SetTabWidth(9);
    const std::string binary = write(a);
    TStringStream in(binary), text;
    // The binary form is turned into text to check every property's value and order, with CRLF
    // line ends.
    ObjectBinaryToText(in, text);
    EXPECT_EQ(text.DataString(),
              "object F: TForm\r\n  object Text: TTextListBox\r\n    ExtendedSelect = False\r\n"
              "    MultiSelect = True\r\n    Sorted = True\r\n    TabWidth = 9\r\n  end\r\nend\r\n");
    // The text is turned back into binary and read into b; writing b must then reproduce the
    // original bytes.
    TStringStream back(text.DataString()), rebuilt;
    ObjectTextToBinary(back, rebuilt);
    TStringStream readFrom(rebuilt.DataString());
    TPropReader r(readFrom, 1024);
    r.ReadOwnerProperties(&b);
    EXPECT_EQ(write(b), binary);
    // MultiSelect on with ExtendedSelect off shows up on the Qt widget as MultiSelection.
    EXPECT_EQ(b.findChild<TTextListBox*>()->selectionMode(), QAbstractItemView::MultiSelection);
}
