// Text helpers and the framework's string list. Text is UTF-8 in std::string;
// case-insensitive comparisons fold ASCII letters only, as the framework's
// AnsiString routines do for the texts this system handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStream;

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);
std::string IntToStr(int64_t v);
// Upper-case hexadecimal with at least Digits digits.
std::string IntToHex(uint64_t v, int Digits);
// Decimal (optionally signed) or "$"/"0x" hexadecimal; raises EConvertError
// "'<s>' is not a valid integer value" otherwise.
int32_t StrToInt(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t Default);
bool TryStrToInt(std::string_view s, int32_t& Value);
bool TryStrToInt64(std::string_view s, int64_t& Value);
std::string StringReplaceAll(std::string s, std::string_view from, std::string_view to);

// The line break of text this system writes.
inline constexpr const char* sLineBreak = "\n";

class TStringList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& operator[](int Index) const;
    const std::string& Strings(int Index) const { return (*this)[Index]; }
    void SetString(int Index, std::string S);

    // With Sorted set, Add inserts in order and, with Duplicates false, keeps
    // the existing entry and returns its index.
    int Add(std::string S);
    void Insert(int Index, std::string S);
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    void Exchange(int A, int B);
    int IndexOf(std::string_view S) const;

    // "Name=Value" entries.
    std::string Names(int Index) const;
    std::string ValueFromIndex(int Index) const;
    std::string Values(std::string_view Name) const;
    void SetValue(std::string_view Name, std::string_view Value);
    int IndexOfName(std::string_view Name) const;

    // Lines joined by line breaks (each line closed by one); setting splits on
    // CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view Text);
    std::string CommaText() const;
    void SetCommaText(std::string_view Text);

    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;

    void Sort();
    bool Sorted = false;
    bool Duplicates = true;
    bool CaseSensitive = false;

    std::vector<std::string>::const_iterator begin() const { return FItems.begin(); }
    std::vector<std::string>::const_iterator end() const { return FItems.end(); }

private:
    int Compare(std::string_view a, std::string_view b) const;
    bool Find(std::string_view S, int& Index) const;
    void CheckIndex(int Index) const;
    std::vector<std::string> FItems;
};
