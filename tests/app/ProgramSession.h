// Driving the real program on the X session from outside: its windows found
// by title through xdotool, keys and clicks sent to them, and a fixture that
// starts the program with its settings in a folder of its own.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "StoredOptions.h"
#include "platform/base/Registry.h"

namespace program_session {

inline std::string Xdo(const QStringList& Args)
{
    QProcess p;
    p.start("xdotool", Args);
    p.waitForFinished(15000);
    return p.readAllStandardOutput().toStdString();
}

inline void Sleep(int Ms)
{
    QThread::msleep(static_cast<unsigned long>(Ms));
}

// Ids of the visible windows whose name matches Pattern.
inline std::vector<std::string> Visible(const char* Pattern)
{
    std::vector<std::string> ids;
    for (const QString& line : QString::fromStdString(Xdo({"search", "--onlyvisible", "--name", Pattern})).split('\n'))
        if (!line.trimmed().isEmpty())
            ids.push_back(line.trimmed().toStdString());
    return ids;
}

// Waits for a visible window named by Pattern and not in Except; its id, or
// empty. The bounds of these waits are generous for a loaded machine: they
// end as soon as the state is there.
inline std::string WaitVisible(const char* Pattern, int Ms = 60000, const std::vector<std::string>& Except = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        for (const std::string& id : Visible(Pattern))
            if (std::find(Except.begin(), Except.end(), id) == Except.end())
                return id;
        Sleep(50);
    }
    return {};
}

// Waits until no window named by Pattern is visible; false on time-out.
inline bool WaitGone(const char* Pattern, int Ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!Visible(Pattern).empty()) {
        if (t.elapsed() > Ms)
            return false;
        Sleep(50);
    }
    return true;
}

inline void Key(const std::string& Window, const char* Keys)
{
    if (!Window.empty())
        Xdo({"windowactivate", "--sync", QString::fromStdString(Window)});
    Xdo({"key", "--clearmodifiers", Keys});
}

// The window's frame-less rectangle on the screen.
inline QRect Geometry(const std::string& Window)
{
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line :
         QString::fromStdString(Xdo({"getwindowgeometry", "--shell", QString::fromStdString(Window)})).split('\n')) {
        const QString name = line.section('=', 0, 0), value = line.section('=', 1);
        if (name == "X")
            x = value.toInt();
        else if (name == "Y")
            y = value.toInt();
        else if (name == "WIDTH")
            w = value.toInt();
        else if (name == "HEIGHT")
            h = value.toInt();
    }
    return QRect(x, y, w, h);
}

inline const char* const MainTitle = "^Dolmarin Capture$";
inline const char* const WizardTitle = "^Dolmarin Capture Setup Wizard$";
inline const char* const OptionsTitle = "^Options$";

// The program with its settings, save folder, autostart and lock in a
// temporary folder; the test process reads and writes the same settings.
class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FConfig = FDir.path() + "/config";
        ::setenv("DOLMARIN_CONFIG_DIR", FConfig.toLocal8Bit().constData(), 1);
        QDir().mkpath(FDir.path() + "/run");
        QFile::setPermissions(FDir.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(FDir.path() + "/shots");
    }
    void TearDown() override
    {
        Stop();
        ::unsetenv("DOLMARIN_CONFIG_DIR");
    }

    // Starts the program; Env adds to or replaces its environment.
    void Start(const std::vector<std::pair<QString, QString>>& Env = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DOLMARIN_CONFIG_DIR", FConfig);
        env.insert("XDG_CONFIG_HOME", FDir.path() + "/xdg");
        env.insert("XDG_RUNTIME_DIR", FDir.path() + "/run");
        env.insert("XDG_CACHE_HOME", FDir.path() + "/cache");
        for (const auto& [name, value] : Env)
            env.insert(name, value);
        FProgram.setProcessEnvironment(env);
        FProgram.setProcessChannelMode(QProcess::ForwardedChannels);
        FProgram.start(DC_PROGRAM, {});
        ASSERT_TRUE(FProgram.waitForStarted(10000));
    }
    // Ends a program that is still running without its own clean-up.
    void Stop()
    {
        if (FProgram.state() != QProcess::NotRunning) {
            FProgram.kill();
            FProgram.waitForFinished(10000);
        }
    }
    bool Ended(int Ms = 60000) { return FProgram.waitForFinished(Ms); }
    // File > Exit by the keys. On a loaded machine the menu can open after
    // the next key has gone to the window, so the keys are sent again (after
    // Escape closes whatever opened) until the program ends.
    bool ExitThroughFileMenu(const std::string& Main, int Ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        do {
            Key(Main, "alt+f");
            Sleep(300);
            Xdo({"key", "x"});
            if (Ended(3000))
                return true;
            Xdo({"key", "Escape"});
            Sleep(300);
        } while (t.elapsed() < Ms);
        return Ended(0);
    }

    // Stores the options text with the given replacements and the wizard's
    // key, as a program that ran before leaves them.
    void StoreOptions(const std::vector<std::pair<std::string, std::string>>& Changes)
    {
        std::string text = DefaultStoredText();
        for (const auto& [from, to] : Changes) {
            ASSERT_NE(text.find(from), std::string::npos) << from;
            text = StringReplaceAll(text, from, to);
        }
        TRegistry reg;
        ASSERT_TRUE(reg.CreateKey("\\Software\\RureziVodeduru\\Wizard"));
        ASSERT_TRUE(reg.OpenKey("\\Software\\RureziVodeduru", true));
        reg.WriteString("TFormOptions", text);
    }
    static std::string StoredText()
    {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly("\\Software\\RureziVodeduru") || !reg.ValueExists("TFormOptions") ||
            reg.GetDataType("TFormOptions") != rdString)
            return {};
        return reg.ReadString("TFormOptions");
    }
    // Replacements of the stored text: captures saved as BMP into the shots
    // folder, and the main window shown at start or left in the tray.
    std::vector<std::pair<std::string, std::string>> SavedShots(bool StartMinimized) const
    {
        const std::string folder = (FDir.path() + "/shots").toStdString();
        std::vector<std::pair<std::string, std::string>> c = {
            {"cbSaveCaptured: TCheckBox\r\n        Checked = False", "cbSaveCaptured: TCheckBox\r\n        Checked = True"},
            {"Text = '" + QDir::homePath().toStdString() + "'", "Text = '" + folder + "'"},
            {"cbFileFormat: TComboBox\r\n        ItemIndex = 1", "cbFileFormat: TComboBox\r\n        ItemIndex = 4"}};
        if (!StartMinimized)
            c.push_back({"cbStartMinimized: TCheckBox\r\n          Checked = True",
                         "cbStartMinimized: TCheckBox\r\n          Checked = False"});
        return c;
    }
    QStringList Shots() const { return QDir(FDir.path() + "/shots").entryList(QDir::Files, QDir::Name); }
    // Presses Keys until a new shot is saved (the program needs a moment
    // before its hot keys are grabbed); false on time-out.
    bool PressUntilShot(const char* Keys, int Ms = 30000)
    {
        const qsizetype before = Shots().size();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Ms) {
            Xdo({"key", "--clearmodifiers", Keys});
            for (int i = 0; i < 30; i++) {
                if (Shots().size() > before)
                    return true;
                Sleep(100);
            }
        }
        return false;
    }

    QTemporaryDir FDir;
    QString FConfig;
    QProcess FProgram;
};

} // namespace program_session
