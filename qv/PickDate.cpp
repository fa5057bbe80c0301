/*
 * Builds the month calendar and the pop-up and dialog around it. TQvCalendar keeps one date in
 * FDate and derives the grid from it: FillMonth computes FMonthOffset and the selected cell,
 * CellDayText maps any cell to its text, and paintEvent draws all 49 cells through DrawCell. Date
 * changes from keys, clicks and the four navigation buttons go through SetCalendarDate,
 * SetDatePart or StepMonth, and each actual change fires OnChange, which the pop-up and the dialog
 * use to rewrite their month title. PopupDate, SelectDate and SelectDateStr create the dialog,
 * place it, run it modally and write the date back only when it is accepted.
 */
#include "qv/PickDate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

#include "platform/base/Exceptions.h"
#include "platform/base/Strings.h"
#include "platform/gui/GraphicsQt.h"
#include "qv/QvCConst.h"
#include "qv/QvStrUtils.h"
#include "qv/qvVclutils_window.h"

namespace qv {

// Not const: the TPopupCalendar constructor reads it each time and never sizes the pop-up below
// 180 x 120.
QSize PopupCalendarSize(187, 124);

namespace {

// The 8 x 6 arrows of the navigation buttons: one or two triangles
// pointing left (Back) or right.
// White is transparent (the bottom-left pixel).
void SetArrowGlyph(TQvSpeedButton* Button, bool Back, bool Double)
{
    QImage img(8, 6, QImage::Format_RGB32);
    // The fill is needed because only the black pixels set below form the arrow.
    img.fill(Qt::white);
    const int tips = Double ? 2 : 1;
    const int start = Double ? 1 : 3;
    // Each triangle has three columns that grow from one pixel at the tip (row 2) to five pixels
    // (rows 0 to 4), and Back puts the tip column on the left; a single arrow covers x 3 to 5, a
    // double one x 1 to 3 and x 4 to 6.
    for (int t = 0; t < tips; ++t)
        for (int col = 0; col < 3; ++col)
            for (int y = 2 - col; y <= 2 + col; ++y) {
                const int x = start + t * 3 + (Back ? col : 2 - col);
                img.setPixel(x, y, qRgb(0, 0, 0));
            }
    TBitmap bitmap;
    QImageToTBitmap(img, bitmap);
    Button->SetGlyph(&bitmap);
}

void DecodeParts(TDateTime D, int& Y, int& M, int& Dd)
{
    DecodeDate(D, Y, M, Dd);
}

void SetHints(const std::array<TQvTimerSpeedButton*, 4>& Buttons, const QStringList& Hints)
{
    // At most four hints are used; an empty entry keeps the tooltip that MakeButtons set from the
    // resource.
    for (int i = 0; i < std::min<int>(Hints.size(), 4); ++i)
        if (!Hints[i].isEmpty())
            Buttons[i]->setToolTip(Hints[i]);
}

// The short hint of a "short|long" text.
QString ShortHint(int32_t Ident)
{
    const std::string s = ResStr(LoadStr(Ident));
    // With no '|' find gives npos and substr keeps the whole text.
    return QString::fromStdString(s.substr(0, s.find('|')));
}

std::array<TQvTimerSpeedButton*, 4> MakeButtons(QWidget* Parent, int Size, const std::array<int, 4>& Lefts, int Top,
                                                   TQvCalendar* Calendar)
{
    static const int32_t hints[4] = {SPrevYear, SPrevMonth, SNextMonth, SNextYear};
    std::array<TQvTimerSpeedButton*, 4> buttons{};
    for (int i = 0; i < 4; ++i) {
        auto* b = new TQvTimerSpeedButton(Parent);
        b->setGeometry(Lefts[i], Top, Size, Size);
        // Buttons 0 and 1 point back; the year buttons (0 and 3) get the double arrow.
        SetArrowGlyph(b, i < 2, i == 0 || i == 3);
        b->setToolTip(ShortHint(hints[i]));
        buttons[i] = b;
    }
    // The handlers hold Calendar by pointer and step it directly, so the buttons need no owner of
    // their own.
    buttons[0]->OnClick = [Calendar](QObject*) { Calendar->GoPrevYear(); };
    buttons[1]->OnClick = [Calendar](QObject*) { Calendar->GoPrevMonth(); };
    buttons[2]->OnClick = [Calendar](QObject*) { Calendar->GoNextMonth(); };
    buttons[3]->OnClick = [Calendar](QObject*) { Calendar->GoNextYear(); };
    return buttons;
}

}  // namespace

std::string FormatDateText(const std::string& Format, TDateTime Date)
{
    const std::string sep(1, DateLocale().DateSeparator);
    // Every "/" in Format becomes the separator wrapped in double quotes; with separator '.',
    // "dd/mm/yyyy" becomes dd"."mm"."yyyy before formatting.
    return FormatDateTime(ReplaceStr(Format, "/", "\"" + sep + "\""), Date);
}

std::string CalendarTitle(TDateTime Date)
{
    int y, m, d;
    DecodeParts(Date, y, m, d);
    // Months decode as 1 to 12, so m - 1 indexes the 0-based name list.
    return DateLocale().LongMonthNames[m - 1] + ", " + std::to_string(y);
}

// ---- TQvTimerSpeedButton ----

TQvTimerSpeedButton::TQvTimerSpeedButton(QWidget* Parent) : TQvSpeedButton(Parent)
{
    // Enables repeated clicks while held; the click handlers themselves are set by MakeButtons.
    SetAllowTimer(true);
    SetStyle(QvCtrlTypes::bsWin31);
}

// ---- TQvCalendar ----

TQvCalendar::TQvCalendar(QWidget* Parent) : QWidget(Parent), FFixedColor(clBtnFace)
{
    // StrongFocus lets the grid take keyboard focus so keyPressEvent reaches CalendarKeyDown.
    setFocusPolicy(Qt::StrongFocus);
    FDate = Today();
    RefreshMonth();
}

int TQvCalendar::Day() const
{
    // Day, Month and Year each decode FDate again rather than caching parts, so they never
    // disagree with it.
    int y, m, d;
    DecodeParts(FDate, y, m, d);
    return d;
}

int TQvCalendar::Month() const
{
    int y, m, d;
    DecodeParts(FDate, y, m, d);
    return m;
}

int TQvCalendar::Year() const
{
    int y, m, d;
    DecodeParts(FDate, y, m, d);
    return y;
}

int TQvCalendar::DaysInShownMonth() const
{
    return DaysPerMonth(Year(), Month());
}

void TQvCalendar::SetCalendarDate(TDateTime Value)
{
    // Setting the same date fires no OnChange, so callers that need a fresh title call their title
    // update themselves.
    if (Value == FDate)
        return;
    FDate = Value;
    RefreshMonth();
    NotifyChange();
}

void TQvCalendar::SetUseCurrentDate(bool Value)
{
    if (Value == FUseCurrentDate)
        return;
    FUseCurrentDate = Value;
    // Switching on jumps to today; switching off keeps the shown date. Neither fires OnChange.
    if (Value) {
        FDate = Today();
        RefreshMonth();
    }
}

void TQvCalendar::SetStartOfWeek(TDayOfWeekName Value)
{
    if (Value == FStartOfWeek)
        return;
    FStartOfWeek = Value;
    RefreshMonth();
}

void TQvCalendar::SetStartOfWeekQ(int Value)
{
    // Out-of-range values are clamped, e.g. 9 becomes 6 and -1 becomes 0.
    SetStartOfWeek(static_cast<TDayOfWeekName>(std::clamp(Value, 0, 6)));
}

void TQvCalendar::SetWeekends(int Value)
{
    // One bit per weekday; bits above the seventh are dropped, e.g. 0x1FF becomes 0x7F.
    const auto v = static_cast<TDaysOfWeek>(Value & 0x7F);
    if (v == FWeekends)
        return;
    FWeekends = v;
    RefreshMonth();
}

void TQvCalendar::SetWeekendColor(TColor Value)
{
    if (Value == FWeekendColor)
        return;
    FWeekendColor = Value;
    // Colour only affects painting, so no layout recomputation is needed.
    update();
}

void TQvCalendar::SetDatePart(int Index, int Value)
{
    // Index 1 is the year, 2 the month, 3 the day; values below 1, months above 12, days beyond
    // the shown month and unchanged values are ignored without notification.
    if (Value < 1)
        return;
    int y, m, d;
    DecodeParts(FDate, y, m, d);
    switch (Index) {
    case 1:
        if (Value == y)
            return;
        y = Value;
        break;
    case 2:
        if (Value > 12 || Value == m)
            return;
        m = Value;
        // A month change clamps the day, e.g. 31 March with month 4 becomes 30 April; a year
        // change does no such clamping.
        d = std::min(d, static_cast<int>(DaysPerMonth(y, m)));
        break;
    case 3:
        if (Value > DaysInShownMonth() || Value == d)
            return;
        d = Value;
        break;
    default: return;
    }
    // Raises for 29 February of a common year; the date stays.
    FDate = EncodeDate(y, m, d) + (FDate - std::floor(FDate));
    // Any edit through here stops following today.
    FUseCurrentDate = false;
    // A day change keeps the same month layout, so the grid is repainted at once; other changes
    // schedule an update.
    FillMonth(Index == 3);
    NotifyChange();
}

void TQvCalendar::FillMonth(bool DayOnly)
{
    // While FUpdating is set, SelectCell accepts cells even in read-only mode.
    FUpdating = true;
    int y, m, d;
    DecodeParts(FDate, y, m, d);
    const int first = DayOfWeek(EncodeDate(y, m, 1));  // Sunday = 1
    // a is the column of the 1st plus one, modulo 7; a == 0 means the 1st falls in the last
    // column, where 2 - a would give column -1, so -5 moves day 1 into row 1, column 6.
    const int a = (first - static_cast<int>(FStartOfWeek) + 7) % 7;
    FMonthOffset = a == 0 ? -5 : 2 - a;
    // Example: week starting Monday and the 1st on a Wednesday gives first 4, a 3, offset -1; day
    // 15 lands at column 16 % 7 = 2 and row 16 / 7 + 1 = 3. Six day rows fit every month: the
    // worst case, offset -5 and day 31, gives row 6.
    FCol = (d - FMonthOffset) % 7;
    FRow = (d - FMonthOffset) / 7 + 1;
    FUpdating = false;
    if (DayOnly)
        repaint();
    else
        update();
}

std::string TQvCalendar::CellDayText(int Col, int Row) const
{
    if (Row == 0) {
        const int day = (Col + static_cast<int>(FStartOfWeek)) % 7;  // Sunday = 0
        // QLocale numbers days 1 (Monday) to 7 (Sunday), so Sunday's 0 is mapped to 7.
        return QLocale().dayName(day == 0 ? 7 : day, QLocale::ShortFormat).toStdString();
    }
    const int n = Col + FMonthOffset + (Row - 1) * 7;
    // Cells before the 1st or after the last day are blank, and SelectCell, Click and
    // CalendarMouseUp treat the empty text as "no day".
    if (n < 1 || n > DaysInShownMonth())
        return {};
    return std::to_string(n);
}

bool TQvCalendar::IsWeekendColumn(int Col) const
{
    // The bit index is the weekday of the column in the same Sunday = 0 numbering as the header.
    return (FWeekends >> ((Col + static_cast<int>(FStartOfWeek)) % 7)) & 1;
}

void TQvCalendar::StepMonth(int Delta)
{
    int y, m, d;
    DecodeParts(FDate, y, m, d);
    // Going back starts from the 1st and going forward from the last day, so adding Delta (±1)
    // lands in the neighbouring month.
    const TDateTime edge = EncodeDate(y, m, Delta <= 0 ? 1 : DaysPerMonth(y, m));
    int ny, nm, nd;
    DecodeParts(edge + Delta, ny, nm, nd);
    // The day is clamped to the new month: 31 January forward gives the end of February, 31 March
    // back gives the end of February too. EncodeDate yields a whole date, so the time of day is
    // dropped here.
    SetCalendarDate(EncodeDate(ny, nm, std::min(d, static_cast<int>(DaysPerMonth(ny, nm)))));
}

void TQvCalendar::GoPrevYear()
{
    // 29 February is moved to the 28th first, since SetYear would raise for a common year; this
    // fires OnChange once for the day and once for the year.
    if (Month() == 2 && Day() == 29)
        SetDay(28);
    SetYear(Year() - 1);
}

void TQvCalendar::GoNextYear()
{
    if (Month() == 2 && Day() == 29)
        SetDay(28);
    SetYear(Year() + 1);
}

void TQvCalendar::NotifyChange()
{
    if (OnChange)
        OnChange(this);
}

bool TQvCalendar::SelectCell(int Col, int Row) const
{
    // Read-only blocks selection by mouse and keys; only rows 1 to 6, columns 0 to 6 and non-blank
    // cells are selectable.
    if (FReadOnly && !FUpdating)
        return false;
    return Row > 0 && Row < 7 && Col >= 0 && Col < 7 && !CellDayText(Col, Row).empty();
}

void TQvCalendar::Click()
{
    const std::string text = CellDayText(FCol, FRow);
    // The cell's text is the day number, so parsing it gives the day to set.
    if (FRow > 0 && !text.empty())
        SetDay(std::stoi(text));
}

void TQvCalendar::MoveCurrent(int Col, int Row)
{
    // A rejected move leaves FCol and FRow unchanged, e.g. Up from row 1 or into a blank cell of
    // the first week.
    if (!SelectCell(Col, Row))
        return;
    FCol = Col;
    FRow = Row;
    update();
    // SetDay recomputes FCol and FRow through FillMonth, which yields the same cell.
    Click();
}

QRect TQvCalendar::CellRect(int Col, int Row) const
{
    // The integer division leaves up to six pixels at the right and bottom outside the grid;
    // max(1, ...) keeps the width and height at least 1 for a tiny widget.
    const int cw = std::max(1, width() / 7);
    const int rh = std::max(1, height() / 7);
    return {Col * cw, Row * rh, cw, rh};
}

bool TQvCalendar::MouseToCell(const QPoint& P, int& Col, int& Row) const
{
    const int cw = std::max(1, width() / 7);
    const int rh = std::max(1, height() / 7);
    // Points in the leftover strip are outside: width 218 gives cell width 31, so x 217 returns
    // false.
    if (P.x() < 0 || P.y() < 0 || P.x() >= 7 * cw || P.y() >= 7 * rh)
        return false;
    Col = P.x() / cw;
    Row = P.y() / rh;
    return true;
}

void TQvCalendar::DrawCell(QPainter& Painter, int Col, int Row, const QRect& Rect)
{
    // Row 0 is never highlighted, even when it is the cell column of the selected day.
    const bool selected = Row > 0 && Col == FCol && Row == FRow;
    QColor text = palette().color(QPalette::WindowText);
    if (Row == 0) {
        Painter.fillRect(Rect, TColorToQColor(FFixedColor));
    } else if (selected) {
        Painter.fillRect(Rect, palette().color(QPalette::Highlight));
        text = palette().color(QPalette::HighlightedText);
    }
    // The weekend colour also applies to the header names of weekend columns.
    if (!selected && IsWeekendColumn(Col))
        text = TColorToQColor(FWeekendColor);
    Painter.setPen(text);
    Painter.drawText(Rect, Qt::AlignCenter, QString::fromStdString(CellDayText(Col, Row)));
    // The dotted focus frame marks the selected cell only when the grid has focus.
    if (selected && hasFocus()) {
        Painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
        Painter.drawRect(Rect.adjusted(0, 0, -1, -1));
    }
}

void TQvCalendar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 7; ++col) {
            const QRect r = CellRect(col, row);
            // save and restore keep each cell's clip and pen from leaking into the next cell.
            p.save();
            p.setClipRect(r);
            DrawCell(p, col, row, r);
            p.restore();
        }
    if (FFramed) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TQvCalendar::mousePressEvent(QMouseEvent* Event)
{
    int col, row;
    // Only the left button selects; the event is accepted whatever the button.
    if (Event->button() == Qt::LeftButton && MouseToCell(Event->position().toPoint(), col, row))
        MoveCurrent(col, row);
    Event->accept();
}

