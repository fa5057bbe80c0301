/*
 * Draws the label into an off-screen 32-bit bitmap on each paint and copies that bitmap to the
 * widget. Setters store a value and repaint; those that change the text's size also call
 * AdjustBounds, which measures the caption in DT_CALCRECT mode and resizes the widget when
 * AutoSize is on. DoDrawText adds the accelerator, right-to-left and disabled flags and passes the
 * text to DrawShadowText, which draws the shadow first and the text over it. Mouse enter and leave
 * combine Qt's enter and leave events with a cursor hit test. An accelerator grabbed from the
 * caption moves the focus to FocusControl.
 */
#include "qv/QvLabel.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

#include <algorithm>

#include "platform/gui/DrawText.h"
#include "platform/gui/GraphicsQt.h"
#include "qv/QvBtnGlyph.h"
#include "qv/qvVclutils_graphics.h"
#include "qv/qvVclutils_window.h"

namespace qv {

using namespace QvCtrlTypes;

// Example: ShadowSize 2, spLeftTop, R {10,10,50,30} gives dx = dy = -2, a shadow rectangle of
// {8,8,48,28}, and a final R of {8,8,50,30}.
int32_t DrawShadowText(TCanvas* Canvas, const std::string& Text, int32_t Len, TRect& R, uint32_t Format,
                       uint8_t ShadowSize, TColor ShadowColor, TShadowPosition ShadowPos)
{
    TRect text = R, shadow = R;
    const int32_t s = ShadowSize;
    const int32_t dx = ShadowPos == spLeftTop || ShadowPos == spLeftBottom ? -s : s;
    const int32_t dy = ShadowPos == spLeftTop || ShadowPos == spRightTop ? -s : s;
    shadow = TRect{shadow.Left + dx, shadow.Top + dy, shadow.Right + dx, shadow.Bottom + dy};
    const TColor textColor = Canvas->Font.Color;
    Canvas->Font.Color = ShadowColor;
    // With DT_CALCRECT each pass measures into its own rectangle, and the union below covers both.
    int32_t result = DrawText(Canvas, Text, Len, shadow, Format);
    if (result > 0)
        result += s;
    // The saved colour is restored before the text pass, so the text never takes the shadow
    // colour.
    Canvas->Font.Color = textColor;
    DrawText(Canvas, Text, Len, text, Format);
    R = TRect{std::min(text.Left, shadow.Left), std::min(text.Top, shadow.Top), std::max(text.Right, shadow.Right),
              std::max(text.Bottom, shadow.Bottom)};
    return result;
}

// The bitmap is created in the initializer list because AdjustBounds below already uses it. With
// AutoSize on by default, AdjustBounds at once replaces 65 x 17 with the measured size of the
// empty caption.
TQvCustomLabel::TQvCustomLabel(QWidget* Parent) : QWidget(Parent), FDrawImage(std::make_unique<TBitmap>())
{
    FDrawImage->SetPixelFormat(pf32bit);
    setGeometry(0, 0, 65, 17);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) { FocusChanged(Now); });
    AdjustBounds();
}

TQvCustomLabel::~TQvCustomLabel() = default;

void TQvCustomLabel::SetCaption(const QString& Value)
{
    if (Value != FCaption) {
        FCaption = Value;
        // The caption's accelerator key may have changed, so the shortcut is grabbed again.
        UpdateShortcut();
        update();
        AdjustBounds();
    }
}

void TQvCustomLabel::SetAlignment(QvCtrlTypes::TAlignment Value)
{
    if (Value != FAlignment) {
        FAlignment = Value;
        update();
    }
}

void TQvCustomLabel::SetAutoSize(bool Value)
{
    if (Value != FAutoSize) {
        FAutoSize = Value;
        AdjustBounds();
    }
}

TColor TQvCustomLabel::Color() const
{
    if (FParentColor && parentWidget()) {
        const QVariant c = parentWidget()->property("Color");
        // A parent without a "Color" property yields clBtnFace.
        return c.isValid() ? c.value<TColor>() : clBtnFace;
    }
    return FColor;
}

void TQvCustomLabel::SetColor(TColor Value)
{
    // Any assignment turns ParentColor off, even one that repeats the stored colour.
    FParentColor = false;
    if (Value != FColor) {
        FColor = Value;
        update();
    }
}

void TQvCustomLabel::SetParentColor(bool Value)
{
    if (Value != FParentColor) {
        FParentColor = Value;
        update();
    }
}

void TQvCustomLabel::SetFocusControl(QWidget* Value)
{
    if (Value != FFocusControl) {
        FFocusControl = Value;
        UpdateShortcut();
        if (FShowFocus)
            update();
    }
}

void TQvCustomLabel::SetLayout(TTextLayout Value)
{
    if (Value != FLayout) {
        FLayout = Value;
        update();
    }
}

void TQvCustomLabel::SetShadowColor(TColor Value)
{
    if (Value != FShadowColor) {
        FShadowColor = Value;
        update();
    }
}

