// The Pro controls: labels that rotate, shadow and align their text
// vertically, a clock label, a label with an edit, buttons whose kind sets
// caption, modal result and roles, a repeating speed button, a list box with
// an automatic horizontal range, a combo box, a bevelled panel and frame, a
// mouse region and a tiling picture control.
#pragma once

#include <QEnterEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/DateTime.h"
#include "platform/gui/Colors.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "pro/ProConst.h"

class QTimer;
class TPicture;

namespace ProCtrlsTypes {
Q_NAMESPACE

enum TDirection { drNone, drUp, drDown, drLeft, drRight, drUpLeft, drUpRight, drDownLeft, drDownRight };
Q_ENUM_NS(TDirection)
enum TVerticalAlignment { vaTop, vaCenter, vaBottom };
Q_ENUM_NS(TVerticalAlignment)
enum TShadowStyle {
    ssNone, ssCustom, ssRaised, ssRaisedColor, ssRaisedShadow, ssRaisedThickShadow, ssRecessed, ssRecessedColor,
    ssRecessedShadow, ssShadow, ssThickShadow,
};
Q_ENUM_NS(TShadowStyle)
enum TProLabelPosition { lpLeft, lpTop };
Q_ENUM_NS(TProLabelPosition)
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)
enum TTextLayout { tlTop, tlCenter, tlBottom };
Q_ENUM_NS(TTextLayout)
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
Q_ENUM_NS(TBevelCut)
enum TBorderStyle { bsNone, bsSingle };
Q_ENUM_NS(TBorderStyle)
enum TSide { sdLeft = 1, sdTop = 2, sdRight = 4, sdBottom = 8 };
Q_DECLARE_FLAGS(TSides, TSide)
Q_FLAG_NS(TSides)

}  // namespace ProCtrlsTypes

Q_DECLARE_OPERATORS_FOR_FLAGS(ProCtrlsTypes::TSides)

using namespace ProCtrlsTypes;

inline constexpr TSides AllSides = TSides(sdLeft | sdTop | sdRight | sdBottom);
// 16-bit ranges 0 to 1280.
inline constexpr int MaxShadowDepth = 1280;

using TNotifyEvent = std::function<void(QObject* Sender)>;

// A control that reports the mouse entering and leaving it while enabled.
template <class TBase>
class TMouseNotify : public TBase {
public:
    using TBase::TBase;

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    virtual void MouseEnter()
    {
        if (OnMouseEnter)
            OnMouseEnter(this);
    }
    virtual void MouseLeave()
    {
        if (OnMouseLeave)
            OnMouseLeave(this);
    }
    void enterEvent(QEnterEvent* Event) override
    {
        TBase::enterEvent(Event);
        if (this->isEnabled())
            MouseEnter();
    }
    void leaveEvent(QEvent* Event) override
    {
        TBase::leaveEvent(Event);
        if (this->isEnabled())
            MouseLeave();
    }
};

// The unit step of a direction.
TPoint DirectionStep(TDirection Direction);

// Where rotated text goes: the box it needs and the text origin inside it.
struct TRotatedText {
    int32_t Width, Height;
    int32_t OriginX, OriginY;
};
// The box of a W x H text turned by Angle degrees (0 to 359), before it is
// cut to the control, with the origin the text is drawn from.
TRotatedText RotatedTextBox(int32_t Angle, int32_t W, int32_t H);

// Lines along the chosen sides of R, Width times, top and left in TopColor,
// right and bottom in BottomColor; R shrinks by one on each chosen side per
// line. A width of 0 or less draws nothing.
void Frame3DSides(TCanvas* Canvas, TRect& R, TSides Sides, TColor TopColor, TColor BottomColor, int32_t Width);

// The application's help for a help context; the program has no context
// help, so nothing happens unless a handler is set.
extern std::function<void(int HelpContext)> ApplicationHelpContext;

