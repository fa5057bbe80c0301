/*
 * Tests for the month calendar widget, the date selection dialog and the popup calendar: the grid
 * layout for each start of week, weekend colouring, keyboard and step navigation with month-end
 * clamping, change notifications, read-only behaviour and popup values that fall back to today.
 * The fixture holds a TFixedDates object, and the tests expect Today() to be 12 May 2024 while it
 * exists, which the 't' key, the dialog title and the popup fallbacks all rely on. Events are sent
 * synchronously with QApplication::sendEvent, so each check sees the widget's reaction at once.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "platform/base/Exceptions.h"
#include "qv/PickDate.h"

#include "FixedDates.h"

using namespace qv;

namespace {

constexpr TDaysOfWeek Bit(TDayOfWeekName D)
{
    // Uses the day's enumeration value as the bit position, giving a one-bit weekend set that can
    // be OR-ed with others.
    return static_cast<TDaysOfWeek>(1 << static_cast<int>(D));
}

// Where a day stands in the grid.
std::pair<int, int> CellOf(const TQvCalendar& Cal, int Day)
{
    // Row 0 holds day names, so the search starts at row 1; -1,-1 means the day is not in the
    // grid.
    for (int row = 1; row < 7; ++row)
        for (int col = 0; col < 7; ++col)
            if (Cal.CellDayText(col, row) == std::to_string(Day))
                return {col, row};
    return {-1, -1};
}

// Only a press is sent; Text is needed for character keys such as '+' and 't'.
void Key(QWidget* W, int KeyCode, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {})
{
    QKeyEvent press(QEvent::KeyPress, KeyCode, Mods, Text);
    QApplication::sendEvent(W, &press);
}

// Sends a left press and release at the same widget point, with the global position mapped from
// it.
void Click(QWidget* W, const QPoint& At)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(At), W->mapToGlobal(QPointF(At)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(At), W->mapToGlobal(QPointF(At)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &release);
}

class PickDateTest : public ::testing::Test {
protected:
    qvtest::TFixedDates FDates;
};

}  // namespace

TEST_F(PickDateTest, MonthLayoutFollowsTheStartOfTheWeek)
{
    // Columns and rows count from 0; in December 2024 with Monday first, day 1 is in column 6 and
    // 31 days reach row 6.
    struct Case {
        TDateTime Date;
        TDayOfWeekName Start;
        std::pair<int, int> Day1, LastDay;
    } cases[] = {
        // 1 December 2024 is a Sunday: last column with Monday first, six rows for 31 days.
        {EncodeDate(2024, 12, 15), TDayOfWeekName::Mon, {6, 1}, {1, 6}},
        {EncodeDate(2024, 12, 15), TDayOfWeekName::Sun, {0, 1}, {2, 5}},
        // 1 February 2021 is a Monday: 28 days fill four rows exactly.
        {EncodeDate(2021, 2, 3), TDayOfWeekName::Mon, {0, 1}, {6, 4}},
        // 1 May 2024 is a Wednesday.
        {EncodeDate(2024, 5, 12), TDayOfWeekName::Mon, {2, 1}, {4, 5}},
    };
    for (const Case& c : cases) {
        TQvCalendar cal;
        cal.SetStartOfWeek(c.Start);
        cal.SetCalendarDate(c.Date);
        const int last = DaysPerMonth(cal.Year(), cal.Month());
        EXPECT_EQ(CellOf(cal, 1), c.Day1) << FormatDateTime("yyyy-mm-dd", c.Date);
        EXPECT_EQ(CellOf(cal, last), c.LastDay) << FormatDateTime("yyyy-mm-dd", c.Date);
        // After setting a date the current cell must be the one showing that day.
        EXPECT_EQ((std::pair{cal.Col(), cal.Row()}), CellOf(cal, cal.Day())) << "the current cell is the day";
    }

    TQvCalendar cal;
    cal.SetStartOfWeek(TDayOfWeekName::Sun);
    cal.SetWeekends(Bit(TDayOfWeekName::Sun) | Bit(TDayOfWeekName::Sat));
    // With Sunday first, the header's first cell shows the short name of day 7 in Qt's numbering.
    EXPECT_EQ(cal.CellDayText(0, 0), QLocale().dayName(7, QLocale::ShortFormat).toStdString());
    for (int col = 0; col < 7; ++col)
        EXPECT_EQ(cal.IsWeekendColumn(col), col == 0 || col == 6) << col;
}

TEST_F(PickDateTest, WeekendColumnsAreDrawnInTheWeekendColour)
{
    TQvCalendar cal;
    cal.resize(210, 140);
    cal.SetStartOfWeek(TDayOfWeekName::Sun);
    cal.SetWeekends(Bit(TDayOfWeekName::Sun) | Bit(TDayOfWeekName::Sat));
    cal.SetWeekendColor(0x0000FF);  // red
    cal.SetCalendarDate(EncodeDate(2024, 5, 15));  // a Wednesday: not in a weekend column
    QImage img(cal.size(), QImage::Format_RGB32);
    cal.render(&img);
    // True if any pixel in the cell is strongly red, whether from text or background.
    auto hasRed = [&](int Col, int Row) {
        const QRect r = cal.CellRect(Col, Row);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    return true;
            }
        return false;
    };
    // Row 0 is the header and row 2 an ordinary week; columns 0 and 6 are weekend columns and
    // column 3 is not.
    for (int row : {0, 2}) {
        EXPECT_TRUE(hasRed(0, row)) << row;
        EXPECT_TRUE(hasRed(6, row)) << row;
        EXPECT_FALSE(hasRed(3, row)) << row;
    }
}

TEST_F(PickDateTest, NavigationByKeysAndSteps)
{
    using Step = std::function<void(TQvCalendar&)>;
    // Steps cross month and year ends, the Up key in the first week does nothing, 't' jumps to
    // today, year and month steps clamp 29 or 31 to the target month's last day, and out-of-range
    // SetMonth or SetDay values leave the date unchanged.
    struct Case {
        TDateTime From;
        Step Do;
        TDateTime To;
    } cases[] = {
        {EncodeDate(2024, 12, 31), [](TQvCalendar& c) { Key(&c, Qt::Key_Right); }, EncodeDate(2025, 1, 1)},
        {EncodeDate(2024, 12, 31), [](TQvCalendar& c) { Key(&c, Qt::Key_Plus, Qt::KeypadModifier, "+"); },
         EncodeDate(2025, 1, 1)},
        {EncodeDate(2024, 3, 1), [](TQvCalendar& c) { Key(&c, Qt::Key_Left); }, EncodeDate(2024, 2, 29)},
        {EncodeDate(2024, 3, 10), [](TQvCalendar& c) { Key(&c, Qt::Key_Down); }, EncodeDate(2024, 3, 17)},
        {EncodeDate(2024, 3, 3), [](TQvCalendar& c) { Key(&c, Qt::Key_Up); }, EncodeDate(2024, 3, 3)},  // no week above
        {EncodeDate(2024, 3, 3), [](TQvCalendar& c) { Key(&c, Qt::Key_T, Qt::NoModifier, "t"); }, EncodeDate(2024, 5, 12)},
        {EncodeDate(2024, 2, 29), [](TQvCalendar& c) { c.GoNextYear(); }, EncodeDate(2025, 2, 28)},
        {EncodeDate(2024, 2, 29), [](TQvCalendar& c) { c.GoPrevYear(); }, EncodeDate(2023, 2, 28)},
        {EncodeDate(2025, 1, 31), [](TQvCalendar& c) { c.GoNextMonth(); }, EncodeDate(2025, 2, 28)},
        {EncodeDate(2024, 3, 31), [](TQvCalendar& c) { c.GoPrevMonth(); }, EncodeDate(2024, 2, 29)},
        {EncodeDate(2024, 12, 15), [](TQvCalendar& c) { c.GoNextMonth(); }, EncodeDate(2025, 1, 15)},
        {EncodeDate(2024, 1, 31), [](TQvCalendar& c) { c.SetMonth(4); }, EncodeDate(2024, 4, 30)},
        {EncodeDate(2024, 1, 31), [](TQvCalendar& c) { c.SetMonth(13); }, EncodeDate(2024, 1, 31)},
        {EncodeDate(2024, 4, 10), [](TQvCalendar& c) { c.SetDay(31); }, EncodeDate(2024, 4, 10)},
        {EncodeDate(2024, 4, 10), [](TQvCalendar& c) { c.SetDay(0); }, EncodeDate(2024, 4, 10)},
    };
    int n = 0;
    for (const Case& c : cases) {
        TQvCalendar cal;
        cal.SetCalendarDate(c.From);
        c.Do(cal);
        EXPECT_EQ(cal.CalendarDate(), c.To) << "case " << n++;
        EXPECT_EQ((std::pair{cal.Col(), cal.Row()}), CellOf(cal, cal.Day()));
    }

    TQvCalendar cal;
    int changes = 0;
    cal.OnChange = [&](TObject*) { ++changes; };
    cal.SetCalendarDate(EncodeDate(2024, 2, 29));
    // Unlike the year steps, setting the year directly on 29 February throws instead of clamping,
    // and leaves the date and the change count alone.
    EXPECT_THROW(cal.SetYear(2025), EConvertError);
    EXPECT_EQ(cal.CalendarDate(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(changes, 1);
    // This second change is the one counted below.
    cal.SetDay(1);
    EXPECT_FALSE(cal.UseCurrentDate()) << "a part set by hand is no longer today";
    cal.SetUseCurrentDate(true);
    EXPECT_EQ(cal.CalendarDate(), Today());
    EXPECT_EQ(changes, 2) << "switching to today does not notify";
}

TEST_F(PickDateTest, ReadOnlyBlocksTheUserButNotTheDate)
{
    TQvCalendar cal;
    cal.resize(210, 140);
    cal.SetCalendarDate(EncodeDate(2024, 5, 15));
    const auto [col, row] = CellOf(cal, 20);
    Click(&cal, cal.CellRect(col, row).center());
    EXPECT_EQ(cal.CalendarDate(), EncodeDate(2024, 5, 20)) << "a click picks the day";
    // Column 0 of the first week lies before day 1, so nothing changes.
    Click(&cal, cal.CellRect(0, 1).center());  // empty
    EXPECT_EQ(cal.CalendarDate(), EncodeDate(2024, 5, 20));

    // Read-only ignores clicks and keys, but SetCalendarDate still moves the date and the current
    // cell.
    cal.SetReadOnly(true);
    const auto [col2, row2] = CellOf(cal, 22);
    Click(&cal, cal.CellRect(col2, row2).center());
    Key(&cal, Qt::Key_Down);
    EXPECT_EQ(cal.CalendarDate(), EncodeDate(2024, 5, 20));
    cal.SetCalendarDate(EncodeDate(2024, 5, 22));
    EXPECT_EQ((std::pair{cal.Col(), cal.Row()}), (std::pair{col2, row2}));
}

TEST_F(PickDateTest, DateDialogRunsAndWritesTheShortDate)
{
    std::string text;
    TDateTime shown = 0;
    QString title;
    // A zero-delay timer runs once the modal dialog's event loop is running, so the dialog can be
    // found and driven from inside it.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TSelectDateDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        shown = dlg->Date();
        title = dlg->TitleLabel->text();
        Key(dlg->Calendar, Qt::Key_PageDown);  // the form's key: next month
        Key(dlg->Calendar, Qt::Key_Return);
    });
    EXPECT_TRUE(SelectDateStr(text, "", TDayOfWeekName::Mon, Bit(TDayOfWeekName::Sun), clRed, {}));
    EXPECT_EQ(shown, Today());
    EXPECT_EQ(title, "M5, 2024");
    // Today plus the month from PageDown, written day-first in the short date format.
    EXPECT_EQ(text, "12/06/2024");

    // Escape cancels and leaves the text; a text that is no date starts at today.
    text = "no date";
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TSelectDateDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        shown = dlg->Date();
        Key(dlg->Calendar, Qt::Key_Escape);
    });
    // Escape cancels: the call returns false and the text is untouched.
    EXPECT_FALSE(SelectDateStr(text, "Pick", TDayOfWeekName::Mon, Bit(TDayOfWeekName::Sun), clRed, {}));
    EXPECT_EQ(shown, Today());
    EXPECT_EQ(text, "no date");
}

TEST_F(PickDateTest, PopupValueFallsBackToToday)
{
    QWidget owner;
    TPopupCalendar* popup = CreatePopupCalendar(&owner);
    // The popup is created at a fixed 187x124.
    EXPECT_EQ(popup->size(), QSize(187, 124));
    struct Case {
        QVariant Value;
        TDateTime Expected;
    } cases[] = {
        {QVariant(EncodeDate(2020, 1, 2)), EncodeDate(2020, 1, 2)},
        {QVariant(QString("03/04/2021")), EncodeDate(2021, 4, 3)},
        {QVariant(QString(" / / ")), Today()},
        {QVariant(QString("garbage")), Today()},
        {QVariant(), Today()},
        {QVariant(1e12), Today()},
    };
    // A number is taken as a date, a string is parsed day-first, and a blank mask, unparsable
    // text, a null variant or an out-of-range number fall back to today.
    for (const Case& c : cases) {
        popup->SetValue(c.Value);
        EXPECT_EQ(popup->GetValue().toDouble(), c.Expected) << c.Value.toString().toStdString();
    }
    // The title is the month name, a comma and the year.
    EXPECT_EQ(CalendarTitle(EncodeDate(2021, 4, 3)), "M4, 2021");
}