void TQvCustomLabel::SetShadowSize(int Value)
{
    // The size is kept in a byte, so 257 is stored and compared as 1.
    if (static_cast<uint8_t>(Value) != FShadowSize) {
        FShadowSize = static_cast<uint8_t>(Value);
        AdjustBounds();
        update();
    }
}

void TQvCustomLabel::SetShadowPos(TShadowPosition Value)
{
    if (Value != FShadowPos) {
        FShadowPos = Value;
        update();
    }
}

void TQvCustomLabel::SetShowAccelChar(bool Value)
{
    if (Value != FShowAccelChar) {
        FShowAccelChar = Value;
        UpdateShortcut();
        update();
    }
}

void TQvCustomLabel::SetShowFocus(bool Value)
{
    if (Value != FShowFocus) {
        FShowFocus = Value;
        update();
    }
}

void TQvCustomLabel::SetTransparent(bool Value)
{
    if (Value != FTransparent) {
        FTransparent = Value;
        update();
    }
}

void TQvCustomLabel::SetWordWrap(bool Value)
{
    if (Value != FWordWrap) {
        FWordWrap = Value;
        AdjustBounds();
    }
}

void TQvCustomLabel::SetLeftMargin(int Value)
{
    if (Value != FLeftMargin) {
        // Negative margins are stored as 0.
        FLeftMargin = std::max(Value, 0);
        AdjustBounds();
        update();
    }
}

void TQvCustomLabel::SetRightMargin(int Value)
{
    if (Value != FRightMargin) {
        FRightMargin = std::max(Value, 0);
        AdjustBounds();
        update();
    }
}

void TQvCustomLabel::SetFontColor(TColor Value)
{
    if (Value != FFontColor) {
        FFontColor = Value;
        update();
    }
}

// The old shortcut is always released. A new one is grabbed only with a focus control, shown
// accelerators and a mnemonic in the caption: "&Name" gives Alt+N.
void TQvCustomLabel::UpdateShortcut()
{
    if (FShortcutId)
        releaseShortcut(FShortcutId);
    FShortcutId = 0;
    if (FFocusControl && FShowAccelChar) {
        const QKeySequence key = QKeySequence::mnemonic(FCaption);
        if (!key.isEmpty())
            FShortcutId = grabShortcut(key, Qt::WindowShortcut);
    }
}

void TQvCustomLabel::SetFontOf(TCanvas* Canvas) const
{
    QFontToTFont(font(), Canvas->Font);
}

