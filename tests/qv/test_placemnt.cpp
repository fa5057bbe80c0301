/*
 * Checks that a TFormPlacement saves a form's placement to an INI file on close and restores it on
 * show, that a version gate skips older data, that erasing a section also removes the sections
 * below it, and that the min/max track sizes drive the form's size limits. It also checks that
 * TFormStorage carries component properties and named values through both INI and registry, with
 * keyed values stored encoded, and how TStoredValues treats names. TCounted joins a form, its
 * placement and two event counters. The fixture points the configuration-directory variable at a
 * fresh temporary directory around each test.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/base/Exceptions.h"
#include "platform/base/IniFiles.h"
#include "platform/base/RegIniFile.h"
#include "platform/base/Strings.h"
#include "platform/gui/Controls.h"
#include "qv/Placemnt.h"

using namespace qv;

namespace {

// A form named "Main" holding an edit named "Edit1", which is the name the stored property path
// "Edit1.Text" resolves against in the storage test; the destructor calls Destroying() while Edit
// still exists.
class TMainForm : public TForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* Parent = nullptr) : TForm(Parent)
    {
        setObjectName("Main");
        Edit = new TEdit(this);
        Edit->setObjectName("Edit1");
    }
    ~TMainForm() override { Destroying(); }
    TEdit* Edit;
};

struct PlacementTest : ::testing::Test {
    QTemporaryDir Tmp;
    // Dir and Ini read Tmp, so Tmp must stay declared above them: members are initialised in
    // declaration order.
    std::string Dir = Tmp.path().toStdString() + "/";
    std::string Ini = Dir + "forms.ini";
    // The third argument 1 overwrites any existing value; TearDown removes it so no later test
    // inherits this directory.
    void SetUp() override { ::setenv("DOLMARIN_CONFIG_DIR", Dir.c_str(), 1); }
    void TearDown() override { ::unsetenv("DOLMARIN_CONFIG_DIR"); }

    // A form with a placement writing to the test's INI file, counting its
    // saves and restores.
    struct TCounted {
        // Form is declared before Placement, so it exists when Placement is built from Form.get().
        std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>();
        TFormPlacement* Placement = new TFormPlacement(Form.get());
        int Saves = 0, Restores = 0;
        explicit TCounted(const std::string& IniFile)
        {
            Placement->SetIniFileName(IniFile);
            // Both lambdas capture this, which holds because a TCounted is never copied or moved
            // here.
            Placement->OnSavePlacement = [this](TObject*) { ++Saves; };
            Placement->OnRestorePlacement = [this](TObject*) { ++Restores; };
        }
    };
};

} // namespace

// Two show/close cycles give two restores and two saves. Destroying a closed form adds no save.
// Destroying an open form saves once more, with Visible true and its bounds, and a new form
// restores those bounds. A placement whose form is never shown creates no file at all.
TEST_F(PlacementTest, SavesOnCloseRestoresOnShowAndSavesOnceMoreOnlyWhenDestroyedOpen)
{
    {
        TCounted c(Ini);
        c.Form->show();
        c.Form->close();
        c.Form->show();
        c.Form->close();
        EXPECT_EQ(c.Restores, 2);
        EXPECT_EQ(c.Saves, 2);
        c.Form.reset();
        EXPECT_EQ(c.Saves, 2);
        // The default is true, so this passes only if Visible was actually written as false.
        EXPECT_FALSE(TIniFile(Ini).ReadBool("TMainForm", "Visible", true));
    }
    {
        TCounted c(Ini);
        c.Form->show();
        c.Form->SetNormalBounds(40, 50, 320, 240);
        c.Form.reset();
        EXPECT_EQ(c.Saves, 1);
        // The default is false here, so the open form must have written Visible as true.
        EXPECT_TRUE(TIniFile(Ini).ReadBool("TMainForm", "Visible", false));
    }
    // A restart: the new form opens where the old one was.
    TCounted again(Ini);
    again.Form->show();
    EXPECT_EQ(again.Form->NormalBounds(), QRect(40, 50, 320, 240));

    std::string never = Dir + "never.ini";
    {
        TCounted c(never);
    }
    // Nothing was shown or closed, so never.ini must not exist.
    EXPECT_FALSE(std::ifstream(never).good());
}

TEST_F(PlacementTest, VersionGateSkipsOlderDataAndTheNextCloseOverwritesIt)
{
    // Stored data of version 1 is older than the placement's version 2.
    TIniFile(Ini).WriteInteger("TMainForm", "FormVersion", 1);
    TIniFile(Ini).WriteString("TMainForm", "NormPos", "1,2,101,102");
    TCounted c(Ini);
    c.Placement->SetVersion(2);
    c.Form->SetNormalBounds(10, 10, 200, 150);
    c.Form->show();
    // Restore is skipped entirely: no restore event fires and the bounds set before show stay.
    EXPECT_EQ(c.Restores, 0);
    EXPECT_EQ(c.Form->NormalBounds(), QRect(10, 10, 200, 150));
    c.Form->close();
    EXPECT_EQ(TIniFile(Ini).ReadInteger("TMainForm", "FormVersion", 0), 2);
    // NormPos is left,top,right,bottom, so bounds of 10,10 with size 200 x 150 give 10+200=210 and
    // 10+150=160; the close also rewrites FormVersion to 2.
    EXPECT_EQ(TIniFile(Ini).ReadString("TMainForm", "NormPos", ""), "10,10,210,160");
}

TEST_F(PlacementTest, EraseSectionsTakesTheSectionAndThoseBelowIt)
{
    TIniFile ini(Ini);
    // Erasing "Main" must remove "Main", "Main.Grid" and "Main\\Sub" but keep "Main2" and
    // "Mainframe.x": the name must be followed by '.' or '\\', not just share the prefix.
    for (const char* s : {"Main", "Main.Grid", "Main\\Sub", "Main2", "Mainframe.x"})
        ini.WriteString(s, "K", "v");
    // A placement with no form, used only for its file and section.
    TFormPlacement p;
    p.SetIniFileName(Ini);
    p.SetIniSection("Main");
    p.EraseSections();
    TStringList left;
    TIniFile(Ini).ReadSections(left);
    EXPECT_EQ(left.CommaText(), "Main2,Mainframe.x");
}

// The form's own minimum of 20 x 30 is overridden only while a track width is set. Setting it back
// to 0 returns the form's own 20. PreventResize pins both the minimum and the maximum to the
// current 400 x 300.
TEST_F(PlacementTest, TrackSizesAndPreventResize)
{
    TMainForm form;
    form.setMinimumSize(20, 30);
    TFormPlacement p(&form);
    form.resize(400, 300);
    p.MinMaxInfo()->SetMinTrackWidth(300);
    EXPECT_EQ(form.minimumSize(), QSize(300, 30));
    EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    p.MinMaxInfo()->SetMinTrackWidth(0);
    EXPECT_EQ(form.minimumSize(), QSize(20, 30));
    p.SetPreventResize(true);
    EXPECT_EQ(form.minimumSize(), QSize(400, 300));
    EXPECT_EQ(form.maximumSize(), QSize(400, 300));
}

TEST_F(PlacementTest, FormStorageKeepsPropertiesAndValuesThroughIniAndRegistry)
{
    // The same save/restore round trip runs once against the INI file and once against the
    // registry key.
    for (bool registry : {false, true}) {
        std::string file = registry ? "Software\\Test\\Forms" : Ini;
        {
            TMainForm form;
            auto* storage = new TFormStorage(&form);
            storage->SetUseRegistry(registry);
            storage->SetIniFileName(file);
            storage->SetStoredProps({"Edit1.Text", "Gone.Text"});
            // "Gone.Text" names no component on the form, so only "Edit1.Text" is kept.
            EXPECT_EQ(storage->StoredProps().size(), 1u);
            storage->SetStoredValue("Plain", "kept");
            storage->SetStoredValue("Secret", "hidden");
            // Item 1 is "Secret", the second value added; giving it a key makes it stored encoded.
            storage->StoredValues()->Items(1)->KeyString = "key";
            form.show();
            form.Edit->SetText("typed");
            form.close();
        }
        if (!registry) {
            std::string secret = TIniFile(Ini).ReadString("TMainForm", "Secret", "");
            EXPECT_NE(secret, "hidden");
            // The stored secret must differ from the plain text and be lowercase hex only.
            EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
        }
        TMainForm form;
        auto* storage = new TFormStorage(&form);
        storage->SetUseRegistry(registry);
        storage->SetIniFileName(file);
        storage->SetStoredProps({"Edit1.Text"});
        // The values are registered empty before show, so the restore on show fills them.
        storage->SetStoredValue("Plain", "");
        storage->SetStoredValue("Secret", "");
        storage->StoredValues()->Items(1)->KeyString = "key";
        form.show();
        EXPECT_EQ(form.Edit->Text(), "typed") << registry;
        EXPECT_EQ(storage->StoredValue("Plain").toString(), "kept");
        EXPECT_EQ(storage->StoredValue("Secret").toString(), "hidden");
        // Restoring with a different key must not give back the plain text.
        storage->StoredValues()->Items(1)->KeyString = "other";
        storage->RestoreFormPlacement();
        EXPECT_NE(storage->StoredValue("Secret").toString(), "hidden");
    }
}

// Names are matched without regard to case: "a" replaces "A" rather than adding a second value.
// Renaming to another item's name throws and leaves the old name. Renaming to a case variant of
// the item's own name is allowed.
TEST(StoredValues, NamesAndUnknownValues)
{
    TStoredValues values;
    EXPECT_TRUE(values.StoredValue("none").isNull());
    values.SetStoredValue("A", 1);
    values.SetStoredValue("a", 2);
    EXPECT_EQ(values.Count(), 1);
    EXPECT_EQ(values.StoredValue("A").toInt(), 2);
    values.SetStoredValue("B", 3);
    try {
        values.Items(1)->SetName("A");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
    }
    EXPECT_EQ(values.Items(1)->Name(), "B");
    values.Items(1)->SetName("b");  // the same name in other letters is no duplicate
    EXPECT_EQ(values.Items(1)->Name(), "b");
}

#include "test_placemnt.moc"
