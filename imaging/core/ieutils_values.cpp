/*
 * Stand-alone helpers with no shared state: point bounds, angles, Bezier points and size fitting;
 * text forms of numbers, colours, booleans and GUIDs; colour tables of framework bitmaps; JFIF
 * YCbCr conversion; byte swaps; and a sort that reaches items only through index-based Compare and
 * Swap callbacks. The functions read only their arguments, and the bitmap helpers change only the
 * bitmap passed in.
 */
#include "imaging/core/ieutils_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "imaging/core/iebitmap.h"
#include "platform/base/NumberText.h"
#include "platform/base/Numbers.h"
#include "platform/base/Strings.h"

void IESetplim(TRect& Rect, int32_t X, int32_t Y)
{
    // This only widens the rectangle; to bound a set of points, start with Left = Right = the
    // first X and Top = Bottom = the first Y.
    Rect.Left = std::min(Rect.Left, X);
    Rect.Right = std::max(Rect.Right, X);
    Rect.Top = std::min(Rect.Top, Y);
    Rect.Bottom = std::max(Rect.Bottom, Y);
}

double IEArcCos(double X)
{
    if (X == 1)
        return 0;
    // pi, not 0: a U-turn is a half turn for IEAngle and the angle tools.
    if (X == -1)
        return std::numbers::pi;
    // For X in -1..1 this lies in 0..pi, since the first argument is the non-negative sine.
    return std::atan2(std::sqrt(1 - X * X), X);
}

double IEAngle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3)
{
    // The differences are taken in double, so far-apart int32 coordinates do not overflow.
    double ax = double(X2) - X1, ay = double(Y2) - Y1;
    double bx = double(X3) - X2, by = double(Y3) - Y2;
    double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    if (la == 0 || lb == 0)
        return 0;
    // The cosine of the turn: (0,0), (1,0), (1,1) give q = 0 and an angle of pi/2, while a
    // straight line gives q = 1 and 0.
    double q = (ax * bx + ay * by) / (la * lb);
    if (std::fabs(q) > 1)
        return 0;
    return IEArcCos(q);
}

void IEBezier2D4Controls(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint* Points, int32_t N)
{
    if (!Points || N <= 0)
        return;
    double step = 1.0 / N, t = 0;
    for (int32_t i = 0; i < N; i++) {
        t += step;
        double t2 = t * t, t3 = t2 * t;
        // These are the Bernstein weights of the cubic and they sum to 1; with N = 2 the first
        // point uses t = 0.5 and weights 0.125, 0.375, 0.375, 0.125.
        double a = 1 - 3 * t + 3 * t2 - t3, b = 3 * t - 6 * t2 + 3 * t3, c = 3 * t2 - 3 * t3, d = t3;
        Points[i].X = Round32(P0.X * a + P1.X * b + P2.X * c + P3.X * d);
        Points[i].Y = Round32(P0.Y * a + P1.Y * b + P2.Y * c + P3.Y * d);
    }
}

void IEFitResample(int32_t SourceWidth, int32_t SourceHeight, int32_t MaxWidth, int32_t MaxHeight, int32_t& Width,
                   int32_t& Height)
{
    if (SourceWidth == 0 || SourceHeight == 0)
        return;
    // The smaller ratio keeps the aspect: 400x200 into a 100x100 box gives a scale of 0.25 and a
    // result of 100x50.
    double scale = std::min(double(MaxWidth) / SourceWidth, double(MaxHeight) / SourceHeight);
    // The size is truncated and then raised to 1, so a box of 0 still gives 1x1.
    Width = std::max(1, Trunc32(SourceWidth * scale));
    Height = std::max(1, Trunc32(SourceHeight * scale));
}

TFontStyles IEExtractStylesFromLogFont(const TLogFont* LogFont)
{
    TFontStyles s = 0;
    if (!LogFont)
        return s;
    // 700 is the bold weight; 600 does not count as bold.
    if (LogFont->lfWeight >= 700)
        s |= FontStyleBit(fsBold);
    if (LogFont->lfItalic)
        s |= FontStyleBit(fsItalic);
    if (LogFont->lfUnderline)
        s |= FontStyleBit(fsUnderline);
    if (LogFont->lfStrikeOut)
        s |= FontStyleBit(fsStrikeOut);
    return s;
}

