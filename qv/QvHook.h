// Window hooks: a non-visual component that watches, and may swallow, the
// events of any widget (the form included) without deriving from its class.
// Every hook on one widget shares one event filter (a TControlHook); the hook
// added last sees each event first, before the widget handles it and again
// after. A process-wide list owns the shared filters and frees one only when
// the posted request arrives, after its last hook has left.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/Object.h"
#include "platform/gui/Component.h"
#include "platform/gui/Persistent.h"

namespace qv {

// Messages of the hook list's utility object: wParam 0, lParam the control hook.
constexpr int CM_BASE = 0xB000;
constexpr int CM_REHOOKCONTROL = CM_BASE + 82;
constexpr int CM_FREECONTROLHOOK = CM_BASE + 83;

// Handled set in the before phase keeps the event from the widget and from
// every later handler; the after phase runs once the widget has handled it.
using THookMessageEvent = std::function<void(TObject* Sender, QEvent* Msg, bool& Handled)>;

class TControlHook;

class TQvWindowHook : public TComponent, public IDefineProperties {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QWidget* WinControl READ WinControl WRITE SetWinControl)

public:
    explicit TQvWindowHook(QObject* AOwner = nullptr);
    ~TQvWindowHook() override;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    QWidget* WinControl() const;
    void SetWinControl(QWidget* Value);

    void HookControl();
    void UnhookControl();
    // The hook list's handle while one exists, else -1.
    static intptr_t GetHookHandle();

    THookMessageEvent BeforeMessage;
    THookMessageEvent AfterMessage;

    void DefineProperties(TFiler& Filer) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
    virtual void DoBeforeMessage(QEvent* Msg, bool& Handled);
    virtual void DoAfterMessage(QEvent* Msg, bool& Handled);

private:
    friend class TControlHook;
    void DoUnhookControl();
    bool IsForm() const;

    QPointer<QWidget> FControl;
    TControlHook* FControlHook = nullptr;
    bool FActive = true;
    bool FDestroying = false;
};

// The shared hook of one widget, or nullptr (the list's FindHook).
TControlHook* FindControlHook(QWidget* Control);

} // namespace qv
