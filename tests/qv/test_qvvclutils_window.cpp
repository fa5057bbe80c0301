// Window and system helpers: command lines, centring, messages, memory blocks,
// variants, small strings and error texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QScreen>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <regex>

#include "platform/gui/Cursors.h"
#include "platform/gui/Messages.h"
#include "qv/qvVclutils_window.h"

using namespace qv;

// SplitCommandLine takes the first token as the program and rebuilds the rest. Quotes around a
// token are stripped, and an empty quoted token is dropped. Quote pairs inside a token are
// removed, and the token is requoted only if it then holds a blank. An unclosed quote runs to the
// end and is closed. A control character or a tab counts as a separator and becomes one space.
TEST(QvVclutilsWindow, SplitCommandLine)
{
    // A 300-character parameter checks that the rest of the line is carried whole.
    const std::string longParam(300, 'p');
    struct {
        std::string Line, Exe, Params;
    } cases[] = {
        {"\"/opt/my app/run\" \"a b\" c", "/opt/my app/run", "\"a b\" c"},
        {"", "", ""},
        {" \t ", "", ""},
        {"prog \"\" x", "prog", "x"},
        {"\"\"prog", "prog", ""},
        {"prog a\"\"b a\"x y\"z", "prog", "ab \"ax yz\""},
        {"prog \"unclosed arg", "prog", "\"unclosed arg\""},
        {"prog " + longParam + " end", "prog", longParam + " end"},
        {"prog\x01one\ttwo", "prog", "one two"},
    };
    for (const auto& c : cases) {
        // Both outputs start non-empty, so the empty and blank-only lines prove they are
        // overwritten.
        std::string exe = "stale", params = "stale";
        SplitCommandLine(c.Line, exe, params);
        EXPECT_EQ(exe, c.Exe) << c.Line;
        EXPECT_EQ(params, c.Params) << c.Line;
    }
}

TEST(QvVclutilsWindow, Centring)
{
    struct {
        TRect Window;
        int32_t W, H;
        TRect Expected;
    } cases[] = {
        {Rect(10, 10, 110, 60), 800, 600, Rect(350, 275, 450, 325)},
        {Rect(0, 0, 1000, 50), 800, 600, Rect(0, 275, 1000, 325)},
        {Rect(0, 0, 101, 700), 800, 600, Rect(349, 0, 450, 700)},
    };
    // Each rect keeps its size and is offset by half the spare room, rounded down. A 100 by 50
    // window in 800 by 600 lands at 350,275, and width 101 gives (800 - 101) / 2 = 349. A side
    // larger than the area, such as 1000 or 700, is pinned at 0.
    for (const auto& c : cases)
        EXPECT_EQ(CenteredWindowRect(c.Window, c.W, c.H), c.Expected) << c.Window.Right;
    // (10 - 3) / 2 truncates to 3. An item larger than the space gives 0, not a negative offset.
    EXPECT_EQ(CenterOffset(10, 3), 3);
    EXPECT_EQ(CenterOffset(10, 30), 0);

    QWidget parent;
    parent.resize(300, 200);
    auto* child = new QWidget(&parent);
    child->setGeometry(5, 5, 101, 50);
    // The child is centred in the parent's 300 by 200 area: (300 - 101) / 2 = 99 and (200 - 50) /
    // 2 = 75. At width 400 x is clamped to 0 while y stays centred.
    CenterControl(child);
    EXPECT_EQ(child->pos(), QPoint(99, 75));
    child->resize(400, 50);
    CenterControl(child);
    EXPECT_EQ(child->pos(), QPoint(0, 75));

    // Without names nothing is searched; off screen no other program is seen.
    EXPECT_EQ(FindPrevInstance("", ""), 0u);
    EXPECT_FALSE(ActivatePrevInstance("", "Dolmarin Capture"));

    QWidget wide;
    wide.resize(wide.screen()->geometry().width() + 500, 100);
    // A window wider than its screen keeps its frame's left edge on the screen's left. The
    // vertical position is still centred from the frame height.
    CenterWindow(&wide);
    EXPECT_EQ(wide.frameGeometry().left(), wide.screen()->geometry().left());
    EXPECT_EQ(wide.frameGeometry().top(), wide.screen()->geometry().top() +
                                              (wide.screen()->geometry().height() - wide.frameGeometry().height()) / 2);
}

