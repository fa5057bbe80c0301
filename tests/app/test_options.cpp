// The options dialog: its stored defaults, the hot keys it registers on the
// main window, and a stored value that cannot be read.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QPushButton>

#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "app/AutoStart.h"
#include "app/OptionsForm.h"
#include "FakeHotKeys.h"
#include "StoredOptions.h"
#include "platform/base/Registry.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"
#include "propstorage/PropStorage.h"

namespace {

// A key press and release on Control, as the user types it.
void KeyClick(QWidget* Control, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    // A letter typed without Control carries its lower-case character as text, as a user's typing
    // would; any other key, and any letter with Control, carries none.
    const QString text = (Key >= Qt::Key_A && Key <= Qt::Key_Z && !(Modifiers & Qt::ControlModifier))
                             ? QString(QChar(Key)).toLower()
                             : QString();
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers, text);
    // Press and release are sent straight to the control, so its handlers have run by the time
    // KeyClick returns.
    QCoreApplication::sendEvent(Control, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Modifiers, text);
    QCoreApplication::sendEvent(Control, &release);
}

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The two environment variables set next point the program's config into the temporary
        // dir, so each test starts with nothing stored.
        FConfig = FDir.path().toStdString() + "/config";
        ::setenv("DOLMARIN_CONFIG_DIR", FConfig.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (FDir.path().toStdString() + "/xdg").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("DOLMARIN_CONFIG_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // A created options dialog on a main window, as at start-up.
    std::unique_ptr<TFormOptions> Create()
    {
        auto form = std::make_unique<TFormOptions>();
        // A fixed list of two printers, so the printer box does not depend on the machine.
        form->PrinterNames = [] { return std::vector<std::string>{"PDF", "Office"}; };
        // FormCreate fills FAtoms with the window's hot key ids and registers the keys through the
        // fake.
        form->FormCreate(&FMain, FAtoms);
        return form;
    }

    static std::string StoredValue(TRegDataType* Type = nullptr)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly("\\Software\\RureziVodeduru") || !reg.ValueExists("TFormOptions"))
            return "<none>";
        if (Type)
            *Type = reg.GetDataType("TFormOptions");
        return reg.GetDataType("TFormOptions") == rdBinary ? reg.ReadBinaryData("TFormOptions")
                                                           : reg.ReadString("TFormOptions");
    }
    static void Store(const std::function<void(TRegistry&)>& Write)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        // The key is created when it does not exist yet.
        ASSERT_TRUE(reg.OpenKey("\\Software\\RureziVodeduru", true));
        Write(reg);
    }

    QTemporaryDir FDir;
    std::string FConfig;
    // Collects the register, unregister and delete calls that the tests compare.
    TFakeHotKeys FHotKeys;
    TForm FMain;
    // Filled by FormCreate; all zero until then.
    int32_t FAtoms[HotKeyCount] = {};
};

TEST(RegisterCaptureHotKey, ModifiersAndVirtualKeyFromTheControl)
{
    struct Case {
        const char* Name;
        int ShortCut;
        THotKey::THKModifiers ExtraModifiers;
        unsigned Mod;
        unsigned Vk;
    } cases[] = {
        {"Ctrl+Alt+1", scCtrl | scAlt | '1', {}, 3, 0x31},
        {"Alt+F", scAlt | 'F', {}, 1, 'F'},
        {"Ctrl+Shift+I", scCtrl | scShift | 'I', {}, 6, 'I'},
        {"extended flag ignored", scCtrl | scAlt | '0', THotKey::hkExt, 3, 0x30},
        {"Shift+Ctrl+Alt+F12", scShift | scCtrl | scAlt | 0x7B, {}, 7, 0x7B},
        {"Ctrl+1", scCtrl | '1', {}, 2, 0x31},
    };
    // Per the table, the modifier mask is Alt 1, Ctrl 2 and Shift 4, added together, and the
    // virtual key is the key's character code: Ctrl+Alt+1 gives 3 and 0x31. The extended flag
    // never reaches the mask.
    TFakeHotKeys fake;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        THotKey hk;
        hk.SetHotKey(c.ShortCut);
        hk.SetModifiers(hk.Modifiers() | c.ExtraModifiers);
        fake.Calls.clear();
        // A null window is passed; the id 0xC007 must come through unchanged.
        RegisterCaptureHotKey(nullptr, 0xC007, hk);
        ASSERT_EQ(fake.Calls.size(), 1u);
        EXPECT_EQ(fake.Calls[0], (TFakeHotKeys::TCall{"register", 0xC007, c.Mod, c.Vk}));
    }
}

