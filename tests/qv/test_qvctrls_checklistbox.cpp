/*
 * Checks TQvCheckListBox: radio and check-mark kinds, toggling by key, mouse and call, and how
 * states and enabled flags follow their items through sorting, exchange, copying and deletion. It
 * also covers saving states to INI directly or through a TFormPlacement link, and streaming the
 * published properties through binary and text component streams, including older stream layouts.
 * Further checks cover what an inherited form writes compared with its ancestor, and how check
 * cells are drawn from the CheckBitmap grid at normal and scaled resolutions. The helpers build
 * key and mouse events, gather per-item states, and convert streams between binary and text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/base/ComponentStream.h"
#include "platform/base/IniFiles.h"
#include "platform/base/Streams.h"
#include "platform/gui/Controls.h"
#include "propstorage/PropFiler.h"
#include "qv/QVCtrls_CheckListBox.h"
#include "qv/Placemnt.h"

#include "DevicePixels.h"

using namespace qv;

namespace {

using CLB = TQvCheckListBox;

// Collects each item's state as an int: 0 unchecked, 1 checked, 2 grayed, as the saved INI values
// below show.
std::vector<int> States(CLB& L)
{
    std::vector<int> v;
    for (int i = 0; i < L.ItemCount(); i++)
        v.push_back(L.State(i));
    return v;
}

// Adds items named "item 0", "item 1" and so on.
void Fill(CLB& L, int N)
{
    for (int i = 0; i < N; i++)
        L.Items()->Add("item " + std::to_string(i));
}

// The event carries key code 0 and only text, so the list must act on the typed character.
void Key(QWidget* W, const QString& Text)
{
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, Text);
    QApplication::sendEvent(W, &e);
}

// The events go to the viewport because a scroll area receives its mouse input there. The release
// carries no buttons held, as a real release does.
void Click(CLB& L, QPoint P)
{
    QWidget* v = L.viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(P), v->mapToGlobal(QPointF(P)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(P), v->mapToGlobal(QPointF(P)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v, &release);
}

// Binary mode keeps the bytes unchanged, so the file can be compared exactly.
std::string ReadFile(const std::string& Name)
{
    std::ifstream f(Name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A form holding one check list named "List".
struct TListForm {
    TForm Form;
    // List is declared after Form so that Form exists when the list is created on it.
    CLB* List = new CLB(&Form);
    TListForm()
    {
        Form.setObjectName("F");
        List->setObjectName("List");
    }
};

// Writes only the named properties of the component "List" under the form, using paths of the form
// "List.<P>.Name", and returns the binary stream's bytes.
std::string WriteList(TListForm& F, std::initializer_list<const char*> Props)
{
    TStringList paths;
    for (const char* p : Props)
        paths.Add(std::string("List.<P>.") + p);
    TStringStream s;
    TPropWriter w(s, 1024);
    w.WriteOwnerProperties(&F.Form, paths);
    return s.DataString();
}

// Reads the binary stream back into the components owned by the form.
void ReadList(TListForm& F, const std::string& Binary)
{
    TStringStream s(Binary);
    TPropReader r(s, 1024);
    r.ReadOwnerProperties(&F.Form);
}

// Text and binary forms are converted both ways so both readers can be checked on the same data.
std::string ToText(const std::string& Binary)
{
    TStringStream in(Binary), out;
    ObjectBinaryToText(in, out);
    return out.DataString();
}

std::string ToBinary(const std::string& Text)
{
    TStringStream in(Text), out;
    ObjectTextToBinary(in, out);
    return out.DataString();
}

}  // namespace

TEST(QvCheckListBox, RadioKindKeepsOneCheckedItem)
{
    CLB l;
    Fill(l, 3);
    int changes = 0;
    l.OnStateChange = [&](TObject*, int) { ++changes; };
    l.SetChecked(0, true);
    // Item 0 was already checked, so it stays the one checked radio item.
    l.SetCheckKind(CLB::ckRadioButtons);
    EXPECT_EQ(States(l), (std::vector<int>{1, 0, 0}));
    l.SetChecked(2, true);
    EXPECT_EQ(States(l), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(l.GetCheckedIndex(), 2);
    // changes reaches 3: checking item 0, the kind switch, and checking item 2.
    l.SetChecked(2, false);  // only checking another unchecks it
    EXPECT_EQ(States(l), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(changes, 3);  // switching the kind sets item 0 once more

    CLB none;
    Fill(none, 3);
    EXPECT_EQ(none.GetCheckedIndex(), -1);
    // Switching a radio list that has nothing checked checks item 0.
    none.SetCheckKind(CLB::ckRadioButtons);
    EXPECT_EQ(States(none), (std::vector<int>{1, 0, 0}));
    // An index of -5 leaves item 0 as the checked one.
    none.SetCheckedIndex(-5);
    EXPECT_EQ(none.GetCheckedIndex(), 0);

    // Grayed is not offered to radio buttons; a grayed box reads unchecked there.
    CLB gray;
    Fill(gray, 2);
    gray.SetAllowGrayed(true);
    gray.SetState(1, CLB::cbGrayed);
    EXPECT_TRUE(gray.GetAllowGrayed());
    // The switch turns AllowGrayed off: grayed item 1 now reads unchecked, and item 0 becomes the
    // checked radio item.
    gray.SetCheckKind(CLB::ckRadioButtons);
    EXPECT_FALSE(gray.GetAllowGrayed());
    EXPECT_EQ(States(gray), (std::vector<int>{1, 0}));
    // Toggling a radio item checks it and unchecks the other.
    gray.ToggleClickCheck(1);
    EXPECT_EQ(States(gray), (std::vector<int>{0, 1}));
}

TEST(QvCheckListBox, TogglingByKeysAndMouse)
{
    CLB l;
    l.resize(200, 120);
    Fill(l, 3);
    int clicks = 0;
    l.OnClickCheck = [&](TObject*) { ++clicks; };

    // The toggle cycle, with and without grayed.
    l.SetAllowGrayed(true);
    std::vector<int> cycle;
    // Starting from unchecked with grayed allowed, each toggle moves to grayed, then checked, then
    // back to unchecked.
    for (int i = 0; i < 3; i++) {
        l.ToggleClickCheck(0);
        cycle.push_back(l.State(0));
    }
    EXPECT_EQ(cycle, (std::vector<int>{CLB::cbGrayed, CLB::cbChecked, CLB::cbUnchecked}));
    l.SetAllowGrayed(false);
    // Without grayed, a toggle goes straight from unchecked to checked; clicks is 4, one per
    // toggle.
    l.ToggleClickCheck(0);
    EXPECT_EQ(l.State(0), CLB::cbChecked);
    EXPECT_EQ(clicks, 4);
    // An index past the end is ignored and raises no click event.
    l.ToggleClickCheck(7);  // outside: nothing
    EXPECT_EQ(clicks, 4);

    // Disabled items never toggle; "+" and "-" reach enabled items only.
    l.SetItemEnabled(1, false);
    l.ToggleClickCheck(1);
    EXPECT_EQ(l.State(1), CLB::cbUnchecked);
    // "+" checks and "-" unchecks every enabled item; disabled item 1 stays 0 both times.
    Key(&l, "+");
    EXPECT_EQ(States(l), (std::vector<int>{1, 0, 1}));
    Key(&l, "-");
    EXPECT_EQ(States(l), (std::vector<int>{0, 0, 0}));
    l.SetItemIndex(2);
    // Space toggles the current item. Each of the three keys reported one click, so clicks goes
    // from 4 to 7.
    Key(&l, " ");
    EXPECT_EQ(States(l), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(clicks, 7);

    // A click in the check cell toggles, one in the text only selects.
    const TRect r = l.ItemRect(0);
    const int y = (r.Top + r.Bottom) / 2;
    // The point lies 10 pixels past the check column, in the text, so the click only selects item
    // 0.
    Click(l, QPoint(r.Left + l.GetCheckWidth() + 10, y));
    EXPECT_EQ(l.ItemIndex(), 0);
    EXPECT_EQ(l.State(0), CLB::cbUnchecked);
    Click(l, QPoint(r.Left + 3, y));
    EXPECT_EQ(l.State(0), CLB::cbChecked);
    // Item 1 is disabled, so a click in its check cell leaves it unchecked.
    Click(l, QPoint(r.Left + 3, (l.ItemRect(1).Top + l.ItemRect(1).Bottom) / 2));
    EXPECT_EQ(l.State(1), CLB::cbUnchecked);

    // On a radio list "+" changes nothing but still reports a click.
    l.SetCheckKind(CLB::ckRadioButtons);
    const std::vector<int> before = States(l);
    Key(&l, "+");
    EXPECT_EQ(States(l), before);
    // 9 is 7, plus the check-cell click on item 0, plus this key; the disabled and text clicks
    // added nothing.
    EXPECT_EQ(clicks, 9);
}

TEST(QvCheckListBox, StatesAndFlagsTravelWithTheirItems)
{
    CLB l;
    l.Items()->Add("c");
    l.Items()->Add("a");
    l.Items()->AddObject("b", 77);
    // Before sorting: "c" is checked, "a" is disabled, and "b" carries object 77.
    l.SetChecked(0, true);
    l.SetItemEnabled(1, false);
    EXPECT_EQ(l.Items()->Objects(2), 77);
    // After sorting to a, b, c, the check is on "c" at 2, the disabled flag on "a" at 0 and object
    // 77 on "b" at 1.
    l.SetSorted(true);
    EXPECT_EQ(l.Items()->Text(), "a\nb\nc\n");
    EXPECT_EQ(States(l), (std::vector<int>{0, 0, 1}));
    EXPECT_FALSE(l.ItemEnabled(0));
    EXPECT_EQ(l.Items()->Objects(1), 77);
    // Exchanging gives c, b, a, so the check moves to 0 and the disabled flag to 2.
    l.Items()->Exchange(0, 2);
    EXPECT_EQ(States(l), (std::vector<int>{1, 0, 0}));
    EXPECT_FALSE(l.ItemEnabled(2));

    CLB copy;
    // Copying the item list carries states, enabled flags and objects along.
    copy.SetItems(*l.Items());
    EXPECT_EQ(States(copy), States(l));
    EXPECT_FALSE(copy.ItemEnabled(2));
    EXPECT_EQ(copy.Items()->Objects(1), 77);
    // Deleting "c" removes its check with it.
    l.Items()->Delete(0);
    EXPECT_EQ(States(l), (std::vector<int>{0, 0}));
}

TEST(QvCheckListBox, StatesInSettings)
{
    QTemporaryDir tmp;
    const std::string file = tmp.path().toStdString() + "/states.ini";
    CLB five;
    five.setObjectName("Checks");
    Fill(five, 5);
    five.SetAllowGrayed(true);
    five.SetState(1, CLB::cbChecked);
    five.SetState(3, CLB::cbGrayed);
    {
        TIniFile ini(file);
        ini.WriteString("Checks", "Stale", "x");
        five.SaveStates(&ini);
    }
    // The stale key is gone, so SaveStates rewrites the whole section: Count, then one ItemN per
    // item.
    EXPECT_EQ(ReadFile(file), "[Checks]\nCount=5\nItem0=0\nItem1=1\nItem2=0\nItem3=2\nItem4=0\n");

    CLB three;
    three.setObjectName("Checks");
    Fill(three, 3);
    {
        TIniFile ini(file);
        // 9 is no valid state, so item 0 is restored unchecked despite the check set just before.
        ini.WriteInteger("Checks", "Item0", 9);  // no state: unchecked
        three.SetChecked(0, true);
        three.RestoreStates(&ini);
    }
    // Only the first three stored items are read, because the list has three; Item1=1 checks item
    // 1.
    EXPECT_EQ(States(three), (std::vector<int>{0, 1, 0}));

    // A radio list stops at the first stored checked item.
    CLB radio;
    radio.setObjectName("Checks");
    Fill(radio, 5);
    radio.SetCheckKind(CLB::ckRadioButtons);
    {
        TIniFile ini(file);
        ini.WriteInteger("Checks", "Item0", 0);
        ini.WriteInteger("Checks", "Item3", 1);
        radio.RestoreStates(&ini);
    }
    // Item1 is the first stored checked item, so the later Item3=1 is ignored.
    EXPECT_EQ(States(radio), (std::vector<int>{0, 1, 0, 0, 0}));
}

TEST(QvCheckListBox, FormPlacementSavesAndRestoresThroughItsLink)
{
    QTemporaryDir tmp;
    const std::string file = tmp.path().toStdString() + "/form.ini";
    auto run = [&](bool Save) {
        TListForm f;
        auto* placement = new TFormPlacement(&f.Form);
        placement->SetIniFileName(file);
        placement->SetIniSection("Opts");
        Fill(*f.List, 3);
        // Linking the list to the placement makes the placement save and restore its states.
        f.List->SetIniStorage(placement);
        EXPECT_EQ(f.List->IniStorage(), placement);
        if (Save) {
            placement->RestoreFormPlacement();  // a placement saves only what it restored
            f.List->SetChecked(2, true);
            placement->SaveFormPlacement();
        } else {
            placement->RestoreFormPlacement();
        }
        return States(*f.List);
    };
    run(true);
    TIniFile ini(file);
    // The states sit in a subsection of "Opts" named by the list's default section; a fresh form
    // is built only to supply that name.
    EXPECT_EQ(ini.ReadInteger("Opts\\" + GetDefaultSection(TListForm().List), "Item2", -1), 1);
    EXPECT_EQ(run(false), (std::vector<int>{0, 0, 1}));
}

TEST(QvCheckListBox, PublishedPropertiesRoundTripThroughTheComponentStream)
{
    TListForm a;
    a.List->SetAllowGrayed(true);
    a.List->SetColumns(2);
    a.List->SetTabWidth(12);
    a.List->SetStyle(CLB::lbOwnerDrawFixed);
    a.List->SetItemHeight(21);
    a.List->SetMultiSelect(true);
    a.List->SetGraySelection(true);
    a.List->SetBorderStyle(CLB::bsNone);
    a.List->Items()->Add("One");
    a.List->Items()->Add("Two's");
    a.List->SetState(0, CLB::cbGrayed);
    a.List->SetItemEnabled(1, false);
    const auto props = {"AllowGrayed", "BorderStyle",     "CheckKind",   "Columns", "GraySelection",
                        "ItemHeight",  "InternalVersion", "MultiSelect", "Strings", "Style",
                        "TabWidth"};
    const std::string binary = WriteList(a, props);
    const std::string text = ToText(binary);
    // The text form shows format version 202. Each item's entry in Strings is its text, its state
    // and its enabled flag, with the apostrophe written as #39.
    EXPECT_NE(text.find("    InternalVersion = 202\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    Strings = (\r\n      'One'\r\n      2\r\n      True\r\n      'Two'#39's'\r\n      0\r\n"
                        "      False)\r\n"),
              std::string::npos)
        << text;
    // Converting the text back yields exactly the original binary.
    EXPECT_EQ(ToBinary(text), binary);

    for (const std::string& stream : {binary, ToBinary(text)}) {
        TListForm b;
        // The "stale" item must be replaced by the read, not kept in front of it.
        b.List->Items()->Add("stale");
        ReadList(b, stream);
        EXPECT_EQ(WriteList(b, props), binary);
        EXPECT_EQ(b.List->Items()->Text(), "One\nTwo's\n");
        // Item 0 reads back grayed and item 1 unchecked but disabled.
        EXPECT_EQ(States(*b.List), (std::vector<int>{2, 0}));
        EXPECT_FALSE(b.List->ItemEnabled(1));
        EXPECT_EQ(b.List->ItemHeight(), 21);
    }
}

TEST(QvCheckListBox, OlderFormFilesAndBadStates)
{
    // Without "InternalVersion": text, checked, enabled. Versions 1 to 201
    // add a state after them; states outside 0..2 read unchecked.
    struct TCase {
        const char* Body;
        std::vector<int> States;
        std::vector<bool> Enabled;
    };
    // Case 1 has no version: "a" True False is checked and disabled. Case 2 is version 7: the
    // trailing state 2 makes "a" grayed even though its checked flag is True. Case 3 is version
    // 300: the state comes second, and 9 and -1 both fall back to unchecked.
    const TCase cases[] = {
        {"    Strings = (\r\n      'a'\r\n      True\r\n      False\r\n      'b'\r\n      False\r\n      True)\r\n",
         {1, 0},
         {false, true}},
        {"    InternalVersion = 7\r\n    Strings = (\r\n      'a'\r\n      True\r\n      True\r\n      2\r\n"
         "      'b'\r\n      True\r\n      True\r\n      0)\r\n",
         {2, 0},
         {true, true}},
        {"    InternalVersion = 300\r\n    Strings = (\r\n      'a'\r\n      9\r\n      True\r\n      'b'\r\n"
         "      -1\r\n      True)\r\n",
         {0, 0},
         {true, true}},
    };
    for (const TCase& c : cases) {
        TListForm f;
        // Grayed must be allowed before the read, or case 2's grayed state could not be kept.
        f.List->SetAllowGrayed(true);
        // The body is wrapped in text for a form F containing List, so the reader finds the list
        // by name.
        ReadList(f, ToBinary(std::string("object F: TForm\r\n  object List: TQvCheckListBox\r\n") + c.Body +
                             "  end\r\nend\r\n"));
        EXPECT_EQ(f.List->Items()->Text(), "a\nb\n") << c.Body;
        EXPECT_EQ(States(*f.List), c.States) << c.Body;
        EXPECT_EQ(f.List->ItemEnabled(0), c.Enabled[0]) << c.Body;
        EXPECT_EQ(f.List->ItemEnabled(1), c.Enabled[1]) << c.Body;
    }
}

namespace {

// Records which defined properties a component would write.
class TRecordingFiler : public TFiler {
public:
    explicit TRecordingFiler(TStream& S) : TFiler(S, 0) {}
    // Records only whether each defined property has data to write; the reader and writer
    // procedures are ignored.
    void DefineProperty(const std::string& Name, TReaderProc, TWriterProc, bool HasData) override
    {
        Stored[Name] = HasData;
    }
    std::map<std::string, bool> Stored;
};

}  // namespace

TEST(QvCheckListBox, InheritedFormsWriteOnlyWhatDiffers)
{
    CLB ancestor, l;
    for (CLB* x : {&ancestor, &l}) {
        x->Items()->Add("Alpha");
        x->Items()->Add("Beta");
    }
    TStringStream s;
    // Every call writes into the same stream s; only the recorded flags are compared.
    auto stored = [&](TObject* Ancestor) {
        TRecordingFiler f(s);
        f.SetAncestor(Ancestor);
        l.DefineProperties(f);
        return f.Stored;
    };
    // With no ancestor both properties are written; with an identical ancestor neither is.
    EXPECT_EQ(stored(nullptr), (std::map<std::string, bool>{{"InternalVersion", true}, {"Strings", true}}));
    EXPECT_EQ(stored(&ancestor), (std::map<std::string, bool>{{"InternalVersion", false}, {"Strings", false}}));
    l.Items()->SetString(0, "ALPHA");  // case is no difference
    EXPECT_FALSE(stored(&ancestor)["Strings"]);
    l.SetChecked(0, true);
    // A difference in check state, in an enabled flag, or in the number of items makes Strings
    // written again.
    EXPECT_TRUE(stored(&ancestor)["Strings"]);
    l.SetChecked(0, false);
    l.SetItemEnabled(1, false);
    EXPECT_TRUE(stored(&ancestor)["Strings"]);
    ancestor.Items()->Add("Gamma");
    EXPECT_TRUE(stored(&ancestor)["Strings"]);
    CLB empty;
    TRecordingFiler f(s);
    // A list with no items writes no Strings, even without an ancestor.
    empty.DefineProperties(f);
    EXPECT_FALSE(f.Stored["Strings"]);
}

TEST(QvCheckListBox, CheckCellsDrawnFromTheImageGrid)
{
    // 96 x 39 is a grid of 6 columns of 16 pixels by 3 rows of 13, and cell n sits at column n %
    // 6, row n / 6. Cell 17 is column 5, row 2, at (80, 26); cell 13 is column 1, row 2, at (16,
    // 26).
    ASSERT_EQ(CheckBitmap()->Width(), 96);
    ASSERT_EQ(CheckBitmap()->Height(), 39);
    CLB l;
    l.resize(200, 120);
    l.SetColor(0x00FFFF);
    Fill(l, 2);
    l.SetAllowGrayed(true);
    l.SetCheckKind(CLB::ckCheckMarks);
    l.SetState(0, CLB::cbGrayed);
    l.SetItemEnabled(0, false);
    l.SetChecked(1, true);
    // Grabbing forces a paint, so BackBuffer holds the drawn items.
    l.viewport()->grab();
    // Item 0: grayed and disabled, cell (2 + 3, row 2); item 1: checked, cell (1, row 2).
    const int cells[] = {2 * 6 + 5, 2 * 6 + 1};
    for (int i = 0; i < 2; i++) {
        const TRect r = l.ItemRect(i);
        // The 16 x 13 cell is centred horizontally in the check column and vertically in the item.
        const int x0 = r.Left + (l.GetCheckWidth() - 16) / 2, y0 = r.Top + (r.Height() - 13) / 2;
        const int cx = cells[i] % 6 * 16, cy = cells[i] / 6 * 13;
        int mismatches = 0;
        for (int y = 0; y < 13; y++)
            for (int x = 0; x < 16; x++) {
                TColor want = CheckBitmap()->PixelColor(cx + x, cy + y);
                // Pixels of 0xFF00FF in the grid are transparent and must show the list colour
                // 0x00FFFF set above.
                if (want == 0xFF00FF)
                    want = 0x00FFFF;
                mismatches += l.BackBuffer().PixelColor(x0 + x, y0 + y) != want;
            }
        EXPECT_EQ(mismatches, 0) << i;
    }
}

// Also run with the windows scaled by 1.5 and 2 (tests/qv/CMakeLists.txt).
TEST(HighDpiQvCheckListBox, CheckCellsGrowWholeWithTheRatio)
{
    CLB l;
    l.resize(200, 120);
    l.SetColor(0x00FFFF);
    Fill(l, 2);
    l.SetChecked(1, true);
    const double ratio = qvtest::ScaledRatio(l.viewport());
    // A ratio of 0 or less means the run was not scaled, so the remaining checks would mean
    // nothing.
    ASSERT_GT(ratio, 0) << "the screen is not scaled as asked";
    EXPECT_EQ(qvtest::GrabMismatches(l.viewport(), l.BackBuffer()), 0) << ratio;

    // Item 1's checked box (cell 1 of row 0) fills a box of 16 x 13 times
    // the ratio, centred in the check column, in the cell's colours only.
    const int w = qvtest::Device(16, ratio), h = qvtest::Device(13, ratio);
    const TRect r = l.ItemRect(1);
    const int x0 = qvtest::Device(r.Left, ratio) + (qvtest::Device(l.GetCheckWidth(), ratio) - w) / 2;
    const int top = qvtest::Device(r.Top, ratio), bottom = qvtest::Device(r.Bottom, ratio);
    const int y0 = top + (bottom - top - h) / 2;
    // Comparing colour sets proves the scaled cell adds no blended colours beyond the cell's own.
    std::set<TColor> cell, drawn;
    for (int y = 0; y < 13; y++)
        for (int x = 0; x < 16; x++) {
            const TColor c = CheckBitmap()->PixelColor(16 + x, y);
            cell.insert(c == 0xFF00FF ? 0x00FFFF : c);
        }
    const TBitmap& b = l.BackBuffer();
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            drawn.insert(b.PixelColor(x, y));
    EXPECT_EQ(drawn, cell) << ratio;
    // Each image pixel lands whole where the scaled box puts it.
    int misplaced = 0;
    for (int sy = 0; sy < 13; sy++)
        for (int sx = 0; sx < 16; sx++) {
            const TColor c = CheckBitmap()->PixelColor(16 + sx, sy);
            // Each source pixel's centre is mapped into the scaled box. With w = 24, sx = 0 lands
            // at 0.75, giving column 0, and sx = 1 at 2.25, giving column 2.
            const int x = x0 + static_cast<int>((sx + 0.5) * w / 16), y = y0 + static_cast<int>((sy + 0.5) * h / 13);
            misplaced += b.PixelColor(x, y) != (c == 0xFF00FF ? 0x00FFFF : c);
        }
    EXPECT_EQ(misplaced, 0) << ratio;
}
