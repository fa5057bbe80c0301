/*
 * Tests the binary component stream: the shortest encoding TWriter picks for integers and strings,
 * the ten-byte float form, and round trips back through TReader. Other tests convert between the
 * binary and text forms with BinaryToText and TextToBinary, covering the text layout rules, the
 * parser's line-numbered errors, EReadError on damaged or truncated binary, and TestStreamFormat's
 * check of the first bytes. The helpers in the anonymous namespace build the raw bytes that the
 * cases compare against or feed in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/base/ComponentStream.h"
#include "platform/base/Streams.h"
#include "tests/platform/FormText.h"

namespace {

// Each int is narrowed to one char, so 0xFF becomes the byte 255 and 0x80 becomes 128.
std::string Bytes(std::initializer_list<int> List)
{
    std::string s;
    for (int b : List)
        s += static_cast<char>(b);
    return s;
}

// The bytes one writer call produces.
template <class F> std::string Written(F&& Write)
{
    // Each call uses a new stream, so the result holds only the bytes that Write produced.
    TStringStream S;
    TWriter W(S, 1024);
    Write(W);
    return S.DataString();
}

// One record "object A: T" holding the property entries Entries.
std::string Record(const std::string& Entries)
{
    // The layout is the "TPF0" signature, then the class name "T" and object name "A", each
    // prefixed by its length byte 1, then the entries, then two zero bytes that close the entries
    // and the object.
    return std::string("TPF0") + Bytes({1}) + "T" + Bytes({1}) + "A" + Entries + Bytes({0, 0});
}

// Repeat returns the empty string when n is 0 or less.
std::string Repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

} // namespace

// Each value is written as one tag byte followed by 1, 2, 4 or 8 little-endian bytes, whichever is
// the smallest signed width that holds it. For example, 128 is one more than a signed byte allows,
// so it takes two bytes (80 00), and 49204 = 0xC034 is above 32767, so it takes four bytes (34 C0
// 00 00).
TEST(ComponentStream, IntegersTakeTheSmallestWidth)
{
    struct Case {
        int64_t Value;
        std::string Expected;
    } Cases[] = {
        {0, Bytes({2, 0})},
        {-1, Bytes({2, 0xFF})},
        {127, Bytes({2, 0x7F})},
        {-128, Bytes({2, 0x80})},
        {128, Bytes({3, 0x80, 0})},
        {-32768, Bytes({3, 0x00, 0x80})},
        {49204, Bytes({4, 0x34, 0xC0, 0, 0})},
        {-2147483648LL, Bytes({4, 0, 0, 0, 0x80})},
        {2147483648LL, Bytes({19, 0, 0, 0, 0x80, 0, 0, 0, 0})},
    };
    for (const auto& c : Cases) {
        const std::string B = Written([&](TWriter& W) { W.WriteInteger(c.Value); });
        EXPECT_EQ(B, c.Expected) << c.Value;
        TStringStream S(B);
        TReader R(S, 1024);
        EXPECT_EQ(R.ReadInt64(), c.Value);
        // Zero bytes left shows the reader consumed exactly the bytes the writer produced, no more
        // and no fewer.
        EXPECT_EQ(R.BytesLeft(), 0);
    }
}

TEST(ComponentStream, StringsTakeTheShortestForm)
{
    struct Case {
        std::string Utf8;
        TValueType Tag;
    } Cases[] = {
        {"C:\\", vaString},
        {std::string(300, 'x'), vaLString},
        {"", vaWString},             // UTF-8 is not shorter than nothing
        {"\xC3\xA9", vaWString},     // one é: 2 bytes either way
        {"a\xC3\xA9", vaUTF8String}, // 3 bytes against 4
        {"\xE6\x97\xA5\xE6\x9C\xAC", vaWString},
    };
    for (const auto& c : Cases) {
        const std::string B = Written([&](TWriter& W) { W.WriteString(c.Utf8); });
        // Only the first byte, the tag, is checked here; the full byte layout is covered by the
        // round trip through ReadString.
        EXPECT_EQ(static_cast<uint8_t>(B[0]), c.Tag) << c.Utf8;
        TStringStream S(B);
        TReader R(S, 1024);
        EXPECT_EQ(R.ReadString(), c.Utf8);
        EXPECT_EQ(R.BytesLeft(), 0);
    }
    // Identifiers with tags of their own, in any case.
    EXPECT_EQ(Written([](TWriter& W) {
                  W.WriteIdent("false");
                  W.WriteIdent("TRUE");
                  W.WriteIdent("Nil");
                  W.WriteIdent("null");
                  // false, TRUE, Nil and null each become a single tag byte whatever their case,
                  // while clRed is written as a tag, its length 5 and its characters.
                  W.WriteIdent("clRed");
              }),
              Bytes({8, 9, 13, 0, 7, 5}) + "clRed");
}

TEST(ComponentStream, FloatsAreTenByteExtended)
{
    // 1.0 is stored as a 64-bit mantissa with the explicit top bit set (0x8000000000000000),
    // followed by the biased exponent 0x3FFF. For -2.5 = -1.25 × 2^1 the exponent becomes 0x4000
    // with the sign bit added (0xC000), and 1.01 in binary puts 0xA0 in the mantissa's top byte.
    EXPECT_EQ(Written([](TWriter& W) { W.WriteFloat(1.0); }), Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
    EXPECT_EQ(Written([](TWriter& W) { W.WriteFloat(-2.5); }),
              Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}));
    // The list includes double subnormals, which the wider extended exponent can hold, so they
    // must come back unchanged.
    for (double v : {0.0, -0.0, 1.5, 3.141592653589793, 1e300, -4.9406564584124654e-324, 1e-310}) {
        const std::string B = Written([&](TWriter& W) { W.WriteFloat(v); });
        TStringStream S(B);
        TReader R(S, 1024);
        const double Back = R.ReadFloat();
        EXPECT_EQ(Back, v);
        // The sign is checked separately because -0.0 compares equal to 0.0.
        EXPECT_EQ(std::signbit(Back), std::signbit(v));
    }
}

TEST(ComponentStream, TextRulesForStringsBinaryFloatsAndCollections)
{
    const std::string Long(150, 'a');
    // Each entry is a length-prefixed property name followed by the bytes a writer call produces
    // for its value. For Coll, the integer 3 placed before the second item becomes "item [3]" in
    // the text.
    const std::string Entries =
        Bytes({4}) + "Long" + Written([&](TWriter& W) { W.WriteString(Long); }) +
        Bytes({5}) + "Codes" + Written([](TWriter& W) { W.WriteString("it's\r\n\xC3\xA9"); }) +
        Bytes({5}) + "Small" + Written([](TWriter& W) { W.WriteBinary("\x01\x02\xAB", 3); }) +
        Bytes({3}) + "Big" + Written([](TWriter& W) { W.WriteBinary(std::string(40, '\x5A')); }) +
        Bytes({1}) + "F" + Written([](TWriter& W) { W.WriteFloat(1.0 / 3); }) +
        Bytes({1}) + "E" + Written([](TWriter& W) { W.WriteFloat(1e20); }) +
        Bytes({1}) + "N" + Written([](TWriter& W) { W.WriteFloat(-0.00001); }) +
        Bytes({1}) + "S" + Written([](TWriter& W) { W.WriteSingle(0.1f); }) +
        Bytes({1}) + "C" + Written([](TWriter& W) { W.WriteCurrency(-15000); }) +
        Bytes({1}) + "D" + Written([](TWriter& W) { W.WriteDate(45000.5); }) +
        Bytes({4}) + "Coll" + Bytes({14, 1, 1}) + "W" + Bytes({2, 5, 0, 2, 3, 1, 0, 0});
    const std::string Text = BinaryToText(Record(Entries));
    const std::string Expected =
        "object A: T\r\n"
        "  Long = \r\n"
        "    '" + std::string(64, 'a') + "' +\r\n"
        "    '" + std::string(64, 'a') + "' +\r\n"
        "    '" + std::string(22, 'a') + "'\r\n"
        "  Codes = 'it'#39's'#13#10#233\r\n"
        "  Small = {0102AB}\r\n"
        "  Big = {\r\n"
        "    " + Repeat("5A", 32) + "\r\n"
        "    5A5A5A5A5A5A5A5A}\r\n"
        "  F = 0.333333333333333\r\n"
        "  E = 1E20\r\n"
        "  N = -1E-5\r\n"
        "  S = 0.1s\r\n"
        "  C = -1.5c\r\n"
        "  D = 45000.5d\r\n"
        "  Coll = <\r\n"
        "    item\r\n"
        "      W = 5\r\n"
        "    end\r\n"
        "    item [3]\r\n"
        "    end>\r\n"
        "end\r\n";
    EXPECT_EQ(Text, Expected);
    // And back: the text parses to the same entries (F loses its 16th digit).
    const std::string Again = BinaryToText(TextToBinary(Text));
    EXPECT_EQ(Again, Text);
}

TEST(ComponentStream, ParserJoinsPiecesAndKeepsTheSuffixTypes)
{
    // The pieces join as 'ab' + 'c' + #$41 (hex, A) + #66 (decimal, B) + '' to give "abcAB".
    // "''''" is a quoted string holding one apostrophe, and $10 is hexadecimal 16.
    const std::string Binary = TextToBinary("object A: T\n S = 'ab' +\n  'c'#$41#66 + ''\n X = 1.5s\n Y = 2c\n"
                                        " Z = 1d\n H = $10\n Q = ''''\nend");
    TStringStream S(Binary);
    TReader R(S, 1024);
    // After the signature, names come in order: class, object, then each property name before its
    // value.
    R.ReadSignature();
    EXPECT_EQ(R.ReadStr(), "T");
    EXPECT_EQ(R.ReadStr(), "A");
    EXPECT_EQ(R.ReadStr(), "S");
    EXPECT_EQ(R.ReadString(), "abcAB");
    EXPECT_EQ(R.ReadStr(), "X");
    EXPECT_EQ(R.NextValue(), vaSingle);
    EXPECT_EQ(R.ReadSingle(), 1.5f);
    EXPECT_EQ(R.ReadStr(), "Y");
    EXPECT_EQ(R.NextValue(), vaCurrency);
    // "2c" reads back as 20000, the same scaling by 10000 seen in the text test.
    EXPECT_EQ(R.ReadCurrency(), 20000);
    EXPECT_EQ(R.ReadStr(), "Z");
    EXPECT_EQ(R.NextValue(), vaDate);
    EXPECT_EQ(R.ReadDate(), 1.0);
    EXPECT_EQ(R.ReadStr(), "H");
    EXPECT_EQ(R.ReadInteger(), 16);
    EXPECT_EQ(R.ReadStr(), "Q");
    EXPECT_EQ(R.ReadString(), "'");
    EXPECT_TRUE(R.EndOfList());
}

TEST(ComponentStream, ParserErrorsNameTheLine)
{
    struct Case {
        const char* Text;
        const char* Message;
    } Cases[] = {
        {"object", "Identifier expected on line 1"},
        {"object A: T\r\n  X = 1\r\n", "Identifier expected on line 3"},
        {"object A: T\r\n  X 1\r\nend", "'=' expected on line 2"},
        {"thing A: T\r\nend", "'object' expected on line 1"},
        {"object A: T\r\n  X = 'abc\r\nend", "Unterminated string on line 2"},
        {"object A: T\r\n  X = {123}\r\nend", "Invalid binary value on line 2"},
        {"object A: T\r\n  X = {12G4}\r\nend", "Invalid binary value on line 2"},
        {"object A: T\r\n  X = [a b]\r\nend", "',' expected on line 2"},
        {"object A: T\r\n  X = (1\r\n", "')' expected on line 3"},
        {"object A: T\r\n  X = 99999999999999999999\r\nend", "Invalid integer on line 2"},
        {"object A: T\r\n  X = #70000\r\nend", "Invalid string constant on line 2"},
    };
    for (const auto& c : Cases) {
        try {
            TextToBinary(c.Text);
            ADD_FAILURE() << "no error for " << c.Text;
        } catch (const EParserError& E) {
            // Each message names the line where the parser stopped, not where the construct began.
            EXPECT_EQ(E.Message(), c.Message) << c.Text;
        }
    }
    // Nesting beyond any real form is refused rather than recursed into.
    std::string Deep;
    for (int i = 0; i < 5000; ++i)
        Deep += "object A: T\n";
    EXPECT_THROW(TextToBinary(Deep), EParserError);
    // 5000 unclosed parentheses test the same nesting limit inside a value.
    EXPECT_THROW(TextToBinary("object A: T\n X = " + std::string(5000, '(')), EParserError);
}

TEST(ComponentStream, DamagedBinaryRaisesReadErrors)
{
    const std::string Good = TextToBinary("object A: T\n  S = 'abc'\n  B = {0102}\nend");
    // Every truncation fails cleanly.
    for (size_t n = 0; n < Good.size(); ++n)
        EXPECT_THROW(BinaryToText(Good.substr(0, n)), EReadError) << n;
    struct Case {
        std::string Entry;
        const char* Message;
    } Cases[] = {
        {Bytes({1}) + "X" + Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F}) + "abc", SReadError},
        {Bytes({1}) + "X" + Bytes({18, 0xFF, 0xFF, 0xFF, 0x7F}) + "abc", SReadError},
        {Bytes({1}) + "X" + Bytes({18, 0xFF, 0xFF, 0xFF, 0xFF}), SReadError},
        {Bytes({1}) + "X" + Bytes({20, 0x10, 0, 0, 0}) + "abc", SReadError},
        {Bytes({1}) + "X" + Bytes({10, 0, 0, 0, 0x80}), SReadError},
        {Bytes({1}) + "X" + Bytes({6, 200}) + "abc", SReadError},
        {Bytes({1}) + "X" + Bytes({21}), SInvalidImage},
        {Bytes({1}) + "X" + Bytes({0xF0}), SInvalidImage},
        {Bytes({1}) + "X" + Bytes({11, 3}) + "abc", SReadError},
    };
    for (const auto& c : Cases) {
        try {
            BinaryToText(Record(c.Entry));
            ADD_FAILURE() << "no error";
        } catch (const EReadError& E) {
            EXPECT_STREQ(E.what(), c.Message);
        }
    }
    // After the entries of A end, a run of 100000 0x01 bytes takes the place of the children; it
    // must end in EReadError, like the same run in a value position below.
    EXPECT_THROW(BinaryToText(std::string("TPF0") + Bytes({1}) + "T" + Bytes({1}) + "A" + Bytes({0}) +
                        std::string(100000, '\x01')),
                 EReadError);
    std::string Lists = Record(Bytes({1}) + "X" + std::string(100000, '\x01'));
    EXPECT_THROW(BinaryToText(Lists), EReadError);
    // A bad signature alone is enough for ObjectBinaryToText to throw.
    TStringStream Bad("TPFX");
    TStringStream Out;
    EXPECT_THROW(ObjectBinaryToText(Bad, Out), EReadError);
}

// Each case is placed after two filler bytes with the position set to 2. This checks that
// TestStreamFormat reads from the current position and puts the position back afterwards. The
// keywords match in any case. A leading space, tab, CR or vertical tab still gives text, a leading
// newline gives unknown, and "TPF" with its fourth byte missing is not binary.
TEST(ComponentStream, FormTestLooksAtTheFirstBytes)
{
    struct Case {
        std::string Data;
        TStreamOriginalFormat Format;
    } Cases[] = {
        {"TPF0", sofBinary},      {"\xFF\x0A", sofBinary}, {"object A", sofText}, {"Object", sofText},
        {"inherited", sofText},   {"Inline", sofText},     {" object", sofText},  {"\tobject", sofText},
        {"\robject", sofText},    {"\vx", sofText},        {"x", sofUnknown},     {"TPF1", sofUnknown},
        {"\nobject", sofUnknown}, {"", sofUnknown},        {"TPF", sofUnknown},
    };
    for (const auto& c : Cases) {
        TStringStream S("--" + c.Data);
        S.SetPosition(2);
        EXPECT_EQ(TestStreamFormat(S), c.Format) << c.Data;
        EXPECT_EQ(S.Position(), 2);
    }
}
