// The framework's form and the controls the program stores, as thin Qt
// subclasses named as the framework names them. Each adds the published
// properties (Q_PROPERTY, framework names) that the property storage reads
// and writes. A control's Name is its objectName.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/base/Object.h"
#include "platform/gui/Component.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The application object's exception handler: an exception that escapes an
// event handler is shown and the program goes on. The program installs one
// that shows a message box; until then the message goes to the log.
using TExceptionHandler = std::function<void(const std::exception& E)>;
void SetApplicationExceptionHandler(TExceptionHandler Handler);
void ApplicationHandleException(const std::exception& E);

// Sets a top-level window's state. A hidden window that leaves the
// minimised state (also one hidden in the tray that the toolkit no longer
// counts as minimised) has its window-manager hints marked "normal" first: the X
// toolkit maps such a window at once, and a window manager reading the
// hints before the toolkit replaces them would minimise it again.
void SetFormWindowState(QWidget* Form, Qt::WindowStates State);
// Hides a minimised window into the tray. Once the window manager has let go
// of a hidden window the toolkit may forget that it was minimised, so the
// window counts as minimised (IsFormMinimized) until SetFormWindowState gives
// it a state that is not.
void HideMinimizedForm(QWidget* Form);
// Minimised, also while hidden in the tray.
bool IsFormMinimized(const QWidget* Form);

class TForm : public QWidget, public TObject {
    Q_OBJECT
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(TWindowState WindowState READ WindowState WRITE SetWindowState)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int PixelsPerInch READ PixelsPerInch WRITE SetPixelsPerInch)
    Q_PROPERTY(QWidget* ActiveControl READ ActiveControl WRITE SetActiveControl)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    enum TPosition {
        poDesigned,
        poDefault,
        poDefaultPosOnly,
        poDefaultSizeOnly,
        poScreenCenter,
        poDesktopCenter,
        poMainFormCenter,
        poOwnerFormCenter,
    };
    Q_ENUM(TPosition)
    enum TWindowState { wsNormal, wsMinimized, wsMaximized };
    Q_ENUM(TWindowState)

    using TNotifyEvent = std::function<void(TObject* Sender)>;
    using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
    using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

    explicit TForm(QWidget* Parent = nullptr);
    // Runs Destroying() when a descendant did not; descendants that are freed
    // by delete call Destroying() first in their own destructor, so OnDestroy
    // handlers still see the whole form (its class name, its members).
    ~TForm() override;

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);
    int Left() const { return x(); }
    // Bounds are clamped to what a window can have, so stored or hostile
    // values never overflow Qt's rectangle arithmetic.
    void SetLeft(int Value);
    int Top() const { return y(); }
    void SetTop(int Value);
    int Width() const { return width(); }
    void SetWidth(int Value);
    int Height() const { return height(); }
    void SetHeight(int Value);
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
    QWidget* ActiveControl() const;
    void SetActiveControl(QWidget* Value);
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Value) { setWindowTitle(Value); }

    // The bounds of the window in its normal state, also while it is
    // maximised or minimised (the window placement's normal rectangle).
    QRect NormalBounds() const;
    void SetNormalBounds(const QRect& Bounds);
    // The same from stored values of any size (clamped before a QRect is made).
    void SetNormalBounds(int Left, int Top, int Width, int Height);
    // Whether the native window exists (the framework's HandleAllocated).
    bool HandleAllocated() const;

    TComponent::TComponentState ComponentState() const { return FComponentState; }
    void SetComponentStateFlag(TComponent::TComponentStateFlag Flag, bool On) { FComponentState.setFlag(Flag, On); }

    // The button that Escape clicks (the framework's cancel button); none
    // unless set.
    void SetCancelButton(QAbstractButton* Button) { FCancelButton = Button; }

    // Asks OnCloseQuery; true when the form may close.
    virtual bool CloseQuery();
    // Fires OnDestroy once and frees the non-visual components the form owns.
    void Destroying();

    TNotifyEvent OnShow;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

