// The form text of a component stream: binary to text and the parser back.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/base/ComponentStream.h"
#include "platform/base/Strings.h"
#include "platform/base/Streams.h"

namespace {

// Records, lists and collections nested deeper than this are refused: no
// stored form comes near it, and hostile input must not exhaust the stack.
constexpr int MaxNesting = 200;
// Characters per piece of a long string, and bytes per line of binary data.
constexpr size_t LineLength = 64;
constexpr int64_t BytesPerLine = 32;

// Two spaces per nesting level, so Level 3 gives six spaces; the parser skips the indent as
// blanks, so it only shapes the text.
std::string Indent(int Level)
{
    return std::string(static_cast<size_t>(Level) * 2, ' ');
}

// Formats an exact decimal with at most four fraction digits and no trailing zeros: 15000 gives
// "1.5", 10005 gives "1.0005", -12345 gives "-1.2345", and 20000 gives "2" with no point.
std::string CurrencyToText(Currency Value)
{
    // Exact: the value is an integer count of ten-thousandths.
    const bool Negative = Value < 0;
    // Negating through uint64_t keeps the most negative int64 valid: its magnitude
    // 9223372036854775808 fits the unsigned type, where a signed negation would overflow.
    const uint64_t Abs = Negative ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
    std::string s = std::to_string(Abs / 10000);
    uint64_t Frac = Abs % 10000;
    if (Frac != 0) {
        std::string f = std::to_string(Frac);
        // Restores the leading zeros that to_string drops: a remainder of 5 becomes "0005", so it
        // reads as .0005 and not as .5.
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0')
            f.pop_back();
        s += "." + f;
    }
    return Negative ? "-" + s : s;
}

// ------------------------------------------------------------ binary to text

class TBinaryToText {
public:
    TBinaryToText(TStream& Input, TStream& Output) : FReader(Input, 4096), FOutput(Output) {}

    // Only the signature and one root object are read; any bytes after the root's closing list end
    // stay unread in Input.
    void Run()
    {
        FReader.ReadSignature();
        ConvertObject(0);
    }

private:
    void Put(std::string_view s) { FOutput.WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }
    void NewLine(int Level)
    {
        Put("\r\n");
        Put(Indent(Level));
    }

    // Writes the header line ("object Name: TClass [n]"), then reads two lists, each closed by a
    // vaNull: the properties first, then the child objects. The order must match the writer's,
    // since both lists share the same end tag. The Level check bounds the recursion on nested
    // children.
    void ConvertObject(int Level)
    {
        if (Level > MaxNesting)
            throw EReadError(SInvalidImage);
        TFilerFlags Flags;
        int ChildPos;
        FReader.ReadPrefix(Flags, ChildPos);
        const std::string ClassName = FReader.ReadStr();
        const std::string ObjectName = FReader.ReadStr();
        Put(Indent(Level));
        // When both ffInherited and ffInline are set, "inherited" wins; the child position is
        // printed after the class name only when ffChildPos is present.
        Put((Flags & ffInherited) ? "inherited " : (Flags & ffInline) ? "inline " : "object ");
        // An object with an empty name prints as "object TClass"; the parser reads a header with
        // no colon back as an empty name.
        if (!ObjectName.empty()) {
            Put(ObjectName);
            Put(": ");
        }
        Put(ClassName);
        if (Flags & ffChildPos)
            Put(" [" + std::to_string(ChildPos) + "]");
        Put("\r\n");
        while (!FReader.EndOfList())
            ConvertProperty(Level + 1);
        FReader.ReadListEnd();
        while (!FReader.EndOfList())
            ConvertObject(Level + 1);
        FReader.ReadListEnd();
        Put(Indent(Level));
        Put("end\r\n");
    }

    void ConvertProperty(int Level)
    {
        const std::string Name = FReader.ReadStr();
        Put(Indent(Level));
        Put(Name);
        Put(" = ");
        ConvertValue(Level);
        Put("\r\n");
    }

