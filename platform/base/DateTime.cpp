/*
 * Converts between calendar fields and TDateTime serials by counting days from 1 January of year 1
 * and shifting by kDateDelta. The time of day is the fraction, counted in milliseconds of
 * 86400000. FormatDateTime decodes its value once with DecodeDate and DecodeTime, then walks the
 * format, expanding letter runs and copying the rest.
 */
#include "platform/base/DateTime.h"

#include "platform/base/Exceptions.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {
// Cumulative days before each month, row 0 for common years and row 1 for leap years; t[Month] -
// t[Month - 1] is a month's length and t[12] the year's.
const int kDaysBefore[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
const char* const kShortMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonth[12] = {"January", "February", "March", "April", "May", "June", "July",
                                    "August", "September", "October", "November", "December"};
const char* const kShortDay[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDay[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days from 1 January of year 1 to 30 December 1899.
constexpr int64_t kDateDelta = 693594;
}

bool IsLeapYear(int Year)
{
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12)
        throw EConvertError("Invalid argument to date encode");
    const int* t = kDaysBefore[IsLeapYear(Year) ? 1 : 0];
    if (Day < 1 || Day > t[Month] - t[Month - 1])
        throw EConvertError("Invalid argument to date encode");
    int64_t y = Year - 1;
    // Builds a 1-based day number from the days of whole years, their leap days, the days before
    // the month, then Day. For 1900-01-01 that is 693135 + 474 - 18 + 4 + 0 + 1 = 693596, which
    // gives serial 2 after subtracting kDateDelta.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + t[Month - 1] + Day;
    return static_cast<double>(days - kDateDelta);
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        throw EConvertError("Invalid argument to time encode");
    return (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / 86400000.0;
}

void DecodeDate(TDateTime D, int& Year, int& Month, int& Day)
{
    // The tiny bias keeps a value that rounding left a hair below a whole number on that day, not
    // the day before.
    int64_t n = static_cast<int64_t>(std::floor(D + 1e-9)) + kDateDelta;  // days since 0001-01-01, 1-based
    if (n <= 0) {
        Year = Month = Day = 0;
        return;
    }
    // Zero-based from here, then peeled into 400-year cycles of 146097 days, centuries of 36524,
    // 4-year groups of 1461 and years of 365.
    --n;
    int64_t y400 = n / 146097;
    n %= 146097;
    int64_t y100 = n / 36524;
    n %= 36524;
    // Only the last day of a 400-year cycle, day 366 of a year divisible by 400, yields 4
    // centuries; it is folded back into the third century.
    if (y100 == 4) {
        y100 = 3;
        n += 36524;
    }
    int64_t y4 = n / 1461;
    n %= 1461;
    int64_t y1 = n / 365;
    n %= 365;
    // Likewise 4 whole years appear only on 31 December of a leap year, which becomes day index
    // 365 of the fourth year.
    if (y1 == 4) {
        y1 = 3;
        n += 365;
    }
    Year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    const int* t = kDaysBefore[IsLeapYear(Year) ? 1 : 0];
    int m = 1;
    // Finds the first month whose start lies past n. For serial 0 the year is 1899 with n = 363,
    // so the loop stops at m = 12 and Day = 363 - 334 + 1 = 30.
    while (m < 12 && n >= t[m])
        ++m;
    Month = m;
    Day = static_cast<int>(n - t[m - 1] + 1);
}

void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec)
{
    // The time comes from the fraction's size alone, so -1.25 reads as 06:00, the same as 1.25.
    double frac = std::fabs(D - std::trunc(D));
    int64_t ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
    // A fraction that rounds up to a whole day is held at 23:59:59.999 instead of producing hour
    // 24.
    if (ms >= 86400000)
        ms = 86399999;
    Hour = static_cast<int>(ms / 3600000);
    Min = static_cast<int>(ms / 60000 % 60);
    Sec = static_cast<int>(ms / 1000 % 60);
    MSec = static_cast<int>(ms % 1000);
}

TDateTime Now()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&t, &lt);
    // std::tm holds whole seconds in local time, so the milliseconds are taken separately from the
    // same instant.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) + EncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec, ms);
}

