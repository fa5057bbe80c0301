// The Pro stock dialogs: non-visual components whose Execute builds a form
// in code, runs it modally and frees it. Confirm, warning, information and
// stop messages; choosing a directory; a password; a user name and password;
// a picture.
#pragma once

#include <QFont>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/Controls.h"
#include "pro/ProConst.h"
#include "pro/ProCtrls.h"

class QFrame;
class TImage;
class TPicture;
class TDirectoryListBox;
class TDriveComboBox;

namespace ProDlgsTypes {
Q_NAMESPACE

enum TSoundType { stNoSound, stStandart, stAsterisk, stExclamation, stSystemHand, stQuestion, stDefault };
Q_ENUM_NS(TSoundType)
enum TSelDirDialogOption { ddGetInto = 1, ddAllowEdit = 2, ddAllowCreate = 4, ddPrompt = 8 };
Q_DECLARE_FLAGS(TSelDirDialogOptions, TSelDirDialogOption)
Q_FLAG_NS(TSelDirDialogOptions)

}  // namespace ProDlgsTypes

Q_DECLARE_OPERATORS_FOR_FLAGS(ProDlgsTypes::TSelDirDialogOptions)

using namespace ProDlgsTypes;

// The system's beep of a sound type (0, 16, 32, 48, 64), -1 for none. Every
// type sounds as the desktop's one beep.
int SoundBeepType(TSoundType Sound);
// The screen's pixels per inch that the dialogs scale their layouts to.
extern std::function<int()> ProScreenPixelsPerInch;

// Modal results of the dialog forms.
inline constexpr int mrProOk = 1, mrProCancel = 2, mrProYes = 6, mrProNo = 7;

// The form class of every Pro dialog.
class TCommonDialogForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)

public:
    explicit TCommonDialogForm(QWidget* Parent = nullptr);

    int ModalResult() const { return FModalResult; }
    // A result other than 0 closes the form.
    void SetModalResult(int Value);
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int Value) { FHelpContext = Value; }

    // Fixes the client size.
    void SetClientSize(int Width, int Height);
    // Scales the client size and the positions and sizes of the controls
    // by M / D.
    void ScaleBy(int M, int D);
    // Shows the form and waits until it closes; answers the modal result
    // (cancel when the window was closed).
    int ShowModal();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    int FModalResult = 0;
    int FHelpContext = 0;
};

class TProCommonDialog : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TDialogLanguage Language READ Language WRITE SetLanguage)
    Q_PROPERTY(TSoundType SoundType READ SoundType WRITE SetSoundType)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)

public:
    explicit TProCommonDialog(QObject* AOwner = nullptr);

    TDialogLanguage Language() const { return FLanguage; }
    void SetLanguage(TDialogLanguage Value) { FLanguage = Value; }
    TSoundType SoundType() const { return FSoundType; }
    void SetSoundType(TSoundType Value) { FSoundType = Value; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int Value) { FHelpContext = Value; }
    QFont Font() const { return FFont; }
    void SetFont(const QFont& Value) { FFont = Value; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value) { FParentFont = Value; }

    void PlaySound(TSoundType Sound) const;

protected:
    // The font of a form: the owner form's with ParentFont, else the dialog's.
    void ApplyFont(TCommonDialogForm* Form) const;
    // Scales a form laid out at Designed pixels per inch to the screen's;
    // false when the screen has that resolution.
    static bool ScaleToScreen(TCommonDialogForm* Form, int Designed);
    // Text k of the dialog's language, empty for English (the forms' own).
    QString Text(TProDialogText K) const;
    // The family's kind in the dialog's language.
    TProButtonKind KindOf(TProButtonFamily Family) const;
    // Help context 0 hides the help button.
    void ApplyHelpContext(TCommonDialogForm* Form, TProButton* HelpButton) const;

private:
    TDialogLanguage FLanguage = dlEnglish;
    TSoundType FSoundType = stNoSound;
    int FHelpContext = 0;
    QFont FFont;
    bool FParentFont = true;
};

class TConfirmForm : public TCommonDialogForm {
    Q_OBJECT

public:
    explicit TConfirmForm(QWidget* Parent = nullptr);
    QFrame* Bevel;
    TImage* Image;
    TProLabel* ConditionLabel;
    TProLabel* DescriptionLabel;
    TProLabel* QuestionLabel;
    TProButton* YesButton;
    TProButton* NoButton;
    TProButton* CancelButton;
    TProButton* HelpButton;
};

// The warning, information and stop forms: one message, a row of buttons.
class TMessageForm : public TCommonDialogForm {
    Q_OBJECT

public:
    TMessageForm(QWidget* Parent, const char* Caption, const char* Icon, const char* LabelName);
    QFrame* Bevel;
    TImage* Image;
    TProLabel* MessageLabel;
};

class TWarningForm : public TMessageForm {
    Q_OBJECT

public:
    explicit TWarningForm(QWidget* Parent = nullptr);
    TProLabel* WarningLabel;
    TProButton* OKButton;
    TProButton* CancelButton;
    TProButton* HelpButton;
};

