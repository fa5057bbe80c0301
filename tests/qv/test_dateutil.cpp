// Date arithmetic and the tolerant parser, with a fixed locale and "today".
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Exceptions.h"
#include "qv/DateUtil.h"

using namespace qv;

namespace {

// Builds an English locale with a slash separator and the given short date format; the time
// formats and AM/PM strings are used by the time formatting.
TDateLocale EnglishLocale(const std::string& ShortDateFormat)
{
    TDateLocale l;
    l.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    l.DateSeparator = '/';
    l.ShortDateFormat = ShortDateFormat;
    l.ShortTimeFormat = "h:nn AM/PM";
    l.LongTimeFormat = "hh:nn:ss";
    l.TimeAMString = "AM";
    l.TimePMString = "PM";
    return l;
}

// 14 December 2026 as "today", under a day-first locale unless a test says otherwise.
class DateUtilTest : public ::testing::Test {
protected:
    // The locale is installed by pointer, fixed "today" makes years left out of the text come out
    // as 2026, and a 60-year offset gives a century window of 1966 to 2065.
    void SetUp() override
    {
        FLocale = EnglishLocale("dd/mm/yyyy");
        SetDateLocale(&FLocale);
        SetDateUtilToday(EncodeDate(2026, 12, 14));
        CenturyOffset = 60;
    }
    // Undoes every global set in SetUp; CenturyOffset is reset because YearWindow changes it.
    void TearDown() override
    {
        SetDateLocale(nullptr);
        SetDateUtilToday(NullDate);
        CenturyOffset = 60;
    }
    // Must outlive the installed pointer; FormatsFromTheLocale edits it in place and expects the
    // change to be seen without re-installing.
    TDateLocale FLocale;
};

}  // namespace

TEST_F(DateUtilTest, Parser)
{
    // Omitted years come from "today", the format decides day or month order, two-digit years are
    // widened, surrounding spaces and a trailing separator are tolerated, trailing letters and
    // impossible days fail, and empty text gives NullDate while a blank mask fails.
    struct {
        const char* Format;
        const char* Text;
        TDateTime Expected;  // -1: the parse fails
    } cases[] = {
        {"DD/MM/YYYY", "", NullDate},
        {"DD/MM/YYYY", "  /  /    ", -1},
        {"DD/MM/YYYY", "1/2", EncodeDate(2026, 2, 1)},
        {"MM/DD/YYYY", "1/2", EncodeDate(2026, 1, 2)},
        {"DD/MM/YYYY", "29/2/2001", -1},
        {"DD/MM/YYYY", "29/2/2000", EncodeDate(2000, 2, 29)},
        {"DD/MM/YYYY", "12345/1/1", -1},
        {"DD/MM/YYYY", "05/11/2026", EncodeDate(2026, 11, 5)},
        {"DD/MM/YYYY", "5/11/26", EncodeDate(2026, 11, 5)},
        {"DD/MM/YYYY", "5/11/70", EncodeDate(1970, 11, 5)},
        {"DD/MM/YYYY", " 5 / 11 / 26 / ", EncodeDate(2026, 11, 5)},
        {"DD/MM/YYYY", "5/11/26x", -1},
        {"YYYY/MM/DD", "2026/12/31", EncodeDate(2026, 12, 31)},
        {"YYYY/MM/DD", "26/1/2", EncodeDate(2026, 1, 2)},
        {"DD/MM/YYYY", "31/4/2026", -1},
        {"DD/MM/YYYY", "0/1/2026", -1},
        // Positional under a month-name format, the name cut to the field's length.
        {"DD-MMM-YYYY", "05-Nov-2026", EncodeDate(2026, 11, 5)},
        {"DD-MMM-YYYY", "05-xyz-2026", -1},
        // A blank year in the mask stays invalid.
        {"DD/MM/YYYY", "05/11/    ", -1},
    };
    for (const auto& c : cases) {
        // The -1 default is what a failed parse returns, which is how the table marks failure.
        TDateTime d = StrToDateFmtDef(c.Format, c.Text, -1);
        EXPECT_EQ(d, c.Expected) << c.Format << " " << c.Text;
    }
    // Month 31 does not exist, so the throwing variant raises EConvertError.
    EXPECT_THROW(StrToDateFmt("DD/MM/YYYY", "31/31"), EConvertError);
    try {
        StrToDateFmt("DD/MM/YYYY", "abc");
    } catch (const EConvertError& e) {
        // The message puts the text between doubled single quotes.
        EXPECT_STREQ(e.what(), "''abc'' is not a valid date");
    }
    // Uses the locale's day-first order, so 3/4 is 3 April.
    EXPECT_EQ(StrToDateDef("3/4/2026", 0), EncodeDate(2026, 4, 3));
    // The default's time is dropped.
    EXPECT_EQ(StrToDateDef("bad", EncodeDate(2020, 1, 1) + 0.75), EncodeDate(2020, 1, 1));
    // Matches the given number of leading letters regardless of case; "Ma" gives 3 because March
    // comes before May.
    EXPECT_EQ(MonthFromName("nov", 3), 11);
    EXPECT_EQ(MonthFromName("Ma", 2), 3);
    EXPECT_EQ(MonthFromName("", 3), 0);
    EXPECT_EQ(MonthFromName("Xyz", 3), 0);
}