TEST_F(OptionsTest, InstalledValuesAreStoredAsTheDialogText)
{
    auto form = Create();
    // Nothing is stored before the first save.
    EXPECT_EQ(StoredValue(), "<none>");
    EXPECT_EQ(form->PageControl->TabIndex(), 0);
    EXPECT_EQ(form->cbPrinters->count(), 2);
    EXPECT_EQ(form->cseOwnVersion->Value(), 120);
    EXPECT_EQ(form->cbHorizontalPos->itemText(2), "The image is right aligned\t\t");
    EXPECT_EQ(form->cbFileFormat->itemText(form->cbFileFormat->ItemIndex()), "CompuServe Bitmap (*.gif)");
    // Destroying the dialog writes the options, stored as a string holding the dialog's text.
    form.reset();  // the program's end saves
    TRegDataType type = rdUnknown;
    EXPECT_EQ(StoredValue(&type), DefaultStoredText());
    EXPECT_EQ(type, rdString);
}

TEST_F(OptionsTest, CreationRegistersTheTenHotKeysAndDestructionReleasesThem)
{
    auto form = Create();
    std::vector<TFakeHotKeys::TCall> expected;
    const char digits[] = "1234567890";
    for (int k = 0; k < HotKeyCount; ++k) {
        EXPECT_EQ(FAtoms[k], 0xC000 + k) << HotKeyTable[k].AtomName;
        // Each id is 0xC000 + k, and each installed key is Ctrl+Alt (mask 3) with the digits 1 to
        // 9 and then 0.
        expected.push_back({"register", 0xC000 + k, 3, static_cast<unsigned>(digits[k])});
    }
    EXPECT_EQ(FHotKeys.Calls, expected);
    // Start Minimized is on after installation.
    EXPECT_TRUE(FMain.windowState() & Qt::WindowMinimized);

    FHotKeys.Calls.clear();
    // Destruction unregisters and deletes each id in turn and stores the options.
    form.reset();
    expected.clear();
    for (int k = 0; k < HotKeyCount; ++k) {
        expected.push_back({"unregister", 0xC000 + k, 0, 0});
        expected.push_back({"delete", 0xC000 + k, 0, 0});
    }
    EXPECT_EQ(FHotKeys.Calls, expected);
    EXPECT_NE(StoredValue(), "<none>");
}