class TInfoForm : public TMessageForm {
    Q_OBJECT

public:
    explicit TInfoForm(QWidget* Parent = nullptr);
    TProLabel* InfoLabel;
    TProButton* OKButton;
    TProButton* HelpButton;
};

class TStopForm : public TMessageForm {
    Q_OBJECT

public:
    explicit TStopForm(QWidget* Parent = nullptr);
    TProLabel* StopLabel;
    TProButton* CancelButton;
    TProButton* HelpButton;
};

class TProConfirmDialog : public TProCommonDialog {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Condition READ Condition WRITE SetCondition)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(QString Question READ Question WRITE SetQuestion)

public:
    using TProCommonDialog::TProCommonDialog;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }
    QString Condition() const { return FCondition; }
    void SetCondition(const QString& Value) { FCondition = Value; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString& Value) { FDescription = Value; }
    QString Question() const { return FQuestion; }
    void SetQuestion(const QString& Value) { FQuestion = Value; }
    // Whether the last Execute ended with Cancel (or the window closed).
    bool Cancelled() const { return FCancelled; }

    // The form as Execute shows it.
    std::unique_ptr<TConfirmForm> CreateForm() const;
    // True for Yes.
    bool Execute();

private:
    QString FCaption, FCondition, FDescription, FQuestion;
    bool FCancelled = false;
};

// The warning, information and stop dialogs: a caption and a message.
class TProMessageDialog : public TProCommonDialog {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TVerticalAlignment VerticalAlignment READ VerticalAlignment WRITE SetVerticalAlignment)

public:
    using TProCommonDialog::TProCommonDialog;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value) { FAlignment = Value; }
    TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(TVerticalAlignment Value) { FVerticalAlignment = Value; }

protected:
    // Steps shared by the three: message, language, caption, help, font, scale.
    void Prepare(TMessageForm* Form, const QString& Message, TProDialogText CaptionText,
                 std::initializer_list<std::pair<TProButton*, TProButtonFamily>> Buttons, TProButton* HelpButton,
                 std::initializer_list<std::pair<TProButton*, int>> Moves) const;

private:
    QString FCaption;
    TAlignment FAlignment = taLeftJustify;
    TVerticalAlignment FVerticalAlignment = vaCenter;
};

class TProWarningDialog : public TProMessageDialog {
    Q_OBJECT
    Q_PROPERTY(QString WarningMessage READ WarningMessage WRITE SetWarningMessage)

public:
    using TProMessageDialog::TProMessageDialog;
    QString WarningMessage() const { return FMessage; }
    void SetWarningMessage(const QString& Value) { FMessage = Value; }
    std::unique_ptr<TWarningForm> CreateForm() const;
    // True for OK.
    bool Execute();

private:
    QString FMessage;
};

class TProInfoDialog : public TProMessageDialog {
    Q_OBJECT
    Q_PROPERTY(QString InfoMessage READ InfoMessage WRITE SetInfoMessage)

public:
    using TProMessageDialog::TProMessageDialog;
    QString InfoMessage() const { return FMessage; }
    void SetInfoMessage(const QString& Value) { FMessage = Value; }
    std::unique_ptr<TInfoForm> CreateForm() const;
    void Execute();

private:
    QString FMessage;
};

class TProStopDialog : public TProMessageDialog {
    Q_OBJECT
    Q_PROPERTY(QString StopMessage READ StopMessage WRITE SetStopMessage)

public:
    using TProMessageDialog::TProMessageDialog;
    QString StopMessage() const { return FMessage; }
    void SetStopMessage(const QString& Value) { FMessage = Value; }
    std::unique_ptr<TStopForm> CreateForm() const;
    void Execute();

private:
    QString FMessage;
};

bool ConfirmDialog(const QString& Caption, const QString& Condition, const QString& Description,
                   const QString& Question, bool& Cancelled, TDialogLanguage Language = dlEnglish,
                   int HelpContext = 0);
bool WarningDialog(const QString& Caption, const QString& Message, TAlignment Alignment = taLeftJustify,
                   TVerticalAlignment VerticalAlignment = vaCenter, TDialogLanguage Language = dlEnglish,
                   int HelpContext = 0);
void InfoDialog(const QString& Caption, const QString& Message, TAlignment Alignment = taLeftJustify,
                TVerticalAlignment VerticalAlignment = vaCenter, TDialogLanguage Language = dlEnglish,
                int HelpContext = 0);
void StopDialog(const QString& Caption, const QString& Message, TAlignment Alignment = taLeftJustify,
                TVerticalAlignment VerticalAlignment = vaCenter, TDialogLanguage Language = dlEnglish,
                int HelpContext = 0);
// The framework's plain message box with the number's text.
void ShowInteger(int Value);
void ShowFloat(long double Value);

// ---- directory, password, login and picture ----

class TDirectoryForm : public TCommonDialogForm {
    Q_OBJECT

public:
    explicit TDirectoryForm(QWidget* Parent = nullptr);
    TProLabel* DirNameLabel;
    TProLabel* DirLabel;
    TEdit* DirEdit;
    TProLabel* DirListLabel;
    TDirectoryListBox* DirListBox;
    TProLabel* DriveLabel;
    TDriveComboBox* DriveComboBox;
    TProButton* OKButton;
    TProButton* CancelButton;
    TProButton* HelpButton;
    TProConfirmDialog* ConfirmDialog;
    bool GetInto = false;
    bool AllowEdit = false;
    bool AllowCreate = false;
    bool Prompt = false;

