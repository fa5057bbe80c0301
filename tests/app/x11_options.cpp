// The options dialog's hot keys on the X session: each of the ten default
// keys pressed with xdotool reaches the main window with its id, a changed
// key takes effect at once, and the wizard's special key replaces its
// command's key.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/OptionsForm.h"
#include "app/WizardForm.h"
#include "platform/gui/HotKeys.h"
#include "platform/gui/Messages.h"

namespace {

// Stands in for the main window: notes the id of every WM_HOTKEY.
class TMainWindow : public QWidget {
public:
    std::vector<intptr_t> Ids;

protected:
    bool event(QEvent* Event) override
    {
        if (Event->type() == WM_HOTKEY_EVENT) {
            Ids.push_back(static_cast<TMessageEvent*>(Event)->WParam);
            return true;
        }
        return QWidget::event(Event);
    }
};

class OptionsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ::setenv("DOLMARIN_CONFIG_DIR", (FDir.path() + "/config").toLocal8Bit().constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (FDir.path() + "/xdg").toLocal8Bit().constData(), 1);
        FOptions = std::make_unique<TFormOptions>();
        FOptions->PrinterNames = [] { return std::vector<std::string>(); };
        FOptions->FormCreate(&FMain, FAtoms);
        FormOptions = FOptions.get();
    }
    void TearDown() override
    {
        FOptions.reset();
        ::unsetenv("DOLMARIN_CONFIG_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Presses Keys and returns the ids that arrived within a short while.
    std::vector<intptr_t> Press(const char* Keys, size_t Expected = 1)
    {
        FMain.Ids.clear();
        const std::string cmd = std::string("xdotool key ") + Keys;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        QElapsedTimer t;
        t.start();
        // Waits for the expected hits, and a little longer for stray ones.
        while (t.elapsed() < (FMain.Ids.size() < Expected ? 3000 : 0) + 150)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return FMain.Ids;
    }

    QTemporaryDir FDir;
    TMainWindow FMain;
    int32_t FAtoms[HotKeyCount] = {};
    std::unique_ptr<TFormOptions> FOptions;
};

TEST_F(OptionsX11Test, EachDefaultHotKeyReachesTheMainWindowWithItsId)
{
    const char* keys[HotKeyCount] = {"ctrl+alt+1", "ctrl+alt+2", "ctrl+alt+3", "ctrl+alt+4", "ctrl+alt+5",
                                     "ctrl+alt+6", "ctrl+alt+7", "ctrl+alt+8", "ctrl+alt+9", "ctrl+alt+0"};
    for (int k = 0; k < HotKeyCount; ++k) {
        SCOPED_TRACE(HotKeyTable[k].AtomName);
        EXPECT_NE(FAtoms[k], 0);
        EXPECT_EQ(Press(keys[k]), std::vector<intptr_t>{FAtoms[k]});
    }
    // Also with NumLock on.
    EXPECT_EQ(Press("Num_Lock ctrl+alt+5 Num_Lock"), std::vector<intptr_t>{FAtoms[4]});
}

TEST_F(OptionsX11Test, AChangedHotKeyTakesEffectAtOnce)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(FOptions->hkCaptureIcon, &press);
    ASSERT_EQ(FOptions->hkCaptureIcon->HotKey(), scCtrl | scShift | 'I');
    EXPECT_TRUE(Press("ctrl+alt+8", 0).empty());
    EXPECT_EQ(Press("ctrl+shift+i"), std::vector<intptr_t>{FAtoms[7]});
    EXPECT_EQ(Press("ctrl+alt+7"), std::vector<intptr_t>{FAtoms[6]});
}

TEST_F(OptionsX11Test, TheWizardsSpecialKeyReplacesItsCommandsKey)
{
    TFormWizard w;
    w.rbSpecialKey2->click();
    w.rbCaptureDesktop->click();
    w.rbPrintImage->click();
    w.rbFileFormat[5]->click();
    w.Finish();
    EXPECT_EQ(Press("ctrl+1"), std::vector<intptr_t>{FAtoms[0]});
    EXPECT_TRUE(Press("ctrl+alt+1", 0).empty());
    EXPECT_EQ(Press("ctrl+alt+2"), std::vector<intptr_t>{FAtoms[1]});
}

TEST_F(OptionsX11Test, DestructionLetsTheKeysGo)
{
    FOptions.reset();
    EXPECT_TRUE(Press("ctrl+alt+3", 0).empty());
}

}  // namespace
