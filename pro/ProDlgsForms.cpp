// The directory, password, login and picture dialogs, and the controls every
// Pro dialog form is built from.
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/gui/FileCtrls.h"
#include "platform/gui/ImageControl.h"
#include "platform/gui/Picture.h"
#include "pro/ProDlgs.h"
#include "pro/ProDlgsBuild.h"

// The error type thrown by OKButtonClick when a directory cannot be created or entered; it is
// caught there and never leaves the form.
DC_EXCEPTION_KIND(EInOutError, Exception)

TProLabel* MakeLabel(QWidget* Form, const char* Name, const QRect& Bounds, const QString& Caption)
{
    auto* l = new TProLabel(Form);
    l->setObjectName(Name);
    // Auto size is turned off before the geometry is set, so Bounds stays as given and long
    // captions wrap inside it instead of resizing the label.
    l->SetAutoSize(false);
    l->SetWordWrap(true);
    l->setGeometry(Bounds);
    l->SetCaption(Caption);
    return l;
}

TProButton* MakeButton(QWidget* Form, const char* Name, const QRect& Bounds, TProButtonKind Kind)
{
    auto* b = new TProButton(Form);
    b->setObjectName(Name);
    b->setGeometry(Bounds);
    b->SetKind(Kind);
    return b;
}

QFrame* MakeBevel(QWidget* Form, const QRect& Bounds)
{
    auto* f = new QFrame(Form);
    f->setObjectName("Bevel");
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    f->setGeometry(Bounds);
    return f;
}

TImage* MakeIcon(QWidget* Form, const QRect& Bounds, const char* Bitmap)
{
    auto* i = new TImage(Form);
    i->setObjectName("Image");
    i->setGeometry(Bounds);
    // The image stays empty when ProLoadBitmap returns nothing; the loaded bitmap itself is freed
    // as the if statement ends.
    if (std::unique_ptr<TBitmap> b = ProLoadBitmap(Bitmap))
        i->Picture()->Bitmap()->Assign(b.get());
    return i;
}

void PlaceIcon(TImage* Icon, const QFrame* Bevel)
{
    // Example: with the password form's bevel at top 8 and height 68, the icon's top becomes (8 +
    // 68 - 64) / 2 = 6.
    Icon->setGeometry(Icon->x(), (Bevel->y() + Bevel->height() - 64) / 2, 48, 64);
}

// ---- directory ----

TDirectoryForm::TDirectoryForm(QWidget* Parent) : TCommonDialogForm(Parent)
{
    setObjectName("DirectoryForm");
    setWindowTitle(QString::fromStdString(ProDialogText(0, pdtSelectDirectory)));
    SetClientSize(325, 311);
    DirNameLabel = MakeLabel(this, "DirNameLabel", {15, 15, 294, 16},
                             QString::fromStdString(ProDialogText(0, pdtDirectoryName)));
    // DirLabel and DirEdit share one spot at (15, 35): the label shows the directory read-only,
    // and the edit replaces it when CreateForm allows editing.
    DirLabel = MakeLabel(this, "DirLabel", {15, 35, 294, 16});
    DirEdit = new TEdit(this);
    DirEdit->setObjectName("DirEdit");
    DirEdit->setGeometry(15, 35, 294, 24);
    DirEdit->hide();
    DirNameLabel->SetFocusControl(DirEdit);
    DirListLabel = MakeLabel(this, "DirListLabel", {15, 70, 176, 16},
                             QString::fromStdString(ProDialogText(0, pdtDirectories)));
    DirListBox = new TDirectoryListBox(this);
    DirListBox->setObjectName("DirListBox");
    DirListBox->setGeometry(15, 90, 176, 146);
    DirListLabel->SetFocusControl(DirListBox);
    DriveLabel = MakeLabel(this, "DriveLabel", {15, 250, 176, 16}, QString::fromStdString(ProDialogText(0, pdtDrives)));
    DriveComboBox = new TDriveComboBox(this);
    DriveComboBox->setObjectName("DriveComboBox");
    DriveComboBox->setGeometry(15, 270, 176, 22);
    DriveComboBox->SetDirList(DirListBox);
    DriveLabel->SetFocusControl(DriveComboBox);
    OKButton = MakeButton(this, "OKButton", {209, 90, 100, 30}, pbkOk);
    // A modal result of 0 keeps OK from closing the form by itself; OKButtonClick sets mrProOk
    // once the directory checks pass.
    OKButton->SetModalResult(0);
    CancelButton = MakeButton(this, "CancelButton", {209, 125, 100, 30}, pbkCancel);
    HelpButton = MakeButton(this, "HelpButton", {209, 160, 100, 30}, pbkHelp);
    ConfirmDialog = new TProConfirmDialog(this);
    ConfirmDialog->SetCaption(QString::fromStdString(ProDialogText(0, pdtConfirm)));
    ConfirmDialog->SetCondition(QString::fromStdString(ProDialogText(0, pdtDirNotExist)));
    ConfirmDialog->SetQuestion(QString::fromStdString(ProDialogText(0, pdtCreateDir)));
    SetActiveControl(DirListBox);
    DirListBox->OnChange = [this](QObject*) { DirListBoxChange(); };
    OKButton->OnClick = [this](QObject*) { OKButtonClick(); };
    // Called once here so DirLabel and DirEdit show the list box's starting directory before any
    // change event.
    DirListBoxChange();
}

