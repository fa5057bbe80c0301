// The Pro dialogs' common base and the confirm, warning, information and
// stop dialogs.
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>

#include <cmath>

#include "platform/base/NumberText.h"
#include "platform/base/Numbers.h"
#include "platform/gui/ImageControl.h"
#include "pro/ProDlgs.h"
#include "pro/ProDlgsBuild.h"

// Only stNoSound yields -1, which PlaySound treats as silence; stStandart, stDefault and any other
// value fall to 0 and still beep.
int SoundBeepType(TSoundType Sound)
{
    switch (Sound) {
    case stNoSound:
        return -1;
    case stAsterisk:
        return 64;
    case stExclamation:
        return 48;
    case stSystemHand:
        return 16;
    case stQuestion:
        return 32;
    default:
        return 0;
    }
}

// A replaceable function, so the scaling can be driven by another source of resolution. It rounds
// the primary screen's logical DPI (143.6 gives 144) and answers 96 when there is no primary
// screen.
std::function<int()> ProScreenPixelsPerInch = [] {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<int>(std::lround(s->logicalDotsPerInch())) : 96;
};

// ---- forms ----

TCommonDialogForm::TCommonDialogForm(QWidget* Parent) : TForm(Parent)
{
    // With CustomizeWindowHint only the title and the close button are kept, so the dialog has no
    // minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetPosition(poScreenCenter);
}

// A non-zero result closes the form; closeEvent then keeps it, and the wait loop in ShowModal ends
// because the form is hidden.
void TCommonDialogForm::SetModalResult(int Value)
{
    FModalResult = Value;
    if (Value != 0)
        close();
}

void TCommonDialogForm::SetClientSize(int Width, int Height)
{
    setFixedSize(Width, Height);
}

// Only direct children are moved and resized; controls nested inside them keep their geometry.
// Scaling from 120 to 144 ppi turns a button at x 340, width 100, into x 408, width 120, and the
// client width 450 into 540.
void TCommonDialogForm::ScaleBy(int M, int D)
{
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = w->geometry();
        w->setGeometry(MulDiv(g.x(), M, D), MulDiv(g.y(), M, D), MulDiv(g.width(), M, D), MulDiv(g.height(), M, D));
    }
    SetClientSize(MulDiv(width(), M, D), MulDiv(height(), M, D));
}

