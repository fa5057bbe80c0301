/*
 * Routes escaped exceptions to one replaceable handler and implements the form, the stored
 * controls, the translation between Qt keys and virtual-key shortcuts, the hot-key entry box and
 * the tray-aware window-state helpers. A form closes through closeEvent, which asks CloseQuery and
 * then DoClose for a TCloseAction. Destruction runs Destroying exactly once, which fires OnDestroy
 * and then deletes owned components. Geometry setters clamp their values. Normal bounds set while
 * maximised or minimised wait in FPendingNormal until changeEvent sees the normal state. THotKey
 * turns key presses into a shortcut through QtKeyToVirtualKey and shows it through ShortCutToText,
 * which maps back with VirtualKeyToQtKey. HideMinimizedForm's property marker is read by
 * IsFormMinimized and cleared by SetFormWindowState.
 */
#include "platform/gui/Controls.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/gui/HotKeys.h"

#include <xcb/xcb.h>

// ---------------------------------------------------------------- application

namespace {
// A function-local static, so the handler exists on first use whatever the static-initialisation
// order; it stays empty until SetApplicationExceptionHandler installs one.
TExceptionHandler& ExceptionHandler()
{
    static TExceptionHandler handler;
    return handler;
}
}  // namespace

void SetApplicationExceptionHandler(TExceptionHandler Handler)
{
    ExceptionHandler() = std::move(Handler);
}

// With no handler installed, the message goes through "%s" so that percent signs in E.what() are
// not read as format directives.
void ApplicationHandleException(const std::exception& E)
{
    if (ExceptionHandler())
        ExceptionHandler()(E);
    else
        qWarning("%s", E.what());
}

// ---------------------------------------------------------------- TForm

TForm::TForm(QWidget* Parent) : QWidget(Parent, Parent ? Qt::Window : Qt::WindowFlags())
{
}

// Destroying guards itself, so when a descendant's destructor has already called it this does
// nothing.
TForm::~TForm()
{
    Destroying();
}

void TForm::Destroying()
{
    if (FDestroyed)
        return;
    // The flag is set before DoDestroy, so an OnDestroy handler that calls Destroying again
    // returns at once.
    FDestroyed = true;
    FComponentState |= TComponent::csDestroying;
    DoDestroy();
    // The framework frees the components a form owns while the form is still
    // whole; non-visual ones (a storage component) may reach back to it.
    const QObjectList kids = children();
    for (QObject* c : kids)
        if (qobject_cast<TComponent*>(c))
            delete c;
}

void TForm::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TForm::DoClose(TCloseAction& Action)
{
    if (OnClose)
        OnClose(this, Action);
}

void TForm::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(this);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Spontaneous show events come from the window system rather than a show() call; they neither
    // recentre the form nor fire OnShow.
    if (Event->spontaneous())
        return;
    if (FPosition == poScreenCenter || FPosition == poDesktopCenter) {
        if (const QScreen* s = screen()) {
            const QRect area = s->availableGeometry();
            // Both centre positions centre on the available area of the form's current screen;
            // other TPosition values leave the position alone. Example: area 0,0 1920x1040 has
            // centre (959,519); an 800x600 form moves to (559,219).
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    DoShow();
}

// CloseQuery may veto first; OnClose then starts from caHide. caNone ignores the event, caMinimize
// ignores it and minimises, and caHide accepts it so Qt hides the window. caFree also accepts it
// and schedules deletion after the event returns.
void TForm::closeEvent(QCloseEvent* Event)
{
    if (!CloseQuery()) {
        Event->ignore();
        return;
    }
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) {
        Event->ignore();
        return;
    }
    if (action == caMinimize) {
        Event->ignore();
        showMinimized();
        return;
    }
    Event->accept();
    if (action == caFree)
        deleteLater();
}

