// A fixed day-first locale ("dd/mm/yyyy", months named "M1" to "M12") and a
// fixed today (12 May 2024) for the date tests; both undone at the end.
#pragma once

#include <string>

#include "platform/base/DateTime.h"
#include "qv/DateUtil.h"

namespace qvtest {

struct TFixedDates {
    TFixedDates()
    {
        Use("dd/mm/yyyy");
        qv::SetDateUtilToday(EncodeDate(2024, 5, 12));
    }
    ~TFixedDates()
    {
        qv::SetDateLocale(nullptr);
        qv::SetDateUtilToday(qv::NullDate);
    }
    void Use(const std::string& ShortFormat, char Sep = '/')
    {
        Locale.ShortDateFormat = ShortFormat;
        Locale.DateSeparator = Sep;
        for (int m = 0; m < 12; ++m)
            Locale.LongMonthNames[m] = "M" + std::to_string(m + 1);
        qv::SetDateLocale(&Locale);
    }
    qv::TDateLocale Locale;
};

}  // namespace qvtest