    // Level is the level of the line the value starts on.
    void ConvertValue(int Level)
    {
        // NextValue only peeks at the tag; each case then reads the value with its tag, except for
        // lists and collections, which consume their tag with ReadValue before the body.
        if (Level > MaxNesting)
            throw EReadError(SInvalidImage);
        switch (FReader.NextValue()) {
        // Each list element goes on its own line one level deeper, and ")" follows the last
        // element on that same line, e.g. "(\r\n    1\r\n    2)".
        case vaList:
            FReader.ReadValue();
            Put("(");
            while (!FReader.EndOfList()) {
                NewLine(Level + 1);
                ConvertValue(Level + 1);
            }
            FReader.ReadListEnd();
            Put(")");
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            // Every integer width prints as plain decimal, so the text loses the original width
            // and the writer picks the smallest tag again.
            Put(std::to_string(FReader.ReadInt64()));
            break;
        case vaExtended:
            Put(FloatToText(FReader.ReadFloat()));
            break;
        case vaSingle:
            // The suffixes "s", "c" and "d" tell the parser which tag to write back; a plain float
            // prints without one and returns as vaExtended.
            Put(SingleToText(FReader.ReadSingle()) + "s");
            break;
        case vaCurrency:
            Put(CurrencyToText(FReader.ReadCurrency()) + "c");
            break;
        case vaDate:
            Put(FloatToText(FReader.ReadDate()) + "d");
            break;
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String:
            // All four string tags are decoded to UTF-16 so ConvertString can decide per code unit
            // between quoted text and "#" codes.
            ConvertString(FReader.ReadWideString(), Level);
            break;
        case vaIdent:
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull:
            Put(FReader.ReadIdent());
            break;
        case vaBinary:
            ConvertBinary(Level);
            break;
        case vaSet: {
            Put("[");
            bool First = true;
            for (const auto& Name : FReader.ReadSet()) {
                if (!First)
                    Put(", ");
                Put(Name);
                First = false;
            }
            Put("]");
            break;
        }
        // A collection prints as "<", then one "item" block per entry, each with its properties
        // two levels deeper and "end" one level deeper, then ">".
        case vaCollection:
            FReader.ReadValue();
            Put("<");
            while (!FReader.EndOfList()) {
                NewLine(Level + 1);
                Put("item");
                const TValueType Tag = FReader.NextValue();
                // Only an integer tag here counts as an item index, printed as "item [n]";
                // anything else must be the item's property list.
                if (Tag == vaInt8 || Tag == vaInt16 || Tag == vaInt32) {
                    Put(" [" + std::to_string(FReader.ReadInteger()) + "]");
                }
                FReader.ReadListBegin();
                Put("\r\n");
                while (!FReader.EndOfList())
                    ConvertProperty(Level + 2);
                FReader.ReadListEnd();
                Put(Indent(Level + 1));
                Put("end");
            }
            FReader.ReadListEnd();
            Put(">");
            break;
        default:
            // A record prefix or anything else where a value belongs.
            throw EReadError(SInvalidImage);
        }
    }

    // Printable ASCII other than the quote goes in quoted runs; every other code unit becomes
    // "#n". A string longer than 64 units starts on a new line and is broken into pieces joined by
    // " +". For 100 plain characters, the first piece holds 64, then " +" and a new line, then a
    // piece of 36; an empty string is "''".
    void ConvertString(const std::u16string& W, int Level)
    {
        const size_t L = W.size();
        if (L == 0) {
            Put("''");
            return;
        }
        if (L > LineLength)
            NewLine(Level + 1);
        // Excluding control characters, the quote and everything above 127 keeps the output 7-bit
        // ASCII, so the quote itself comes out as "#39".
        auto Plain = [](char16_t c) { return c >= u' ' && c != u'\'' && c <= 127; };
        size_t I = 0;
        size_t K = 0; // start of the current piece
        while (I < L) {
            bool LineBreak = false;
            if (Plain(W[I])) {
                const size_t J = I;
                // W[I] is already known to be plain, so the loop takes at least one character and
                // the run is never empty; it also stops when the piece reaches 64 units from K.
                do
                    ++I;
                while (I < L && Plain(W[I]) && I - K < LineLength);
                if (I - K >= LineLength)
                    LineBreak = true;
                std::string Run;
                for (size_t n = J; n < I; ++n)
                    Run += static_cast<char>(W[n]);
                Put("'");
                Put(Run);
                Put("'");
            } else {
                Put("#" + std::to_string(static_cast<unsigned>(W[I])));
                ++I;
                // A "#n" code counts as one unit toward the 64 of a piece, whatever the length of
                // its digits.
                if (I - K >= LineLength)
                    LineBreak = true;
            }
            // The break is taken only when characters remain, so the string never ends with a
            // dangling " +".
            if (LineBreak && I < L) {
                Put(" +");
                NewLine(Level + 1);
                K = I;
            }
        }
    }

