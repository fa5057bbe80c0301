// Starting with the session: the XDG autostart entry.
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/AutoStart.h"

namespace {

// Returns the whole file as text, or an empty string when the file cannot be opened.
std::string ReadFile(const std::string& Name)
{
    std::ifstream in(Name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AutoStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder must exist before XDG_CONFIG_HOME is pointed into it, so that every
        // test writes its desktop entry there and never into the user's real configuration.
        ASSERT_TRUE(FDir.isValid());
        ::setenv("XDG_CONFIG_HOME", (FDir.path() + "/xdg").toLocal8Bit().constData(), 1);
    }
    // The variable is unset rather than set back to any earlier value.
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
    QTemporaryDir FDir;
};

TEST_F(AutoStartTest, TheFolderFollowsXdgConfigHomeElseHome)
{
    // With an absolute XDG_CONFIG_HOME, the entry is the app name plus .desktop inside that
    // folder's autostart subfolder.
    EXPECT_EQ(AutoStartFileName("DolmarinCapture"), FDir.path().toStdString() + "/xdg/autostart/DolmarinCapture.desktop");
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    ::setenv("HOME", "/home/someone", 1);
    // An empty or relative XDG_CONFIG_HOME counts as not set, just like an unset one, so the
    // folder falls back to HOME/.config/autostart.
    for (const char* value : {"", "relative/dir"}) {
        ::setenv("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ(AutoStartDirectory(), "/home/someone/.config/autostart") << value;
    }
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AutoStartDirectory(), "/home/someone/.config/autostart");
    ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(AutoStartTest, AddTwiceKeepsOneEntryWithTheLatestPathAndRemoveTwiceIsNoError)
{
    const std::string file = AutoStartFileName("DolmarinCapture");
    // Removing an entry that was never written must not throw.
    EXPECT_NO_THROW(RemoveAppFromStartup("DolmarinCapture"));
    AddAppToStartup("DolmarinCapture", "/opt/first/dolmarin-capture");
    AddAppToStartup("DolmarinCapture", "/opt/second/dolmarin-capture");
    const std::string text = ReadFile(file);
    // The second add overwrites the first, so only the later path remains, quoted in the Exec
    // line.
    EXPECT_NE(text.find("Exec=\"/opt/second/dolmarin-capture\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("first"), std::string::npos);
    // The group header has to start the file at offset 0.
    EXPECT_EQ(text.find("[Desktop Entry]\n"), 0u);
    RemoveAppFromStartup("DolmarinCapture");
    EXPECT_FALSE(std::ifstream(file).good());
    EXPECT_NO_THROW(RemoveAppFromStartup("DolmarinCapture"));
}

TEST_F(AutoStartTest, PathsWithBlanksQuotesAndPercentSignsMakeAValidEntry)
{
    struct Case {
        const char* Path;
        const char* Exec;
    } cases[] = {
        {"/opt/My Apps/capture", R"(Exec="/opt/My Apps/capture")"},
        {"/opt/100%/a\"b$c`d\\e", R"(Exec="/opt/100%%/a\\"b\\$c\\`d\\\\e")"},
    };
    // In the second case the entry doubles the percent sign and puts a backslash before ", $, `
    // and \, and the raw strings show the file text, where each of those backslashes is itself
    // doubled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        AddAppToStartup("DolmarinCapture", c.Path);
        const std::string file = AutoStartFileName("DolmarinCapture");
        EXPECT_NE(ReadFile(file).find(std::string(c.Exec) + "\n"), std::string::npos) << ReadFile(file);
        QProcess validate;
        // desktop-file-validate exits with 0 only for an entry it accepts, and the test waits up
        // to 20 seconds for it.
        validate.start("desktop-file-validate", {QString::fromStdString(file)});
        ASSERT_TRUE(validate.waitForFinished(20000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

TEST_F(AutoStartTest, TheExecutablePathIsTheRunningProgram)
{
    // ApplicationExeName must return an absolute path to the running test binary.
    const std::string exe = ApplicationExeName();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_NE(exe.find("app_tests"), std::string::npos);
}

}  // namespace