    // The OK button's work: create, change into, close.
    void OKButtonClick();
    void DirListBoxChange();
};

class TProSelDirDialog : public TProCommonDialog {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory)
    Q_PROPERTY(TSelDirDialogOptions Options READ Options WRITE SetOptions)

public:
    using TProCommonDialog::TProCommonDialog;
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value) { FDirectory = Value; }
    TSelDirDialogOptions Options() const { return FOptions; }
    void SetOptions(TSelDirDialogOptions Value) { FOptions = Value; }

    std::unique_ptr<TDirectoryForm> CreateForm() const;
    bool Execute();

private:
    QString FDirectory;
    TSelDirDialogOptions FOptions;
};

// The password and login forms: a key picture, the edits, OK, Cancel and Help.
class TKeyForm : public TCommonDialogForm {
    Q_OBJECT

public:
    using TCommonDialogForm::TCommonDialogForm;
    TEdit* UserNameEdit = nullptr;  // the login form's
    TProLabel* PasswordLabel;
    TEdit* PasswordEdit;
    TProButton* OKButton;
    TProButton* CancelButton;
    TProButton* HelpButton;
    bool AllowEmpty = false;
    // OK is live with a user name (where the form asks for one) and a
    // password, or without the password where an empty one is allowed.
    void UpdateOK();

protected:
    // The edits, then the buttons at Top with OK disabled.
    void AddButtons(int OkLeft, int Top);
    void showEvent(QShowEvent* Event) override;
};

class TPasswordForm : public TKeyForm {
    Q_OBJECT

public:
    explicit TPasswordForm(QWidget* Parent = nullptr);
};

class TLoginForm : public TKeyForm {
    Q_OBJECT

public:
    explicit TLoginForm(QWidget* Parent = nullptr);
    TProLabel* UserNameLabel;
};

// The password and login dialogs only hand the typed text back; it is kept
// in memory only and never shown.
class TProKeyDialog : public TProCommonDialog {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AllowEmptyPassword READ AllowEmptyPassword WRITE SetAllowEmptyPassword)

public:
    using TProCommonDialog::TProCommonDialog;
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }
    bool AllowEmptyPassword() const { return FAllowEmpty; }
    void SetAllowEmptyPassword(bool Value) { FAllowEmpty = Value; }
    QString Password;

protected:
    // Language, caption, OK state, the password, help (moving OK and Cancel
    // to their places without it), font and scale.
    void Prepare(TKeyForm* Form, TProDialogText CaptionText, int OkLeft, int CancelLeft) const;
    // Shows the form; true for OK, with the password taken.
    bool Run(TKeyForm* Form);

private:
    QString FCaption;
    bool FAllowEmpty = false;
};

class TProPasswordDialog : public TProKeyDialog {
    Q_OBJECT

public:
    using TProKeyDialog::TProKeyDialog;
    std::unique_ptr<TPasswordForm> CreateForm() const;
    bool Execute();
};

class TProLoginDialog : public TProKeyDialog {
    Q_OBJECT

public:
    using TProKeyDialog::TProKeyDialog;
    QString UserName;
    std::unique_ptr<TLoginForm> CreateForm() const;
    bool Execute();
};

class TImageViewForm : public TCommonDialogForm {
    Q_OBJECT

public:
    explicit TImageViewForm(QWidget* Parent = nullptr);
    TProPanel* Panel;
    TImage* Image;
    // Fits the client area to the picture.
    void PictureChanged();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

class TProImageViewDialog : public TProCommonDialog {
    Q_OBJECT
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Modal READ Modal WRITE SetModal)

public:
    explicit TProImageViewDialog(QObject* AOwner = nullptr);
    ~TProImageViewDialog() override;

    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }
    bool Modal() const { return FModal; }
    void SetModal(bool Value) { FModal = Value; }
    TPicture* Picture() const { return FPicture.get(); }
    // Copies the picture.
    void SetPicture(TPicture* Value);
    // The form of a non-modal run while it is open.
    TImageViewForm* Form() const { return FForm; }

    std::unique_ptr<TImageViewForm> CreateForm() const;
    void Execute();

private:
    TBorderStyle FBorderStyle = bsNone;
    QString FCaption;
    bool FModal = true;
    std::unique_ptr<TPicture> FPicture;
    QPointer<TImageViewForm> FForm;
};

// On true the variables receive what was chosen or typed.
bool SelDirDialog(QString& Directory, TDialogLanguage Language = dlEnglish, int HelpContext = 0);
bool PasswordDialog(const QString& Caption, QString& Password, TDialogLanguage Language = dlEnglish,
                    int HelpContext = 0);
bool LoginDialog(const QString& Caption, QString& UserName, QString& Password,
                 TDialogLanguage Language = dlEnglish, int HelpContext = 0);