bool operator==(const TGUID& a, const TGUID& b)
{
    return a.D1 == b.D1 && a.D2 == b.D2 && a.D3 == b.D3 && std::equal(a.D4, a.D4 + 8, b.D4);
}

std::string IEConvertGUIDToString(const TGUID& G)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", G.D1, G.D2, G.D3, G.D4[0],
                  G.D4[1], G.D4[2], G.D4[3], G.D4[4], G.D4[5], G.D4[6], G.D4[7]);
    return buf;
}

bool IEConvertStringToGUID(const std::string& Text, TGUID& GUID)
{
    // Check the whole layout before reading anything.
    if (Text.size() != 38 || Text[0] != '{' || Text[37] != '}')
        return false;
    // Dashes sit at 9, 14, 19 and 24, and every other inner character must be a hex digit, so the
    // hex lambda below never sees anything else.
    for (size_t i = 1; i < 37; i++) {
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? Text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(Text[i])))
            return false;
    }
    auto hex = [&](size_t pos, size_t len) {
        uint32_t v = 0;
        for (size_t i = 0; i < len; i++) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(Text[pos + i])));
            v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return v;
    };
    TGUID g;
    // The offsets follow the layout: D1 at 1..8, D2 at 10..13, D3 at 15..18, the first two D4
    // bytes at 20..23 and the other six at 25..36.
    g.D1 = hex(1, 8);
    g.D2 = static_cast<uint16_t>(hex(10, 4));
    g.D3 = static_cast<uint16_t>(hex(15, 4));
    g.D4[0] = static_cast<uint8_t>(hex(20, 2));
    g.D4[1] = static_cast<uint8_t>(hex(22, 2));
    for (size_t k = 0; k < 6; k++)
        g.D4[2 + k] = static_cast<uint8_t>(hex(25 + 2 * k, 2));
    // Assigned only after the full parse, so GUID is untouched on every false return.
    GUID = g;
    return true;
}

std::string IEFloatToStr(double Value)
{
    std::string s = FloatToStr(Value);
    // Any comma that FloatToStr writes as a decimal separator becomes a point, so the text does
    // not depend on the locale.
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

std::string IERemoveCtrlChars(const std::string& Text)
{
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        auto u = static_cast<unsigned char>(c);
        // Bytes from 128 up are kept, so UTF-8 sequences survive.
        if (u >= 32 && u != 127)
            out += c;
    }
    return out;
}

std::string IErgb2str(TRGB Value)
{
    return std::to_string(Value.r) + "," + std::to_string(Value.g) + "," + std::to_string(Value.b);
}