void TDirectoryForm::DirListBoxChange()
{
    // Both controls are kept in step, so DirEdit's text is the chosen directory even while the
    // edit is hidden, which OKButtonClick and Execute rely on.
    DirLabel->SetCaption(DirListBox->Directory());
    DirEdit->setText(DirListBox->Directory());
}

void TDirectoryForm::OKButtonClick()
{
    const QString dir = DirEdit->text();
    ConfirmDialog->SetDescription(dir);
    // Only an answer given during this press may keep the form open: a
    // Cancel of an earlier press must not leave OK dead.
    bool cancelled = false;
    try {
        // Creation is considered only when editing and creating are both allowed and the path is
        // not an existing directory; with Prompt off the directory is made without asking.
        if (AllowEdit && AllowCreate && !QFileInfo(dir).isDir()) {
            bool create = true;
            if (Prompt) {
                create = ConfirmDialog->Execute();
                cancelled = ConfirmDialog->Cancelled();
            }
            // QDir::mkdir makes only the last level, so a path whose parent is missing fails here
            // and the exception below keeps the form open.
            if (create && !QDir().mkdir(dir))
                throw EInOutError("Unable to create directory \"" + dir.toStdString() + "\"");
        }
        // With GetInto set, the process's working directory changes to the chosen one; when no
        // directory exists at the path, this step is skipped.
        if (GetInto && QFileInfo(dir).isDir() && ::chdir(QFile::encodeName(dir).constData()) != 0)
            throw EInOutError(std::string("Unable to change to the directory: ") + std::strerror(errno));
    } catch (const std::exception& E) {
        // The form stays open; the application shows why.
        ApplicationHandleException(E);
        return;
    }
    // Only when Cancelled() reports true does the form stay open; a declined creation otherwise
    // still ends the dialog with OK.
    if (!cancelled)
        SetModalResult(mrProOk);
}

std::unique_ptr<TDirectoryForm> TProSelDirDialog::CreateForm() const
{
    auto f = std::make_unique<TDirectoryForm>();
    // An empty FDirectory leaves the list box at its own starting directory; a non-empty one is
    // shown as text even when it does not exist, and the list box moves only to an existing
    // directory.
    if (!FDirectory.isEmpty()) {
        f->DirLabel->SetCaption(FDirectory);
        f->DirEdit->setText(FDirectory);
        if (QFileInfo(FDirectory).isDir())
            f->DirListBox->SetDirectory(FDirectory);
    }
    // For English the constructor's texts stand; other languages get every caption and the Cancel
    // and Help button kinds from Text and KindOf.
    if (Language() != dlEnglish) {
        f->setWindowTitle(Text(pdtSelectDirectory));
        f->DirNameLabel->SetCaption(Text(pdtDirectoryName));
        f->DirListLabel->SetCaption(Text(pdtDirectories));
        f->DriveLabel->SetCaption(Text(pdtDrives));
        f->CancelButton->SetKind(KindOf(pbfCancel));
        f->HelpButton->SetKind(KindOf(pbfHelp));
        f->ConfirmDialog->SetCaption(Text(pdtConfirm));
        f->ConfirmDialog->SetCondition(Text(pdtDirNotExist));
        f->ConfirmDialog->SetQuestion(Text(pdtCreateDir));
    }
    f->ConfirmDialog->SetLanguage(Language());
    ApplyHelpContext(f.get(), f->HelpButton);
    f->GetInto = FOptions.testFlag(ddGetInto);
    f->AllowEdit = FOptions.testFlag(ddAllowEdit);
    // With editing allowed, the read-only label gives way to the edit at the same place.
    if (f->AllowEdit) {
        f->DirLabel->hide();
        f->DirEdit->show();
    }
    f->AllowCreate = FOptions.testFlag(ddAllowCreate);
    f->Prompt = FOptions.testFlag(ddPrompt);
    ApplyFont(f.get());
    ScaleToScreen(f.get(), 120);
    return f;
}

