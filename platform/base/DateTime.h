// The framework's date-time: days since 30 December 1899 as a double, the
// fraction being the time of day.
#pragma once

#include <cstdint>
#include <string>

using TDateTime = double;

TDateTime Now();
TDateTime Date();
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime D, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec);
bool IsLeapYear(int Year);
int DayOfWeek(TDateTime D);  // 1 = Sunday .. 7 = Saturday

// The framework's format codes: yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n
// ss s zzz am/pm, "quoted" and 'quoted' literals; other characters are copied.
std::string FormatDateTime(const std::string& Format, TDateTime D);