TEST_F(DateUtilTest, YearWindow)
{
    // With offset 60 and year 2026 the window is 1966 to 2065: 66 gives 1966 and 65 gives 2065,
    // while values of 100 and above pass through.
    EXPECT_EQ(WidenYear(70), 1970);
    EXPECT_EQ(WidenYear(65), 2065);
    EXPECT_EQ(WidenYear(66), 1966);
    EXPECT_EQ(WidenYear(0), 2000);
    EXPECT_EQ(WidenYear(100), 100);
    EXPECT_EQ(WidenYear(2026), 2026);
    // With offset 0 both 70 and 5 land in the 2000s.
    CenturyOffset = 0;
    EXPECT_EQ(WidenYear(70), 2070);
    EXPECT_EQ(WidenYear(5), 2005);
}

TEST_F(DateUtilTest, CalendarArithmetic)
{
    EXPECT_TRUE(qv::IsLeapYear(2000));
    EXPECT_FALSE(qv::IsLeapYear(1900));
    EXPECT_EQ(DaysPerMonth(2024, 2), 29);
    EXPECT_EQ(DaysPerMonth(2026, 2), 28);
    // An out-of-range month gives 0 days rather than failing.
    EXPECT_EQ(DaysPerMonth(2026, 0), 0);
    EXPECT_EQ(DaysPerMonth(2026, 13), 0);

    // Month and year steps clamp to the end of the target month: 31 January plus one month gives
    // 28 February, or 29 in 2024, and minus 13 months from 31 March 2026 gives 28 February 2025.
    struct {
        TDateTime From;
        int32_t Days, Months, Years;
        TDateTime To;
    } inc[] = {
        {EncodeDate(2026, 1, 31), 0, 1, 0, EncodeDate(2026, 2, 28)},
        {EncodeDate(2024, 1, 31), 0, 1, 0, EncodeDate(2024, 2, 29)},
        {EncodeDate(2026, 1, 15), 0, -1, 0, EncodeDate(2025, 12, 15)},
        {EncodeDate(2026, 3, 31), 0, -13, 0, EncodeDate(2025, 2, 28)},
        {EncodeDate(2026, 11, 30), 0, 14, 0, EncodeDate(2028, 1, 30)},
        {EncodeDate(2024, 2, 29), 0, 0, 1, EncodeDate(2025, 2, 28)},
        {EncodeDate(2026, 12, 31), 1, 0, 0, EncodeDate(2027, 1, 1)},
    };
    for (const auto& c : inc)
        EXPECT_EQ(IncDate(c.From, c.Days, c.Months, c.Years), c.To) << c.From << " " << c.Months;
    // The time of day is kept.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2026, 1, 31) + 0.5, 1), EncodeDate(2026, 2, 28) + 0.5);

    // The first two rows swap the arguments and expect the same result, so the difference does not
    // depend on order; MonthsBetween is compared exactly against the table.
    struct {
        TDateTime A, B;
        uint16_t Days, Months, Years;
        double Between;
    } diff[] = {
        {EncodeDate(2026, 1, 31), EncodeDate(2026, 3, 1), 1, 1, 0, 1.0},
        {EncodeDate(2026, 3, 1), EncodeDate(2026, 1, 31), 1, 1, 0, 1.0},
        {EncodeDate(2026, 1, 5), EncodeDate(2026, 2, 15), 10, 1, 0, 1.5},
        {EncodeDate(2025, 12, 20), EncodeDate(2026, 1, 10), 21, 0, 0, 1.0},
        {EncodeDate(2020, 5, 5), EncodeDate(2026, 5, 5), 0, 0, 6, 72.0},
        {EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 3), 2, 0, 0, 0.25},
    };
    for (const auto& c : diff) {
        uint16_t d, m, y;
        DateDiff(c.A, c.B, d, m, y);
        EXPECT_EQ(d, c.Days) << c.A;
        EXPECT_EQ(m, c.Months) << c.A;
        EXPECT_EQ(y, c.Years) << c.A;
        EXPECT_EQ(MonthsBetween(c.A, c.B), c.Between) << c.A;
    }

    // 06:00 minus seven hours is expected as 23/24, while adding 25 hours to noon carries past a
    // whole day to 1.5 + 1/24.
    EXPECT_NEAR(IncTime(0.25, -7, 0, 0, 0), 23.0 / 24, 1e-9);
    EXPECT_NEAR(IncHour(0.5, 25), 1.5 + 1.0 / 24, 1e-9);
    EXPECT_NEAR(IncMinute(0, 90), 1.5 / 24, 1e-9);
    // Counts both ends, 1 to 10 January giving 10 whichever comes first; an absurd date gives 0.
    EXPECT_EQ(DaysInPeriod(EncodeDate(2026, 1, 10), EncodeDate(2026, 1, 1)), 10);
    EXPECT_EQ(DaysInPeriod(1e300, 0), 0);
    // Unlike DaysInPeriod this depends on order, giving 0 when the second date comes first.
    EXPECT_EQ(DaysBetween(EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 10)), 10);
    EXPECT_EQ(DaysBetween(EncodeDate(2026, 1, 10), EncodeDate(2026, 1, 1)), 0);
    EXPECT_TRUE(ValidDate(EncodeDate(9999, 12, 31)));
    EXPECT_FALSE(ValidDate(-1e9));
    EXPECT_FALSE(ValidDate(std::nan("")));
    // Drops the fraction of the day and keeps the whole day number.
    EXPECT_EQ(CutTime(45000.75), 45000);
    EXPECT_EQ(ExtractYear(EncodeDate(2026, 7, 4)), 2026);
    EXPECT_EQ(ExtractMonth(EncodeDate(2026, 7, 4)), 7);
    EXPECT_EQ(ExtractDay(EncodeDate(2026, 7, 4)), 4);
    // These follow from the fixed "today" of 14 December 2026.
    EXPECT_EQ(CurrentYear(), 2026);
    EXPECT_EQ(FirstDayOfNextMonth(), EncodeDate(2027, 1, 1));
    EXPECT_EQ(FirstDayOfPrevMonth(), EncodeDate(2026, 11, 1));
    EXPECT_EQ(LastDayOfPrevMonth(), EncodeDate(2026, 11, 30));
}

