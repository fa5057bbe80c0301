/*
 * Lets any number of hook components watch one widget's events through a single shared event
 * filter per widget. A TQvWindowHook joins through HookControl, which finds or creates that
 * widget's TControlHook in the process-wide THookList and adds itself as a client. The filter
 * passes each event to its clients newest first, before the widget handles it and, when any client
 * has AfterMessage, again afterwards. When a hook leaves and its filter has no clients, a
 * CM_FREECONTROLHOOK message is posted to the list. On arrival the list deletes the filter only if
 * it is still listed and still empty.
 */
#include "qv/QvHook.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

#include "platform/base/ComponentStream.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Messages.h"

namespace qv {

// The widget's event filter shared by every hook on it. Installing it puts
// it first in the widget's filters; it stays on the widget object when the
// native window is re-created, so nothing needs re-hooking then.
class TControlHook : public QObject {
public:
    ~TControlHook() override;

    void AddHook(TQvWindowHook* Client);
    void RemoveHook(TQvWindowHook* Client);
    void SetHookedControl(QWidget* Control);
    void InstallWndProc();
    void RestoreWndProc();
    bool HasClients() const { return !FClients.empty(); }
    QWidget* Control() const { return FControl; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    enum TPhase { hpBeforeMessage, hpAfterMessage };
    void DispatchToHooks(TPhase Phase, QEvent* Msg, bool& Handled);

    // Reads null once the widget is destroyed, so every use checks it first.
    QPointer<QWidget> FControl;
    // Set only by InstallWndProc, so the filter is never installed twice and is only removed when
    // it was installed.
    bool FInstalled = false;
    // True while the widget is handling an event handed over by eventFilter; events reaching the
    // widget meanwhile pass through unfiltered.
    bool FDispatching = false;
    bool FDestroying = false;
    // Kept in order of addition; dispatch walks it from the back, so the hook added last runs
    // first.
    std::vector<TQvWindowHook*> FClients;
};

namespace {

// The process-wide list of control hooks with its utility object, which
// receives the posted free requests.
class THookList : public QObject {
public:
    // HookList(false) still returns this object while this body runs, so each delete shrinks
    // FHooks and the loop ends.
    ~THookList() override
    {
        while (!FHooks.empty())
            delete FHooks.back();  // each leaves the list in its destructor
    }
    TControlHook* FindHook(QWidget* Control) const
    {
        for (TControlHook* h : FHooks)
            if (h->Control() == Control)
                return h;
        return nullptr;
    }
    TControlHook* FindOrAddHook(QWidget* Control)
    {
        if (TControlHook* h = FindHook(Control))
            return h;
        // The new hook has no clients yet, so SetHookedControl only records the widget; AddHook
        // installs the filter.
        auto* h = new TControlHook;
        FHooks.push_back(h);
        h->SetHookedControl(Control);
        return h;
    }
    void Remove(TControlHook* Hook) { FHooks.erase(std::remove(FHooks.begin(), FHooks.end(), Hook), FHooks.end()); }
    bool Contains(TControlHook* Hook) const { return std::find(FHooks.begin(), FHooks.end(), Hook) != FHooks.end(); }

protected:
    // Only the two hook messages are taken; anything else goes to QObject. The hook in LParam is
    // used only after Contains finds it, so a hook already freed since posting is ignored. It is
    // freed only if it is still without clients, because a hook may have joined after the request
    // was posted.
    bool event(QEvent* Event) override
    {
        auto* m = dynamic_cast<TMessageEvent*>(Event);
        if (!m || (m->Msg != CM_FREECONTROLHOOK && m->Msg != CM_REHOOKCONTROL))
            return QObject::event(Event);
        auto* hook = reinterpret_cast<TControlHook*>(m->LParam);
        try {
            if (Contains(hook)) {
                if (m->Msg == CM_REHOOKCONTROL)
                    hook->InstallWndProc();
                else if (!hook->HasClients())
                    delete hook;
            }
        } catch (const std::exception& e) {
            // Handler errors are reported here and do not leave the event loop; the message counts
            // as handled either way.
            ApplicationHandleException(e);
        }
        return true;
    }

private:
    std::vector<TControlHook*> FHooks;
};

// Goes back to null once the list is destroyed with the application, after which HookList(false)
// returns null.
QPointer<THookList> GHookList;

// With Create false this only looks up. The parent is set on every call, so a list made before the
// application object existed is attached to it later.
THookList* HookList(bool Create)
{
    if (!GHookList && Create)
        GHookList = new THookList;  // freed with the application object
    if (GHookList && !GHookList->parent() && QCoreApplication::instance())
        GHookList->setParent(QCoreApplication::instance());
    return GHookList;
}

// Events that always reach the widget: its native window's life.
bool CannotSwallow(QEvent::Type Type)
{
    // A before handler's Handled cannot block these event types: each still reaches the widget.
    return Type == QEvent::PlatformSurface || Type == QEvent::WinIdChange || Type == QEvent::DeferredDelete;
}

} // namespace

TControlHook* FindControlHook(QWidget* Control)
{
    THookList* list = HookList(false);
    return list ? list->FindHook(Control) : nullptr;
}

// The hook first leaves the list so it can no longer be found, then detaches every client so none
// keeps a pointer to it. FDestroying stops both reinstallation and dispatch meanwhile.
TControlHook::~TControlHook()
{
    FDestroying = true;
    if (THookList* list = HookList(false))
        list->Remove(this);
    while (!FClients.empty())
        RemoveHook(FClients.back());
    RestoreWndProc();
}

// A client already listed is not added twice, but installation is still attempted; it does nothing
// when already installed.
void TControlHook::AddHook(TQvWindowHook* Client)
{
    if (std::find(FClients.begin(), FClients.end(), Client) == FClients.end()) {
        FClients.push_back(Client);
        Client->FControlHook = this;
        SetHookedControl(Client->FControl);
    }
    InstallWndProc();
}

// The last client leaving removes the filter, but this object stays listed until the posted free
// request deletes it.
void TControlHook::RemoveHook(TQvWindowHook* Client)
{
    Client->FControlHook = nullptr;
    FClients.erase(std::remove(FClients.begin(), FClients.end(), Client), FClients.end());
    if (FClients.empty())
        RestoreWndProc();
}

// Moving to another widget takes the filter off the old one first; it goes on the new one only
// when there are clients.
void TControlHook::SetHookedControl(QWidget* Control)
{
    if (Control == FControl)
        return;
    RestoreWndProc();
    FControl = Control;
    if (!FClients.empty())
        InstallWndProc();
}

void TControlHook::InstallWndProc()
{
    if (!FControl || FDestroying || FInstalled)
        return;
    FControl->installEventFilter(this);
    FInstalled = true;
}

void TControlHook::RestoreWndProc()
{
    if (FControl && FInstalled)
        FControl->removeEventFilter(this);
    FInstalled = false;
}

// Events for other objects, events arriving during a hand-over, and events seen with no clients
// all pass straight through.
bool TControlHook::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != FControl || FDispatching || FClients.empty())
        return false;
    bool handled = false;
    DispatchToHooks(hpBeforeMessage, Event, handled);
    if (handled && !CannotSwallow(Event->type()))
        return true;
    bool wantsAfter = std::any_of(FClients.begin(), FClients.end(), [](TQvWindowHook* c) { return bool(c->AfterMessage); });
    // With no after handlers Qt delivers the event normally. DeferredDelete is never handed over
    // here.
    if (!wantsAfter || Event->type() == QEvent::DeferredDelete)
        return false;
    // The after phase needs the widget to have handled the event first: it
    // is handed to the widget here (QObject::event is public) and the rest
    // of the dispatch is skipped.
    QPointer<TControlHook> self(this);
    // Both are watched because the widget or this hook may be destroyed while the widget handles
    // the event.
    QPointer<QWidget> control(FControl);
    FDispatching = true;
    try {
        static_cast<QObject*>(control.data())->event(Event);
    } catch (...) {
        // On an exception the flag is reset only if this hook still exists, then the exception
        // goes on.
        if (self)
            self->FDispatching = false;
        throw;
    }
    // The event has already reached the widget, so it is reported as consumed even when the after
    // phase cannot run.
    if (!self || !control)
        return true;
    FDispatching = false;
    // Handled is true here only for a PlatformSurface or WinIdChange event a before handler
    // marked; then only the newest client's after handler runs before the dispatch stops.
    DispatchToHooks(hpAfterMessage, Event, handled);
    return true;
}

