/*
 * Tests the registry and ini property-storage managers and the process-wide default manager. Each
 * fixture test points DOLMARIN_CONFIG_DIR at a fresh scratch folder, so registry hives and ini
 * files are written there and cleared between tests. The round trips follow one pattern: save the
 * options form, inspect what the manager stored (a text listing or the raw stream, as a registry
 * string or binary value, or as ini Line entries holding quoted text or hex pieces), change every
 * control, load, and compare snapshots. TCapturingIniMan overrides the stream read so the bytes a
 * load would apply can be examined directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

#include "FormOptionsFixture.h"
#include "platform/base/ComponentStream.h"
#include "platform/base/IniFiles.h"
#include "platform/base/Registry.h"
#include "platform/base/Streams.h"
#include "platform/gui/TypInfo.h"
#include "propstorage/PropStorageMan.h"
#include "tests/platform/TestFiles.h"

namespace {

// A settings folder of its own for every test.
class StorageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fail early if the scratch folder could not be made, before the environment points at it.
        ASSERT_FALSE(FScratch.Path().empty());
        FDir = FScratch.Path();
        ::setenv("DOLMARIN_CONFIG_DIR", FDir.c_str(), 1);
    }
    // Unset afterwards so a later test without the fixture does not write into a removed folder.
    void TearDown() override { ::unsetenv("DOLMARIN_CONFIG_DIR"); }

    TScratchDir FScratch;
    std::string FDir;
};

// The raw binary stream of the form, used to check what a manager stored in binary mode.
std::string RawStream(TFormOptions& Form)
{
    TStringStream S;
    Form.PropStorage->WritePropValues(S);
    return S.DataString();
}

// Returns the message of an Exception thrown by Call, or "no error" when it returns normally.
template <class F> std::string ErrorOf(F&& Call)
{
    try {
        Call();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "no error";
}

// Records the stream a load would apply instead of applying it.
class TCapturingIniMan : public TIniPropStorageMan {
public:
    using TIniPropStorageMan::TIniPropStorageMan;
    // Takes everything from the current position to the end, so a stream handed over part-read is
    // captured only from that point.
    void ReadPropertiesStream(TStream& Stream, TPropStorage&) override
    {
        Captured.resize(static_cast<size_t>(Stream.Size() - Stream.Position()));
        Stream.ReadBuffer(Captured.data(), static_cast<int64_t>(Captured.size()));
    }
    std::string Captured;
};

} // namespace

TEST(StorageManagers, RegistryRootNamesInHandleOrder)
{
    std::vector<std::string> Names;
    GetRegistryKeyValues([&](const std::string& Name) { Names.push_back(Name); });
    EXPECT_EQ(Names, (std::vector<std::string>{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                               "HKEY_USERS", "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                               "HKEY_DYN_DATA"}));
    // Names come in handle order: the i-th name maps to HKEY_CLASSES_ROOT plus i.
    for (size_t i = 0; i < Names.size(); ++i) {
        int64_t Key = 0;
        ASSERT_TRUE(IdentToRegistryKey(Names[i], Key));
        EXPECT_EQ(Key, int64_t{HKEY_CLASSES_ROOT} + static_cast<int64_t>(i));
    }
    int64_t Key = 0;
    EXPECT_TRUE(IdentToRegistryKey("hkey_current_user", Key));
    EXPECT_EQ(Key, int64_t{HKEY_CURRENT_USER});
    std::string Ident;
    // One past the last root and zero both have no name.
    EXPECT_FALSE(RegistryKeyToIdent(HKEY_DYN_DATA + 1, Ident));
    EXPECT_FALSE(RegistryKeyToIdent(0, Ident));
    EXPECT_FALSE(IdentToRegistryKey("HKEY_NOWHERE", Key));

    // Registered as the HKEY type's integer-identifier mapping.
    const TIntToIdent ToIdent = FindIntToIdent("HKEY");
    const TIdentToInt ToInt = FindIdentToInt("HKEY");
    ASSERT_TRUE(ToIdent && ToInt);
    ASSERT_TRUE(ToIdent(HKEY_LOCAL_MACHINE, Ident));
    EXPECT_EQ(Ident, "HKEY_LOCAL_MACHINE");
    ASSERT_TRUE(ToInt("HKEY_USERS", Key));
    EXPECT_EQ(Key, int64_t{HKEY_USERS});
}

TEST(StorageManagers, SetDefaultReturnsThePreviousManager)
{
    auto* First = new TRegPropStorageMan;
    // The first set returns nullptr, meaning no default manager was installed before this test.
    EXPECT_EQ(SetDefaultPropStorageManager(First), nullptr);
    auto* Second = new TIniPropStorageMan;
    TPropStorageManager* Previous = SetDefaultPropStorageManager(Second);
    EXPECT_EQ(Previous, First);
    EXPECT_EQ(DefaultPropStorageManager(), Second);
    // The returned manager belongs to the caller, who deletes it; the final reset hands back
    // Second for deletion.
    delete Previous;
    delete SetDefaultPropStorageManager(nullptr);
    EXPECT_EQ(DefaultPropStorageManager(), nullptr);
}

TEST_F(StorageManagerTest, RegistryHoldsTheFormTextAndReadsBothForms)
{
    auto* Man = new TRegPropStorageMan;
    Man->SetPath("\\Software\\RureziVodeduru");
    TFormOptions Form(Man);
    Man->setParent(&Form);
    const std::string Defaults = Form.Snapshot();

    // First start: nothing stored, nothing loaded, no error.
    Form.PropStorage->LoadProperties();
    EXPECT_EQ(Form.Snapshot(), Defaults);

    Form.PropStorage->SaveProperties();
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\RureziVodeduru", false));
    EXPECT_EQ(Reg.GetDataType("TFormOptions"), rdString);
    const std::string Stored = Reg.ReadString("TFormOptions");
    EXPECT_EQ(Stored.substr(0, Stored.find("\r\n")), "object FormOptions: TFormOptions");
    EXPECT_EQ(Stored, DefaultListing(DefaultFolder()));

    Form.ChangeAll();
    const std::string Changed = Form.Snapshot();
    Form.PropStorage->LoadProperties();
    EXPECT_EQ(Form.Snapshot(), Defaults);

    // The same settings from a binary value holding the raw stream.
    const std::string Raw = RawStream(Form);
    Form.ChangeAll();
    // A binary value written over the string one is read back just as well, so the manager accepts
    // both value types.
    Reg.WriteBinaryData("TFormOptions", Raw.data(), static_cast<int>(Raw.size()));
    Form.PropStorage->LoadProperties();
    EXPECT_EQ(Form.Snapshot(), Defaults);

    // Written raw by the manager itself.
    Man->SetWriteAsText(false);
    Form.PropStorage->SaveProperties();
    // With text writing off the value becomes binary and holds exactly the raw stream.
    EXPECT_EQ(Reg.GetDataType("TFormOptions"), rdBinary);
    EXPECT_EQ(Reg.ReadBinaryData("TFormOptions"), Raw);
    Form.ChangeAll();
    // ChangeAll sets the same values each time, so the snapshot equals the earlier Changed one.
    EXPECT_EQ(Form.Snapshot(), Changed);
}

TEST_F(StorageManagerTest, RegistryValuesThatCannotBeLoaded)
{
    auto* Man = new TRegPropStorageMan;
    Man->SetPath("\\Software\\RureziVodeduru");
    TFormOptions Form(Man);
    Man->setParent(&Form);
    const std::string Defaults = Form.Snapshot();
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\RureziVodeduru", true));

    Reg.WriteInteger("TFormOptions", 1);
    // A value of neither string nor binary type is refused with an error naming it.
    EXPECT_EQ(ErrorOf([&] { Form.PropStorage->LoadProperties(); }), "Invalid data type for 'TFormOptions'");

    Reg.WriteString("TFormOptions", "x" + DefaultListing(DefaultFolder()));
    EXPECT_EQ(ErrorOf([&] { Form.PropStorage->LoadProperties(); }), "Invalid stream format.");

    // Cut off text fails in the parser, and nothing is applied.
    Form.ChangeAll();
    const std::string Changed = Form.Snapshot();
    const std::string Listing = DefaultListing(DefaultFolder());
    Reg.WriteString("TFormOptions", Listing.substr(0, Listing.size() / 2));
    // Half a listing ends inside the parser, which raises before any property is applied.
    EXPECT_THROW(Form.PropStorage->LoadProperties(), EParserError);
    Reg.WriteString("TFormOptions", "object");
    EXPECT_EQ(ErrorOf([&] { Form.PropStorage->LoadProperties(); }), "Identifier expected on line 1");
    // After both failed loads, the controls still hold the values ChangeAll gave them.
    EXPECT_EQ(Form.Snapshot(), Changed);
    EXPECT_NE(Changed, Defaults);
}

TEST_F(StorageManagerTest, EmptyPathUsesTheApplicationTitle)
{
    const QString OldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("Demo");
    auto* Man = new TRegPropStorageMan;
    Man->SetKey(HKEY_LOCAL_MACHINE);
    // With no path set, the key comes from the application name: "Demo" gives Software\Demo.
    EXPECT_EQ(Man->UsedPath(), "Software\\Demo");
    TFormOptions Form(Man);
    Man->setParent(&Form);
    Form.PropStorage->SaveProperties();
    // Restores the name only after the save, which reads it.
    QCoreApplication::setApplicationName(OldName);

    TRegistry Reg;
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Demo", false));
    EXPECT_TRUE(Reg.ValueExists("TFormOptions"));
    // A HKEY_LOCAL_MACHINE write goes to machine.reg in the config folder and leaves user.reg
    // uncreated.
    EXPECT_TRUE(std::filesystem::exists(FDir + "/machine.reg"));
    EXPECT_FALSE(std::filesystem::exists(FDir + "/user.reg"));
}

TEST_F(StorageManagerTest, IniFileLinesQuotedTextAndHexPieces)
{
    const std::string IniName = FDir + "/options.ini";
    auto* Man = new TIniPropStorageMan;
    Man->SetIniFileName(IniName);
    TFormOptions Form(Man);
    Man->setParent(&Form);
    const std::string Defaults = Form.Snapshot();

    Form.PropStorage->SaveProperties();
    const std::string File = ReadWhole(IniName);
    // In text mode each listing line becomes a quoted LineN value under the section.
    EXPECT_EQ(File.substr(0, File.find("Line2")),
              "[TFormOptions]\nLine0='object FormOptions: TFormOptions'\nLine1='  object PageControl: TPageControl'\n");
    TIniFile Ini(IniName);
    // The listing's last line "end" is Line101 and no Line102 exists, so the section holds exactly
    // 102 lines.
    EXPECT_EQ(Ini.ReadString("TFormOptions", "Line101", ""), "end");
    EXPECT_FALSE(Ini.ValueExists("TFormOptions", "Line102"));
    Form.ChangeAll();
    Form.PropStorage->LoadProperties();
    EXPECT_EQ(Form.Snapshot(), Defaults);

    // Raw: 80 hex digits a line, and a shorter save deletes the stale lines.
    Man->SetWriteAsText(false);
    Form.PropStorage->SaveProperties();
    TIniFile Raw(IniName);
    const std::string Stream = RawStream(Form);
    // Two hex digits a byte, 80 a line, rounded up: 100 bytes make 200 digits and 3 lines.
    const int Pieces = static_cast<int>((Stream.size() * 2 + 79) / 80);
    EXPECT_EQ(Raw.ReadString("TFormOptions", "Line0", "").substr(0, 8), "54504630"); // "TPF0"
    EXPECT_EQ(Raw.ReadString("TFormOptions", "Line0", "").size(), 80u);
    EXPECT_TRUE(Raw.ValueExists("TFormOptions", "Line" + std::to_string(Pieces - 1)));
    EXPECT_FALSE(Raw.ValueExists("TFormOptions", "Line" + std::to_string(Pieces)));
    Form.ChangeAll();
    Form.PropStorage->LoadProperties();
    EXPECT_EQ(Form.Snapshot(), Defaults);
}

TEST_F(StorageManagerTest, IniLineCountsPiecesAndHexDecoding)
{
    const std::string IniName = FDir + "/m.ini";
    TCapturingIniMan Man;
    Man.SetIniFileName(IniName);
    TFormOptions Form(&Man);
    TPropStorage& Storage = *Form.PropStorage;
    // Reopens the file each call so it sees what the manager last wrote.
    auto LineKeys = [&] {
        TIniFile Ini(IniName);
        TStringList Keys;
        Ini.ReadSection("TFormOptions", Keys);
        return Keys.CommaText();
    };

    std::string Twelve, Ten;
    for (int i = 0; i < 12; ++i)
        Twelve += "  line " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 10; ++i)
        Ten += "line " + std::to_string(i) + "\n";
    Man.WritePropertiesText(Storage, Twelve);
    Man.WritePropertiesText(Storage, Ten);
    // The shorter second write removed Line10 and Line11 left by the first.
    EXPECT_EQ(LineKeys(), "Line0,Line1,Line2,Line3,Line4,Line5,Line6,Line7,Line8,Line9");

    std::string Hundred;
    for (int i = 0; i < 100; ++i)
        Hundred += static_cast<char>(i * 7);
    TStringStream In(Hundred);
    Man.WritePropertiesStream(Storage, In);
    TIniFile Ini(IniName);
    // Worked through: 100 bytes, 200 digits, lines of 80, 80 and 40.
    EXPECT_EQ(LineKeys(), "Line0,Line1,Line2");
    EXPECT_EQ(Ini.ReadString("TFormOptions", "Line0", "").size(), 80u);
    EXPECT_EQ(Ini.ReadString("TFormOptions", "Line1", "").size(), 80u);
    EXPECT_EQ(Ini.ReadString("TFormOptions", "Line2", "").size(), 40u);
    // The first four bytes are 0, 7, 14 and 21 from i * 7, written as 00, 07, 0E and 15.
    EXPECT_EQ(Ini.ReadString("TFormOptions", "Line0", "").substr(0, 8), "00070E15");
    Man.ReadProperties(Storage);
    EXPECT_EQ(Man.Captured, Hundred);

    // Decoding stops at the first character that is no hex digit.
    Ini.WriteString("TFormOptions", "Line1", "'0A0bZ0C0D'");
    Man.ReadProperties(Storage);
    // Line0 gives 40 bytes; Line1 gives 0A and 0B before Z stops decoding, and Line2 is not read;
    // lower-case digits are accepted.
    EXPECT_EQ(Man.Captured, Hundred.substr(0, 40) + "\x0A\x0B");

    // A text whose first line passes the form test is joined with CR LF.
    Man.WritePropertiesText(Storage, "object A: T\r\n  X = 1\r\nend\r\n");
    Man.ReadProperties(Storage);
    // Lines are joined with CR LF between them, so the final line end is not restored.
    EXPECT_EQ(Man.Captured, "object A: T\r\n  X = 1\r\nend");

    // A section that does not exist loads nothing.
    Man.Captured = "untouched";
    Ini.EraseSection("TFormOptions");
    Man.ReadProperties(Storage);
    // A missing section never calls the stream read, so Captured keeps its old value.
    EXPECT_EQ(Man.Captured, "untouched");
}
