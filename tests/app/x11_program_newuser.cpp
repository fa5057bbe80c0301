// The program as a new user meets it, on the X session with real keys and
// clicks: captures from the tray, the tray icon, the update offer, the tool
// bar's hints, typing a held hot key into its box, Escape in the options
// dialog and the wizard, and help without a desktop opener.
#include <QCoreApplication>
#include <QEventLoop>
#include <QMdiArea>
#include <QMessageBox>
#include <QScreen>
#include <QToolBar>

#include "ProgramSession.h"
#include "app/ChildForm.h"
#include "app/DimentionsForm.h"
#include "app/MainForm.h"
#include "app/OptionsForm.h"
#include "app/PopupForm.h"
#include "imaging/core/ieinit.h"
#include "imaging/view/vivezuzview.h"

#ifdef DC_PROGRAM

namespace {

using namespace program_session;

class NewUserTest : public ProgramFixture {
protected:
    // The program's window in the tray host's strip at the bottom right.
    static std::string TrayIconWindow()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000) {
            for (const QString& line :
                 QString::fromStdString(Xdo({"search", "--classname", "dolmarin-capture"})).split('\n')) {
                const std::string id = line.trimmed().toStdString();
                if (id.empty())
                    continue;
                const QRect r = Geometry(id);
                if (r.width() > 0 && r.width() <= 64 && r.top() >= 1080 - 24)
                    return id;
            }
            Sleep(100);
        }
        return {};
    }
    // A message box of the program (captioned like the main window), other
    // than the window Main.
    static std::string WaitMessageBox(const std::string& Main, int Ms = 15000)
    {
        return WaitVisible(MainTitle, Ms, {Main});
    }
    // Waits until the main window is the program's only window of its name.
    static bool WaitOnlyMain(int Ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (Visible(MainTitle).size() > 1) {
            if (t.elapsed() > Ms)
                return false;
            Sleep(50);
        }
        return true;
    }
    static void ExpectCentred(const std::string& Window)
    {
        const QRect r = Geometry(Window);
        ASSERT_GT(r.width(), 0);
        // The screen is 1920 x 1080 less the tray host's strip.
        EXPECT_NEAR(r.center().x(), 960, 40) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_NEAR(r.center().y(), 528, 40) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
};

TEST_F(NewUserTest, ACaptureFromTheTrayBringsTheMainWindowBack)
{
    StoreOptions(SavedShots(true));
    Start();
    Sleep(1500);
    ASSERT_TRUE(Visible(MainTitle).empty());
    ASSERT_TRUE(PressUntilShot("ctrl+alt+2"));
    EXPECT_FALSE(WaitVisible(MainTitle).empty());
}

TEST_F(NewUserTest, TheFirstDoubleClickOnTheTrayIconRestoresTheWindow)
{
    StoreOptions(SavedShots(true));
    Start();
    const std::string icon = TrayIconWindow();
    ASSERT_FALSE(icon.empty());
    // The icon shows before the main window goes into the tray.
    ASSERT_TRUE(WaitGone(MainTitle));
    Xdo({"mousemove", "--window", QString::fromStdString(icon), "8", "8"});
    Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    const std::string main = WaitVisible(MainTitle);
    ASSERT_FALSE(main.empty());
    // Back in the tray by Close (the default close setting), and out again:
    // whether the window manager saw the window minimised before the tray
    // hid it is a matter of timing, so a few rounds.
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        Key(main, "alt+F4");
        ASSERT_TRUE(WaitGone(MainTitle));
        Xdo({"mousemove", "--window", QString::fromStdString(icon), "8", "8"});
        Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
        ASSERT_FALSE(WaitVisible(MainTitle).empty());
    }
}

