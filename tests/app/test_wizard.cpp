// The first-run wizard: when it shows, its enabling rules, and what Finish
// and Cancel leave in the options dialog.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <memory>

#include <gtest/gtest.h>

#include "app/AutoStart.h"
#include "app/OptionsForm.h"
#include "app/WizardForm.h"
#include "FakeHotKeys.h"
#include "platform/base/Registry.h"
#include "propstorage/PropStorage.h"

namespace {

// A wizard whose modal run only notes that it happened and whether the
// first-run key existed by then.
class TRecordingWizard : public TFormWizard {
public:
    // Replaces the modal run so that FormCreate returns at once. It records whether the first-run
    // key was already written when the wizard came up, and returns mrCancel as a closed wizard
    // would.
    int ShowModal() override
    {
        ++Shown;
        TRegistry reg;
        KeyExistedWhenShown = reg.KeyExists(WizardKey);
        return mrCancel;
    }
    int Shown = 0;
    bool KeyExistedWhenShown = false;
};

using TCall = TFakeHotKeys::TCall;

class WizardTest : public ::testing::Test {
protected:
    // Both configuration folders point into a fresh temporary folder, so each test starts with no
    // stored options and no first-run key. The options form becomes the global FormOptions that
    // the wizard writes into. Hotkey calls recorded so far are cleared, so tests see only their
    // own.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ::setenv("DOLMARIN_CONFIG_DIR", (FDir.path() + "/config").toLocal8Bit().constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (FDir.path() + "/xdg").toLocal8Bit().constData(), 1);
        FFake = std::make_unique<TFakeHotKeys>();
        FOptions = std::make_unique<TFormOptions>();
        FOptions->PrinterNames = [] { return std::vector<std::string>{"PDF"}; };
        FOptions->FormCreate(&FMain, FAtoms);
        FormOptions = FOptions.get();
        Calls().clear();
    }
    // Destroying the options form is what stores its settings, as the Finish test reads after
    // FOptions.reset.
    void TearDown() override
    {
        FOptions.reset();
        FFake.reset();
        ::unsetenv("DOLMARIN_CONFIG_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Returns an empty string when the options key was never written.
    static std::string StoredText()
    {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly("\\Software\\RureziVodeduru"))
            return {};
        return reg.ReadString("TFormOptions");
    }

    QTemporaryDir FDir;
    std::unique_ptr<TFakeHotKeys> FFake;
    TForm FMain;
    int32_t FAtoms[HotKeyCount] = {};
    std::unique_ptr<TFormOptions> FOptions;
    std::vector<TCall>& Calls() { return FFake->Calls; }
};

// The first FormCreate writes the first-run key before it shows the wizard. The second FormCreate,
// in the same configuration, finds the key and shows nothing.
TEST_F(WizardTest, TheFirstStartShowsItAfterSettingTheFlagAndTheNextDoesNot)
{
    TRecordingWizard first;
    first.FormCreate(&FMain);
    EXPECT_EQ(first.Shown, 1);
    EXPECT_TRUE(first.KeyExistedWhenShown);
    EXPECT_TRUE(first.rePage0->toPlainText().contains("Click Next to start the wizard."));

    TRecordingWizard next;
    next.FormCreate(&FMain);
    EXPECT_EQ(next.Shown, 0);
}

TEST_F(WizardTest, NextAndFinishWaitForAChoiceAndTheFolderForSaving)
{
    TFormWizard w;
    EXPECT_FALSE(w.bNext1->isEnabled());
    EXPECT_FALSE(w.bNext2->isEnabled());
    EXPECT_FALSE(w.bNext3->isEnabled());
    EXPECT_FALSE(w.bFinish->isEnabled());
    w.bNext0->click();
    EXPECT_EQ(w.PageControl->TabIndex(), 1);
    // Each special-key choice fills in its own combination: the second gives Ctrl+1, the first
    // Ctrl+K.
    w.rbSpecialKey2->click();
    EXPECT_TRUE(w.bNext1->isEnabled());
    EXPECT_EQ(w.hkMyCombo->HotKey(), scCtrl | '1');
    w.rbSpecialKey1->click();
    EXPECT_EQ(w.hkMyCombo->HotKey(), scCtrl | 'K');
    w.bBack1->click();
    EXPECT_EQ(w.PageControl->TabIndex(), 0);

    // Every output choice enables Next. Only the choices that save enable the folder and Browse.
    struct Case {
        QRadioButton* Button;
        bool Folder;
    } cases[] = {{w.rbSaveImage, true}, {w.rbPrintImage, false}, {w.rbPrintAndSaveImage, true}, {w.rbLoadImage, false}};
    for (const Case& c : cases) {
        c.Button->click();
        EXPECT_TRUE(w.bNext3->isEnabled());
        EXPECT_EQ(w.eDefaultFolder->isEnabled(), c.Folder) << c.Button->objectName().toStdString();
        EXPECT_EQ(w.bBrowse->isEnabled(), c.Folder);
    }
    w.rbFileFormat[6]->click();
    EXPECT_TRUE(w.bFinish->isEnabled());
}

TEST_F(WizardTest, FinishWithCtrl1DesktopPrintOnlyAndPng)
{
    FMain.setWindowState(Qt::WindowMinimized);  // as Start Minimized leaves it
    TRecordingWizard w;
    w.FormCreate(&FMain);
    ASSERT_EQ(w.Shown, 1);
    w.rbSpecialKey2->click();
    w.rbCaptureDesktop->click();
    w.rbPrintImage->click();
    w.rbFileFormat[5]->click();
    Calls().clear();
    w.bFinish->click();

    EXPECT_EQ(w.ModalResult(), mrOk);
    // Finish unregisters the desktop hotkey before registering the new combination on the same
    // atom.
    EXPECT_EQ(Calls(), (std::vector<TCall>{{"unregister", FAtoms[0], 0, 0}, {"register", FAtoms[0], 2, '1'}}));
    EXPECT_EQ(FOptions->hkCaptureDesktop->HotKey(), scCtrl | '1');
    EXPECT_EQ(FOptions->hkCaptureDesktop->Modifiers(), THotKey::hkCtrl);
    EXPECT_EQ(FOptions->hkSpeedCaptureDesktop->HotKey(), scCtrl | scAlt | '2');
    EXPECT_TRUE(FOptions->cbPrintCaptured->Checked());
    EXPECT_FALSE(FOptions->cbSaveCaptured->Checked());
    EXPECT_EQ(FOptions->cbFileFormat->ItemIndex(), 5);
    EXPECT_EQ(FOptions->eDefaultFolder->Text(), QDir::homePath());
    EXPECT_TRUE(FOptions->cbLoadAtStartup->Checked());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(AutoStartFileName(StartupEntryName))));
    // Finish brings back a minimised main window.
    EXPECT_FALSE(FMain.windowState() & Qt::WindowMinimized);

    // What reaches the registry at the end of the program.
    FOptions.reset();
    const std::string text = StoredText();
    EXPECT_NE(text.find("object hkCaptureDesktop: THotKey\r\n        HotKey = 16433\r\n        Modifiers = [hkCtrl]\r\n"),
              std::string::npos)
        << text;
    // The load-at-startup entry is indented one level deeper because it sits inside another object
    // of the stored text.
    for (const char* line : {"object cbPrintCaptured: TCheckBox\r\n        Checked = True\r\n",
                             "object cbFileFormat: TComboBox\r\n        ItemIndex = 5\r\n",
                             "object cbSaveCaptured: TCheckBox\r\n        Checked = False\r\n",
                             "object cbLoadAtStartup: TCheckBox\r\n          Checked = True\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Finish only ever turns saving and printing on. Loading leaves both as they were, and a save
// choice keeps printing if it was already on.
TEST_F(WizardTest, FinishOnlyEverSwitchesSavingAndPrintingOn)
{
    struct Case {
        const char* Name;
        bool SaveBefore, PrintBefore;
        QRadioButton* TFormWizard::*Choice;
        bool Save, Print;
    } cases[] = {
        {"load, both on", true, true, &TFormWizard::rbLoadImage, true, true},
        {"load, both off", false, false, &TFormWizard::rbLoadImage, false, false},
        {"save, print on", false, true, &TFormWizard::rbSaveImage, true, true},
        {"print and save", false, false, &TFormWizard::rbPrintAndSaveImage, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FOptions->cbSaveCaptured->SetChecked(c.SaveBefore);
        FOptions->cbPrintCaptured->SetChecked(c.PrintBefore);
        TFormWizard w;
        w.rbSpecialKey1->click();
        w.rbCaptureSelection->click();
        (w.*c.Choice)->click();
        w.rbFileFormat[0]->click();
        w.eDefaultFolder->SetText("/srv/shots");
        Calls().clear();
        w.Finish();
        EXPECT_EQ(FOptions->cbSaveCaptured->Checked(), c.Save);
        EXPECT_EQ(FOptions->cbPrintCaptured->Checked(), c.Print);
        // Wizard format item 0 is options item 2: the wizard lists JPEG first and maps it back to
        // its place in the options list.
        EXPECT_EQ(FOptions->cbFileFormat->ItemIndex(), 2);
        EXPECT_EQ(FOptions->eDefaultFolder->Text(), "/srv/shots");
        // The selection choice goes to the atom at index 4, with Ctrl+K from the first special
        // key.
        EXPECT_EQ(Calls(), (std::vector<TCall>{{"unregister", FAtoms[4], 0, 0}, {"register", FAtoms[4], 2, 'K'}}));
    }
}

// Cancel asks first. Yes keeps the wizard open and leaves the main window minimised. No closes it
// with mrCancel, restores the main window and leaves loading at start-up off.
TEST_F(WizardTest, CancelAsksAndNoEndsTheWizard)
{
    FMain.setWindowState(Qt::WindowMinimized);
    TRecordingWizard w;
    w.FormCreate(&FMain);
    std::string asked;
    bool answerYes = true;
    w.AskYesNo = [&](const std::string& Question) {
        asked = Question;
        return answerYes;
    };
    w.show();
    w.bCancel->click();
    EXPECT_EQ(asked, "You should really finish the setup wizard. It is fast and easy and will allow you to use "
                     "Dolmarin Capture with a simple click of a button. Click Yes to continue to No to exit");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(FMain.windowState() & Qt::WindowMinimized);
    answerYes = false;
    w.bCancel->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.ModalResult(), mrCancel);
    EXPECT_FALSE(FMain.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(FOptions->cbLoadAtStartup->Checked());
}

}  // namespace
