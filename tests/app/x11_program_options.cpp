// The real program on the X session: the first start's wizard, the ten
// default hot keys, stored options across a restart, and a stored value that
// cannot be read.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramSession.h"

#ifdef DC_PROGRAM

namespace {

using namespace program_session;

// Ids of the program's visible windows, its overlays included.
std::vector<std::string> ProgramWindows()
{
    std::vector<std::string> ids;
    for (const QString& line :
         QString::fromStdString(Xdo({"search", "--onlyvisible", "--classname", "^dolmarin-capture$"})).split('\n'))
        if (!line.trimmed().isEmpty())
            ids.push_back(line.trimmed().toStdString());
    return ids;
}

// Waits for a visible window of the program that is not among Before; its
// id, or empty.
std::string WaitNewWindow(const std::vector<std::string>& Before, int Ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        for (const std::string& id : ProgramWindows())
            if (std::find(Before.begin(), Before.end(), id) == Before.end())
                return id;
        Sleep(50);
    }
    return {};
}

class OptionsProgramTest : public ProgramFixture {
protected:
    void StoreRaw(const std::function<void(TRegistry&)>& Write)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.CreateKey("\\Software\\RureziVodeduru\\Wizard"));
        ASSERT_TRUE(reg.OpenKey("\\Software\\RureziVodeduru", true));
        Write(reg);
    }
};

TEST_F(OptionsProgramTest, TheFirstStartShowsTheWizardBeforeTheMainWindowAndTheNextStartDoesNot)
{
    Start();
    std::string wizard;
    bool mainFirst = false;
    QElapsedTimer t;
    t.start();
    while (wizard.empty() && t.elapsed() < 20000) {
        if (!Visible(MainTitle).empty())
            mainFirst = true;
        const auto w = Visible(WizardTitle);
        if (!w.empty())
            wizard = w.front();
        Sleep(30);
    }
    ASSERT_FALSE(wizard.empty());
    EXPECT_FALSE(mainFirst);
    EXPECT_TRUE(Visible(MainTitle).empty());
    {
        TRegistry reg;
        EXPECT_TRUE(reg.KeyExists("\\Software\\RureziVodeduru\\Wizard"));
    }
    // Cancel, then No: the wizard ends and the main window comes up.
    Key(wizard, "alt+c");
    const std::string question = WaitVisible(MainTitle);
    ASSERT_FALSE(question.empty());
    Key(question, "alt+n");
    QElapsedTimer gone;
    gone.start();
    while (!Visible(WizardTitle).empty() && gone.elapsed() < 10000)
        Sleep(50);
    EXPECT_TRUE(Visible(WizardTitle).empty());
    EXPECT_FALSE(WaitVisible(MainTitle).empty());
    Stop();

    Start();
    t.restart();
    bool wizardAgain = false;
    while (t.elapsed() < 5000 && !wizardAgain) {
        wizardAgain = !Visible(WizardTitle).empty();
        Sleep(50);
    }
    EXPECT_FALSE(wizardAgain);
    EXPECT_EQ(FProgram.state(), QProcess::Running);
}