int TCommonDialogForm::ShowModal()
{
    // Reset so that a result from an earlier run cannot end this one.
    FModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // The guard lets the loop stop if the form is deleted while events run; then no member is read
    // and cancel is answered.
    QPointer<TCommonDialogForm> self(this);
    QEventLoop loop;
    while (self && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (!self)
        return mrProCancel;
    // Hidden without a result (by hide() rather than a button) counts as cancel.
    if (FModalResult == 0)
        FModalResult = mrProCancel;
    return FModalResult;
}

void TCommonDialogForm::keyPressEvent(QKeyEvent* Event)
{
    // Keys no control took: Enter is the focused or the default button's,
    // Escape the cancel button's.
    const int key = Event->key();
    // Only the keypad modifier is allowed, so keypad Enter counts while Ctrl, Shift or Alt
    // combinations go to the base class.
    if (!(Event->modifiers() & ~Qt::KeypadModifier) &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        const bool enter = key != Qt::Key_Escape;
        // Enter prefers the focused button; if focus is not on a TProButton, the first visible,
        // enabled default button found is used.
        TProButton* target = enter ? qobject_cast<TProButton*>(focusWidget()) : nullptr;
        for (TProButton* b : findChildren<TProButton*>()) {
            // The search stops once Enter has a target, or once Escape's target has the cancel
            // result; until then a later cancel button with that result replaces an earlier one.
            if (target && (enter || target->ModalResult() == mrProCancel))
                break;
            // Of several cancel buttons (No and Cancel), Escape means Cancel.
            if (b->isVisible() && b->isEnabled() && (enter ? b->Default() : b->Cancel()) &&
                (!target || b->ModalResult() == mrProCancel))
                target = b;
        }
        // A disabled focused button takes no click, and the key falls through to the base handler.
        if (target && target->isEnabled()) {
            Event->accept();
            target->click();
            return;
        }
    }
    TForm::keyPressEvent(Event);
}

void TCommonDialogForm::closeEvent(QCloseEvent* Event)
{
    // Closing by the title bar or the system menu leaves 0, which becomes cancel; a result already
    // set is kept.
    if (FModalResult == 0)
        FModalResult = mrProCancel;
    TForm::closeEvent(Event);
}

// Laid out in pixels for 120 ppi, the resolution CreateForm scales from; the four buttons stand
// 110 pixels apart.
TConfirmForm::TConfirmForm(QWidget* Parent) : TCommonDialogForm(Parent)
{
    setObjectName("ConfirmForm");
    setWindowTitle(QString::fromStdString(ProDialogText(0, pdtConfirmation)));
    SetClientSize(450, 218);
    Bevel = MakeBevel(this, {10, 10, 429, 156});
    Image = MakeIcon(this, {15, 51, 48, 64}, "QUESTIONICON");
    ConditionLabel = MakeLabel(this, "ConditionLabel", {70, 25, 356, 36});
    DescriptionLabel = MakeLabel(this, "DescriptionLabel", {110, 72, 316, 36});
    QuestionLabel = MakeLabel(this, "QuestionLabel", {70, 120, 356, 36});
    YesButton = MakeButton(this, "YesButton", {10, 177, 100, 30}, pbkYes);
    NoButton = MakeButton(this, "NoButton", {120, 177, 100, 30}, pbkNo);
    CancelButton = MakeButton(this, "CancelButton", {230, 177, 100, 30}, pbkCancel);
    HelpButton = MakeButton(this, "HelpButton", {340, 177, 100, 30}, pbkHelp);
}

TMessageForm::TMessageForm(QWidget* Parent, const char* Caption, const char* Icon, const char* LabelName)
    : TCommonDialogForm(Parent)
{
    setWindowTitle(Caption);
    SetClientSize(402, 169);
    Bevel = MakeBevel(this, {10, 10, 381, 106});
    Image = MakeIcon(this, {15, 29, 48, 64}, Icon);
    MessageLabel = MakeLabel(this, LabelName, {70, 20, 311, 86});
}

TWarningForm::TWarningForm(QWidget* Parent)
    : TMessageForm(Parent, ProDialogText(0, pdtWarning).c_str(), "EXCLAMATIONICON", "WarningLabel")
{
    setObjectName("WarningForm");
    // WarningLabel is the same label as MessageLabel, not a second one.
    WarningLabel = MessageLabel;
    OKButton = MakeButton(this, "OKButton", {36, 128, 100, 30}, pbkOk);
    CancelButton = MakeButton(this, "CancelButton", {151, 128, 100, 30}, pbkCancel);
    HelpButton = MakeButton(this, "HelpButton", {266, 128, 100, 30}, pbkHelp);
}

TInfoForm::TInfoForm(QWidget* Parent)
    : TMessageForm(Parent, ProDialogText(0, pdtInformation).c_str(), "INFORMATIONICON", "InfoLabel")
{
    setObjectName("InfoForm");
    InfoLabel = MessageLabel;
    OKButton = MakeButton(this, "OKButton", {94, 128, 100, 30}, pbkOk);
    HelpButton = MakeButton(this, "HelpButton", {208, 128, 100, 30}, pbkHelp);
}

TStopForm::TStopForm(QWidget* Parent)
    : TMessageForm(Parent, ProDialogText(0, pdtStop).c_str(), "STOPICON", "StopLabel")
{
    setObjectName("StopForm");
    StopLabel = MessageLabel;
    CancelButton = MakeButton(this, "CancelButton", {94, 128, 100, 30}, pbkCancel);
    HelpButton = MakeButton(this, "HelpButton", {208, 128, 100, 30}, pbkHelp);
}

// ---- the dialog components ----

TProCommonDialog::TProCommonDialog(QObject* AOwner) : TComponent(AOwner) {}

void TProCommonDialog::PlaySound(TSoundType Sound) const
{
    if (SoundBeepType(Sound) >= 0)
        QApplication::beep();
}

// The owner's font is used only when the component's parent is a TForm; the one-call functions
// parent it to the application object, so they always get FFont.
void TProCommonDialog::ApplyFont(TCommonDialogForm* Form) const
{
    const auto* owner = qobject_cast<const TForm*>(parent());
    Form->setFont(FParentFont && owner ? owner->font() : FFont);
}

// The form learns the screen resolution even when no scaling follows. A zero or negative reading
// skips scaling. At 96 ppi, ScaleBy(96, 120) shrinks the 450-pixel confirm form to 360.
bool TProCommonDialog::ScaleToScreen(TCommonDialogForm* Form, int Designed)
{
    const int ppi = ProScreenPixelsPerInch();
    Form->SetPixelsPerInch(ppi);
    if (ppi == Designed || ppi <= 0)
        return false;
    Form->ScaleBy(ppi, Designed);
    return true;
}

QString TProCommonDialog::Text(TProDialogText K) const
{
    // English answers empty text, and callers only ask for other languages, so English forms keep
    // the titles their constructors set.
    return FLanguage == dlEnglish ? QString() : QString::fromStdString(ProDialogText(FLanguage, K));
}

TProButtonKind TProCommonDialog::KindOf(TProButtonFamily Family) const
{
    return ProButtonKindOf(Family, FLanguage);
}

void TProCommonDialog::ApplyHelpContext(TCommonDialogForm* Form, TProButton* HelpButton) const
{
    Form->SetHelpContext(FHelpContext);
    // Hiding leaves a gap in the button row; the callers then move the remaining buttons to close
    // it.
    if (FHelpContext == 0)
        HelpButton->hide();
}

std::unique_ptr<TConfirmForm> TProConfirmDialog::CreateForm() const
{
    auto f = std::make_unique<TConfirmForm>();
    f->ConditionLabel->SetCaption(FCondition);
    f->DescriptionLabel->SetCaption(FDescription);
    f->QuestionLabel->SetCaption(FQuestion);
    // The language title comes first so that a non-empty Caption below replaces it.
    if (Language() != dlEnglish) {
        f->setWindowTitle(Text(pdtConfirmation));
        f->YesButton->SetKind(KindOf(pbfYes));
        f->NoButton->SetKind(KindOf(pbfNo));
        f->CancelButton->SetKind(KindOf(pbfCancel));
        f->HelpButton->SetKind(KindOf(pbfHelp));
    }
    if (!FCaption.isEmpty())
        f->setWindowTitle(FCaption);
    ApplyHelpContext(f.get(), f->HelpButton);
    // The moves are in 120-ppi coordinates and must come before scaling. Yes, No and Cancel at 65,
    // 175 and 285 span 65 to 385, centred on 225 in the 450-pixel form.
    if (HelpContext() == 0) {
        f->YesButton->move(65, f->YesButton->y());
        f->NoButton->move(175, f->NoButton->y());
        f->CancelButton->move(285, f->CancelButton->y());
    }
    ApplyFont(f.get());
    // The icon is placed again against the bevel only when the layout was scaled.
    if (ScaleToScreen(f.get(), 120))
        PlaceIcon(f->Image, f->Bevel);
    return f;
}

bool TProConfirmDialog::Execute()
{
    // The form has no parent and is destroyed when Execute returns, so each call builds a fresh
    // one.
    std::unique_ptr<TConfirmForm> f = CreateForm();
    PlaySound(SoundType());
    const int result = f->ShowModal();
    // Closing the window counts as cancelled too; No answers false with Cancelled false.
    FCancelled = result == mrProCancel;
    return result == mrProYes;
}

// Only the buttons listed in Buttons receive language kinds; Moves repositions buttons only when
// the help button is hidden. The order matches TProConfirmDialog::CreateForm: texts, caption
// override, help, font, then scale.
void TProMessageDialog::Prepare(TMessageForm* Form, const QString& Message, TProDialogText CaptionText,
                                std::initializer_list<std::pair<TProButton*, TProButtonFamily>> Buttons,
                                TProButton* HelpButton, std::initializer_list<std::pair<TProButton*, int>> Moves) const
{
    Form->MessageLabel->SetCaption(Message);
    Form->MessageLabel->SetAlignment(FAlignment);
    Form->MessageLabel->SetVerticalAlignment(FVerticalAlignment);
    if (Language() != dlEnglish) {
        Form->setWindowTitle(Text(CaptionText));
        for (const auto& [button, family] : Buttons)
            button->SetKind(KindOf(family));
    }
    if (!FCaption.isEmpty())
        Form->setWindowTitle(FCaption);
    ApplyHelpContext(Form, HelpButton);
    if (HelpContext() == 0)
        for (const auto& [button, left] : Moves)
            button->move(left, button->y());
    ApplyFont(Form);
    if (ScaleToScreen(Form, 120))
        PlaceIcon(Form->Image, Form->Bevel);
}

std::unique_ptr<TWarningForm> TProWarningDialog::CreateForm() const
{
    auto f = std::make_unique<TWarningForm>();
    // Without help, OK at 93 and Cancel at 208 span 93 to 308, about the centre of the 402-pixel
    // form.
    Prepare(f.get(), FMessage, pdtWarning, {{f->CancelButton, pbfCancel}, {f->HelpButton, pbfHelp}}, f->HelpButton,
            {{f->OKButton, 93}, {f->CancelButton, 208}});
    return f;
}

bool TProWarningDialog::Execute()
{
    std::unique_ptr<TWarningForm> f = CreateForm();
    PlaySound(SoundType());
    // Cancel and closing the window both answer false.
    return f->ShowModal() == mrProOk;
}

std::unique_ptr<TInfoForm> TProInfoDialog::CreateForm() const
{
    auto f = std::make_unique<TInfoForm>();
    // The lone OK button at 151 spans 151 to 251, centred on 201.
    Prepare(f.get(), FMessage, pdtInformation, {{f->HelpButton, pbfHelp}}, f->HelpButton, {{f->OKButton, 151}});
    return f;
}

void TProInfoDialog::Execute()
{
    std::unique_ptr<TInfoForm> f = CreateForm();
    PlaySound(SoundType());
    // The result is ignored; the call only blocks until the form closes.
    f->ShowModal();
}

std::unique_ptr<TStopForm> TProStopDialog::CreateForm() const
{
    auto f = std::make_unique<TStopForm>();
    Prepare(f.get(), FMessage, pdtStop, {{f->CancelButton, pbfCancel}, {f->HelpButton, pbfHelp}}, f->HelpButton,
            {{f->CancelButton, 151}});
    return f;
}

void TProStopDialog::Execute()
{
    std::unique_ptr<TStopForm> f = CreateForm();
    PlaySound(SoundType());
    f->ShowModal();
}

// ---- one-call functions ----

bool ConfirmDialog(const QString& Caption, const QString& Condition, const QString& Description,
                   const QString& Question, bool& Cancelled, TDialogLanguage Language, int HelpContext)
{
    // Stack-allocated with the application object as its parent; it is destroyed on return.
    TProConfirmDialog d(qApp);
    d.SetCaption(Caption);
    d.SetCondition(Condition);
    d.SetDescription(Description);
    d.SetQuestion(Question);
    d.SetLanguage(Language);
    d.SetHelpContext(HelpContext);
    const bool yes = d.Execute();
    // The flag is copied out because the dialog object ends with this call.
    Cancelled = d.Cancelled();
    return yes;
}

namespace {

// Serves all three message dialogs; the message itself is set by each caller, since their setters
// differ.
template <class T>
void SetUpMessage(T& Dialog, const QString& Caption, TAlignment Alignment, TVerticalAlignment VerticalAlignment,
                  TDialogLanguage Language, int HelpContext)
{
    Dialog.SetCaption(Caption);
    Dialog.SetAlignment(Alignment);
    Dialog.SetVerticalAlignment(VerticalAlignment);
    Dialog.SetLanguage(Language);
    Dialog.SetHelpContext(HelpContext);
}

void ShowMessage(const QString& Text)
{
    // With no active window the box has no parent; it is titled with the application name.
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), Text);
}

}  // namespace