void TQvCalendar::mouseReleaseEvent(QMouseEvent* Event)
{
    // The pop-up closes through this callback, so selection happens on press and closing on
    // release.
    if (OnMouseUp)
        OnMouseUp(Event);
    Event->accept();
}

void TQvCalendar::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // The dialog accepts on this callback; it runs before the base handling.
    if (OnDblClick)
        OnDblClick(this);
    QWidget::mouseDoubleClickEvent(Event);
}

void TQvCalendar::keyPressEvent(QKeyEvent* Event)
{
    CalendarKeyDown(Event);
}

void TQvCalendar::CalendarKeyDown(QKeyEvent* Event)
{
    const int key = Event->key();
    // The arrow keys must have no Shift, Ctrl or Alt, while T works with any modifiers.
    const bool keypad = Event->modifiers() & Qt::KeypadModifier;
    const bool shifted = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    Event->accept();
    if (!shifted && (key == Qt::Key_Left || (keypad && key == Qt::Key_Minus))) {
        // At day 1 the date serial is decremented, moving to the last day of the previous month
        // and keeping the time of day; the Right branch mirrors this at the month's end.
        if (Day() > 1)
            SetDay(Day() - 1);
        else
            SetCalendarDate(FDate - 1);
        return;
    }
    if (!shifted && (key == Qt::Key_Right || (keypad && key == Qt::Key_Plus))) {
        if (Day() < DaysInShownMonth())
            SetDay(Day() + 1);
        else
            SetCalendarDate(FDate + 1);
        return;
    }
    if (key == Qt::Key_T) {
        SetCalendarDate(Today());
        return;
    }
    switch (key) {
    // Up and Down move by a week within the shown grid and do not cross into another month, since
    // MoveCurrent rejects header and blank cells.
    case Qt::Key_Up: MoveCurrent(FCol, FRow - 1); return;
    case Qt::Key_Down: MoveCurrent(FCol, FRow + 1); return;
    case Qt::Key_Home: MoveCurrent(0, FRow); return;
    case Qt::Key_End: MoveCurrent(6, FRow); return;
    // Unhandled keys are ignored so they propagate to the parent or the dialog.
    default: Event->ignore();
    }
}

