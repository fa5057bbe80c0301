// The print-preview settings record: keyed text access and the 58-byte stream.
#include "imaging/io/ieprint.h"

#include <cstring>

#include "imaging/core/ieutils_misc.h"
#include "imaging/core/ieutils_values.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"

namespace {

// Property names are matched after control characters are removed and letters are upper-cased, so
// "marginTop" and "MARGINTOP" reach the same field.
std::string Key(const std::string& Text)
{
    return UpperCase(IERemoveCtrlChars(Text));
}

// Used only for POSITION and SIZE. "4" gives 4, but "4.0", " 4" and "-1" give 0 because they hold
// a character other than a digit. "300" gives 0 because it is above 255.
int OrdinalOf(const std::string& Value)
{
    const double v = IEStrToFloatDef(Value, 0);
    // Decimal ordinals only: anything else fails to 0.
    for (char c : Value)
        if (c < '0' || c > '9')
            return 0;
    return v >= 0 && v <= 255 ? static_cast<int>(v) : 0;
}

// Writes the IEEE bits least significant byte first, whatever the host's byte order. GetDouble
// reverses this bit for bit, so -1 and NaN come back unchanged.
void PutDouble(uint8_t*& P, double V)
{
    uint64_t bits;
    std::memcpy(&bits, &V, 8);
    for (int i = 0; i < 8; ++i)
        *P++ = static_cast<uint8_t>(bits >> (8 * i));
}

double GetDouble(const uint8_t*& P)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(*P++) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

} // namespace

// POSITION and SIZE come back as ordinals, for example ppCenter as "4". The other fields go
// through IEFloatToStr.
std::string TIOPrintPreviewParams::GetProperty(const std::string& Prop) const
{
    const std::string k = Key(Prop);
    if (k == "MARGINTOP")
        return IEFloatToStr(MarginTop);
    if (k == "MARGINLEFT")
        return IEFloatToStr(MarginLeft);
    if (k == "MARGINRIGHT")
        return IEFloatToStr(MarginRight);
    if (k == "MARGINBOTTOM")
        return IEFloatToStr(MarginBottom);
    if (k == "POSITION")
        return std::to_string(static_cast<int>(Position));
    if (k == "SIZE")
        return std::to_string(static_cast<int>(Size));
    if (k == "WIDTH")
        return IEFloatToStr(Width);
    if (k == "HEIGHT")
        return IEFloatToStr(Height);
    if (k == "GAMMA")
        return IEFloatToStr(Gamma);
    return "";
}

void TIOPrintPreviewParams::SetProperty(const std::string& Prop, const std::string& Value)
{
    const std::string k = Key(Prop);
    // The value is parsed as a number for every key. Text that does not read gives 0, so setting
    // MARGINTOP to "abc" makes the margin 0.
    const double v = IEStrToFloatDef(Value, 0);
    if (k == "MARGINTOP")
        MarginTop = v;
    else if (k == "MARGINLEFT")
        MarginLeft = v;
    else if (k == "MARGINRIGHT")
        MarginRight = v;
    else if (k == "MARGINBOTTOM")
        MarginBottom = v;
    else if (k == "POSITION") {
        const int o = OrdinalOf(Value);
        // An ordinal past the last value falls back to the first: "9" for POSITION gives
        // ppTopLeft, and "4" for SIZE gives psNormal.
        Position = o <= static_cast<int>(TIOPrintPreviewPosition::ppBottomRight) ? TIOPrintPreviewPosition(o)
                                                                                  : TIOPrintPreviewPosition::ppTopLeft;
    } else if (k == "SIZE") {
        const int o = OrdinalOf(Value);
        Size = o <= static_cast<int>(TIOPrintPreviewSize::psSpecifiedSize) ? TIOPrintPreviewSize(o)
                                                                           : TIOPrintPreviewSize::psNormal;
    } else if (k == "WIDTH")
        Width = v;
    else if (k == "HEIGHT")
        Height = v;
    else if (k == "GAMMA")
        Gamma = v;
}

// Byte offsets: the margins at 0, 8, 16 and 24, Position at 32, Size at 33, then Width at 34,
// Height at 42 and Gamma at 50, ending at 58.
void TIOPrintPreviewParams::SaveToStream(TStream& Stream) const
{
    uint8_t buf[StreamSize];
    uint8_t* p = buf;
    PutDouble(p, MarginTop);
    PutDouble(p, MarginLeft);
    PutDouble(p, MarginRight);
    PutDouble(p, MarginBottom);
    *p++ = static_cast<uint8_t>(Position);
    *p++ = static_cast<uint8_t>(Size);
    PutDouble(p, Width);
    PutDouble(p, Height);
    PutDouble(p, Gamma);
    Stream.WriteBuffer(buf, StreamSize);
}

void TIOPrintPreviewParams::LoadFromStream(TStream& Stream)
{
    uint8_t buf[StreamSize];
    // ReadBuffer either gets all 58 bytes or raises, and the fields are assigned only after it, so
    // a short stream changes no field.
    Stream.ReadBuffer(buf, StreamSize);
    const uint8_t* p = buf;
    MarginTop = GetDouble(p);
    MarginLeft = GetDouble(p);
    MarginRight = GetDouble(p);
    MarginBottom = GetDouble(p);
    const uint8_t pos = *p++;
    const uint8_t size = *p++;
    // An enumeration is never given a value outside its range.
    Position = pos <= static_cast<uint8_t>(TIOPrintPreviewPosition::ppBottomRight) ? TIOPrintPreviewPosition(pos)
                                                                                    : TIOPrintPreviewPosition::ppTopLeft;
    Size = size <= static_cast<uint8_t>(TIOPrintPreviewSize::psSpecifiedSize) ? TIOPrintPreviewSize(size)
                                                                              : TIOPrintPreviewSize::psNormal;
    Width = GetDouble(p);
    Height = GetDouble(p);
    Gamma = GetDouble(p);
}

void TIOPrintPreviewParams::SaveToFile(const std::string& FileName) const
{
    TStringStream s;
    SaveToStream(s);
    // The 58 bytes are built in memory and handed to ReplaceFileContents in one call.
    ReplaceFileContents(FileName, s.DataString());
}

void TIOPrintPreviewParams::LoadFromFile(const std::string& FileName)
{
    // Opened for reading while denying other writers. A file shorter than 58 bytes raises from
    // LoadFromStream.
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}
