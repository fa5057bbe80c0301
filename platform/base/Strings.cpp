/*
 * Implements ASCII case folding, integer parsing and formatting, and the TStringList container.
 * Case-insensitive comparison upper-cases a to z byte by byte, and TStringList routes every
 * comparison through Compare, so CaseSensitive governs searching, sorting and name lookup alike.
 * With Sorted set, the list relies on FItems staying in Compare order: Find binary-searches it and
 * Add inserts where Find points. The text and comma-text setters clear the list and refill it
 * through Add, so Sorted and Duplicates also shape what they load.
 */
#include "platform/base/Strings.h"

#include "platform/base/Exceptions.h"
#include "platform/base/Streams.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

static char Up(char c)
{
    // Only ASCII letters change; bytes of UTF-8 sequences are 0x80 or above and pass through.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

static char Low(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string UpperCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = Up(c);
    return r;
}

std::string LowerCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = Low(c);
    return r;
}

int CompareText(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Returns the difference of the upper-cased bytes, not just its sign: "abc" against "ABD"
        // gives 'C' - 'D' = -1; on a shared prefix the shorter text sorts first.
        int d = static_cast<unsigned char>(Up(a[i])) - static_cast<unsigned char>(Up(b[i]));
        if (d != 0)
            return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    // Every byte up to space, control characters included, is trimmed; the unsigned cast keeps
    // bytes at or above 0x80 from counting as blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

std::string IntToStr(int64_t v)
{
    return std::to_string(v);
}

std::string IntToHex(uint64_t v, int Digits)
{
    char buf[32];
    // Digits is a minimum width: 255 with 4 gives "00FF", 4096 with 2 gives "1000".
    std::snprintf(buf, sizeof buf, "%0*llX", Digits, static_cast<unsigned long long>(v));
    return buf;
}

bool TryStrToInt64(std::string_view s, int64_t& Value)
{
    // Blanks around the number are allowed, inner ones are not; a sign comes before any "$" or
    // "0x" prefix, and a sign or prefix with no digits after it fails.
    std::string t = Trim(s);
    if (t.empty())
        return false;
    size_t i = 0;
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') {
        neg = t[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size())
        return false;
    uint64_t acc = 0;
    for (; i < t.size(); ++i) {
        int d;
        char c = t[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Rejects a digit that would carry acc past 2^64-1 before multiplying, so the check itself
        // cannot overflow.
        if (acc > (std::numeric_limits<uint64_t>::max() - d) / base)
            return false;
        acc = acc * base + d;
    }
    if (base == 10) {
        // Decimal texts must fit int64: up to 9223372036854775807, or one more when negative so
        // the minimum parses.
        if (neg ? acc > uint64_t(std::numeric_limits<int64_t>::max()) + 1 : acc > uint64_t(std::numeric_limits<int64_t>::max()))
            return false;
        Value = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
    } else {
        Value = static_cast<int64_t>(acc);
        if (neg)
            Value = static_cast<int64_t>(0 - acc);
    }
    return true;
}

bool TryStrToInt(std::string_view s, int32_t& Value)
{
    int64_t v;
    if (!TryStrToInt64(s, v))
        return false;
    // Hexadecimal texts may name the full unsigned 32-bit range.
    if (v < std::numeric_limits<int32_t>::min() || v > int64_t(std::numeric_limits<uint32_t>::max()))
        return false;
    // Values from 2^31 to 2^32-1 pass only when the text holds "$", "x" or "X", and keep their 32
    // bits: "$FFFFFFFF" gives -1 while "4294967295" fails.
    if (v > std::numeric_limits<int32_t>::max()) {
        std::string t = Trim(s);
        if (t.find('$') == std::string::npos && t.find('x') == std::string::npos && t.find('X') == std::string::npos)
            return false;
    }
    Value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

int32_t StrToInt(std::string_view s)
{
    int32_t v;
    if (!TryStrToInt(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

int32_t StrToIntDef(std::string_view s, int32_t Default)
{
    int32_t v;
    return TryStrToInt(s, v) ? v : Default;
}

std::string StringReplaceAll(std::string s, std::string_view from, std::string_view to)
{
    // An empty pattern matches at every position, so the text is returned unchanged.
    if (from.empty())
        return s;
    size_t pos = 0;
    // Searching resumes after the inserted text, so a replacement holding the pattern is not
    // rescanned: "a" to "aa" on "aaa" gives "aaaaaa" and ends.
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

// --- TStringList -------------------------------------------------------------

void TStringList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

const std::string& TStringList::operator[](int Index) const
{
    CheckIndex(Index);
    return FItems[static_cast<size_t>(Index)];
}

void TStringList::SetString(int Index, std::string S)
{
    CheckIndex(Index);
    FItems[static_cast<size_t>(Index)] = std::move(S);
}

int TStringList::Compare(std::string_view a, std::string_view b) const
{
    if (CaseSensitive)
        return a.compare(b);
    return CompareText(a, b);
}

bool TStringList::Find(std::string_view S, int& Index) const
{
    // Binary search under Compare, valid only while FItems is in Compare order. On a match it
    // keeps going left, so Index is the first equal entry; otherwise it is the insertion point: in
    // ["a","c"], "b" gives 1.
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(FItems[static_cast<size_t>(mid)], S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    Index = lo;
    return found;
}

int TStringList::Add(std::string S)
{
    // Unsorted lists append; setting Sorted later does not reorder existing entries, only Sort
    // does.
    if (!Sorted) {
        FItems.push_back(std::move(S));
        return Count() - 1;
    }
    int index;
    if (Find(S, index) && !Duplicates)
        return index;
    // A duplicate goes before its equal entries, at the index Find gave.
    FItems.insert(FItems.begin() + index, std::move(S));
    return index;
}

void TStringList::Insert(int Index, std::string S)
{
    if (Index < 0 || Index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
    FItems.insert(FItems.begin() + Index, std::move(S));
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
}

void TStringList::Exchange(int A, int B)
{
    CheckIndex(A);
    CheckIndex(B);
    std::swap(FItems[static_cast<size_t>(A)], FItems[static_cast<size_t>(B)]);
}

int TStringList::IndexOf(std::string_view S) const
{
    if (Sorted) {
        int index;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(FItems[static_cast<size_t>(i)], S) == 0)
            return i;
    return -1;
}

std::string TStringList::Names(int Index) const
{
    const std::string& s = (*this)[Index];
    // Splits at the first '=', so "a=b=c" has name "a" and value "b=c"; without '=' both name and
    // value are empty.
    size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int Index) const
{
    const std::string& s = (*this)[Index];
    size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

int TStringList::IndexOfName(std::string_view Name) const
{
    // Linear even in a sorted list; entries without '=' never match, and names compare under
    // CaseSensitive.
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = FItems[static_cast<size_t>(i)];
        size_t p = s.find('=');
        if (p != std::string::npos && Compare(std::string_view(s).substr(0, p), Name) == 0)
            return i;
    }
    return -1;
}

std::string TStringList::Values(std::string_view Name) const
{
    int i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view Name, std::string_view Value)
{
    int i = IndexOfName(Name);
    // An empty value removes the entry, so SetValue never stores a name with an empty value.
    if (Value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    std::string entry = std::string(Name) + "=" + std::string(Value);
    // New entries go through Add, which places them in order when Sorted is set.
    if (i < 0)
        Add(std::move(entry));
    else
        FItems[static_cast<size_t>(i)] = std::move(entry);
}

std::string TStringList::Text() const
{
    std::string r;
    for (const auto& s : FItems) {
        r += s;
        // Every line, the last included, ends with sLineBreak: an empty list gives "", one empty
        // line gives "\n".
        r += sLineBreak;
    }
    return r;
}

void TStringList::SetText(std::string_view Text)
{
    Clear();
    size_t i = 0, start = 0;
    while (i < Text.size()) {
        char c = Text[i];
        // CR LF counts as one break; a break at the very end adds no empty line, while "a\n\nb"
        // gives "a", "", "b".
        if (c == '\n' || c == '\r') {
            Add(std::string(Text.substr(start, i - start)));
            if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < Text.size())
        Add(std::string(Text.substr(start)));
}

std::string TStringList::CommaText() const
{
    std::string r;
    for (size_t k = 0; k < FItems.size(); ++k) {
        const std::string& s = FItems[k];
        if (k)
            r += ',';
        // Items are quoted when empty or holding a comma, a double quote or any byte up to space;
        // inside quotes each '"' is doubled, so ab"c is written as "ab""c".
        bool quote = s.empty() || s.find_first_of(" ,\"") != std::string::npos;
        for (char c : s)
            if (static_cast<unsigned char>(c) <= ' ')
                quote = true;
        if (!quote) {
            r += s;
            continue;
        }
        r += '"';
        for (char c : s) {
            if (c == '"')
                r += '"';
            r += c;
        }
        r += '"';
    }
    return r;
}

void TStringList::SetCommaText(std::string_view Text)
{
    Clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < Text.size() && static_cast<unsigned char>(Text[i]) <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < Text.size()) {
        std::string item;
        // A quoted item ends at a lone quote, a doubled quote stands for one, and an unclosed
        // quote runs to the end of the text.
        if (Text[i] == '"') {
            ++i;
            while (i < Text.size()) {
                if (Text[i] == '"') {
                    if (i + 1 < Text.size() && Text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text[i++];
            }
        } else {
            // Unquoted items stop at a comma or any blank, so "a b" reads as two items.
            while (i < Text.size() && Text[i] != ',' && static_cast<unsigned char>(Text[i]) > ' ')
                item += Text[i++];
        }
        Add(std::move(item));
        skipBlanks();
        // Only a comma is consumed here; "a,,b" yields "a", "", "b" because the item after the
        // second comma is read as empty.
        if (i < Text.size() && Text[i] == ',') {
            ++i;
            skipBlanks();
            if (i >= Text.size())
                Add(std::string());  // a trailing comma ends with an empty item
        }
    }
}

void TStringList::LoadFromStream(TStream& Stream)
{
    // Reads from the current position to the end, not from the start; a short Read keeps only the
    // bytes actually read.
    int64_t left = Stream.GetSize() - Stream.GetPosition();
    std::string data;
    if (left > 0) {
        data.resize(static_cast<size_t>(left));
        data.resize(static_cast<size_t>(Stream.Read(data.data(), left)));
    }
    SetText(data);
}

void TStringList::SaveToStream(TStream& Stream) const
{
    std::string t = Text();
    Stream.WriteBuffer(t.data(), static_cast<int64_t>(t.size()));
}

void TStringList::LoadFromFile(const std::string& FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TStringList::SaveToFile(const std::string& FileName) const
{
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
}

void TStringList::Sort()
{
    // Stable, so entries that compare equal (differing only in case while CaseSensitive is false)
    // keep their order; Sorted stays as it was.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}