TRGB IEstr2rgb(const std::string& Text)
{
    int32_t v[3] = {0, 0, 0};
    size_t start = 0;
    // start may equal the size after a trailing comma, and that empty part reads as 0; for
    // example, " 10, 300,x" gives 10, 255, 0.
    for (int i = 0; i < 3 && start <= Text.size(); i++) {
        size_t comma = Text.find(',', start);
        std::string part = Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        v[i] = std::clamp(StrToIntDef(Trim(part), 0), 0, 255);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    TRGB c;
    c.r = static_cast<uint8_t>(v[0]);
    c.g = static_cast<uint8_t>(v[1]);
    c.b = static_cast<uint8_t>(v[2]);
    return c;
}

std::string IEbool2str(bool Value)
{
    return Value ? "1" : "0";
}

bool IEstr2bool(const std::string& Text)
{
    std::string u = UpperCase(Text);
    // Any other text, such as "yes", gives false.
    return u == "1" || u == "TRUE" || u == "T";
}

uint16_t IECSwapWord(uint16_t Value, bool Swap)
{
    // 0x1234 becomes 0x3412; the shifts widen to int and the cast drops the upper bits.
    return Swap ? static_cast<uint16_t>((Value >> 8) | (Value << 8)) : Value;
}

uint32_t IECSwapDWord(uint32_t Value, bool Swap)
{
    if (!Swap)
        return Value;
    return (Value >> 24) | ((Value >> 8) & 0xFF00) | ((Value << 8) & 0xFF0000) | (Value << 24);
}

void IESetGrayPalette(TBitmap* Bitmap)
{
    if (!Bitmap)
        return;
    TRGBQuad greys[256];
    for (int i = 0; i < 256; i++)
        greys[i] = TRGBQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    Bitmap->SetDIBColorTable(0, 256, greys);
}

bool IEIsGrayPalette(TBitmap* Bitmap)
{
    if (!Bitmap)
        return true;
    TRGBQuad table[256];
    // n is the number of entries the bitmap returned, and a table with none passes the loop and
    // counts as grey.
    int32_t n = Bitmap->GetDIBColorTable(0, 256, table);
    for (int32_t i = 0; i < n; i++)
        if (table[i].rgbRed != i || table[i].rgbGreen != i || table[i].rgbBlue != i)
            return false;
    return true;
}

void IECopyTBitmapPaletteToTIEBitmap(TBitmap* Bitmap, TIEBitmap* IEBitmap)
{
    if (!Bitmap || !IEBitmap || Bitmap->PixelFormat() != pf8bit || IEBitmap->GetPixelFormat() != ie8p)
        return;
    TRGBQuad table[256];
    int32_t n = Bitmap->GetDIBColorTable(0, 256, table);
    // Palette entries past n keep their old values.
    for (int32_t i = 0; i < n; i++) {
        TRGB c;
        c.r = table[i].rgbRed;
        c.g = table[i].rgbGreen;
        c.b = table[i].rgbBlue;
        IEBitmap->SetPalette(i, c);
    }
}

namespace {

uint8_t ClampByte(double v)
{
    // Trunc rounds toward zero, and the clamp is done in 64 bits, so any negative or large result
    // is pinned to 0 or 255.
    return static_cast<uint8_t>(std::clamp<int64_t>(Trunc(v), 0, 255));
}

}  // namespace

void IERGB2YCbCr(TRGB RGB, uint8_t& Y, uint8_t& Cb, uint8_t& Cr)
{
    double r = RGB.r, g = RGB.g, b = RGB.b;
    Y = ClampByte(0.299 * r + 0.587 * g + 0.114 * b);
    // For a grey with r = g = b, the Cb and Cr weights cancel and leave 128.
    Cb = ClampByte(-0.16874 * r - 0.33126 * g + 0.5 * b + 128);
    Cr = ClampByte(0.5 * r - 0.41869 * g - 0.08131 * b + 128);
}

void IEYCbCr2RGB(TRGB& RGB, int32_t Y, int32_t Cb, int32_t Cr)
{
    // Y 100, Cb 128, Cr 228 gives r = 100 + 140.2, truncated to 240, and b = 100.
    RGB.r = ClampByte(Y + 1.402 * (Cr - 128));
    RGB.g = ClampByte(Y - 0.34414 * (Cb - 128) - 0.71414 * (Cr - 128));
    RGB.b = ClampByte(Y + 1.772 * (Cb - 128));
}

void IEQuickSort(int32_t Count, const TIECompareFunction& Compare, const TIESwapFunction& Swap)
{
    if (Count <= 0)
        return;
    // Hoare partitioning by index. The pivot is followed when a swap moves it:
    // comparing against whatever lands at the middle index leaves arrays unsorted.
    std::function<void(int32_t, int32_t)> sort = [&](int32_t L, int32_t R) {
        while (L < R) {
            // Writing the midpoint as L + (R - L) / 2 keeps it from overflowing int32.
            int32_t I = L, J = R, P = L + (R - L) / 2;
            do {
                // Compare must give 0 for an index compared with itself; the pivot then stops each
                // scan.
                while (Compare(I, P) < 0)
                    I++;
                while (Compare(J, P) > 0)
                    J--;
                if (I <= J) {
                    if (I != J) {
                        Swap(I, J);
                        if (P == I)
                            P = J;
                        else if (P == J)
                            P = I;
                    }
                    I++;
                    J--;
                }
            } while (I <= J);
            // Recurse into the smaller side, loop on the larger, so depth stays logarithmic.
            if (J - L < R - I) {
                if (L < J)
                    sort(L, J);
                L = I;
            } else {
                if (I < R)
                    sort(I, R);
                R = J;
            }
        }
    };
    sort(0, Count - 1);
}
