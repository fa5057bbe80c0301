/*
 * Tests the INI file class on files written into a fresh scratch folder. It covers quote stripping
 * and case-blind lookup, number and boolean parsing, and the listings of sections and keys. It
 * also checks that writes are saved at once with comments and order kept, and that a failed save
 * leaves the old file in place. Each test writes its text with Put before building TIniFile.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/Exceptions.h"
#include "platform/base/IniFiles.h"
#include "platform/base/Strings.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TestFiles.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test if the scratch folder could not be made.
        ASSERT_FALSE(FScratch.Path().empty());
        FDir = FScratch.Path();
        FName = FDir + "/test.ini";
    }
    void Put(const std::string& Text) { WriteWhole(FName, Text); }

    TScratchDir FScratch;
    std::string FDir;
    std::string FName;
};

} // namespace

TEST_F(IniFileTest, ReadStringStripsOnePairOfEnclosingQuotes)
{
    // Only one matching outer pair of quotes is removed, so ''x'' keeps the inner pair. A
    // mismatched pair or a lone quote stays as written. Blanks and the \r around an unquoted key
    // or value are trimmed. A value splits at its first '='.
    Put("[S]\n"
        "Single='  two blanks'\n"
        "Double=\"x\"\n"
        "Nested=''x''\n"
        "Mixed='x\"\n"
        "Lone='\n"
        "Empty=''\n"
        "  Spaced  =   value with blanks   \r\n"
        "Inner=a'b'\n"
        "Eq=a=b\n");
    TIniFile Ini(FName);
    struct Case {
        const char* Key;
        const char* Value;
    } Cases[] = {
        {"Single", "  two blanks"}, {"Double", "x"}, {"Nested", "'x'"},   {"Mixed", "'x\""},
        {"Lone", "'"},              {"Empty", ""},   {"spaced", "value with blanks"}, {"Inner", "a'b'"},
        {"EQ", "a=b"},
    };
    // Sections and keys match without case: "s" finds [S], "spaced" finds Spaced, and "EQ" finds
    // Eq.
    for (const auto& c : Cases)
        EXPECT_EQ(Ini.ReadString("s", c.Key, "?"), c.Value) << c.Key;
    EXPECT_EQ(Ini.ReadString("S", "Missing", "dflt"), "dflt");
    EXPECT_EQ(Ini.ReadString("Other", "Single", "dflt"), "dflt");
}

TEST_F(IniFileTest, NumbersBooleansAndListings)
{
    // N, H and X all read as 42, as decimal, $-hex and 0x-hex. "4x" is not a number, so its
    // default comes back.
    Put("; settings\n[A]\nN=42\nH=$2A\nX=0x2a\nBad=4x\nB=1\n\n[b]\nK=v\n");
    TIniFile Ini(FName);
    EXPECT_EQ(Ini.ReadInteger("A", "N", -1), 42);
    EXPECT_EQ(Ini.ReadInteger("A", "H", -1), 42);
    EXPECT_EQ(Ini.ReadInteger("A", "X", -1), 42);
    EXPECT_EQ(Ini.ReadInteger("A", "Bad", -1), -1);
    EXPECT_EQ(Ini.ReadInteger("A", "None", 7), 7);
    EXPECT_TRUE(Ini.ReadBool("A", "B", false));
    EXPECT_TRUE(Ini.ReadBool("A", "None", true));
    EXPECT_FALSE(Ini.ReadBool("A", "None", false));

    TStringList L;
    Ini.ReadSections(L);
    // Sections are listed in file order, with the case they were written in.
    EXPECT_EQ(L.CommaText(), "A,b");
    Ini.ReadSection("a", L);
    EXPECT_EQ(L.CommaText(), "N,H,X,Bad,B");
    Ini.ReadSectionValues("B", L);
    EXPECT_EQ(L.CommaText(), "K=v");
    EXPECT_TRUE(Ini.SectionExists("B"));
    EXPECT_FALSE(Ini.SectionExists("C"));
    EXPECT_TRUE(Ini.ValueExists("a", "h"));
    EXPECT_FALSE(Ini.ValueExists("b", "h"));
}

TEST_F(IniFileTest, ChangesAreSavedAtOnceAndKeepOtherLines)
{
    Put("; head comment\n[Keep]\n# note\nA=1\n[Gone]\nX=1\n");
    {
        TIniFile Ini(FName);
        Ini.WriteString("keep", "a", "'  quoted'");
        Ini.WriteInteger("New", "N", -5);
        Ini.WriteBool("New", "B", true);
        Ini.WriteString("New", "Tmp", "x");
        Ini.DeleteKey("NEW", "tmp");
        Ini.EraseSection("gone");
    }
    // Written values are stored as given, quotes included. The erased section and the deleted key
    // leave no lines, comments stay where they were, and the new section is appended.
    EXPECT_EQ(ReadWhole(FName), "; head comment\n[Keep]\n# note\nA='  quoted'\n[New]\nN=-5\nB=1\n");
    TIniFile Ini(FName);
    EXPECT_EQ(Ini.ReadString("Keep", "A", ""), "  quoted");
    EXPECT_EQ(Ini.ReadInteger("New", "N", 0), -5);
    EXPECT_FALSE(Ini.SectionExists("Gone"));
}

TEST_F(IniFileTest, FailedSaveKeepsTheOldFile)
{
    Put("[S]\nA=old\n");
    TIniFile Ini(FName);
    {
        FileSizeLimit Limit(16);
        // With the limit of 16, the 100-byte value cannot be saved, so the write throws.
        EXPECT_THROW(Ini.WriteString("S", "A", std::string(100, 'n')), EStreamError);
    }
    EXPECT_EQ(ReadWhole(FName), "[S]\nA=old\n");
    // The value held in memory also stays as it was before the failed write.
    EXPECT_EQ(Ini.ReadString("S", "A", ""), "old");
    // No temporary file is left behind.
    int Files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FDir))
        ++Files;
    EXPECT_EQ(Files, 1);
    // A file in a missing folder is not created: its save throws.
    EXPECT_THROW(TIniFile(FDir + "/no/such/dir.ini").WriteString("S", "A", "x"), EStreamError);
}
