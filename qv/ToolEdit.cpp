/*
 * Implements line edits with an attached button: a base combo edit that owns the button and an
 * optional pop-up, file and directory edits that open dialogs or take dropped files, and a date
 * edit with a calendar pop-up or dialog. A button click goes through TEditButton::Click to the
 * edit's DoClick and ButtonClick, which derived edits extend after calling the base. PopupDropDown
 * shows the pop-up. PopupCloseUp reads the pop-up's value, restores focus and read-only state,
 * then lets AcceptPopup veto and AcceptValue write the text. FPopupVisible records which of these
 * states the edit is in, and an application-wide event filter closes the pop-up on presses
 * elsewhere. Free helpers translate edit masks into Qt input masks, place pop-ups on the screen
 * and draw the button glyphs.
 */
#include "qv/ToolEdit.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <algorithm>

#include "platform/base/Files.h"
#include "platform/gui/Controls.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/GraphicsQt.h"
#include "qv/FileUtil.h"
#include "qv/PickDate.h"
#include "qv/QvCConst.h"
#include "qv/QvStrUtils.h"
#include "qv/qvVclutils_window.h"

namespace qv {

namespace {

// Button width used when no glyph kind sets one; IsButtonWidthStored also compares against it.
constexpr int DefEditBtnWidth = 21;
// The glyphs' transparent background (their bottom-left pixel).
const QColor GlyphBack(128, 128, 0);

// The folder glyph of the file and folder edits (one 14 x 12 image).
QImage FolderGlyph()
{
    // Untouched pixels keep GlyphBack, including the bottom-left one, so they count as transparent
    // background.
    QImage img(14, 12, QImage::Format_RGB32);
    img.fill(GlyphBack);
    QPainter p(&img);
    p.setPen(Qt::black);
    p.setBrush(QColor(255, 255, 128));
    // With a one-pixel pen drawRect covers one pixel more than its size, so the body spans x 0..12
    // and y 3..10 of the image; the two lines above it draw the tab.
    p.drawRect(0, 3, 12, 7);
    p.drawLine(1, 2, 5, 2);
    p.drawLine(6, 3, 6, 3);
    p.end();
    return img;
}

// The calendar glyph of the date edit: an enabled and a disabled image.
QImage CalendarGlyph()
{
    // Two 14-pixel frames side by side, the left one for the enabled state and the right one for
    // the disabled state.
    QImage img(28, 12, QImage::Format_RGB32);
    img.fill(GlyphBack);
    QPainter p(&img);
    for (int i = 0; i < 2; ++i) {
        const int x = i * 14;
        const QColor ink = i == 0 ? QColor(Qt::black) : QColor(128, 128, 128);
        p.setPen(ink);
        p.setBrush(i == 0 ? QColor(Qt::white) : QColor(GlyphBack));
        p.drawRect(x + 1, 0, 11, 11);
        // Title bar: navy when enabled, grey when disabled.
        p.fillRect(x + 2, 1, 10, 2, i == 0 ? QColor(0, 0, 128) : ink);
        // A 4 x 3 grid of day marks two pixels apart, with one extra pixel between columns 1 and
        // 2; for example column 2 of row 1 lands at x+8, y 7.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                p.fillRect(x + 3 + c * 2 + (c > 1 ? 1 : 0), 4 + r * 2 + r, 1, 2, ink);
    }
    p.end();
    return img;
}

// The drop-down arrow of gkDropDown.
QImage DropDownGlyph()
{
    // Each row shrinks by one pixel on each side: row 0 covers x 0..6 and row 3 only x 3, giving a
    // downward triangle.
    QImage img(7, 4, QImage::Format_RGB32);
    img.fill(GlyphBack);
    for (int row = 0; row < 4; ++row)
        for (int x = row; x < 7 - row; ++x)
            img.setPixel(x, row, qRgb(0, 0, 0));
    return img;
}

// The current style's scroll bar width, which the drop-down button takes so it matches a standard
// combo box.
int ScrollBarWidth()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

}  // namespace

// Maps each mask character onto Qt's character classes, turns every other character into an
// escaped literal and appends Qt's blank character. Example: "!99/99/0000;1;_" with '.' as the
// date separator drops the '!', turns 9 into 0 and 0 into 9, and yields "00.00.9999;_".
QString EditMaskToInputMask(const std::string& EditMask)
{
    // mask[;save literals[;blank]]
    std::string mask = EditMask;
    // Without a third part the blank is a space; the middle part is not used.
    char blank = ' ';
    const size_t semi = mask.find(';');
    if (semi != std::string::npos) {
        const size_t semi2 = mask.find(';', semi + 1);
        if (semi2 != std::string::npos && semi2 + 1 < mask.size())
            blank = mask[semi2 + 1];
        // Cuts off the options so that only the mask itself is translated.
        mask.resize(semi);
    }
    // An empty mask gives an empty string, which removes Qt's input mask.
    if (mask.empty())
        return {};
    QString out;
    const char dateSep = DateLocale().DateSeparator;
    auto literal = [&](char c) {
        // Characters with a meaning in Qt's masks are escaped.
        if (std::string_view("AaNnXx9D0d#HhBb><!\\{}[]").find(c) != std::string_view::npos)
            out += '\\';
        out += QChar::fromLatin1(c);
    };
    for (size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        switch (c) {
        case '!': break;  // leading blanks: Qt keeps the positions anyway
        case '>': out += '>'; break;
        case '<': out += '<'; break;
        // A backslash turns the next character into a literal; a trailing backslash is dropped.
        case '\\':
            if (i + 1 < mask.size())
                literal(mask[++i]);
            break;
        // Qt letters: 'A' means a letter is required and 'a' that one is allowed; 'N'/'n' do the
        // same for letters or digits, and 'X'/'x' for any character.
        case 'L': out += 'A'; break;
        case 'l': out += 'a'; break;
        case 'A': out += 'N'; break;
        case 'a': out += 'n'; break;
        case 'C': out += 'X'; break;
        case 'c': out += 'x'; break;
        // '0' and '9' swap: in Qt '9' requires a digit and '0' only allows one.
        case '0': out += '9'; break;
        case '9': out += '0'; break;
        case '#': out += '#'; break;
        // '/' becomes the locale's date separator, ':' a literal colon and '_' a literal space.
        case '/': literal(dateSep); break;
        case ':': literal(':'); break;
        case '_': literal(' '); break;
        default: literal(c); break;
        }
    }
    // Qt reads the blank character after the last ';'.
    out += ';';
    out += QChar::fromLatin1(blank);
    return out;
}

// Puts the pop-up below the edit, or above it when it would pass the screen's bottom. It aligns
// the pop-up to the edit's right edge unless AlignLeft is set, switches sides when the chosen side
// runs off the screen, then keeps x on the screen. Example: a 100 x 21 edit at (900,500) on a 1024
// x 768 screen with a 200 x 180 pop-up and AlignLeft set: 900+200 > 1024, so x = 1000-200 = 800,
// and y = 521 because 701 <= 768.
QPoint ComboPopupOrigin(const QRect& EditRect, const QSize& PopupSize, const QRect& Screen, bool AlignLeft)
{
    const int screenRight = Screen.x() + Screen.width();
    const int screenBottom = Screen.y() + Screen.height();
    int y = EditRect.y() + EditRect.height();
    if (y + PopupSize.height() > screenBottom)
        y = EditRect.y() - PopupSize.height();
    int x;
    if (!AlignLeft) {
        x = EditRect.x() + EditRect.width() - PopupSize.width();
        if (x < Screen.x())
            x = EditRect.x();
    } else {
        x = EditRect.x();
        if (EditRect.x() + PopupSize.width() > screenRight)
            x = EditRect.x() + EditRect.width() - PopupSize.width();
    }
    // Horizontal clamp to the screen's left and right edges.
    if (x < Screen.x())
        x = Screen.x();
    else if (x + PopupSize.width() > screenRight)
        x = screenRight - PopupSize.width();
    return {x, y};
}

// Draws three 2 x 2 dots centred in an image six pixels narrower than the button, with gaps of 1
// to 3 pixels. Example: ButtonWidth 21 gives w 15, g = clamp(4,1,3) = 3 and x = (15-6-6)/2 = 1, so
// the dots sit at x 1, 6 and 11.
QImage EllipsisGlyph(int ButtonWidth)
{
    const int w = std::max(1, ButtonWidth - 6);
    QImage img(w, 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    const int g = std::clamp((w - 6) / 2, 1, 3);
    const int x = (w - 6 - 2 * g) / 2;
    for (int dot : {x, x + g + 2, x + 2 * g + 4})
        for (int dx = 0; dx < 2; ++dx)
            for (int dy = 1; dy < 3; ++dy)
                if (dot + dx >= 0 && dot + dx < w)
                    img.setPixel(dot + dx, dy, qRgb(0, 0, 0));
    return img;
}

// ---- TEditButton ----

TEditButton::TEditButton(TCustomComboEdit* Edit, QWidget* Parent) : TQvSpeedButton(Parent), FEdit(Edit)
{
    // Sets an explicit arrow so the button does not inherit the edit's text cursor, as child
    // widgets otherwise do.
    setCursor(Qt::ArrowCursor);
}

// Keeps the QImage for Glyph() and hands a converted bitmap to the speed button. A null image sets
// an empty bitmap, and the glyph count is at least 1.
void TEditButton::SetGlyphImage(const QImage& Glyph, int NumGlyphs)
{
    FGlyphImage = Glyph;
    TBitmap bitmap;
    if (!Glyph.isNull())
        QImageToTBitmap(Glyph, bitmap);
    SetGlyph(&bitmap);
    SetNumGlyphs(std::max(1, NumGlyphs));
}

void TEditButton::paintEvent(QPaintEvent* Event)
{
    TQvSpeedButton::paintEvent(Event);
    // A pressed button stays as the base drew it; otherwise two lines on its left edge join it
    // visually to the edit.
    if (State() == QvCtrlTypes::rbsDown)
        return;
    // Joins the button to the edit.
    QPainter p(this);
    p.setPen(TColorToQColor(NewStyleControls ? clBtnFace : clBtnShadow));
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(TColorToQColor(clBtnHighlight));
    p.drawLine(1, 1, 1, height() - 2);
}

void TEditButton::mousePressEvent(QMouseEvent* Event)
{
    // Decides on the press whether the coming click only closes a shown pop-up. If so, the pop-up
    // closes here with Accept set and Click then does nothing, so one press does not close and
    // reopen it. Otherwise the edit takes focus first.
    if (Event->button() == Qt::LeftButton) {
        FNoAction = FEdit->Popup() && FEdit->PopupVisible();
        if (FNoAction)
            FEdit->PopupCloseUp(FEdit, true);
        else if (FEdit->focusPolicy() & Qt::TabFocus && FEdit->isEnabled() && !FEdit->hasFocus())
            FEdit->setFocus(Qt::MouseFocusReason);
    }
    TQvSpeedButton::mousePressEvent(Event);
}

void TEditButton::Click()
{
    // FNoAction holds for one click only and is reset here.
    if (FNoAction) {
        FNoAction = false;
        return;
    }
    FEdit->DoClick();
}

// ---- TPopupWindow ----

TPopupWindow::TPopupWindow(QWidget* Editor)
    : QWidget(Editor, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint),
      FEditor(Editor)
{
    // Shown without activation or focus, so the edit keeps the keyboard while the pop-up is up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

// Only reports the close to its owner through OnCloseUp; hiding is left to the owner.
void TPopupWindow::CloseUp(bool Accept)
{
    if (OnCloseUp)
        OnCloseUp(this, Accept);
}

void TPopupWindow::Show(const QPoint& Origin)
{
    move(Origin);
    show();
    raise();
}

void TPopupWindow::Hide()
{
    hide();
}

// A left release over the pop-up's own area accepts, and one released outside its rectangle
// cancels.
void TPopupWindow::mouseReleaseEvent(QMouseEvent* Event)
{
    // Only the pop-up's own releases: a child's that it did not take come
    // up here too.
    if (Event->button() == Qt::LeftButton && !childAt(Event->position().toPoint()))
        CloseUp(rect().contains(Event->position().toPoint()));
}

// ---- TCustomComboEdit ----

TCustomComboEdit::TCustomComboEdit(QWidget* Parent) : QLineEdit(Parent)
{
    // The button sits in a container widget so UpdateBtnBounds can move both together; the
    // container's width is the button width.
    FBtnControl = new QWidget(this);
    FBtnControl->resize(DefEditBtnWidth, 17);
    FButton = new TEditButton(this, FBtnControl);
    FButton->setGeometry(0, 0, FBtnControl->width(), FBtnControl->height());
    resize(121, 21);
    // The minimum height follows the font; changeEvent recomputes it when the font changes.
    setMinimumHeight(GetMinHeight());
    UpdateBtnBounds();
    // Every text change goes through the virtual Change, which sends it to PopupChange while a
    // pop-up is shown.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    // Presses elsewhere cancel a shown pop-up.
    qApp->installEventFilter(this);
    // Ends construction: from here on SetButtonWidth ignores widths that reach the edit's own
    // width.
    FCreating = false;
}

TCustomComboEdit::~TCustomComboEdit()
{
    // Removes the application-wide filter so that later presses no longer reach this object.
    qApp->removeEventFilter(this);
}

void TCustomComboEdit::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    // Any value other than right or centre gives left alignment.
    setAlignment(Value == taRightJustify ? Qt::AlignRight : Value == taCenter ? Qt::AlignHCenter : Qt::AlignLeft);
}

QString TCustomComboEdit::ButtonHint() const
{
    return FButton->toolTip();
}

void TCustomComboEdit::SetButtonHint(const QString& Value)
{
    FButton->setToolTip(Value);
}

int TCustomComboEdit::ButtonWidth() const
{
    return FBtnControl->width();
}

// Ignores an unchanged width and, after construction, any width not smaller than the edit. A width
// of 0 or 1 hides the button, and the bounds, text margin and ellipsis glyph follow the new width.
void TCustomComboEdit::SetButtonWidth(int Value)
{
    if (Value == FBtnControl->width())
        return;
    if (!FCreating && Value >= width())
        return;
    FBtnControl->setVisible(Value > 1);
    FBtnControl->resize(std::max(0, Value), FBtnControl->height());
    FButton->resize(std::max(0, Value), FButton->height());
    UpdateBtnBounds();
    RecreateGlyph();
}

// The width counts as stored only when it differs from what the glyph kind sets by itself. For the
// default glyph that is one frame's width plus 6, but at least DefEditBtnWidth; for the drop-down
// it is the scroll bar width, and otherwise DefEditBtnWidth. Example: the 28-pixel calendar image
// with 2 glyphs gives 14 + 6 = 20, so 21 counts as the default.
bool TCustomComboEdit::IsButtonWidthStored() const
{
    if (FGlyphKind == gkDefault && !Glyph().isNull())
        return ButtonWidth() != std::max(Glyph().width() / NumGlyphs() + 6, DefEditBtnWidth);
    if (FGlyphKind == gkDropDown)
        return ButtonWidth() != ScrollBarWidth();
    return ButtonWidth() != DefEditBtnWidth;
}

void TCustomComboEdit::SetDirectInput(bool Value)
{
    FDirectInput = Value;
    ApplyReadOnly();
}

void TCustomComboEdit::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    ApplyReadOnly();
}

// The widget is read-only when either the property asks for it or direct typing is off.
// PopupCloseUp reapplies this to undo PopupDropDown's temporary read-only state.
void TCustomComboEdit::ApplyReadOnly()
{
    setReadOnly(FReadOnly || !FDirectInput);
}

// Rebuilds the glyph first so the width is taken from the new image. The default glyph can widen
// the button but never narrows it, and the drop-down takes the scroll bar width.
void TCustomComboEdit::SetGlyphKind(TGlyphKind Value)
{
    if (Value == FGlyphKind)
        return;
    FGlyphKind = Value;
    RecreateGlyph();
    if (FGlyphKind == gkDefault && !Glyph().isNull())
        SetButtonWidth(std::max(Glyph().width() / NumGlyphs() + 6, ButtonWidth()));
    else if (FGlyphKind == gkDropDown)
        SetButtonWidth(ScrollBarWidth());
}

// gkCustom keeps whatever SetGlyph set. The ellipsis depends on the current width, which is why
// SetButtonWidth calls this method.
void TCustomComboEdit::RecreateGlyph()
{
    switch (FGlyphKind) {
    case gkDefault: FButton->SetGlyphImage(GetDefaultBitmap(), FDefNumGlyphs); break;
    case gkDropDown: FButton->SetGlyphImage(DropDownGlyph(), 1); break;
    case gkEllipsis: FButton->SetGlyphImage(EllipsisGlyph(ButtonWidth()), 1); break;
    case gkCustom: break;
    }
}

const QImage& TCustomComboEdit::Glyph() const
{
    return FButton->GlyphImage();
}

// Setting an image switches the kind to gkCustom, so a later RecreateGlyph leaves it alone.
void TCustomComboEdit::SetGlyph(const QImage& Value)
{
    FGlyphKind = gkCustom;
    FButton->SetGlyphImage(Value, FButton->NumGlyphs());
}

int TCustomComboEdit::NumGlyphs() const
{
    return FButton->NumGlyphs();
}

// The glyph kind fixes the count, except for custom images, which may have 1 to 4.
void TCustomComboEdit::SetNumGlyphs(int Value)
{
    switch (FGlyphKind) {
    case gkDropDown:
    case gkEllipsis: Value = 1; break;
    case gkDefault: Value = FDefNumGlyphs; break;
    case gkCustom: Value = std::clamp(Value, 1, 4); break;
    }
    FButton->SetNumGlyphs(Value);
}

// With an input mask the displayed text, blank characters included, is returned.
std::string TCustomComboEdit::Text() const
{
    return (inputMask().isEmpty() ? text() : displayText()).toStdString();
}

void TCustomComboEdit::SetText(const std::string& Value)
{
    setText(QString::fromStdString(Value));
}

void TCustomComboEdit::SetEditMask(const std::string& Value)
{
    FEditMask = Value;
    setInputMask(EditMaskToInputMask(Value));
}

// Reads the pop-up widget's own visibility, unlike FPopupVisible, which this edit sets itself.
bool TCustomComboEdit::PopupVisible() const
{
    return FPopup && FPopup->isVisible();
}

// A shown pop-up is closed without accepting before it is replaced.
void TCustomComboEdit::SetPopup(TPopupWindow* Popup)
{
    if (FPopup && FPopupVisible)
        PopupCloseUp(this, false);
    FPopup = Popup;
}

// A read-only edit ignores both the button and its click key.
void TCustomComboEdit::DoClick()
{
    if (!FReadOnly)
        ButtonClick();
}

// Fires OnButtonClick before toggling the pop-up; a click while the pop-up is shown closes it with
// Accept set.
void TCustomComboEdit::ButtonClick()
{
    if (OnButtonClick)
        OnButtonClick(this);
    if (FPopup) {
        if (FPopupVisible)
            PopupCloseUp(FPopup, true);
        else
            PopupDropDown(true);
    }
}

// Does nothing without a pop-up, when read-only, or when the pop-up is already shown. It computes
// the screen position, seeds the pop-up with the current text (null when empty), focuses the edit
// and shows the pop-up. DisableEdit makes the edit read-only until PopupCloseUp restores it.
void TCustomComboEdit::PopupDropDown(bool DisableEdit)
{
    if (!FPopup || GetReadOnly() || FPopupVisible)
        return;
    const QPoint p = mapToGlobal(QPoint(0, 0));
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without any screen, bounds of 65536 x 65536 are used, so a normal pop-up is not moved.
    const QRect screenRect = s ? s->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
    const QPoint origin = ComboPopupOrigin(QRect(p, size()), FPopup->size(), screenRect, FPopupAlign == epaLeft);
    const std::string text = Text();
    SetPopupValue(text.empty() ? QVariant() : QVariant(QString::fromStdString(text)));
    if (focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus(Qt::OtherFocusReason);
    ShowPopup(origin);
    FPopupVisible = true;
    if (DisableEdit)
        setReadOnly(true);
}

// The order matters: the value is read before hiding, focus returns, read-only is restored, and
// FPopupVisible is cleared before AcceptValue, so the text change it causes reaches OnChange
// rather than PopupChange.
void TCustomComboEdit::PopupCloseUp(QObject*, bool Accept)
{
    if (!FPopup || !FPopupVisible)
        return;
    // Releases any mouse grab still held so that the next click reaches its target.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QVariant value = GetPopupValue();
    HidePopup();
    // The focus comes back, unless it is leaving for another control.
    try {
        if (!FLosingFocus && focusPolicy() != Qt::NoFocus && isEnabled())
            setFocus(Qt::OtherFocusReason);
    } catch (...) {
    }
    SetDirectInput(FDirectInput);
    update();
    FPopupVisible = false;
    // AcceptPopup may rewrite the value or veto it, and EditCanModify must also allow the change.
    if (Accept && AcceptPopup(value) && EditCanModify()) {
        AcceptValue(value);
        if (hasFocus())
            SelectAll();
    }
}

void TCustomComboEdit::ShowPopup(const QPoint& Origin)
{
    FPopup->Show(Origin);
}

void TCustomComboEdit::HidePopup()
{
    FPopup->Hide();
}

QVariant TCustomComboEdit::GetPopupValue() const
{
    return FPopup ? FPopup->GetValue() : QVariant(QString());
}

void TCustomComboEdit::SetPopupValue(const QVariant& Value)
{
    if (FPopup)
        FPopup->SetValue(Value);
}

// Accepts every value unchanged; the date edit overrides this.
bool TCustomComboEdit::AcceptPopup(QVariant&)
{
    return true;
}

// The same text leaves the modified flag untouched.
void TCustomComboEdit::AcceptValue(const QVariant& Value)
{
    const std::string s = Value.toString().toStdString();
    if (Text() == s)
        return;
    // Re-reads the widget's visibility before the text is set, so Change routes the change
    // accordingly.
    FPopupVisible = PopupVisible();
    SetText(s);
    setModified(true);
}

void TCustomComboEdit::Change()
{
    if (FPopupVisible)
        PopupChange();
    else if (OnChange)
        OnChange(this);
}

// Selects all only when typing is allowed.
void TCustomComboEdit::SelectAll()
{
    if (FDirectInput)
        selectAll();
}

int TCustomComboEdit::GetTextHeight() const
{
    // Takes the smaller of the application's and this widget's font heights.
    return std::min(QFontMetrics(QApplication::font()).height(), fontMetrics().height());
}

int TCustomComboEdit::GetMinHeight() const
{
    // Text height plus 5: a 13-pixel font gives 18.
    return GetTextHeight() + 4 * 1 + 1;
}

// Packs the virtual key code and the Shift, Ctrl and Alt bits into one 16-bit shortcut to compare
// with FClickKey. Keys without a code give 0, which cannot match because keyPressEvent skips an
// FClickKey of 0.
uint16_t TCustomComboEdit::ShortCutOf(const QKeyEvent* Event)
{
    const int vk = QtKeyToVirtualKey(Event->key(), Event->modifiers());
    if (vk == 0)
        return 0;
    uint16_t sc = static_cast<uint16_t>(vk);
    if (Event->modifiers() & Qt::ShiftModifier)
        sc |= scShift;
    if (Event->modifiers() & Qt::ControlModifier)
        sc |= scCtrl;
    if (Event->modifiers() & Qt::AltModifier)
        sc |= scAlt;
    return sc;
}

void TCustomComboEdit::keyPressEvent(QKeyEvent* Event)
{
    // The click key triggers the button's action only while the button has a width.
    if (FClickKey != 0 && ShortCutOf(Event) == FClickKey && ButtonWidth() > 0) {
        DoClick();
        Event->accept();
        return;
    }
    const int key = Event->key();
    // Return, Enter and Escape close a shown pop-up, Escape without accepting. Otherwise the line
    // edit processes them and the event is then ignored so that it propagates.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        if (FPopupVisible) {
            PopupCloseUp(FPopup, key != Qt::Key_Escape);
            Event->accept();
            return;
        }
        // Not taken here: the form sees it as a dialog key.
        QLineEdit::keyPressEvent(Event);
        Event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TCustomComboEdit::mousePressEvent(QMouseEvent* Event)
{
    // With a pop-up, a left press first takes focus. If focus is refused the press is dropped, and
    // a shown pop-up closes without accepting.
    if (FPopup && Event->button() == Qt::LeftButton) {
        if (focusPolicy() != Qt::NoFocus && isEnabled())
            setFocus(Qt::MouseFocusReason);
        if (!hasFocus())
            return;
        if (FPopupVisible)
            PopupCloseUp(FPopup, false);
    }
    QLineEdit::mousePressEvent(Event);
}

void TCustomComboEdit::resizeEvent(QResizeEvent* Event)
{
    QLineEdit::resizeEvent(Event);
    // Keeps the button at the right edge after every resize.
    UpdateBtnBounds();
}

void TCustomComboEdit::focusInEvent(QFocusEvent* Event)
{
    FFocused = true;
    QLineEdit::focusInEvent(Event);
    // Keyboard focus, such as tab or a shortcut, selects all; clicks, pop-ups and focus set by
    // this code leave the selection as it is.
    if (Event->reason() != Qt::MouseFocusReason && Event->reason() != Qt::PopupFocusReason &&
        Event->reason() != Qt::OtherFocusReason)
        SelectAll();
}

void TCustomComboEdit::focusOutEvent(QFocusEvent* Event)
{
    FFocused = false;
    QLineEdit::focusOutEvent(Event);
    // Leaving focus closes the pop-up without accepting, unless focus went to a pop-up.
    // FLosingFocus stops PopupCloseUp from taking focus back.
    if (Event->reason() != Qt::PopupFocusReason) {
        FLosingFocus = true;
        PopupCloseUp(FPopup, false);
        FLosingFocus = false;
    }
}

void TCustomComboEdit::changeEvent(QEvent* Event)
{
    QLineEdit::changeEvent(Event);
    // Enabling or disabling the edit does the same to the button; a font change recomputes the
    // minimum height and the text margin.
    if (Event->type() == QEvent::EnabledChange)
        FButton->setEnabled(isEnabled());
    else if (Event->type() == QEvent::FontChange) {
        setMinimumHeight(GetMinHeight());
        SetEditRect();
    }
}

bool TCustomComboEdit::eventFilter(QObject* Watched, QEvent* Event)
{
    // A press anywhere but on the edit, its button or its pop-up cancels
    // the pop-up.
    if (Event->type() == QEvent::MouseButtonPress && FPopupVisible && Watched->isWidgetType()) {
        // The cast is valid because isWidgetType was checked just before.
        auto* w = static_cast<QWidget*>(Watched);
        if (w != this && !FBtnControl->isAncestorOf(w) && w != FBtnControl && FPopup && w != FPopup &&
            !FPopup->isAncestorOf(w))
            PopupCloseUp(w, false);
    }
    return QLineEdit::eventFilter(Watched, Event);
}

void TCustomComboEdit::UpdateBtnBounds()
{
    // Inside the edit's frame, full inner height.
    const int frame = hasFrame() ? 2 : 0;
    // Example: a framed 121 x 21 edit with a 21-pixel button places it at x 98, y 2, with size 21
    // x 17.
    const int w = FBtnControl->width();
    FBtnControl->setGeometry(width() - w - frame, frame, w, std::max(0, height() - 2 * frame));
    FButton->setGeometry(0, 0, w, FBtnControl->height());
    SetEditRect();
}

void TCustomComboEdit::SetEditRect()
{
    // The right margin keeps text from running under the button; a hidden button frees the space.
    setTextMargins(0, 0, FBtnControl->isVisibleTo(this) ? FBtnControl->width() + 2 : 0, 0);
}

// ---- TFileDirEdit ----

TFileDirEdit::TFileDirEdit(QWidget* Parent) : TCustomComboEdit(Parent)
{
    SetGlyphKind(gkDefault);
    // Drops stay refused until SetAcceptFiles turns them on.
    setAcceptDrops(false);
}

QImage TFileDirEdit::GetDefaultBitmap()
{
    // Built once and shared by every file and directory edit.
    static const QImage folder = FolderGlyph();
    return folder;
}

void TFileDirEdit::SetAcceptFiles(bool Value)
{
    FAcceptFiles = Value;
    setAcceptDrops(Value);
}

void TFileDirEdit::DoBeforeDialog(std::string& FileName, bool& Action)
{
    if (OnBeforeDialog)
        OnBeforeDialog(this, FileName, Action);
}

void TFileDirEdit::DoAfterDialog(std::string& FileName, bool& Action)
{
    if (OnAfterDialog)
        OnAfterDialog(this, FileName, Action);
}

namespace {

// Collects local file paths from a drag's URLs; other URLs are skipped, so a drag of only web
// links yields nothing.
std::vector<std::string> DroppedFiles(const QMimeData* Data)
{
    std::vector<std::string> files;
    if (!Data || !Data->hasUrls())
        return files;
    for (const QUrl& url : Data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.push_back(url.toLocalFile().toStdString());
    return files;
}

}  // namespace

// Enter and move accept only when files are enabled and the drag carries at least one local file.
void TFileDirEdit::dragEnterEvent(QDragEnterEvent* Event)
{
    if (FAcceptFiles && !DroppedFiles(Event->mimeData()).empty())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TFileDirEdit::dragMoveEvent(QDragMoveEvent* Event)
{
    if (FAcceptFiles && !DroppedFiles(Event->mimeData()).empty())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TFileDirEdit::dropEvent(QDropEvent* Event)
{
    // The list is cleared first; without FMultipleDirs only the first file is taken. OnDropFiles
    // fires after all files are received.
    const std::vector<std::string> files = FAcceptFiles ? DroppedFiles(Event->mimeData()) : std::vector<std::string>{};
    if (files.empty()) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    ClearFileList();
    for (const std::string& f : files) {
        ReceptFileDir(f);
        if (!FMultipleDirs)
            break;
    }
    if (OnDropFiles)
        OnDropFiles(this);
}

// ---- TFilenameEdit ----

namespace {

// Wraps a name that contains a space in double quotes unless it already starts with one: a b
// becomes "a b".
std::string QuotedName(const std::string& Name)
{
    if (Name.find(' ') != std::string::npos && (Name.empty() || Name.front() != '"'))
        return "\"" + Name + "\"";
    return Name;
}

// The text of an existing file is kept whole; otherwise the text is split as a command line and
// only its program part is returned.
std::string ClipFilename(const std::string& Text)
{
    if (FileExists(Text))
        return Text;
    std::string exe, params;
    SplitCommandLine(Text, exe, params);
    return exe;
}

// Directory part without a trailing slash, except a lone "/", which stays.
std::string DirPart(const std::string& Name)
{
    std::string dir = ExtractFilePath(Name);
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

}  // namespace

TFilenameEdit::TFilenameEdit(QWidget* Parent)
    : TFileDirEdit(Parent), FFilter(ResStr(LoadStr(SDefaultFilter))), FTitle(ResStr(LoadStr(SBrowse)))
{
}

bool TFilenameEdit::IsFilterStored() const
{
    return FFilter != LoadStr(SDefaultFilter);
}

bool TFilenameEdit::IsTitleStored() const
{
    return FTitle != LoadStr(SBrowse);
}

void TFilenameEdit::SetDialogOptions(TOpenOptions Value)
{
    if (Value == FOptions)
        return;
    // The multi-select option sets FMultipleDirs, and turning it off drops the collected files.
    FOptions = Value;
    FMultipleDirs = Value.testFlag(ofAllowMultiSelect);
    if (!FMultipleDirs)
        ClearFileList();
}

std::string TFilenameEdit::FileName() const
{
    return ClipFilename(Text());
}

void TFilenameEdit::SetFileName(const std::string& Value)
{
    // Throws EComboEditError with the name when a non-empty name's program part is invalid;
    // otherwise shows the name, quoted if needed, and clears the collected list.
    if (!Value.empty() && !ValidFileName(ClipFilename(Value)))
        throw EComboEditError(ReplaceStr(ResStr("Invalid file name - %s"), "%s", Value));
    SetText(QuotedName(Value));
    ClearFileList();
}

std::string TFilenameEdit::GetLongName() const
{
    return ShortToLongFileName(FileName());
}

std::string TFilenameEdit::GetShortName() const
{
    return LongToShortFileName(FileName());
}

void TFilenameEdit::ReceptFileDir(const std::string& AFileName)
{
    // In multi mode the first file also sets the text, and every file is appended to FFiles.
    if (!FMultipleDirs) {
        SetFileName(AFileName);
        return;
    }
    if (FFiles.empty())
        SetFileName(AFileName);
    FFiles.push_back(AFileName);
}

void TFilenameEdit::ButtonClick()
{
    // Runs the base click first. OnBeforeDialog may edit the name or cancel, and a valid name
    // seeds the dialog's folder and file. The dialog then runs, OnAfterDialog may edit the result
    // or veto it, and finally the text and the remembered folder are updated.
    TCustomComboEdit::ButtonClick();
    std::string temp = ClipFilename(Text());
    bool action = true;
    DoBeforeDialog(temp, action);
    if (!action)
        return;
    // An invalid name leaves the previous dialog file and folder as they were; a name without a
    // file part clears the file.
    if (ValidFileName(temp)) {
        const std::string dir = DirPart(temp);
        if (!dir.empty() && DirExists(dir))
            FInitialDir = dir;
        const std::string name = ExtractFileName(temp);
        if (name.empty() || !ValidFileName(name))
            temp.clear();
        FDialogFileName = temp;
    }
    TFileDialogRequest request;
    // The dialog kind is converted to the dialog mode by its value.
    request.Mode = static_cast<TFileDialogMode>(FDialogKind);
    request.Title = FTitle;
    request.Filter = FFilter;
    request.FilterIndex = FFilterIndex;
    request.InitialDir = FInitialDir;
    request.FileName = FDialogFileName;
    request.DefaultExt = FDefaultExt;
    request.MultiSelect = FOptions.testFlag(ofAllowMultiSelect);
    request.Owner = this;
    const TFileDialogResult result = RunFileDialog(request);
    action = result.Ok;
    if (action) {
        FFilterIndex = result.FilterIndex;
        // The first chosen file becomes the text; in multi mode all chosen files are kept in
        // FFiles.
        FDialogFileName = result.Files.front();
        if (FMultipleDirs)
            FFiles = result.Files;
        temp = FDialogFileName;
    }
    // Focus returns before OnAfterDialog runs.
    if (isEnabled())
        setFocus(Qt::OtherFocusReason);
    DoAfterDialog(temp, action);
    if (action) {
        SetText(QuotedName(temp));
        // The next dialog opens in the chosen file's folder.
        FInitialDir = DirPart(FDialogFileName);
    }
}

// ---- TDirectoryEdit ----

TDirectoryEdit::TDirectoryEdit(QWidget* Parent) : TFileDirEdit(Parent) {}

void TDirectoryEdit::ReceptFileDir(const std::string& AFileName)
{
    // A dropped file contributes its folder, and anything else is taken as a directory. In multi
    // mode the folders are joined with ';'.
    const std::string dir = FileExists(AFileName) ? ExtractFilePath(AFileName) : AFileName;
    if (!FMultipleDirs || Text().empty())
        SetText(dir);
    else
        SetText(Text() + ";" + dir);
}

std::string TDirectoryEdit::ConvertNames(bool Long) const
{
    // Converts each ';'-separated part to its long or short form and rejoins the non-empty ones; a
    // single-directory edit converts the whole text.
    auto convert = [Long](const std::string& S) { return Long ? ShortToLongPath(S) : LongToShortPath(S); };
    if (!FMultipleDirs)
        return convert(Text());
    const std::string text = Text();
    std::string result;
    int32_t pos = 1;
    while (pos <= static_cast<int32_t>(text.size())) {
        const std::string piece = convert(ExtractSubstr(text, pos, CharSet(";")));
        if (piece.empty())
            continue;
        result += (result.empty() ? "" : ";") + piece;
    }
    return result;
}

std::string TDirectoryEdit::GetLongName() const
{
    return ConvertNames(true);
}

std::string TDirectoryEdit::GetShortName() const
{
    return ConvertNames(false);
}

void TDirectoryEdit::ButtonClick()
{
    TCustomComboEdit::ButtonClick();
    std::string temp = Text();
    bool action = true;
    DoBeforeDialog(temp, action);
    if (!action)
        return;
    // The file system's root where the edit says nowhere.
    if (temp.empty())
        temp = FInitialDir.empty() ? "/" : FInitialDir;
    if (!DirExists(temp))
        temp = "/";
    // dkWin32 uses the folder-browse routine with FDialogText; other kinds use the general
    // directory dialog.
    if (FDialogKind == dkWin32) {
        action = BrowseDirectory(temp, FDialogText, 0);
    } else {
        TDirDialogRequest request;
        request.Directory = temp;
        request.Owner = this;
        action = RunDirDialog(request, temp);
    }
    if (isEnabled())
        setFocus(Qt::OtherFocusReason);
    DoAfterDialog(temp, action);
    if (!action)
        return;
    if (hasSelectedText())
        del();
    if (FMultipleDirs && !Text().empty())
        SetText(Text() + ";" + temp);
    else
        SetText(temp);
    if (!temp.empty() && DirExists(temp))
        FInitialDir = temp;
}

// ---- TCustomDateEdit ----

TDateTime DateOrDefault(TDateTime Value, TDateTime Default)
{
    // NullDate stands for no date.
    return Value == NullDate ? Default : Value;
}

TCustomDateEdit::TCustomDateEdit(QWidget* Parent) : TCustomComboEdit(Parent), FTitle(ResStr(LoadStr(SDateDlgTitle)))
{
    // Order: two glyph frames, the date format, the calendar pop-up, then the glyph. The mask
    // itself is set by TDateEdit.
    SetDefNumGlyphs(2);
    UpdateFormat();
    CreatePopup();
    SetGlyphKind(gkDefault);
}

TCustomDateEdit::~TCustomDateEdit()
{
    // Clears the calendar's callback so that a close during teardown does not call back into this
    // edit.
    if (FCalendar)
        FCalendar->OnCloseUp = nullptr;
}

void TCustomDateEdit::CreatePopup()
{
    // Each call creates a new calendar and installs it through SetPopup, which first closes a
    // shown pop-up. Closing the calendar calls back into PopupCloseUp.
    FCalendar = CreatePopupCalendar(this);
    FCalendar->OnCloseUp = [this](QObject* Sender, bool Accept) { PopupCloseUp(Sender, Accept); };
    FCalendar->setAutoFillBackground(true);
    QPalette pal = FCalendar->palette();
    pal.setColor(QPalette::Window, TColorToQColor(FPopupColor));
    FCalendar->setPalette(pal);
    SetPopup(FCalendar);
}

QImage TCustomDateEdit::GetDefaultBitmap()
{
    static const QImage calendar = CalendarGlyph();
    return calendar;
}

bool TCustomDateEdit::FourDigitYear() const
{
    switch (FYearDigits) {
    case dyFour: return true;
    case dyTwo: return false;
    case dyDefault: break;
    }
    // dyDefault follows the global qv::FourDigitYear setting.
    return qv::FourDigitYear;
}

void TCustomDateEdit::UpdateFormat()
{
    // The default format, cut to at most 10 characters.
    FDateFormat = DefDateFormat(FourDigitYear()).substr(0, 10);
}

void TCustomDateEdit::UpdateMask()
{
    // Keeps the date across a format change: reads it with the old format, rebuilds the format and
    // mask, then writes it back in the new format. Setting an empty mask first removes the old Qt
    // mask before the new one is applied.
    const TDateTime date = Date();
    const std::string oldFormat = FDateFormat;
    UpdateFormat();
    const std::string mask = DefDateMask(FBlanksChar, FourDigitYear());
    if (mask != EditMask() || oldFormat != FDateFormat) {
        SetEditMask("");
        SetEditMask(mask);
    }
    UpdatePopup();
    SetDate(date);
}

void TCustomDateEdit::UpdatePopup()
{
    if (FCalendar)
        SetupPopupCalendar(FCalendar, FStartOfWeek, FWeekends, FWeekendColor, FCalendarHints);
}

TDateTime TCustomDateEdit::Date() const
{
    // Parses the text with FDateFormat, passing today or NullDate as the fallback according to
    // FDefaultToday.
    return StrToDateFmtDef(FDateFormat, Text(), FDefaultToday ? Today() : NullDate);
}

void TCustomDateEdit::SetDate(TDateTime Value)
{
    // Invalid dates and NullDate become today or empty text according to FDefaultToday. The
    // modified flag is set only when the parsed date changes.
    if (!ValidDate(Value) || Value == NullDate)
        Value = FDefaultToday ? Today() : NullDate;
    const TDateTime old = Date();
    if (Value == NullDate) {
        SetText("");
    } else {
        SetText(FormatDateText(FDateFormat, Value));
    }
    setModified(Date() != old);
}

void TCustomDateEdit::ApplyDate(TDateTime Value)
{
    SetDate(Value);
    SelectAll();
}

bool TCustomDateEdit::IsTextStored() const
{
    // Text counts as stored when it holds any character other than a space, a NUL, the date
    // separator or the blank character, so an untouched mask such as "  .  .    " does not.
    for (char c : Text())
        if (c != 0 && c != ' ' && c != DateLocale().DateSeparator && c != FBlanksChar)
            return true;
    return false;
}

bool TCustomDateEdit::IsDialogTitleStored() const
{
    return !FTitle.empty() && FTitle != LoadStr(SDateDlgTitle);
}

void TCustomDateEdit::CheckValidDate()
{
    if (!IsTextStored())
        return;
    // Reparses strictly and rewrites the text, and FFormatting keeps Change quiet during the
    // rewrite. On an exception it resets the flag, refocuses the edit and rethrows.
    FFormatting = true;
    try {
        SetDate(StrToDateFmt(FDateFormat, Text()));
    } catch (...) {
        FFormatting = false;
        if (isEnabled())
            setFocus(Qt::OtherFocusReason);
        throw;
    }
    FFormatting = false;
}

void TCustomDateEdit::Change()
{
    if (!FFormatting)
        TCustomComboEdit::Change();
}

void TCustomDateEdit::focusOutEvent(QFocusEvent* Event)
{
    TCustomComboEdit::focusOutEvent(Event);
    // Checks the date after focus leaves, unless a pop-up took it. Exceptions go to the
    // application's handler instead of leaving the event.
    if (FCheckOnExit && Event->reason() != Qt::PopupFocusReason) {
        try {
            CheckValidDate();
        } catch (const std::exception& E) {
            ApplicationHandleException(E);
        }
    }
}

void TCustomDateEdit::SetBlanksChar(int Value)
{
    // Control characters become a space: 9 gives ' '.
    const char c = static_cast<char>(Value < 32 ? 32 : Value);
    if (c == FBlanksChar)
        return;
    FBlanksChar = c;
    UpdateMask();
}

void TCustomDateEdit::SetYearDigits(TYearDigits Value)
{
    if (Value == FYearDigits)
        return;
    FYearDigits = Value;
    UpdateMask();
}

TColor TCustomDateEdit::PopupColor() const
{
    return FPopupColor;
}

void TCustomDateEdit::SetPopupColor(TColor Value)
{
    FPopupColor = Value;
    if (FCalendar) {
        QPalette pal = FCalendar->palette();
        pal.setColor(QPalette::Window, TColorToQColor(Value));
        FCalendar->setPalette(pal);
    }
}

void TCustomDateEdit::SetCalendarStyle(TCalendarStyle Value)
{
    if (Value == CalendarStyle())
        return;
    // csDialog removes the calendar so that a click opens SelectDate; any other style builds a new
    // calendar.
    if (Value == csDialog) {
        SetPopup(nullptr);
        delete FCalendar;
        FCalendar = nullptr;
    } else {
        CreatePopup();
        UpdatePopup();
    }
}

void TCustomDateEdit::SetCalendarHints(const QStringList& Value)
{
    // Keeps at most 4 hints.
    FCalendarHints = Value.mid(0, 4);
    UpdatePopup();
}

void TCustomDateEdit::SetStartOfWeek(TDayOfWeekName Value)
{
    if (Value == FStartOfWeek)
        return;
    FStartOfWeek = Value;
    UpdatePopup();
}

void TCustomDateEdit::SetStartOfWeekQ(int V)
{
    // Values outside 0..6 are clamped to that range.
    SetStartOfWeek(static_cast<TDayOfWeekName>(std::clamp(V, 0, 6)));
}

void TCustomDateEdit::SetWeekends(int Value)
{
    // Only the low 7 bits are kept: 0xFF becomes 0x7F.
    if (static_cast<TDaysOfWeek>(Value & 0x7F) == FWeekends)
        return;
    FWeekends = static_cast<TDaysOfWeek>(Value & 0x7F);
    UpdatePopup();
}

void TCustomDateEdit::SetWeekendColor(int Value)
{
    if (Value == FWeekendColor)
        return;
    FWeekendColor = Value;
    UpdatePopup();
}

void TCustomDateEdit::SetPopupValue(const QVariant& Value)
{
    if (!Popup())
        return;
    // Hands the calendar a date rather than text: the text parsed with FDateFormat, with today as
    // the fallback.
    const TDateTime d = StrToDateFmtDef(FDateFormat, Value.toString().toStdString(), Today());
    Popup()->SetValue(QVariant(d));
}

bool TCustomDateEdit::AcceptPopup(QVariant& Value)
{
    bool result = true;
    // Without OnAcceptDate the value passes unchanged. Otherwise it is converted to a date: null
    // or empty gives NullDate, and an unconvertible value gives today or NullDate. The handler may
    // change or veto the date, which is stored back as a number.
    if (!OnAcceptDate)
        return result;
    TDateTime d = NullDate;
    if (!Value.isNull() && Value.isValid() && !(Value.typeId() == QMetaType::QString && Value.toString().isEmpty())) {
        bool ok = false;
        d = Value.toDouble(&ok);
        if (!ok)
            d = FDefaultToday ? Today() : NullDate;
    }
    OnAcceptDate(this, d, result);
    if (result)
        Value = QVariant(d);
    return result;
}

void TCustomDateEdit::AcceptValue(const QVariant& Value)
{
    bool ok = false;
    // A non-numeric value clears the date; the modified flag is set when the text changed.
    const TDateTime d = Value.toDouble(&ok);
    const std::string before = Text();
    SetDate(ok ? d : NullDate);
    if (Text() != before)
        setModified(true);
}

void TCustomDateEdit::ButtonClick()
{
    TCustomComboEdit::ButtonClick();
    // Only the dialog style is handled here, since the pop-up style is handled by the base. A
    // cancelled dialog or a veto from OnAcceptDate leaves the date unchanged.
    if (CalendarStyle() != csDialog)
        return;
    TDateTime d = Date();
    const bool ok = SelectDate(d, FTitle, FStartOfWeek, FWeekends, FWeekendColor, FCalendarHints);
    if (isEnabled())
        setFocus(Qt::OtherFocusReason);
    if (!ok)
        return;
    bool action = true;
    if (OnAcceptDate)
        OnAcceptDate(this, d, action);
    if (!action)
        return;
    SetDate(d);
    if (hasFocus())
        SelectAll();
}

void TCustomDateEdit::keyPressEvent(QKeyEvent* Event)
{
    const int key = Event->key();
    const bool keypad = Event->modifiers() & Qt::KeypadModifier;
    const bool shifted = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Arrow and page keys, and keypad plus and minus, go to a shown calendar. Otherwise unmodified
    // keypad plus or minus steps the date by one day, and 'T' sets today. While typing is allowed,
    // '+' and '-' from other keys are swallowed.
    const bool stepKey = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left ||
                         key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                         (keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus));
    if (stepKey && PopupShownFlag() && Popup()) {
        Popup()->PopupKeyDown(Event);
        Event->accept();
        return;
    }
    if (!shifted && DirectInput() && keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
        // Example: with empty text, keypad plus gives today + 1.
        ApplyDate(DateOrDefault(Date(), Today()) + (key == Qt::Key_Plus ? 1 : -1));
        Event->accept();
        return;
    }
    const QString text = Event->text();
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    if (c == '+' || c == '-' || c == 'T' || c == 't') {
        if (PopupShownFlag() && Popup()) {
            Popup()->PopupKeyPress(Event);
            Event->accept();
            return;
        }
        if (DirectInput()) {
            if (c == 'T' || c == 't')
                ApplyDate(Today());
            Event->accept();
            return;
        }
    }
    TCustomComboEdit::keyPressEvent(Event);
}

void TCustomDateEdit::changeEvent(QEvent* Event)
{
    TCustomComboEdit::changeEvent(Event);
    // The application hands the locale's new settings to every widget.
    if (Event->type() == QEvent::LocaleChange)
        UpdateMask();
}

TDateEdit::TDateEdit(QWidget* Parent) : TCustomDateEdit(Parent)
{
    // The mask is set here, after the base constructors have run, so it sees the full date-edit
    // state.
    UpdateMask();
}

void DateFormatChanged()
{
    // Reapplies the format and mask on every live date edit when the global date settings change;
    // without an application object there are no widgets.
    if (!qApp)
        return;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* edit = qobject_cast<TCustomDateEdit*>(w))
            edit->UpdateMask();
}

}  // namespace qv