class TProCustomLabel : public TMouseNotify<QWidget> {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE SetShowAccelChar)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int Angle READ Angle WRITE SetAngle)
    Q_PROPERTY(int OffsetX READ OffsetX WRITE SetOffsetX)
    Q_PROPERTY(int OffsetY READ OffsetY WRITE SetOffsetY)
    Q_PROPERTY(TDirection HighlightDirection READ HighlightDirection WRITE SetHighlightDirection)
    Q_PROPERTY(int HighlightDepth READ HighlightDepth WRITE SetHighlightDepth)
    Q_PROPERTY(TColor HighlightColor READ HighlightColor WRITE SetHighlightColor)
    Q_PROPERTY(TDirection ShadowDirection READ ShadowDirection WRITE SetShadowDirection)
    Q_PROPERTY(int ShadowDepth READ ShadowDepth WRITE SetShadowDepth)
    Q_PROPERTY(int ShadowSize READ ShadowSize WRITE SetShadowSize)
    Q_PROPERTY(TColor ShadowColor READ ShadowColor WRITE SetShadowColor)
    Q_PROPERTY(TShadowStyle ShadowStyle READ ShadowStyle WRITE SetShadowStyle)
    Q_PROPERTY(TVerticalAlignment VerticalAlignment READ VerticalAlignment WRITE SetVerticalAlignment)
    Q_PROPERTY(TTextLayout Layout READ Layout WRITE SetLayout STORED false)

public:
    explicit TProCustomLabel(QWidget* Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // The font's colour (the framework keeps it in the font).
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    // The control that the caption's accelerator focuses.
    QWidget* FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget* Value);

    int Angle() const { return FAngle; }
    void SetAngle(int Value);
    int OffsetX() const { return FOffsetX; }
    void SetOffsetX(int Value);
    int OffsetY() const { return FOffsetY; }
    void SetOffsetY(int Value);
    TDirection HighlightDirection() const { return FHighlightDirection; }
    void SetHighlightDirection(TDirection Value);
    int HighlightDepth() const { return FHighlightDepth; }
    void SetHighlightDepth(int Value);
    TColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(TColor Value);
    TDirection ShadowDirection() const { return FShadowDirection; }
    void SetShadowDirection(TDirection Value);
    int ShadowDepth() const { return FShadowDepth; }
    void SetShadowDepth(int Value);
    int ShadowSize() const { return FShadowSize; }
    void SetShadowSize(int Value);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor Value);
    TShadowStyle ShadowStyle() const { return FShadowStyle; }
    void SetShadowStyle(TShadowStyle Value);
    TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(TVerticalAlignment Value);
    TTextLayout Layout() const { return static_cast<TTextLayout>(FVerticalAlignment); }
    void SetLayout(TTextLayout Value) { SetVerticalAlignment(static_cast<TVerticalAlignment>(Value)); }

    // Where the text is drawn in the client rectangle R at angle 0 (steps 4
    // and 5 of painting): R moved for the vertical alignment and the offsets.
    QRect TextRect(const QRect& R) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;
    int TextFlags() const;
    void AdjustBounds();

private:
    void Changed();
    // A highlight or shadow setting made by hand leaves the preset.
    void CustomChanged();
    void DrawText(class QPainter& P, const QRect& R, TColor Color) const;

    QString FCaption;
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = true;
    bool FWordWrap = false;
    bool FTransparent = false;
    bool FShowAccelChar = true;
    TColor FColor = clBtnFace;
    TColor FFontColor = clWindowText;
    QPointer<QWidget> FFocusControl;
    int FAngle = 0;
    int FOffsetX = 0;
    int FOffsetY = 0;
    TDirection FHighlightDirection = drNone;
    int FHighlightDepth = 0;
    TColor FHighlightColor = clBtnHighlight;
    TShadowStyle FShadowStyle = ssNone;
    TDirection FShadowDirection = drNone;
    int FShadowDepth = 0;
    int FShadowSize = 0;
    TColor FShadowColor = clBtnShadow;
    TVerticalAlignment FVerticalAlignment = vaTop;
    double FCos = 1;
    double FSin = 0;
    bool FApplyingPreset = false;
    int FShortcutId = 0;
};

class TProLabel : public TProCustomLabel {
    Q_OBJECT

public:
    using TProCustomLabel::TProCustomLabel;
};

