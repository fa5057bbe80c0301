// Typed and stored text through the QV library's parsers: dates in every
// field order, wildcard patterns, XOR hexadecimal text, Roman numerals,
// numbers in a base, fields and command lines. None may read outside the
// text or hang; an XOR text decodes back to what was encoded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qv/DateUtil.h"
#include "qv/QvStrUtils.h"
#include "qv/qvVclutils_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 12))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The text before the first NUL is the pattern or format, the rest the input.
    const size_t cut = text.find('\0');
    const std::string head = text.substr(0, cut), tail = cut == std::string::npos ? text : text.substr(cut + 1);

    static qv::TDateLocale locale = [] {
        qv::TDateLocale l;
        l.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
        l.ShortDateFormat = "gg dd/mm/yyyy ddd";
        l.ShortTimeFormat = "h:nn";
        l.TimeAMString = "AM";
        l.TimePMString = "PM";
        l.FarEast = true;
        return l;
    }();
    qv::SetDateLocale(&locale);
    qv::SetDateUtilToday(EncodeDate(2026, 12, 14));
    for (const char* format : {"DD/MM/YYYY", "MM/DD/YY", "YYYY/MM/DD", "DD-MMM-YYYY"}) {
        const TDateTime d = qv::StrToDateFmtDef(format, tail, -1);
        if (d != -1 && d != qv::NullDate && !qv::ValidDate(d))
            std::abort();
    }
    (void)qv::StrToDateFmtDef(head, tail, 0);

    (void)qv::IsWild(tail, head, false);
    (void)qv::IsWild(tail, head, true);
    (void)qv::FindPart(head, tail);
    if (qv::XorDecode(head, qv::XorEncode(head, tail)) != tail)
        std::abort();
    (void)qv::XorDecode(head, tail);
    (void)qv::RomanToInt(tail);
    (void)qv::Numb2Dec(tail, static_cast<uint8_t>(size));
    int32_t pos = 1;
    for (int guard = 0; pos <= static_cast<int32_t>(tail.size()); guard++) {
        (void)qv::ExtractSubstr(tail, pos, qv::CharSet(head));
        if (guard > static_cast<int>(tail.size()))
            std::abort();
    }
    (void)qv::WordCount(tail, qv::CharSet(head));
    (void)qv::ExtractDelimited(3, tail, qv::CharSet(head));
    std::string exe, params;
    qv::SplitCommandLine(tail, exe, params);
    if (exe.size() > tail.size())
        std::abort();
    return 0;
}
