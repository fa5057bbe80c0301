/*
 * Gives the INI-file interface over registry keys: FileName names a key under the chosen root,
 * each section is a subkey and each entry a value. Every call opens its own TRegistry through
 * OpenSection, which creates keys only when the object is writable and the call writes. Values are
 * written as strings, and integer values are read back as decimal text, so the typed reads parse
 * text.
 */
#include "platform/base/RegIniFile.h"

#include "platform/base/Strings.h"

TRegIniFile::TRegIniFile(std::string FileName, HKEY Root, bool ReadOnly)
    : FFileName(std::move(FileName)), FRootKey(Root), FReadOnly(ReadOnly)
{
    // Only the chosen root's key is made: reading never leaves an empty key
    // behind, and another root never gets one under the current user.
    if (!FReadOnly) {
        TRegistry reg;
        reg.SetRootKey(FRootKey);
        reg.OpenKey("\\" + FFileName, true);
    }
}

std::string TRegIniFile::SectionPath(const std::string& Section) const
{
    // FileName "Soft\\App" with Section "Main" gives "\\Soft\\App\\Main"; an empty Section names
    // the file's own key.
    std::string path = "\\" + FFileName;
    if (!Section.empty())
        path += "\\" + Section;
    return path;
}

bool TRegIniFile::OpenSection(TRegistry& Reg, const std::string& Section, bool CanCreate) const
{
    Reg.SetRootKey(FRootKey);
    // A read-only object, or a call that only reads, goes through OpenKeyReadOnly instead of the
    // creating OpenKey.
    if (CanCreate && !FReadOnly)
        return Reg.OpenKey(SectionPath(Section), true);
    return Reg.OpenKeyReadOnly(SectionPath(Section));
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default)
{
    TRegistry reg;
    if (!OpenSection(reg, Section, false) || !reg.ValueExists(Ident))
        return Default;
    try {
        // Integer-typed values come back as decimal text, so ReadInteger and ReadBool work
        // whatever type the value was stored with; a registry error while reading gives Default.
        if (reg.GetDataType(Ident) == rdInteger)
            return IntToStr(reg.ReadInteger(Ident));
        return reg.ReadString(Ident);
    } catch (const ERegistryException&) {
        return Default;
    }
}

int32_t TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default)
{
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

bool TRegIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    TRegistry reg;
    if (!OpenSection(reg, Section, true))
        throw ERegistryException("Failed to set data for '" + Ident + "'");
    reg.WriteString(Ident, Value);
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value)
{
    // The number is stored as a string value, not as a registry integer.
    WriteString(Section, Ident, IntToStr(Value));
}

void TRegIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

void TRegIniFile::ReadSection(const std::string& Section, TStringList& Strings)
{
    Strings.Clear();
    TRegistry reg;
    if (OpenSection(reg, Section, false))
        for (const std::string& name : reg.GetValueNames())
            Strings.Add(name);
}

void TRegIniFile::ReadSections(TStringList& Strings)
{
    Strings.Clear();
    TRegistry reg;
    // Sections are the subkeys of the file's own key; ReadSection lists value names instead.
    if (OpenSection(reg, "", false))
        for (const std::string& name : reg.GetKeyNames())
            Strings.Add(name);
}

void TRegIniFile::EraseSection(const std::string& Section)
{
    TRegistry reg;
    reg.SetRootKey(FRootKey);
    // An empty Section deletes the file's own key; a read-only object deletes nothing.
    if (!FReadOnly)
        reg.DeleteKey(SectionPath(Section));
}

void TRegIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    TRegistry reg;
    if (!FReadOnly && OpenSection(reg, Section, false))
        reg.DeleteValue(Ident);
}
