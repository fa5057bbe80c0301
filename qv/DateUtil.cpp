/*
 * Date helpers over TDateTime values (whole days plus a fraction of a day): range-checked decoding
 * to year, month and day, month and year arithmetic, differences between dates, and parsing of
 * typed date text against a format. Parsing first reads the text as a fixed positional mask and
 * then falls back to a scan of numbers split by the locale's date separator. Locale data comes
 * from the system QLocale unless SetDateLocale supplies a TDateLocale. A "today" override set by
 * SetDateUtilToday feeds Today, CurrentYear and two-digit year widening. DateUtilInitialize reads
 * DateLocale when it is called, so call it after any SetDateLocale.
 */
#include "qv/DateUtil.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/base/Exceptions.h"
#include "platform/base/Numbers.h"
#include "platform/base/Strings.h"
#include "qv/QvStrUtils.h"

namespace qv {

// Empty text parses to this value, and FormatLongDateTime returns an empty string for it.
TDateTime NullDate = 0;
// Two-digit years fall in a 100-year window that starts this many years before the current year
// (see WidenYear).
uint8_t CenturyOffset = 60;
bool FourDigitYear = false;

namespace {

// February's leap day is added by DaysPerMonth.
constexpr int32_t DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The span of dates the framework encodes: 1 January 1 to 31 December 9999.
constexpr double MinDate = -693593.0;
constexpr double MaxDate = 2958466.0;

// Not owned; when null, DateLocale falls back to the system locale.
const TDateLocale* GLocale = nullptr;
// Zero means no override, so Today and CurrentYear read the clock.
TDateTime GToday = 0;

// A Qt date or time pattern in the framework's letters: M is the month (m),
// m the minute (n), AP the AM/PM marker; time zones are dropped.
std::string FromQtPattern(const QString& Pattern, bool Time)
{
    // For example, "h:mm AP" becomes "h:nn AM/PM", and the date pattern "dd.MM.yyyy" becomes
    // "dd.mm.yyyy".
    std::string out;
    std::string p = Pattern.toStdString();
    for (size_t i = 0; i < p.size(); i++) {
        char c = p[i];
        if (c == '\'') {
            size_t end = p.find('\'', i + 1);
            out += '"' + p.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1) + '"';
            // Lands on the closing quote so that the loop's increment skips it; an unterminated
            // quote takes the rest of the pattern.
            i = end == std::string::npos ? p.size() : end;
        } else if (Time && (c == 'A' || c == 'a') && i + 1 < p.size() && (p[i + 1] == 'P' || p[i + 1] == 'p')) {
            out += c == 'A' ? "AM/PM" : "am/pm";
            i++;
        } else if (c == 't') {
            // A time zone letter also drops the spaces written before it.
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
        } else if (c == 'M') {
            out += 'm';
        } else if (c == 'm' && Time) {
            out += 'n';
        } else {
            out += c;
        }
    }
    return out;
}

TDateLocale SystemLocale()
{
    QLocale locale = QLocale::system();
    TDateLocale l;
    for (int m = 0; m < 12; m++)
        l.LongMonthNames[static_cast<size_t>(m)] = locale.monthName(m + 1, QLocale::LongFormat).toStdString();
    l.ShortDateFormat = FromQtPattern(locale.dateFormat(QLocale::ShortFormat), false);
    // The first character that is not d, m, y or a space is the separator, so "dd.mm.yyyy" gives
    // '.'.
    for (char c : l.ShortDateFormat)
        if (c != 'd' && c != 'm' && c != 'y' && c != ' ') {
            l.DateSeparator = c;
            break;
        }
    l.ShortTimeFormat = FromQtPattern(locale.timeFormat(QLocale::ShortFormat), true);
    l.LongTimeFormat = FromQtPattern(locale.timeFormat(QLocale::LongFormat), true);
    l.TimeAMString = locale.amText().toStdString();
    l.TimePMString = locale.pmText().toStdString();
    return l;
}

// Decodes only dates the framework can hold.
bool SafeDecode(TDateTime D, int& Y, int& M, int& Dd)
{
    // Written as a negation so that NaN is rejected as well.
    if (!(D >= MinDate && D < MaxDate))
        return false;
    DecodeDate(D, Y, M, Dd);
    return true;
}

void Decode(TDateTime D, int& Y, int& M, int& Dd)
{
    if (!SafeDecode(D, Y, M, Dd))
        throw EConvertError("Invalid argument to date encode");
}

bool CheckYMD(int32_t Y, int32_t M, int32_t D)
{
    return Y >= 1 && Y <= 9999 && M >= 1 && M <= 12 && D >= 1 && D <= DaysPerMonth(Y, M);
}

// A whole decimal number, or -1.
int32_t DecimalOrMinus1(const std::string& Text)
{
    std::string_view t(Text);
    bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+'))
        t.remove_prefix(1);
    // At most nine digits, so the value fits an int32_t; a bare sign gives -1.
    if (t.empty() || t.size() > 9)
        return -1;
    int32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

// One field of a date typed into a fixed mask: the characters of S under
// the run of Ch in the format.
int32_t PositionalField(std::string_view Format, std::string_view S, char Ch, int Cnt, int32_t Default,
                        int32_t Blank)
{
    // Uppercases the format, finds its first run of Cnt copies of Ch, and collects the characters
    // of S at the same positions while the run lasts, skipping spaces. For example, format
    // "DD/MM/YYYY", text "05/11/2023" and Ch 'M' give "11" and so 11. It returns Default when the
    // text is longer than the format or the run is absent, and Blank when only spaces sit under
    // the run.
    if (S.size() > Format.size())
        return Default;
    std::string upper = UpperCase(Format);
    size_t start = upper.find(std::string(static_cast<size_t>(Cnt), Ch));
    if (start == std::string::npos)
        return Default;
    std::string text;
    for (size_t i = start; i < upper.size() && upper[i] == Ch && i < S.size() && text.size() < 20; i++)
        if (S[i] != ' ')
            text += S[i];
    if (text.empty())
        return Blank;
    if (Cnt > 1) {
        int32_t m = MonthFromName(text, static_cast<uint8_t>(std::min<size_t>(text.size(), 255)));
        return m == 0 ? -1 : m;
    }
    return DecimalOrMinus1(text);
}

bool ReadPositionalDate(std::string_view Format, std::string_view S, int32_t& Y, int32_t& M, int32_t& D)
{
    // A month name under "MMM" is tried first; a format without that run gives 0, and the digits
    // under 'M' are read instead.
    M = PositionalField(Format, S, 'M', 3, 0, -1);
    if (M == 0)
        M = PositionalField(Format, S, 'M', 1, 0, -1);
    // A format with no day field gives day 1, and one with no year field gives the current year;
    // blank fields give -1, which WidenYear keeps and CheckYMD rejects.
    D = PositionalField(Format, S, 'D', 1, 1, -1);
    Y = WidenYear(PositionalField(Format, S, 'Y', 1, CurrentYear(), -1));
    return CheckYMD(Y, M, D);
}

// Cursor over the text; Number and Char skip blanks before they read.
class TScanner {
public:
    explicit TScanner(std::string_view S) : FS(S) {}
    size_t Pos = 0;

    bool AtEnd() const { return Pos >= FS.size(); }
    char Peek() const { return AtEnd() ? '\0' : FS[Pos]; }
    void Blanks()
    {
        while (!AtEnd() && FS[Pos] == ' ')
            Pos++;
    }
    // At most four digits: reading stops once the value reaches 1000.
    bool Number(int32_t& N)
    {
        Blanks();
        N = 0;
        size_t start = Pos;
        // The check comes before each digit, so "12345" reads 1234 and leaves "5" unread.
        while (!AtEnd() && FS[Pos] >= '0' && FS[Pos] <= '9' && N < 1000)
            N = N * 10 + (FS[Pos++] - '0');
        return Pos > start;
    }
    bool Char(char C)
    {
        Blanks();
        if (AtEnd() || FS[Pos] != C)
            return false;
        Pos++;
        return true;
    }
    bool StartsWithText(const std::string& Text) const
    {
        return !Text.empty() && SameText(FS.substr(Pos, Text.size()), Text);
    }
    void SkipToDigit()
    {
        while (!AtEnd() && !(FS[Pos] >= '0' && FS[Pos] <= '9'))
            Pos++;
    }

private:
    std::string_view FS;
};

bool ReadSeparatedDate(std::string_view S, std::string_view Format, int32_t& Y, int32_t& M, int32_t& D)
{
    const TDateLocale& l = DateLocale();
    Y = M = D = 0;
    TDateOrder order = GetDateOrder(Format);
    TScanner scan(S);
    // An era-prefixed short format ('g') skips leading text up to the first digit.
    if (!l.ShortDateFormat.empty() && (l.ShortDateFormat[0] == 'g' || l.ShortDateFormat[0] == 'G'))
        scan.SkipToDigit();
    int32_t n1, n2, n3;
    if (!scan.Number(n1) || !scan.Char(l.DateSeparator) || !scan.Number(n2))
        return false;
    // Three numbers are assigned by the format's order; with two, the year is the current one and
    // the pair is day-month for DMY and month-day for the other orders, so "5.11" under DMY is 5
    // November.
    if (scan.Char(l.DateSeparator)) {
        if (!scan.Number(n3))
            return false;
        switch (order) {
        case doMDY: M = n1, D = n2, Y = n3; break;
        case doDMY: D = n1, M = n2, Y = n3; break;
        case doYMD: Y = n1, M = n2, D = n3; break;
        }
        Y = WidenYear(Y);
    } else {
        Y = CurrentYear();
        if (order == doDMY)
            D = n1, M = n2;
        else
            M = n1, D = n2;
    }
    // One trailing separator is accepted.
    scan.Char(l.DateSeparator);
    scan.Blanks();
    if (l.FarEast && UpperCase(l.ShortDateFormat).find("DDD") != std::string::npos) {
        // Trailing text (a day name) up to the time or its AM/PM marker.
        if (!l.ShortTimeFormat.empty() && l.ShortTimeFormat[0] >= '0' && l.ShortTimeFormat[0] <= '9') {
            scan.SkipToDigit();
        } else {
            while (!scan.AtEnd() && !scan.StartsWithText(l.TimeAMString) && !scan.StartsWithText(l.TimePMString)) {
                while (!scan.AtEnd() && scan.Peek() != ' ')
                    scan.Pos++;
                scan.Blanks();
            }
        }
    }
    // The whole text must be consumed, so stray trailing characters fail the parse.
    return CheckYMD(Y, M, D) && scan.AtEnd();
}

bool ParseDateText(std::string_view Format, std::string_view S, TDateTime& Date)
{
    if (S.empty()) {
        Date = NullDate;
        return true;
    }
    int32_t y, m, d;
    // "5/11/2023" against "DD/MM/YYYY" fails positionally, because "5/" is not a number, and then
    // succeeds by separators.
    if (!ReadPositionalDate(Format, S, y, m, d) && !ReadSeparatedDate(S, Format, y, m, d))
        return false;
    try {
        // Guards against EncodeDate raising on the values that were read.
        Date = EncodeDate(y, m, d);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

}  // namespace

const TDateLocale& DateLocale()
{
    if (GLocale)
        return *GLocale;
    // Built once on first use, so later system locale changes are not seen.
    static const TDateLocale system = SystemLocale();
    return system;
}

void SetDateLocale(const TDateLocale* Locale)
{
    GLocale = Locale;
}

void SetDateUtilToday(TDateTime Today)
{
    GToday = Today;
}

TDateTime Today()
{
    return GToday != 0 ? GToday : Date();
}

bool IsLeapYear(int32_t AYear)
{
    // 1900 is not a leap year; 2000 is.
    return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

int32_t DaysPerMonth(int32_t AYear, int32_t AMonth)
{
    if (AMonth < 1 || AMonth > 12)
        return 0;
    return DaysInMonth[AMonth - 1] + (AMonth == 2 && IsLeapYear(AYear) ? 1 : 0);
}

TDateTime FirstDayOfNextMonth()
{
    int y, m, d;
    // Raises EConvertError when Today lies outside the encodable span.
    Decode(Today(), y, m, d);
    return m == 12 ? EncodeDate(y + 1, 1, 1) : EncodeDate(y, m + 1, 1);
}

TDateTime FirstDayOfPrevMonth()
{
    int y, m, d;
    Decode(Today(), y, m, d);
    return m == 1 ? EncodeDate(y - 1, 12, 1) : EncodeDate(y, m - 1, 1);
}

TDateTime LastDayOfPrevMonth()
{
    int y, m, d;
    Decode(FirstDayOfPrevMonth(), y, m, d);
    return EncodeDate(y, m, DaysPerMonth(y, m));
}

uint16_t ExtractDay(TDateTime ADate)
{
    int y, m, d;
    Decode(ADate, y, m, d);
    return static_cast<uint16_t>(d);
}

uint16_t ExtractMonth(TDateTime ADate)
{
    int y, m, d;
    Decode(ADate, y, m, d);
    return static_cast<uint16_t>(m);
}

uint16_t ExtractYear(TDateTime ADate)
{
    int y, m, d;
    Decode(ADate, y, m, d);
    return static_cast<uint16_t>(y);
}

TDateTime IncDate(TDateTime ADate, int32_t Days, int32_t Months, int32_t Years)
{
    int y, m, d;
    Decode(ADate, y, m, d);
    // Truncating division splits Months into years and a remainder; March with Months -14 gives
    // month 1 and year y-1, so January of the year before.
    int64_t month = m + Months % 12;
    int64_t year = int64_t(y) + Years + Months / 12;
    if (month <= 0) {
        month += 12;
        year--;
    } else if (month > 12) {
        month -= 12;
        year++;
    }
    if (year < 1 || year > 9999)
        throw EConvertError("Invalid argument to date encode");
    int32_t days = DaysPerMonth(static_cast<int32_t>(year), static_cast<int32_t>(month));
    // The day is clamped to the target month: 31 January plus one month gives 28 February, or 29
    // in a leap year.
    if (d > days)
        d = days;
    // Days are added after encoding, so they may cross month ends; the time of day is kept.
    return EncodeDate(static_cast<int>(year), static_cast<int>(month), d) + Days + Frac(ADate);
}

TDateTime IncDay(TDateTime ADate, int32_t Delta)
{
    return ADate + Delta;
}

TDateTime IncMonth(TDateTime ADate, int32_t Delta)
{
    return IncDate(ADate, 0, Delta, 0);
}

TDateTime IncYear(TDateTime ADate, int32_t Delta)
{
    return IncDate(ADate, 0, 0, Delta);
}

void DateDiff(TDateTime Date1, TDateTime Date2, uint16_t& Days, uint16_t& Months, uint16_t& Years)
{
    if (Date1 > Date2)
        std::swap(Date1, Date2);
    int y1, m1, d1, y2, m2, d2;
    Decode(Date1, y1, m1, d1);
    Decode(Date2, y2, m2, d2);
    int32_t years = y2 - y1, months = 0, days = 0;
    if (m2 < m1) {
        months += 12;
        years--;
    }
    months += m2 - m1;
    // Borrows the length of the first date's month: 31 Jan 2023 to 1 Mar 2023 gives months 2-1=1
    // and days 31+1-31=1.
    if (d2 < d1) {
        days += DaysPerMonth(y1, m1);
        if (months == 0) {
            years--;
            months = 11;
        } else {
            months--;
        }
    }
    days += d2 - d1;
    Days = static_cast<uint16_t>(days);
    Months = static_cast<uint16_t>(months);
    Years = static_cast<uint16_t>(years);
}

double MonthsBetween(TDateTime Date1, TDateTime Date2)
{
    uint16_t d, m, y;
    DateDiff(Date1, Date2, d, m, y);
    double result = 12.0 * y + m;
    // Leftover days become quarter months: 2 to 6 add 0.25, 7 to 14 add 0.5, 15 to 20 add 0.75,
    // and 21 or more add 1, so 1 month 10 days gives 1.5.
    if (d >= 21)
        result += 1;
    else if (d >= 15)
        result += 0.75;
    else if (d >= 7)
        result += 0.5;
    else if (d >= 2)
        result += 0.25;
    return result;
}

bool ValidDate(TDateTime ADate)
{
    int y, m, d;
    // Never raises; out-of-range or NaN values give false.
    return SafeDecode(ADate, y, m, d) && CheckYMD(y, m, d);
}

int32_t DaysInPeriod(TDateTime Date1, TDateTime Date2)
{
    if (!ValidDate(Date1) || !ValidDate(Date2))
        return 0;
    // Inclusive and independent of order: the same day gives 1, and days one apart give 2.
    return static_cast<int32_t>(std::llabs(Trunc(Date2) - Trunc(Date1)) + 1);
}

int32_t DaysBetween(TDateTime Date1, TDateTime Date2)
{
    // Inclusive but ordered: Date2 on the day before Date1, or earlier, gives 0.
    double result = std::trunc(Date2) - std::trunc(Date1) + 1;
    return result < 0 ? 0 : Trunc32(result);
}

TDateTime IncTime(TDateTime ATime, int32_t Hours, int32_t Minutes, int32_t Seconds, int32_t MSecs)
{
    // Whole days from Hours are added directly and the rest is counted in milliseconds; a result
    // below zero gets one day added, once, so 06:00 minus 8 hours gives 22:00.
    int64_t ms = int64_t(Hours % 24) * 3600000 + int64_t(Minutes) * 60000 + int64_t(Seconds) * 1000 + MSecs;
    TDateTime result = ATime + Hours / 24 + static_cast<double>(ms) / 86400000.0;
    if (result < 0)
        result += 1;
    return result;
}

TDateTime IncHour(TDateTime ATime, int32_t Delta)
{
    return IncTime(ATime, Delta, 0, 0, 0);
}

TDateTime IncMinute(TDateTime ATime, int32_t Delta)
{
    return IncTime(ATime, 0, Delta, 0, 0);
}

TDateTime IncSecond(TDateTime ATime, int32_t Delta)
{
    return IncTime(ATime, 0, 0, Delta, 0);
}

TDateTime IncMSec(TDateTime ATime, int32_t Delta)
{
    return IncTime(ATime, 0, 0, 0, Delta);
}

TDateTime CutTime(TDateTime ADate)
{
    return std::trunc(ADate);
}

uint16_t CurrentYear()
{
    int y, m, d;
    // Uses Now rather than Date; only the year is read.
    Decode(GToday != 0 ? GToday : Now(), y, m, d);
    return static_cast<uint16_t>(y);
}

TDateOrder GetDateOrder(std::string_view DateFormat)
{
    // The first day, month or year letter decides the order; 'E' counts as a year, and a format
    // with none of these gives DMY.
    for (char c : DateFormat) {
        switch (c) {
        case 'D': case 'd': return doDMY;
        case 'E': case 'e': case 'Y': case 'y': return doYMD;
        case 'M': case 'm': return doMDY;
        default: break;
        }
    }
    return doDMY;
}

uint8_t MonthFromName(std::string_view S, uint8_t MaxLen)
{
    if (S.empty())
        return 0;
    const TDateLocale& l = DateLocale();
    for (uint8_t m = 1; m <= 12; m++) {
        const std::string& name = l.LongMonthNames[m - 1];
        // Compares the first MaxLen characters ignoring case and returns the first match, so with
        // English names "Ma" and MaxLen 2 give March, not May.
        if (!name.empty() && SameText(std::string_view(name).substr(0, MaxLen), S.substr(0, MaxLen)))
            return m;
    }
    return 0;
}

TDateTime StrToDateFmt(std::string_view DateFormat, std::string_view S)
{
    TDateTime result;
    if (!ParseDateText(DateFormat, S, result))
        throw EConvertError("''" + std::string(S) + "'' is not a valid date");
    return result;
}

TDateTime StrToDateDef(std::string_view S, TDateTime Default)
{
    return StrToDateFmtDef(DateLocale().ShortDateFormat, S, Default);
}

TDateTime StrToDateFmtDef(std::string_view DateFormat, std::string_view S, TDateTime Default)
{
    TDateTime result;
    // Only the fallback is truncated to a whole day.
    return ParseDateText(DateFormat, S, result) ? result : std::trunc(Default);
}

std::string DefDateFormat(bool FourDigitYear)
{
    switch (GetDateOrder(DateLocale().ShortDateFormat)) {
    case doMDY: return FourDigitYear ? "MM/DD/YYYY" : "MM/DD/YY";
    case doDMY: return FourDigitYear ? "DD/MM/YYYY" : "DD/MM/YY";
    case doYMD: return FourDigitYear ? "YYYY/MM/DD" : "YY/MM/DD";
    }
    return {};
}

std::string DefDateMask(char BlanksChar, bool FourDigitYear)
{
    std::string mask = "!99/99/99;1;";
    if (FourDigitYear)
        mask = GetDateOrder(DateLocale().ShortDateFormat) == doYMD ? "!9999/99/99;1;" : "!99/99/9999;1;";
    return mask + MakeStr(BlanksChar, 1);
}

std::string FormatLongDate(TDateTime Value)
{
    int y, m, d;
    if (!SafeDecode(Value, y, m, d))
        return {};
    std::string s = QLocale::system().toString(QDate(y, m, d), QLocale::LongFormat).toStdString();
    // Trims trailing spaces and control characters from the Qt long format.
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.pop_back();
    return s;
}

std::string FormatLongDateTime(TDateTime Value)
{
    if (Value == NullDate)
        return {};
    // Falls back to "hh:nn:ss" when the locale has no long time format.
    std::string time = DateLocale().LongTimeFormat.empty() ? "hh:nn:ss" : DateLocale().LongTimeFormat;
    return FormatLongDate(Value) + FormatDateTime(" " + time, Value);
}

int32_t WidenYear(int32_t Y)
{
    // A blank or bad field (-1) stays invalid rather than landing in the window.
    if (Y >= 100 || Y < 0)
        return Y;
    // With current year 2024 and offset 60, n is 1964: 30 becomes 1930 and then 2030 because it is
    // below 1964, while 70 stays 1970, so the window is 1964 to 2063. With offset 0, 00 to 99 map
    // to 2000 to 2099.
    int32_t n = CurrentYear() - CenturyOffset;
    Y += n / 100 * 100;
    if (CenturyOffset > 0 && Y < n)
        Y += 100;
    return Y;
}

void DateUtilInitialize()
{
    FourDigitYear = UpperCase(DateLocale().ShortDateFormat).find("YYYY") != std::string::npos;
}

}  // namespace qv