// Modifiers other than the keypad flag stop the cancel click. FCancelButton is a QPointer, so a
// deleted button reads as null and the key falls through to QWidget.
void TForm::keyPressEvent(QKeyEvent* Event)
{
    // Keys that no control took arrive here; Escape is the cancel button's.
    if (Event->key() == Qt::Key_Escape && !(Event->modifiers() & ~Qt::KeypadModifier) && FCancelButton &&
        FCancelButton->isEnabled()) {
        Event->accept();
        FCancelButton->click();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TForm::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Applies the rectangle stored by SetNormalBounds once the window is back in the normal state.
    // It is cleared before moving, so it is applied only once.
    if (Event->type() == QEvent::WindowStateChange && FPendingNormal.isValid() &&
        WindowState() == wsNormal) {
        const QRect r = FPendingNormal;
        FPendingNormal = QRect();
        move(r.topLeft());
        resize(r.size());
    }
}

namespace {

// Window coordinates and sizes Qt handles without overflow.
constexpr int MaxExtent = QWIDGETSIZE_MAX;

// Example: ClampPos(INT_MIN) gives -QWIDGETSIZE_MAX, and ClampSize(-5) gives 0.
int ClampPos(int v)
{
    return std::clamp(v, -MaxExtent, MaxExtent);
}

int ClampSize(int v)
{
    return std::clamp(v, 0, MaxExtent);
}


}  // namespace

void TForm::SetLeft(int Value)
{
    move(ClampPos(Value), y());
}

void TForm::SetTop(int Value)
{
    move(x(), ClampPos(Value));
}

void TForm::SetWidth(int Value)
{
    resize(ClampSize(Value), height());
}

void TForm::SetHeight(int Value)
{
    resize(width(), ClampSize(Value));
}

TForm::TWindowState TForm::WindowState() const
{
    const Qt::WindowStates s = windowState();
    // Minimised wins when both flags are set; full screen counts as maximised.
    if (s & Qt::WindowMinimized)
        return wsMinimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState Value)
{
    // Each case clears only the opposing minimise or maximise bit and keeps every other state bit,
    // such as Qt::WindowFullScreen or Qt::WindowActive.
    switch (Value) {
    case wsNormal: setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)); break;
    case wsMinimized: setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized); break;
    case wsMaximized: setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized); break;
    }
}

QWidget* TForm::ActiveControl() const
{
    QWidget* w = focusWidget();
    // Only a focus widget inside this form is reported; focus elsewhere gives null.
    return w && isAncestorOf(w) ? w : nullptr;
}

void TForm::SetActiveControl(QWidget* Value)
{
    if (Value && isAncestorOf(Value))
        Value->setFocus();
}

QRect TForm::NormalBounds() const
{
    // Outside the normal state, the pending rectangle takes precedence over Qt's normalGeometry
    // because it is the one applied on restore. In the normal state, or when neither is valid, the
    // current geometry is returned.
    if (WindowState() != wsNormal) {
        if (FPendingNormal.isValid())
            return FPendingNormal;
        const QRect n = normalGeometry();
        if (n.isValid())
            return n;
    }
    return QRect(x(), y(), width(), height());
}

void TForm::SetNormalBounds(const QRect& Bounds)
{
    SetNormalBounds(Bounds.x(), Bounds.y(), Bounds.width(), Bounds.height());
}

void TForm::SetNormalBounds(int Left, int Top, int Width, int Height)
{
    // Clamping before the QRect is built keeps Qt's right-edge arithmetic (left + width - 1)
    // inside int. Example: Left and Width of INT_MAX both become 16777215.
    const QRect r(ClampPos(Left), ClampPos(Top), ClampSize(Width), ClampSize(Height));
    if (WindowState() == wsNormal) {
        move(r.topLeft());
        resize(r.size());
    } else {
        // Qt keeps the normal geometry private; apply it when the window
        // returns to the normal state.
        FPendingNormal = r;
    }
}

bool TForm::HandleAllocated() const
{
    // Null until the native window is created, for instance before the first show.
    return windowHandle() != nullptr;
}

// ---------------------------------------------------------------- pages, boxes

TPageControl::TPageControl(QWidget* Parent) : QTabWidget(Parent)
{
}

TTabSheet* TPageControl::Pages(int Index) const
{
    // Null for an index out of range or for a page that is not a TTabSheet.
    return qobject_cast<TTabSheet*>(widget(Index));
}

TTabSheet::TTabSheet(TPageControl* PageControl, const QString& Caption)
    : QWidget(PageControl), FPageControl(PageControl), FCaption(Caption)
{
    // A sheet created without a page control is a plain widget, and its caption lives only in
    // FCaption.
    if (FPageControl)
        FPageControl->addTab(this, Caption);
}

void TTabSheet::SetCaption(const QString& Value)
{
    FCaption = Value;
    if (FPageControl) {
        // indexOf gives -1 once the sheet is no longer among the tabs; then only FCaption changes.
        const int i = FPageControl->indexOf(this);
        if (i >= 0)
            FPageControl->setTabText(i, Value);
    }
}

TGroupBox::TGroupBox(QWidget* Parent, const QString& Caption) : QGroupBox(Caption, Parent)
{
}

TCheckBox::TCheckBox(QWidget* Parent, const QString& Caption) : QCheckBox(Caption, Parent)
{
}

TComboBox::TComboBox(QWidget* Parent) : QComboBox(Parent)
{
}

