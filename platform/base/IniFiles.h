// The framework's INI file: [Section] headers and Key=Value lines, names
// compared without regard to case, values read with one pair of enclosing
// quotes (single or double) stripped. The file is read when the object is made;
// every change is saved at once through a temporary file renamed over the old
// one, so a failed save never destroys it. Comments and other lines are kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStringList;

class TIniFile {
public:
    explicit TIniFile(std::string FileName);
    virtual ~TIniFile() = default;

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
    // Decimal, "$" or "0x" hexadecimal; Default when absent or not a number.
    int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default);
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);

    // Raise EFCreateError or EWriteError when the file cannot be saved.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

    // The key names of Section, in file order.
    void ReadSection(const std::string& Section, TStringList& Strings);
    void ReadSections(TStringList& Strings);
    // "Key=Value" entries of Section, values as stored (quotes kept).
    void ReadSectionValues(const std::string& Section, TStringList& Strings);
    bool SectionExists(const std::string& Section);
    bool ValueExists(const std::string& Section, const std::string& Ident);
    void DeleteKey(const std::string& Section, const std::string& Ident);
    void EraseSection(const std::string& Section);
    // Changes are saved as they are made; kept for the framework's protocol.
    void UpdateFile() {}

private:
    struct TLine {
        std::string Key; // empty for a comment or other line kept as it stands
        std::string Value;
        std::string Raw;
    };
    struct TSection {
        std::string Name;
        std::vector<TLine> Lines;
    };

    void Load();
    void Save();
    TSection* FindSection(const std::string& Name);
    TLine* FindKey(TSection& Section, const std::string& Ident);

    std::string FFileName;
    std::vector<TSection> FSections; // the first holds the lines before any header
};