TEST_F(OptionsProgramTest, TheWizardFinishedByKeyboardStoresItsChoices)
{
    Start();
    const std::string wizard = WaitVisible(WizardTitle);
    ASSERT_FALSE(wizard.empty());
    // Each page starts on its first choice; Space takes it and Down the next.
    const std::vector<std::string> keys = {
        "alt+n",                                                 // Welcome: Next
        "space", "Down", "Tab", "Tab", "Tab", "space",           // "Crtl + 1", Next
        "space", "Down", "Down", "alt+n",                        // Capture Desktop, Next
        "space", "Down", "alt+n",                                // print only, Next
        "space", "Down", "Down", "Down", "Down", "Down",         // PNG
        "Tab", "Tab", "space"};                                  // Finish
    Xdo({"windowactivate", "--sync", QString::fromStdString(wizard)});
    for (const std::string& k : keys) {
        Xdo({"key", "--clearmodifiers", QString::fromStdString(k)});
        Sleep(150);
    }
    const std::string main = WaitVisible(MainTitle);
    ASSERT_FALSE(main.empty());
    EXPECT_TRUE(Visible(WizardTitle).empty());
    EXPECT_TRUE(QFileInfo::exists(FDir.path() + "/xdg/autostart/DolmarinCapture.desktop"));
    // Exit from the menu; the options are stored on the way out.
    ASSERT_TRUE(ExitThroughFileMenu(main));
    const std::string text = StoredText();
    for (const char* part : {"object hkCaptureDesktop: THotKey\r\n        HotKey = 16433\r\n        Modifiers = [hkCtrl]\r\n",
                             "object cbPrintCaptured: TCheckBox\r\n        Checked = True\r\n",
                             "object cbSaveCaptured: TCheckBox\r\n        Checked = False\r\n",
                             "object cbFileFormat: TComboBox\r\n        ItemIndex = 5\r\n",
                             "object cbLoadAtStartup: TCheckBox\r\n          Checked = True\r\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST_F(OptionsProgramTest, ACorruptStoredValueDoesNotStopTheProgram)
{
    StoreRaw([](TRegistry& r) { r.WriteString("TFormOptions", "object FormOptions: TFormOptions\r\n  obj"); });
    Start();
    Sleep(2500);
    ASSERT_EQ(FProgram.state(), QProcess::Running);
    // Start-up went on with the installed hot keys.
    Key({}, "ctrl+alt+0");
    const std::string menu = WaitVisible("^Capture Menu$");
    EXPECT_FALSE(menu.empty());
    if (!menu.empty())
        Key(menu, "Escape");
}

TEST_F(OptionsProgramTest, ChangedOptionsSurviveARestart)
{
    // Three settings changed: not minimised at start, the capture menu on
    // Ctrl+Shift+M, and close ends the program.
    StoreOptions({{"cbStartMinimized: TCheckBox\r\n          Checked = True", "cbStartMinimized: TCheckBox\r\n          Checked = False"},
                  {"HotKey = 49200\r\n        Modifiers = [hkCtrl, hkAlt]", "HotKey = 24653\r\n        Modifiers = [hkShift, hkCtrl]"},
                  {"cbClickClose: TComboBox\r\n          ItemIndex = 1", "cbClickClose: TComboBox\r\n          ItemIndex = 0"}});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Start();
        const std::string main = WaitVisible(MainTitle);
        ASSERT_FALSE(main.empty());
        Key(main, "ctrl+shift+m");
        const std::string menu = WaitVisible("^Capture Menu$");
        ASSERT_FALSE(menu.empty());
        Key(menu, "Escape");
        Sleep(300);
        Key(main, "ctrl+alt+0");
        Sleep(1000);
        EXPECT_TRUE(Visible("^Capture Menu$").empty());
        // Close ends the program, which stores its options on the way out.
        Key(main, "alt+F4");
        ASSERT_TRUE(Ended());
        EXPECT_EQ(FProgram.exitCode(), 0);
        const std::string text = StoredText();
        EXPECT_NE(text.find("HotKey = 24653\r\n        Modifiers = [hkShift, hkCtrl]"), std::string::npos) << text;
        EXPECT_NE(text.find("cbStartMinimized: TCheckBox\r\n          Checked = False"), std::string::npos);
        EXPECT_NE(text.find("cbClickClose: TComboBox\r\n          ItemIndex = 0"), std::string::npos);
    }
}

TEST_F(OptionsProgramTest, EachDefaultHotKeyRunsItsCommand)
{
    const std::string folder = (FDir.path() + "/shots").toStdString();
    StoreOptions({{"cbSaveCaptured: TCheckBox\r\n        Checked = False", "cbSaveCaptured: TCheckBox\r\n        Checked = True"},
                  {"Text = '" + QDir::homePath().toStdString() + "'", "Text = '" + folder + "'"},
                  {"cbFileFormat: TComboBox\r\n        ItemIndex = 1", "cbFileFormat: TComboBox\r\n        ItemIndex = 4"},
                  {"cbStartMinimized: TCheckBox\r\n          Checked = True", "cbStartMinimized: TCheckBox\r\n          Checked = False"}});
    Start();
    ASSERT_FALSE(WaitVisible(MainTitle).empty());

    // What completes each command's interaction (none for most): the size
    // dialog's keys, typed into the dialog itself, then the mouse on the
    // overlay once it is up. Capture Active Window is left out: under the
    // test session's window manager no window stays active once the program
    // has minimised itself.
    struct Case {
        const char* Key;
        const char* Caption;
        const char* DialogKeys;
        std::vector<QStringList> Finish;
    } cases[] = {
        {"ctrl+alt+1", "Capture Desktop", nullptr, {}},
        {"ctrl+alt+2", "Speed Capture Desktop", nullptr, {}},
        {"ctrl+alt+3", "Capture Whole Screen", nullptr, {}},
        {"ctrl+alt+5", "Capture Selection", nullptr,
         {{"mousemove", "200", "200"}, {"mousedown", "1"}, {"sleep", "0.2"}, {"mousemove", "300", "260"},
          {"sleep", "0.1"}, {"mousemove", "420", "330"}, {"sleep", "0.2"}, {"mouseup", "1"}}},
        {"ctrl+alt+6", "Capture Object", nullptr, {{"mousemove", "960", "540"}, {"click", "1"}}},
        {"ctrl+alt+7", "Capture Polygon", nullptr,
         {{"mousemove", "300", "300"}, {"mousedown", "1"}, {"sleep", "0.2"}, {"mousemove", "350", "300"},
          {"sleep", "0.1"}, {"mousemove", "400", "300"}, {"sleep", "0.1"}, {"mousemove", "400", "400"},
          {"sleep", "0.1"}, {"mousemove", "300", "400"}, {"sleep", "0.2"}, {"mouseup", "1"}}},
        {"ctrl+alt+8", "Capture Icon", nullptr, {{"mousemove", "500", "500"}, {"click", "1"}}},
        {"ctrl+alt+9", "Capture Specific Size Selection", "Return", {{"mousemove", "600", "400"}, {"click", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        const QStringList old = Shots();
        std::vector<std::string> before = ProgramWindows();
        Key({}, c.Key);
        if (c.DialogKeys) {
            // The keys go to the dialog, not to whichever window has the
            // focus a moment after the hot key.
            const std::string dialog = WaitVisible("^Selection Dimentions$");
            ASSERT_FALSE(dialog.empty()) << "no size dialog";
            before = ProgramWindows();
            Key(dialog, c.DialogKeys);
        }
        if (!c.Finish.empty()) {
            // The overlay comes up, then takes the mouse.
            ASSERT_FALSE(WaitNewWindow(before).empty()) << "no overlay";
            Sleep(500);
            for (const QStringList& step : c.Finish)
                Xdo(step);
        }
        QElapsedTimer t;
        t.start();
        while (Shots().size() == old.size() && t.elapsed() < 15000)
            Sleep(100);
        QStringList added = Shots();
        for (const QString& s : old)
            added.removeAll(s);
        ASSERT_EQ(added.size(), 1);
        // The specific-size caption ends in the number of open children.
        EXPECT_TRUE(added[0].startsWith(c.Caption) && added[0].endsWith(".bmp")) << added[0].toStdString();
        Sleep(300);
    }

    // An interactive capture cancelled with Escape saves nothing: Escape
    // once the overlay is up, then the overlay goes.
    const int before = static_cast<int>(Shots().size());
    const std::vector<std::string> windows = ProgramWindows();
    Key({}, "ctrl+alt+5");
    const std::string overlay = WaitNewWindow(windows);
    ASSERT_FALSE(overlay.empty()) << "no overlay";
    Sleep(500);
    Xdo({"key", "Escape"});
    auto overlayShown = [&] {
        const std::vector<std::string> now = ProgramWindows();
        return std::find(now.begin(), now.end(), overlay) != now.end();
    };
    QElapsedTimer gone;
    gone.start();
    while (overlayShown() && gone.elapsed() < 30000)
        Sleep(100);
    EXPECT_FALSE(overlayShown()) << "the overlay stayed";
    Sleep(500);
    EXPECT_EQ(static_cast<int>(Shots().size()), before);

    // The capture menu.
    Key({}, "ctrl+alt+0");
    const std::string menu = WaitVisible("^Capture Menu$");
    EXPECT_FALSE(menu.empty());
    if (!menu.empty())
        Key(menu, "Escape");
}

}  // namespace

#endif