// Clients run newest first and the first one to set Handled stops the rest. self detects a handler
// that deleted this hook.
void TControlHook::DispatchToHooks(TPhase Phase, QEvent* Msg, bool& Handled)
{
    if (FClients.empty() || !FControl || FDestroying)
        return;
    QPointer<TControlHook> self(this);
    // A handler may remove hooks: visit a copy, skipping those that left.
    std::vector<TQvWindowHook*> clients = FClients;
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        if (!self)
            return;
        if (std::find(FClients.begin(), FClients.end(), *it) == FClients.end())
            continue;
        try {
            if (Phase == hpBeforeMessage)
                (*it)->DoBeforeMessage(Msg, Handled);
            else
                (*it)->DoAfterMessage(Msg, Handled);
        } catch (const std::exception& e) {
            // A throwing handler is reported and the next client still runs unless Handled was
            // set.
            ApplicationHandleException(e);
        }
        if (Handled)
            return;
    }
}

TQvWindowHook::TQvWindowHook(QObject* AOwner) : TComponent(AOwner) {}

// SetWinControl re-enters HookControl when active, which sets FActive; clearing it afterwards
// leaves the component inactive.
TQvWindowHook::~TQvWindowHook()
{
    FDestroying = true;
    SetWinControl(nullptr);  // unhooks, and frees the shared hook when it was the last
    FActive = false;
}