class TProClockLabel : public TProLabel {
    Q_OBJECT
    Q_PROPERTY(QString Format READ Format WRITE SetFormat)
    Q_PROPERTY(unsigned Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    // Clock gives the current date and time (Now unless replaced).
    explicit TProClockLabel(QWidget* Parent = nullptr, std::function<TDateTime()> Clock = Now);
    ~TProClockLabel() override;

    QString Format() const { return FFormat; }
    void SetFormat(const QString& Value);
    unsigned Interval() const;
    void SetInterval(unsigned Value);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool Value);
    QTimer* Timer() const { return FTimer; }
    // The timer's tick: the caption takes the current time, then OnTimer.
    void TimerTick();

    TNotifyEvent OnTimer;

private:
    void UpdateCaption();
    std::function<TDateTime()> FClock;
    QString FFormat = "c";
    QTimer* FTimer;
};

// The date and time as a format gives them; "c" is the locale's short date
// and the long time.
QString ProFormatDateTime(const QString& Format, TDateTime Value);

class TProLabelEdit : public TMouseNotify<QWidget> {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(int Gap READ Gap WRITE SetGap)
    Q_PROPERTY(int LabelWidth READ LabelWidth WRITE SetLabelWidth)
    Q_PROPERTY(int LabelHeight READ LabelHeight WRITE SetLabelHeight)
    Q_PROPERTY(TAlignment LabelAlignment READ LabelAlignment WRITE SetLabelAlignment)
    Q_PROPERTY(TTextLayout LabelLayout READ LabelLayout WRITE SetLabelLayout)
    Q_PROPERTY(bool LabelWordWrap READ LabelWordWrap WRITE SetLabelWordWrap)
    Q_PROPERTY(TShadowStyle LabelShadowStyle READ LabelShadowStyle WRITE SetLabelShadowStyle)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TColor LabelColor READ LabelColor WRITE SetLabelColor)
    Q_PROPERTY(TColor LabelHighlightColor READ LabelHighlightColor WRITE SetLabelHighlightColor)
    Q_PROPERTY(int LabelHighlightDepth READ LabelHighlightDepth WRITE SetLabelHighlightDepth)
    Q_PROPERTY(TDirection LabelHighlightDirection READ LabelHighlightDirection WRITE SetLabelHighlightDirection)
    Q_PROPERTY(int LabelOffsetX READ LabelOffsetX WRITE SetLabelOffsetX)
    Q_PROPERTY(int LabelOffsetY READ LabelOffsetY WRITE SetLabelOffsetY)
    Q_PROPERTY(TColor LabelShadowColor READ LabelShadowColor WRITE SetLabelShadowColor)
    Q_PROPERTY(int LabelShadowDepth READ LabelShadowDepth WRITE SetLabelShadowDepth)
    Q_PROPERTY(TDirection LabelShadowDirection READ LabelShadowDirection WRITE SetLabelShadowDirection)
    Q_PROPERTY(int LabelShadowSize READ LabelShadowSize WRITE SetLabelShadowSize)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE SetPasswordChar)

public:
    explicit TProLabelEdit(QWidget* Parent = nullptr);

    TProLabel* Label() const { return FLabel; }
    TEdit* Edit() const { return FEdit; }

    QString Caption() const { return FLabel->Caption(); }
    void SetCaption(const QString& Value) { FLabel->SetCaption(Value); }
    QString Text() const { return FEdit->text(); }
    void SetText(const QString& Value) { FEdit->setText(Value); }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    int Gap() const { return FGap; }
    void SetGap(int Value);
    int LabelWidth() const;
    void SetLabelWidth(int Value);
    int LabelHeight() const;
    void SetLabelHeight(int Value);
    TProLabelPosition LabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TProLabelPosition Value);
    TAlignment LabelAlignment() const { return FLabel->Alignment(); }
    void SetLabelAlignment(TAlignment Value) { FLabel->SetAlignment(Value); }
    TTextLayout LabelLayout() const { return FLabel->Layout(); }
    void SetLabelLayout(TTextLayout Value) { FLabel->SetLayout(Value); }
    bool LabelWordWrap() const { return FLabel->WordWrap(); }
    void SetLabelWordWrap(bool Value) { FLabel->SetWordWrap(Value); }
    TShadowStyle LabelShadowStyle() const { return FLabel->ShadowStyle(); }
    void SetLabelShadowStyle(TShadowStyle Value) { FLabel->SetShadowStyle(Value); }