    // Each byte becomes two uppercase hex digits. Under 32 bytes the data stays inline as
    // "{0A1B}", and an empty value is "{}". From 32 bytes on, every 32 bytes go on a line of their
    // own one level deeper: 40 bytes give one line of 64 digits and one of 16, with "}" straight
    // after the last.
    void ConvertBinary(int Level)
    {
        const std::string Data = FReader.ReadBinary();
        static const char Hex[] = "0123456789ABCDEF";
        const int64_t Count = static_cast<int64_t>(Data.size());
        const bool MultiLine = Count >= BytesPerLine;
        Put("{");
        for (int64_t Pos = 0; Pos < Count; Pos += BytesPerLine) {
            if (MultiLine)
                NewLine(Level + 1);
            std::string Line;
            for (int64_t i = Pos; i < Count && i < Pos + BytesPerLine; ++i) {
                const auto b = static_cast<uint8_t>(Data[static_cast<size_t>(i)]);
                Line += Hex[b >> 4];
                Line += Hex[b & 15];
            }
            Put(Line);
        }
        Put("}");
    }

    TReader FReader;
    TStream& FOutput;
};

// ------------------------------------------------------------ text to binary

enum TToken { toEOF, toSymbol, toString, toInteger, toFloat, toChar };

class TTextParser {
public:
    // Skips a UTF-8 byte order mark, then reads the first token so that Token() is valid before
    // any check.
    explicit TTextParser(std::string Text) : FText(std::move(Text))
    {
        if (FText.compare(0, 3, "\xEF\xBB\xBF") == 0)
            FPos = 3;
        NextToken();
    }

    TToken Token() const { return FToken; }
    char TokenChar() const { return FTokenChar; }
    const std::string& TokenString() const { return FTokenText; }
    const std::u16string& TokenWideString() const { return FTokenWide; }
    int64_t TokenInt() const { return FTokenInt; }
    double TokenFloat() const { return FTokenFloat; }
    char FloatType() const { return FFloatType; }
    int SourceLine() const { return FLine; }

    // Fills the "%s on line %d" template by text replacement, not by a printf call, so a '%'
    // inside What is copied as it is. The line is the scanner's current line, which may already be
    // past the token in error.
    [[noreturn]] void Error(const std::string& What) const
    {
        char Buf[32];
        std::snprintf(Buf, sizeof Buf, "%d", FLine);
        std::string Msg = SParseError;
        Msg.replace(Msg.find("%s"), 2, What);
        Msg.replace(Msg.find("%d"), 2, Buf);
        throw EParserError(Msg);
    }

    bool TokenSymbolIs(std::string_view S) const { return FToken == toSymbol && SameText(FTokenText, S); }
    bool TokenCharIs(char C) const { return FToken == toChar && FTokenChar == C; }

    // Error never returns, so the switch cases do not fall through into one another.
    void CheckToken(TToken T) const
    {
        if (FToken == T)
            return;
        switch (T) {
        case toSymbol:
            Error("Identifier expected");
        case toString:
            Error("String expected");
        case toInteger:
        case toFloat:
            Error("Number expected");
        default:
            Error("Invalid property value");
        }
    }

    void CheckChar(char C) const
    {
        if (!TokenCharIs(C))
            Error(std::string("'") + C + "' expected");
    }

    void CheckTokenSymbol(std::string_view S) const
    {
        if (!TokenSymbolIs(S))
            Error("'" + std::string(S) + "' expected");
    }

