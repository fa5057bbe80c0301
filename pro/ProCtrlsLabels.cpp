// The Pro labels, the clock label and the label with an edit.
#include <QApplication>
#include <QDate>
#include <QEnterEvent>
#include <QLocale>
#include <QPainter>
#include <QShortcutEvent>
#include <QTimer>

#include <cmath>

#include "platform/base/Numbers.h"
#include "platform/gui/GraphicsQt.h"
#include "pro/ProCtrls.h"

// Draws text labels with alignment, word wrap, rotation, offsets, an accelerator and a layered
// shadow and highlight. It also provides a label that shows the time and a composite of a label
// beside an edit. Setters that can change the text's size go through Changed, which auto-sizes and
// repaints. Shadow and highlight setters go through CustomChanged, which marks the style custom
// unless a preset is being applied. Painting lays out one rectangle, through TextRect or the box
// from RotatedTextBox, and then draws the caption several times, moved by DirectionStep's
// one-pixel steps for each shadow copy and the highlight.
TPoint DirectionStep(TDirection Direction)
{
    static constexpr TPoint Steps[] = {{0, 0},  {0, -1}, {0, 1},  {-1, 0}, {1, 0},
                                       {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    return Steps[Direction];
}

// Returns the box that holds a W-by-H text turned Angle degrees counter-clockwise (Angle 0 to
// 359), and where inside it the text's top-left corner lands. a,b and p,q are the turned width and
// height vectors, and each quadrant adds them with its own signs so both sizes come out positive.
// For example, at Angle 90, a=0, b=W, p=0 and q=H, which gives a box H wide and W high with the
// corner at (0, W), the bottom-left, from which the text runs upward.
TRotatedText RotatedTextBox(int32_t Angle, int32_t W, int32_t H)
{
    const double rad = Angle * M_PI / 180, c = std::cos(rad), s = std::sin(rad);
    const auto round = [](double V) { return static_cast<int32_t>(std::nearbyint(V)); };
    const int32_t a = round(W * c), b = round(W * s), p = round(H * c), q = round(H * s);
    TRotatedText t{};
    if (Angle < 90) {
        t.Width = a + q;
        t.Height = b + p;
        t.OriginY = b;
    } else if (Angle < 180) {
        t.Width = q - a;
        t.Height = b - p;
        t.OriginX = -a;
        t.OriginY = t.Height;
    } else if (Angle < 270) {
        t.Width = -a - q;
        t.Height = -b - p;
        t.OriginX = t.Width;
        t.OriginY = -p;
    } else {
        t.Width = a - q;
        t.Height = p - b;
        t.OriginX = -q;
    }
    return t;
}

TProCustomLabel::TProCustomLabel(QWidget* Parent) : TMouseNotify<QWidget>(Parent)
{
    resize(65, 17);
}

void TProCustomLabel::Changed()
{
    // Used for changes that can alter the text's size: auto-size first, then repaint.
    AdjustBounds();
    update();
}

void TProCustomLabel::SetCaption(const QString& Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    // Re-grabs the accelerator, because the shortcut key comes from the caption's & character.
    SetFocusControl(FFocusControl);
    Changed();
}

void TProCustomLabel::SetAlignment(TAlignment Value)
{
    if (Value != FAlignment) {
        FAlignment = Value;
        update();
    }
}

void TProCustomLabel::SetAutoSize(bool Value)
{
    if (Value != FAutoSize) {
        FAutoSize = Value;
        Changed();
    }
}

void TProCustomLabel::SetWordWrap(bool Value)
{
    if (Value != FWordWrap) {
        FWordWrap = Value;
        Changed();
    }
}

void TProCustomLabel::SetTransparent(bool Value)
{
    if (Value != FTransparent) {
        FTransparent = Value;
        update();
    }
}

void TProCustomLabel::SetShowAccelChar(bool Value)
{
    if (Value != FShowAccelChar) {
        FShowAccelChar = Value;
        SetFocusControl(FFocusControl);
        Changed();
    }
}

void TProCustomLabel::SetColor(TColor Value)
{
    if (Value != FColor) {
        FColor = Value;
        update();
    }
}

void TProCustomLabel::SetFontColor(TColor Value)
{
    if (Value != FFontColor) {
        FFontColor = Value;
        update();
    }
}

void TProCustomLabel::SetFocusControl(QWidget* Value)
{
    // The accelerator of the caption moves the focus to the control.
    FFocusControl = Value;
    // Any earlier grab is released first, so a label holds at most one shortcut. No focus control,
    // accelerators off, or a caption without an accelerator all leave the id at 0.
    if (FShortcutId)
        releaseShortcut(FShortcutId);
    FShortcutId = 0;
    if (Value && FShowAccelChar) {
        const QKeySequence key = QKeySequence::mnemonic(FCaption);
        if (!key.isEmpty())
            FShortcutId = grabShortcut(key, Qt::WindowShortcut);
    }
}

bool TProCustomLabel::event(QEvent* Event)
{
    if (Event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(Event)->shortcutId() == FShortcutId) {
        // The matching shortcut is consumed even when the control is disabled and so gets no
        // focus.
        if (FFocusControl && FFocusControl->isEnabled())
            FFocusControl->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QWidget::event(Event);
}

void TProCustomLabel::SetAngle(int Value)
{
    // Brought into 0..359: -90 becomes 270 and 450 becomes 90.
    Value %= 360;
    if (Value < 0)
        Value += 360;
    if (Value == FAngle)
        return;
    FAngle = Value;
    FCos = std::cos(Value * M_PI / 180);
    FSin = std::sin(Value * M_PI / 180);
    // Auto-sizing measures unrotated text only, so any turn switches it off.
    if (Value != 0)
        FAutoSize = false;
    update();
}

void TProCustomLabel::SetOffsetX(int Value)
{
    if (Value == FOffsetX)
        return;
    FOffsetX = Value;
    // Only a move to the right or down can push the text out of an
    // automatic size.
    if (Value > 0)
        FAutoSize = false;
    update();
}

void TProCustomLabel::SetOffsetY(int Value)
{
    if (Value == FOffsetY)
        return;
    FOffsetY = Value;
    if (Value > 0)
        FAutoSize = false;
    update();
}

void TProCustomLabel::CustomChanged()
{
    // A direct change of shadow or highlight turns the style into ssCustom. The flag stops
    // SetShadowStyle's own setter calls from doing so.
    if (!FApplyingPreset)
        FShadowStyle = ssCustom;
    update();
}

#define PRO_LABEL_SETTER(Name, Type, Field)        \
    void TProCustomLabel::Set##Name(Type Value)    \
    {                                              \
        if (Value != Field) {                      \
            Field = Value;                         \
            CustomChanged();                       \
        }                                          \
    }
PRO_LABEL_SETTER(HighlightDirection, TDirection, FHighlightDirection)
PRO_LABEL_SETTER(HighlightDepth, int, FHighlightDepth)
PRO_LABEL_SETTER(HighlightColor, TColor, FHighlightColor)
PRO_LABEL_SETTER(ShadowDirection, TDirection, FShadowDirection)
PRO_LABEL_SETTER(ShadowColor, TColor, FShadowColor)
#undef PRO_LABEL_SETTER

void TProCustomLabel::SetShadowDepth(int Value)
{
    // Depth, like size below, is clamped to 0..MaxShadowDepth.
    Value = std::clamp(Value, 0, MaxShadowDepth);
    if (Value != FShadowDepth) {
        FShadowDepth = Value;
        CustomChanged();
    }
}

void TProCustomLabel::SetShadowSize(int Value)
{
    Value = std::clamp(Value, 0, MaxShadowDepth);
    if (Value != FShadowSize) {
        FShadowSize = Value;
        CustomChanged();
    }
}

void TProCustomLabel::SetShadowStyle(TShadowStyle Value)
{
    if (Value == FShadowStyle)
        return;
    FShadowStyle = Value;
    // ssCustom keeps whatever settings the label already has.
    if (Value == ssCustom)
        return;
    struct TPreset {
        TDirection HighlightDirection;
        int HighlightDepth;
        TDirection ShadowDirection;
        int ShadowDepth, ShadowSize;
        bool FaceColor;
    };
    // Indexed by the TShadowStyle value, so the rows must keep the order of that enum, as their
    // comments mark.
    static constexpr TPreset Presets[] = {
        {drNone, 0, drNone, 0, 0, false},             // ssNone
        {drNone, 0, drNone, 0, 0, false},             // ssCustom (not applied)
        {drUpLeft, 1, drNone, 0, 0, false},           // ssRaised
        {drUpLeft, 1, drDownRight, 1, 1, true},       // ssRaisedColor
        {drUpLeft, 1, drDownRight, 1, 1, false},      // ssRaisedShadow
        {drUpLeft, 1, drDownRight, 1, 4, false},      // ssRaisedThickShadow
        {drDownRight, 1, drNone, 0, 0, false},        // ssRecessed
        {drDownRight, 1, drUpLeft, 1, 1, true},       // ssRecessedColor
        {drDownRight, 1, drUpLeft, 1, 1, false},      // ssRecessedShadow
        {drNone, 0, drDownRight, 2, 1, false},        // ssShadow
        {drNone, 0, drDownRight, 1, 4, false},        // ssThickShadow
    };
    const TPreset& p = Presets[Value];
    FApplyingPreset = true;
    SetHighlightDirection(p.HighlightDirection);
    SetHighlightDepth(p.HighlightDepth);
    SetShadowDirection(p.ShadowDirection);
    SetShadowDepth(p.ShadowDepth);
    SetShadowSize(p.ShadowSize);
    // Every preset also resets both colours. Only the Color presets change the font colour, to the
    // button face.
    SetHighlightColor(clBtnHighlight);
    SetShadowColor(clBtnShadow);
    if (p.FaceColor)
        SetFontColor(clBtnFace);
    FApplyingPreset = false;
    update();
}

void TProCustomLabel::SetVerticalAlignment(TVerticalAlignment Value)
{
    if (Value != FVerticalAlignment) {
        FVerticalAlignment = Value;
        update();
    }
}

int TProCustomLabel::TextFlags() const
{
    // Covers horizontal alignment, wrapping and the accelerator underline only. Vertical placement
    // is done by moving the rectangle in TextRect.
    int flags = Qt::TextExpandTabs;
    flags |= FAlignment == taRightJustify ? Qt::AlignRight : FAlignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    if (FWordWrap)
        flags |= Qt::TextWordWrap;
    if (FShowAccelChar)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

void TProCustomLabel::AdjustBounds()
{
    // Only an unrotated auto-size label is measured.
    if (!FAutoSize || FAngle != 0)
        return;
    const QFontMetrics fm(font());
    // Without wrap, the text is measured in a huge box so it stays on one line and sets the width.
    // With wrap, the width stays and only the height follows. An empty caption is measured as a
    // space, so the label keeps one line's height.
    const int w = FWordWrap ? width() : 1 << 20;
    const QRect r = fm.boundingRect(QRect(0, 0, w, 1 << 20), TextFlags() | Qt::AlignTop, FCaption.isEmpty() ? " " : FCaption);
    resize(FWordWrap ? width() : r.width(), r.height());
}

QRect TProCustomLabel::TextRect(const QRect& R) const
{
    QRect r = R;
    if (FVerticalAlignment != vaTop) {
        const QFontMetrics fm(font());
        const int h = fm.boundingRect(r, TextFlags() | Qt::AlignTop, FCaption).height();
        const int diff = r.height() - h;  // negative for a text taller than the label
        r.setHeight(h);
        // For example, a 17-pixel label with 13-pixel text gives diff 4, so centred text moves
        // down 2 and bottom-aligned text moves down 4. The offsets are added afterwards.
        r.translate(0, FVerticalAlignment == vaCenter ? diff / 2 : diff);
    }
    return r.translated(FOffsetX, FOffsetY);
}

void TProCustomLabel::DrawText(QPainter& P, const QRect& R, TColor Color) const
{
    P.setPen(TColorToQColor(Color));
    if (FAngle != 0) {
        // Qt turns clockwise, the text's escapement counter-clockwise.
        P.save();
        P.translate(R.topLeft());
        P.rotate(-FAngle);
        // Rotated text is drawn as one line from its baseline, ignoring wrap, alignment flags and
        // the accelerator.
        P.drawText(QPointF(0, P.fontMetrics().ascent()), FCaption);
        P.restore();
    } else
        P.drawText(R, TextFlags() | Qt::AlignTop, FCaption);
}

void TProCustomLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    QRect r = rect();
    if (!FTransparent)
        p.fillRect(r, TColorToQColor(FColor));
    if (FAngle != 0) {
        const QFontMetrics fm(font());
        const TRotatedText box = RotatedTextBox(FAngle, fm.horizontalAdvance(FCaption), fm.height());
        // The box is clipped to the label's size before it is aligned inside it.
        const int w = std::min(box.Width, r.right() + 1), h = std::min(box.Height, r.bottom() + 1);
        int x = 0, y = 0;
        if (FAlignment == taCenter)
            x += (r.width() - w) / 2;
        else if (FAlignment == taRightJustify)
            x += r.width() - w;
        if (FVerticalAlignment == vaCenter)
            y += (r.height() - h) / 2;
        else if (FVerticalAlignment == vaBottom)
            y += r.height() - h;
        // The text's top-left corner; the text turns about it.
        r = QRect(x + box.OriginX, y + box.OriginY, fm.horizontalAdvance(FCaption), fm.height());
        r.translate(FOffsetX, FOffsetY);
    } else {
        r = TextRect(r);
    }
    // The text once under the shadows, then the shadows and the highlight,
    // then the text again on top.
    DrawText(p, r, FFontColor);
    if (isEnabled()) {
        if (FShadowStyle != ssNone) {
            const QRect keep = r;
            const TPoint s = DirectionStep(FShadowDirection);
            // The first shadow copy sits FShadowDepth steps away and each further copy one step
            // more. With depth 1, size 4 and down-right, copies land at +1 to +4 pixels on both
            // axes.
            r.translate(s.X * FShadowDepth, s.Y * FShadowDepth);
            for (int i = 0; i < FShadowSize; i++) {
                DrawText(p, r, FShadowColor);
                r.translate(s.X, s.Y);
            }
            r = keep;
            // The highlight is a single copy, FHighlightDepth steps away in its own direction.
            const TPoint h = DirectionStep(FHighlightDirection);
            r.translate(h.X * FHighlightDepth, h.Y * FHighlightDepth);
            DrawText(p, r, FHighlightColor);
            r = keep;
        }
        DrawText(p, r, FFontColor);
    } else {
        // A disabled label ignores the style and colours and draws engraved text: a highlight copy
        // one pixel down-right, under shadow-coloured text.
        DrawText(p, r.translated(1, 1), clBtnHighlight);
        DrawText(p, r, clBtnShadow);
    }
}

void TProCustomLabel::changeEvent(QEvent* Event)
{
    TMouseNotify<QWidget>::changeEvent(Event);
    // A new font can change the text's size.
    if (Event->type() == QEvent::FontChange)
        Changed();
}

QString ProFormatDateTime(const QString& Format, TDateTime Value)
{
    // Every format except "c", in any case, goes to FormatDateTime unchanged.
    if (Format.compare("c", Qt::CaseInsensitive) != 0)
        return QString::fromStdString(FormatDateTime(Format.toStdString(), Value));
    int y, m, d, hh, nn, ss, ms;
    DecodeDate(Value, y, m, d);
    DecodeTime(Value, hh, nn, ss, ms);
    const QLocale locale;
    // The time is left out at exactly midnight, as the framework's "c" does.
    QString text = locale.toString(QDate(y, m, d), QLocale::ShortFormat);
    // Milliseconds are not checked, so 00:00:00.500 still shows the date alone.
    if (hh || nn || ss)
        text += ' ' + QString::fromStdString(FormatDateTime("hh:nn:ss", Value));
    return text;
}

TProClockLabel::TProClockLabel(QWidget* Parent, std::function<TDateTime()> Clock)
    : TProLabel(Parent), FClock(std::move(Clock)), FTimer(new QTimer(this))
{
    // The clock function is called at once, so the caption is filled before the first tick. The
    // timer starts at one second.
    UpdateCaption();
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TProClockLabel::TimerTick);
    FTimer->start();
}

TProClockLabel::~TProClockLabel() = default;

void TProClockLabel::UpdateCaption()
{
    SetCaption(ProFormatDateTime(FFormat, FClock()));
}

void TProClockLabel::TimerTick()
{
    // The caption is refreshed before OnTimer runs, so the handler sees the new time.
    UpdateCaption();
    if (OnTimer)
        OnTimer(this);
}

void TProClockLabel::SetFormat(const QString& Value)
{
    if (Value != FFormat) {
        FFormat = Value;
        UpdateCaption();
    }
}

unsigned TProClockLabel::Interval() const
{
    return static_cast<unsigned>(FTimer->interval());
}

void TProClockLabel::SetInterval(unsigned Value)
{
    if (Value != Interval())
        FTimer->setInterval(static_cast<int>(std::min(Value, 0x7FFFFFFFu)));
}

void TProClockLabel::SetEnabled(bool Value)
{
    // Disabling also stops the timer, so a disabled clock keeps showing its last time.
    if (Value == isEnabled())
        return;
    setEnabled(Value);
    if (Value)
        FTimer->start();
    else
        FTimer->stop();
}

TProLabelEdit::TProLabelEdit(QWidget* Parent)
    : TMouseNotify<QWidget>(Parent), FLabel(new TProLabel(this)), FEdit(new TEdit(this))
{
    FEdit->clear();
    FLabel->SetAutoSize(false);
    FLabel->SetAlignment(taLeftJustify);
    FLabel->SetVerticalAlignment(vaCenter);
    FLabel->SetCaption("LabelEdit:");
    // The label's accelerator moves the focus to the edit. OnChange fires on each text change,
    // whether typed or set in code.
    FLabel->SetFocusControl(FEdit);
    connect(FEdit, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    SetBounds(x(), y(), 250, 21);
}

void TProLabelEdit::SetColor(TColor Value)
{
    FColor = Value;
    QPalette p = FEdit->palette();
    p.setColor(QPalette::Base, TColorToQColor(Value));
    FEdit->setPalette(p);
}

void TProLabelEdit::SetBounds(int Left, int Top, int Width, int Height)
{
    // With auto-size, the height always follows the edit's preferred height, whatever was asked.
    // Negative sizes become 0.
    if (FAutoSize)
        Height = FEdit->sizeHint().height();
    setGeometry(Left, Top, std::max(Width, 0), std::max(Height, 0));
    Arrange();
}

void TProLabelEdit::Arrange()
{
    // Places the label in the left FLabelWidth pixels and the edit in the rest after the gap.
    // Width 250, label 80 and gap 4 put the edit at 84, 166 wide. A label wider than the whole
    // control leaves the edit 0 wide.
    const int w = FLabelWidth;
    FLabel->setGeometry(0, 0, w, height());
    FEdit->setGeometry(w + FGap, 0, std::max(width() - w - FGap, 0), height());
}

void TProLabelEdit::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    Arrange();
}

void TProLabelEdit::SetAutoSize(bool Value)
{
    if (Value == FAutoSize)
        return;
    FAutoSize = Value;
    // Only switching auto-size on reapplies the bounds. Switching it off keeps the current height.
    if (Value)
        SetBounds(x(), y(), width(), height());
}

void TProLabelEdit::SetGap(int Value)
{
    if (Value != FGap) {
        FGap = Value;
        Arrange();
    }
}

int TProLabelEdit::LabelWidth() const
{
    // A label above the edit spans the full width. A label beside it spans the full height.
    return FLabelPosition == lpTop ? width() : FLabelWidth;
}

void TProLabelEdit::SetLabelWidth(int Value)
{
    FLabelWidth = Value;
    Arrange();
}

int TProLabelEdit::LabelHeight() const
{
    return FLabelPosition == lpTop ? FLabelHeight : height();
}

void TProLabelEdit::SetLabelHeight(int Value)
{
    // Only a label above the edit has a height of its own.
    if (FLabelPosition != lpTop)
        return;
    FLabelHeight = Value;
    Arrange();
}

void TProLabelEdit::SetLabelPosition(TProLabelPosition Value)
{
    if (Value != FLabelPosition) {
        FLabelPosition = Value;
        Arrange();
    }
}

void TProLabelEdit::changeEvent(QEvent* Event)
{
    TMouseNotify<QWidget>::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        // The children get the composite's font, so the label and the edit change together.
        FLabel->setFont(font());
        FEdit->setFont(font());
    }
}