// The label's own properties under the prefix "Label".
#define PRO_LABEL_PROPERTY(Type, Name)                          \
    Type Label##Name() const { return FLabel->Name(); }         \
    void SetLabel##Name(Type Value) { FLabel->Set##Name(Value); }
    PRO_LABEL_PROPERTY(TColor, HighlightColor)
    PRO_LABEL_PROPERTY(int, HighlightDepth)
    PRO_LABEL_PROPERTY(TDirection, HighlightDirection)
    PRO_LABEL_PROPERTY(int, OffsetX)
    PRO_LABEL_PROPERTY(int, OffsetY)
    PRO_LABEL_PROPERTY(TColor, ShadowColor)
    PRO_LABEL_PROPERTY(int, ShadowDepth)
    PRO_LABEL_PROPERTY(TDirection, ShadowDirection)
    PRO_LABEL_PROPERTY(int, ShadowSize)
#undef PRO_LABEL_PROPERTY
    // The edit's colour, and the control's own, which the label shows.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor LabelColor() const { return FLabel->Color(); }
    void SetLabelColor(TColor Value) { FLabel->SetColor(Value); }
    // A character shows every typed one; empty shows the text.
    QString PasswordChar() const { return FEdit->echoMode() == QLineEdit::Password ? "*" : QString(); }
    void SetPasswordChar(const QString& Value)
    {
        FEdit->setEchoMode(Value.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
    }
    int MaxLength() const { return FEdit->maxLength() == 32767 ? 0 : FEdit->maxLength(); }
    void SetMaxLength(int Value) { FEdit->setMaxLength(Value > 0 ? Value : 32767); }
    bool ReadOnly() const { return FEdit->isReadOnly(); }
    void SetReadOnly(bool Value) { FEdit->setReadOnly(Value); }

    // The bounds; with AutoSize the height is the edit's.
    void SetBounds(int Left, int Top, int Width, int Height);

    // The edit's change of text.
    TNotifyEvent OnChange;

protected:
    void changeEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Arrange();
    TProLabel* FLabel;
    TEdit* FEdit;
    bool FAutoSize = true;
    int FGap = 0;
    TProLabelPosition FLabelPosition = lpLeft;
    TColor FColor = clWindow;
    int FLabelWidth = 100;
    int FLabelHeight = 21;
};

class TProButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(TProButtonKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)

public:
    explicit TProButton(QWidget* Parent = nullptr);

    // Turns into pbkCustom once Default, Cancel or ModalResult no longer
    // match what the kind set.
    TProButtonKind Kind() const;
    void SetKind(TProButtonKind Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    QString Caption() const { return text(); }
    void SetCaption(const QString& Value) { setText(Value); }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int Value) { FHelpContext = Value; }

    // Which of the properties a stored form keeps.
    bool IsKindStored() const { return Kind() != pbkCustom; }
    bool IsCustom() const { return Kind() == pbkCustom; }
    bool IsCaptionStored() const;

    // The framework's click: the modal result goes to the form (whose
    // ModalResult property takes it), then OnClick.
    virtual void Click();

    TNotifyEvent OnClick;

private:
    mutable TProButtonKind FKind = pbkCustom;
    bool FDefault = false;
    bool FCancel = false;
    int FModalResult = 0;
    int FHelpContext = 0;
};

class TProSpeedButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(bool RepeatEnabled READ RepeatEnabled WRITE SetRepeatEnabled)
    Q_PROPERTY(unsigned RepeatInitInterval READ RepeatInitInterval WRITE SetRepeatInitInterval)
    Q_PROPERTY(unsigned RepeatInterval READ RepeatInterval WRITE SetRepeatInterval)