// ---- TLocCalendar ----

TLocCalendar::TLocCalendar(QWidget* Parent) : TQvCalendar(Parent)
{
    // Clicked but never focused.
    setFocusPolicy(Qt::NoFocus);
    // The pop-up draws its own frame, so the grid's border is turned off.
    FFramed = false;
    SetCalendarDate(Today());
    // Marks the date as stored rather than following today.
    SetUseCurrentDate(false);
}

void TLocCalendar::DrawCell(QPainter& Painter, int Col, int Row, const QRect& Rect)
{
    TQvCalendar::DrawCell(Painter, Col, Row, Rect);
    if (Row == 0) {
        Painter.setPen(palette().color(QPalette::Dark));
        // A line under the weekday header separates it from the day rows.
        Painter.drawLine(Rect.bottomLeft(), Rect.bottomRight());
    }
    int y, m, d;
    DecodeDate(Today(), y, m, d);
    // Today's cell gets a sunken frame only when the shown month and year are today's; the cell is
    // found by comparing its text with today's day number.
    if (Row > 0 && y == Year() && m == Month() && CellDayText(Col, Row) == std::to_string(d))
        qDrawShadeRect(&Painter, Rect, palette(), true, 1);
}

// ---- TPopupCalendar ----

TPopupCalendar::TPopupCalendar(QWidget* Editor) : TPopupWindow(Editor)
{
    // PopupCalendarSize is the preferred size, but never below 180 x 120.
    resize(std::max(PopupCalendarSize.width(), 180), std::max(PopupCalendarSize.height(), 120));
    setAutoFillBackground(true);
    auto* top = new QWidget(this);
    // An 18-pixel strip holds the title and buttons; the grid fills the rest from y 20.
    top->setGeometry(2, 2, width() - 4, 18);
    FCalendar = new TLocCalendar(this);
    FCalendar->setGeometry(2, 20, width() - 4, height() - 22);
    FCalendar->OnChange = [this](TObject*) { TitleChange(); };
    FCalendar->OnMouseUp = [this](QMouseEvent* E) { CalendarMouseUp(E); };
    const int pw = top->width();
    // With the default width pw is 183: the year and month buttons sit at -1, 12, 157 and 170, and
    // the title spans x 29 to 154 between them.
    FBtns = MakeButtons(top, 14, {-1, 12, pw - 26, pw - 13}, -1, FCalendar);
    FTitle = new QLabel(top);
    FTitle->setGeometry(29, 1, pw - 58, 14);
    FTitle->setAlignment(Qt::AlignCenter);
    // The filter catches double-clicks on the title for the jump to today.
    FTitle->installEventFilter(this);
    // Called directly because OnChange only fires on later changes.
    TitleChange();
}

