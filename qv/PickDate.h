// The month calendar: a seven-by-seven grid with a weekday header, the
// drop-down calendar of the date edit (title and four repeating buttons) and
// the modal date dialog, with the functions that run them.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "platform/base/DateTime.h"
#include "platform/base/Object.h"
#include "platform/gui/Colors.h"
#include "qv/DateUtil.h"
#include "qv/QvSpeedButton.h"
#include "qv/ToolEdit.h"

class QLabel;

namespace qv {

// A navigation button that repeats its click while held down (first after
// InitPause, then every RepeatInterval).
class TQvTimerSpeedButton : public TQvSpeedButton {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TQvTimerSpeedButton")

public:
    explicit TQvTimerSpeedButton(QWidget* Parent = nullptr);
};

class TQvCalendar : public QWidget, public TObject {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TQvCalendar")
    Q_PROPERTY(double CalendarDate READ CalendarDate WRITE SetCalendarDate)
    Q_PROPERTY(int Day READ Day WRITE SetDay STORED false)
    Q_PROPERTY(int Month READ Month WRITE SetMonth STORED false)
    Q_PROPERTY(int Year READ Year WRITE SetYear STORED false)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int StartOfWeek READ StartOfWeekQ WRITE SetStartOfWeekQ)
    Q_PROPERTY(bool UseCurrentDate READ UseCurrentDate WRITE SetUseCurrentDate)
    Q_PROPERTY(int WeekendColor READ WeekendColor WRITE SetWeekendColor)
    Q_PROPERTY(int Weekends READ Weekends WRITE SetWeekends)

public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;

    explicit TQvCalendar(QWidget* Parent = nullptr);

    TDateTime CalendarDate() const { return FDate; }
    void SetCalendarDate(TDateTime Value);
    int Day() const;
    int Month() const;
    int Year() const;
    void SetDay(int Value) { SetDatePart(3, Value); }
    void SetMonth(int Value) { SetDatePart(2, Value); }
    // Raises EConvertError on 29 February for a common year; the date stays.
    void SetYear(int Value) { SetDatePart(1, Value); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    TDayOfWeekName StartOfWeek() const { return FStartOfWeek; }
    void SetStartOfWeek(TDayOfWeekName Value);
    bool UseCurrentDate() const { return FUseCurrentDate; }
    void SetUseCurrentDate(bool Value);
    TColor WeekendColor() const { return FWeekendColor; }
    void SetWeekendColor(TColor Value);
    TDaysOfWeek Weekends() const { return FWeekends; }
    void SetWeekends(int Value);

    void GoPrevMonth() { StepMonth(-1); }
    void GoNextMonth() { StepMonth(1); }
    void GoPrevYear();
    void GoNextYear();

    // The text of a cell: the short day name in row 0, the day number or
    // nothing in the day rows.
    std::string CellDayText(int Col, int Row) const;
    bool IsWeekendColumn(int Col) const;
    int Col() const { return FCol; }
    int Row() const { return FRow; }
    // The cell under a point of the widget, false outside the grid.
    bool MouseToCell(const QPoint& P, int& Col, int& Row) const;
    QRect CellRect(int Col, int Row) const;

    virtual void RefreshMonth() { FillMonth(false); }
    // The grid's own key handling (the date edit and the pop-up forward keys).
    void CalendarKeyDown(QKeyEvent* Event);

    TNotifyEvent OnChange;
    TNotifyEvent OnDblClick;
    std::function<void(QMouseEvent* Event)> OnMouseUp;

protected:
    virtual void NotifyChange();
    virtual bool SelectCell(int Col, int Row) const;
    virtual void Click();
    virtual void DrawCell(QPainter& Painter, int Col, int Row, const QRect& Rect);

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

    TColor FFixedColor;
    bool FFramed = true;

private:
    bool IsDateStored() const { return !FUseCurrentDate; }
    int StartOfWeekQ() const { return static_cast<int>(FStartOfWeek); }
    void SetStartOfWeekQ(int Value);
    void SetDatePart(int Index, int Value);
    int DaysInShownMonth() const;
    void FillMonth(bool DayOnly);
    void StepMonth(int Delta);
    void MoveCurrent(int Col, int Row);

    TDateTime FDate = 0;
    int FMonthOffset = 0;
    bool FReadOnly = false;
    TDayOfWeekName FStartOfWeek = TDayOfWeekName::Mon;
    bool FUpdating = false;
    bool FUseCurrentDate = true;
    TDaysOfWeek FWeekends = 1 << static_cast<int>(TDayOfWeekName::Sun);
    TColor FWeekendColor = clRed;
    int FCol = 0;
    int FRow = 1;
};

// The calendar of the drop-down: never takes the focus, frames today.
class TLocCalendar : public TQvCalendar {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TLocCalendar")

public:
    explicit TLocCalendar(QWidget* Parent = nullptr);

protected:
    void DrawCell(QPainter& Painter, int Col, int Row, const QRect& Rect) override;
};

class TPopupCalendar : public TPopupWindow {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TPopupCalendar")

public:
    explicit TPopupCalendar(QWidget* Editor);

