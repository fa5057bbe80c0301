// Number text that does not depend on the C locale: the framework's format
// settings carry the decimal separator, and conversions use them explicitly.
#pragma once

#include <string>
#include <string_view>

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};

// The process's format settings (decimal point by default; a host may change them).
TFormatSettings& FormatSettings();

// Shortest text with up to 15 significant digits, as the framework's general
// float format: "1.5", "0.1", "1E20", "-3".
std::string FloatToStr(double v);
std::string FloatToStr(double v, const TFormatSettings& fs);

enum TFloatFormat { ffGeneral };
// The framework's general float format: Precision significant digits,
// trailing zeros dropped; the exponent form (below 1E-4, or Precision digits
// before the point and more) shows at least Digits exponent digits:
// FloatToStrF(1e20, ffGeneral, 15, 3) is "1E020".
std::string FloatToStrF(double v, TFloatFormat Format, int Precision, int Digits);
std::string FloatToStrF(double v, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& fs);

// Accepts optional blanks, sign, digits with the separator of `fs`, and an
// exponent. Raises EConvertError "'<s>' is not a valid floating point value".
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view s, double& Value);
bool TryStrToFloat(std::string_view s, double& Value, const TFormatSettings& fs);
double StrToFloatDef(std::string_view s, double Default);
