/*
 * Tests the registry emulation, which keeps keys and values in REGEDIT4-style text files, one file
 * per root, in a folder chosen from environment variables. It covers how each value type is
 * written and read back, the error texts, and key paths taken from the root or below the current
 * key. It also covers skipping damaged lines and what survives when a writer is killed or two
 * processes write at once. SetUp points the folder override at a fresh scratch folder before any
 * TRegistry is made. TearDown clears the commit hook and the override, so neither reaches the next
 * test.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/Registry.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TestFiles.h"

namespace {

// Every test gets its own settings folder through the override variable.
class RegistryTest : public ::testing::Test {
protected:
    // The override is set with overwrite 1, so each store file lands in this test's folder:
    // user.reg for the current user and machine.reg for the machine root.
    void SetUp() override
    {
        ASSERT_FALSE(FScratch.Path().empty());
        FDir = FScratch.Path();
        ::setenv("DOLMARIN_CONFIG_DIR", FDir.c_str(), 1);
    }
    void TearDown() override
    {
        TRegistry::BeforeCommitHook = nullptr;
        ::unsetenv("DOLMARIN_CONFIG_DIR");
    }
    std::string UserFile() const { return FDir + "/user.reg"; }

    // Memory-backed: the many flushes to disk are not what is tested.
    TScratchDir FScratch{true};
    std::string FDir;
};

// Runs Body in a child process and returns its wait status.
template <class F> int InChild(F&& Body)
{
    // The child runs Body and exits with 3 if it throws, 0 otherwise. It leaves through _exit, so
    // the child never returns into the test framework. The raw wait status goes back for
    // WIFSIGNALED or WIFEXITED.
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        int Code = 0;
        try {
            Body();
        } catch (...) {
            Code = 3;
        }
        ::_exit(Code);
    }
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    return Status;
}

} // namespace

TEST_F(RegistryTest, EveryValueTypeRoundTripsThroughTheFile)
{
    // All 256 byte values, so binary data must survive NUL, high bytes and line-break bytes.
    std::string AllBytes;
    for (int i = 0; i < 256; ++i)
        AllBytes += static_cast<char>(i);
    // The text holds CRLF breaks, quotes, a backslash and two bytes above 0x7F. This forces the
    // hex form and checks that it round-trips byte for byte.
    const std::string Text = "object A: T\r\n  S = 'x \"q\" \\ y'\r\nend\r\n\xC3\xA9";
    {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey("\\Software\\Test", true));
        Reg.WriteString("Plain", "C:\\ \"quoted\"");
        Reg.WriteString("Text", Text);
        Reg.WriteString("Empty", "");
        Reg.WriteExpandString("Expand", "%HOME%/x");
        Reg.WriteInteger("Answer", 42);
        Reg.WriteInteger("Negative", -2);
        Reg.WriteBinaryData("Bytes", AllBytes.data(), static_cast<int>(AllBytes.size()));
        Reg.WriteBinaryData("NoBytes", nullptr, 0);
        Reg.WriteBool("Flag", true);
    }
    const std::string File = ReadWhole(UserFile());
    // The file starts with the REGEDIT4 header, and its lines end in a bare \n.
    EXPECT_EQ(File.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(File.find("[HKEY_CURRENT_USER\\Software\\Test]\n"), std::string::npos);
    // Inside a quoted string, each backslash and each quote is escaped with a backslash.
    EXPECT_NE(File.find("\"Plain\"=\"C:\\\\ \\\"quoted\\\"\"\n"), std::string::npos);
    // A dword is written as 8 lowercase hex digits, so -2 appears in two's complement as fffffffe.
    EXPECT_NE(File.find("\"Answer\"=dword:0000002a\n"), std::string::npos);
    EXPECT_NE(File.find("\"Negative\"=dword:fffffffe\n"), std::string::npos);
    EXPECT_NE(File.find("\"Bytes\"=hex:00,01,02,"), std::string::npos);
    EXPECT_NE(File.find("\"Text\"=hex(1):6f,62,6a"), std::string::npos); // line breaks need the hex form

    TRegistry Reg;
    // Key and value names match without case.
    ASSERT_TRUE(Reg.OpenKeyReadOnly("\\SOFTWARE\\test"));
    EXPECT_EQ(Reg.ReadString("plain"), "C:\\ \"quoted\"");
    EXPECT_EQ(Reg.ReadString("Text"), Text);
    EXPECT_EQ(Reg.ReadString("Empty"), "");
    EXPECT_EQ(Reg.ReadString("Expand"), "%HOME%/x");
    // A missing string reads as empty. ReadInteger on a missing name throws instead, as the next
    // test shows.
    EXPECT_EQ(Reg.ReadString("Missing"), "");
    EXPECT_EQ(Reg.ReadInteger("Answer"), 42);
    EXPECT_EQ(Reg.ReadInteger("Negative"), -2);
    EXPECT_TRUE(Reg.ReadBool("Flag"));
    EXPECT_EQ(Reg.ReadBinaryData("Bytes"), AllBytes);
    EXPECT_EQ(Reg.ReadBinaryData("NoBytes"), "");
    char Small[4];
    // A 4-byte buffer cannot take the 256 stored bytes, so the read throws.
    EXPECT_THROW(Reg.ReadBinaryData("Bytes", Small, 4), ERegistryException);

    struct Case {
        const char* Name;
        TRegDataType Type;
        int Size;
    } Cases[] = {
        {"Plain", rdString, 13},   {"Expand", rdExpandString, 9}, {"Answer", rdInteger, 4},
        {"Bytes", rdBinary, 256},  {"Empty", rdString, 1},        {"Missing", rdUnknown, -1},
    };
    for (const auto& c : Cases) {
        EXPECT_EQ(Reg.GetDataType(c.Name), c.Type) << c.Name;
        EXPECT_EQ(Reg.GetDataSize(c.Name), c.Size) << c.Name;
        EXPECT_EQ(Reg.ValueExists(c.Name), c.Type != rdUnknown) << c.Name;
    }
}

TEST_F(RegistryTest, WrongTypesAndRefusedWritesRaiseTheFrameworkTexts)
{
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("Software\\X", true));
    Reg.WriteInteger("TFormOptions", 7);
    Reg.WriteString("S", "text");
    // Returns the exception text, or "no error" when the call does not throw, so every check below
    // also fails if nothing is raised.
    auto Message = [](auto&& Call) {
        try {
            Call();
        } catch (const ERegistryException& E) {
            return E.Message();
        }
        return std::string("no error");
    };
    EXPECT_EQ(Message([&] { Reg.ReadString("TFormOptions"); }), "Invalid data type for 'TFormOptions'");
    EXPECT_EQ(Message([&] { Reg.ReadBinaryData("TFormOptions"); }), "Invalid data type for 'TFormOptions'");
    EXPECT_EQ(Message([&] { Reg.ReadInteger("S"); }), "Invalid data type for 'S'");
    EXPECT_EQ(Message([&] { Reg.ReadInteger("None"); }), "Failed to get data for 'None'");

    // A key opened read-only refuses writes and keeps its value.
    ASSERT_TRUE(Reg.OpenKeyReadOnly("\\Software\\X"));
    EXPECT_EQ(Message([&] { Reg.WriteString("S", "new"); }), "Failed to set data for 'S'");
    EXPECT_EQ(Reg.ReadString("S"), "text");

    // A store that cannot be written keeps its old contents.
    TRegistry Other;
    // This second object opens the key without create, which works because the key already exists.
    ASSERT_TRUE(Other.OpenKey("\\Software\\X", false));
    {
        FileSizeLimit Limit(16);
        EXPECT_EQ(Message([&] { Other.WriteString("S", "new"); }), "Failed to set data for 'S'");
    }
    // After the failed save, the values already read stay readable from the same object.
    EXPECT_EQ(Other.ReadString("S"), "text");
    EXPECT_EQ(Other.ReadInteger("TFormOptions"), 7);
}

TEST_F(RegistryTest, KeysOpenFromTheRootOrBelowTheCurrentKey)
{
    TRegistry Reg;
    // Without create, an absent key does not open.
    EXPECT_FALSE(Reg.OpenKey("Software\\Absent", false));
    ASSERT_TRUE(Reg.OpenKey("Software", true));
    // A path without a leading backslash opens below the current key. CurrentPath shows the full
    // path without a leading backslash.
    ASSERT_TRUE(Reg.OpenKey("Demo\\Deep", true));
    EXPECT_EQ(Reg.CurrentPath(), "Software\\Demo\\Deep");
    Reg.WriteString("V", "1");
    ASSERT_TRUE(Reg.OpenKey("\\Software\\RureziVodeduru", true));
    EXPECT_EQ(Reg.CurrentPath(), "Software\\RureziVodeduru");
    EXPECT_TRUE(Reg.KeyExists("\\software\\DEMO"));
    EXPECT_TRUE(Reg.KeyExists("\\Software\\Demo\\Deep"));
    // "Deep" is looked up below the current key, where it does not exist.
    EXPECT_FALSE(Reg.KeyExists("Deep"));

    ASSERT_TRUE(Reg.OpenKey("\\Software", false));
    std::vector<std::string> Keys = Reg.GetKeyNames();
    // Key names come back in no promised order, so they are sorted before comparing.
    std::sort(Keys.begin(), Keys.end());
    EXPECT_EQ(Keys, (std::vector<std::string>{"Demo", "RureziVodeduru"}));

    // Another root has a file of its own.
    TRegistry Machine;
    // The machine root has its own file. The key made under the user root is not visible there,
    // and creating it writes machine.reg.
    Machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(Machine.KeyExists("\\Software\\Demo"));
    ASSERT_TRUE(Machine.OpenKey("\\Software\\Demo", true));
    EXPECT_TRUE(std::filesystem::exists(FDir + "/machine.reg"));

    // Deleting a key removes its subkeys too. A second delete of the same key returns false.
    EXPECT_TRUE(Reg.DeleteKey("\\Software\\Demo"));
    EXPECT_FALSE(Reg.KeyExists("\\Software\\Demo\\Deep"));
    EXPECT_TRUE(Reg.KeyExists("\\Software\\RureziVodeduru"));
    EXPECT_FALSE(Reg.DeleteKey("\\Software\\Demo"));

    ASSERT_TRUE(Reg.OpenKey("\\Software\\RureziVodeduru", false));
    Reg.WriteString("A", "1");
    // DeleteValue matches without case and returns false once the value is gone.
    EXPECT_TRUE(Reg.DeleteValue("a"));
    EXPECT_FALSE(Reg.ValueExists("A"));
    EXPECT_FALSE(Reg.DeleteValue("A"));
}

TEST_F(RegistryTest, DamagedFileLinesAreSkipped)
{
    // Each damaged line is dropped and its valid neighbours are kept. A section of another root,
    // or an unclosed header, drops the values after it until the next valid header. "\" joins a
    // hex line with the next, even at the very end of the file, and "@" names the default value
    // "".
    WriteWhole(UserFile(),
               "REGEDIT4\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Ok]\r\n"
           "\"Good\"=\"yes\"\r\n"
           "\"Unclosed=\"x\"\r\n"
           "\"NoValue\"\r\n"
           "\"BadDword\"=dword:12345678901\r\n"
           "\"BadHex\"=hex:0g,01\r\n"
           "\"OddHex\"=hex:1\r\n"
           "\"BadType\"=hex(zz):01\r\n"
           "\"Wrapped\"=hex:01,02,\\\r\n  03\r\n"
           "@=\"default\"\r\n"
           "garbage \x01\xFF line\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Ok]\r\n"
           "\"Foreign\"=\"no\"\r\n"
           "[HKEY_CURRENT_USER\\Software\\Ok\r\n"
           "\"AfterBadSection\"=\"no\"\r\n"
           "[HKEY_CURRENT_USER\\Software\\Ok]\r\n"
           "\"Num\"=dword:2a\r\n"
           "\"Trailing\"=hex:01,\\");
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Ok", false));
    std::vector<std::string> Names = Reg.GetValueNames();
    // Names come in file order, and the default value's name is empty.
    EXPECT_EQ(Names, (std::vector<std::string>{"Good", "Wrapped", "", "Num", "Trailing"}));
    EXPECT_EQ(Reg.ReadBinaryData("Wrapped"), std::string("\x01\x02\x03", 3));
    EXPECT_EQ(Reg.ReadString(""), "default");
    EXPECT_EQ(Reg.ReadInteger("Num"), 42);
    // A write keeps what could be read.
    Reg.WriteString("New", "v");
    EXPECT_EQ(Reg.ReadString("Good"), "yes");
}

TEST_F(RegistryTest, KillDuringWriteLeavesTheOldOrTheNewValue)
{
    {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey("\\Software\\Kill", true));
        Reg.WriteString("V", "old");
    }
    // Killed between the complete temporary file and the rename.
    const int Status = InChild([] {
        TRegistry::BeforeCommitHook = [] { ::raise(SIGKILL); };
        TRegistry Reg;
        Reg.OpenKey("\\Software\\Kill", false);
        Reg.WriteString("V", std::string(100000, 'n'));
    });
    ASSERT_TRUE(WIFSIGNALED(Status));
    {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey("\\Software\\Kill", false));
        // The killed writer never renamed its file, so the old value remains.
        EXPECT_EQ(Reg.ReadString("V"), "old");
        Reg.WriteString("V", "after"); // the dead writer's lock is gone with it
        EXPECT_EQ(Reg.ReadString("V"), "after");
    }
    // Killed at an arbitrary moment of a stream of large writes.
    for (int Round = 0; Round < 5; ++Round) {
        const pid_t Pid = ::fork();
        if (Pid == 0) {
            TRegistry Reg;
            Reg.OpenKey("\\Software\\Kill", false);
            for (int i = 0;; ++i)
                Reg.WriteString("V", std::string(200000, static_cast<char>('a' + i % 26)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * Round));
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey("\\Software\\Kill", false));
        const std::string V = Reg.ReadString("V");
        if (V != "after") {
            ASSERT_EQ(V.size(), 200000u);
            EXPECT_EQ(V.find_first_not_of(V[0]), std::string::npos);
        }
    }
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceKeepAllValues)
{
    // Each of the 200 writes uses a fresh TRegistry, so every write is its own load, change and
    // save on the shared file. A lost update shows up as a missing name.
    auto Writer = [](char Prefix) {
        return [Prefix] {
            for (int i = 0; i < 200; ++i) {
                TRegistry Reg;
                Reg.OpenKey("\\Software\\Both", true);
                Reg.WriteInteger(std::string(1, Prefix) + std::to_string(i), i);
            }
        };
    };
    const pid_t A = ::fork();
    if (A == 0) {
        Writer('A')();
        ::_exit(0);
    }
    const pid_t B = ::fork();
    if (B == 0) {
        Writer('B')();
        ::_exit(0);
    }
    int StatusA = 0, StatusB = 0;
    ::waitpid(A, &StatusA, 0);
    ::waitpid(B, &StatusB, 0);
    // Both children must exit with 0. A write that threw in a child would end the lambda early and
    // skip its remaining names.
    ASSERT_TRUE(WIFEXITED(StatusA) && WEXITSTATUS(StatusA) == 0);
    ASSERT_TRUE(WIFEXITED(StatusB) && WEXITSTATUS(StatusB) == 0);
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Both", false));
    std::vector<std::string> Names = Reg.GetValueNames();
    std::sort(Names.begin(), Names.end());
    std::vector<std::string> Expected;
    for (int i = 0; i < 200; ++i) {
        Expected.push_back("A" + std::to_string(i));
        Expected.push_back("B" + std::to_string(i));
    }
    std::sort(Expected.begin(), Expected.end());
    // All 400 names must be present: 200 from each writer.
    EXPECT_EQ(Names, Expected);
    EXPECT_EQ(Reg.ReadInteger("A199"), 199);
    EXPECT_EQ(Reg.ReadInteger("B0"), 0);
}

TEST_F(RegistryTest, SettingsFolderFollowsTheEnvironment)
{
    // With the override set, the store file is the override folder plus "/user.reg".
    EXPECT_EQ(TRegistry::StoreFileName(HKEY_CURRENT_USER), UserFile());
    const char* OldHome = std::getenv("HOME");
    const std::string SavedHome = OldHome ? OldHome : "";
    const char* OldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string SavedXdg = OldXdg ? OldXdg : "";
    ::unsetenv("DOLMARIN_CONFIG_DIR");
    ::setenv("XDG_CONFIG_HOME", "/somewhere/conf", 1);
    // Without the override, an absolute XDG_CONFIG_HOME is used, with the program's subfolder
    // below it.
    EXPECT_EQ(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE), "/somewhere/conf/dolmarin-capture/machine.reg");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME/.config. ConfigDirectory ends
    // with a slash.
    EXPECT_EQ(ConfigDirectory(), "/home/someone/.config/dolmarin-capture/");
    ::setenv("HOME", SavedHome.c_str(), 1);
    if (OldXdg)
        ::setenv("XDG_CONFIG_HOME", SavedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