    QVariant GetValue() const override;
    // Today for an empty, null or unreadable value.
    void SetValue(const QVariant& Value) override;
    void PopupKeyDown(QKeyEvent* Event) override;
    void PopupKeyPress(QKeyEvent* Event) override;

    TLocCalendar* Calendar() const { return FCalendar; }
    QLabel* TitleLabel() const { return FTitle; }
    // Previous year, previous month, next month, next year.
    TQvTimerSpeedButton* Buttons(int Index) const { return FBtns.at(Index); }

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CalendarMouseUp(QMouseEvent* Event);
    void TitleChange();

    TLocCalendar* FCalendar;
    QLabel* FTitle;
    std::array<TQvTimerSpeedButton*, 4> FBtns{};
};

class TSelectDateDlg : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TSelectDateDlg")

public:
    explicit TSelectDateDlg(QWidget* Parent = nullptr);

    // NullDate shows today.
    void SetDate(TDateTime Value);
    TDateTime Date() const { return Calendar->CalendarDate(); }

    TQvCalendar* Calendar;
    QLabel* TitleLabel;
    std::array<TQvTimerSpeedButton*, 4> Buttons{};

    void PrevYearBtnClick() { Calendar->GoPrevYear(); }
    void PrevMonthBtnClick() { Calendar->GoPrevMonth(); }
    void NextMonthBtnClick() { Calendar->GoNextMonth(); }
    void NextYearBtnClick() { Calendar->GoNextYear(); }
    void CalendarChange();
    void TopPanelDblClick() { SetDate(Today()); }

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The preferred size of the drop-down calendar (187 x 124).
extern QSize PopupCalendarSize;

// A date in a format of the framework's letters, "/" being the locale's
// date separator.
std::string FormatDateText(const std::string& Format, TDateTime Date);
// "MMMM, YYYY": the month's name and the year.
std::string CalendarTitle(TDateTime Date);

TPopupCalendar* CreatePopupCalendar(QWidget* AOwner);
void SetupPopupCalendar(TPopupWindow* PopupCal, TDayOfWeekName AStartOfWeek, TDaysOfWeek AWeekends,
                        TColor AWeekendColor, const QStringList& BtnHints);
// The date dialog under Edit; true with the date chosen.
bool PopupDate(TDateTime& Date, QWidget* Edit);
// The date dialog centred on the screen; true with the date chosen.
bool SelectDate(TDateTime& Date, const std::string& DlgCaption, TDayOfWeekName AStartOfWeek,
                TDaysOfWeek AWeekends, TColor AWeekendColor, const QStringList& BtnHints);
// As SelectDate on a date in the locale's short format (today when StrDate
// is empty or no date), written back in that format.
bool SelectDateStr(std::string& StrDate, const std::string& DlgCaption, TDayOfWeekName AStartOfWeek,
                   TDaysOfWeek AWeekends, TColor AWeekendColor, const QStringList& BtnHints);

}  // namespace qv