void TQvCustomLabel::DoDrawText(TCanvas* Canvas, TRect& Rect, uint32_t Flags)
{
    std::string text = GetLabelCaption();
    // Measured, an empty caption or a lone accelerator mark keeps a line's height.
    if ((Flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&")))
        text += ' ';
    if (!FShowAccelChar)
        Flags |= DT_NOPREFIX;
    if (layoutDirection() == Qt::RightToLeft)
        Flags |= DT_RTLREADING;
    // The canvas takes the widget's font and the default colour on every call, since a scratch or
    // shared canvas may hold others.
    SetFontOf(Canvas);
    Canvas->Font.Color = GetDefaultFontColor();
    TShadowPosition pos = FShadowPos;
    uint8_t size = FShadowSize;
    TColor shadow = FShadowColor;
    if (!isEnabled()) {
        // Embossed: grey text over a highlight shadow, at least one pixel.
        if (size == 0 && NewStyleControls) {
            size = 1;
            pos = spRightBottom;
        }
        Canvas->Font.Color = clGrayText;
        shadow = clBtnHighlight;
    }
    DrawShadowText(Canvas, text, static_cast<int32_t>(text.size()), Rect, Flags, size, ColorToRGB(shadow), pos);
}

void TQvCustomLabel::PaintToBitmap()
{
    // A disabled label cannot keep a drag that would hold back its leave event.
    if (!isEnabled())
        FDragging = false;
    FDrawImage->SetSize(width(), height());
    TCanvas* c = FDrawImage->Canvas();
    const TRect client{0, 0, width(), height()};
    c->Brush.Style = bsSolid;
    if (FTransparent) {
        c->Brush.Color = clBtnFace;
        c->FillRect(client);
        // The face colour fills any area the parent's image does not cover.
        CopyParentImage(this, c);
    } else {
        c->Brush.Color = Color();
        c->FillRect(client);
    }
    c->Brush.Style = bsClear;
    // The text area is inset by each margin plus one pixel.
    TRect r{client.Left + FLeftMargin + 1, client.Top, client.Right - FRightMargin - 1, client.Bottom};
    const uint32_t flags = WordWrapFlag(FWordWrap) | DT_EXPANDTABS | AlignmentFlag(FAlignment);
    // Centre and bottom layouts measure first, then shift the text down. Example: height 40 and
    // measured bottom 16 give dy 24; centred, dy is 12, so the text spans 12 to 28.
    if (FLayout != tlTop) {
        TRect m = r;
        DoDrawText(c, m, flags | DT_CALCRECT);
        int32_t dy = height() - m.Bottom;
        if (FLayout == tlCenter)
            dy /= 2;
        r = TRect{client.Left + FLeftMargin, m.Top + dy, client.Right - FRightMargin, m.Bottom + dy};
    }
    DoDrawText(c, r, flags);
    // Uses the focus control's current focus rather than FFocused.
    if (FShowFocus && FFocusControl && FFocusControl->hasFocus()) {
        // A dotted frame around the text, each dot inverted.
        r = TRect{r.Left - 1, r.Top, r.Right + 1, r.Bottom};
        c->Brush.Color = Color();
        // Every pixel of the frame whose x + y is even has its colour inverted, giving dots one
        // pixel apart.
        for (int32_t x = r.Left; x < r.Right; x++)
            for (int32_t y : {r.Top, r.Bottom - 1})
                if ((x + y) % 2 == 0)
                    c->SetPixels(x, y, ~c->Pixels(x, y) & 0xFFFFFF);
        for (int32_t y = r.Top + 1; y < r.Bottom - 1; y++)
            for (int32_t x : {r.Left, r.Right - 1})
                if ((x + y) % 2 == 0)
                    c->SetPixels(x, y, ~c->Pixels(x, y) & 0xFFFFFF);
    }
}

void TQvCustomLabel::paintEvent(QPaintEvent*)
{
    PaintToBitmap();
    QPainter p(this);
    p.drawImage(0, 0, TBitmapToQImage(*FDrawImage));
}

// Measuring uses a scratch bitmap, without the alignment flag, starting from the current width. A
// right-justified label keeps its right edge: x 100, width 80 and a measured right of 50 give left
// 130, still ending at 180. Right-to-left swaps left and right justification.
void TQvCustomLabel::AdjustBounds()
{
    if (!FAutoSize)
        return;
    TBitmap screen;
    TRect r{FLeftMargin + 1, 0, width() - FRightMargin - 1, height()};
    DoDrawText(screen.Canvas(), r, WordWrapFlag(FWordWrap) | DT_EXPANDTABS | DT_CALCRECT);
    r.Left -= FLeftMargin + 1;
    r.Right += FRightMargin + 1;
    QvCtrlTypes::TAlignment align = FAlignment;
    if (layoutDirection() == Qt::RightToLeft && align != QvCtrlTypes::taCenter)
        align = align == QvCtrlTypes::taLeftJustify ? QvCtrlTypes::taRightJustify : QvCtrlTypes::taLeftJustify;
    int left = x();
    if (align == QvCtrlTypes::taRightJustify)
        left += width() - r.Right;
    setGeometry(left, y(), std::max(0, r.Right), std::max(0, r.Bottom));
}

void TQvCustomLabel::FocusChanged(QWidget* Now)
{
    // FFocused follows the application's focus; the label repaints only when it shows focus.
    const bool focused = FFocusControl && FFocusControl == Now;
    if (focused != FFocused) {
        FFocused = focused;
        if (FShowFocus)
            update();
    }
}

// ---- mouse ----

void TQvCustomLabel::MouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TQvCustomLabel::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// The cursor is over the label only if the label itself is the topmost widget there and the task
// is in the foreground; enter and leave fire only on a change.
void TQvCustomLabel::UpdateTracking()
{
    const bool was = FMouseInControl;
    bool over = false;
    if (isEnabled() && isVisible()) {
        QWidget* top = window();
        over = top->childAt(top->mapFromGlobal(QCursor::pos())) == this && IsForegroundTask();
    }
    FMouseInControl = over;
    if (over && !was)
        MouseEnter();
    else if (!over && was)
        MouseLeave();
}

void TQvCustomLabel::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    // A left press starts a drag, during which leaving the label does not fire MouseLeave.
    if (Event->button() == Qt::LeftButton && isEnabled())
        FDragging = true;
    if (Event->button() == Qt::RightButton)
        UpdateTracking();
}

void TQvCustomLabel::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton)
        FDragging = false;
    // Re-checking after the release fires any leave that was held back during the drag.
    UpdateTracking();
}

void TQvCustomLabel::enterEvent(QEnterEvent* Event)
{
    QWidget::enterEvent(Event);
    // Entering counts only while enabled and in the foreground.
    if (!FMouseInControl && isEnabled() && IsForegroundTask()) {
        FMouseInControl = true;
        MouseEnter();
    }
}

void TQvCustomLabel::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    if (FMouseInControl && isEnabled() && !FDragging) {
        FMouseInControl = false;
        MouseLeave();
    }
}

void TQvCustomLabel::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    switch (Event->type()) {
    // Enabling or disabling re-checks the cursor; a font change re-measures the caption.
    case QEvent::EnabledChange: UpdateTracking(); break;
    case QEvent::FontChange: AdjustBounds(); break;
    default: break;
    }
}

void TQvCustomLabel::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    UpdateTracking();
}

bool TQvCustomLabel::event(QEvent* Event)
{
    // Only this label's own shortcut is taken, and it is consumed even when the focus cannot move.
    if (Event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(Event)->shortcutId() == FShortcutId) {
        if (FFocusControl && isEnabled() && FShowAccelChar && FFocusControl->isEnabled() &&
            FFocusControl->focusPolicy() != Qt::NoFocus)
            FFocusControl->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QWidget::event(Event);
}

}  // namespace qv