void TPopupCalendar::TitleChange()
{
    FTitle->setText(QString::fromStdString(CalendarTitle(FCalendar->CalendarDate())));
}

bool TPopupCalendar::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FTitle && Event->type() == QEvent::MouseButtonDblClick) {
        FCalendar->SetCalendarDate(Today());
        // The double-click is consumed so the label does nothing else with it.
        return true;
    }
    return TPopupWindow::eventFilter(Watched, Event);
}

void TPopupCalendar::CalendarMouseUp(QMouseEvent* Event)
{
    // Only a plain left-button release closes the pop-up.
    if (Event->button() != Qt::LeftButton ||
        (Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return;
    int col, row;
    // The release position must be on a day cell; releases on the header, blank cells or outside
    // keep the pop-up open.
    if (FCalendar->MouseToCell(Event->position().toPoint(), col, row) && row > 0 &&
        !FCalendar->CellDayText(col, row).empty())
        CloseUp(true);
}

QVariant TPopupCalendar::GetValue() const
{
    return QVariant(FCalendar->CalendarDate());
}

void TPopupCalendar::SetValue(const QVariant& Value)
{
    // Falls back to today; text made only of separators and spaces counts as empty, e.g. " . . "
    // with separator '.'.
    TDateTime d = Today();
    const std::string text = Value.toString().toStdString();
    const std::string bare = Trim(ReplaceStr(text, std::string(1, DateLocale().DateSeparator), ""));
    if (Value.isValid() && !Value.isNull() && !bare.empty()) {
        bool ok = false;
        const double v = Value.toDouble(&ok);
        // Only a variant that really is a double is taken as a date serial; strings and other
        // types are parsed as date text, with today for unreadable text.
        if (ok && Value.typeId() == QMetaType::Double)
            d = v;
        else
            d = StrToDateDef(text, Today());
        if (!ValidDate(d))
            d = Today();
    }
    FCalendar->SetCalendarDate(d);
    // Refreshes the title even when the date was unchanged and OnChange did not fire.
    TitleChange();
}

void TPopupCalendar::PopupKeyDown(QKeyEvent* Event)
{
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    switch (Event->key()) {
    // PageUp and PageDown step a month, or a year with Ctrl; other keys go to the grid's handling.
    case Qt::Key_PageUp: ctrl ? FCalendar->GoPrevYear() : FCalendar->GoPrevMonth(); break;
    case Qt::Key_PageDown: ctrl ? FCalendar->GoNextYear() : FCalendar->GoNextMonth(); break;
    default: FCalendar->CalendarKeyDown(Event);
    }
}

void TPopupCalendar::PopupKeyPress(QKeyEvent* Event)
{
    FCalendar->CalendarKeyDown(Event);
}

void TPopupCalendar::keyPressEvent(QKeyEvent* Event)
{
    PopupKeyDown(Event);
}

// ---- TSelectDateDlg ----

TSelectDateDlg::TSelectDateDlg(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QString::fromStdString(ResStr(LoadStr(SDateDlgTitle))));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Fixed layout: an upper 22-pixel strip, the calendar area from y 22 to 133, and the OK and
    // Cancel buttons below.
    setFixedSize(222, 154);
    auto* top = new QWidget(this);
    top->setGeometry(0, 0, 222, 22);
    TitleLabel = new QLabel(top);
    TitleLabel->setGeometry(35, 4, 152, 14);
    TitleLabel->setAlignment(Qt::AlignCenter);
    QFont bold = TitleLabel->font();
    bold.setBold(true);
    TitleLabel->setFont(bold);
    QPalette pal = TitleLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    TitleLabel->setPalette(pal);
    TitleLabel->installEventFilter(this);
    auto* client = new QWidget(this);
    client->setGeometry(0, 22, 222, 111);
    Calendar = new TQvCalendar(client);
    Calendar->setGeometry(2, 2, 218, 107);
    Calendar->SetUseCurrentDate(false);
    Calendar->OnChange = [this](TObject*) { CalendarChange(); };
    Calendar->OnDblClick = [this](TObject*) { accept(); };
    // The four navigation buttons are 16 pixels square at x 3, 18, 188 and 203.
    Buttons = MakeButtons(top, 16, {3, 18, 188, 203}, 3, Calendar);
    auto* ok = new QPushButton(QString::fromStdString(ResStr("OK")), this);
    ok->setGeometry(0, 133, 112, 21);
    // Neither button becomes the dialog default, so Return and Enter reach keyPressEvent, which
    // accepts.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QString::fromStdString(ResStr("Cancel")), this);
    cancel->setGeometry(111, 133, 111, 21);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The form sees the keys before the calendar.
    Calendar->installEventFilter(this);
    // Shows today and sets the title.
    SetDate(Today());
    Calendar->setFocus();
}

void TSelectDateDlg::SetDate(TDateTime Value)
{
    // NullDate and invalid dates show today instead.
    if (Value == NullDate || !ValidDate(Value))
        Value = Today();
    Calendar->SetCalendarDate(Value);
    // Sets the title even if the date equals the current one, when OnChange does not fire.
    CalendarChange();
}

void TSelectDateDlg::CalendarChange()
{
    TitleLabel->setText(QString::fromStdString(CalendarTitle(Calendar->CalendarDate())));
}

bool TSelectDateDlg::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == TitleLabel && Event->type() == QEvent::MouseButtonDblClick) {
        TopPanelDblClick();
        return true;
    }
    if (Watched == Calendar && Event->type() == QEvent::KeyPress) {
        // Keys the dialog accepts are consumed; ignored keys return false and reach the calendar's
        // CalendarKeyDown.
        auto* key = static_cast<QKeyEvent*>(Event);
        keyPressEvent(key);
        return key->isAccepted();
    }
    return QDialog::eventFilter(Watched, Event);
}

