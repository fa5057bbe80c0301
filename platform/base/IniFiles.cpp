/*
 * Keeps an INI file in memory as a list of sections, each a list of lines that are either
 * Key=Value pairs or raw text kept as it stands. The constructor's Load parses the whole file.
 * Every write changes the list, then Save rebuilds the full text and replaces the file, reloading
 * when that throws. Lookups go through FindSection and FindKey, which compare without regard to
 * case and return the first match, so with duplicate keys or sections the first one is read and
 * changed.
 */
#include "platform/base/IniFiles.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/Strings.h"

namespace {

// An INI file this large is not a settings file; it reads as empty.
constexpr int64_t MaxIniSize = 64 * 1024 * 1024;

} // namespace

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName))
{
    Load();
}

void TIniFile::Load()
{
    // The unnamed first section collects the lines before any header; no name lookup finds it, and
    // it is written without a header.
    FSections.assign(1, TSection{});
    std::string Text;
    // A file that is missing, unreadable or larger than MaxIniSize leaves only that empty section.
    if (!ReadWholeFile(FFileName, Text, MaxIniSize))
        return;
    size_t Pos = 0;
    while (Pos < Text.size()) {
        size_t End = Text.find('\n', Pos);
        if (End == std::string::npos)
            End = Text.size();
        std::string Raw = Text.substr(Pos, End - Pos);
        // When no newline was found, End is the text's size, so Pos passes it and ends the loop; a
        // final "\n" adds no empty line.
        Pos = End + 1;
        // Dropping a trailing carriage return lets files with CRLF endings parse the same way.
        if (!Raw.empty() && Raw.back() == '\r')
            Raw.pop_back();
        const std::string T = Trim(Raw);
        if (!T.empty() && T[0] == '[') {
            // The name is the trimmed text between "[" and the first "]", and anything after "]"
            // is dropped: "[ Main ] x" starts section "Main". A "[" line with no "]" falls through
            // as an ordinary line.
            const size_t Close = T.find(']');
            if (Close != std::string::npos) {
                FSections.push_back(TSection{Trim(T.substr(1, Close - 1)), {}});
                continue;
            }
        }
        TLine Line;
        Line.Raw = Raw;
        const size_t Eq = T.find('=');
        // A key line is not a ";" or "#" comment and has a non-empty key before its first "=": "a
        // = b" gives key "a" and value "b", while "=x" stays a raw line. Raw is kept in every
        // case, with its original spacing.
        if (!T.empty() && T[0] != ';' && T[0] != '#' && Eq != std::string::npos && Eq > 0) {
            Line.Key = Trim(T.substr(0, Eq));
            Line.Value = Trim(T.substr(Eq + 1));
        }
        FSections.back().Lines.push_back(std::move(Line));
    }
}

void TIniFile::Save()
{
    std::string Out;
    for (size_t i = 0; i < FSections.size(); ++i) {
        const TSection& S = FSections[i];
        // Key lines are rewritten as Key=Value without their original spacing; every line ends in
        // "\n", so a CRLF file is saved with LF endings.
        if (i > 0)
            Out += "[" + S.Name + "]\n";
        for (const TLine& L : S.Lines)
            Out += (L.Key.empty() ? L.Raw : L.Key + "=" + L.Value) + "\n";
    }
    try {
        ReplaceFileContents(FFileName, Out);
    } catch (...) {
        Load(); // keep the object in step with the file that stayed
        throw;
    }
}

TIniFile::TSection* TIniFile::FindSection(const std::string& Name)
{
    // Starts at 1, so the headerless lines are out of reach of every name lookup.
    for (size_t i = 1; i < FSections.size(); ++i)
        if (SameText(FSections[i].Name, Name))
            return &FSections[i];
    return nullptr;
}

TIniFile::TLine* TIniFile::FindKey(TSection& Section, const std::string& Ident)
{
    for (TLine& L : Section.Lines)
        if (!L.Key.empty() && SameText(L.Key, Ident))
            return &L;
    return nullptr;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default)
{
    TSection* S = FindSection(Section);
    TLine* L = S ? FindKey(*S, Ident) : nullptr;
    if (!L)
        return Default;
    const std::string& V = L->Value;
    // One pair of matching quotes is stripped: 'abc' and "abc" both give abc, while 'abc" and a
    // lone quote come back unchanged.
    if (V.size() >= 2 && (V[0] == '\'' || V[0] == '"') && V.back() == V[0])
        return V.substr(1, V.size() - 2);
    return V;
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default)
{
    // Reading with an empty default lets a missing key and a non-number both reach Default through
    // StrToIntDef.
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default)
{
    // Any nonzero integer reads as true; text such as "true" is not a number and gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    TSection* S = FindSection(Section);
    if (!S) {
        // A missing section is appended at the end of the file, and a missing key at the end of
        // its section, after any comment lines there.
        FSections.push_back(TSection{Section, {}});
        S = &FSections.back();
    }
    if (TLine* L = FindKey(*S, Ident))
        L->Value = Value;
    else
        S->Lines.push_back(TLine{Ident, Value, {}});
    // Save runs after the change is made in memory; when Save throws, its Load discards the change
    // again.
    Save();
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::ReadSection(const std::string& Section, TStringList& Strings)
{
    Strings.Clear();
    if (TSection* S = FindSection(Section))
        for (const TLine& L : S->Lines)
            if (!L.Key.empty())
                Strings.Add(L.Key);
}

void TIniFile::ReadSections(TStringList& Strings)
{
    Strings.Clear();
    for (size_t i = 1; i < FSections.size(); ++i)
        Strings.Add(FSections[i].Name);
}

void TIniFile::ReadSectionValues(const std::string& Section, TStringList& Strings)
{
    Strings.Clear();
    if (TSection* S = FindSection(Section))
        for (const TLine& L : S->Lines)
            if (!L.Key.empty())
                Strings.Add(L.Key + "=" + L.Value);
}

bool TIniFile::SectionExists(const std::string& Section)
{
    return FindSection(Section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident)
{
    TSection* S = FindSection(Section);
    return S && FindKey(*S, Ident);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    TSection* S = FindSection(Section);
    if (!S)
        return;
    for (auto It = S->Lines.begin(); It != S->Lines.end(); ++It)
        if (!It->Key.empty() && SameText(It->Key, Ident)) {
            // Only the first matching key is removed, and the loop returns at once because erase
            // has invalidated It; nothing is saved when no key matched.
            S->Lines.erase(It);
            Save();
            return;
        }
}

void TIniFile::EraseSection(const std::string& Section)
{
    bool Found = false;
    // Walks down from the last section to index 1, so each erase shifts only sections already
    // visited; every section with that name is removed, and the headerless one never is.
    for (size_t i = FSections.size(); i-- > 1;)
        if (SameText(FSections[i].Name, Section)) {
            FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(i));
            Found = true;
        }
    if (Found)
        Save();
}
