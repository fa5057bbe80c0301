// The framework's registry object with INI-file methods: FileName names a key
// below the root (created when missing, unless read-only); a
// section is a subkey of it and an ident a value. Values are kept as strings
// (integers in decimal, Booleans as "0" and "1"), as the framework stores them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Registry.h"

class TStringList;

class TRegIniFile {
public:
    explicit TRegIniFile(std::string FileName, HKEY Root = HKEY_CURRENT_USER, bool ReadOnly = false);
    virtual ~TRegIniFile() = default;

    const std::string& FileName() const { return FFileName; }
    HKEY RootKey() const { return FRootKey; }
    // Read access: keys are opened without creating them, writes fail.
    bool ReadOnly() const { return FReadOnly; }

    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
    int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default);
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    // Raise ERegistryException when the store cannot be written.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    // The value names of a section, and the subkeys (sections) of the key.
    void ReadSection(const std::string& Section, TStringList& Strings);
    void ReadSections(TStringList& Strings);
    void EraseSection(const std::string& Section);
    void DeleteKey(const std::string& Section, const std::string& Ident);

private:
    std::string SectionPath(const std::string& Section) const;
    bool OpenSection(TRegistry& Reg, const std::string& Section, bool CanCreate) const;

    std::string FFileName;
    HKEY FRootKey = HKEY_CURRENT_USER;
    bool FReadOnly = false;
};
