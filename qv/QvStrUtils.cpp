/*
 * Each function is stateless and shares no data with the others. Most are built from a few
 * internal helpers: Pos for 1-based search, MakeStr and AddChar for padding, WordPosition for word
 * scanning, and Compare for locale-aware ordering. A change to one of those helpers therefore
 * shifts many public functions. Code-page conversion goes through iconv one byte at a time, and
 * the command-line lookup reads the process's arguments from /proc. Each function returns a new
 * string; Copy2SymbDel, ExtractWordPos and ExtractSubstr also write back their reference
 * parameter.
 */
#include "qv/QvStrUtils.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iconv.h>
#include <iterator>

#include "platform/base/Strings.h"

namespace qv {

namespace {

// One byte through iconv; "?" when the target page has no such character.
std::string Recode(std::string_view S, const char* From, const char* To)
{
    // Pre-filled with '?', so any byte iconv cannot convert keeps the placeholder with no further
    // handling, and the output is always as long as the input.
    std::string out(S.size(), '?');
    iconv_t cd = iconv_open(To, From);
    // When iconv knows neither pairing of the two code pages, the input comes back unchanged
    // rather than as all '?'.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(S);
    for (size_t i = 0; i < S.size(); i++) {
        char in = S[i], res = 0;
        char* inp = &in;
        char* outp = &res;
        size_t inLeft = 1, outLeft = 1;
        // A byte counts only when the call succeeds and fills exactly the one output byte; a
        // result needing more than one byte fails for lack of room.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && outLeft == 0)
            out[i] = res;
        // Resets the conversion state after each byte, so a failed byte cannot affect the next
        // one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

char UpCase(char C)
{
    // ASCII only: bytes outside 'a' to 'z', including those above 127, are left as they are.
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C;
}

char LoCase(char C)
{
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C;
}

int32_t Sign(int V)
{
    return V < 0 ? -1 : V > 0 ? 1 : 0;
}

int32_t Compare(std::string_view S1, std::string_view S2, Qt::CaseSensitivity Case)
{
    // A default-constructed QCollator follows the default locale, and the bytes are read as UTF-8
    // here. Its raw result may be any signed number, so Sign folds it to -1, 0 or 1.
    QCollator collator;
    collator.setCaseSensitivity(Case);
    return Sign(collator.compare(QString::fromUtf8(S1.data(), static_cast<qsizetype>(S1.size())),
                                 QString::fromUtf8(S2.data(), static_cast<qsizetype>(S2.size()))));
}

int RomanValue(char C)
{
    // Letters match in either case through UpCase; 0 for any other byte is what RomanToInt treats
    // as invalid.
    switch (UpCase(C)) {
    case 'I': return 1;
    case 'V': return 5;
    case 'X': return 10;
    case 'L': return 50;
    case 'C': return 100;
    case 'D': return 500;
    case 'M': return 1000;
    default: return 0;
    }
}

// Position (from 1) of Sub in S, 0 when missing or Sub is empty.
int32_t Pos(std::string_view Sub, std::string_view S)
{
    // An empty Sub gives 0 rather than a match at 1, so NPos and FindPart never report a match of
    // nothing.
    if (Sub.empty())
        return 0;
    size_t p = S.find(Sub);
    return p == std::string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

std::vector<std::string> ProcessArguments()
{
    std::vector<std::string> args;
    // Reads the NUL-separated argument list of the current process from Linux procfs; an
    // unreadable file gives an empty list.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        // Covers a final argument that has no closing NUL.
        if (end == std::string::npos)
            end = all.size();
        // Two NULs in a row keep an empty argument as an empty string.
        args.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return args;
}

}  // namespace

TCharSet CharSet(std::string_view Chars)
{
    TCharSet set;
    // The cast to unsigned char makes bytes above 127 set bits 128 to 255 instead of a negative
    // index.
    for (char c : Chars)
        set.set(static_cast<unsigned char>(c));
    return set;
}

std::string StrToOem(std::string_view AnsiStr)
{
    return Recode(AnsiStr, "CP1252", "CP850");
}

std::string OemToAnsiStr(std::string_view OemStr)
{
    return Recode(OemStr, "CP850", "CP1252");
}

bool IsEmptyStr(std::string_view S, const TCharSet& EmptyChars)
{
    // An empty S also counts as empty.
    for (char c : S)
        if (!InSet(EmptyChars, c))
            return false;
    return true;
}

std::string ReplaceStr(std::string_view S, std::string_view Srch, std::string_view Replace)
{
    // An empty search string would match at every position, so the input is returned unchanged.
    if (Srch.empty())
        return std::string(S);
    std::string out;
    size_t i = 0;
    while (true) {
        size_t p = S.find(Srch, i);
        if (p == std::string_view::npos)
            break;
        out.append(S.substr(i, p - i)).append(Replace);
        // Searching resumes after the replaced text, so a Replace containing Srch is not replaced
        // again: ReplaceStr("aa", "a", "aa") gives "aaaa".
        i = p + Srch.size();
    }
    out.append(S.substr(i));
    return out;
}

std::string DelSpace(std::string_view S)
{
    return DelChars(S, ' ');
}

std::string DelChars(std::string_view S, char Chr)
{
    std::string out;
    for (char c : S)
        if (c != Chr)
            out += c;
    return out;
}

std::string DelBSpace(std::string_view S)
{
    // Only the blank ' ' is trimmed; tabs and other whitespace stay.
    size_t i = S.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(S.substr(i));
}

std::string DelESpace(std::string_view S)
{
    size_t i = S.find_last_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(S.substr(0, i + 1));
}

std::string DelRSpace(std::string_view S)
{
    return DelBSpace(DelESpace(S));
}

std::string DelSpace1(std::string_view S)
{
    std::string out;
    for (char c : S)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

std::string Tab2Space(std::string_view S, uint8_t Numb)
{
    // Each tab becomes exactly Numb blanks, with no alignment to tab stops; a Numb of 0 just
    // removes the tabs.
    return ReplaceStr(S, "\t", std::string(Numb, ' '));
}

std::string MakeStr(char C, int32_t N)
{
    // N of zero or below gives an empty string instead of a size wrapped from a negative value.
    return N < 1 ? std::string() : std::string(static_cast<size_t>(N), C);
}

std::string MS(char C, int32_t N)
{
    return MakeStr(C, N);
}

int32_t NPos(std::string_view C, std::string_view S, int32_t N)
{
    int32_t k = 0;
    for (int32_t i = 1; i <= N; i++) {
        int32_t p = Pos(C, S);
        // k sums the found offsets. This works because after the cut below, the next Pos counts
        // from one past the start of the previous match. For C "aa" in "aaaa" with N 2: p is 1 and
        // k is 1, S becomes "aaa", p is 1 again and k is 2.
        k += p;
        if (p == 0)
            return 0;
        if (i == N)
            return k;
        // Only the first character of a match is consumed, so matches overlap.
        S.remove_prefix(static_cast<size_t>(p));
    }
    // Reached only when N is below 1, since the loop then never runs.
    return 0;
}

std::string AddChar(char C, std::string_view S, int32_t N)
{
    auto len = static_cast<int32_t>(S.size());
    // Pads on the left up to N characters; a string already N or more long is returned whole,
    // never cut.
    return len < N ? MakeStr(C, N - len) + std::string(S) : std::string(S);
}

std::string AddCharR(char C, std::string_view S, int32_t N)
{
    auto len = static_cast<int32_t>(S.size());
    return len < N ? std::string(S) + MakeStr(C, N - len) : std::string(S);
}

std::string LeftStr(std::string_view S, int32_t N)
{
    return AddCharR(' ', S, N);
}

std::string RightStr(std::string_view S, int32_t N)
{
    return AddChar(' ', S, N);
}

std::string CenterStr(std::string_view S, int32_t Len)
{
    auto len = static_cast<int32_t>(S.size());
    if (len >= Len)
        return std::string(S);
    // The left padding is Len/2 - len/2 blanks, then AddCharR fills the right up to Len. For "ab"
    // in 7: 3 - 1 = 2 blanks on the left and 3 on the right, giving "  ab   ".
    return AddCharR(' ', MakeStr(' ', Len / 2 - len / 2) + std::string(S), Len);
}

int32_t CompStr(std::string_view S1, std::string_view S2)
{
    return Compare(S1, S2, Qt::CaseSensitive);
}

int32_t CompText(std::string_view S1, std::string_view S2)
{
    return Compare(S1, S2, Qt::CaseInsensitive);
}

std::string Copy2Symb(std::string_view S, char Symb)
{
    size_t p = S.find(Symb);
    // Without Symb, the whole string comes back.
    return std::string(p == std::string_view::npos ? S : S.substr(0, p));
}

std::string Copy2SymbDel(std::string& S, char Symb)
{
    std::string head = Copy2Symb(S, Symb);
    // S is cut to what follows head, with leading blanks removed, so for Symb ' ' the separator
    // goes too: "ab  cd" returns "ab" and leaves "cd". When Symb is missing, head is all of S and
    // S becomes empty.
    S = DelBSpace(std::string_view(S).substr(head.size()));
    return head;
}

std::string Copy2Space(std::string_view S)
{
    return Copy2Symb(S, ' ');
}

std::string Copy2SpaceDel(std::string& S)
{
    return Copy2SymbDel(S, ' ');
}

std::string AnsiProperCase(std::string_view S, const TCharSet& WordDelims)
{
    std::string out(S);
    bool start = true;
    for (char& c : out) {
        bool delim = InSet(WordDelims, c);
        // A character is raised only at the start or right after a delimiter, and lowered
        // everywhere else. With blank delimiters, "hELLO wORLD" gives "Hello World"; the case
        // change is ASCII only.
        c = start && !delim ? UpCase(c) : LoCase(c);
        start = delim;
    }
    return out;
}

int32_t WordCount(std::string_view S, const TCharSet& WordDelims)
{
    int32_t count = 0;
    bool inWord = false;
    for (char c : S) {
        bool delim = InSet(WordDelims, c);
        // A word is counted at each change from delimiter to non-delimiter, so runs of delimiters
        // and leading or trailing ones add nothing.
        if (!delim && !inWord)
            count++;
        inWord = !delim;
    }
    return count;
}

int32_t WordPosition(int32_t N, std::string_view S, const TCharSet& WordDelims)
{
    size_t i = 0;
    int32_t count = 0;
    // Each round skips a run of delimiters, then either returns the 1-based start of the N-th word
    // or skips past that word. An N below 1 never matches and gives 0.
    while (i < S.size() && count != N) {
        while (i < S.size() && InSet(WordDelims, S[i]))
            i++;
        if (i < S.size()) {
            count++;
            if (count == N)
                return static_cast<int32_t>(i + 1);
            while (i < S.size() && !InSet(WordDelims, S[i]))
                i++;
        }
    }
    return 0;
}

std::string ExtractWord(int32_t N, std::string_view S, const TCharSet& WordDelims)
{
    int32_t pos;
    return ExtractWordPos(N, S, WordDelims, pos);
}

std::string ExtractWordPos(int32_t N, std::string_view S, const TCharSet& WordDelims, int32_t& Pos)
{
    Pos = WordPosition(N, S, WordDelims);
    std::string out;
    if (Pos == 0)
        return out;
    // Copies from the word's start up to the next delimiter or the end.
    for (size_t i = static_cast<size_t>(Pos - 1); i < S.size() && !InSet(WordDelims, S[i]); i++)
        out += S[i];
    return out;
}

std::string ExtractDelimited(int32_t N, std::string_view S, const TCharSet& Delims)
{
    std::string out;
    int32_t w = 0;
    // Unlike the word functions, every delimiter ends a field, so adjacent delimiters give empty
    // fields: field 2 of "a,,b" is empty and field 3 is "b". The loop stops once the N-th
    // delimiter is seen.
    for (size_t i = 0; i < S.size() && w != N; i++) {
        if (InSet(Delims, S[i]))
            w++;
        else if (w == N - 1)
            out += S[i];
    }
    return out;
}

std::string ExtractSubstr(std::string_view S, int32_t& Pos, const TCharSet& Delims)
{
    if (Pos < 1)
        Pos = 1;
    // Pos is 1-based. i scans to the next delimiter, the field is S from Pos up to i, and Pos ends
    // one past that delimiter, so repeated calls walk the fields. For "ab;cd" with ';' and Pos 1,
    // the call returns "ab" and sets Pos to 4; the next returns "cd" and sets Pos to 6.
    auto i = static_cast<size_t>(Pos);
    while (i <= S.size() && !InSet(Delims, S[i - 1]))
        i++;
    // A Pos past the end returns an empty string and leaves Pos unchanged.
    std::string out = static_cast<size_t>(Pos) <= S.size()
                          ? std::string(S.substr(static_cast<size_t>(Pos - 1), i - static_cast<size_t>(Pos)))
                          : std::string();
    if (i <= S.size() && InSet(Delims, S[i - 1]))
        i++;
    Pos = static_cast<int32_t>(i);
    return out;
}

bool IsWordPresent(std::string_view W, std::string_view S, const TCharSet& WordDelims)
{
    // Each word is re-extracted from the start, so the cost grows with the square of the word
    // count; the comparison is exact and case-sensitive.
    int32_t count = WordCount(S, WordDelims);
    for (int32_t i = 1; i <= count; i++)
        if (ExtractWord(i, S, WordDelims) == W)
            return true;
    return false;
}

std::string QuotedString(std::string_view S, char Quote)
{
    std::string out(1, Quote);
    for (char c : S) {
        out += c;
        // A Quote inside the text is doubled: "it's" quoted with '\'' gives 'it''s'.
        if (c == Quote)
            out += c;
    }
    out += Quote;
    return out;
}

std::string ExtractQuotedString(std::string_view S, char Quote)
{
    // Text that does not start with Quote is returned unchanged, quotes and all.
    if (S.empty() || S[0] != Quote)
        return std::string(S);
    std::string out;
    for (size_t i = 1; i < S.size(); i++) {
        if (S[i] == Quote) {
            // A doubled Quote yields one Quote, and a single Quote ends the text, dropping
            // anything after it. Without a closing Quote, everything to the end is kept.
            if (i + 1 < S.size() && S[i + 1] == Quote) {
                out += Quote;
                i++;
                continue;
            }
            break;
        }
        out += S[i];
    }
    return out;
}

std::string Numb2USA(std::string_view S)
{
    std::string out;
    size_t n = S.size();
    for (size_t i = 0; i < n; i++) {
        // A comma goes before each character whose distance from the end is a multiple of 3, so no
        // reversal is needed: "1234567" gives "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += S[i];
    }
    return out;
}

std::string Dec2Hex(int32_t N, uint8_t A)
{
    // The cast hands IntToHex the 32-bit pattern, so -1 goes in as 0xFFFFFFFF.
    return IntToHex(static_cast<uint32_t>(N), A);
}

std::string D2H(int32_t N, uint8_t A)
{
    return Dec2Hex(N, A);
}

int32_t Hex2Dec(std::string_view S)
{
    std::string text(S);
    // The '$' prefix is added unless one is already present anywhere in the text; 0 is the default
    // handed to StrToIntDef.
    if (text.find('$') == std::string::npos)
        text.insert(0, "$");
    return StrToIntDef(text, 0);
}

int32_t H2D(std::string_view S)
{
    return Hex2Dec(S);
}

std::string Dec2Numb(int32_t N, uint8_t A, uint8_t B)
{
    // A base below 2 never ends and one above 36 runs out of digits.
    if (B < 2 || B > 36)
        return {};
    // N is taken as unsigned, so -1 in base 16 gives "FFFFFFFF".
    auto v = static_cast<uint32_t>(N);
    std::string digits;
    do {
        uint32_t d = v % B;
        // Each digit is prepended as it is computed, lowest first; values 10 to 35 become 'A' to
        // 'Z'.
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
        v /= B;
    } while (v != 0);
    return AddChar('0', digits, A);
}

int32_t Numb2Dec(std::string_view S, uint8_t B)
{
    uint32_t result = 0, weight = 1;
    for (size_t i = S.size(); i-- > 0;) {
        auto c = static_cast<unsigned char>(UpCase(S[i]));
        // '0' to '9' give 0 to 9, and letters after UpCase give 10 upwards from 'A'. For "1F" in
        // base 16: F gives 15, the 1 weighs 16, and the result is 31.
        uint32_t value = c <= 64 ? uint32_t(c) - 48u : uint32_t(c) - 55u;
        result += value * weight;
        weight *= B;
    }
    return static_cast<int32_t>(result);
}

int32_t RomanToInt(std::string_view S)
{
    // A leading '-' negates the result; the rest is read as an unsigned numeral.
    bool negative = !S.empty() && S[0] == '-';
    if (negative)
        S.remove_prefix(1);
    // Summed wide and cut at the 32-bit range: a long enough text must not overflow.
    int64_t result = 0;
    for (size_t i = 0; i < S.size() && result <= INT32_MAX; i++) {
        int v = RomanValue(S[i]);
        // Any letter outside IVXLCDM makes the whole result 0, even after valid letters.
        if (v == 0)
            return 0;
        // When the next letter is larger, the pair adds next - v and both letters are consumed. So
        // "XIV" is 10 + (5 - 1) = 14, and "MCM" is 1000 + 900.
        int next = i + 1 < S.size() ? RomanValue(S[i + 1]) : 0;
        if (next > v) {
            result += next - v;
            i++;
        } else {
            result += v;
        }
    }
    result = std::min<int64_t>(result, INT32_MAX);
    return static_cast<int32_t>(negative ? -result : result);
}

std::string IntToRoman(int32_t Value)
{
    if (Value < 1)
        return {};
    // Thousands are written as that many 'M's with no upper limit, so 4000 gives "MMMM".
    std::string out(static_cast<size_t>(Value / 1000), 'M');
    // One decimal place: its digit with the letters for 1, 5 and 10 of it.
    auto place = [&out](int digit, char one, char five, char ten) {
        if (digit == 9)
            out += {one, ten};
        else if (digit >= 5)
            out += five + std::string(static_cast<size_t>(digit - 5), one);
        else if (digit == 4)
            out += {one, five};
        else
            out += std::string(static_cast<size_t>(digit), one);
    };
    // For 1994: one 'M', then the digits 9, 9 and 4 give "CM", "XC" and "IV", so the result is
    // "MCMXCIV".
    place(Value / 100 % 10, 'C', 'D', 'M');
    place(Value / 10 % 10, 'X', 'L', 'C');
    place(Value % 10, 'I', 'V', 'X');
    return out;
}

std::string IntToBin(int32_t Value, int32_t Digits, int32_t Spaces)
{
    if (Digits > 32)
        Digits = 32;
    std::string out;
    for (int32_t n = Digits; n >= 1; n--) {
        // A blank goes before each bit whose 1-based position from the right is a multiple of
        // Spaces. With Digits 8 and Spaces 4, 0xA5 gives " 1010 0101", including the leading
        // blank.
        if (Spaces >= 1 && n % Spaces == 0)
            out += ' ';
        out += (static_cast<uint32_t>(Value) >> (n - 1)) & 1u ? '1' : '0';
    }
    return out;
}

int32_t FindPart(std::string_view HelpWilds, std::string_view InputStr)
{
    // Without '?' this is a plain 1-based search. Otherwise each '?' matches any one byte, and the
    // first matching start is returned, counted from 1.
    if (HelpWilds.find('?') == std::string_view::npos)
        return Pos(HelpWilds, InputStr);
    if (HelpWilds.size() > InputStr.size())
        return 0;
    for (size_t i = 0; i + HelpWilds.size() <= InputStr.size(); i++) {
        size_t j = 0;
        while (j < HelpWilds.size() && (HelpWilds[j] == '?' || HelpWilds[j] == InputStr[i + j]))
            j++;
        if (j == HelpWilds.size())
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

bool IsWild(std::string_view InputStr, std::string_view Wilds, bool IgnoreCase)
{
    // Identical texts match before any pattern processing, even when the pattern holds wildcards.
    if (InputStr == Wilds)
        return true;
    std::string wilds(Wilds);
    // Runs of '*' collapse to one, so "a**b" behaves like "a*b".
    for (size_t p; (p = wilds.find("**")) != std::string::npos;)
        wilds.erase(p, 1);
    if (wilds == "*")
        return true;
    std::string input(InputStr);
    if (IgnoreCase) {
        input = UpperCase(input);
        wilds = UpperCase(wilds);
    }
    // Once the all-'*' case is past, an empty input or pattern never matches.
    if (input.empty() || wilds.empty())
        return false;

    size_t p = 0, w = 0;
    while (p < input.size() && w < wilds.size()) {
        // A '*' takes the literal segment up to the next '*' and moves past the first place it
        // occurs in the rest of the input, through FindPart with '?' matching any byte. w then
        // points at that next '*', which the loop handles again.
        if (wilds[w] == '*') {
            size_t next = wilds.find('*', w + 1);
            std::string_view segment = std::string_view(wilds).substr(
                w + 1, next == std::string::npos ? std::string::npos : next - w - 1);
            if (next == std::string::npos) {
                if (segment.empty())
                    return true;
                // The last segment must end the input; one longer than the
                // input cannot.
                if (segment.size() > input.size())
                    return false;
                // The last segment is checked against the input's final bytes, so "*.txt" matches
                // "a.txt" whatever lies before.
                size_t base = input.size() - segment.size();
                for (size_t k = 0; k < segment.size(); k++)
                    if (segment[k] != '?' && segment[k] != input[base + k])
                        return false;
                return true;
            }
            w = next;
            int32_t f = FindPart(segment, std::string_view(input).substr(p));
            if (f == 0)
                return false;
            p += static_cast<size_t>(f) - 1 + segment.size();
        } else if (wilds[w] == '?' || wilds[w] == input[p]) {
            p++;
            w++;
        } else {
            return false;
        }
    }
    if (p < input.size())
        return false;
    // The whole input is consumed here; the pattern must be used up too, or end in a '*' that
    // matches nothing.
    return w >= wilds.size() || wilds.back() == '*';
}

std::string XorString(std::string_view Key, std::string_view Src)
{
    // Only the first 255 bytes are kept, and the key is repeated over them; applying the same key
    // twice gives the text back.
    std::string out(Src.substr(0, 255));
    if (Key.empty())
        return out;
    for (size_t i = 0; i < out.size(); i++)
        out[i] = static_cast<char>(out[i] ^ Key[i % Key.size()]);
    return out;
}

std::string XorEncode(std::string_view Key, std::string_view Source)
{
    static const char Hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < Source.size(); i++) {
        auto c = static_cast<unsigned char>(Source[i]);
        if (!Key.empty())
            c ^= static_cast<unsigned char>(Key[i % Key.size()]);
        // Each result byte becomes two lowercase hex digits, high nibble first, so the output is
        // twice as long as Source.
        out += Hex[c >> 4];
        out += Hex[c & 15];
    }
    return out;
}

std::string XorDecode(std::string_view Key, std::string_view Source)
{
    std::string out;
    // Pairs of hex digits are read in either case, and an odd last character is ignored. A pair
    // with a non-hex digit becomes 32 before the key is applied.
    for (size_t i = 0; i < Source.size() / 2; i++) {
        int hi = HexDigit(Source[2 * i]), lo = HexDigit(Source[2 * i + 1]);
        unsigned c = hi < 0 || lo < 0 ? 32u : unsigned(hi * 16 + lo);
        if (!Key.empty())
            c ^= static_cast<unsigned char>(Key[i % Key.size()]);
        out += static_cast<char>(c);
    }
    return out;
}

std::string GetCmdLineArg(std::string_view Switch, const TCharSet& SwitchChars)
{
    return GetCmdLineArg(ProcessArguments(), Switch, SwitchChars);
}

std::string GetCmdLineArg(const std::vector<std::string>& Args, std::string_view Switch, const TCharSet& SwitchChars)
{
    // Index 0 is the program name and is skipped; the value returned is the next argument,
    // whatever it holds.
    for (size_t i = 1; i < Args.size(); i++) {
        const std::string& s = Args[i];
        if (s.empty())
            continue;
        // With an empty SwitchChars, any argument's first character counts as the switch
        // character. Otherwise that character must be in the set and at least one name character
        // must follow.
        bool candidate = SwitchChars.none() || (s.size() >= 2 && InSet(SwitchChars, s[0]));
        if (candidate && SameText(std::string_view(s).substr(1), Switch) && i + 1 < Args.size())
            return Args[i + 1];
    }
    return {};
}

}  // namespace qv