void TSelectDateDlg::keyPressEvent(QKeyEvent* Event)
{
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    const bool shiftOnly = (Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                           Qt::ShiftModifier;
    Event->accept();
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: accept(); return;
    case Qt::Key_Escape: reject(); return;
    case Qt::Key_Tab:
    // Tab goes to the next month and Shift+Tab (Backtab, or Tab with only Shift) to the previous
    // one, so Tab never moves focus.
    case Qt::Key_Backtab: (shiftOnly || Event->key() == Qt::Key_Backtab) ? Calendar->GoPrevMonth() : Calendar->GoNextMonth(); break;
    case Qt::Key_PageUp: ctrl ? Calendar->GoPrevYear() : Calendar->GoPrevMonth(); break;
    case Qt::Key_PageDown: ctrl ? Calendar->GoNextYear() : Calendar->GoNextMonth(); break;
    default: Event->ignore(); return;
    }
    // Repaints the title immediately to show the new month.
    TitleLabel->repaint();
}

// ---- Functions ----

TPopupCalendar* CreatePopupCalendar(QWidget* AOwner)
{
    return new TPopupCalendar(AOwner);
}

void SetupPopupCalendar(TPopupWindow* PopupCal, TDayOfWeekName AStartOfWeek, TDaysOfWeek AWeekends,
                        TColor AWeekendColor, const QStringList& BtnHints)
{
    // Pop-up windows that are not TPopupCalendar are left unchanged.
    auto* popup = dynamic_cast<TPopupCalendar*>(PopupCal);
    if (!popup)
        return;
    if (TLocCalendar* cal = popup->Calendar()) {
        cal->SetStartOfWeek(AStartOfWeek);
        cal->SetWeekendColor(AWeekendColor);
        cal->SetWeekends(AWeekends);
    }
    SetHints({popup->Buttons(0), popup->Buttons(1), popup->Buttons(2), popup->Buttons(3)}, BtnHints);
}

