// Calendar arithmetic on the framework's date-time value and the text side of
// dates: the field order of the locale's short date format, the two-digit
// year window, a tolerant text-to-date parser, default formats and masks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"

namespace qv {

enum TDateOrder { doMDY, doDMY, doYMD };
enum class TDayOfWeekName { Sun, Mon, Tue, Wed, Thu, Fri, Sat };
// A set of TDayOfWeekName: bit n for value n.
using TDaysOfWeek = uint8_t;

// The value meaning no date; an empty date text parses to it.
extern TDateTime NullDate;
// The look-back of the two-digit year window, in years.
extern uint8_t CenturyOffset;
// Whether the locale's short date format writes four-digit years (set at start-up).
extern bool FourDigitYear;

// The locale settings the date functions read, in the framework's pattern
// letters (d, m, y; n for minutes in time formats).
struct TDateLocale {
    std::array<std::string, 12> LongMonthNames;
    char DateSeparator = '/';
    std::string ShortDateFormat;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::string TimeAMString;
    std::string TimePMString;
    // Whether the locale's dates may carry trailing text (East Asian locales).
    bool FarEast = false;
};

// The settings in use: those set by SetDateLocale, else the system locale's.
const TDateLocale& DateLocale();
// Replaces the settings (tests); nullptr goes back to the system locale's.
void SetDateLocale(const TDateLocale* Locale);
// Fixes "today" (tests); NullDate goes back to the clock.
void SetDateUtilToday(TDateTime Today);
// Today's date without time: the day SetDateUtilToday fixed, else the clock's.
TDateTime Today();

bool IsLeapYear(int32_t AYear);
// 0 for a month outside 1 to 12.
int32_t DaysPerMonth(int32_t AYear, int32_t AMonth);
TDateTime FirstDayOfNextMonth();
TDateTime FirstDayOfPrevMonth();
TDateTime LastDayOfPrevMonth();
uint16_t ExtractDay(TDateTime ADate);
uint16_t ExtractMonth(TDateTime ADate);
uint16_t ExtractYear(TDateTime ADate);
TDateTime IncDate(TDateTime ADate, int32_t Days, int32_t Months, int32_t Years);
TDateTime IncDay(TDateTime ADate, int32_t Delta);
TDateTime IncMonth(TDateTime ADate, int32_t Delta);
TDateTime IncYear(TDateTime ADate, int32_t Delta);
void DateDiff(TDateTime Date1, TDateTime Date2, uint16_t& Days, uint16_t& Months, uint16_t& Years);
double MonthsBetween(TDateTime Date1, TDateTime Date2);
bool ValidDate(TDateTime ADate);
int32_t DaysInPeriod(TDateTime Date1, TDateTime Date2);
int32_t DaysBetween(TDateTime Date1, TDateTime Date2);
TDateTime IncTime(TDateTime ATime, int32_t Hours, int32_t Minutes, int32_t Seconds, int32_t MSecs);
TDateTime IncHour(TDateTime ATime, int32_t Delta);
TDateTime IncMinute(TDateTime ATime, int32_t Delta);
TDateTime IncSecond(TDateTime ATime, int32_t Delta);
TDateTime IncMSec(TDateTime ATime, int32_t Delta);
TDateTime CutTime(TDateTime ADate);
uint16_t CurrentYear();

TDateOrder GetDateOrder(std::string_view DateFormat);
uint8_t MonthFromName(std::string_view S, uint8_t MaxLen);
// Raises EConvertError "''<S>'' is not a valid date" when S is none.
TDateTime StrToDateFmt(std::string_view DateFormat, std::string_view S);
TDateTime StrToDateDef(std::string_view S, TDateTime Default);
TDateTime StrToDateFmtDef(std::string_view DateFormat, std::string_view S, TDateTime Default);
std::string DefDateFormat(bool FourDigitYear);
std::string DefDateMask(char BlanksChar, bool FourDigitYear);
std::string FormatLongDate(TDateTime Value);
std::string FormatLongDateTime(TDateTime Value);

// Two-digit years into the window of CenturyOffset years back from now.
int32_t WidenYear(int32_t Y);

// The unit's start-up (QvInitialize runs it once): sets FourDigitYear from
// the locale's short date format.
void DateUtilInitialize();

}  // namespace qv