    // The raw text from the current position up to Stop, for binary values.
    std::string HexBlock()
    {
        std::string Digits;
        for (;;) {
            if (FPos >= FText.size())
                Error(SInvalidBinary);
            const char c = FText[FPos++];
            if (c == '}')
                break;
            if (c == '\n')
                ++FLine;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                continue;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                Error(SInvalidBinary);
            Digits += c;
        }
        if (Digits.size() % 2 != 0)
            Error(SInvalidBinary);
        std::string Bytes(Digits.size() / 2, '\0');
        for (size_t i = 0; i < Bytes.size(); ++i) {
            auto Nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
            Bytes[i] = static_cast<char>(Nibble(Digits[2 * i]) * 16 + Nibble(Digits[2 * i + 1]));
        }
        NextToken();
        return Bytes;
    }

    // Sorts the token by its first character: letters or '_' make a symbol, a quote or '#' a
    // string, '$' a hex integer, and '-' or a digit a number. Anything else is a one-character
    // token, and a byte of 0x80 or above outside a string raises.
    void NextToken()
    {
        SkipBlanks();
        FTokenText.clear();
        FTokenWide.clear();
        FFloatType = 0;
        if (FPos >= FText.size()) {
            FToken = toEOF;
            return;
        }
        const char c = FText[FPos];
        // A symbol takes only letters, digits and '_'; a dot ends it and becomes a character
        // token, which DottedName joins.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (FPos < FText.size() &&
                   (std::isalnum(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_'))
                FTokenText += FText[FPos++];
            FToken = toSymbol;
        } else if (c == '\'' || c == '#') {
            ReadStringToken();
        } else if (c == '$') {
            ++FPos;
            std::string Digits;
            while (FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos])))
                Digits += FText[FPos++];
            // The hex value is read as unsigned and then reinterpreted, so "$FFFFFFFFFFFFFFFF"
            // gives -1; more than 64 bits raises "Invalid integer".
            uint64_t v = 0;
            const auto Res = std::from_chars(Digits.data(), Digits.data() + Digits.size(), v, 16);
            if (Digits.empty() || Res.ec != std::errc() || Res.ptr != Digits.data() + Digits.size())
                Error("Invalid integer");
            FTokenInt = static_cast<int64_t>(v);
            FToken = toInteger;
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            ReadNumberToken();
        } else {
            FTokenChar = c;
            FToken = toChar;
            ++FPos;
            if (static_cast<unsigned char>(c) >= 0x80)
                Error("Invalid character");
        }
    }