bool WarningDialog(const QString& Caption, const QString& Message, TAlignment Alignment,
                   TVerticalAlignment VerticalAlignment, TDialogLanguage Language, int HelpContext)
{
    TProWarningDialog d(qApp);
    SetUpMessage(d, Caption, Alignment, VerticalAlignment, Language, HelpContext);
    d.SetWarningMessage(Message);
    return d.Execute();
}

void InfoDialog(const QString& Caption, const QString& Message, TAlignment Alignment,
                TVerticalAlignment VerticalAlignment, TDialogLanguage Language, int HelpContext)
{
    TProInfoDialog d(qApp);
    SetUpMessage(d, Caption, Alignment, VerticalAlignment, Language, HelpContext);
    d.SetInfoMessage(Message);
    d.Execute();
}

void StopDialog(const QString& Caption, const QString& Message, TAlignment Alignment,
                TVerticalAlignment VerticalAlignment, TDialogLanguage Language, int HelpContext)
{
    TProStopDialog d(qApp);
    SetUpMessage(d, Caption, Alignment, VerticalAlignment, Language, HelpContext);
    d.SetStopMessage(Message);
    d.Execute();
}

void ShowInteger(int Value)
{
    ShowMessage(QString::number(Value));
}

void ShowFloat(long double Value)
{
    // The value is narrowed to double first, so precision beyond a double is lost.
    ShowMessage(QString::fromStdString(FloatToStr(static_cast<double>(Value))));
}