TEST_F(DateUtilTest, FormatsFromTheLocale)
{
    struct {
        const char* Format;
        TDateOrder Order;
        const char* Four;
        const char* Two;
        const char* Mask;
        bool FourDigits;
    } cases[] = {
        {"yyyy-mm-dd", doYMD, "YYYY/MM/DD", "YY/MM/DD", "!9999/99/99;1;_", true},
        {"", doDMY, "DD/MM/YYYY", "DD/MM/YY", "!99/99/9999;1;_", false},
        {"m/d/yy", doMDY, "MM/DD/YYYY", "MM/DD/YY", "!99/99/9999;1;_", false},
        {"dd.mm.yyyy", doDMY, "DD/MM/YYYY", "DD/MM/YY", "!99/99/9999;1;_", true},
        {"gg ee/mm/dd", doYMD, "YYYY/MM/DD", "YY/MM/DD", "!9999/99/99;1;_", false},
    };
    for (const auto& c : cases) {
        FLocale.ShortDateFormat = c.Format;
        // The order comes from the letters of the format; an empty format falls back to day-first,
        // and letters other than y, m and d are ignored, so "gg ee/mm/dd" counts as year-first.
        EXPECT_EQ(GetDateOrder(c.Format), c.Order) << c.Format;
        // The default format always uses slashes and fixed-width fields in the locale's order.
        EXPECT_EQ(DefDateFormat(true), c.Four) << c.Format;
        EXPECT_EQ(DefDateFormat(false), c.Two) << c.Format;
        // The blank character passed in ends the mask string.
        EXPECT_EQ(DefDateMask('_', true), c.Mask) << c.Format;
        // The two-digit mask is the same for every order.
        EXPECT_EQ(DefDateMask(' ', false), "!99/99/99;1; ");
        DateUtilInitialize();
        // DateUtilInitialize sets FourDigitYear to true only for the formats spelled with yyyy.
        EXPECT_EQ(FourDigitYear, c.FourDigits) << c.Format;
    }
    // A null date formats to an empty string.
    EXPECT_EQ(FormatLongDateTime(NullDate), "");
    EXPECT_NE(FormatLongDate(EncodeDate(2026, 12, 14)).find("2026"), std::string::npos);
    // Half a day is noon, written through the hh:nn:ss long time format.
    EXPECT_NE(FormatLongDateTime(EncodeDate(2026, 12, 14) + 0.5).find("12:00:00"), std::string::npos);
}
