// The QV string functions as tables of worked values.
#include <gtest/gtest.h>

#include "qv/QvStrUtils.h"

using namespace qv;

namespace {
// BlankComma lets blanks and commas both separate words, so a run of either counts as one gap;
// Comma alone is used where empty fields between delimiters matter.
const TCharSet BlankComma = CharSet(" ,");
const TCharSet Comma = CharSet(",");
}  // namespace

TEST(QvStrUtils, WordsAndFields)
{
    // "  a,,b " holds two words because the leading blanks, the ",," run and the trailing blank
    // are all separators; an empty string holds none.
    EXPECT_EQ(WordCount("  a,,b ", BlankComma), 2);
    EXPECT_EQ(WordCount("", BlankComma), 0);
    // Positions are 1-based, so word 2 ('b') is at character 6 of "  a,,b ". Asking for a word
    // past the last one yields 0, not an index.
    EXPECT_EQ(WordPosition(2, "  a,,b ", BlankComma), 6);
    EXPECT_EQ(WordPosition(3, "  a,,b ", BlankComma), 0);
    EXPECT_EQ(ExtractWord(1, "  a,,b ", BlankComma), "a");
    EXPECT_EQ(ExtractWord(2, "  alpha,,beta ", BlankComma), "beta");
    // Past the last word, ExtractWord gives an empty string rather than failing.
    EXPECT_EQ(ExtractWord(3, "  a,,b ", BlankComma), "");
    // pos starts at -1 so the check below proves that ExtractWordPos writes the 1-based start of
    // "yz" in "x yz" (3) through its out parameter.
    int32_t pos = -1;
    EXPECT_EQ(ExtractWordPos(2, "x yz", BlankComma, pos), "yz");
    EXPECT_EQ(pos, 3);
    EXPECT_TRUE(IsWordPresent("b", "a,b", Comma));
    // Word matching is case-sensitive, so "B" is not found in "a,b".
    EXPECT_FALSE(IsWordPresent("B", "a,b", Comma));

    // ExtractDelimited counts every delimiter, unlike the word functions. "a,,b" therefore has
    // three fields with an empty middle one, and field 4, past the end, is empty too.
    struct {
        int32_t N;
        const char* Field;
    } fields[] = {{1, "a"}, {2, ""}, {3, "b"}, {4, ""}};
    for (const auto& f : fields)
        EXPECT_EQ(ExtractDelimited(f.N, "a,,b", Comma), f.Field) << f.N;

    // Repeated calls split 'a;b;;c' and leave the position past the end.
    std::vector<std::string> parts;
    // p starts at 1 because positions are 1-based. Each call reads up to the next ';' and moves p
    // beyond it, so the ";;" pair yields the empty third part.
    int32_t p = 1;
    const std::string s = "a;b;;c";
    while (p <= static_cast<int32_t>(s.size()))
        parts.push_back(ExtractSubstr(s, p, CharSet(";")));
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "", "c"}));
    // One more call at that position returns an empty string.
    EXPECT_EQ(ExtractSubstr(s, p, CharSet(";")), "");

    std::string kv = "key=value";
    // Copy2SymbDel removes the copied prefix from its argument but leaves the delimiter in place
    // ("=value").
    EXPECT_EQ(Copy2SymbDel(kv, '='), "key");
    EXPECT_EQ(kv, "=value");
    std::string words = "one  two";
    // Copy2SpaceDel also drops the blanks after the word, so "one  two" is left as "two".
    EXPECT_EQ(Copy2SpaceDel(words), "one");
    EXPECT_EQ(words, "two");
    // With no ';' in the input, Copy2Symb returns the whole string.
    EXPECT_EQ(Copy2Symb("abc", ';'), "abc");
}