protected:
    virtual void DoShow();
    virtual void DoClose(TCloseAction& Action);
    virtual void DoDestroy();
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QPointer<QAbstractButton> FCancelButton;
    TPosition FPosition = poDesigned;
    int FPixelsPerInch = 96;
    QRect FPendingNormal;
    bool FDestroyed = false;
    TComponent::TComponentState FComponentState;
};

class TTabSheet;

class TPageControl : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(int TabIndex READ TabIndex WRITE SetTabIndex)
    Q_PROPERTY(int PageCount READ PageCount)

public:
    explicit TPageControl(QWidget* Parent = nullptr);
    int PageCount() const { return count(); }
    TTabSheet* Pages(int Index) const;
    int TabIndex() const { return currentIndex(); }
    void SetTabIndex(int Value) { setCurrentIndex(Value); }
};

// A page of a TPageControl; creating it with the page control as parent adds
// it as the last page.
class TTabSheet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TTabSheet(TPageControl* PageControl = nullptr, const QString& Caption = {});
    TPageControl* PageControl() const { return FPageControl; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);

private:
    TPageControl* FPageControl;
    QString FCaption;
};

class TGroupBox : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TGroupBox(QWidget* Parent = nullptr, const QString& Caption = {});
    QString Caption() const { return title(); }
    void SetCaption(const QString& Value) { setTitle(Value); }
};

class TCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TCheckBox(QWidget* Parent = nullptr, const QString& Caption = {});
    bool Checked() const { return isChecked(); }
    void SetChecked(bool Value) { setChecked(Value); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& Value) { setText(Value); }
};

class TComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

public:
    explicit TComboBox(QWidget* Parent = nullptr);
    int ItemIndex() const { return currentIndex(); }
    // An index outside the items selects nothing, as the framework's combo does.
    void SetItemIndex(int Value);
};

class TEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    explicit TEdit(QWidget* Parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& Value) { setText(Value); }
};

// The spin edit: MinValue and MaxValue both 0 mean no limits.
class TCSpinEdit : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)

public:
    explicit TCSpinEdit(QWidget* Parent = nullptr);
    int Value() const { return value(); }
    void SetValue(int Value) { setValue(Value); }
    int MinValue() const { return FMinValue; }
    void SetMinValue(int Value);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int Value);

private:
    void ApplyRange();
    int FMinValue = 0;
    int FMaxValue = 0;
};

// The framework's shortcut encoding: a virtual-key code plus these flags.
enum : uint16_t { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0 };
using TShortCut = uint16_t;

// Windows virtual-key code of a Qt key event's key ('1' 0x31, 'A' 0x41, F1
// 0x70, ...), 0 when the key has none. Keypad keys give the numeric-pad codes.
int QtKeyToVirtualKey(int QtKey, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
// The Qt key of a virtual-key code, 0 when there is none.
int VirtualKeyToQtKey(int VirtualKey);
// "Ctrl+Alt+4" and the like, empty for no key.
std::string ShortCutToText(TShortCut ShortCut);

class THotKey : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int HotKey READ HotKey WRITE SetHotKey)
    Q_PROPERTY(THKModifiers Modifiers READ Modifiers WRITE SetModifiers)

public:
    enum THKModifier { hkShift = 0x1, hkCtrl = 0x2, hkAlt = 0x4, hkExt = 0x8 };
    Q_DECLARE_FLAGS(THKModifiers, THKModifier)
    Q_FLAG(THKModifiers)

    explicit THotKey(QWidget* Parent = nullptr);
    ~THotKey() override;

    // Virtual-key code plus the modifier flags of Modifiers.
    int HotKey() const;
    // Also sets Modifiers from the shortcut's flags (hkExt is kept).
    void SetHotKey(int Value);
    THKModifiers Modifiers() const { return FModifiers; }
    void SetModifiers(THKModifiers Value);
    int Key() const { return FKey; }

    std::function<void(TObject*)> OnChange;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    // While the box has the focus the program's hot keys are suspended, so
    // that a combination the program holds can be typed into it.
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void UpdateText(Qt::KeyboardModifiers Pending = Qt::NoModifier);
    void SetHoldsHotKeys(bool Value);
    bool FHoldsHotKeys = false;
    int FKey = 0;
    THKModifiers FModifiers;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(THotKey::THKModifiers)
