// The Pro stock dialogs: their forms as built, and runs answered with keys.
#include <QDir>
#include <QFrame>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/gui/FileCtrls.h"
#include "platform/gui/ImageControl.h"
#include "platform/gui/Picture.h"
#include "pro/ProDlgs.h"
#include "tests/pro/ModalDriver.h"

using namespace protest;

namespace {

// The dialogs' layouts at a chosen screen resolution.
class ProDialogs : public ::testing::Test {
protected:
    // Each test starts at 120 pixels per inch. The previous function is kept in FSaved and put
    // back in TearDown so the global hook does not leak into other tests.
    void SetUp() override
    {
        FSaved = ProScreenPixelsPerInch;
        SetPpi(120);
    }
    void TearDown() override { ProScreenPixelsPerInch = FSaved; }
    void SetPpi(int Ppi)
    {
        // ProScreenPixelsPerInch is a global function; replacing it with a lambda returning a
        // fixed value makes the layouts independent of the real screen.
        ProScreenPixelsPerInch = [Ppi] { return Ppi; };
    }
    std::function<int()> FSaved;
};

struct TButtonPlace {
    TProButton* Button;
    int Left;
};

// Every stock button checked here must be 100 x 30 at 120 ppi, so only the left edge varies
// between cases.
void ExpectPlaces(const std::vector<TButtonPlace>& Places)
{
    for (const auto& p : Places) {
        SCOPED_TRACE(p.Button->objectName().toStdString());
        EXPECT_EQ(p.Button->x(), p.Left);
        EXPECT_EQ(p.Button->size(), QSize(100, 30));
    }
}

// Each form is built with help context 0 and then 5. A non-zero context shows the Help button,
// fixed at x 340, and the other buttons shift left to make room: by 55 on the confirm form and by
// 57 on the others. For example, Yes moves from 65 to 10.
TEST_F(ProDialogs, MessageFormsPlaceTheirButtonsWithAndWithoutHelp)
{
    for (int help : {0, 5}) {
        SCOPED_TRACE(help);
        const bool h = help != 0;
        TProConfirmDialog confirm;
        confirm.SetHelpContext(help);
        auto c = confirm.CreateForm();
        EXPECT_EQ(c->size(), QSize(450, 218));
        EXPECT_EQ(c->windowTitle(), "Confirmation");
        EXPECT_EQ(c->HelpButton->isHidden(), !h);
        // Yes, No, Cancel and Help sit 110 apart: a 100-wide button plus a 10-pixel gap.
        ExpectPlaces({{c->YesButton, h ? 10 : 65}, {c->NoButton, h ? 120 : 175}, {c->CancelButton, h ? 230 : 285}});
        EXPECT_EQ(c->HelpButton->x(), 340);
        EXPECT_EQ(c->QuestionLabel->geometry(), QRect(70, 120, 356, 36));
        EXPECT_TRUE(c->QuestionLabel->WordWrap());
        EXPECT_FALSE(c->QuestionLabel->AutoSize());

        TProWarningDialog warning;
        warning.SetHelpContext(help);
        auto w = warning.CreateForm();
        EXPECT_EQ(w->size(), QSize(402, 169));
        EXPECT_EQ(w->windowTitle(), "Warning");
        ExpectPlaces({{w->OKButton, h ? 36 : 93}, {w->CancelButton, h ? 151 : 208}});
        EXPECT_EQ(w->HelpButton->isHidden(), !h);

        TProInfoDialog info;
        info.SetHelpContext(help);
        auto i = info.CreateForm();
        EXPECT_EQ(i->windowTitle(), "Information");
        ExpectPlaces({{i->OKButton, h ? 94 : 151}});

        TProStopDialog stop;
        stop.SetHelpContext(help);
        auto s = stop.CreateForm();
        EXPECT_EQ(s->windowTitle(), "Stop");
        ExpectPlaces({{s->CancelButton, h ? 94 : 151}});
        EXPECT_EQ(s->Image->geometry(), QRect(15, 29, 48, 64));
    }
}

// The language chooses the title and button texts; OK stays "OK" in Russian. The help context and
// the message pass into the form, and the message label is centred vertically alongside the chosen
// horizontal alignment. An explicit caption replaces the language's title.
TEST_F(ProDialogs, LanguageCaptionAndMessageGoIntoTheForm)
{
    TProWarningDialog d;
    d.SetLanguage(dlRussian);
    d.SetHelpContext(3);
    d.SetWarningMessage("Disk full");
    d.SetAlignment(taCenter);
    auto f = d.CreateForm();
    EXPECT_EQ(f->windowTitle(), "Предупреждение");
    EXPECT_EQ(f->OKButton->Caption(), "OK");
    EXPECT_EQ(f->CancelButton->Caption(), "Отмена");
    EXPECT_EQ(f->HelpButton->Caption(), "&Справка");
    EXPECT_EQ(f->HelpContext(), 3);
    EXPECT_EQ(f->WarningLabel->Caption(), "Disk full");
    EXPECT_EQ(f->WarningLabel->Alignment(), taCenter);
    EXPECT_EQ(f->WarningLabel->VerticalAlignment(), vaCenter);
    d.SetCaption("Careful");
    EXPECT_EQ(d.CreateForm()->windowTitle(), "Careful");

    TProConfirmDialog c;
    c.SetLanguage(dlGerman);
    auto cf = c.CreateForm();
    // German selects the German kind for Yes. The title is compared with whatever ProDialogText
    // returns for index 6 and pdtConfirmation rather than spelled out.
    EXPECT_EQ(cf->YesButton->Kind(), pbkYesGer);
    EXPECT_EQ(cf->NoButton->Caption(), "&Nein");
    EXPECT_EQ(cf->windowTitle(), QString::fromStdString(ProDialogText(6, pdtConfirmation)));
}

TEST_F(ProDialogs, LayoutsScaleToTheScreen)
{
    // At 96 pixels per inch the 120-per-inch layouts shrink to 0.8, the
    // icon keeps its size and sits at (bevel top + bevel height - 64) div 2.
    SetPpi(96);
    TProConfirmDialog confirm;
    auto c = confirm.CreateForm();
    // 450 x 218 times 0.8 gives 360 x 174.4, kept as 174. Buttons shrink from 100 x 30 to 80 x 24,
    // and Yes moves from 65 to 52.
    EXPECT_EQ(c->size(), QSize(360, 174));
    EXPECT_EQ(c->Bevel->geometry(), QRect(8, 8, 343, 125));
    // With the bevel at top 8 and 125 high, the icon's y is (8 + 125 - 64) / 2 = 69 / 2 = 34.
    EXPECT_EQ(c->Image->geometry(), QRect(12, 34, 48, 64));
    EXPECT_EQ(c->YesButton->geometry(), QRect(52, 142, 80, 24));
    TProWarningDialog warning;
    auto w = warning.CreateForm();
    EXPECT_EQ(w->size(), QSize(322, 135));
    EXPECT_EQ(w->Image->geometry(), QRect(12, 14, 48, 64));

    // Password and login are laid out at 96: unchanged there, larger at 120.
    TProPasswordDialog password;
    EXPECT_EQ(password.CreateForm()->size(), QSize(269, 117));
    SetPpi(120);
    auto p = password.CreateForm();
    // 269 x 117 times 1.25 gives 336.25 x 146.25, kept as 336 x 146.
    EXPECT_EQ(p->size(), QSize(336, 146));
    EXPECT_EQ(p->OKButton->geometry(), QRect(120, 108, 98, 29));
    TProLoginDialog login;
    EXPECT_EQ(login.CreateForm()->size(), QSize(474, 166));
    SetPpi(96);
    // At 96 ppi with help shown, OK and Cancel are 83 apart at 122 and 205. Without help they move
    // right to 205 and 288, into the space Help would take. The password form uses the same 83
    // spacing, at 96 and 179.
    login.SetHelpContext(1);
    auto l = login.CreateForm();
    EXPECT_EQ(l->OKButton->x(), 122);
    EXPECT_EQ(l->CancelButton->x(), 205);
    EXPECT_FALSE(l->HelpButton->isHidden());
    login.SetHelpContext(0);
    l = login.CreateForm();
    EXPECT_EQ(l->OKButton->x(), 205);
    EXPECT_EQ(l->CancelButton->x(), 288);
    TProPasswordDialog pw;
    p = pw.CreateForm();
    EXPECT_EQ(p->OKButton->x(), 96);
    EXPECT_EQ(p->CancelButton->x(), 179);
}

// The first check shows ParentFont is on by default: the form then takes the owner form's 23-pixel
// font over the dialog's own 9. Turning ParentFont off uses the dialog's font.
TEST_F(ProDialogs, AnOwnerFormsFontWinsWithParentFont)
{
    TForm owner;
    QFont big = owner.font();
    big.setPixelSize(23);
    owner.setFont(big);
    QFont own = owner.font();
    own.setPixelSize(9);
    TProInfoDialog d(&owner);
    d.SetFont(own);
    EXPECT_EQ(d.CreateForm()->font().pixelSize(), 23);
    d.SetParentFont(false);
    EXPECT_EQ(d.CreateForm()->font().pixelSize(), 9);
    // Without an owner form the dialog's own font is used.
    TProInfoDialog free;
    free.SetFont(own);
    EXPECT_EQ(free.CreateForm()->font().pixelSize(), 9);
}

// SoundBeepType maps each sound type to a beep value. stNoSound gives -1, and stStandart and
// stDefault share 0.
TEST_F(ProDialogs, SoundTypesGiveTheirBeeps)
{
    const std::pair<TSoundType, int> cases[] = {{stNoSound, -1}, {stStandart, 0}, {stDefault, 0}, {stAsterisk, 64},
                                                {stExclamation, 48}, {stSystemHand, 16}, {stQuestion, 32}};
    for (const auto& [sound, beep] : cases)
        EXPECT_EQ(SoundBeepType(sound), beep) << sound;
}

TEST_F(ProDialogs, ConfirmDialogAnswersByTheButtonPressed)
{
    // Returns a step that finds the named button on the running form and clicks it.
    const auto press = [](const char* Button) {
        return [Button](QWidget* F) { F->findChild<TProButton*>(Button)->click(); };
    };
    struct {
        TStep Step;
        bool Yes, Cancelled;
    } const cases[] = {
        {[](QWidget* F) { Key(F, Qt::Key_Return); }, true, false},  // Yes is the default button
        {press("NoButton"), false, false},
        {press("CancelButton"), false, true},
        {[](QWidget* F) { Key(F, Qt::Key_Escape); }, false, true},
        {[](QWidget* F) { F->close(); }, false, true},
    };
    for (const auto& c : cases) {
        // cancelled starts opposite to its expected value, and yes starts true, so each case
        // proves ConfirmDialog writes both outputs.
        bool yes = true, cancelled = !c.Cancelled;
        DriveModal({c.Step}, [&] { yes = ConfirmDialog("Sure?", "If", "This", "Go?", cancelled); });
        EXPECT_EQ(yes, c.Yes);
        EXPECT_EQ(cancelled, c.Cancelled);
    }
}

TEST_F(ProDialogs, WarningAndInfoDialogsRunWithKeys)
{
    bool ok = false;
    // Return accepts the warning and Escape rejects it. The info and stop runs return nothing to
    // check; they only have to end.
    DriveModal({[](QWidget* F) { Key(F, Qt::Key_Return); }}, [&] { ok = WarningDialog("W", "Careful"); });
    EXPECT_TRUE(ok);
    DriveModal({[](QWidget* F) { Key(F, Qt::Key_Escape); }}, [&] { ok = WarningDialog("W", "Careful"); });
    EXPECT_FALSE(ok);
    DriveModal({[](QWidget* F) { Key(F, Qt::Key_Return); }}, [] { InfoDialog("I", "Done"); });
    DriveModal({[](QWidget* F) { Key(F, Qt::Key_Escape); }}, [] { StopDialog("S", "Halted"); });
}

// The password form enables OK for a non-empty password, or for an empty one when allowed. The
// login form also needs a non-empty user name, so ("", "", allow) enables only the password form's
// OK.
TEST_F(ProDialogs, PasswordAndLoginEnableOKByTheirRules)
{
    struct {
        QString User, Password;
        bool AllowEmpty, PasswordOK, LoginOK;
    } const cases[] = {
        {"", "", false, false, false},   {"", "", true, true, false},     {"ann", "", false, false, false},
        {"ann", "", true, true, true},   {"", "pw", false, true, false},  {"ann", "pw", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User.toStdString() + "/" + c.Password.toStdString() + (c.AllowEmpty ? " allow" : ""));
        TProPasswordDialog pd;
        pd.SetAllowEmptyPassword(c.AllowEmpty);
        pd.Password = c.Password;
        EXPECT_EQ(pd.CreateForm()->OKButton->isEnabled(), c.PasswordOK);
        TProLoginDialog ld;
        ld.SetAllowEmptyPassword(c.AllowEmpty);
        ld.UserName = c.User;
        ld.Password = c.Password;
        auto f = ld.CreateForm();
        EXPECT_EQ(f->OKButton->isEnabled(), c.LoginOK);
        // Typing changes the state at once.
        f->UserNameEdit->setText("x");
        f->PasswordEdit->setText("y");
        EXPECT_TRUE(f->OKButton->isEnabled());
        EXPECT_EQ(f->PasswordEdit->echoMode(), QLineEdit::Password);
    }
    // A Russian login form with help shows Russian texts on Cancel, Help and the title.
    TProLoginDialog russian;
    russian.SetLanguage(dlRussian);
    russian.SetHelpContext(1);
    auto f = russian.CreateForm();
    EXPECT_EQ(f->CancelButton->Caption(), "Отмена");
    EXPECT_EQ(f->HelpButton->Caption(), "&Справка");
    EXPECT_EQ(f->windowTitle(), "Ввод пароля доступа");
}

TEST_F(ProDialogs, PasswordDialogRunsWithKeys)
{
    // The password starts as "old", so the check shows it is replaced by the typed text when the
    // dialog is accepted. The next run cancels and keeps "s3cret".
    QString password = "old";
    bool ok = false;
    DriveModal({[](QWidget* F) {
                   Type(F, "s3cret");
                   Key(F, Qt::Key_Return);
               }},
               [&] { ok = PasswordDialog("Vault", password); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(password, "s3cret");
    // OK stays dead while nothing is typed: Enter does nothing, Escape cancels.
    DriveModal({[](QWidget* F) {
                   Key(F, Qt::Key_Return);
                   // Enter on an empty password leaves the form open.
                   EXPECT_TRUE(F->isVisible());
                   Key(F, Qt::Key_Escape);
               }},
               [&] { ok = PasswordDialog("Vault", password); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(password, "s3cret");

    QString user, pw;
    DriveModal({[](QWidget* F) {
                   Type(F, "ann");
                   // Focus is moved by hand to the password edit; the first Type is expected to
                   // land in the user-name edit.
                   F->findChild<TEdit*>("PasswordEdit")->setFocus();
                   Type(F, "pw");
                   Key(F, Qt::Key_Return);
               }},
               [&] { ok = LoginDialog("Log in", user, pw); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(user, "ann");
    EXPECT_EQ(pw, "pw");
}

// The directory dialog against a folder of its own.
class ProSelDir : public ProDialogs {
protected:
    // Each test gets a fresh temporary folder with an existing sub-folder "there" and a path "new"
    // that is not created, so the dialog can be tried on both.
    void SetUp() override
    {
        ProDialogs::SetUp();
        ASSERT_TRUE(FTemp.isValid());
        FExisting = FTemp.path() + "/there";
        ASSERT_TRUE(QDir().mkdir(FExisting));
        FMissing = FTemp.path() + "/new";
    }
    // Builds the form without running it, so tests can call its handlers directly.
    std::unique_ptr<TDirectoryForm> Form(TSelDirDialogOptions Options)
    {
        TProSelDirDialog d;
        d.SetOptions(Options);
        return d.CreateForm();
    }
    QTemporaryDir FTemp;
    QString FExisting, FMissing;
};

// For a folder that does not exist, OKButtonClick creates it only when editing and creating are
// both allowed. With ddPrompt it asks first: yes creates it and closes, no closes without
// creating, and cancel leaves the form open with ModalResult 0. An existing folder asks nothing.
// Closing means ModalResult 1.
TEST_F(ProSelDir, OKHandlerTable)
{
    const TStep yes = [](QWidget* F) { Key(F, Qt::Key_Return); };
    const TStep no = [](QWidget* F) { F->findChild<TProButton*>("NoButton")->click(); };
    const TStep cancel = [](QWidget* F) { F->findChild<TProButton*>("CancelButton")->click(); };
    const TSelDirDialogOptions editCreate = ddAllowEdit | ddAllowCreate;
    struct {
        const char* Name;
        TSelDirDialogOptions Options;
        bool Exists;
        std::vector<TStep> Answers;
        bool Created, Closed;
    } const cases[] = {
        {"edit, create, prompt: yes", editCreate | ddPrompt, false, {yes}, true, true},
        {"edit, create, prompt: no", editCreate | ddPrompt, false, {no}, false, true},
        {"edit, create, prompt: cancel", editCreate | ddPrompt, false, {cancel}, false, false},
        {"edit, create, no prompt", editCreate, false, {}, true, true},
        {"edit, create, prompt, exists", editCreate | ddPrompt, true, {}, false, true},
        {"edit only", ddAllowEdit, false, {}, false, true},
        {"create without edit", ddAllowCreate | ddPrompt, false, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // "new" is removed so every case starts without it.
        QDir(FMissing).removeRecursively();
        auto f = Form(c.Options);
        f->DirEdit->setText(c.Exists ? FExisting : FMissing);
        DriveModal(c.Answers, [&] { f->OKButtonClick(); });
        EXPECT_EQ(QFileInfo(FMissing).isDir(), c.Created);
        EXPECT_EQ(f->ModalResult(), c.Closed ? 1 : 0);
        // The confirm dialog's description holds the typed path in every case, including those
        // that ask nothing.
        EXPECT_EQ(f->ConfirmDialog->Description(), c.Exists ? FExisting : FMissing);
    }
}

// A cancelled prompt leaves ModalResult 0. A later OK on an existing folder still closes with 1,
// so the cancel leaves nothing behind that blocks OK.
TEST_F(ProSelDir, ACancelledPromptDoesNotKeepOKDead)
{
    auto f = Form(ddAllowEdit | ddAllowCreate | ddPrompt);
    f->DirEdit->setText(FMissing);
    DriveModal({[](QWidget* F) { F->findChild<TProButton*>("CancelButton")->click(); }},
               [&] { f->OKButtonClick(); });
    EXPECT_EQ(f->ModalResult(), 0);
    // An existing folder asks nothing, so nothing of this press says Cancel.
    f->DirEdit->setText(FExisting);
    f->OKButtonClick();
    EXPECT_EQ(f->ModalResult(), 1);
}

// Without ddAllowEdit the edit is hidden and a label shows the list's directory in cleaned form.
// The hidden edit still mirrors it, and double-clicking the sub-folder moves both. OK's own
// ModalResult is 0, so the result comes from OKButtonClick, as the table test shows.
TEST_F(ProSelDir, WithoutAllowEditTheNameComesFromTheList)
{
    auto f = Form(ddAllowCreate);
    EXPECT_TRUE(f->DirEdit->isHidden());
    EXPECT_FALSE(f->DirLabel->isHidden());
    f->DirListBox->SetDirectory(FTemp.path());
    EXPECT_EQ(f->DirLabel->Caption(), QDir::cleanPath(FTemp.path()));
    EXPECT_EQ(f->DirEdit->text(), f->DirLabel->Caption());
    // The list offers the sub-folder; opening it moves both.
    bool found = false;
    for (int i = 0; i < f->DirListBox->count(); i++)
        if (f->DirListBox->PathOf(i) == QDir::cleanPath(FExisting)) {
            found = true;
            emit f->DirListBox->itemDoubleClicked(f->DirListBox->item(i));
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(f->DirEdit->text(), QDir::cleanPath(FExisting));
    EXPECT_EQ(f->size(), QSize(325, 311));
    EXPECT_TRUE(f->HelpButton->isHidden());
    EXPECT_EQ(f->OKButton->ModalResult(), 0);
}

TEST_F(ProSelDir, UkrainianDialogConfirmsInUkrainian)
{
    // Ukrainian reaches the buttons and the inner confirm dialog. Each text is compared with what
    // ProDialogText returns for index 2 rather than spelled out.
    TProSelDirDialog d;
    d.SetLanguage(dlUkranian);
    d.SetDirectory(FExisting);
    auto f = d.CreateForm();
    EXPECT_EQ(f->windowTitle().toStdString(), ProDialogText(2, pdtSelectDirectory));
    EXPECT_EQ(f->DirNameLabel->Caption().toStdString(), ProDialogText(2, pdtDirectoryName));
    EXPECT_EQ(f->CancelButton->Kind(), pbkCancelUkr);
    EXPECT_EQ(f->ConfirmDialog->Language(), dlUkranian);
    EXPECT_EQ(f->ConfirmDialog->Caption().toStdString(), ProDialogText(2, pdtConfirm));
    EXPECT_EQ(f->ConfirmDialog->Condition().toStdString(), ProDialogText(2, pdtDirNotExist));
    EXPECT_EQ(f->ConfirmDialog->Question().toStdString(), ProDialogText(2, pdtCreateDir));
    EXPECT_EQ(f->DirListBox->Directory(), QDir::cleanPath(FExisting));
}

TEST_F(ProSelDir, SelDirDialogAnswersTheChosenFolder)
{
    QString dir = FExisting;
    bool ok = false;
    // Return accepts the starting folder and leaves dir unchanged; Escape makes SelDirDialog
    // return false.
    DriveModal({[](QWidget* F) { Key(F, Qt::Key_Return); }}, [&] { ok = SelDirDialog(dir); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(dir, FExisting);
    DriveModal({[](QWidget* F) { Key(F, Qt::Key_Escape); }}, [&] { ok = SelDirDialog(dir); });
    EXPECT_FALSE(ok);
}

// The form takes the picture's 64 x 40. bsSingle adds 2 on each side, giving 68 x 44 with the
// image at 2, 2.
TEST_F(ProDialogs, ImageViewFitsThePictureAndOpensOnce)
{
    TProImageViewDialog d;
    d.Picture()->Bitmap()->SetSize(64, 40);
    auto f = d.CreateForm();
    EXPECT_EQ(f->size(), QSize(64, 40));
    EXPECT_EQ(f->Image->Picture()->Width(), 64);
    d.SetBorderStyle(bsSingle);
    f = d.CreateForm();
    EXPECT_EQ(f->size(), QSize(68, 44));
    EXPECT_EQ(f->Image->geometry(), QRect(2, 2, 64, 40));

    // A non-modal Execute shows the form. A second Execute reuses the same form, so only one image
    // view is visible.
    d.SetModal(false);
    d.SetLanguage(dlFrench);
    d.Execute();
    TImageViewForm* first = d.Form();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle().toStdString(), ProDialogText(3, pdtImageView));
    d.Execute();
    EXPECT_EQ(d.Form(), first);
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        open += qobject_cast<TImageViewForm*>(w) && w->isVisible();
    EXPECT_EQ(open, 1);
    // Closing frees the form and the dialog forgets it.
    first->close();
    // The form is deleted through deferred delete, so posted DeferredDelete events are flushed
    // before checking that the dialog has dropped its pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(d.Form(), nullptr);

    // A modal run ended with Escape also leaves no form behind.
    d.SetModal(true);
    DriveModal({[](QWidget* F) { Key(F, Qt::Key_Escape); }}, [&] { d.Execute(); });
    EXPECT_EQ(d.Form(), nullptr);
}

}  // namespace