TEST(QvVclutilsWindow, SmallStringsAndVariants)
{
    struct {
        const char* In;
        const char* DropT;
        const char* UpperFirst;
    } cases[] = {
        {"TForm", "Form", "Tform"}, {"T", "T", "T"}, {"tEdit", "Edit", "Tedit"},
        {"", "", ""},               {"mIXED", "mIXED", "Mixed"},
    };
    // DropT removes a leading T or t only when more text follows, so "T" stays. AnsiUpperFirstChar
    // lowercases the rest and uppercases the first character.
    for (const auto& c : cases) {
        EXPECT_EQ(DropT(c.In), c.DropT) << c.In;
        EXPECT_EQ(AnsiUpperFirstChar(c.In), c.UpperFirst) << c.In;
    }
    EXPECT_EQ(ResStr("x"), "x");
    // StrPAlloc returns a heap copy that is released with StrDispose.
    char* copy = StrPAlloc("abc");
    EXPECT_STREQ(copy, "abc");
    StrDispose(copy);
    std::string s;
    EXPECT_STREQ(StringToPChar(s), "");

    // No elements give a null but valid QVariant, and one element comes back unwrapped. More
    // elements give a QVariantList in order, with each element's type kept.
    EXPECT_TRUE(MakeVariant({}).isNull());
    EXPECT_TRUE(MakeVariant({}).isValid());
    std::vector<QVariant> one{QVariant(7)};
    EXPECT_EQ(MakeVariant(one), QVariant(7));
    std::vector<QVariant> three{QVariant(1), QVariant("b"), QVariant(2.5)};
    QVariant list = MakeVariant(three);
    ASSERT_EQ(list.typeId(), QMetaType::QVariantList);
    EXPECT_EQ(list.toList(), QVariantList({1, "b", 2.5}));
}

TEST(QvVclutilsWindow, KillMessageDropsWaitingMessagesButNeverTheQuit)
{
    struct TCounter : QObject {
        int Seen[2] = {};
        bool event(QEvent* E) override
        {
            if (E->type() == QEvent::Type(IEM_PROGRESS))
                Seen[0]++;
            else if (E->type() == QEvent::Type(IEM_FINISHWORK))
                Seen[1]++;
            return QObject::event(E);
        }
    } target;
    PostMessage(&target, IEM_PROGRESS, 0, 0);
    PostMessage(&target, IEM_PROGRESS, 1, 0);
    PostMessage(&target, IEM_FINISHWORK, 0, 0);
    // Only the still-posted progress events for the target are removed. The finish-work event
    // posted between them is delivered once.
    KillMessage(&target, IEM_PROGRESS);
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.Seen[0], 0);
    EXPECT_EQ(target.Seen[1], 1);

    // The quit request survives; the filter takes it so the test run goes on.
    struct TQuitFilter : QObject {
        int Quits = 0;
        bool eventFilter(QObject*, QEvent* E) override
        {
            if (E->type() != QEvent::Quit)
                return false;
            Quits++;
            return true;
        }
    } filter;
    // The filter is installed before posting so the Quit is consumed instead of ending the
    // application. It is removed right after the flush.
    QCoreApplication::instance()->installEventFilter(&filter);
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    // With a null target and WM_QUIT, the pending application Quit must stay queued. Flushing only
    // Quit events then shows it arrives once.
    KillMessage(nullptr, WM_QUIT);
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Quit);
    QCoreApplication::instance()->removeEventFilter(&filter);
    EXPECT_EQ(filter.Quits, 1);
}

TEST(QvVclutilsWindow, MemoryBlocks)
{
    // Blocks start zero-filled, and size 0 gives null.
    EXPECT_EQ(AllocMemo(0), nullptr);
    void* p = AllocMemo(100);
    ASSERT_NE(p, nullptr);
    auto* bytes = static_cast<unsigned char*>(p);
    EXPECT_EQ(GetMemoSize(p), 100);
    // GetMemoSize finds the block size from any address inside the block. It returns 0 for null or
    // for memory not from AllocMemo.
    EXPECT_EQ(GetMemoSize(bytes + 99), 100);
    EXPECT_EQ(GetMemoSize(nullptr), 0);
    int local = 0;
    EXPECT_EQ(GetMemoSize(&local), 0);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(bytes[i], 0);
    bytes[99] = 7;
    // The block may move, so bytes is taken again. Old contents survive, and the grown part from
    // 100 to 199 is zero.
    p = ReallocMemo(p, 200);
    bytes = static_cast<unsigned char*>(p);
    EXPECT_EQ(bytes[99], 7);
    for (int i = 100; i < 200; i++)
        ASSERT_EQ(bytes[i], 0);
    EXPECT_EQ(GetMemoSize(p), 200);
    // FreeMemo clears the caller's pointer, so the second call gets null and must do nothing.
    FreeMemo(p);
    EXPECT_EQ(p, nullptr);
    FreeMemo(p);

    const char a[] = "abcdefgh", b[] = "abcdefgX";
    // Only the given count is compared: the arrays first differ at index 7.
    EXPECT_TRUE(CompareMem(a, b, 7));
    EXPECT_FALSE(CompareMem(a, b, 8));
    void* ptrs[5] = {&ptrs[0], &ptrs[1], &ptrs[2], &ptrs[3], &ptrs[4]};
    // The results fit three entries moved from index 0 to index 1 with the overlap handled. Slots
    // 1 to 3 hold the old 0 to 2, and slot 4 is untouched.
    HugeMove(ptrs, 1, 0, 3);
    EXPECT_EQ(ptrs[1], &ptrs[0]);
    EXPECT_EQ(ptrs[3], &ptrs[2]);
    EXPECT_EQ(ptrs[4], &ptrs[4]);
    void* q = ptrs;
    // HugeInc and HugeDec move the pointer in place, and HugeInc lands where HugeOffset does for
    // the same 16.
    HugeInc(q, 16);
    EXPECT_EQ(q, HugeOffset(ptrs, 16));
    HugeDec(q, 16);
    EXPECT_EQ(q, static_cast<void*>(ptrs));
}