TEST_F(OptionsTest, AChangedHotKeyReRegistersOnlyItsOwnId)
{
    auto form = Create();
    FHotKeys.Calls.clear();
    // Only the icon control's id, 0xC007, is registered again, with mask 6 for Ctrl+Shift.
    KeyClick(form->hkCaptureIcon, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->hkCaptureIcon->HotKey(), scCtrl | scShift | 'I');
    EXPECT_EQ(FHotKeys.Calls, (std::vector<TFakeHotKeys::TCall>{{"unregister", 0xC007, 0, 0},
                                                                 {"register", 0xC007, 6, 'I'}}));

    // A bare key and Shift alone are refused: the control keeps its key.
    FHotKeys.Calls.clear();
    KeyClick(form->hkCaptureMenu, Qt::Key_F);
    KeyClick(form->hkCaptureMenu, Qt::Key_F, Qt::ShiftModifier);
    KeyClick(form->hkCaptureMenu, Qt::Key_Backspace);
    // The menu control keeps its installed Ctrl+Alt+0, and no call reaches the fake.
    EXPECT_EQ(form->hkCaptureMenu->HotKey(), scCtrl | scAlt | '0');
    EXPECT_TRUE(FHotKeys.Calls.empty());

    // With Alt the key is taken, giving mask 1.
    KeyClick(form->hkCaptureMenu, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(FHotKeys.Calls, (std::vector<TFakeHotKeys::TCall>{{"unregister", 0xC009, 0, 0},
                                                                 {"register", 0xC009, 1, 'F'}}));
}

TEST_F(OptionsTest, SettingsSurviveARestart)
{
    {
        auto form = Create();
        // The first dialog is destroyed at the end of this block, which stores these values for
        // the second one to load.
        form->cbSaveCaptured->SetChecked(true);
        form->cbFileFormat->SetItemIndex(5);
        form->hkCaptureDesktop->SetHotKey(scCtrl | '1');
        form->cbStartMinimized->SetChecked(false);
    }
    FHotKeys.Calls.clear();
    auto form = Create();
    EXPECT_TRUE(form->cbSaveCaptured->Checked());
    EXPECT_EQ(form->cbFileFormat->ItemIndex(), 5);
    EXPECT_EQ(form->hkCaptureDesktop->Modifiers(), THotKey::hkCtrl);
    EXPECT_FALSE(form->cbStartMinimized->Checked());
    ASSERT_FALSE(FHotKeys.Calls.empty());
    // The loaded hot key is registered at creation with mask 2 for Ctrl.
    EXPECT_EQ(FHotKeys.Calls[0], (TFakeHotKeys::TCall{"register", FAtoms[0], 2, '1'}));
}

TEST_F(OptionsTest, AStoredValueThatCannotBeReadKeepsTheDefaultsAndIsReplacedAtTheNextSave)
{
    std::string good;
    {
        auto form = Create();
        form->cbSaveCaptured->SetChecked(true);
        form->cseImageWidth->SetValue(300);
    }
    good = StoredValue();
    // The stored text holds the width as "Value = 300", and the cut-off case slices this text.
    ASSERT_NE(good.find("Value = 300"), std::string::npos);
    // The binary component stream of the same values, for cutting.
    std::string binary;
    {
        // A dialog never created on a window writes its values to a stream, giving the binary form
        // of the same settings.
        TFormOptions probe;
        probe.cbSaveCaptured->SetChecked(true);
        probe.cseImageWidth->SetValue(300);
        TStringStream s;
        probe.PropStorage->WritePropValues(s);
        binary = s.DataString();
    }

    struct Case {
        const char* Name;
        std::function<void(TRegistry&)> Write;
    } cases[] = {
        {"garbage text", [](TRegistry& r) { r.WriteString("TFormOptions", "this is no form text"); }},
        {"a number", [](TRegistry& r) { r.WriteInteger("TFormOptions", 7); }},
        {"cut-off text", [&](TRegistry& r) { r.WriteString("TFormOptions", good.substr(0, good.size() / 2)); }},
        {"cut-off binary stream (half applied)",
         [&](TRegistry& r) { r.WriteBinaryData("TFormOptions", binary.data(), static_cast<int>(binary.size() * 3 / 4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Store(c.Write);
        FHotKeys.Calls.clear();
        auto form = std::make_unique<TFormOptions>();
        // FormCreate must not throw on any of these values.
        EXPECT_NO_THROW(form->FormCreate(&FMain, FAtoms));
        // The installed values, not a mix, and the hot keys are registered.
        EXPECT_FALSE(form->cbSaveCaptured->Checked());
        // 1024 is the installed image width; no partly read value survives.
        EXPECT_EQ(form->cseImageWidth->Value(), 1024);
        EXPECT_EQ(form->hkCaptureDesktop->HotKey(), scCtrl | scAlt | '1');
        // All ten hot keys are registered anyway.
        EXPECT_EQ(FHotKeys.Calls.size(), 10u);
        // Showing the dialog tries the bad value again and still keeps them.
        form->cseImageWidth->SetValue(500);
        // Showing the dialog reads the stored value again, and the edit to 500 must survive that
        // read.
        form->show();
        EXPECT_EQ(form->cseImageWidth->Value(), 500);
        form->hide();
        form.reset();
        // The next save replaces the bad value with the installed text, differing only in the
        // width.
        EXPECT_EQ(StoredValue(), StringReplaceAll(DefaultStoredText(), "Value = 1024", "Value = 500"));
    }
}

TEST_F(OptionsTest, LoadAtStartupStoredOnWritesTheAutostartEntryAtEveryStart)
{
    {
        auto form = Create();
        // The autostart entry does not exist until the box is checked.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(AutoStartFileName(StartupEntryName))));
        form->cbLoadAtStartup->SetChecked(true);
    }
    const std::string entry = AutoStartFileName(StartupEntryName);
    // The entry is deleted by hand, so the next start can be seen writing it again.
    ASSERT_EQ(std::remove(entry.c_str()), 0);
    {
        auto form = Create();
        EXPECT_TRUE(form->cbLoadAtStartup->Checked());
    }
    std::ifstream in(entry);
    std::stringstream text;
    text << in.rdbuf();
    // The rewritten entry's Exec line names the program's executable.
    EXPECT_NE(text.str().find("Exec=" + DesktopExecValue(ApplicationExeName()) + "\n"), std::string::npos);

    // Clearing the box removes it.
    auto form = Create();
    // Unchecking deletes the entry at once, without waiting for the dialog to close.
    form->cbLoadAtStartup->SetChecked(false);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(entry)));
}

TEST_F(OptionsTest, FolderBrowserCancelledLeavesTheFolder)
{
    auto form = Create();
    const QString before = form->eDefaultFolder->Text();
    std::string offered;
    // An empty string returned from the browser stands for a cancelled browse.
    form->BrowseForFolder = [&](QWidget*, const std::string& Current) {
        offered = Current;
        return std::string();
    };
    form->bBrowse->click();
    // The browser is offered the current folder text.
    EXPECT_EQ(offered, before.toStdString());
    EXPECT_EQ(form->eDefaultFolder->Text(), before);
    form->BrowseForFolder = [](QWidget*, const std::string&) { return std::string("/srv/shots"); };
    form->bBrowse->click();
    EXPECT_EQ(form->eDefaultFolder->Text(), "/srv/shots");
}

}  // namespace
