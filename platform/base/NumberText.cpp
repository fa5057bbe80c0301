/*
 * Converts between doubles and text in the framework's float format without using the C locale.
 * Output comes from std::to_chars and is then reshaped; input is normalised to a "." string and
 * parsed with std::from_chars. The overloads without settings use the process-wide FormatSettings
 * object.
 */
#include "platform/base/NumberText.h"

#include "platform/base/Exceptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

TFormatSettings& FormatSettings()
{
    // Made on first use and shared by every thread; changes made through the returned reference
    // reach all later conversions.
    static TFormatSettings fs;
    return fs;
}

std::string FloatToStr(double v)
{
    return FloatToStr(v, FormatSettings());
}

std::string FloatToStr(double v, const TFormatSettings& fs)
{
    return FloatToStrF(v, ffGeneral, 15, 0, fs);
}

std::string FloatToStrF(double v, TFloatFormat Format, int Precision, int Digits)
{
    return FloatToStrF(v, Format, Precision, Digits, FormatSettings());
}

// The format argument is ignored, as ffGeneral is the only one.
std::string FloatToStrF(double v, TFloatFormat, int Precision, int Digits, const TFormatSettings& fs)
{
    // Out-of-range arguments are clamped: Precision to 2..18 and Digits to 0..4.
    Precision = Precision < 2 ? 2 : Precision > 18 ? 18 : Precision;
    Digits = Digits < 0 ? 0 : Digits > 4 ? 4 : Digits;
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    char buf[64];
    // std::to_chars never consults the locale.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, Precision);
    std::string s(buf, r.ptr);
    // "1e+20" -> "1E20", "1e-05" -> "1E-5"
    size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string ex = s.substr(e + 1);
        bool neg = !ex.empty() && ex[0] == '-';
        size_t k = (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ? 1 : 0;
        // Leading zeros go but at least one digit stays: "1e-05" gives sign "-" and "5", so
        // "1E-5". With Digits 3, "1e+20" becomes "1E020".
        while (k + 1 < ex.size() && ex[k] == '0')
            ++k;
        ex = ex.substr(k);
        if (static_cast<int>(ex.size()) < Digits)
            ex.insert(0, static_cast<size_t>(Digits) - ex.size(), '0');
        s = mant + "E" + (neg ? "-" : "") + ex;
    }
    for (char& c : s)
        if (c == '.')
            c = fs.DecimalSeparator;
    return s;
}

bool TryStrToFloat(std::string_view s, double& Value, const TFormatSettings& fs)
{
    size_t b = 0, e = s.size();
    // Every byte up to and including the space counts as a blank, control characters too.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    if (b == e)
        return false;
    std::string t;
    t.reserve(e - b);
    bool seenSep = false;
    for (size_t i = b; i < e; ++i) {
        char c = s[i];
        // With "," as separator, "1,5" becomes "1.5", and "1.5" then fails. A second separator
        // also fails, as does thousands grouping such as "1,000.5" under ".".
        if (c == fs.DecimalSeparator && !seenSep) {
            t += '.';
            seenSep = true;
        } else if (c == '.' || c == ',') {
            return false;  // a separator other than the settings' one
        } else {
            t += c;
        }
    }
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars takes no leading "+", so one is skipped here; a lone "+" then fails.
    if (*first == '+')
        ++first;
    if (first == last)
        return false;
    double v;
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    // Trailing text such as "1.5x" and values outside double's range are rejected.
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    Value = v;
    return true;
}

bool TryStrToFloat(std::string_view s, double& Value)
{
    return TryStrToFloat(s, Value, FormatSettings());
}

double StrToFloat(std::string_view s, const TFormatSettings& fs)
{
    double v;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return v;
}

double StrToFloat(std::string_view s)
{
    return StrToFloat(s, FormatSettings());
}

double StrToFloatDef(std::string_view s, double Default)
{
    double v;
    return TryStrToFloat(s, v) ? v : Default;
}