// While attached, the shared hook's widget is reported.
QWidget* TQvWindowHook::WinControl() const
{
    if (FControlHook)
        return FControlHook->Control();
    return FControl;
}

// FActive is set even with no widget, so a widget assigned later is hooked by SetWinControl.
void TQvWindowHook::HookControl()
{
    if (FControl && !FDestroying)
        HookList(true)->FindOrAddHook(FControl)->AddHook(this);
    FActive = true;
}

void TQvWindowHook::UnhookControl()
{
    DoUnhookControl();
}

void TQvWindowHook::DoUnhookControl()
{
    if (FControlHook)
        FControlHook->RemoveHook(this);
    FActive = false;
}

void TQvWindowHook::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    if (Value)
        HookControl();
    else
        UnhookControl();
}

// The active state is saved, the old filter left, and the destroyed connection moved to the new
// widget. A now empty old filter gets a posted free request, which the list's handler checks on
// arrival. The new widget is hooked only if the hook was active.
void TQvWindowHook::SetWinControl(QWidget* Value)
{
    // A destroyed control reads as none here while its hook is still attached.
    if (Value == FControl && (Value || !FControlHook))
        return;
    bool saveActive = FActive;
    TControlHook* old = FControlHook;
    DoUnhookControl();
    if (FControl)
        disconnect(FControl, nullptr, this, nullptr);
    FControl = Value;
    if (Value)
        connect(Value, &QObject::destroyed, this, [this] { SetWinControl(nullptr); });
    if (old && !old->HasClients() && HookList(false))
        PostMessage(HookList(false), CM_FREECONTROLHOOK, 0, reinterpret_cast<intptr_t>(old));
    if (saveActive)
        HookControl();
}

intptr_t TQvWindowHook::GetHookHandle()
{
    THookList* list = HookList(false);
    return list ? reinterpret_cast<intptr_t>(list) : -1;
}

void TQvWindowHook::DoBeforeMessage(QEvent* Msg, bool& Handled)
{
    if (BeforeMessage)
        BeforeMessage(this, Msg, Handled);
}

void TQvWindowHook::DoAfterMessage(QEvent* Msg, bool& Handled)
{
    if (AfterMessage)
        AfterMessage(this, Msg, Handled);
}

// True only when the hooked widget is the owner itself and is a TForm.
bool TQvWindowHook::IsForm() const
{
    QWidget* c = WinControl();
    return c && c == Owner() && dynamic_cast<TForm*>(c);
}

// IsForm stands in for WinControl when the target is the owning form: it is written when true, or
// when it differs from an ancestor's. Reading true attaches the owner form.
void TQvWindowHook::DefineProperties(TFiler& Filer)
{
    bool stored = IsForm();
    if (auto* ancestor = dynamic_cast<TQvWindowHook*>(Filer.Ancestor()))
        stored = IsForm() != ancestor->IsForm();
    Filer.DefineProperty(
        "IsForm",
        [this](TReader& Reader) {
            if (Reader.ReadBoolean())
                if (auto* form = dynamic_cast<TForm*>(Owner()))
                    SetWinControl(form);
        },
        [this](TWriter& Writer) { Writer.WriteBoolean(IsForm()); }, stored);
}

// Losing the owner detaches the hook, since its widget may be that owner.
void TQvWindowHook::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && static_cast<QObject*>(AComponent) == Owner())
        SetWinControl(nullptr);
}

} // namespace qv
