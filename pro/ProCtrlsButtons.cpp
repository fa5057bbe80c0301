// The Pro button, whose kind sets caption, modal result and roles, and the
// repeating speed button.
#include <QMouseEvent>
#include <QTimer>

#include "pro/ProCtrls.h"

// Two push-style buttons. TProButton takes its caption, default and cancel roles and modal result
// from a kind, and falls back to pbkCustom once any of these is changed by hand. Its click either
// opens help, closes the form, or sets the form's ModalResult before calling OnClick.
// TProSpeedButton calls OnClick on each click, and with repeat on it keeps clicking while held: a
// press starts a timer at the initial interval, each tick switches it to the repeat interval, and
// release stops it. ApplicationHelpContext is the hook that help buttons hand their context to.
std::function<void(int HelpContext)> ApplicationHelpContext;

TProButton::TProButton(QWidget* Parent) : QPushButton(Parent)
{
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

TProButtonKind TProButton::Kind() const
{
    // Reports pbkCustom as soon as the default, cancel or modal-result setting no longer matches
    // what the stored kind sets. For example, a pbkOK button whose modal result was changed is
    // pbkCustom from then on.
    if (FKind != pbkCustom &&
        (FDefault != ProButtonDefault(FKind) || FCancel != ProButtonCancel(FKind) ||
         FModalResult != ProButtonModalResults[FKind]))
        FKind = pbkCustom;
    return FKind;
}

void TProButton::SetKind(TProButtonKind Value)
{
    if (Value == FKind)
        return;
    FKind = Value;
    // Choosing pbkCustom keeps the current caption and settings as they are.
    if (Value == pbkCustom)
        return;
    SetDefault(ProButtonDefault(Value));
    FCancel = ProButtonCancel(Value);
    setText(QString::fromStdString(ProButtonCaption(Value)));
    FModalResult = ProButtonModalResults[Value];
}

void TProButton::SetDefault(bool Value)
{
    FDefault = Value;
    setDefault(Value);
}

bool TProButton::IsCaptionStored() const
{
    return text() != QString::fromStdString(ProButtonCaption(Kind()));
}

void TProButton::Click()
{
    const int family = ProButtonFamily(FKind);
    if (family == pbfHelp) {
        // The nearest help context of the button or its parents.
        for (const QWidget* w = this; w; w = w->parentWidget()) {
            const int context = w->property("HelpContext").toInt();
            // Only a nonzero context counts. If no widget up to the window has one, the click goes
            // on to the modal result and OnClick below.
            if (context != 0) {
                if (ApplicationHelpContext)
                    ApplicationHelpContext(context);
                return;
            }
        }
    } else if (family == pbfClose) {
        if (auto* form = qobject_cast<TForm*>(window())) {
            form->close();
            return;
        }
    }
    // A zero modal result leaves the form's ModalResult untouched. A close button not on a TForm
    // also ends up here.
    if (auto* form = qobject_cast<TForm*>(window()); form && FModalResult != 0)
        form->setProperty("ModalResult", FModalResult);
    if (OnClick)
        OnClick(this);
}

TProSpeedButton::TProSpeedButton(QWidget* Parent) : QToolButton(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

TProSpeedButton::~TProSpeedButton() = default;

void TProSpeedButton::SetRepeatEnabled(bool Value)
{
    FRepeatEnabled = Value;
    if (!Value && FRepeatTimer)
        FRepeatTimer->stop();
}

void TProSpeedButton::Click()
{
    if (OnClick)
        OnClick(this);
}

void TProSpeedButton::mousePressEvent(QMouseEvent* Event)
{
    // The base handler runs first, so isDown() is already true when the timer's first tick checks
    // it.
    QToolButton::mousePressEvent(Event);
    if (!FRepeatEnabled)
        return;
    if (!FRepeatTimer) {
        FRepeatTimer = new QTimer(this);
        connect(FRepeatTimer, &QTimer::timeout, this, &TProSpeedButton::TimerExpired);
    }
    // QTimer takes an int, so intervals above the largest int are cut to it.
    FRepeatTimer->setInterval(static_cast<int>(std::min(FRepeatInitInterval, 0x7FFFFFFFu)));
    FRepeatTimer->start();
}

void TProSpeedButton::mouseReleaseEvent(QMouseEvent* Event)
{
    QToolButton::mouseReleaseEvent(Event);
    if (FRepeatTimer)
        FRepeatTimer->stop();
}

void TProSpeedButton::TimerExpired()
{
    FRepeatTimer->setInterval(static_cast<int>(std::min(FRepeatInterval, 0x7FFFFFFFu)));
    // While the cursor is off the held button, a tick clicks nothing, but the timer runs on until
    // release.
    if (!isDown())
        return;
    try {
        Click();
    } catch (const std::exception& E) {
        // A failing click stops the repeat; the application shows the error.
        FRepeatTimer->stop();
        ApplicationHandleException(E);
    }
}