TDateTime Date()
{
    return std::floor(Now());
}

int DayOfWeek(TDateTime D)
{
    // C++ % keeps the sign, so the added 7 makes negative serials work, and the added 6 maps
    // serial 0 to 7. Serial 1 gives (1 + 13) % 7 + 1 = 1, Sunday.
    int64_t n = static_cast<int64_t>(std::floor(D));
    // 30 December 1899 was a Saturday.
    int64_t w = ((n % 7) + 7 + 6) % 7;
    return static_cast<int>(w + 1);
}

std::string FormatDateTime(const std::string& Format, TDateTime D)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDate(D, y, mo, d);
    DecodeTime(D, h, mi, s, ms);
    auto two = [](int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d", v);
        return std::string(b);
    };
    auto count = [&](size_t i, char c) {
        size_t n = 0;
        while (i + n < Format.size() && (Format[i + n] | 0x20) == c)
            ++n;
        return n;
    };
    std::string r;
    bool ampm = Format.find("am/pm") != std::string::npos || Format.find("AM/PM") != std::string::npos;
    char lastToken = 0;
    for (size_t i = 0; i < Format.size();) {
        char c = Format[i];
        char lc = static_cast<char>(c | 0x20);
        if (c == '"' || c == '\'') {
            // Copies the text up to the matching quote; an unclosed quote copies the rest of the
            // format.
            size_t j = Format.find(c, i + 1);
            if (j == std::string::npos)
                j = Format.size();
            r += Format.substr(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        if ((lc == 'a') && (Format.compare(i, 5, "am/pm") == 0 || Format.compare(i, 5, "AM/PM") == 0)) {
            bool upper = c == 'A';
            r += h < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
            continue;
        }
        size_t n;
        switch (lc) {
        case 'y':
            n = count(i, 'y');
            r += n <= 2 ? two(y % 100) : std::to_string(y);
            i += n;
            lastToken = 'y';
            continue;
        case 'm': {
            n = count(i, 'm');
            // An m run right after an hour code means minutes, and literals in between do not
            // reset lastToken. So "hh:mm" gives minutes, while "mm" alone gives the month.
            if (lastToken == 'h' && n <= 2) {
                r += n == 1 ? std::to_string(mi) : two(mi);
            } else if (n == 1) {
                r += std::to_string(mo);
            } else if (n == 2) {
                r += two(mo);
            } else if (n == 3) {
                r += kShortMonth[mo - 1];
            } else {
                r += kLongMonth[mo - 1];
            }
            i += n;
            lastToken = 'm';
            continue;
        }
        case 'd':
            n = count(i, 'd');
            if (n == 1)
                r += std::to_string(d);
            else if (n == 2)
                r += two(d);
            else if (n == 3)
                r += kShortDay[DayOfWeek(D) - 1];
            else
                r += kLongDay[DayOfWeek(D) - 1];
            i += n;
            lastToken = 'd';
            continue;
        case 'h': {
            n = count(i, 'h');
            int hh = ampm ? (h % 12 == 0 ? 12 : h % 12) : h;
            r += n == 1 ? std::to_string(hh) : two(hh);
            i += n;
            lastToken = 'h';
            continue;
        }
        case 'n':
            n = count(i, 'n');
            r += n == 1 ? std::to_string(mi) : two(mi);
            i += n;
            lastToken = 'n';
            continue;
        case 's':
            n = count(i, 's');
            r += n == 1 ? std::to_string(s) : two(s);
            i += n;
            lastToken = 's';
            continue;
        case 'z': {
            n = count(i, 'z');
            char b[8];
            // Three or more z's pad the milliseconds to three digits, and fewer print them bare: 7
            // gives 007 or 7.
            std::snprintf(b, sizeof b, n >= 3 ? "%03d" : "%d", ms);
            r += b;
            i += n;
            continue;
        }
        default:
            r += c;
            ++i;
        }
    }
    return r;
}
