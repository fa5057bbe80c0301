/*
 * Tests for the settings helpers: strings, numbers and sections written through one set of calls
 * to either an ini file or the emulated registry, the escaping of line breaks in ini values,
 * saving and reading a form's placement, default section and file names, and saving and restoring
 * MDI child windows. The fixture points the configuration-folder environment variable at a fresh
 * temporary folder before each test, so ini paths and the registry file resolve inside it and no
 * test sees another's files. Forms are small local TForm subclasses; Q_OBJECT gives each its own
 * class name, which appears in section names and MDI item values, so the moc output is included at
 * the end.
 */
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <fstream>

#include "platform/base/Exceptions.h"
#include "platform/base/IniFiles.h"
#include "platform/base/RegIniFile.h"
#include "platform/base/Registry.h"
#include "platform/base/Strings.h"
#include "platform/gui/Controls.h"
#include "qv/AppUtils.h"

using namespace qv;

namespace {

// Returns the file's raw bytes, or an empty string if it cannot be opened, so tests can search
// what actually reached the disk.
std::string ReadAll(const std::string& Name)
{
    std::ifstream f(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Settings land in a fresh configuration folder of the test's own.
struct AppUtilsTest : ::testing::Test {
    QTemporaryDir Tmp;
    // The trailing slash lets tests append file names directly, as in Dir + "app.ini".
    std::string Dir = Tmp.path().toStdString() + "/";
    // Overwrites any earlier value; it must be set before the test body so every path built from
    // the configuration folder lands in Tmp.
    void SetUp() override { ::setenv("DOLMARIN_CONFIG_DIR", Dir.c_str(), 1); }
    // Unset after each test so nothing later points at Tmp once it has been deleted.
    void TearDown() override { ::unsetenv("DOLMARIN_CONFIG_DIR"); }
};

// Q_OBJECT gives the class its own meta-object name, which GetDefaultSection returns as "TForm1".
class TForm1 : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
};

// Registered as a form class in the MDI test, so an item value of "TFormA" calls its factory.
class TFormA : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
};

class TFormB : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
};

} // namespace

TEST_F(AppUtilsTest, QuotedValuesSurviveTheIniFileAndGoUnchangedToTheRegistry)
{
    // A bare name is placed in the configuration folder; a quoted absolute path has its quotes
    // stripped and is used unchanged.
    EXPECT_EQ(IniFilePath("app.ini"), Dir + "app.ini");
    EXPECT_EQ(IniFilePath("\"/x/app.ini\""), "/x/app.ini");
    TIniFile ini(IniFilePath("app.ini"));
    TRegIniFile reg("Software\\Test");
    // Each value, including a lone quote and mismatched quotes, must come back unchanged through
    // the helper, through a separate TIniFile reading the same file, and through the registry.
    for (const char* v : {"'abc'", "\"abc\"", "'", "plain", "'mixed\""}) {
        IniWriteString(&ini, "S", "K", v);
        EXPECT_EQ(IniReadString(&ini, "S", "K", "?"), v);
        EXPECT_EQ(TIniFile(Dir + "app.ini").ReadString("S", "K", "?"), v);
        IniWriteString(&reg, "S", "K", v);
        EXPECT_EQ(IniReadString(&reg, "S", "K", "?"), v);
    }
    IniWriteString(&ini, "S", "K", "'abc'");
    IniWriteString(&reg, "S", "K", "'abc'");
    // On disk the ini value is wrapped in double quotes so its own single quotes survive a later
    // read, while the registry file holds the same text as an ordinary quoted string.
    EXPECT_NE(ReadAll(Dir + "app.ini").find("K=\"'abc'\""), std::string::npos);
    EXPECT_NE(ReadAll(Dir + "user.reg").find("\"K\"=\"'abc'\""), std::string::npos) << ReadAll(Dir + "user.reg");

    // The typed helpers also go to the registry when given a TRegIniFile.
    IniWriteInteger(&reg, "S", "N", 42);
    IniWriteBool(&reg, "S", "B", true);
    EXPECT_EQ(IniReadInteger(&reg, "S", "N", 0), 42);
    EXPECT_TRUE(IniReadBool(&reg, "S", "B", false));
    TStringList sections;
    IniWriteString(&reg, "T", "K", "v");
    // Sections come back in the order they were written, joined by CommaText as "S,T".
    IniReadSections(&reg, sections);
    EXPECT_EQ(sections.CommaText(), "S,T");
    IniEraseSection(&reg, "S");
    // After the section is erased the default is returned.
    EXPECT_EQ(IniReadInteger(&reg, "S", "N", -1), -1);
    // Neither kind: defaults, no writes.
    EXPECT_EQ(IniReadString(nullptr, "S", "K", "def"), "def");
    // A null target is ignored; the test passes as long as this call does not crash.
    IniWriteString(nullptr, "S", "K", "v");
}