void TComboBox::SetItemIndex(int Value)
{
    // Example: with 3 items, 5 or -2 becomes -1, which selects nothing.
    setCurrentIndex(Value >= 0 && Value < count() ? Value : -1);
}

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent)
{
}

TCSpinEdit::TCSpinEdit(QWidget* Parent) : QSpinBox(Parent)
{
    ApplyRange();
}

void TCSpinEdit::SetMinValue(int Value)
{
    FMinValue = Value;
    ApplyRange();
}

void TCSpinEdit::SetMaxValue(int Value)
{
    FMaxValue = Value;
    ApplyRange();
}

void TCSpinEdit::ApplyRange()
{
    // Both zero means the full int range, which is also the default set by the constructor.
    // Otherwise a maximum below the minimum is raised to it: Min 10 and Max 5 give the range
    // 10..10.
    if (FMinValue == 0 && FMaxValue == 0)
        setRange(INT_MIN, INT_MAX);
    else
        setRange(FMinValue, FMaxValue < FMinValue ? FMinValue : FMaxValue);
}

// ---------------------------------------------------------------- virtual keys

namespace {

struct TKeyPair {
    int Qt;
    int Vk;
};

// Qt keys with a virtual-key code of their own; the first pair of a code is
// the one VirtualKeyToQtKey answers.
constexpr TKeyPair KeyTable[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09}, {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D}, {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12}, {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24}, {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26}, {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28}, {Qt::Key_Select, 0x29}, {Qt::Key_Printer, 0x2A}, {Qt::Key_Execute, 0x2B},
    {Qt::Key_Print, 0x2C}, {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E}, {Qt::Key_Help, 0x2F},
    {Qt::Key_Meta, 0x5B}, {Qt::Key_Menu, 0x5D}, {Qt::Key_Sleep, 0x5F},
    {Qt::Key_NumLock, 0x90}, {Qt::Key_ScrollLock, 0x91},
    // The US layout's punctuation keys, unshifted and shifted.
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
    // Shifted digits of the US layout.
    {Qt::Key_ParenRight, 0x30}, {Qt::Key_Exclam, 0x31}, {Qt::Key_At, 0x32}, {Qt::Key_NumberSign, 0x33},
    {Qt::Key_Dollar, 0x34}, {Qt::Key_Percent, 0x35}, {Qt::Key_AsciiCircum, 0x36},
    {Qt::Key_Ampersand, 0x37}, {Qt::Key_Asterisk, 0x38}, {Qt::Key_ParenLeft, 0x39},
    {Qt::Key_VolumeMute, 0xAD}, {Qt::Key_VolumeDown, 0xAE}, {Qt::Key_VolumeUp, 0xAF},
    {Qt::Key_MediaNext, 0xB0}, {Qt::Key_MediaPrevious, 0xB1}, {Qt::Key_MediaStop, 0xB2},
    {Qt::Key_MediaPlay, 0xB3},
};

// Keypad keys with the numeric-pad codes.
constexpr TKeyPair KeypadTable[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B}, {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E}, {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
};

}  // namespace

int QtKeyToVirtualKey(int QtKey, Qt::KeyboardModifiers Modifiers)
{
    const bool keypad = Modifiers & Qt::KeypadModifier;
    // Qt's codes for 0-9 and A-Z equal their ASCII codes, which the virtual keys share, so they
    // pass unchanged. A keypad 7 becomes 0x60 + 7 = 0x67.
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
        return keypad ? 0x60 + (QtKey - Qt::Key_0) : QtKey;
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return QtKey;
    // F1..F24 become 0x70..0x87.
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return 0x70 + (QtKey - Qt::Key_F1);
    // The keypad table is searched first because its keys also appear in KeyTable: a keypad '*'
    // gives 0x6A, while a main-row '*' gives 0x38.
    if (keypad)
        for (const TKeyPair& p : KeypadTable)
            if (p.Qt == QtKey)
                return p.Vk;
    for (const TKeyPair& p : KeyTable)
        if (p.Qt == QtKey)
            return p.Vk;
    return 0;
}