TEST_F(NewUserTest, AcceptingANewerVersionEndsTheProgramAndItsBoxesAreCentred)
{
    // The update server: a folder served over HTTP, its list older at first.
    QDir().mkpath(FDir.path() + "/www/updates");
    auto list = [&](const char* Text) {
        QFile f(FDir.path() + "/www/updates/dolmarincapture.lst");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
    };
    list("100 http://127.0.0.1:9/new\n");
    QProcess server;
    server.start("/usr/bin/python3", {"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                                      FDir.path() + "/www", "0"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QString port;
    QElapsedTimer t;
    t.start();
    while (port.isEmpty() && t.elapsed() < 15000) {
        server.waitForReadyRead(500);
        const QString out = QString::fromLocal8Bit(server.readAllStandardOutput());
        const qsizetype at = out.indexOf(" port ");
        if (at >= 0)
            port = out.mid(at + 6).section(' ', 0, 0);
    }
    ASSERT_FALSE(port.isEmpty());
    // The desktop's browser: a stand-in that records the address.
    const QString bin = FDir.path() + "/bin", record = FDir.path() + "/opened";
    QDir().mkpath(bin);
    {
        QFile opener(bin + "/xdg-open");
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\n").toUtf8());
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    StoreOptions(SavedShots(false));
    Start({{"DOLMARIN_UPDATE_SERVER", "http://127.0.0.1:" + port},
           {"PATH", bin + ":" + QString::fromLocal8Bit(qgetenv("PATH"))}});
    const std::string main = WaitVisible(MainTitle);
    ASSERT_FALSE(main.empty());

    // Nothing newer: the answer is centred on the screen.
    Key(main, "alt+h");
    Sleep(300);
    Key({}, "u");
    std::string box = WaitMessageBox(main);
    ASSERT_FALSE(box.empty());
    ExpectCentred(box);
    Key(box, "Return");
    ASSERT_TRUE(WaitOnlyMain());

    // A newer one: the question is centred too, and Yes ends the program
    // although Close only minimises it to the tray.
    list("999 http://127.0.0.1:9/new\n");
    Key(main, "alt+h");
    Sleep(300);
    Key({}, "u");
    box = WaitMessageBox(main);
    ASSERT_FALSE(box.empty());
    ExpectCentred(box);
    Key(box, "alt+y");
    EXPECT_TRUE(Ended());
    server.kill();
    server.waitForFinished(5000);
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll().toStdString(), "http://127.0.0.1:9/new");
}

TEST_F(NewUserTest, AHotKeyBoxTakesACombinationTheProgramHolds)
{
    StoreOptions(SavedShots(false));
    Start();
    const std::string main = WaitVisible(MainTitle);
    ASSERT_FALSE(main.empty());
    // The hot keys work before the options dialog opens.
    ASSERT_TRUE(PressUntilShot("ctrl+alt+2"));
    Key(main, "F10");
    const std::string options = WaitVisible(OptionsTitle);
    ASSERT_FALSE(options.empty());
    Key(options, "alt+h");
    Sleep(300);
    // The tab bar, then the boxes in the table's order: Capture Polygon is
    // the seventh.
    for (int i = 0; i < 7; i++) {
        Xdo({"key", "Tab"});
        Sleep(100);
    }
    Xdo({"key", "--clearmodifiers", "ctrl+alt+5"});
    Sleep(1500);
    // The key went to the box, not to Capture Selection's overlay.
    EXPECT_FALSE(Visible(OptionsTitle).empty());
    // Out of the boxes (Capture Icon .. Capture Menu) to the buttons.
    for (int i = 0; i < 4; i++) {
        Xdo({"key", "Tab"});
        Sleep(100);
    }
    Key(options, "Escape");
    ASSERT_TRUE(WaitGone(OptionsTitle));
    // The box has let go of the keys: they capture again.
    EXPECT_TRUE(PressUntilShot("ctrl+alt+2", 10000));
    ASSERT_TRUE(ExitThroughFileMenu(main));
    const std::string text = StoredText();
    EXPECT_NE(text.find("object hkCapturePolygon: THotKey\r\n        HotKey = 49205\r\n"), std::string::npos) << text;
}

TEST_F(NewUserTest, EscapeClosesTheOptionsDialogAndCancelsTheWizard)
{
    // The wizard of the first start: Escape asks as Cancel does; No ends it.
    Start();
    const std::string wizard = WaitVisible(WizardTitle);
    ASSERT_FALSE(wizard.empty());
    Key(wizard, "Escape");
    const std::string question = WaitVisible(MainTitle);
    ASSERT_FALSE(question.empty());
    Key(question, "alt+n");
    EXPECT_TRUE(WaitGone(WizardTitle));
    const std::string main = WaitVisible(MainTitle);
    ASSERT_FALSE(main.empty());

    // The options dialog closes on Escape, as on its Close button.
    Key(main, "F10");
    const std::string options = WaitVisible(OptionsTitle);
    ASSERT_FALSE(options.empty());
    ExpectCentred(options);
    Key(options, "Escape");
    EXPECT_TRUE(WaitGone(OptionsTitle));
    EXPECT_EQ(FProgram.state(), QProcess::Running);
}

TEST_F(NewUserTest, HelpWithoutADesktopOpenerShowsAMessage)
{
    StoreOptions(SavedShots(false));
    QDir().mkpath(FDir.path() + "/nobin");
    Start({{"PATH", FDir.path() + "/nobin"}});
    const std::string main = WaitVisible(MainTitle);
    ASSERT_FALSE(main.empty());
    Key(main, "F1");
    const std::string box = WaitMessageBox(main);
    ASSERT_FALSE(box.empty());
    Key(box, "Return");
    EXPECT_TRUE(WaitOnlyMain());
    EXPECT_EQ(FProgram.state(), QProcess::Running);
}

// The same in the program's own process, for the message's text.
TEST(NewUserHelp, WithoutADesktopOpenerTheMessageNamesTheHelpPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/nobin");
    const QByteArray path = qgetenv("PATH"), cache = qgetenv("XDG_CACHE_HOME");
    qputenv("PATH", (dir.path() + "/nobin").toUtf8());
    qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
    IEInitialize();
    auto* main = new TFormMain();
    std::string shown;
    main->ShowMessage = [&](const std::string& Text) { shown = Text; };
    main->show();
    QElapsedTimer t;
    t.start();
    qint64 next = 500;
    while (shown.empty() && t.elapsed() < 15000) {
        if (t.elapsed() >= next) {
            // The tool by its full name: the search path is empty.
            QProcess::execute("/usr/bin/xdotool", {"windowactivate", "--sync", QString::number(main->winId())});
            QProcess::execute("/usr/bin/xdotool", {"key", "F1"});
            next = t.elapsed() + 3000;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    delete main;
    qputenv("PATH", path);
    if (cache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cache);
    EXPECT_NE(shown.find((dir.path() + "/cache/").toStdString()), std::string::npos) << shown;
    EXPECT_NE(shown.find("/DOLMARINCAPTURE.html"), std::string::npos) << shown;
}

// In the program's own process, for the buttons' tips: a capture by its hot
// key and Close All by a click on its button keep every tip the command list
// and the tool bar give.
TEST(NewUserToolBar, HintsStayThoseOfTheCommandListAfterCaptureAndCloseAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* v : {"DOLMARIN_CONFIG_DIR", "XDG_CONFIG_HOME"})
        saved.push_back({v, std::getenv(v) ? std::getenv(v) : ""});
    ::setenv("DOLMARIN_CONFIG_DIR", (dir.path() + "/cfg").toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/xdg").toLocal8Bit().constData(), 1);
    IEInitialize();
    FormMain = new TFormMain();
    FormDimentions = new TFormDimentions(FormMain);
    FormOptions = new TFormOptions();
    FormOptions->FormCreate(FormMain, FormMain->HotKeyAtom.data());
    FormPopup = new TFormPopup(FormMain);
    FormMain->show();
    auto pump = [](int Ms, const std::function<bool()>& Done = [] { return false; }) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Ms && !Done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    pump(1500);
    auto tip = [](QAction* A) { return FormMain->ToolBar->widgetForAction(A)->toolTip().toStdString(); };
    auto expectTips = [&](const char* When) {
        SCOPED_TRACE(When);
        EXPECT_EQ(tip(FormMain->aSaveAs), "Save image under new name");
        EXPECT_EQ(tip(FormMain->aCloseAll), "Close all images");
        EXPECT_EQ(tip(FormMain->aPrintSetup), "Printer setup");
        EXPECT_EQ(tip(FormMain->aCaptureDesktop), "Capture everything on your desktop");
        EXPECT_EQ(tip(FormMain->aCut), "Cut selected image portion");
        EXPECT_EQ(tip(FormMain->aCopy), "Copy selected image portion");
        EXPECT_EQ(tip(FormMain->aPaste), "Paste selected image portion");
        EXPECT_EQ(tip(FormMain->aCrop), "Crop selected image portion");
        EXPECT_EQ(tip(FormMain->aOptions), "Change special key, output type, save folder, etc.");
    };
    expectTips("at start");

    auto captured = [] {
        TMDIChild* c = FormMain->ActiveMDIChild();
        return c && !c->VivezUzView->GetIsEmpty();
    };
    QElapsedTimer t;
    t.start();
    while (!captured() && t.elapsed() < 20000) {
        Xdo({"key", "--clearmodifiers", "ctrl+alt+2"});
        pump(3000, captured);
    }
    ASSERT_TRUE(captured());
    pump(1000, [] { return FormMain->isVisible() && !FormMain->isMinimized(); });
    expectTips("after a capture");

    // The capture was never saved: Close All asks, and is told to discard it.
    FormMain->AskSaveChanges = [](const std::string&) { return int(QMessageBox::No); };
    QWidget* closeAll = FormMain->ToolBar->widgetForAction(FormMain->aCloseAll);
    const QPoint at = closeAll->mapToGlobal(closeAll->rect().center());
    Xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
    Xdo({"click", "1"});
    pump(5000, [] { return FormMain->MDIChildCount() == 0; });
    ASSERT_EQ(FormMain->MDIChildCount(), 0);
    expectTips("after Close All");

    delete FormPopup;
    FormPopup = nullptr;
    delete FormOptions;
    FormOptions = nullptr;
    delete FormMain;
    FormMain = nullptr;
    FormDimentions = nullptr;
    for (auto& [name, value] : saved) {
        if (value.empty())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
}

} // namespace

#endif