TEST(QvStrUtils, CleaningAndPadding)
{
    // NPos counts overlapping matches. In "aaaa", "aa" starts at 1, 2 and 3, so the 2nd match is
    // at 2, the 3rd at 3, and a 4th gives 0.
    EXPECT_EQ(NPos("aa", "aaaa", 2), 2);
    EXPECT_EQ(NPos("aa", "aaaa", 3), 3);
    EXPECT_EQ(NPos("aa", "aaaa", 4), 0);
    EXPECT_EQ(NPos("b", "abab", 2), 4);
    // Centring 2 characters in a width of 7 leaves 5 blanks: 2 go on the left and 3 on the right.
    // A string longer than the width comes back unchanged.
    EXPECT_EQ(CenterStr("ab", 7), "  ab   ");
    EXPECT_EQ(CenterStr("abcdefgh", 7), "abcdefgh");
    // The padding character fills up to the total length, so "12" to length 5 gets 3 zeros.
    // AddChar pads on the left and AddCharR on the right.
    EXPECT_EQ(AddChar('0', "12", 5), "00012");
    EXPECT_EQ(AddCharR('.', "12", 4), "12..");
    // RightStr returns a string longer than the requested length unchanged instead of cutting it.
    EXPECT_EQ(RightStr("toolong", 3), "toolong");
    EXPECT_EQ(MakeStr('x', 0), "");
    EXPECT_EQ(MS('x', 3), "xxx");
    // DelSpace1 collapses each run of blanks to one blank. DelRSpace here strips both ends, and
    // DelBSpace turns an all-blank string into an empty one.
    EXPECT_EQ(DelSpace1("a   b  c"), "a b c");
    EXPECT_EQ(DelRSpace("  a b  "), "a b");
    EXPECT_EQ(DelBSpace("   "), "");
    // The tab in "a\tb" becomes two blanks.
    EXPECT_EQ(Tab2Space("a\tb", 2), "a  b");
    // The output is not rescanned: each of the three 'a's becomes "aa" once, giving six. An empty
    // search string leaves the input as it is.
    EXPECT_EQ(ReplaceStr("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceStr("abc", "", "x"), "abc");
    // IsEmptyStr holds when every character belongs to the set, so an empty string passes and " 1"
    // does not.
    EXPECT_TRUE(IsEmptyStr("", CharSet(" ")));
    EXPECT_TRUE(IsEmptyStr(" /./", CharSet(" ./")));
    EXPECT_FALSE(IsEmptyStr(" 1", CharSet(" ")));
    // The first letter and each letter after a separator in the set are upper-cased, and the rest
    // are lower-cased.
    EXPECT_EQ(AnsiProperCase("hELLO wORLD-again", CharSet(" -")), "Hello World-Again");
    // The embedded quote is doubled inside the added quotes. ExtractQuotedString undoes this,
    // stops at the closing quote (dropping " rest") and returns unquoted input whole.
    EXPECT_EQ(QuotedString("it's", '\''), "'it''s'");
    EXPECT_EQ(ExtractQuotedString("'it''s' rest", '\''), "it's");
    EXPECT_EQ(ExtractQuotedString("plain", '\''), "plain");
    // Both comparisons return -1, 0 or 1. CompText ignores case, so "b" sorts after "A".
    EXPECT_EQ(CompStr("a", "b"), -1);
    EXPECT_EQ(CompStr("b", "b"), 0);
    EXPECT_EQ(CompText("ABC", "abc"), 0);
    EXPECT_EQ(CompText("b", "A"), 1);
    // Code page 850 keeps the letters of code page 1252 at other places.
    EXPECT_EQ(StrToOem("\xE9"), "\x82");
    EXPECT_EQ(OemToAnsiStr("\x82"), "\xE9");
    // ASCII text passes through unchanged.
    EXPECT_EQ(StrToOem("abc"), "abc");
}

TEST(QvStrUtils, Numbers)
{
    // A comma goes before every third digit counted from the right, so 4 digits get one comma and
    // 3 digits get none.
    EXPECT_EQ(Numb2USA("1234567"), "1,234,567");
    EXPECT_EQ(Numb2USA("123"), "123");
    EXPECT_EQ(Numb2USA("1234"), "1,234");
    // The second argument is a minimum digit count filled with zeros. -1 prints as its 32-bit
    // two's complement, eight F's.
    EXPECT_EQ(Dec2Hex(255, 4), "00FF");
    EXPECT_EQ(D2H(-1, 1), "FFFFFFFF");
    // H2D accepts a leading '$'. Text with no hex digits yields 0, and "FFFFFFFF" reads back as -1
    // because the result is a signed 32-bit value.
    EXPECT_EQ(Hex2Dec("FF"), 255);
    EXPECT_EQ(H2D("$10"), 16);
    EXPECT_EQ(Hex2Dec("xyz"), 0);
    EXPECT_EQ(Hex2Dec("FFFFFFFF"), -1);

    // A sets the minimum width with leading zeros, so 5 in base 2 with width 8 is "00000101".
    // Bases 0, 1 and 37 give empty text. Base 36 uses 0-9 then A-Z, so 35 is "Z" and 36 is "10".
    struct {
        int32_t N;
        uint8_t A, B;
        const char* Text;
    } bases[] = {
        {255, 4, 16, "00FF"}, {-1, 0, 16, "FFFFFFFF"}, {0, 0, 2, "0"},    {5, 8, 2, "00000101"},
        {35, 0, 36, "Z"},     {36, 0, 36, "10"},       {7, 0, 1, ""},     {7, 0, 0, ""},
        {7, 0, 37, ""},
    };
    for (const auto& b : bases)
        EXPECT_EQ(Dec2Numb(b.N, b.A, b.B), b.Text) << b.N << " base " << int(b.B);
    // Lower-case digits are accepted.
    EXPECT_EQ(Numb2Dec("ff", 16), 255);
    EXPECT_EQ(Numb2Dec("101", 2), 5);
    EXPECT_EQ(Numb2Dec("Z", 36), 35);
    // Wraps on overflow, as documented.
    EXPECT_EQ(Numb2Dec("100000000", 16), 0);

    // Case is ignored, a leading '-' negates, and any non-Roman letter gives 0. Non-canonical
    // forms still add up: "IIX" is 1 - 1 + 10 = 10, and "MMMM" is 4000.
    struct {
        const char* Roman;
        int32_t Value;
    } romans[] = {{"MCMXCIV", 1994}, {"IIX", 10}, {"mmxxvi", 2026}, {"-XL", -40},
                  {"", 0},           {"XIZ", 0},  {"IV", 4},        {"MMMM", 4000}};
    // Three million M's sum to 3,000,000,000, which is above INT32_MAX (2,147,483,647). The result
    // stops at INT32_MAX instead of wrapping.
    EXPECT_EQ(RomanToInt(std::string(3000000, 'M')), INT32_MAX);
    for (const auto& r : romans)
        EXPECT_EQ(RomanToInt(r.Roman), r.Value) << r.Roman;
    // IntToRoman writes subtractive forms (IV, IX, CD) and returns empty text for zero and
    // negative values.
    struct {
        int32_t Value;
        const char* Roman;
    } toRoman[] = {{1994, "MCMXCIV"}, {4, "IV"}, {9, "IX"}, {8, "VIII"}, {3888, "MMMDCCCLXXXVIII"},
                   {400, "CD"},       {0, ""},   {-5, ""}};
    for (const auto& r : toRoman) {
        EXPECT_EQ(IntToRoman(r.Value), r.Roman) << r.Value;
        // Only positive values are round-tripped, since 0 and -5 give empty text, which reads back
        // as 0.
        if (r.Value > 0) {
            EXPECT_EQ(RomanToInt(IntToRoman(r.Value)), r.Value);
        }
    }

    // The second argument is the digit count and the third the group size. 165 in 8 digits is "
    // 1010 0101", while 5 in 3 digits has no blank. Asking for 40 digits of -1 yields only 32
    // ones, in groups of 8.
    EXPECT_EQ(IntToBin(165, 8, 4), " 1010 0101");
    EXPECT_EQ(IntToBin(5, 3, 4), "101");
    EXPECT_EQ(IntToBin(-1, 40, 8), " 11111111 11111111 11111111 11111111");
    // No division by zero: Spaces below 1 writes the bits without blanks.
    EXPECT_EQ(IntToBin(165, 8, 0), "10100101");
}

TEST(QvStrUtils, Wildcards)
{
    // '*' matches any run, including an empty one, and '?' matches one character. "abcdefxx" fails
    // "*cd*ef*de*" because no "de" follows the "ef".
    struct {
        const char* Input;
        const char* Wilds;
        bool IgnoreCase;
        bool Match;
    } cases[] = {
        {"report.txt", "*.TXT", true, true},
        {"report.txt", "*.TXT", false, false},
        {"abc", "a?c", false, true},
        {"abc", "abcd", false, false},
        {"", "*", false, true},
        {"", "**", false, true},
        {"", "a", false, false},
        {"", "", false, true},
        {"abcdefxx", "*cd*ef*de*", false, false},
        {"abcdefde", "*cd*ef*de*", false, true},
        {"abcdef", "a*c*f", false, true},
        {"abcdef", "a*?f", false, true},
        {"ab", "ab*", false, true},
        {"abc", "ab", false, false},
        // The last segment is longer than the input: no match, no reading before it.
        {"bc", "*abc", false, false},
        {"bc", "b*xbc", false, false},
        {"abc", "*?bc", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWild(c.Input, c.Wilds, c.IgnoreCase), c.Match) << c.Input << " ~ " << c.Wilds;
    // FindPart returns the 1-based position of the first fit, with '?' matching any character. A
    // pattern longer than the text gives 0.
    EXPECT_EQ(FindPart("b?d", "abcde"), 2);
    EXPECT_EQ(FindPart("cd", "abcde"), 3);
    EXPECT_EQ(FindPart("??????", "abc"), 0);
}

TEST(QvStrUtils, XorRoundTrips)
{
    // With an empty key each byte becomes two lowercase hex digits. Key 0x01 flips the low bit, so
    // 'a' (0x61) becomes 60 and 'b' (0x62) becomes 63.
    EXPECT_EQ(XorEncode("", "abc"), "616263");
    EXPECT_EQ(XorEncode("\x01", "ab"), "6063");
    // Empty keys, empty texts and bytes above 0x7F are all covered. In each case the output is
    // twice the input length, uses lowercase hex and decodes back to the text.
    for (const char* key : {"", "k", "secret key"})
        for (const char* text : {"", "abc", "Hello, World! \x7F\x80\xFF"}) {
            std::string encoded = XorEncode(key, text);
            EXPECT_EQ(encoded.size(), 2 * std::string(text).size());
            EXPECT_EQ(encoded.find_first_of("ABCDEF"), std::string::npos);
            EXPECT_EQ(XorDecode(key, encoded), text) << key;
        }
    // An odd last digit is ignored; a pair that is no hexadecimal number is a blank.
    EXPECT_EQ(XorDecode("", "6162x"), "ab");
    // "zz" is not hexadecimal, so the first decoded character is a blank.
    EXPECT_EQ(XorDecode("", "zz61"), " a");
    // XorString works on raw bytes without hex: 'a' XOR 1 is '`', and applying the same key twice
    // restores the text.
    EXPECT_EQ(XorString("", "abc"), "abc");
    EXPECT_EQ(XorString("\x01", "ab"), "`c");
    EXPECT_EQ(XorString("k", XorString("k", "round")), "round");
}

TEST(QvStrUtils, CommandLineSwitch)
{
    // The switch name is matched ignoring case, after either prefix in the set. The value is the
    // argument that follows the switch.
    const TCharSet switches = CharSet("-/");
    EXPECT_EQ(GetCmdLineArg({"prog", "-OUT", "file.txt"}, "out", switches), "file.txt");
    // The first matching switch wins. A switch with nothing after it yields "".
    EXPECT_EQ(GetCmdLineArg({"prog", "/out", "a", "-out"}, "out", switches), "a");
    EXPECT_EQ(GetCmdLineArg({"prog", "x", "-out"}, "out", switches), "");
    // A bare "-" followed by "out" is not the switch.
    EXPECT_EQ(GetCmdLineArg({"prog", "-", "out", "z"}, "out", switches), "");
    // With an empty prefix set, "xout" is still taken as the switch, so the value is "v".
    EXPECT_EQ(GetCmdLineArg({"prog", "", "xout", "v"}, "out", TCharSet()), "v");
    // The process's own command line holds no such switch.
    EXPECT_EQ(GetCmdLineArg("no-such-switch", switches), "");
}
