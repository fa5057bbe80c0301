/*
 * The speed button: a push button, flat or raised, that paints itself into a 32-bit off-screen
 * image on every paint event and then copies that image onto the widget. Presses, moves and
 * releases pass through MouseDown, MouseMove and DoMouseUp, which share FState and FDragging. A
 * press can pop up a drop-down menu and can start a repeat timer that clicks while the button is
 * held. Buttons under the same parent with the same nonzero group index act as one radio group
 * through UpdateExclusive and ButtonPressed. Hover tracking in FMouseInControl drives the flat
 * look and the enter and leave notifications, and a mnemonic in the caption is grabbed as a window
 * shortcut that clicks the button.
 */
#include "qv/QvSpeedButton.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

#include <cmath>

#include "platform/gui/Controls.h"
#include "platform/gui/DrawText.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/Timers.h"
#include "qv/qvVclutils_graphics.h"
#include "qv/qvVclutils_window.h"

namespace qv {

using namespace QvCtrlTypes;

// Read only when a button's style is bsAutoDetect, to choose between the new and the old border.
bool NewStyleControls = true;

// Picks one or two Frame3D passes by style, flatness and pressed state, all on the same r, and
// returns r less one more pixel on each side as the area for the face.
TRect DrawButtonBorder(TCanvas* Canvas, const TRect& Client, bool IsDown, bool IsFlat, TButtonStyle Style)
{
    // bsNew always counts as new style, and bsAutoDetect follows the global switch; every other
    // style gets the old borders.
    const bool newStyle = Style == bsNew || (Style == bsAutoDetect && NewStyleControls);
    TRect r = Client;
    if (!IsDown) {
        if (newStyle && IsFlat) {
            Frame3D(Canvas, r, clBtnHighlight, clBtnShadow, 1);
        } else if (newStyle) {
            Frame3D(Canvas, r, clBtnHighlight, clWindowFrame, 1);
            Frame3D(Canvas, r, clBtnFace, clBtnShadow, 1);
        } else if (IsFlat) {
            Frame3D(Canvas, r, clBtnHighlight, clWindowFrame, 1);
        } else {
            Frame3D(Canvas, r, clWindowFrame, clWindowFrame, 1);
            Frame3D(Canvas, r, clBtnHighlight, clBtnShadow, 1);
        }
    } else {
        // Pressed: new non-flat buttons get a dark frame outside a shadow frame, and flat buttons
        // of either style get one inverted frame.
        if (newStyle && !IsFlat) {
            Frame3D(Canvas, r, clWindowFrame, clBtnHighlight, 1);
            Frame3D(Canvas, r, clBtnShadow, clBtnFace, 1);
        } else if (IsFlat) {
            Frame3D(Canvas, r, clWindowFrame, clBtnHighlight, 1);
        } else {
            Frame3D(Canvas, r, clWindowFrame, clWindowFrame, 1);
            // The old pressed look: a shadow line down the left and along the top.
            const TPen saved = Canvas->Pen;
            Canvas->Pen.Color = clBtnShadow;
            Canvas->Pen.Width = 1;
            Canvas->Pen.Style = psSolid;
            Canvas->Pen.Mode = pmCopy;
            Canvas->MoveTo(r.Left, r.Bottom - 1);
            Canvas->LineTo(r.Left, r.Top);
            Canvas->LineTo(r.Right, r.Top);
            Canvas->Pen = saved;
        }
    }
    return TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
}

TQvSpeedButton::TQvSpeedButton(QWidget* Parent)
    : QWidget(Parent), FGlyph(std::make_unique<TQvButtonGlyph>()), FDrawImage(std::make_unique<TBitmap>())
{
    // Starts at 25 by 25 and never takes keyboard focus; mouse tracking delivers move events even
    // when no button is held.
    setGeometry(0, 0, 25, 25);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    FDrawImage->SetPixelFormat(pf32bit);
    // Any change to the glyph schedules a repaint.
    FGlyph->OnChange = [this](TObject*) { update(); };
}

TQvSpeedButton::~TQvSpeedButton() = default;

TQvButtonState TQvSpeedButton::StartState() const
{
    // Flat buttons rest in rbsInactive, which draws no border until the mouse is over them.
    if (!isEnabled())
        return rbsDisabled;
    return FFlat ? rbsInactive : rbsUp;
}

void TQvSpeedButton::Loaded()
{
    // Builds the glyph images for the resting state once loading is done.
    FGlyph->CreateButtonGlyph(StartState());
}

void TQvSpeedButton::SetCaption(const QString& Value)
{
    if (Value != FCaption) {
        FCaption = Value;
        UpdateShortcut();
        update();
    }
}

void TQvSpeedButton::UpdateShortcut()
{
    // The old grab is released first so a changed caption leaves only one shortcut; an id of 0
    // means none. For example, "&Open" grabs Alt+O, and event() matches Shortcut events against
    // the new id.
    if (FShortcutId)
        releaseShortcut(FShortcutId);
    FShortcutId = 0;
    const QKeySequence key = QKeySequence::mnemonic(FCaption);
    if (!key.isEmpty())
        FShortcutId = grabShortcut(key, Qt::WindowShortcut);
}

void TQvSpeedButton::SetAlignment(QvCtrlTypes::TAlignment Value)
{
    if (Value != FGlyph->Alignment) {
        FGlyph->Alignment = Value;
        update();
    }
}

void TQvSpeedButton::SetAllowAllUp(bool Value)
{
    if (Value != FAllowAllUp) {
        FAllowAllUp = Value;
        UpdateExclusive();
    }
}

void TQvSpeedButton::SetAllowTimer(bool Value)
{
    FAllowTimer = Value;
    // Turning the timer off deletes it; MouseDown creates a new one when a press needs it.
    if (!Value && FRepeatTimer) {
        FRepeatTimer->SetEnabled(false);
        delete FRepeatTimer;
        FRepeatTimer = nullptr;
    }
}

void TQvSpeedButton::SetGroupIndex(int Value)
{
    if (Value != FGroupIndex) {
        FGroupIndex = Value;
        UpdateExclusive();
    }
}

void TQvSpeedButton::SetDown(bool Value)
{
    // A button outside any group (index 0) can never be down.
    if (FGroupIndex == 0)
        Value = false;
    // The last down button of a group stays down unless all may be up.
    if (Value == FDown || (FDown && !FAllowAllUp))
        return;
    // Once the early return is passed, either the button was up or AllowAllUp lets the down button
    // rise; for example, SetDown(false) on the down button of a group without AllowAllUp changes
    // nothing.
    FDown = Value;
    if (Value) {
        if (FState == rbsUp)
            update();
        FState = rbsExclusive;
    } else {
        FState = rbsUp;
    }
    // The new state is painted before the other buttons of the group are raised.
    repaint();
    if (Value)
        UpdateExclusive();
    update();
}

void TQvSpeedButton::SetDropDownMenu(TPopupMenu* Value)
{
    if (Value != FDropDownMenu) {
        FDropDownMenu = Value;
        if (FMarkDropDown)
            update();
    }
}

void TQvSpeedButton::SetFlat(bool Value)
{
    if (Value != FFlat) {
        FFlat = Value;
        update();
    }
}

void TQvSpeedButton::SetGrayedInactive(bool Value)
{
    if (Value != FGrayedInactive) {
        FGrayedInactive = Value;
        update();
    }
}

void TQvSpeedButton::SetLayout(TButtonLayout Value)
{
    if (Value != FLayout) {
        FLayout = Value;
        update();
    }
}

void TQvSpeedButton::SetMargin(int Value)
{
    // Values below -1 are ignored.
    if (Value != FMargin && Value >= -1) {
        FMargin = Value;
        update();
    }
}

void TQvSpeedButton::SetMarkDropDown(bool Value)
{
    if (Value != FMarkDropDown) {
        FMarkDropDown = Value;
        update();
    }
}

void TQvSpeedButton::SetNumGlyphs(int Value)
{
    // Capped at 5, with no lower bound here.
    Value = std::min(Value, 5);
    if (Value != FGlyph->NumGlyphs()) {
        FGlyph->SetNumGlyphs(Value);
        update();
    }
}

void TQvSpeedButton::SetSpacing(int Value)
{
    if (Value != FSpacing) {
        FSpacing = Value;
        update();
    }
}

void TQvSpeedButton::SetStyle(TButtonStyle Value)
{
    if (Value != FStyle) {
        FStyle = Value;
        update();
    }
}

void TQvSpeedButton::SetTransparent(bool Value)
{
    if (Value != FTransparent) {
        FTransparent = Value;
        update();
    }
}

void TQvSpeedButton::SetWordWrap(bool Value)
{
    if (Value != FGlyph->WordWrap) {
        FGlyph->WordWrap = Value;
        update();
    }
}

void TQvSpeedButton::SetGlyph(const TBitmap* Value)
{
    FGlyph->SetGlyph(Value);
    update();
}

// ---- painting ----

void TQvSpeedButton::PaintToBitmap()
{
    // Keeps FState in line with the enabled state: a disabled button drops any drag, and a
    // re-enabled one returns to rbsExclusive if it is down in a group, else to rbsUp.
    if (!isEnabled()) {
        FState = rbsDisabled;
        FDragging = false;
    } else if (FState == rbsDisabled) {
        FState = FDown && FGroupIndex != 0 ? rbsExclusive : rbsUp;
    }
    TQvButtonState paintState = FState;
    // A flat button without the mouse over it paints as inactive, while FState still decides the
    // pressed and exclusive looks.
    if (FFlat && !FMouseInControl)
        paintState = rbsInactive;
    FDrawImage->SetSize(width(), height());
    TCanvas* c = FDrawImage->Canvas();
    QFontToTFont(font(), c->Font);
    c->Font.Color = clBtnText;
    c->Brush.Color = clBtnFace;
    c->Brush.Style = bsSolid;
    TRect r{0, 0, width(), height()};
    c->FillRect(r);
    if (FTransparent)
        CopyParentImage(this, c);
    // An exclusive button always gets its border; a flat, inactive-looking one is only inset by 2
    // so its face sits where a bordered face would.
    if (paintState != rbsInactive || FState == rbsExclusive)
        r = DrawButtonBorder(c, r, FState == rbsDown || FState == rbsExclusive, FFlat, FStyle);
    else if (FFlat)
        r = TRect{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
    // The checker runs one pixel beyond r on each side, and a pixel is light where x + y is even;
    // with r at {2,2,23,23}, x and y each run from 1 to 23.
    if (FState == rbsExclusive && !FTransparent && (!FFlat || paintState == rbsInactive)) {
        // The checkered face of a button held down in its group.
        const TColor face = ColorToRGB(clBtnFace), light = ColorToRGB(clBtnHighlight);
        for (int32_t y = r.Top - 1; y < r.Bottom + 1; y++)
            for (int32_t x = r.Left - 1; x < r.Right + 1; x++)
                c->SetPixels(x, y, (x + y) % 2 == 0 ? light : face);
    }
    // Pressed states shift the glyph and caption one pixel right and down.
    if (FState == rbsDown || FState == rbsExclusive)
        r = TRect{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
    TQvButtonState drawState = FState;
    // With GrayedInactive set, an enabled flat button that the mouse is not over draws its glyph
    // in the inactive state.
    if (FState != rbsDisabled && FGrayedInactive)
        drawState = paintState;
    PaintGlyph(c, r, drawState, FMarkDropDown && FDropDownMenu);
}

void TQvSpeedButton::PaintGlyph(TCanvas* Canvas, const TRect& ARect, TQvButtonState AState, bool DrawMark)
{
    uint32_t flags = AlignmentFlag(FGlyph->Alignment);
    // Right-to-left layout adds right-to-left reading to the alignment flags.
    if (layoutDirection() == Qt::RightToLeft)
        flags |= DT_RTLREADING;
    FGlyph->Draw(Canvas, ARect, FCaption.toStdString(), FLayout, FMargin, FSpacing, DrawMark, AState, flags);
}

void TQvSpeedButton::paintEvent(QPaintEvent*)
{
    PaintToBitmap();
    QPainter p(this);
    p.drawImage(0, 0, TBitmapToQImage(*FDrawImage));
}

// ---- mouse ----

namespace {
int Coord(double V)
{
    // Floor, not truncation, so -0.5 becomes -1 rather than 0 and stays outside the button.
    return static_cast<int>(std::floor(V));
}
}  // namespace

void TQvSpeedButton::mousePressEvent(QMouseEvent* Event)
{
    MouseDown(Event->button(), Coord(Event->position().x()), Coord(Event->position().y()));
    // MouseDown stops early for any button other than the left one, so hover tracking is refreshed
    // here.
    if (Event->button() == Qt::RightButton)
        UpdateTracking();
}

void TQvSpeedButton::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // Ignored while this button's menu is open.
    if (FMenuTracking)
        return;
    // The second press of a double click, then the double-click event.
    MouseDown(Event->button(), Coord(Event->position().x()), Coord(Event->position().y()));
    if (FDown && OnDblClick)
        OnDblClick(this);
}

void TQvSpeedButton::mouseMoveEvent(QMouseEvent* Event)
{
    MouseMove(Coord(Event->position().x()), Coord(Event->position().y()));
}

void TQvSpeedButton::mouseReleaseEvent(QMouseEvent* Event)
{
    MouseUp(Event->button(), Coord(Event->position().x()), Coord(Event->position().y()));
    if (Event->button() == Qt::RightButton)
        UpdateTracking();
}

void TQvSpeedButton::MouseDown(Qt::MouseButton Button, int X, int Y)
{
    if (FMenuTracking)
        return;
    // Any mouse button marks the mouse as over the button.
    if (!FMouseInControl && isEnabled()) {
        FMouseInControl = true;
        repaint();
    }
    if (Button != Qt::LeftButton || !isEnabled())
        return;
    if (!FDown) {
        FState = rbsDown;
        repaint();
    }
    FDragging = true;
    FMenuTracking = true;
    // The menu may run its own loop, during which the button can be destroyed, so every member
    // access after it first checks self.
    QPointer<TQvSpeedButton> self(this);
    try {
        // The menu's own loop takes the release, so it is handled here.
        if (CheckMenuDropDown(GetDropDownMenuPos(), false) && self)
            DoMouseUp(Button, X, Y);
        // The click that closed the menu over the button does not press it again.
        if (self && rect().contains(mapFromGlobal(QCursor::pos()))) {
            KillMessage(this, QEvent::MouseButtonPress);
            KillMessage(this, QEvent::MouseButtonDblClick);
        }
    } catch (...) {
        // On an exception the tracking flag is cleared, if the button still exists, before the
        // exception goes on.
        if (self)
            FMenuTracking = false;
        throw;
    }
    if (!self)
        return;
    FMenuTracking = false;
    if (FAllowTimer) {
        if (!FRepeatTimer) {
            FRepeatTimer = new TTimer(this);
            FRepeatTimer->SetEnabled(false);
        }
        // The first tick comes after FInitPause, and TimerExpired then switches to
        // FRepeatInterval.
        FRepeatTimer->SetInterval(FInitPause);
        FRepeatTimer->OnTimer = [this](TTimer*) { TimerExpired(); };
        FRepeatTimer->SetEnabled(true);
    }
}

QPoint TQvSpeedButton::GetDropDownMenuPos() const
{
    if (!FDropDownMenu)
        return QPoint(0, 0);
    // For a 25 by 25 button, paLeft with dmpBottom gives (-1, 25), just under the left edge, and
    // paCenter gives (12, 25).
    const int w = width(), h = height();
    QPoint p;
    switch (FDropDownMenu->Alignment()) {
    case TPopupMenu::paLeft: p = FMenuPosition == dmpBottom ? QPoint(-1, h) : QPoint(w, -1); break;
    case TPopupMenu::paRight: p = FMenuPosition == dmpBottom ? QPoint(w + 1, h) : QPoint(-1, -1); break;
    case TPopupMenu::paCenter: p = QPoint(w / 2, h); break;
    }
    // The point travels as two 16-bit values.
    return QPoint(static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y()));
}

bool TQvSpeedButton::CheckMenuDropDown(QPoint Pos, bool Manual)
{
    // Manual calls ignore AutoPopup; true means the menu was shown.
    if (!FDropDownMenu || (!Manual && !FDropDownMenu->AutoPopup()))
        return false;
    FDropDownMenu->SetPopupComponent(this);
    const QPoint at = mapToGlobal(Pos);
    FDropDownMenu->Popup(at.x(), at.y());
    return true;
}

bool TQvSpeedButton::CheckBtnMenuDropDown()
{
    return CheckMenuDropDown(GetDropDownMenuPos(), true);
}

void TQvSpeedButton::MouseMove(int X, int Y)
{
    if (!FDragging)
        return;
    // While dragging, a down button stays exclusive; otherwise it shows pressed while Inside
    // accepts the point and up when dragged off.
    TQvButtonState newState = FDown ? rbsExclusive : Inside(X, Y) ? rbsDown : rbsUp;
    if (newState != FState) {
        FState = newState;
        repaint();
    }
}

void TQvSpeedButton::MouseUp(Qt::MouseButton Button, int X, int Y)
{
    DoMouseUp(Button, X, Y);
    // Every release stops the repeat timer, whichever mouse button it was.
    if (FRepeatTimer)
        FRepeatTimer->SetEnabled(false);
}

void TQvSpeedButton::DoMouseUp(Qt::MouseButton Button, int X, int Y)
{
    // Only a left-button release that ends a drag changes state; the tracking update below runs
    // for every release.
    if (FDragging && Button == Qt::LeftButton) {
        FDragging = false;
        const bool click = Inside(X, Y);
        // An ungrouped button returns up, painting at once after a click and later otherwise.
        if (FGroupIndex == 0) {
            FState = rbsUp;
            FMouseInControl = false;
            if (click)
                repaint();
            else
                update();
        } else if (click) {
            // A grouped button toggles through SetDown, which may refuse to raise it.
            SetDown(!FDown);
            if (FDown)
                repaint();
        } else if (FDown) {
            FState = rbsExclusive;
            repaint();
        }
        // Click needs the release inside the button and no open menu.
        if (click && !FMenuTracking)
            Click();
    }
    UpdateTracking();
}

void TQvSpeedButton::Click()
{
    // The form takes the modal result, 0 included.
    if (auto* form = qobject_cast<TForm*>(window()))
        form->setProperty("ModalResult", FModalResult);
    if (OnClick)
        OnClick(this);
}

void TQvSpeedButton::ButtonClick()
{
    // Skipped while a menu is tracking, while disabled, or when the drop-down menu pops up by
    // itself.
    if (FMenuTracking || !isEnabled() || (FDropDownMenu && FDropDownMenu->AutoPopup()))
        return;
    try {
        if (!FDown) {
            FState = rbsDown;
            repaint();
        }
        // Holds the pressed look for SpinWait(20) before clicking.
        SpinWait(20);
        if (FGroupIndex == 0)
            Click();
    } catch (...) {
        FState = rbsUp;
        if (FGroupIndex == 0)
            repaint();
        throw;
    }
    FState = rbsUp;
    if (FGroupIndex == 0) {
        repaint();
    } else {
        // A grouped button toggles and then clicks; an ungrouped one clicked while still pressed.
        SetDown(!FDown);
        Click();
    }
}

void TQvSpeedButton::TimerExpired()
{
    // Every tick after the first uses the repeat interval.
    FRepeatTimer->SetInterval(FRepeatInterval);
    // While the left button is held on the pressed button.
    if (FState == rbsDown && FDragging) {
        try {
            Click();
        } catch (const std::exception& E) {
            FRepeatTimer->SetEnabled(false);
            ApplicationHandleException(E);
        }
    }
}

// ---- groups ----

void TQvSpeedButton::UpdateExclusive()
{
    // Only direct children of the same parent are notified, this button included, and
    // ButtonPressed ignores its sender.
    if (FGroupIndex == 0 || !parentWidget())
        return;
    for (QObject* child : parentWidget()->children())
        if (auto* b = qobject_cast<TQvSpeedButton*>(child))
            b->ButtonPressed(FGroupIndex, this);
}

void TQvSpeedButton::ButtonPressed(int Group, TQvSpeedButton* Sender)
{
    if (Group != FGroupIndex || Sender == this)
        return;
    // Raised only when both buttons are down, so at most one stays down in the group.
    if (Sender->FDown && FDown) {
        FDown = false;
        FState = rbsUp;
        repaint();
    }
    // The group shares the sender's AllowAllUp setting.
    FAllowAllUp = Sender->FAllowAllUp;
}

// ---- tracking and notifications ----

void TQvSpeedButton::MouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TQvSpeedButton::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TQvSpeedButton::UpdateTracking()
{
    const bool was = FMouseInControl;
    bool over = false;
    // The widget under the cursor is found from the top window, so disabled controls count, and
    // the task must be in the foreground.
    if (isEnabled() && isVisible()) {
        // The control under the cursor, disabled ones included.
        QWidget* top = window();
        QWidget* w = top->childAt(top->mapFromGlobal(QCursor::pos()));
        over = w == this && IsForegroundTask();
    }
    FMouseInControl = over;
    // Entering repaints a flat button at once; leaving only schedules a repaint.
    if (over && !was) {
        if (FFlat)
            repaint();
        MouseEnter();
    } else if (!over && was) {
        if (FFlat)
            update();
        MouseLeave();
    }
}

void TQvSpeedButton::enterEvent(QEnterEvent* Event)
{
    QWidget::enterEvent(Event);
    if (!FMouseInControl && isEnabled() && IsForegroundTask()) {
        FMouseInControl = true;
        if (FFlat)
            repaint();
        MouseEnter();
    }
}

void TQvSpeedButton::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    // A leave during a drag is ignored so the pressed look holds; the tracking update after the
    // release settles it.
    if (FMouseInControl && isEnabled() && !FDragging) {
        FMouseInControl = false;
        if (FFlat)
            update();
        MouseLeave();
    }
}

void TQvSpeedButton::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    switch (Event->type()) {
    case QEvent::EnabledChange:
        // The look the new state shows is made at once.
        FGlyph->CreateButtonGlyph(StartState());
        UpdateTracking();
        repaint();
        break;
    case QEvent::FontChange: update(); break;
    case QEvent::PaletteChange:
        // A palette change drops the cached glyph images so they are made again in the new
        // colours.
        FGlyph->Invalidate();
        update();
        break;
    default: break;
    }
}

void TQvSpeedButton::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    UpdateTracking();
}

bool TQvSpeedButton::event(QEvent* Event)
{
    // This button's shortcut is consumed even when the button is disabled, but it clicks only when
    // the button is enabled.
    if (Event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(Event)->shortcutId() == FShortcutId) {
        if (isEnabled())
            Click();
        return true;
    }
    return QWidget::event(Event);
}

}  // namespace qv