private:
    // Counts a line for each LF and for each lone CR; in a CR LF pair the CR is skipped and the LF
    // counts it, so each line is counted once.
    void SkipBlanks()
    {
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == '\n')
                ++FLine;
            else if (c == '\r' && (FPos + 1 >= FText.size() || FText[FPos + 1] != '\n'))
                ++FLine;
            else if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f')
                break;
            ++FPos;
        }
    }

    // Joins quoted runs and "#" codes that follow one another with no blank between into one
    // token, e.g. 'ab'#13#10'cd'. Inside quotes a doubled quote stands for one quote. A quoted run
    // must end on its own line, and its bytes are taken as UTF-8.
    void ReadStringToken()
    {
        FToken = toString;
        for (;;) {
            if (FPos >= FText.size())
                return;
            const char c = FText[FPos];
            if (c == '#') {
                ++FPos;
                uint32_t Code = 0;
                int Base = 10;
                if (FPos < FText.size() && FText[FPos] == '$') {
                    Base = 16;
                    ++FPos;
                }
                const size_t Start = FPos;
                // With base 10, the isdigit test limits the codes to decimal digits, so "#65A"
                // stops before the 'A'.
                while (FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos])) &&
                       (Base == 16 || std::isdigit(static_cast<unsigned char>(FText[FPos]))))
                    ++FPos;
                const auto Res = std::from_chars(FText.data() + Start, FText.data() + FPos, Code, Base);
                // A code above 0xFFFF does not fit one UTF-16 unit and is refused rather than cut
                // short.
                if (FPos == Start || Res.ec != std::errc() || Code > 0xFFFF)
                    Error("Invalid string constant");
                FTokenWide += static_cast<char16_t>(Code);
            } else if (c == '\'') {
                ++FPos;
                std::string Run;
                for (;;) {
                    if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
                        Error("Unterminated string");
                    if (FText[FPos] == '\'') {
                        if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                            Run += '\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    Run += FText[FPos++];
                }
                FTokenWide += Utf8ToUtf16(Run);
            } else {
                return;
            }
        }
    }

    // Takes an optional '-', digits, at most one '.', and an exponent only when a digit, or a sign
    // and a digit, follows the 'e'. Then an optional suffix letter in either case marks a single,
    // currency or date, and makes even "3c" a float.
    void ReadNumberToken()
    {
        const size_t Start = FPos;
        if (FText[FPos] == '-')
            ++FPos;
        bool IsFloat = false;
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                ++FPos;
            } else if (c == '.' && !IsFloat) {
                IsFloat = true;
                ++FPos;
            } else if ((c == 'e' || c == 'E') && FPos + 1 < FText.size() &&
                       (std::isdigit(static_cast<unsigned char>(FText[FPos + 1])) ||
                        ((FText[FPos + 1] == '-' || FText[FPos + 1] == '+') && FPos + 2 < FText.size() &&
                         std::isdigit(static_cast<unsigned char>(FText[FPos + 2]))))) {
                IsFloat = true;
                FPos += 2;
            } else {
                break;
            }
        }
        const std::string Num = FText.substr(Start, FPos - Start);
        // Refuses a lone "-", a trailing point ("5.") and "-.5"; a number starting with '.' never
        // gets here, since '.' is a character token.
        if (Num == "-" || Num.back() == '.' || Num.find("-.") != std::string::npos)
            Error("Number expected");
        if (FPos < FText.size()) {
            const char s = static_cast<char>(FText[FPos] | 0x20);
            if (s == 's' || s == 'c' || s == 'd') {
                FFloatType = s;
                IsFloat = true;
                ++FPos;
            }
        }
        FTokenText = Num;
        if (IsFloat) {
            // from_chars does not take a leading "+" in the exponent.
            std::string N = StringReplaceAll(Num, "e+", "e");
            N = StringReplaceAll(N, "E+", "E");
            double v = 0;
            // from_chars does not depend on the locale, so "." is always the decimal separator,
            // and the whole text must be taken.
            const auto Res = std::from_chars(N.data(), N.data() + N.size(), v);
            if (Res.ec != std::errc() || Res.ptr != N.data() + N.size())
                Error("Invalid floating point number");
            FTokenFloat = v;
            FToken = toFloat;
        } else {
            int64_t v = 0;
            const auto Res = std::from_chars(Num.data(), Num.data() + Num.size(), v);
            // An integer beyond the int64 range makes from_chars report an error and raises
            // "Invalid integer".
            if (Res.ec != std::errc() || Res.ptr != Num.data() + Num.size())
                Error("Invalid integer");
            FTokenInt = v;
            FToken = toInteger;
        }
    }

    std::string FText;
    size_t FPos = 0;
    int FLine = 1;
    TToken FToken = toEOF;
    char FTokenChar = 0;
    std::string FTokenText;
    std::u16string FTokenWide;
    int64_t FTokenInt = 0;
    double FTokenFloat = 0;
    char FFloatType = 0;
};

class TTextToBinary {
public:
    TTextToBinary(std::string Text, TStream& Output) : FParser(std::move(Text)), FWriter(Output, 4096) {}

    // Writes the signature and one root object; text after the root's "end" is not looked at.
    void Run()
    {
        FWriter.WriteSignature();
        ConvertObject(0);
    }

private:
    // The 255 limit matches the single length byte of WriteStr, so too long a name raises here as
    // a parse error with a line number.
    std::string ShortName(const std::string& s)
    {
        if (s.size() > 255)
            FParser.Error("Identifier too long");
        return s;
    }

