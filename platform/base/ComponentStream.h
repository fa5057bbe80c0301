// The framework's component stream: the tagged values of its binary form, the
// base filers that write and read them, and the conversion between the binary
// form ("TPF0" ...) and the form text ("object Name: TClass" ...).
//
// The reader checks every length and count against the bytes left in the
// stream, so hostile data raises EReadError and never reads past the end or
// allocates more than the stream holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/base/Object.h"

class TStream;
class TComponent;
class TReader;
class TWriter;

DC_EXCEPTION_KIND(EParserError, Exception)

// The value tags, in the framework's numbering.
enum TValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
};
inline constexpr uint8_t vaLastValueType = vaUTF8String;

// Record prefix flags (a prefix byte is 0xF0 | flags).
enum TFilerFlag : uint8_t { ffInherited = 0x01, ffChildPos = 0x02, ffInline = 0x04 };
using TFilerFlags = uint8_t;

// The framework's error texts of the filers and the parser.
inline constexpr const char* SInvalidImage = "Invalid stream format";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SInvalidPropertyValue = "Invalid property value";
inline constexpr const char* SInvalidBinary = "Invalid binary value";
inline constexpr const char* SParseError = "%s on line %d";

// "TPF0", the first four bytes of a binary component stream.
inline constexpr char FilerSignature[5] = "TPF0";

// Currency is a 64-bit integer scaled by 10000.
using Currency = int64_t;

class TFiler : public TObject {
public:
    using TReaderProc = std::function<void(TReader&)>;
    using TWriterProc = std::function<void(TWriter&)>;
    using TStreamProc = std::function<void(TStream&)>;

    // BufSize is kept for the framework's signature; the filers move bytes
    // straight to and from the stream so its position is always exact.
    TFiler(TStream& Stream, int BufSize);
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;

    // Hooks of an object's DefineProperties: unpublished properties.
    virtual void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData,
                                bool HasData);
    virtual void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                                      bool HasData);

    TStream& Stream() const { return *FStream; }
    TComponent* Root() const { return FRoot; }
    void SetRoot(TComponent* Value) { FRoot = Value; }
    TObject* Ancestor() const { return FAncestor; }
    void SetAncestor(TObject* Value) { FAncestor = Value; }

protected:
    TStream* FStream;
    TComponent* FRoot = nullptr;
    TObject* FAncestor = nullptr;
};

// Writes tagged values. Integers take the smallest of 1, 2 or 4 bytes (8 when
// they need it); strings take the shortest of plain, UTF-8 and UTF-16 forms.
class TWriter : public TFiler {
public:
    TWriter(TStream& Stream, int BufSize);

    void WriteValue(TValueType Value);
    void WriteSignature();
    // Prefix byte when Flags is not empty, then the child position for ffChildPos.
    void WritePrefix(TFilerFlags Flags, int ChildPos);
    // One length byte and the bytes (names, class names, set elements); raises
    // EWriteError for more than 255 bytes.
    void WriteStr(std::string_view Value);

    void WriteInteger(int64_t Value);
    void WriteInt64(int64_t Value) { WriteInteger(Value); }
    void WriteBoolean(bool Value);
    void WriteFloat(double Value);
    void WriteSingle(float Value);
    void WriteCurrency(Currency Value);
    void WriteDate(double Value);
    // UTF-8 text in, shortest form out.
    void WriteString(std::string_view Value);
    void WriteWideString(std::u16string_view Value);
    void WriteChar(char16_t Value) { WriteWideString(std::u16string_view(&Value, 1)); }
    // "False", "True", "nil" and "Null" (any case) become their own tags.
    void WriteIdent(std::string_view Ident);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteSet(const std::vector<std::string>& Names);
    void WriteBinary(const void* Data, int64_t Count);
    void WriteBinary(std::string_view Data) { WriteBinary(Data.data(), static_cast<int64_t>(Data.size())); }