TEST(AppUtils, IniStringEscapes)
{
    // Every line-break form (CRLF, LFCR, lone CR, lone LF) collapses to one two-character \n
    // escape, two LFs give two escapes, and a backslash already in the text is left as it is.
    struct {
        std::string In, Out;
    } to[] = {{"a\r\nb", "a\\nb"}, {"a\n\rb", "a\\nb"}, {"a\rb", "a\\nb"}, {"a\nb", "a\\nb"},
              {"a\n\nb", "a\\n\\nb"}, {"a\\tb", "a\\tb"}, {"", ""}};
    for (auto& c : to)
        EXPECT_EQ(StrToIniStr(c.In), c.Out) << c.In;
    // Decoding turns each \n escape into CRLF, and a trailing lone backslash stays as it is.
    EXPECT_EQ(IniStrToStr("a\\nb"), "a\r\nb");
    EXPECT_EQ(IniStrToStr("a\\tb\\"), "a\\tb\\");
    // 4096 characters is the largest accepted length, and the limit applies to the escaped text:
    // 3000 newlines become 6000 characters and are rejected just as 4097 plain characters are.
    EXPECT_EQ(StrToIniStr(std::string(4096, 'x')).size(), 4096u);
    for (const std::string& tooLong : {std::string(4097, 'x'), std::string(3000, '\n')}) {
        try {
            StrToIniStr(tooLong);
            // Reached only if no exception was thrown; the size shows which input got through.
            ADD_FAILURE() << tooLong.size();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Line too long");
        }
    }
    // Decoding enforces the same length limit.
    EXPECT_THROW(IniStrToStr(std::string(4097, 'x')), Exception);
}

TEST_F(AppUtilsTest, PlacementReadPrefersTheScreensKeyAndKeepsWhatDoesNotApply)
{
    TIniFile ini(Dir + "p.ini");
    TForm1 form;
    form.SetNormalBounds(10, 20, 300, 200);
    WriteFormPlacement(&form, &ini, "P");
    std::string text = ReadAll(Dir + "p.ini");
    // NormPos stores left, top, right and bottom: 10,20 plus 300x200 gives 310,220.
    EXPECT_NE(text.find("NormPos=10,20,310,220"), std::string::npos) << text;
    EXPECT_NE(text.find("ShowCmd=1"), std::string::npos);

    // A qualified key for this screen wins over the plain one.
    TForm1 other;
    ReadFormPlacement(&other, &ini, "P", true, true);
    EXPECT_EQ(other.NormalBounds(), QRect(10, 20, 300, 200));
    // Overwriting the plain NormPos changes nothing, so the bounds read below must come from the
    // key qualified for this screen.
    ini.WriteString("P", "NormPos", "1,2,101,102");
    ReadFormPlacement(&other, &ini, "P", false, true);
    EXPECT_EQ(other.NormalBounds(), QRect(10, 20, 300, 200));

    // Only a plain key (saved at another resolution): it is used.
    TIniFile plain(Dir + "plain.ini");
    // Spaces after the commas are accepted; 1,2,101,102 becomes a 100x100 rectangle at 1,2.
    plain.WriteString("P", "NormPos", "1, 2, 101, 102");
    ReadFormPlacement(&other, &plain, "P", false, true);
    EXPECT_EQ(other.NormalBounds(), QRect(1, 2, 100, 100));

    // Another pixel density leaves the position alone.
    plain.WriteInteger("P", "PixelsPerInch", 12345);
    plain.WriteString("P", "NormPos", "5,5,55,55");
    // Because the stored PixelsPerInch differs from the current one, the new NormPos is ignored.
    ReadFormPlacement(&other, &plain, "P", false, true);
    EXPECT_EQ(other.NormalBounds(), QRect(1, 2, 100, 100));
    // Removed so that the reads below apply the stored position again.
    plain.DeleteKey("P", "PixelsPerInch");

    // A form of fixed size keeps its size, takes the place.
    TForm1 fixed;
    fixed.setFixedSize(80, 60);
    fixed.SetPosition(TForm::poScreenCenter);
    // The fixed 80x60 size wins over 5,5,55,55, only the top-left is taken, and poScreenCenter is
    // replaced so the form is not re-centred.
    ReadFormPlacement(&fixed, &plain, "P", false, true);
    EXPECT_EQ(fixed.NormalBounds().size(), QSize(80, 60));
    EXPECT_EQ(fixed.NormalBounds().topLeft(), QPoint(5, 5));
    EXPECT_EQ(fixed.Position(), TForm::poDesigned);

    // ShowCmd 4 and 8 keep the starting state; 3 maximises.
    struct {
        int ShowCmd;
        TForm::TPosition Position;
        TForm::TWindowState State;
    } states[] = {{4, TForm::poDesigned, TForm::wsNormal},
                  {8, TForm::poDefault, TForm::wsMaximized},
                  {3, TForm::poDesigned, TForm::wsMaximized},
                  {1, TForm::poDefault, TForm::wsNormal}};
    // Each row uses a fresh form so no window state carries over from the previous ShowCmd.
    for (auto& s : states) {
        TForm1 f;
        f.SetPosition(s.Position);
        plain.WriteInteger("P", "ShowCmd", s.ShowCmd);
        ReadFormPlacement(&f, &plain, "P", true, false);
        EXPECT_EQ(f.WindowState(), s.State) << s.ShowCmd;
    }
}