    // "object Form1: TForm1" gives the name Form1 and the class TForm1, while "object TPanel"
    // gives the class TPanel with an empty name. A bracketed index sets ffChildPos.
    void ConvertObject(int Depth)
    {
        if (Depth > MaxNesting)
            FParser.Error("Nesting too deep");
        TFilerFlags Flags = 0;
        if (FParser.TokenSymbolIs("inherited"))
            Flags = ffInherited;
        else if (FParser.TokenSymbolIs("inline"))
            Flags = ffInline;
        else
            FParser.CheckTokenSymbol("object");
        FParser.NextToken();
        FParser.CheckToken(toSymbol);
        std::string ObjectName;
        std::string ClassName = FParser.TokenString();
        FParser.NextToken();
        if (FParser.TokenCharIs(':')) {
            FParser.NextToken();
            FParser.CheckToken(toSymbol);
            ObjectName = ClassName;
            ClassName = FParser.TokenString();
            FParser.NextToken();
        }
        int ChildPos = 0;
        if (FParser.TokenCharIs('[')) {
            FParser.NextToken();
            FParser.CheckToken(toInteger);
            // The index must fit in an int for WritePrefix; a larger value raises here rather than
            // being cut short.
            if (FParser.TokenInt() < std::numeric_limits<int32_t>::min() ||
                FParser.TokenInt() > std::numeric_limits<int32_t>::max())
                FParser.Error("Invalid integer");
            ChildPos = static_cast<int>(FParser.TokenInt());
            Flags |= ffChildPos;
            FParser.NextToken();
            FParser.CheckChar(']');
            FParser.NextToken();
        }
        FWriter.WritePrefix(Flags, ChildPos);
        FWriter.WriteStr(ShortName(ClassName));
        FWriter.WriteStr(ShortName(ObjectName));
        // Properties run until a line opens a child or closes the object; then vaNull ends the
        // property list. At the end of the text, DottedName or CheckTokenSymbol raises, so neither
        // loop runs forever.
        while (!(FParser.TokenSymbolIs("end") || FParser.TokenSymbolIs("object") ||
                 FParser.TokenSymbolIs("inherited") || FParser.TokenSymbolIs("inline")))
            ConvertProperty(Depth);
        FWriter.WriteListEnd();
        while (!FParser.TokenSymbolIs("end"))
            ConvertObject(Depth + 1);
        FWriter.WriteListEnd();
        // Consumes "end", leaving the parent on the token after this object.
        FParser.NextToken();
    }

    // Identifiers joined by ".": property paths and component references.
    std::string DottedName()
    {
        FParser.CheckToken(toSymbol);
        std::string Name = FParser.TokenString();
        FParser.NextToken();
        while (FParser.TokenCharIs('.')) {
            FParser.NextToken();
            FParser.CheckToken(toSymbol);
            Name += "." + FParser.TokenString();
            FParser.NextToken();
        }
        return Name;
    }

    void ConvertProperty(int Depth)
    {
        FWriter.WriteStr(ShortName(DottedName()));
        FParser.CheckChar('=');
        FParser.NextToken();
        ConvertValue(Depth);
    }