    // Kept for the framework's protocol; nothing is held back.
    void FlushBuffer() {}
    int64_t Position() const;

protected:
    void Write(const void* Buffer, int64_t Count);
    // Tag, then the low Size bytes of Bits, little-endian.
    void WriteFixed(TValueType Tag, uint64_t Bits, int Size);
};

// Reads tagged values. A wrong tag raises EReadError "Invalid property value"
// (after the tag has been consumed); a tag above 20 "Invalid stream format";
// a length beyond the data "Stream read error".
class TReader : public TFiler {
public:
    using TReaderError = std::function<void(TReader& Reader, const std::string& Message, bool& Handled)>;

    TReader(TStream& Stream, int BufSize);

    TValueType ReadValue();
    TValueType NextValue();
    bool EndOfList() { return NextValue() == vaNull; }
    void ReadListBegin();
    void ReadListEnd();
    void CheckValue(TValueType Value);
    void ReadSignature();
    void ReadPrefix(TFilerFlags& Flags, int& ChildPos);

    std::string ReadStr();
    int32_t ReadInteger();
    int64_t ReadInt64();
    bool ReadBoolean();
    // Accepts integer tags as well.
    double ReadFloat();
    float ReadSingle();
    Currency ReadCurrency();
    double ReadDate();
    // Any string tag; tag 6 and 12 bytes are taken as UTF-8 when they are
    // valid UTF-8, else as Latin-1.
    std::string ReadString();
    std::u16string ReadWideString();
    char16_t ReadChar();
    // An identifier, or "False", "True", "nil", "Null" for their tags.
    std::string ReadIdent();
    // The element names of a set value (tag 11 already read or not: CheckValue
    // is done here).
    std::vector<std::string> ReadSet();
    // Reads the remaining names of a set body up to its empty name.
    void SkipSetBody();
    std::string ReadBinary();

    // Skips one whole value (lists and collections included).
    void SkipValue();
    // Skips a property entry: name and value.
    void SkipProperty();

    int64_t Position() const;
    int64_t BytesLeft() const;

    // The framework's error hook: OnError may mark the error handled.
    virtual bool Error(const std::string& Message);
    TReaderError OnError;

    // Reads exactly Count bytes or raises EReadError.
    void Read(void* Buffer, int64_t Count);

private:
    // Checks Count against the bytes left before anything is allocated.
    void CheckAvailable(int64_t Count) const;
    int32_t ReadLength();
    // An integer where a float, currency or date may stand.
    bool ReadIntegerInstead(int64_t& Value);
    // Tag, then Size (up to 8) little-endian bytes.
    uint64_t ReadFixed(TValueType Tag, int Size);
    void SkipValueAt(int Depth);
};

// Writes Value as a property value in the shortest string form (shared by the
// filers and the text conversion).
void WriteShortestString(TWriter& Writer, std::u16string_view Value);

enum TStreamOriginalFormat { sofUnknown, sofBinary, sofText };

// Looks at the first bytes at the stream's position (restored afterwards):
// binary when the first byte is 0xFF or the bytes are "TPF0"; text when it is
// TAB, VT, CR, space, "I", "O", "i" or "o"; else unknown.
TStreamOriginalFormat TestStreamFormat(TStream& Stream);

// Binary component stream at Input's position to form text (CR LF lines, two
// spaces per level). Raises EReadError on damaged input.
void ObjectBinaryToText(TStream& Input, TStream& Output);
// Form text at Input's position to a binary component stream. Raises
// EParserError ("<what> on line <n>") on text it cannot parse.
void ObjectTextToBinary(TStream& Input, TStream& Output);

// Text helpers shared with the property filers.
std::u16string Utf8ToUtf16(std::string_view Text);
std::string Utf16ToUtf8(std::u16string_view Text);
// 15 significant digits, general notation, "." separator, exponent as "E-5".
std::string FloatToText(double Value);
// The shortest text that reads back as the same single, in the same notation.
std::string SingleToText(float Value);