TEST(QvVclutilsWindow, EnvironmentErrorsAndVersion)
{
    const std::string value(5000, 'v');
    // A 5000-character value checks GetEnvVar does not truncate; an unset variable reads as empty.
    setenv("QV_TEST_LONG_VALUE", value.c_str(), 1);
    EXPECT_EQ(GetEnvVar("QV_TEST_LONG_VALUE"), value);
    unsetenv("QV_TEST_LONG_VALUE");
    EXPECT_EQ(GetEnvVar("QV_TEST_LONG_VALUE"), "");

    // Code 0 raises nothing. Any other code throws EOSErrorCode holding the code and a message
    // made of "System Error.  Code: N.", CRLF, and the system's error text.
    EXPECT_NO_THROW(RaiseWin32Error(0));
    try {
        RaiseWin32Error(ENOENT);
        ADD_FAILURE() << "no exception";
    } catch (const EOSErrorCode& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
        EXPECT_EQ(e.Message(), "System Error.  Code: " + std::to_string(ENOENT) + ".\r\nNo such file or directory");
    }
    // CheckWin32(false) takes its code from errno, so errno is set right before the call.
    errno = EACCES;
    try {
        CheckWin32(false);
        ADD_FAILURE() << "no exception";
    } catch (const EOSErrorCode& e) {
        EXPECT_EQ(e.ErrorCode, EACCES);
    }
    EXPECT_NO_THROW(CheckWin32(true));
    EXPECT_THROW(LoadDLL("/nonexistent/libnothing.so"), EOSErrorCode);

    EXPECT_TRUE(std::regex_match(GetWindowsVersion(), std::regex(R"(Linux \d+\.\d\d+\.\d\d\d+.*)")))
        << GetWindowsVersion();

    // Dialog units follow the application font.
    EXPECT_GT(DialogUnitsToPixelsX(100), 0);
    // Each pixel round trip only has to come back within 8 units of 400.
    EXPECT_NEAR(PixelsToDialogUnitsX(DialogUnitsToPixelsX(400)), 400, 8);
    EXPECT_NEAR(PixelsToDialogUnitsY(DialogUnitsToPixelsY(400)), 400, 8);
}

TEST(QvVclutilsWindow, MessageBoxesAndNotImplemented)
{
    // Answers the message box that comes up with the button of that text.
    QString shown, title;
    QString answer;
    // The boxes are modal, so this 10 ms timer fires inside their event loop. It records the
    // active box's text and title and clicks the button whose text, without & mnemonics, equals
    // answer. With no such button it records a failure and rejects the box so the loop ends.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        title = box->windowTitle();
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove('&') == answer) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << answer.toStdString();
        box->reject();
    });
    poll.start();

    answer = "No";
    EXPECT_EQ(MsgBox("Caption", "Go on?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(shown, "Go on?");
    EXPECT_EQ(title, "Caption");
    answer = "Retry";
    EXPECT_EQ(MsgBox("Caption", "Again?", MB_ABORTRETRYIGNORE), IDRETRY);
    answer = "Cancel";
    // MsgDlg takes a button set built with MsgDlgButton and returns 2 when Cancel is clicked and 6
    // when Yes is clicked.
    EXPECT_EQ(MsgDlg("Sure?", mtConfirmation, MsgDlgButton(mbYes) | MsgDlgButton(mbCancel), 0), 2);
    answer = "Yes";
    EXPECT_EQ(MsgDlg("Sure?", mtConfirmation, MsgDlgButton(mbYes) | MsgDlgButton(mbCancel), 0), 6);

    answer = "OK";
    SetScreenCursor(crHourGlass);
    // The timer dismisses the message with OK, and NotImplemented then throws EAbort. The
    // hourglass set just before is expected to be back at crDefault.
    EXPECT_THROW(NotImplemented(), EAbort);
    EXPECT_EQ(shown, "Function not yet implemented");
    EXPECT_EQ(ScreenCursor(), crDefault);
}