int VirtualKeyToQtKey(int VirtualKey)
{
    // These ranges return before the tables are searched, so the shifted-digit pairs in KeyTable
    // are never the answer here: 0x35 gives Key_5.
    if ((VirtualKey >= 0x30 && VirtualKey <= 0x39) || (VirtualKey >= 0x41 && VirtualKey <= 0x5A))
        return VirtualKey;
    if (VirtualKey >= 0x60 && VirtualKey <= 0x69)
        return Qt::Key_0 + (VirtualKey - 0x60);
    if (VirtualKey >= 0x70 && VirtualKey <= 0x87)
        return Qt::Key_F1 + (VirtualKey - 0x70);
    for (const TKeyPair& p : KeypadTable)
        if (p.Vk == VirtualKey)
            return p.Qt;
    // For a code shared by several Qt keys, the first pair in KeyTable wins: 0xBA gives
    // Key_Semicolon and 0x09 gives Key_Tab.
    for (const TKeyPair& p : KeyTable)
        if (p.Vk == VirtualKey)
            return p.Qt;
    return 0;
}

std::string ShortCutToText(TShortCut ShortCut)
{
    // Only the low byte and the three flag bits are used. Example: scCtrl|scAlt|0x34 gives Key_4
    // with CTRL and ALT, written as "Ctrl+Alt+4" in portable text.
    const int qtKey = VirtualKeyToQtKey(ShortCut & 0xFF);
    if (qtKey == 0)
        return {};
    int combined = qtKey;
    if (ShortCut & scShift)
        combined |= Qt::SHIFT;
    if (ShortCut & scCtrl)
        combined |= Qt::CTRL;
    if (ShortCut & scAlt)
        combined |= Qt::ALT;
    return QKeySequence(combined).toString(QKeySequence::PortableText).toStdString();
}

// ---------------------------------------------------------------- THotKey

THotKey::THotKey(QWidget* Parent) : QLineEdit(Parent)
{
    // Being read-only keeps typed characters out of the text, so the box shows only what
    // UpdateText writes.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    UpdateText();
}

THotKey::~THotKey()
{
    // Resumes the program's hot keys if the box is destroyed while it has the focus.
    SetHoldsHotKeys(false);
}

void THotKey::focusInEvent(QFocusEvent* Event)
{
    SetHoldsHotKeys(true);
    QLineEdit::focusInEvent(Event);
}

void THotKey::focusOutEvent(QFocusEvent* Event)
{
    SetHoldsHotKeys(false);
    QLineEdit::focusOutEvent(Event);
}

void THotKey::SetHoldsHotKeys(bool Value)
{
    // The flag pairs each suspension with exactly one resumption, even when focus events repeat.
    if (Value == FHoldsHotKeys)
        return;
    FHoldsHotKeys = Value;
    if (Value)
        SuspendHotKeys();
    else
        ResumeHotKeys();
}

// hkExt has no shortcut bit, so it never appears in the result.
int THotKey::HotKey() const
{
    int v = FKey;
    if (FModifiers & hkShift)
        v |= scShift;
    if (FModifiers & hkCtrl)
        v |= scCtrl;
    if (FModifiers & hkAlt)
        v |= scAlt;
    return v;
}

void THotKey::SetHotKey(int Value)
{
    // Example: scCtrl|0x41 gives FKey 0x41 and Modifiers hkCtrl, plus hkExt if it was already set,
    // and the box shows "Ctrl+A".
    FKey = Value & 0xFF;
    THKModifiers m = FModifiers & hkExt;
    if (Value & scShift)
        m |= hkShift;
    if (Value & scCtrl)
        m |= hkCtrl;
    if (Value & scAlt)
        m |= hkAlt;
    FModifiers = m;
    UpdateText();
}

void THotKey::SetModifiers(THKModifiers Value)
{
    FModifiers = Value;
    UpdateText();
}

void THotKey::keyPressEvent(QKeyEvent* Event)
{
    const int key = Event->key();
    const Qt::KeyboardModifiers mods = Event->modifiers();
    // Tab and Backtab without Ctrl or Alt keep their focus-moving behaviour; with Ctrl or Alt they
    // are recorded as the hot key.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    Event->accept();
    // A bare modifier key only shows a prefix such as "Ctrl+" and leaves the hot key unchanged.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta) {
        UpdateText(mods);
        return;
    }
    const bool bare = !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    // Backspace or Delete without Shift, Ctrl or Alt clears the hot key to 0.
    if (bare && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        SetHotKey(0);
    } else {
        const int vk = QtKeyToVirtualKey(key, mods);
        // Keys without a virtual-key code are swallowed without a change or an OnChange call. The
        // Meta modifier is never recorded.
        if (vk == 0)
            return;
        int v = vk;
        if (mods & Qt::ShiftModifier)
            v |= scShift;
        if (mods & Qt::ControlModifier)
            v |= scCtrl;
        if (mods & Qt::AltModifier)
            v |= scAlt;
        SetHotKey(v);
    }
    // The handler receives nullptr as its sender.
    if (OnChange)
        OnChange(nullptr);
}

