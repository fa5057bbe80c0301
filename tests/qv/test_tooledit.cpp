/*
 * Runs the combo edit family inside a running QApplication. The mask and pop-up placement helpers
 * are checked as plain functions. Real widgets are then driven by key, mouse, focus, drag and
 * locale events sent straight to them with QApplication::sendEvent. File and folder dialogs are
 * replaced by answer callbacks installed with SetFileDialogAnswer and SetDirDialogAnswer, which
 * the file fixture clears after each test. Date tests run under DateLocaleFixture, whose
 * TFixedDates sets the short date format and separator, and under which Today() is expected to be
 * 12 May 2024. The last test writes published properties through the component stream and reads
 * them into a fresh control to compare them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <memory>

#include "platform/base/Exceptions.h"
#include "platform/gui/Controls.h"
#include "platform/gui/FileDialogs.h"
#include "qv/FileUtil.h"
#include "qv/PickDate.h"
#include "qv/ToolEdit.h"
#include "FixedDates.h"
#include "PublishedRoundTrip.h"

using namespace qv;

namespace {

// Sends only a press, with no release, straight to the widget. Text is what the edit would insert
// for a printable key.
void Key(QWidget* W, int KeyCode, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {})
{
    QKeyEvent press(QEvent::KeyPress, KeyCode, Mods, Text);
    QApplication::sendEvent(W, &press);
}

// Builds a left-button event at a widget-local point, with the matching global position. On
// release the held-buttons state is empty, as Qt reports once the button is up.
void Mouse(QWidget* W, QEvent::Type Type, const QPoint& At)
{
    QMouseEvent e(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Qt::LeftButton,
                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

// A press followed by a release at the same point is what widgets see as a click.
void Click(QWidget* W, const QPoint& At)
{
    Mouse(W, QEvent::MouseButtonPress, At);
    Mouse(W, QEvent::MouseButtonRelease, At);
}

// A pop-up whose value is a text.
class TTextPopup : public TPopupWindow {
public:
    using TPopupWindow::TPopupWindow;
    QVariant GetValue() const override { return Value; }
    // A null value is stored as the marker "<null>", so tests can tell a null hand-over apart from
    // an empty text.
    void SetValue(const QVariant& V) override { Value = V.isNull() ? QString("<null>") : V.toString(); }
    QString Value;
};

class TPopupEdit : public TComboEdit {
public:
    // The close-up callback is routed to PopupCloseUp, through which the edit accepts or cancels
    // the pop-up's value. The pop-up gets its fixed size before SetPopup registers it.
    TPopupEdit()
    {
        PopupWin = new TTextPopup(this);
        PopupWin->resize(50, 40);
        PopupWin->OnCloseUp = [this](QObject* S, bool A) { PopupCloseUp(S, A); };
        SetPopup(PopupWin);
    }
    TTextPopup* PopupWin;
};

class DateLocaleFixture : public ::testing::Test {
protected:
    // Switches the fixed locale's short format and separator. Edits built afterwards take the new
    // field order.
    void UseLocale(const std::string& ShortFormat, char Sep = '/') { FDates.Use(ShortFormat, Sep); }
    qvtest::TFixedDates FDates;
};

}  // namespace

// In each case the leading '!' and the middle save-literals field are dropped, 9 becomes 0, L
// becomes A, 0 becomes 9 and c becomes x. A character that has its own meaning in Qt masks, such
// as X, is escaped. The blank character after the last ';' is kept and defaults to a space. '/' is
// replaced by the current locale's date separator, so the dotted locale turns "!99/99/9999;1; "
// into "00.00.0000; ".
TEST(ComboEdit, EditMasksBecomeQtInputMasks)
{
    TDateLocale dotted;
    dotted.ShortDateFormat = "dd.mm.yyyy";
    dotted.DateSeparator = '.';
    struct Case {
        const char* Mask;
        const TDateLocale* Locale;
        const char* Expected;
    } cases[] = {
        {"!99/99/9999;1; ", nullptr, "00/00/0000; "},
        {"!99/99/9999;1; ", &dotted, "00.00.0000; "},
        {"!9999/99/99;1;_", nullptr, "0000/00/00;_"},
        {"LL-00;0;*", nullptr, "AA-99;*"},  // required letters and digits
        {"\\A9:c", nullptr, "\\A0:x; "},    // escaped literal, the time separator
        {"X9", nullptr, "\\X0; "},          // a Qt mask character as a literal
        {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        TDateLocale slash;
        slash.DateSeparator = '/';
        SetDateLocale(c.Locale ? c.Locale : &slash);
        EXPECT_EQ(EditMaskToInputMask(c.Mask), QString(c.Expected)) << c.Mask;
    }
    // Passing null restores the default locale, so later tests do not inherit the last case's
    // separator.
    SetDateLocale(nullptr);
}

TEST(ComboEdit, PopupOpensBelowOrAboveAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    struct Case {
        QRect Edit;
        QSize Popup;
        bool AlignLeft;
        QPoint Expected;
    } cases[] = {
        {{300, 100, 120, 21}, {180, 120}, false, {240, 121}},   // below, right edges aligned
        {{300, 500, 120, 21}, {180, 120}, false, {240, 380}},   // no room below: above
        {{10, 100, 120, 21}, {180, 120}, false, {10, 121}},     // right-aligned would leave the screen
        {{300, 100, 120, 21}, {180, 120}, true, {300, 121}},    // left edges aligned
        {{700, 100, 90, 21}, {180, 120}, true, {610, 121}},     // left-aligned would pass the right edge
        {{-50, 100, 60, 21}, {180, 120}, true, {0, 121}},       // never left of the screen
        {{750, 100, 40, 21}, {900, 120}, false, {-100, 121}},   // wider than the screen: pushed left
    };
    // The pop-up opens below the edit (100 + 21 = 121) unless its bottom would pass the screen;
    // then it opens above (500 - 120 = 380). It is right-aligned by default (420 - 180 = 240).
    // When the chosen alignment would leave the screen the other is used: 10 instead of -50, and
    // 610 instead of 700. x is clamped to at least 0. A pop-up wider than the screen is pushed so
    // its right edge meets the screen's edge (800 - 900 = -100).
    for (const Case& c : cases)
        EXPECT_EQ(ComboPopupOrigin(c.Edit, c.Popup, screen, c.AlignLeft), c.Expected)
            << c.Edit.x() << "," << c.Edit.y() << " align left " << c.AlignLeft;
}

// For a 21-pixel button the glyph is 15 by 4. Row 0 has no black pixel, and three 2 by 2 black
// dots fill rows 1 and 2 at x 1, 6 and 11. The widths expected here (21 to 15, 30 to 24, 3 to 1)
// fit the button width minus 6, with a minimum of 1.
TEST(ComboEdit, EllipsisDotsOnATwentyOnePixelButton)
{
    const QImage img = EllipsisGlyph(21);
    ASSERT_EQ(img.size(), QSize(15, 4));
    std::string row1, row0;
    for (int x = 0; x < 15; ++x) {
        row0 += img.pixel(x, 0) == qRgb(0, 0, 0) ? '#' : '.';
        row1 += img.pixel(x, 1) == qRgb(0, 0, 0) ? '#' : '.';
    }
    EXPECT_EQ(row0, "...............");
    EXPECT_EQ(row1, ".##...##...##..");
    EXPECT_EQ(img.pixel(1, 2), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1, 3), qRgb(255, 255, 255));
    EXPECT_EQ(EllipsisGlyph(3).width(), 1);

    TComboEdit edit;
    edit.SetGlyphKind(TCustomComboEdit::gkEllipsis);
    EXPECT_EQ(edit.Glyph().size(), QSize(15, 4));
    EXPECT_EQ(edit.NumGlyphs(), 1);
    // An ellipsis glyph is made, not stored, so the width counts as stored only after
    // SetButtonWidth. Changing the width remakes the glyph.
    EXPECT_FALSE(edit.IsButtonWidthStored());
    edit.SetButtonWidth(30);
    EXPECT_TRUE(edit.IsButtonWidthStored());
    EXPECT_EQ(edit.Glyph().width(), 24);
}

// The edit is read-only when ReadOnly is set or DirectInput is off. The button and Alt+Down still
// work whenever ReadOnly is off. A working case counts 2 clicks: one from ButtonClick and one from
// the key.
TEST(ComboEdit, ReadOnlyDirectInputAndTheClickKey)
{
    struct Case {
        bool ReadOnly, DirectInput;
        bool EditReadOnly, ButtonWorks;
    } cases[] = {
        {false, true, false, true},
        {false, false, true, true},
        {true, true, true, false},
        {true, false, true, false},
    };
    for (const Case& c : cases) {
        TComboEdit edit;
        int clicks = 0;
        edit.OnButtonClick = [&](TObject*) { ++clicks; };
        edit.SetReadOnly(c.ReadOnly);
        edit.SetDirectInput(c.DirectInput);
        EXPECT_EQ(edit.isReadOnly(), c.EditReadOnly);
        edit.Button()->ButtonClick();
        Key(&edit, Qt::Key_Down, Qt::AltModifier);  // Alt+Down, the default click key
        EXPECT_EQ(clicks, c.ButtonWorks ? 2 : 0) << c.ReadOnly << c.DirectInput;
        // Typing goes in only with direct input and not read-only.
        edit.SetText("");
        Key(&edit, Qt::Key_A, Qt::NoModifier, "a");
        EXPECT_EQ(edit.Text(), c.EditReadOnly ? "" : "a");
    }
    TComboEdit edit;
    int clicks = 0;
    edit.OnButtonClick = [&](TObject*) { ++clicks; };
    // A button width of 0 leaves no button, and the click key then does nothing.
    edit.SetButtonWidth(0);
    Key(&edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(clicks, 0) << "no button, no click key";
}

TEST(ComboEdit, HeightBelowTheMinimumIsRaised)
{
    TComboEdit edit;
    edit.show();
    // A height below GetMinHeight is raised to it on resize, while a larger one such as 40 is
    // kept. The button's container must still end inside the edit's right edge.
    edit.resize(100, 3);
    EXPECT_EQ(edit.height(), edit.GetMinHeight());
    edit.resize(100, 40);
    EXPECT_EQ(edit.height(), 40);
    EXPECT_LE(edit.Button()->parentWidget()->geometry().right(), edit.width() - 1);
}

TEST(ComboEdit, PopupDropsDownClosesAndAccepts)
{
    TPopupEdit edit;
    edit.show();
    edit.SetText("abc");
    int changes = 0;
    edit.OnChange = [&](TObject*) { ++changes; };
    // DoClick hands the edit's text to the pop-up. Accepting copies the pop-up's value back, fires
    // OnChange once and lifts the read-only state set while the pop-up showed.
    edit.DoClick();
    ASSERT_TRUE(edit.PopupVisible());
    EXPECT_EQ(edit.PopupWin->Value, "abc");
    EXPECT_TRUE(edit.isReadOnly()) << "the edit is read-only while the pop-up shows";

    // The press on the button that closes the pop-up accepts and does not reopen it.
    edit.PopupWin->Value = "chosen";
    Click(edit.Button(), {3, 3});
    EXPECT_FALSE(edit.PopupVisible());
    EXPECT_EQ(edit.Text(), "chosen");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(edit.isReadOnly());

    // Escape cancels, Enter accepts; both are taken by the edit.
    struct Case {
        int Key;
        const char* Text;
    } cases[] = {{Qt::Key_Escape, "chosen"}, {Qt::Key_Return, "from enter"}};
    for (const Case& c : cases) {
        edit.DoClick();
        ASSERT_TRUE(edit.PopupVisible());
        edit.PopupWin->Value = "from enter";
        // The event is built here so its accepted flag can be read after the edit handles it.
        // Escape keeps "chosen", while Return takes the pop-up's "from enter".
        QKeyEvent press(QEvent::KeyPress, c.Key, Qt::NoModifier);
        QApplication::sendEvent(&edit, &press);
        EXPECT_TRUE(press.isAccepted());
        EXPECT_FALSE(edit.PopupVisible());
        EXPECT_EQ(edit.Text(), c.Text);
    }

    // An empty text hands a null value to the pop-up; a release inside it accepts.
    edit.SetText("");
    edit.DoClick();
    EXPECT_EQ(edit.PopupWin->Value, "<null>");
    edit.PopupWin->Value = "released";
    Mouse(edit.PopupWin, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(edit.Text(), "released");
}

// With no pop-up open, Return is passed on and the dialog's default button clicks. With the pop-up
// open, the same key closes it and is used up, so pressed stays false.
TEST(ComboEdit, EnterWithoutPopupReachesTheFormsDefaultButton)
{
    QDialog form;
    auto* edit = new TPopupEdit;
    edit->setParent(&form);
    auto* ok = new QPushButton("OK", &form);
    ok->setDefault(true);
    bool pressed = false;
    QObject::connect(ok, &QPushButton::clicked, [&] { pressed = true; });
    form.show();
    edit->setFocus();
    Key(edit, Qt::Key_Return);
    EXPECT_TRUE(pressed);

    pressed = false;
    form.show();
    edit->DoClick();
    Key(edit, Qt::Key_Return);
    EXPECT_FALSE(pressed) << "Enter closing the pop-up stays in the edit";
}

TEST(ComboEdit, PressElsewhereAndLeavingCancelThePopup)
{
    QWidget form;
    auto* edit = new TPopupEdit;
    edit->setParent(&form);
    auto* other = new QWidget(&form);
    other->setGeometry(0, 40, 50, 20);
    form.show();
    edit->SetText("kept");
    edit->DoClick();
    edit->PopupWin->Value = "dropped";
    // A press on another widget of the form cancels the pop-up. Its "dropped" value is thrown away
    // and the text stays "kept".
    Mouse(other, QEvent::MouseButtonPress, {2, 2});
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_EQ(edit->Text(), "kept");

    // Leaving the edit closes the pop-up and lets the focus go.
    auto* next = new QLineEdit(&form);
    next->show();
    edit->DoClick();
    ASSERT_TRUE(edit->PopupVisible());
    // The focus is moved before FocusOut arrives. The test checks that the edit cancels its pop-up
    // without taking the focus back.
    next->setFocus(Qt::TabFocusReason);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    EXPECT_FALSE(edit->PopupVisible());
    EXPECT_EQ(edit->Text(), "kept");
    EXPECT_EQ(form.focusWidget(), next);
}

// ---- file and folder edits ----

namespace {

class FileEditFixture : public ::testing::Test {
protected:
    // Three files are made, one with a blank in its name, so the quoting of dropped and chosen
    // names can be seen.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        for (const char* name : {"one.txt", "two words.txt", "three.txt"}) {
            const std::string path = FDir.path().toStdString() + "/" + name;
            std::ofstream(path) << "x";
            Files.push_back(path);
        }
    }
    void TearDown() override
    {
        // Clearing both answer hooks keeps one test's fake dialogs from answering in the next.
        SetFileDialogAnswer({});
        SetDirDialogAnswer({});
    }
    // Sends DragEnter and then Drop, with the names as local-file URLs, in the order a real drag
    // delivers them.
    static void Drop(QWidget* W, const std::vector<std::string>& Names)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& n : Names)
            urls << QUrl::fromLocalFile(QString::fromStdString(n));
        data.setUrls(urls);  // text/uri-list
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &drop);
    }
    QTemporaryDir FDir;
    std::vector<std::string> Files;
};

}  // namespace

TEST_F(FileEditFixture, DroppedFilesOnTheFileNameEdit)
{
    TFilenameEdit edit;
    int drops = 0;
    edit.OnDropFiles = [&](TObject*) { ++drops; };
    Drop(&edit, Files);
    // Drops are ignored until SetAcceptFiles(true), and no OnDropFiles fires for them.
    EXPECT_EQ(edit.Text(), "") << "drops are off by default";
    EXPECT_EQ(drops, 0);

    edit.SetAcceptFiles(true);
    // Without multi-select only the first dropped name is taken. The text quotes it because it has
    // a blank, FileName returns it bare, and DialogFiles stays empty.
    Drop(&edit, {Files[1], Files[0], Files[2]});
    EXPECT_EQ(edit.Text(), "\"" + Files[1] + "\"") << "a name with a blank is quoted";
    EXPECT_EQ(edit.FileName(), Files[1]);
    EXPECT_TRUE(edit.DialogFiles().empty()) << "only the first file without multi-select";
    EXPECT_EQ(drops, 1);

    edit.SetDialogOptions(TFilenameEdit::ofAllowMultiSelect | TFilenameEdit::ofHideReadOnly);
    // With ofAllowMultiSelect the text holds the first name, and DialogFiles lists every dropped
    // name in drop order.
    Drop(&edit, Files);
    EXPECT_EQ(edit.Text(), Files[0]);
    EXPECT_EQ(edit.DialogFiles(), Files);

    // Names of any length are taken whole.
    const std::string longName = FDir.path().toStdString() + "/" + std::string(250, 'n') + ".txt";
    std::ofstream(longName) << "x";
    edit.SetDialogOptions(TFilenameEdit::ofHideReadOnly);
    Drop(&edit, {longName});
    EXPECT_EQ(edit.FileName(), longName);
}

TEST_F(FileEditFixture, DroppedFilesOnTheFolderEdit)
{
    TDirectoryEdit edit;
    edit.SetAcceptFiles(true);
    const std::string folder = FDir.path().toStdString() + "/";
    // The folder edit keeps only the folder of a dropped file, ending in '/'.
    Drop(&edit, {Files[0], Files[1]});
    EXPECT_EQ(edit.Text(), folder);
    // In multiple-folder mode dropped entries are appended to the current text after ';'. The
    // folder set by the first drop is followed by Files[0]'s folder and "/tmp". LongName converts
    // each entry with ShortToLongPath.
    edit.SetMultipleDirs(true);
    Drop(&edit, {Files[0], "/tmp"});
    EXPECT_EQ(edit.Text(), folder + ";" + folder + ";/tmp");
    const std::string longFolder = ShortToLongPath(folder);
    EXPECT_EQ(edit.LongName(), longFolder + ";" + longFolder + ";" + ShortToLongPath("/tmp"));
}

TEST_F(FileEditFixture, FileDialogAnswerBecomesTheText)
{
    TFilenameEdit edit;
    std::vector<TFileDialogRequest> requests;
    SetFileDialogAnswer([&](const TFileDialogRequest& R) {
        requests.push_back(R);
        TFileDialogResult result;
        result.Ok = true;
        result.Files = {Files[1]};
        return result;
    });
    // Only the program part of a command-line text becomes the dialog's FileName, and its folder
    // becomes InitialDir. Title and filter fall back to "Browse" and all files. The chosen name is
    // quoted because it has a blank.
    edit.SetText(Files[0] + " -x");  // a command line: its program part starts the dialog
    edit.DoClick();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].FileName, Files[0]);
    EXPECT_EQ(requests[0].InitialDir, FDir.path().toStdString());
    EXPECT_EQ(requests[0].Title, "Browse");
    EXPECT_EQ(requests[0].Filter, "All files (*.*)|*.*");
    EXPECT_EQ(edit.Text(), "\"" + Files[1] + "\"");
    EXPECT_EQ(edit.FileName(), Files[1]);

    // A veto before the dialog: no dialog, text unchanged.
    edit.OnBeforeDialog = [](TObject*, std::string&, bool& Action) { Action = false; };
    edit.DoClick();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(edit.FileName(), Files[1]);

    // A veto after it, and a cancelled dialog, leave the text too.
    edit.OnBeforeDialog = nullptr;
    edit.OnAfterDialog = [](TObject*, std::string&, bool& Action) { Action = false; };
    edit.DoClick();
    EXPECT_EQ(edit.FileName(), Files[1]);
    edit.OnAfterDialog = nullptr;
    SetFileDialogAnswer([](const TFileDialogRequest&) { return TFileDialogResult{}; });
    edit.DoClick();
    EXPECT_EQ(edit.FileName(), Files[1]);

    // Another kind of dialog keeps the settings.
    edit.SetFilter("Text|*.txt");
    edit.SetDialogTitle("Pick");
    edit.SetDialogKind(TFilenameEdit::dkSave);
    SetFileDialogAnswer([&](const TFileDialogRequest& R) {
        requests.push_back(R);
        return TFileDialogResult{};
    });
    edit.DoClick();
    EXPECT_EQ(requests.back().Mode, TFileDialogMode::Save);
    EXPECT_EQ(requests.back().Filter, "Text|*.txt");
    EXPECT_EQ(requests.back().Title, "Pick");
    EXPECT_EQ(requests.back().FileName, Files[1]);

    // A name containing '|' is refused with EComboEditError, and the previous name is kept.
    EXPECT_THROW(edit.SetFileName("bad|name"), EComboEditError);
    EXPECT_EQ(edit.FileName(), Files[1]);
}

TEST_F(FileEditFixture, FolderDialogStartsAtTheRootWithoutAFolder)
{
    TDirectoryEdit edit;
    std::vector<std::string> starts;
    std::string answer = FDir.path().toStdString();
    SetDirDialogAnswer([&](const TDirDialogRequest& R) {
        starts.push_back(R.Directory);
        return answer;
    });
    // An empty text, and a folder that does not exist, both start the dialog at "/". With multiple
    // folders the answer is appended after ';' and also becomes InitialDir.
    edit.DoClick();
    edit.SetMultipleDirs(true);
    edit.SetText("/nowhere/at/all");
    answer = "/tmp";
    edit.DoClick();
    EXPECT_EQ(starts, (std::vector<std::string>{"/", "/"}));
    EXPECT_EQ(edit.Text(), "/nowhere/at/all;/tmp");
    EXPECT_EQ(edit.InitialDir(), "/tmp");
}

TEST(FileDialogs, FiltersBecomeQtNameFilters)
{
    // Each "description|patterns" pair becomes "description (patterns)". "*.*" turns into "*", and
    // patterns split on ';' are joined by a blank. A pair with no pattern part reuses the
    // description, as in "Odd (Odd)". An empty filter gives no entries.
    EXPECT_EQ(FilterToNameFilters("All files (*.*)|*.*"), std::vector<std::string>{"All files (*.*) (*)"});
    EXPECT_EQ(FilterToNameFilters("Text|*.txt; *.log|Odd"),
              (std::vector<std::string>{"Text (*.txt *.log)", "Odd (Odd)"}));
    EXPECT_TRUE(FilterToNameFilters("").empty());
}

// ---- date edit ----

TEST_F(DateLocaleFixture, MaskAndFormatFollowTheLocaleOrder)
{
    struct Case {
        const char* ShortFormat;
        TCustomDateEdit::TYearDigits Digits;
        const char* Mask;
        const char* Format;
    } cases[] = {
        {"dd/mm/yyyy", TCustomDateEdit::dyFour, "!99/99/9999;1; ", "DD/MM/YYYY"},
        {"dd/mm/yyyy", TCustomDateEdit::dyTwo, "!99/99/99;1; ", "DD/MM/YY"},
        {"m/d/yy", TCustomDateEdit::dyFour, "!99/99/9999;1; ", "MM/DD/YYYY"},
        {"yyyy-mm-dd", TCustomDateEdit::dyFour, "!9999/99/99;1; ", "YYYY/MM/DD"},
        {"yyyy-mm-dd", TCustomDateEdit::dyTwo, "!99/99/99;1; ", "YY/MM/DD"},
    };
    // Mask and format follow only the order of day, month and year in the short format. "m/d/yy"
    // still gives two-digit fields, and with dyFour a four-digit year. The mask keeps '/' as its
    // separator placeholder, and dyTwo shortens only the year.
    for (const Case& c : cases) {
        UseLocale(c.ShortFormat);
        TDateEdit edit;
        edit.SetYearDigits(c.Digits);
        EXPECT_EQ(edit.EditMask(), c.Mask) << c.ShortFormat;
        EXPECT_EQ(edit.DateFormat(), c.Format) << c.ShortFormat;
    }

    // The edit follows a locale change while it runs, keeping its date.
    UseLocale("dd/mm/yyyy");
    TDateEdit edit;
    edit.SetYearDigits(TCustomDateEdit::dyFour);
    edit.SetDate(EncodeDate(2024, 3, 7));
    EXPECT_EQ(edit.Text(), "07/03/2024");
    UseLocale("mm.dd.yyyy", '.');
    QEvent change(QEvent::LocaleChange);
    // The LocaleChange sent to the application makes the edit redraw its date in the new order and
    // separator, so 7 March 2024 reads "03.07.2024" while Date() is unchanged.
    QApplication::sendEvent(qApp, &change);
    EXPECT_EQ(edit.Text(), "03.07.2024");
    EXPECT_EQ(edit.Date(), EncodeDate(2024, 3, 7));
}

TEST_F(DateLocaleFixture, UntouchedMaskReadsTheEmptyDate)
{
    TDateEdit edit;
    edit.SetYearDigits(TCustomDateEdit::dyFour);
    // Untouched mask blanks read as NullDate, and the text does not count as stored.
    EXPECT_EQ(edit.Text(), "  /  /    ");
    EXPECT_EQ(edit.Date(), NullDate);
    EXPECT_FALSE(edit.IsTextStored());
    // DefaultToday makes Date() report Today() for an empty edit. The blanks change then rewrites
    // the text, which shows today's date.
    edit.SetDefaultToday(true);
    EXPECT_EQ(edit.Date(), Today());
    edit.SetBlanksChar('_');
    EXPECT_EQ(edit.Text(), "12/05/2024") << "an empty date is set as today with DefaultToday";
    edit.SetDefaultToday(false);
    edit.SetDate(NullDate);
    EXPECT_EQ(edit.Text(), "__/__/____");
    EXPECT_FALSE(edit.IsTextStored());
    // A control character such as 7 is refused as the blanks character, and it reads back as a
    // space.
    edit.SetBlanksChar(7);
    EXPECT_EQ(edit.BlanksChar(), ' ');

    // Date() returns NullDate for an impossible date such as 31 February; only CheckValidDate
    // throws.
    edit.SetText("31/02/2024");
    EXPECT_EQ(edit.Date(), NullDate) << "reading never raises";
    EXPECT_THROW(edit.CheckValidDate(), EConvertError);
    edit.SetText("01/02/2024");
    EXPECT_NO_THROW(edit.CheckValidDate());
    EXPECT_EQ(edit.Date(), EncodeDate(2024, 2, 1));
}

TEST_F(DateLocaleFixture, KeysStepTheDateAndJumpToToday)
{
    const TDateTime today = EncodeDate(2024, 5, 12);
    struct Case {
        bool DirectInput;
        const char* Start;
        int Key;
        Qt::KeyboardModifiers Mods;
        const char* Text;
        TDateTime Expected;
    } cases[] = {
        {true, "", Qt::Key_Plus, Qt::KeypadModifier, "+", today + 1},
        {true, "", Qt::Key_Minus, Qt::KeypadModifier, "-", today - 1},
        {true, "28/02/2024", Qt::Key_Plus, Qt::KeypadModifier, "+", EncodeDate(2024, 2, 29)},
        {true, "01/01/2024", Qt::Key_T, Qt::NoModifier, "t", today},
        {true, "01/01/2024", Qt::Key_Plus, Qt::NoModifier, "+", EncodeDate(2024, 1, 1)},  // main keyboard: swallowed
        {false, "01/01/2024", Qt::Key_T, Qt::ShiftModifier, "T", EncodeDate(2024, 1, 1)},
        {false, "", Qt::Key_Plus, Qt::KeypadModifier, "+", NullDate},
    };
    // Keypad + and - step one day, from today when the edit is empty; 28 February 2024 steps to
    // the leap day. T jumps to today. A + from the main keyboard is swallowed. With DirectInput
    // off none of these keys changes the date, so an empty edit stays NullDate.
    for (const Case& c : cases) {
        TDateEdit edit;
        edit.SetYearDigits(TCustomDateEdit::dyFour);
        edit.SetText(c.Start);
        edit.SetDirectInput(c.DirectInput);
        QKeyEvent press(QEvent::KeyPress, c.Key, c.Mods, c.Text);
        QApplication::sendEvent(&edit, &press);
        EXPECT_EQ(edit.Date(), c.Expected) << c.Start << " " << c.Text << " direct " << c.DirectInput;
    }
}

TEST_F(DateLocaleFixture, CalendarHintsKeepFourLines)
{
    TDateEdit edit;
    // Only the first four hints are kept, in order. An empty line leaves that button's built-in
    // tooltip in place.
    edit.SetCalendarHints({"a", "", "c", "d", "e", "f"});
    EXPECT_EQ(edit.CalendarHints(), (QStringList{"a", "", "c", "d"}));
    auto* popup = static_cast<TPopupCalendar*>(edit.Popup());
    EXPECT_EQ(popup->Buttons(0)->toolTip(), "a");
    EXPECT_EQ(popup->Buttons(1)->toolTip(), "Previous Month") << "an empty line keeps the hint";
    EXPECT_EQ(popup->Buttons(3)->toolTip(), "d");
}

TEST_F(DateLocaleFixture, PopupCalendarPicksAndAcceptsDates)
{
    TDateEdit edit;
    edit.SetYearDigits(TCustomDateEdit::dyFour);
    edit.SetText("30/12/2024");
    edit.DoClick();
    ASSERT_TRUE(edit.PopupVisible());
    auto* popup = static_cast<TPopupCalendar*>(edit.Popup());
    TLocCalendar* cal = popup->Calendar();
    EXPECT_EQ(cal->CalendarDate(), EncodeDate(2024, 12, 30));
    EXPECT_EQ(popup->TitleLabel()->text(), "M12, 2024");

    // The edit's keys move the calendar while it shows.
    Key(&edit, Qt::Key_Right);
    Key(&edit, Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_EQ(cal->CalendarDate(), EncodeDate(2025, 1, 1));
    EXPECT_EQ(popup->TitleLabel()->text(), "M1, 2025");
    Key(&edit, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(cal->CalendarDate(), EncodeDate(2026, 1, 1));
    Key(&edit, Qt::Key_T, Qt::NoModifier, "t");
    EXPECT_EQ(cal->CalendarDate(), Today());
    EXPECT_EQ(edit.Text(), "30/12/2024") << "nothing is taken before the pop-up closes";

    // A click on an empty cell neither selects nor closes; one on a day closes and accepts.
    popup->resize(187, 124);
    cal->resize(183, 102);
    // May 2024 starts on a Wednesday: the first row's start is empty.
    const int col = 0, row = 1;
    ASSERT_TRUE(cal->CellDayText(col, row).empty());
    const TDateTime before = cal->CalendarDate();
    Click(cal, cal->CellRect(col, row).center());
    EXPECT_TRUE(edit.PopupVisible());
    EXPECT_EQ(cal->CalendarDate(), before);
    // A click on a day closes the pop-up and writes that day with the shown month and year. The
    // day is read with CellDayText, so the check does not depend on which date sits in that cell.
    Click(cal, cal->CellRect(6, 3).center());
    EXPECT_FALSE(edit.PopupVisible());
    EXPECT_EQ(edit.Text(), cal->CellDayText(6, 3) + "/05/2024");
}

TEST_F(DateLocaleFixture, AcceptDateVetoLeavesTheText)
{
    TDateEdit edit;
    edit.SetYearDigits(TCustomDateEdit::dyFour);
    edit.SetText("01/01/2024");
    bool veto = true;
    TDateTime offered = 0;
    edit.OnAcceptDate = [&](TObject*, TDateTime& D, bool& Action) {
        offered = D;
        if (veto)
            Action = false;
        else
            D += 1;
    };
    // Opening at 1 January and pressing Right selects the 2nd, which Return offers to
    // OnAcceptDate, and the veto keeps the old text. Without the veto the handler's D += 1 makes
    // the accepted date 3 January.
    edit.DoClick();
    Key(&edit, Qt::Key_Right);
    Key(&edit, Qt::Key_Return);
    EXPECT_EQ(offered, EncodeDate(2024, 1, 2));
    EXPECT_EQ(edit.Text(), "01/01/2024");

    // The handler may change the date it accepts.
    veto = false;
    edit.DoClick();
    Key(&edit, Qt::Key_Right);
    Key(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.Date(), EncodeDate(2024, 1, 3));

    // The same in the dialog style.
    veto = true;
    // In dialog style there is no pop-up, and DoClick runs TSelectDateDlg modally. The zero-delay
    // timer therefore acts inside its loop: it moves from 3 January to 3 February and accepts, and
    // the veto keeps 3 January.
    edit.SetCalendarStyle(TCustomDateEdit::csDialog);
    EXPECT_EQ(edit.Popup(), nullptr);
    QString caption;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TSelectDateDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle();
        dlg->Calendar->GoNextMonth();
        dlg->accept();
    });
    edit.DoClick();
    EXPECT_EQ(caption, "Select a Date");
    EXPECT_EQ(offered, EncodeDate(2024, 2, 3));
    EXPECT_EQ(edit.Date(), EncodeDate(2024, 1, 3));
}

// ---- published properties through the component stream ----

namespace {

// Writes the properties a control's class declares above Base in binary and
// as form text, reads them back into a new control and compares them one by
// one; Check looks at the control read back.
template <class T>
void ExpectRoundTrip(const std::function<void(T&)>& Setup, const QMetaObject& Base,
                     const std::function<void(T&)>& Check = {})
{
    // Both forms and both controls carry the same names, so the property paths collected on the
    // source resolve to the matching control when read into the target.
    TForm from, to;
    from.setObjectName("Form1");
    to.setObjectName("Form1");
    auto* source = new T(&from);
    auto* target = new T(&to);
    source->setObjectName("Ctl");
    target->setObjectName("Ctl");
    Setup(*source);
    // Only properties declared by the classes between Base and T are written, through the paths
    // OwnPropertyPaths returns.
    const TStringList paths = qvtest::OwnPropertyPaths(*source, Base, "Ctl");
    qvtest::TRoundTrip t;
    try {
        qvtest::WriteAndReadBack(&from, paths, &to, t);
    } catch (const std::exception& E) {
        // FAIL returns from this function, so the compare and Check are skipped; the written form
        // text is shown with the error.
        FAIL() << source->metaObject()->className() << ": " << E.what() << "\n" << t.Text;
    }
    const QMetaObject* m = source->metaObject();
    // Property indices from Base.propertyCount() upward are the ones added above Base, the same
    // set that was written.
    for (int i = Base.propertyCount(); i < m->propertyCount(); i++) {
        const char* name = m->property(i).name();
        EXPECT_EQ(source->property(name), target->property(name)) << m->className() << "." << name << "\n" << t.Text;
    }
    if (Check)
        Check(*target);
}

}  // namespace

TEST_F(DateLocaleFixture, PublishedPropertiesRoundTrip)
{
    // Every property is set away from its default, so a value lost in writing or reading shows up
    // in the compare.
    ExpectRoundTrip<TComboEdit>(
        [](TComboEdit& a) {
            a.SetAlignment(TCustomComboEdit::taCenter);
            a.SetButtonHint("Pick");
            a.SetGlyphKind(TCustomComboEdit::gkEllipsis);
            a.SetButtonWidth(30);
            a.SetClickKey(0x4000 | 0x71);  // Ctrl+F2
            a.SetDirectInput(false);
            a.SetReadOnly(true);
            a.SetEditMask("LL-00;1;_");
            a.SetText("ab-12");
        },
        QLineEdit::staticMetaObject, [](TComboEdit& b) { EXPECT_EQ(b.Text(), "ab-12"); });
    // A glyph of its own is kept; the made ones above are not stored.
    QImage glyph(32, 16, QImage::Format_RGB32);
    glyph.fill(QColor(128, 128, 0));
    glyph.setPixel(20, 3, qRgb(255, 0, 0));
    ExpectRoundTrip<TComboEdit>(
        [&](TComboEdit& a) {
            a.SetGlyph(glyph);
            a.SetNumGlyphs(2);
        },
        QLineEdit::staticMetaObject,
        [&](TComboEdit& b) {
            EXPECT_EQ(b.GlyphKind(), TCustomComboEdit::gkCustom);
            EXPECT_EQ(b.Glyph(), glyph);
            EXPECT_EQ(b.NumGlyphs(), 2);
        });
    ExpectRoundTrip<TDateEdit>(
        [](TDateEdit& a) {
            a.SetYearDigits(TCustomDateEdit::dyFour);
            a.SetDate(EncodeDate(2023, 11, 5));
            a.SetBlanksChar('_');
            a.SetCalendarHints({"y-", "m-", "m+", "y+"});
            a.SetCalendarStyle(TCustomDateEdit::csDialog);
            a.SetCheckOnExit(true);
            a.SetDefaultToday(true);
            a.SetDialogTitle("When?");
            a.SetPopupAlign(TCustomComboEdit::epaLeft);
            a.SetPopupColor(clAqua);
            a.SetStartOfWeek(TDayOfWeekName::Sun);
            a.SetWeekends(0x41);
            a.SetWeekendColor(clBlue);
        },
        QLineEdit::staticMetaObject,
        [](TDateEdit& b) {
            // Date and calendar style survive the trip, and the dialog style leaves the read-back
            // edit without a pop-up.
            EXPECT_EQ(b.Date(), EncodeDate(2023, 11, 5));
            EXPECT_EQ(b.Popup(), nullptr);
        });
    ExpectRoundTrip<TFilenameEdit>(
        [](TFilenameEdit& a) {
            a.SetAcceptFiles(true);
            a.SetDialogKind(TFilenameEdit::dkSavePicture);
            a.SetDefaultExt("png");
            a.SetFilter("Pictures|*.png;*.bmp");
            a.SetFilterIndex(2);
            a.SetInitialDir("/tmp");
            a.SetHistoryList({"/a", "/b"});
            a.SetDialogOptions(TFilenameEdit::ofAllowMultiSelect | TFilenameEdit::ofFileMustExist);
            a.SetDialogTitle("Save picture");
        },
        QLineEdit::staticMetaObject);
    ExpectRoundTrip<TDirectoryEdit>(
        [](TDirectoryEdit& a) {
            a.SetDialogKind(TDirectoryEdit::dkWin32);
            a.SetDialogText("Where to?");
            a.SetDialogOptions(TDirectoryEdit::sdAllowCreate | TDirectoryEdit::sdPrompt);
            a.SetInitialDir("/tmp");
            a.SetMultipleDirs(true);
        },
        QLineEdit::staticMetaObject);
    ExpectRoundTrip<TQvCalendar>(
        [](TQvCalendar& a) {
            a.SetCalendarDate(EncodeDate(2022, 8, 9));
            a.SetReadOnly(true);
            a.SetStartOfWeek(TDayOfWeekName::Sat);
            a.SetUseCurrentDate(false);
            a.SetWeekendColor(clGreen);
            a.SetWeekends(0x03);
        },
        QWidget::staticMetaObject, [](TQvCalendar& b) { EXPECT_EQ(b.CalendarDate(), EncodeDate(2022, 8, 9)); });
}
