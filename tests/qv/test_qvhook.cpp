/*
 * Tests for window hooks that sit on a control and see its events before and after the control
 * handles them. Watch logs each key press with the edit's text at that moment, so the log shows
 * whether a phase ran before or after the edit inserted the character. The tests cover hooks
 * stacking in reverse order of attachment, swallowing, deactivation, the shared per-control record
 * outliving a destroyed hook until posted events are delivered, and survival across native window
 * re-creation and control deletion.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <string>

#include "platform/gui/Controls.h"
#include "qv/QvHook.h"

using namespace qv;

namespace {

void TypeKey(QWidget* W, char C)
{
    // Only lowercase letters map correctly onto Qt key codes here; one press is sent
    // synchronously, with no release.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (C - 'a'), Qt::NoModifier, QString(QChar(C)));
    QCoreApplication::sendEvent(W, &press);
}

// Logs "<name>:<phase>:<edit text>" for key presses.
void Watch(TQvWindowHook& Hook, std::string Name, std::string& Log, TEdit& Edit, bool Swallow = false)
{
    // Name and Swallow are copied into the handlers and Log and Edit are referenced; setting
    // Handled to Swallow decides whether the event goes on.
    Hook.BeforeMessage = [=, &Log, &Edit](TObject*, QEvent* E, bool& Handled) {
        if (E->type() != QEvent::KeyPress)
            return;
        Log += Name + ":before:" + Edit.Text().toStdString() + " ";
        Handled = Swallow;
    };
    Hook.AfterMessage = [=, &Log, &Edit](TObject*, QEvent* E, bool&) {
        if (E->type() == QEvent::KeyPress)
            Log += Name + ":after:" + Edit.Text().toStdString() + " ";
    };
}

} // namespace

TEST(QvHook, LastHookFirstInBothPhasesAndSwallowing)
{
    // -1 means no hook handle exists before any hook is attached.
    EXPECT_EQ(TQvWindowHook::GetHookHandle(), -1);
    TEdit edit;
    TQvWindowHook first, second;
    std::string log;
    Watch(first, "1", log, edit);
    Watch(second, "2", log, edit);
    first.SetWinControl(&edit);
    second.SetWinControl(&edit);
    EXPECT_NE(TQvWindowHook::GetHookHandle(), -1);
    EXPECT_EQ(FindControlHook(&edit), FindControlHook(&edit));

    TypeKey(&edit, 'a');
    // The hook attached last runs first in both phases, and the "after" entries already show the
    // inserted "a".
    EXPECT_EQ(log, "2:before: 1:before: 2:after:a 1:after:a ");
    EXPECT_EQ(edit.Text(), "a");

    // Swallowed by the hook added last: neither the edit nor the first hook sees it.
    log.clear();
    // Watching again replaces the second hook's handlers with ones that swallow the key.
    Watch(second, "2", log, edit, true);
    TypeKey(&edit, 'b');
    EXPECT_EQ(log, "2:before:a ");
    EXPECT_EQ(edit.Text(), "a");

    // The same control again changes nothing; an inactive hook sees nothing.
    second.SetWinControl(&edit);
    // An inactive hook keeps its control but is skipped, so only the first hook logs.
    second.SetActive(false);
    log.clear();
    TypeKey(&edit, 'c');
    EXPECT_EQ(log, "1:before:a 1:after:ac ");
    EXPECT_EQ(second.WinControl(), &edit);
    second.SetActive(true);
    second.SetWinControl(&edit);
    log.clear();
    TypeKey(&edit, 'd');
    EXPECT_EQ(log, "2:before:ac ");
}

TEST(QvHook, SharedHookFreedWhenThePostedRequestArrives)
{
    TEdit edit;
    std::string log;
    auto hook = std::make_unique<TQvWindowHook>();
    Watch(*hook, "h", log, edit, true);
    hook->SetWinControl(&edit);
    TypeKey(&edit, 'a');
    EXPECT_EQ(edit.Text(), "");
    // Destroying the hook detaches it at once, but the per-control record stays until the posted
    // request is processed.
    hook.reset();
    // Unhooked at once, freed only later.
    EXPECT_NE(FindControlHook(&edit), nullptr);
    TypeKey(&edit, 'b');
    EXPECT_EQ(edit.Text(), "b");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(FindControlHook(&edit), nullptr);
}

TEST(QvHook, SurvivesWindowRecreationAndControlDeletion)
{
    auto form = std::make_unique<TForm>();
    TQvWindowHook hook;
    int shows = 0, keys = 0;
    hook.BeforeMessage = [&](TObject*, QEvent* E, bool&) {
        shows += E->type() == QEvent::Show;
        keys += E->type() == QEvent::KeyPress;
    };
    hook.SetWinControl(form.get());
    form->show();
    // Changing the window's kind re-creates its native window (and hides it).
    form->setWindowFlags(Qt::Tool);
    EXPECT_FALSE(form->isVisible());
    form->show();
    EXPECT_EQ(shows, 2);
    TypeKey(form.get(), 'a');
    EXPECT_EQ(keys, 1);
    form.reset();
    // Deleting the control clears the hook's WinControl; delivering posted events then runs the
    // deferred cleanup.
    EXPECT_EQ(hook.WinControl(), nullptr);
    QCoreApplication::sendPostedEvents();
}