    void ConvertValue(int Depth)
    {
        if (Depth > MaxNesting)
            FParser.Error("Nesting too deep");
        switch (FParser.Token()) {
        // Strings joined by '+' across lines become one value, which WriteShortestString writes
        // with the smallest string tag.
        case toString: {
            std::u16string S = FParser.TokenWideString();
            FParser.NextToken();
            while (FParser.TokenCharIs('+')) {
                FParser.NextToken();
                FParser.CheckToken(toString);
                S += FParser.TokenWideString();
                FParser.NextToken();
            }
            WriteShortestString(FWriter, S);
            return;
        }
        case toInteger:
            if (FParser.FloatType() != 0)
                WriteFloat(static_cast<double>(FParser.TokenInt()));
            else
                FWriter.WriteInteger(FParser.TokenInt());
            FParser.NextToken();
            return;
        case toFloat:
            WriteFloat(FParser.TokenFloat());
            FParser.NextToken();
            return;
        case toSymbol:
            // WriteIdent turns "True", "False", "nil" and "Null" into their own tags, and any
            // other name into vaIdent.
            FWriter.WriteIdent(ShortName(DottedName()));
            return;
        case toChar:
            break;
        default:
            FParser.Error(SInvalidPropertyValue);
        }
        switch (FParser.TokenChar()) {
        // "[]" gives an empty set; otherwise each element is a symbol, with commas between them.
        case '[': {
            FParser.NextToken();
            std::vector<std::string> Names;
            if (!FParser.TokenCharIs(']')) {
                for (;;) {
                    FParser.CheckToken(toSymbol);
                    Names.push_back(ShortName(FParser.TokenString()));
                    FParser.NextToken();
                    if (FParser.TokenCharIs(']'))
                        break;
                    FParser.CheckChar(',');
                    FParser.NextToken();
                }
            }
            FParser.NextToken();
            FWriter.WriteSet(Names);
            return;
        }
        case '(':
            FParser.NextToken();
            FWriter.WriteListBegin();
            while (!FParser.TokenCharIs(')')) {
                // At the end of the text, CheckChar raises "')' expected", which ends a list that
                // was never closed.
                if (FParser.Token() == toEOF)
                    FParser.CheckChar(')');
                ConvertValue(Depth + 1);
            }
            FParser.NextToken();
            FWriter.WriteListEnd();
            return;
        case '{':
            // HexBlock reads the raw text after '{', so the hex digits are never split into
            // tokens.
            FWriter.WriteBinary(FParser.HexBlock());
            return;
        case '<':
            FParser.NextToken();
            FWriter.WriteValue(vaCollection);
            // Each entry is "item", an optional "[n]" index, then properties up to "end"; a
            // missing '>' raises once the text ends, since "item" is then expected.
            while (!FParser.TokenCharIs('>')) {
                FParser.CheckTokenSymbol("item");
                FParser.NextToken();
                if (FParser.TokenCharIs('[')) {
                    FParser.NextToken();
                    FParser.CheckToken(toInteger);
                    FWriter.WriteInteger(FParser.TokenInt());
                    FParser.NextToken();
                    FParser.CheckChar(']');
                    FParser.NextToken();
                }
                FWriter.WriteListBegin();
                while (!FParser.TokenSymbolIs("end"))
                    ConvertProperty(Depth + 1);
                FWriter.WriteListEnd();
                FParser.NextToken();
            }
            FParser.NextToken();
            FWriter.WriteListEnd();
            return;
        default:
            FParser.Error(SInvalidPropertyValue);
        }
    }

    // The suffix chooses the tag. A currency is scaled by 10000 and rounded with nearbyint, so
    // 1.23456c becomes 12346.
    void WriteFloat(double Value)
    {
        switch (FParser.FloatType()) {
        case 's':
            FWriter.WriteSingle(static_cast<float>(Value));
            break;
        case 'c': {
            const double Scaled = std::nearbyint(Value * 10000.0);
            // The bound is 2^63, the int64 limit, so the cast stays defined; NaN fails both
            // comparisons and is refused too.
            if (!(Scaled >= -9.2233720368547758e18 && Scaled < 9.2233720368547758e18))
                FParser.Error("Invalid floating point number");
            FWriter.WriteCurrency(static_cast<Currency>(Scaled));
            break;
        }
        case 'd':
            FWriter.WriteDate(Value);
            break;
        default:
            FWriter.WriteFloat(Value);
        }
    }

    TTextParser FParser;
    TWriter FWriter;
};

} // namespace

void ObjectBinaryToText(TStream& Input, TStream& Output)
{
    TBinaryToText(Input, Output).Run();
}

void ObjectTextToBinary(TStream& Input, TStream& Output)
{
    // Reads everything from the current position to the end into memory; a position past the end
    // counts as no text, which then fails at the first check for 'object'.
    const int64_t Left = Input.Size() - Input.Position();
    std::string Text(static_cast<size_t>(Left > 0 ? Left : 0), '\0');
    Input.ReadBuffer(Text.data(), static_cast<int64_t>(Text.size()));
    TTextToBinary(std::move(Text), Output).Run();
}