namespace {

std::unique_ptr<TSelectDateDlg> NewDateDialog(const std::string& DlgCaption)
{
    auto dialog = std::make_unique<TSelectDateDlg>(QApplication::activeWindow());
    if (!DlgCaption.empty())
        dialog->setWindowTitle(QString::fromStdString(DlgCaption));
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        // Centred on the primary screen; PopupDate then moves it under the edit.
        dialog->move(g.x() + g.width() / 2 - dialog->width() / 2, g.y() + g.height() / 2 - dialog->height() / 2);
    }
    return dialog;
}

}  // namespace

bool PopupDate(TDateTime& Date, QWidget* Edit)
{
    auto dialog = NewDateDialog({});
    const QPoint p = Edit->mapToGlobal(QPoint(0, 0));
    QScreen* s = Edit->screen() ? Edit->screen() : QGuiApplication::primaryScreen();
    // Without any screen the bottom is taken as 65536, so the dialog is not flipped above.
    const int screenBottom = s ? s->geometry().bottom() + 1 : 1 << 16;
    // The dialog goes below the edit, overlapping by one pixel. Example: edit at y 700, height 21,
    // dialog height 154, screen bottom 768 gives 720 + 154 > 768, so it moves above to y 547.
    int top = p.y() + Edit->height() - 1;
    if (top + dialog->height() > screenBottom) {
        top = p.y() - dialog->height() + 1;
        // If above would start at a negative y it goes back below.
        if (top < 0)
            top = p.y() + Edit->height() - 1;
    }
    // Right edges are aligned; if that starts left of x 0, left edges are aligned instead.
    int left = p.x() + Edit->width() - dialog->width();
    if (left < 0)
        left = p.x();
    dialog->move(left, top);
    dialog->SetDate(Date);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    Date = dialog->Date();
    return true;
}