TEST_F(AppUtilsTest, PlacementRoundTripThroughTheRegistry)
{
    {
        // The form is destroyed before the restore, so the bounds can only come from the registry
        // file.
        TForm1 form;
        form.SetNormalBounds(30, 40, 250, 150);
        SaveFormPlacement(&form, "Software\\Co\\App", true);
    }
    TForm1 again;
    RestoreFormPlacement(&again, "Software\\Co\\App", true);
    EXPECT_EQ(again.NormalBounds(), QRect(30, 40, 250, 150));
}

TEST_F(AppUtilsTest, DefaultNamesAndUniqueFileNames)
{
    TForm1 form;
    auto* button = new TEdit(&form);
    button->setObjectName("Button1");
    TComponent timer;
    timer.setParent(&form);
    timer.SetName("Timer1");
    TComponent loose;
    loose.SetName("Loose");
    // A form gives its class name, a widget child its form's class joined directly to its object
    // name, a non-widget component its form's class and name joined by a dot, a parentless
    // component its own name, and null an empty string.
    EXPECT_EQ(GetDefaultSection(&form), "TForm1");
    EXPECT_EQ(GetDefaultSection(button), "TForm1Button1");
    EXPECT_EQ(GetDefaultSection(&timer), "TForm1.Timer1");
    EXPECT_EQ(GetDefaultSection(&loose), "Loose");
    EXPECT_EQ(GetDefaultSection(nullptr), "");
    timer.setParent(nullptr);

    // Under the test program the default ini name is qv_tests.INI.
    EXPECT_EQ(GetDefaultIniName(), "qv_tests.INI");
    DefCompanyName = "Co";
    EXPECT_EQ(GetDefaultIniRegKey(), "Software\\Co\\qv_tests");
    // Cleared so later tests see no company name.
    DefCompanyName.clear();

    std::ofstream(Dir + "shot0.png") << "x";
    // shot0.png exists, so %d counts on to 1; with %.3d the first candidate shot000.png is free.
    EXPECT_EQ(GetUniqueFileNameInDir(Dir, "shot%d.png"), "shot1.png");
    EXPECT_EQ(GetUniqueFileNameInDir(Dir, "shot%.3d.png"), "shot000.png");
    // A mask whose name never changes ends at once instead of counting on.
    EXPECT_EQ(GetUniqueFileNameInDir(Dir, "shot0.png"), "");
    // A plain name that does not exist is returned unchanged.
    EXPECT_EQ(GetUniqueFileNameInDir(Dir, "new.png"), "new.png");
}

TEST_F(AppUtilsTest, MDIChildrenRestoredLastItemFirst)
{
    TForm1 main;
    TIniFile ini(Dir + "mdi.ini");
    // With no MDI area under the main form, saving throws.
    EXPECT_THROW(SaveMDIChildren(&main, &ini), EInvalidOperation);
    auto* area = new QMdiArea(&main);
    std::string created;
    // Each factory records its letter and adds the form to the area, so it counts as an open MDI
    // child.
    RegisterFormClass(&TFormA::staticMetaObject, [&]() -> TForm* {
        created += "A";
        auto* f = new TFormA;
        area->addSubWindow(f);
        return f;
    });
    RegisterFormClass(&TFormB::staticMetaObject, [&]() -> TForm* {
        created += "B";
        auto* f = new TFormB;
        area->addSubWindow(f);
        return f;
    });
    // Three items, one of which names an unregistered class and is skipped.
    ini.WriteInteger("MDI Children", "Count", 3);
    ini.WriteString("MDI Children", "Item0", "TFormA");
    ini.WriteString("MDI Children", "Item1", "TUnknown");
    ini.WriteString("MDI Children", "Item2", "TFormB");
    RestoreMDIChildren(&main, &ini);
    // "BA" shows the highest-numbered item is created first.
    EXPECT_EQ(created, "BA");
    SaveMDIChildren(&main, &ini);
    // Only the two real children are saved, with TFormB first.
    EXPECT_EQ(ini.ReadInteger("MDI Children", "Count", 0), 2);
    EXPECT_EQ(ini.ReadString("MDI Children", "Item0", "") + ini.ReadString("MDI Children", "Item1", ""), "TFormBTFormA");
    // Restoring again finds the open children instead of making new ones.
    RestoreMDIChildren(&main, &ini);
    EXPECT_EQ(created, "BA");
}

#include "test_apputils.moc"