public:
    explicit TProSpeedButton(QWidget* Parent = nullptr);
    ~TProSpeedButton() override;

    bool RepeatEnabled() const { return FRepeatEnabled; }
    void SetRepeatEnabled(bool Value);
    unsigned RepeatInitInterval() const { return FRepeatInitInterval; }
    void SetRepeatInitInterval(unsigned Value) { FRepeatInitInterval = Value; }
    unsigned RepeatInterval() const { return FRepeatInterval; }
    void SetRepeatInterval(unsigned Value) { FRepeatInterval = Value; }

    // The repeat timer, none before the first press.
    QTimer* RepeatTimer() const { return FRepeatTimer; }
    // One tick of the repeat timer.
    void TimerExpired();
    virtual void Click();

    TNotifyEvent OnClick;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool FRepeatEnabled = false;
    unsigned FRepeatInitInterval = 400;
    unsigned FRepeatInterval = 100;
    QTimer* FRepeatTimer = nullptr;
};

class TProCustomListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(bool AutoHorzScroll READ AutoHorzScroll WRITE SetAutoHorzScroll)
    Q_PROPERTY(unsigned HorzScrollExtent READ HorzScrollExtent WRITE SetHorzScrollExtent)

public:
    explicit TProCustomListBox(QWidget* Parent = nullptr);
    ~TProCustomListBox() override;

    bool AutoHorzScroll() const { return FAutoHorzScroll; }
    void SetAutoHorzScroll(bool Value);
    unsigned HorzScrollExtent() const { return FHorzScrollExtent; }
    void SetHorzScrollExtent(unsigned Value);
    // The horizontal range last given to the list, in pixels.
    int HorizontalExtent() const { return FHorizontalExtent; }
    // The width an item counts with: its text and one "I".
    int ItemWidth(const QString& Text) const;
    void RecalcHorzExtent();

protected:
    void changeEvent(QEvent* Event) override;
    void updateGeometries() override;

private:
    void SetExtent();
    bool FAutoHorzScroll = true;
    unsigned FHorzScrollExtent = 0;
    uint16_t FMaxWidth = 0;
    int FHorizontalExtent = 0;
    bool FRemovingWidest = false;
};

class TProListBox : public TProCustomListBox {
    Q_OBJECT

public:
    using TProCustomListBox::TProCustomListBox;
};

class TProComboBox : public TComboBox {
    Q_OBJECT

public:
    using TComboBox::TComboBox;
};

// The bevel, border and bevel drawing of panels and frames.
struct TBevelSettings {
    TBevelCut Inner = bvNone;
    TBevelCut Outer = bvRaised;
    int32_t BevelWidth = 1;
    int32_t BorderWidth = 0;
    TColor BorderColor = clBtnFace;
    TSides Sides = AllSides;
    bool Ctl3D = false;
};
// Draws outer bevel, border and inner bevel on R, which is left as the
// rectangle inside them.
void PaintBevels(TCanvas* Canvas, TRect& R, const TBevelSettings& Bevels);