bool SelectDate(TDateTime& Date, const std::string& DlgCaption, TDayOfWeekName AStartOfWeek, TDaysOfWeek AWeekends,
                TColor AWeekendColor, const QStringList& BtnHints)
{
    auto dialog = NewDateDialog(DlgCaption);
    dialog->SetDate(Date);
    // These setters run after SetDate and each recomputes the grid; the date itself stays.
    dialog->Calendar->SetStartOfWeek(AStartOfWeek);
    dialog->Calendar->SetWeekends(AWeekends);
    dialog->Calendar->SetWeekendColor(AWeekendColor);
    SetHints(dialog->Buttons, BtnHints);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    Date = dialog->Date();
    return true;
}

bool SelectDateStr(std::string& StrDate, const std::string& DlgCaption, TDayOfWeekName AStartOfWeek,
                   TDaysOfWeek AWeekends, TColor AWeekendColor, const QStringList& BtnHints)
{
    const std::string format = DateLocale().ShortDateFormat;
    // An empty or unreadable string starts the dialog at today.
    TDateTime d = StrToDateFmtDef(format, StrDate, Today());
    if (!SelectDate(d, DlgCaption, AStartOfWeek, AWeekends, AWeekendColor, BtnHints))
        return false;
    // Written back in the same short format, so the separator follows the locale; on cancel
    // StrDate is unchanged.
    StrDate = FormatDateText(format, d);
    return true;
}

}  // namespace qv