bool TProSelDirDialog::Execute()
{
    // The form lives only for this call; on anything but mrProOk FDirectory keeps its old value.
    std::unique_ptr<TDirectoryForm> f = CreateForm();
    PlaySound(SoundType());
    if (f->ShowModal() != mrProOk)
        return false;
    FDirectory = f->DirEdit->text();
    return true;
}

bool SelDirDialog(QString& Directory, TDialogLanguage Language, int HelpContext)
{
    // Directory is both input and output: it seeds the dialog and is overwritten only when the
    // user confirms with OK.
    TProSelDirDialog d(qApp);
    d.SetDirectory(Directory);
    d.SetLanguage(Language);
    d.SetHelpContext(HelpContext);
    if (!d.Execute())
        return false;
    Directory = d.Directory();
    return true;
}

// ---- password and login ----

namespace {

TEdit* MakeEdit(QWidget* Form, const char* Name, const QRect& Bounds, bool Password)
{
    auto* e = new TEdit(Form);
    e->setObjectName(Name);
    e->setGeometry(Bounds);
    if (Password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

}  // namespace

void TKeyForm::AddButtons(int OkLeft, int Top)
{
    // OK starts disabled until UpdateOK finds the edits filled as required. The three buttons sit
    // 83 pixels apart, 78 wide with a 5-pixel gap.
    OKButton = MakeButton(this, "OKButton", {OkLeft, Top, 78, 23}, pbkOk);
    OKButton->setEnabled(false);
    CancelButton = MakeButton(this, "CancelButton", {OkLeft + 83, Top, 78, 23}, pbkCancel);
    HelpButton = MakeButton(this, "HelpButton", {OkLeft + 166, Top, 78, 23}, pbkHelp);
    // This has to run after the form's edits exist: each one present is wired to UpdateOK, and a
    // form with no user-name edit wires only the password edit.
    for (TEdit* e : {UserNameEdit, PasswordEdit})
        if (e)
            connect(e, &QLineEdit::textChanged, this, &TKeyForm::UpdateOK);
}

void TKeyForm::UpdateOK()
{
    // PasswordEdit must exist. Example: on the login form, a non-empty user name with an empty
    // password enables OK only when AllowEmpty is set.
    OKButton->setEnabled((!UserNameEdit || !UserNameEdit->text().isEmpty()) &&
                         (!PasswordEdit->text().isEmpty() || AllowEmpty));
}

void TKeyForm::showEvent(QShowEvent* Event)
{
    // After the base class shows the form, focus goes to the user name when there is one,
    // otherwise to the password.
    TCommonDialogForm::showEvent(Event);
    (UserNameEdit ? UserNameEdit : PasswordEdit)->setFocus(Qt::OtherFocusReason);
}

TPasswordForm::TPasswordForm(QWidget* Parent) : TKeyForm(Parent)
{
    setObjectName("PasswordForm");
    setWindowTitle(QString::fromStdString(ProDialogText(0, pdtPassword)));
    SetClientSize(269, 117);
    MakeBevel(this, {12, 8, 244, 68});
    MakeIcon(this, {28, 24, 42, 42}, "KEYICON");
    PasswordEdit = MakeEdit(this, "PasswordEdit", {77, 39, 162, 21}, true);
    PasswordLabel = MakeLabel(this, "PasswordLabel", {77, 22, 162, 15},
                              QString::fromStdString(ProDialogText(0, pdtEnterPassword)));
    PasswordLabel->SetFocusControl(PasswordEdit);
    // Buttons come last so AddButtons can connect the password edit just made.
    AddButtons(13, 86);
}

TLoginForm::TLoginForm(QWidget* Parent) : TKeyForm(Parent)
{
    setObjectName("LoginForm");
    setWindowTitle(QString::fromStdString(ProDialogText(0, pdtLogin)));
    SetClientSize(379, 133);
    MakeBevel(this, {12, 8, 354, 81});
    MakeIcon(this, {29, 24, 42, 42}, "KEYICON");
    UserNameEdit = MakeEdit(this, "UserNameEdit", {185, 24, 165, 21}, false);
    UserNameLabel = MakeLabel(this, "UserNameLabel", {75, 28, 110, 15},
                              QString::fromStdString(ProDialogText(0, pdtUserName)));
    UserNameLabel->SetFocusControl(UserNameEdit);
    PasswordEdit = MakeEdit(this, "PasswordEdit", {185, 54, 165, 21}, true);
    PasswordLabel = MakeLabel(this, "PasswordLabel", {75, 58, 110, 15},
                              QString::fromStdString(ProDialogText(0, pdtPasswordLabel)));
    PasswordLabel->SetFocusControl(PasswordEdit);
    AddButtons(122, 100);
}

void TProKeyDialog::Prepare(TKeyForm* Form, TProDialogText CaptionText, int OkLeft, int CancelLeft) const
{
    // Non-English languages retitle the form and relabel Cancel and Help; a non-empty FCaption
    // then overrides any title.
    if (Language() != dlEnglish) {
        Form->setWindowTitle(Text(CaptionText));
        Form->CancelButton->SetKind(KindOf(pbfCancel));
        Form->HelpButton->SetKind(KindOf(pbfHelp));
    }
    if (!FCaption.isEmpty())
        Form->setWindowTitle(FCaption);
    // AllowEmpty has to be set before UpdateOK so the first OK state uses it; a preset password
    // set below fires textChanged and updates OK again.
    Form->AllowEmpty = FAllowEmpty;
    Form->UpdateOK();
    if (!Password.isEmpty())
        Form->PasswordEdit->setText(Password);
    ApplyHelpContext(Form, Form->HelpButton);
    // Without a help context, OK and Cancel shift one 83-pixel slot right into the places of
    // Cancel and Help: the password form passes 96 and 179 for buttons made at 13 and 96.
    if (HelpContext() == 0) {
        Form->OKButton->move(OkLeft, Form->OKButton->y());
        Form->CancelButton->move(CancelLeft, Form->CancelButton->y());
    }
    ApplyFont(Form);
    // Laid out at 96 pixels per inch, unlike the other dialogs.
    ScaleToScreen(Form, 96);
}

bool TProKeyDialog::Run(TKeyForm* Form)
{
    PlaySound(SoundType());
    const bool ok = Form->ShowModal() == mrProOk;
    // The password is kept only on OK and cleared otherwise, and the edit is emptied in both cases
    // once its text has been taken.
    Password = ok ? Form->PasswordEdit->text() : QString();
    Form->PasswordEdit->clear();
    return ok;
}

std::unique_ptr<TPasswordForm> TProPasswordDialog::CreateForm() const
{
    auto f = std::make_unique<TPasswordForm>();
    if (Language() != dlEnglish)
        f->PasswordLabel->SetCaption(Text(pdtEnterPassword));
    Prepare(f.get(), pdtPassword, 96, 179);
    return f;
}

bool TProPasswordDialog::Execute()
{
    // The temporary form lives until the end of this full expression, so Run finishes before it is
    // destroyed.
    return Run(CreateForm().get());
}

std::unique_ptr<TLoginForm> TProLoginDialog::CreateForm() const
{
    auto f = std::make_unique<TLoginForm>();
    if (Language() != dlEnglish) {
        f->UserNameLabel->SetCaption(Text(pdtUserName));
        f->PasswordLabel->SetCaption(Text(pdtPasswordLabel));
    }
    if (!UserName.isEmpty())
        f->UserNameEdit->setText(UserName);
    Prepare(f.get(), pdtLogin, 205, 288);
    return f;
}

bool TProLoginDialog::Execute()
{
    std::unique_ptr<TLoginForm> f = CreateForm();
    // The form is kept in a local because the user name is read after Run, which empties only the
    // password edit.
    const bool ok = Run(f.get());
    UserName = ok ? f->UserNameEdit->text() : QString();
    return ok;
}

bool PasswordDialog(const QString& Caption, QString& Password, TDialogLanguage Language, int HelpContext)
{
    // Only the caption, language and help context are passed in; Password is written only when the
    // dialog ends with OK.
    TProPasswordDialog d(qApp);
    d.SetCaption(Caption);
    d.SetLanguage(Language);
    d.SetHelpContext(HelpContext);
    if (!d.Execute())
        return false;
    Password = d.Password;
    return true;
}

bool LoginDialog(const QString& Caption, QString& UserName, QString& Password, TDialogLanguage Language,
                 int HelpContext)
{
    // UserName and Password are outputs only: neither seeds the dialog, and both are left
    // untouched on cancel.
    TProLoginDialog d(qApp);
    d.SetCaption(Caption);
    d.SetLanguage(Language);
    d.SetHelpContext(HelpContext);
    if (!d.Execute())
        return false;
    UserName = d.UserName;
    Password = d.Password;
    return true;
}

// ---- picture ----

TImageViewForm::TImageViewForm(QWidget* Parent) : TCommonDialogForm(Parent)
{
    setObjectName("ImageViewForm");
    setWindowTitle(QString::fromStdString(ProDialogText(0, pdtImageView)));
    Panel = new TProPanel(this);
    Panel->setObjectName("Panel");
    Panel->SetBevelOuter(bvNone);
    // The image is created without a parent and handed to the panel, which aligns it.
    Image = new TImage;
    Image->setObjectName("Image");
    Panel->AddAligned(Image);
    // Every new picture sizes the window to it.
    auto repaint = Image->Picture()->OnChange;
    // The handler already installed on the picture is kept and called before PictureChanged.
    Image->Picture()->OnChange = [this, repaint](TObject* Sender) {
        if (repaint)
            repaint(Sender);
        PictureChanged();
    };
}

void TImageViewForm::PictureChanged()
{
    // With a 3D bevel, 4 pixels are added to each dimension: a 200 x 100 picture gives a 204 x 104
    // client area.
    const int extra = Panel->BevelCtl3D() ? 4 : 0;
    SetClientSize(Image->Picture()->Width() + extra, Image->Picture()->Height() + extra);
    Panel->setGeometry(rect());
    Panel->AlignControls();
}

void TImageViewForm::keyPressEvent(QKeyEvent* Event)
{
    // A window without buttons: Escape closes it.
    if (Event->key() == Qt::Key_Escape && !(Event->modifiers() & ~Qt::KeypadModifier)) {
        // Escape with only the keypad flag still counts; any other modifier passes the key on to
        // the base class.
        close();
        return;
    }
    TCommonDialogForm::keyPressEvent(Event);
}

TProImageViewDialog::TProImageViewDialog(QObject* AOwner)
    : TProCommonDialog(AOwner), FPicture(std::make_unique<TPicture>())
{
}

TProImageViewDialog::~TProImageViewDialog()
{
    delete FForm;
}

void TProImageViewDialog::SetPicture(TPicture* Value)
{
    // The picture is assigned into the dialog's own FPicture, which CreateForm later assigns into
    // each form it builds.
    AssignPicture(*FPicture, Value);
}

std::unique_ptr<TImageViewForm> TProImageViewDialog::CreateForm() const
{
    auto f = std::make_unique<TImageViewForm>();
    if (Language() != dlEnglish)
        f->setWindowTitle(Text(pdtImageView));
    if (!FCaption.isEmpty())
        f->setWindowTitle(FCaption);
    // A single border style shows a lowered 3D bevel, which also makes PictureChanged add 4
    // pixels.
    if (FBorderStyle == bsSingle) {
        f->Panel->SetBevelOuter(bvLowered);
        f->Panel->SetBevelCtl3D(true);
    }
    AssignPicture(*f->Image->Picture(), FPicture.get());
    // Called explicitly so the form is sized with the bevel just chosen.
    f->PictureChanged();
    return f;
}

void TProImageViewDialog::Execute()
{
    // While a non-modal form is open, Execute brings it to the front instead of creating a second
    // one.
    if (FForm) {
        FForm->raise();
        FForm->activateWindow();
        return;
    }
    std::unique_ptr<TImageViewForm> f = CreateForm();
    PlaySound(SoundType());
    // A modal form is destroyed when this call returns; a non-modal one is set to delete itself on
    // close and is held in FForm.
    if (FModal) {
        f->ShowModal();
        return;
    }
    f->setAttribute(Qt::WA_DeleteOnClose);
    FForm = f.release();
    FForm->show();
}