class TProCustomPanel : public TMouseNotify<QWidget> {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool BevelCtl3D READ BevelCtl3D WRITE SetBevelCtl3D)
    Q_PROPERTY(TSides BevelSides READ BevelSides WRITE SetBevelSides)
    Q_PROPERTY(TColor BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(TVerticalAlignment VerticalAlignment READ VerticalAlignment WRITE SetVerticalAlignment)

public:
    explicit TProCustomPanel(QWidget* Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TBevelCut BevelInner() const { return FBevels.Inner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevels.Outer; }
    void SetBevelOuter(TBevelCut Value);
    int BevelWidth() const { return FBevels.BevelWidth; }
    void SetBevelWidth(int Value);
    int BorderWidth() const { return FBevels.BorderWidth; }
    void SetBorderWidth(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool BevelCtl3D() const { return FBevels.Ctl3D; }
    void SetBevelCtl3D(bool Value);
    TSides BevelSides() const { return FBevels.Sides; }
    void SetBevelSides(TSides Value);
    TColor BorderColor() const { return FBevels.BorderColor; }
    void SetBorderColor(TColor Value);
    TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(TVerticalAlignment Value);

    // Bevels, border and background painted into a bitmap of the panel's size.
    void PaintFrame(TBitmap& Target) const;
    // The client area that aligned children fill: inside bevels and border.
    QRect AlignRect() const;
    // Children added here fill AlignRect.
    void AddAligned(QWidget* Child);
    void AlignControls();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Changed();
    QString FCaption;
    TAlignment FAlignment = taCenter;
    TColor FColor = clBtnFace;
    TBevelSettings FBevels;
    TVerticalAlignment FVerticalAlignment = vaCenter;
    std::vector<QPointer<QWidget>> FAligned;
};

class TProPanel : public TProCustomPanel {
    Q_OBJECT

public:
    using TProCustomPanel::TProCustomPanel;
};

class TProBorder : public TMouseNotify<QWidget> {
    Q_OBJECT
    Q_PROPERTY(bool BevelCtl3D READ BevelCtl3D WRITE SetBevelCtl3D)
    Q_PROPERTY(TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(TSides BevelSides READ BevelSides WRITE SetBevelSides)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(TColor BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)

public:
    explicit TProBorder(QWidget* Parent = nullptr);

    bool BevelCtl3D() const { return FBevels.Ctl3D; }
    void SetBevelCtl3D(bool Value);
    TBevelCut BevelInner() const { return FBevels.Inner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevels.Outer; }
    void SetBevelOuter(TBevelCut Value);
    TSides BevelSides() const { return FBevels.Sides; }
    void SetBevelSides(TSides Value);
    int BevelWidth() const { return FBevels.BevelWidth; }
    // Ignored while BevelCtl3D is on.
    void SetBevelWidth(int Value);
    TColor BorderColor() const { return FBevels.BorderColor; }
    void SetBorderColor(TColor Value);
    int BorderWidth() const { return FBevels.BorderWidth; }
    void SetBorderWidth(int Value);

    // The frame drawn over whatever Target holds.
    void PaintFrame(TBitmap& Target) const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    template <class T>
    void Set(T& Field, T Value);
    TBevelSettings FBevels;
};

// An invisible area that reports the mouse entering and leaving it.
class TProMouseRegion : public TMouseNotify<QWidget> {
    Q_OBJECT

public:
    explicit TProMouseRegion(QWidget* Parent = nullptr);

protected:
};

// Dest becomes a copy of Source (a graphic other than a bitmap as a bitmap
// of its size; nullptr or an empty picture empties Dest).
void AssignPicture(TPicture& Dest, TPicture* Source);

enum TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(QObject* Sender, TProgressStage Stage, uint8_t PercentDone,
                                          bool RedrawNow, const TRect& R, const std::string& Msg)>;

class TProImage : public TMouseNotify<QWidget> {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool Tiled READ Tiled WRITE SetTiled)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool IncrementalDisplay READ IncrementalDisplay WRITE SetIncrementalDisplay)

public:
    explicit TProImage(QWidget* Parent = nullptr);
    ~TProImage() override;

    TPicture* Picture() const { return FPicture.get(); }
    // Copies the picture (a graphic other than a bitmap as a bitmap of its size).
    void SetPicture(TPicture* Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool Tiled() const { return FTiled; }
    void SetTiled(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool IncrementalDisplay() const { return FIncrementalDisplay; }
    void SetIncrementalDisplay(bool Value) { FIncrementalDisplay = Value; }

    // The canvas of the picture's bitmap; an empty picture first gets a
    // bitmap of the control's size. Raises EInvalidOperation for a picture
    // of another kind.
    TCanvas* GetCanvas();
    // Where the picture is drawn when it is not tiled.
    TRect DestRect() const;
    // The picture drawn as the control shows it.
    void PaintTo(TCanvas* Canvas);
    // The picture's progress while it loads.
    void Progress(TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R, const std::string& Msg);
    // Whether the control hides everything behind it.
    bool Opaque() const { return FOpaque; }

    TProgressEvent OnProgress;
protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void PictureChanged();
    std::unique_ptr<TPicture> FPicture;
    bool FAutoSize = false;
    bool FStretch = false;
    bool FCenter = false;
    bool FTiled = false;
    bool FTransparent = false;
    bool FIncrementalDisplay = false;
    bool FDrawing = false;
    bool FOpaque = false;
};
