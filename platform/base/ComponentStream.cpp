/*
 * Reads and writes a tagged binary property format in which each value is a type byte followed
 * either by a fixed-width little-endian payload or by a length and that many bytes, and lists
 * close with vaNull. TWriter picks the narrowest integer tag and the shortest string layout.
 * TReader checks every count against the bytes left before allocating or reading, and takes an
 * integer tag wherever a float, single, currency or date is expected. Strings pass between the two
 * as UTF-16 through the UTF-8 converters here. SkipValueAt steps over any value, nested lists and
 * collections included, up to a depth cap. TestStreamFormat peeks at the first bytes without
 * moving the stream.
 */
#include "platform/base/ComponentStream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/base/Strings.h"
#include "platform/base/Streams.h"

namespace {

// Nested lists deeper than this are taken as hostile data, not as a record.
constexpr int MaxNesting = 200;

[[noreturn]] void ReadError(const char* Message)
{
    throw EReadError(Message);
}

// 80-bit extended: sign, 15-bit exponent (bias 16383), 64-bit mantissa with an
// explicit integer bit; little-endian.
void DoubleToExtended(double Value, uint8_t Out[10])
{
    uint64_t Mantissa = 0;
    uint16_t Exp = 0;
    // signbit, not a comparison with zero, so -0.0 and a negative NaN keep the sign bit.
    const bool Negative = std::signbit(Value);
    // NaN and infinity share the all-ones exponent and differ only in the fraction bits below the
    // integer bit, which ExtendedToDouble tests; zero leaves both fields 0.
    if (std::isnan(Value)) {
        Exp = 0x7FFF;
        Mantissa = 0xC000000000000000ull;
    } else if (std::isinf(Value)) {
        Exp = 0x7FFF;
        Mantissa = 0x8000000000000000ull;
    } else if (Value != 0) {
        int E = 0;
        const double F = std::frexp(std::fabs(Value), &E); // [0.5, 1)
        // Scaling frexp's F in [0.5, 1) by 2^64 sets bit 63, the explicit integer bit, so the
        // exponent is E - 1. For 1.0, F is 0.5 and E is 1, giving mantissa 0x8000000000000000 and
        // exponent 16383.
        Mantissa = static_cast<uint64_t>(std::ldexp(F, 64));
        Exp = static_cast<uint16_t>(E - 1 + 16383);
    }
    if (Negative)
        Exp |= 0x8000;
    for (int i = 0; i < 8; ++i)
        Out[i] = static_cast<uint8_t>(Mantissa >> (8 * i));
    Out[8] = static_cast<uint8_t>(Exp);
    Out[9] = static_cast<uint8_t>(Exp >> 8);
}

double ExtendedToDouble(const uint8_t In[10])
{
    uint64_t Mantissa = 0;
    for (int i = 0; i < 8; ++i)
        Mantissa |= static_cast<uint64_t>(In[i]) << (8 * i);
    const int SignExp = In[8] | (In[9] << 8);
    const bool Negative = (SignExp & 0x8000) != 0;
    int Exp = SignExp & 0x7FFF;
    double Result;
    // Reading those bytes back, the finite branch computes ldexp(2^63, 16383 - 16383 - 63) = 1.0.
    // Shifting the mantissa left by one drops the integer bit, so a zero fraction means infinity.
    if (Exp == 0x7FFF) {
        Result = (Mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                      : std::numeric_limits<double>::quiet_NaN();
    } else {
        if (Exp == 0)
            Exp = 1; // denormal
        // The conversion of the mantissa rounds to 53 bits; ldexp then scales.
        Result = std::ldexp(static_cast<double>(Mantissa), Exp - 16383 - 63);
    }
    return Negative ? -Result : Result;
}

// Checks only lead bytes and the number of continuation bytes after them; a lead from 0x80 to
// 0xC1, or a sequence cut off by the end, fails.
bool IsValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        if (n == 0 || c < 0xC2 || i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

// Each byte is taken as the code point of the same value: 0xE9 becomes C3 A9, and ASCII passes
// through.
std::string Latin1ToUtf8(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    for (char ch : s) {
        const auto c = static_cast<uint8_t>(ch);
        if (c < 0x80) {
            r += ch;
        } else {
            r += static_cast<char>(0xC0 | (c >> 6));
            r += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return r;
}

} // namespace

// ---------------------------------------------------------------- text helpers

std::u16string Utf8ToUtf16(std::string_view Text)
{
    std::u16string r;
    r.reserve(Text.size());
    size_t i = 0;
    while (i < Text.size()) {
        const auto c = static_cast<uint8_t>(Text[i]);
        uint32_t cp = 0xFFFD;
        int n = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 3;
        } else {
            // Any failure emits one U+FFFD and resumes at the next byte. This covers a bad lead
            // here, and below a short or broken sequence or a value above 0x10FFFF, so each stray
            // continuation byte that follows is replaced as well.
            r += u'\xFFFD';
            ++i;
            continue;
        }
        // The whole sequence must fit: a two-byte lead as the last byte fails here.
        bool ok = i + n < Text.size() || n == 0;
        for (int k = 1; ok && k <= n; ++k) {
            const auto cc = static_cast<uint8_t>(Text[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok || cp > 0x10FFFF) {
            r += u'\xFFFD';
            ++i;
            continue;
        }
        // Above the BMP the value splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D and 0xDC00 + 0x200, that is D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            r += static_cast<char16_t>(0xD800 + (cp >> 10));
            r += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            r += static_cast<char16_t>(cp);
        }
        i += n + 1;
    }
    return r;
}

std::string Utf16ToUtf8(std::u16string_view Text)
{
    std::string r;
    r.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        uint32_t cp = Text[i];
        // A high surrogate followed by a low one joins back: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, and i skips the low half.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD; // a lone surrogate
        }
        if (cp < 0x80) {
            r += static_cast<char>(cp);
        } else if (cp < 0x800) {
            r += static_cast<char>(0xC0 | (cp >> 6));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            r += static_cast<char>(0xE0 | (cp >> 12));
            r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            r += static_cast<char>(0xF0 | (cp >> 18));
            r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return r;
}

namespace {

// to_chars' "1e+20" and "1e-05" as the framework writes them: "1E20", "1E-5".
std::string FrameworkExponent(std::string s)
{
    const auto e = s.find('e');
    if (e == std::string::npos)
        return s;
    std::string Exp = s.substr(e + 1);
    bool Neg = false;
    if (!Exp.empty() && (Exp[0] == '+' || Exp[0] == '-')) {
        Neg = Exp[0] == '-';
        Exp.erase(0, 1);
    }
    // At least one digit stays, so an exponent of 00 becomes 0.
    while (Exp.size() > 1 && Exp[0] == '0')
        Exp.erase(0, 1);
    return s.substr(0, e) + "E" + (Neg ? "-" : "") + Exp;
}

} // namespace

std::string FloatToText(double Value)
{
    // Fixed words for NaN and infinity, where to_chars would write lower-case nan and inf.
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value < 0 ? "-INF" : "INF";
    char Buf[64];
    // Fifteen significant digits in general form: 1.0 / 3 gives 0.333333333333333, and 0.1 gives
    // 0.1 because trailing zeros are dropped.
    const auto Res = std::to_chars(Buf, Buf + sizeof Buf, Value, std::chars_format::general, 15);
    return FrameworkExponent(std::string(Buf, Res.ptr));
}

std::string SingleToText(float Value)
{
    if (!std::isfinite(Value))
        return FloatToText(Value);
    // The shortest text that reads back as the same single.
    char Buf[64];
    const auto Res = std::to_chars(Buf, Buf + sizeof Buf, Value, std::chars_format::general);
    return FrameworkExponent(std::string(Buf, Res.ptr));
}

// ---------------------------------------------------------------- TFiler

TFiler::TFiler(TStream& Stream, int /*BufSize*/) : FStream(&Stream) {}

void TFiler::DefineProperty(const std::string&, TReaderProc, TWriterProc, bool) {}

void TFiler::DefineBinaryProperty(const std::string&, TStreamProc, TStreamProc, bool) {}

// ---------------------------------------------------------------- TWriter

TWriter::TWriter(TStream& Stream, int BufSize) : TFiler(Stream, BufSize) {}

void TWriter::Write(const void* Buffer, int64_t Count)
{
    FStream->WriteBuffer(Buffer, Count);
}

int64_t TWriter::Position() const
{
    return FStream->Position();
}

void TWriter::WriteValue(TValueType Value)
{
    const uint8_t b = Value;
    Write(&b, 1);
}

void TWriter::WriteSignature()
{
    Write(FilerSignature, 4);
}

// Zero flags write nothing. Otherwise one byte carries 0xF in the high nibble and the flags in the
// low nibble, followed by ChildPos as a tagged integer when ffChildPos is set; ReadPrefix
// recognises that high nibble.
void TWriter::WritePrefix(TFilerFlags Flags, int ChildPos)
{
    if (Flags == 0)
        return;
    const uint8_t b = 0xF0 | (Flags & 0x0F);
    Write(&b, 1);
    if (Flags & ffChildPos)
        WriteInteger(ChildPos);
}

// A length byte and then the bytes, so 255 is the limit; the error shows at most the first 32
// characters.
void TWriter::WriteStr(std::string_view Value)
{
    if (Value.size() > 255)
        throw EWriteError("Name too long: " + std::string(Value.substr(0, 32)));
    const uint8_t n = static_cast<uint8_t>(Value.size());
    Write(&n, 1);
    Write(Value.data(), n);
}

// The tag, then the low Size bytes of Bits, least significant first; Size is at most 8, the buffer
// size.
void TWriter::WriteFixed(TValueType Tag, uint64_t Bits, int Size)
{
    WriteValue(Tag);
    uint8_t Buf[8];
    for (int i = 0; i < Size; ++i)
        Buf[i] = static_cast<uint8_t>(Bits >> (8 * i));
    Write(Buf, Size);
}

// The narrowest tag that holds the value: 100 is vaInt8 with byte 64, 200 is vaInt16 with bytes C8
// 00, and -1 is vaInt8 with FF.
void TWriter::WriteInteger(int64_t Value)
{
    const auto Bits = static_cast<uint64_t>(Value);
    if (Value >= -128 && Value <= 127)
        WriteFixed(vaInt8, Bits, 1);
    else if (Value >= -32768 && Value <= 32767)
        WriteFixed(vaInt16, Bits, 2);
    else if (Value >= std::numeric_limits<int32_t>::min() && Value <= std::numeric_limits<int32_t>::max())
        WriteFixed(vaInt32, Bits, 4);
    else
        WriteFixed(vaInt64, Bits, 8);
}

void TWriter::WriteBoolean(bool Value)
{
    WriteValue(Value ? vaTrue : vaFalse);
}

// Always the 10-byte extended form, even for whole numbers.
void TWriter::WriteFloat(double Value)
{
    WriteValue(vaExtended);
    uint8_t Buf[10];
    DoubleToExtended(Value, Buf);
    Write(Buf, 10);
}

void TWriter::WriteSingle(float Value)
{
    uint32_t Bits;
    std::memcpy(&Bits, &Value, 4);
    WriteFixed(vaSingle, Bits, 4);
}

// The 64-bit value itself; ReadCurrency also accepts an integer tag and multiplies it by 10000.
void TWriter::WriteCurrency(Currency Value)
{
    WriteFixed(vaCurrency, static_cast<uint64_t>(Value), 8);
}

void TWriter::WriteDate(double Value)
{
    uint64_t Bits;
    std::memcpy(&Bits, &Value, 8);
    WriteFixed(vaDate, Bits, 8);
}

// Picks the smallest of four layouts. Pure ASCII goes out as vaString with one length byte or
// vaLString with four. Other text goes out as vaUTF8String when its UTF-8 is shorter than two
// bytes per UTF-16 unit, and otherwise as vaWString with little-endian units. Lengths count bytes,
// except for vaWString where they count units.
void WriteShortestString(TWriter& Writer, std::u16string_view Value)
{
    const std::string Utf8 = Utf16ToUtf8(Value);
    auto WriteLength = [&](uint32_t n) {
        uint8_t Buf[4];
        for (int i = 0; i < 4; ++i)
            Buf[i] = static_cast<uint8_t>(n >> (8 * i));
        Writer.Stream().WriteBuffer(Buf, 4);
    };
    // A five-unit word with one accented letter is 6 UTF-8 bytes, under 10, so vaUTF8String. Three
    // CJK characters are 9 bytes, not under 6, so vaWString. An empty string fails 0 < 0 and goes
    // out as vaWString with length 0.
    if (Utf8.size() < Value.size() * 2) {
        bool Ascii = true;
        for (char c : Utf8)
            if (static_cast<uint8_t>(c) > 127)
                Ascii = false;
        if (Ascii) {
            if (Utf8.size() <= 255) {
                Writer.WriteValue(vaString);
                const uint8_t n = static_cast<uint8_t>(Utf8.size());
                Writer.Stream().WriteBuffer(&n, 1);
            } else {
                Writer.WriteValue(vaLString);
                WriteLength(static_cast<uint32_t>(Utf8.size()));
            }
        } else {
            Writer.WriteValue(vaUTF8String);
            WriteLength(static_cast<uint32_t>(Utf8.size()));
        }
        Writer.Stream().WriteBuffer(Utf8.data(), static_cast<int64_t>(Utf8.size()));
        return;
    }
    Writer.WriteValue(vaWString);
    WriteLength(static_cast<uint32_t>(Value.size()));
    std::string Bytes(Value.size() * 2, '\0');
    for (size_t i = 0; i < Value.size(); ++i) {
        Bytes[2 * i] = static_cast<char>(Value[i] & 0xFF);
        Bytes[2 * i + 1] = static_cast<char>(Value[i] >> 8);
    }
    Writer.Stream().WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

// Goes through UTF-16 so both string writers share the choice of layout; malformed UTF-8 arrives
// as U+FFFD.
void TWriter::WriteString(std::string_view Value)
{
    WriteShortestString(*this, Utf8ToUtf16(Value));
}

void TWriter::WriteWideString(std::u16string_view Value)
{
    WriteShortestString(*this, Value);
}

// Four reserved words get their own tags and no text, and ReadIdent turns those tags back into
// these spellings. Any other identifier is vaIdent plus a short string, so 255 bytes at most.
void TWriter::WriteIdent(std::string_view Ident)
{
    if (SameText(Ident, "False"))
        WriteValue(vaFalse);
    else if (SameText(Ident, "True"))
        WriteValue(vaTrue);
    else if (SameText(Ident, "nil"))
        WriteValue(vaNil);
    else if (SameText(Ident, "Null"))
        WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteStr(Ident);
    }
}

// Each name is written as a short string, and an empty one ends the set, which is what ReadSet and
// SkipSetBody stop on.
void TWriter::WriteSet(const std::vector<std::string>& Names)
{
    WriteValue(vaSet);
    for (const auto& Name : Names)
        WriteStr(Name);
    WriteStr("");
}

// Count must fit the 32-bit length that follows the tag.
void TWriter::WriteBinary(const void* Data, int64_t Count)
{
    if (Count < 0 || Count > std::numeric_limits<int32_t>::max())
        throw EWriteError("Stream write error");
    WriteValue(vaBinary);
    uint8_t Buf[4];
    for (int i = 0; i < 4; ++i)
        Buf[i] = static_cast<uint8_t>(static_cast<uint64_t>(Count) >> (8 * i));
    Write(Buf, 4);
    Write(Data, Count);
}

// ---------------------------------------------------------------- TReader

TReader::TReader(TStream& Stream, int BufSize) : TFiler(Stream, BufSize) {}

int64_t TReader::Position() const
{
    return FStream->Position();
}

// Never negative, even when the position is past the size.
int64_t TReader::BytesLeft() const
{
    const int64_t Left = FStream->Size() - FStream->Position();
    return Left < 0 ? 0 : Left;
}

// Every length read from the data passes here before anything is allocated or read, so a corrupt
// count raises SReadError instead of causing a huge allocation or a short read.
void TReader::CheckAvailable(int64_t Count) const
{
    if (Count < 0 || Count > BytesLeft())
        ReadError(SReadError);
}

void TReader::Read(void* Buffer, int64_t Count)
{
    CheckAvailable(Count);
    FStream->ReadBuffer(Buffer, Count);
}

// Returns whether an OnError handler set Handled; false when there is no handler.
bool TReader::Error(const std::string& Message)
{
    bool Handled = false;
    if (OnError)
        OnError(*this, Message, Handled);
    return Handled;
}

// Bytes above vaLastValueType, such as record prefixes, are rejected as SInvalidImage.
TValueType TReader::ReadValue()
{
    uint8_t b;
    Read(&b, 1);
    if (b > vaLastValueType)
        ReadError(SInvalidImage);
    return static_cast<TValueType>(b);
}

TValueType TReader::NextValue()
{
    uint8_t b;
    Read(&b, 1);
    FStream->Seek(-1, soCurrent);
    // A record prefix (0xF0..0xFF) is no value; callers only look for vaNull.
    return b > vaLastValueType ? static_cast<TValueType>(0xFF) : static_cast<TValueType>(b);
}

void TReader::CheckValue(TValueType Value)
{
    if (ReadValue() != Value)
        ReadError(SInvalidPropertyValue);
}

void TReader::ReadListBegin()
{
    CheckValue(vaList);
}

void TReader::ReadListEnd()
{
    CheckValue(vaNull);
}

// Checked first so that a stream shorter than four bytes gives SInvalidImage rather than
// SReadError from Read.
void TReader::ReadSignature()
{
    char Sig[4];
    if (BytesLeft() < 4)
        ReadError(SInvalidImage);
    Read(Sig, 4);
    if (std::memcmp(Sig, FilerSignature, 4) != 0)
        ReadError(SInvalidImage);
}

// A byte without 0xF in the high nibble is no prefix; stepping back leaves it for the value
// reader, with Flags and ChildPos both 0.
void TReader::ReadPrefix(TFilerFlags& Flags, int& ChildPos)
{
    Flags = 0;
    ChildPos = 0;
    uint8_t b;
    Read(&b, 1);
    if ((b & 0xF0) != 0xF0) {
        FStream->Seek(-1, soCurrent);
        return;
    }
    Flags = b & 0x0F;
    if (Flags & ffChildPos)
        ChildPos = ReadInteger();
}

std::string TReader::ReadStr()
{
    uint8_t n;
    Read(&n, 1);
    std::string s(n, '\0');
    Read(s.data(), n);
    return s;
}

// Four little-endian bytes; values above INT32_MAX are refused, so the result is never negative.
int32_t TReader::ReadLength()
{
    uint8_t Buf[4];
    Read(Buf, 4);
    const uint32_t n = Buf[0] | (Buf[1] << 8) | (Buf[2] << 16) | (static_cast<uint32_t>(Buf[3]) << 24);
    if (n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        ReadError(SReadError);
    return static_cast<int32_t>(n);
}

namespace {

// Reads n bytes least significant first. For the single byte FE the top bit is set, so every
// higher byte becomes FF and the result is -2.
int64_t LittleEndian(const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    // Sign-extend from n bytes.
    if (n < 8 && (p[n - 1] & 0x80))
        v |= ~uint64_t{0} << (8 * n);
    return static_cast<int64_t>(v);
}

} // namespace

int64_t TReader::ReadInt64()
{
    uint8_t Buf[8];
    switch (ReadValue()) {
    case vaInt8:
        Read(Buf, 1);
        return LittleEndian(Buf, 1);
    case vaInt16:
        Read(Buf, 2);
        return LittleEndian(Buf, 2);
    case vaInt32:
        Read(Buf, 4);
        return LittleEndian(Buf, 4);
    case vaInt64:
        Read(Buf, 8);
        return LittleEndian(Buf, 8);
    default:
        ReadError(SInvalidPropertyValue);
    }
}

// Peeks first so that vaInt64 is refused as well. On refusal the tag is consumed before the error;
// a prefix byte there makes ReadValue raise SInvalidImage instead.
int32_t TReader::ReadInteger()
{
    const TValueType Tag = NextValue();
    if (Tag != vaInt8 && Tag != vaInt16 && Tag != vaInt32) {
        ReadValue();
        ReadError(SInvalidPropertyValue);
    }
    return static_cast<int32_t>(ReadInt64());
}

bool TReader::ReadBoolean()
{
    const TValueType Tag = ReadValue();
    if (Tag == vaTrue)
        return true;
    if (Tag == vaFalse)
        return false;
    ReadError(SInvalidPropertyValue);
}

// Peeks at the tag; when it is not an integer the stream is left as it was and the caller reads
// its own type.
bool TReader::ReadIntegerInstead(int64_t& Value)
{
    const TValueType Tag = NextValue();
    if (Tag != vaInt8 && Tag != vaInt16 && Tag != vaInt32 && Tag != vaInt64)
        return false;
    Value = ReadInt64();
    return true;
}

// Sign-extends payloads under 8 bytes; callers that want the raw bits cast back to the width they
// read, as ReadSingle does to 32 bits.
uint64_t TReader::ReadFixed(TValueType Tag, int Size)
{
    if (ReadValue() != Tag)
        ReadError(SInvalidPropertyValue);
    uint8_t Buf[8];
    Read(Buf, Size);
    return static_cast<uint64_t>(LittleEndian(Buf, Size));
}

double TReader::ReadFloat()
{
    int64_t Int;
    if (ReadIntegerInstead(Int))
        return static_cast<double>(Int);
    if (ReadValue() != vaExtended)
        ReadError(SInvalidPropertyValue);
    uint8_t Buf[10];
    Read(Buf, 10);
    return ExtendedToDouble(Buf);
}

float TReader::ReadSingle()
{
    int64_t Int;
    if (ReadIntegerInstead(Int))
        return static_cast<float>(Int);
    const uint32_t Bits = static_cast<uint32_t>(ReadFixed(vaSingle, 4));
    float f;
    std::memcpy(&f, &Bits, 4);
    return f;
}

Currency TReader::ReadCurrency()
{
    int64_t Int;
    // Integer tags are whole units scaled by 10000, so 5 becomes 50000; values whose product would
    // leave int64 are refused before multiplying.
    if (ReadIntegerInstead(Int)) {
        if (Int > std::numeric_limits<int64_t>::max() / 10000 || Int < std::numeric_limits<int64_t>::min() / 10000)
            ReadError(SInvalidPropertyValue);
        return Int * 10000;
    }
    return static_cast<Currency>(ReadFixed(vaCurrency, 8));
}

double TReader::ReadDate()
{
    int64_t Int;
    if (ReadIntegerInstead(Int))
        return static_cast<double>(Int);
    const uint64_t Bits = ReadFixed(vaDate, 8);
    double d;
    std::memcpy(&d, &Bits, 8);
    return d;
}

std::u16string TReader::ReadWideString()
{
    const TValueType Tag = ReadValue();
    switch (Tag) {
    case vaWString: {
        const int32_t n = ReadLength();
        // The count of 16-bit units times two is checked before the buffer is allocated.
        CheckAvailable(int64_t{n} * 2);
        std::string Bytes(static_cast<size_t>(n) * 2, '\0');
        Read(Bytes.data(), int64_t{n} * 2);
        std::u16string r(static_cast<size_t>(n), u'\0');
        for (int32_t i = 0; i < n; ++i)
            r[i] = static_cast<char16_t>(static_cast<uint8_t>(Bytes[2 * i]) |
                                         (static_cast<uint8_t>(Bytes[2 * i + 1]) << 8));
        return r;
    }
    case vaString:
    case vaLString:
    case vaUTF8String: {
        int32_t n;
        if (Tag == vaString) {
            uint8_t b;
            Read(&b, 1);
            n = b;
        } else {
            n = ReadLength();
        }
        CheckAvailable(n);
        std::string Bytes(static_cast<size_t>(n), '\0');
        Read(Bytes.data(), n);
        // vaString and vaLString bytes that are not valid UTF-8 are taken as Latin-1, so a lone
        // 0xE9 reads as U+00E9. vaUTF8String is decoded as is, with U+FFFD for bad sequences.
        if (Tag != vaUTF8String && !IsValidUtf8(Bytes))
            Bytes = Latin1ToUtf8(Bytes);
        return Utf8ToUtf16(Bytes);
    }
    default:
        ReadError(SInvalidPropertyValue);
    }
}

std::string TReader::ReadString()
{
    return Utf16ToUtf8(ReadWideString());
}

// Exactly one UTF-16 unit, so a character outside the BMP, stored as a surrogate pair, is refused.
char16_t TReader::ReadChar()
{
    const std::u16string s = ReadWideString();
    if (s.size() != 1)
        ReadError(SInvalidPropertyValue);
    return s[0];
}

// The four reserved tags written by WriteIdent come back as fixed spellings.
std::string TReader::ReadIdent()
{
    switch (ReadValue()) {
    case vaIdent:
        return ReadStr();
    case vaFalse:
        return "False";
    case vaTrue:
        return "True";
    case vaNil:
        return "nil";
    case vaNull:
        return "Null";
    default:
        ReadError(SInvalidPropertyValue);
    }
}

// Reads short strings until the empty one that ends the set.
std::vector<std::string> TReader::ReadSet()
{
    CheckValue(vaSet);
    std::vector<std::string> Names;
    for (;;) {
        std::string Name = ReadStr();
        if (Name.empty())
            break;
        Names.push_back(std::move(Name));
    }
    return Names;
}

void TReader::SkipSetBody()
{
    while (!ReadStr().empty()) {
    }
}

std::string TReader::ReadBinary()
{
    CheckValue(vaBinary);
    const int32_t n = ReadLength();
    CheckAvailable(n);
    std::string Data(static_cast<size_t>(n), '\0');
    Read(Data.data(), n);
    return Data;
}

void TReader::SkipValue()
{
    SkipValueAt(0);
}

void TReader::SkipProperty()
{
    ReadStr();
    SkipValue();
}

void TReader::SkipValueAt(int Depth)
{
    // Nesting above MaxNesting stops the recursion with SInvalidImage, so a long run of list tags
    // cannot exhaust the call stack.
    if (Depth > MaxNesting)
        ReadError(SInvalidImage);
    // Seeking never passes the end, because the count is checked against the bytes left first.
    auto Skip = [&](int64_t n) {
        CheckAvailable(n);
        FStream->Seek(n, soCurrent);
    };
    switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        break;
    case vaList:
        while (!EndOfList())
            SkipValueAt(Depth + 1);
        ReadListEnd();
        break;
    case vaInt8:
        Skip(1);
        break;
    case vaInt16:
        Skip(2);
        break;
    case vaInt32:
    case vaSingle:
        Skip(4);
        break;
    case vaExtended:
        Skip(10);
        break;
    case vaInt64:
    case vaCurrency:
    case vaDate:
        Skip(8);
        break;
    // Both carry a one-byte length; vaIdent uses the same layout as WriteStr.
    case vaString:
    case vaIdent: {
        uint8_t n;
        Read(&n, 1);
        Skip(n);
        break;
    }
    case vaBinary:
    case vaLString:
    case vaUTF8String:
        Skip(ReadLength());
        break;
    case vaWString:
        Skip(int64_t{ReadLength()} * 2);
        break;
    case vaSet:
        SkipSetBody();
        break;
    // A collection is a list of items, each optionally led by an integer index and holding its own
    // vaNull-ended list of name and value pairs.
    case vaCollection:
        while (!EndOfList()) {
            const TValueType Tag = NextValue();
            if (Tag == vaInt8 || Tag == vaInt16 || Tag == vaInt32)
                ReadInt64();
            ReadListBegin();
            while (!EndOfList()) {
                ReadStr();
                SkipValueAt(Depth + 1);
            }
            ReadListEnd();
        }
        ReadListEnd();
        break;
    }
}

// ---------------------------------------------------------------- form test

TStreamOriginalFormat TestStreamFormat(TStream& Stream)
{
    // Reads up to four bytes and seeks back to the starting position before deciding, so the
    // caller's position is unchanged. A first byte of 0xFF or the full signature means binary, and
    // a first byte from the short list below means text. Reading no byte at all means unknown.
    const int64_t Pos = Stream.Position();
    uint8_t Sig[4] = {0, 0, 0, 0};
    const int64_t Got = Stream.Read(Sig, 4);
    Stream.Seek(Pos, soBeginning);
    if (Got < 1)
        return sofUnknown;
    if (Sig[0] == 0xFF || (Got == 4 && std::memcmp(Sig, FilerSignature, 4) == 0))
        return sofBinary;
    switch (Sig[0]) {
    case 9:
    case 11:
    case 13:
    case ' ':
    case 'I':
    case 'O':
    case 'i':
    case 'o':
        return sofText;
    default:
        return sofUnknown;
    }
}