void THotKey::keyReleaseEvent(QKeyEvent* Event)
{
    Event->accept();
    // On release the text is redrawn from the stored hot key, which drops any pending prefix.
    UpdateText();
}

void THotKey::UpdateText(Qt::KeyboardModifiers Pending)
{
    // The pending prefix is always written in the order Ctrl, Alt, Shift, whatever order the keys
    // were pressed in.
    if (Pending & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        QString t;
        if (Pending & Qt::ControlModifier)
            t += "Ctrl+";
        if (Pending & Qt::AltModifier)
            t += "Alt+";
        if (Pending & Qt::ShiftModifier)
            t += "Shift+";
        setText(t);
        return;
    }
    const std::string s = ShortCutToText(static_cast<TShortCut>(HotKey()));
    // An empty text means no key maps, which is shown as "None".
    setText(s.empty() ? QStringLiteral("None") : QString::fromStdString(s));
}

namespace {
// Name of the dynamic property on the form widget that marks it as hidden while minimised.
const char* const HiddenMinimized = "dcHiddenMinimized";
}

void HideMinimizedForm(QWidget* Form)
{
    if (!Form)
        return;
    Form->setProperty(HiddenMinimized, true);
    Form->hide();
}

bool IsFormMinimized(const QWidget* Form)
{
    // The marker only counts while the window is hidden, so a shown window that Qt does not report
    // as minimised is not minimised.
    return Form && (Form->isMinimized() || (!Form->isVisible() && Form->property(HiddenMinimized).toBool()));
}

void SetFormWindowState(QWidget* Form, Qt::WindowStates State)
{
    if (!Form)
        return;
    // Any state without the minimised bit clears the marker, even when no X request follows.
    if (!(State & Qt::WindowMinimized))
        Form->setProperty(HiddenMinimized, false);
    // Only the X platform maps such windows; others (offscreen) have no
    // connection of their own.
    auto* x11 = qApp && QGuiApplication::platformName() == "xcb"
                    ? qApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    // The native window must already exist, so winId() below does not create one; the hints are
    // only rewritten for a hidden window leaving the minimised state.
    if (x11 && x11->connection() && Form->isWindow() && !Form->isVisible() && !(State & Qt::WindowMinimized) &&
        Form->testAttribute(Qt::WA_WState_Created)) {
        // WM_HINTS: flags, input, initial state, icon pixmap, icon window,
        // icon x and y, icon mask, window group. The request goes on the
        // toolkit's own connection, so it reaches the server before the map.
        enum { StateHint = 1 << 1, NormalState = 1, HintsLength = 9 };
        xcb_connection_t* c = x11->connection();
        const auto window = static_cast<xcb_window_t>(Form->winId());
        uint32_t hints[HintsLength] = {};
        // Reads up to nine 32-bit words of the current hints so the other fields are kept. A
        // missing or non-32-bit property leaves them zero, and a short one leaves its tail zero.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, HintsLength), nullptr);
        if (reply) {
            if (reply->format == 32) {
                // The value length is in bytes, so it is divided by 4 for words and capped at
                // HintsLength.
                const int n = std::min<int>(xcb_get_property_value_length(reply) / 4, HintsLength);
                std::memcpy(hints, xcb_get_property_value(reply), size_t(n) * 4);
            }
            std::free(reply);
        }
        // Sets the state flag in the first word and the initial state in the third, then writes
        // all nine words back, replacing the property.
        hints[0] |= StateHint;
        hints[2] = NormalState;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, HintsLength,
                            hints);
        xcb_flush(c);
        // A window hidden a moment ago from the minimised state may still be
        // the window manager's: mapped before it has let go, the window comes
        // up and the late withdrawal takes it down again. The map waits (a
        // while at most) until the window manager has dropped WM_STATE.
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 8, "WM_STATE"), nullptr);
        const xcb_atom_t wmState = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        QElapsedTimer waited;
        waited.start();
        // Polls every 5 ms for at most 3000 ms on the calling thread. The wait ends once WM_STATE
        // is missing or its first word is zero, the withdrawn state under ICCCM.
        while (wmState != XCB_ATOM_NONE && waited.elapsed() < 3000) {
            xcb_get_property_reply_t* state =
                xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 1), nullptr);
            const bool held = state && state->format == 32 && xcb_get_property_value_length(state) >= 4 &&
                              *static_cast<const uint32_t*>(xcb_get_property_value(state)) != 0;
            std::free(state);
            if (!held)
                break;
            QThread::msleep(5);
        }
    }
    // Qt's own state is set last, after any hints have been written.
    Form->setWindowState(State);
}
