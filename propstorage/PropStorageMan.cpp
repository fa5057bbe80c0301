/*
 * Moves a storage component's property stream between memory and its store. WriteProperties has
 * the component write its stream, turns it into form text when WriteAsText is set, and passes text
 * or bytes to an override; ReadPropertiesStream accepts either form back. The registry manager
 * keeps one value per section under UsedPath, the INI manager keeps the section as numbered Line
 * keys holding text or hex. A process-wide default manager serves storages that have none of their
 * own.
 */
#include "propstorage/PropStorageMan.h"

#include <QCoreApplication>

#include <memory>

#include "platform/base/ComponentStream.h"
#include "platform/base/Files.h"
#include "platform/base/IniFiles.h"
#include "platform/base/Strings.h"
#include "platform/base/Streams.h"
#include "platform/gui/TypInfo.h"
#include "propstorage/PropStorage.h"

namespace {

// Hexadecimal digits per INI line of a raw stream.
constexpr size_t HexPieceLength = 80;

// Function-local, so it exists before first use; the unique_ptr frees the last default at exit.
std::unique_ptr<TPropStorageManager>& DefaultManager()
{
    static std::unique_ptr<TPropStorageManager> Manager;
    return Manager;
}

// Key shows as "HKEY_CURRENT_USER" and so on in form text and stored streams.
const bool RegistryKeyIdentsRegistered = [] {
    // Runs during static initialisation, before any stream can be read or written.
    RegisterIntegerConsts("HKEY", IdentToRegistryKey, RegistryKeyToIdent);
    return true;
}();

std::string ReadRest(TStream& Stream)
{
    // Reads from the current position to the end; a position past the end gives an empty string.
    const int64_t Left = Stream.Size() - Stream.Position();
    std::string Data(static_cast<size_t>(Left > 0 ? Left : 0), '\0');
    Stream.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    return Data;
}

std::string LineKey(int Index)
{
    return "Line" + std::to_string(Index);
}

// Deletes Line<n>, Line<n+1>, ... as long as they exist.
void DeleteStaleLines(TIniFile& Ini, const std::string& Section, int From)
{
    // A section that held Line0 to Line4 and now gets three lines loses Line3 and Line4; the loop
    // stops at the first missing key.
    for (int i = From; Ini.ValueExists(Section, LineKey(i)); ++i)
        Ini.DeleteKey(Section, LineKey(i));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The application's title, else the executable's name without extension.
std::string ApplicationTitle()
{
    std::string Title = QCoreApplication::applicationName().toStdString();
    if (!Title.empty())
        return Title;
    const std::string Exe = ExecutablePath();
    if (Exe.empty())
        return {};
    return ChangeFileExt(ExtractFileName(Exe), "");
}

} // namespace

// ---------------------------------------------------------------- base manager

TPropStorageManager::TPropStorageManager(QObject* AOwner) : TComponent(AOwner) {}

void TPropStorageManager::ReadProperties(TPropStorage&) {}

void TPropStorageManager::ReadPropertiesStream(TStream& Stream, TPropStorage& PropStorage)
{
    // Text is converted into a binary memory stream and rewound, so ReadPropValues always gets the
    // binary form.
    switch (TestStreamFormat(Stream)) {
    case sofBinary:
        PropStorage.ReadPropValues(Stream);
        break;
    case sofText: {
        TMemoryStream Binary;
        ObjectTextToBinary(Stream, Binary);
        Binary.SetPosition(0);
        PropStorage.ReadPropValues(Binary);
        break;
    }
    default:
        throw EReadError(SInvalidStreamFormat);
    }
}

void TPropStorageManager::WriteProperties(TPropStorage& PropStorage)
{
    TMemoryStream Stream;
    PropStorage.WritePropValues(Stream);
    // Rewound because WritePropValues leaves the position at the end.
    Stream.SetPosition(0);
    if (FWriteAsText) {
        TStringStream Text;
        ObjectBinaryToText(Stream, Text);
        WritePropertiesText(PropStorage, Text.DataString());
    } else {
        WritePropertiesStream(PropStorage, Stream);
    }
}

void TPropStorageManager::WritePropertiesStream(TPropStorage&, TStream&) {}

void TPropStorageManager::WritePropertiesText(TPropStorage&, const std::string&) {}

// ---------------------------------------------------------------- registry manager

TRegPropStorageMan::TRegPropStorageMan(QObject* AOwner) : TPropStorageManager(AOwner) {}

std::string TRegPropStorageMan::UsedPath() const
{
    return FPath.empty() ? "Software\\" + ApplicationTitle() : FPath;
}

void TRegPropStorageMan::ReadProperties(TPropStorage& PropStorage)
{
    TRegistry Reg;
    Reg.SetRootKey(FKey);
    const std::string Section = PropStorage.Section();
    // Opens without creating; a missing key or value leaves the properties untouched.
    if (!Reg.OpenKey(UsedPath(), false) || !Reg.ValueExists(Section))
        return;
    // A binary value is the raw stream; anything else must read as a string.
    const std::string Data =
        Reg.GetDataType(Section) == rdBinary ? Reg.ReadBinaryData(Section) : Reg.ReadString(Section);
    TStringStream Stream(Data);
    ReadPropertiesStream(Stream, PropStorage);
}

void TRegPropStorageMan::WritePropertiesStream(TPropStorage& PropStorage, TStream& Stream)
{
    TRegistry Reg;
    Reg.SetRootKey(FKey);
    // Creates the key path when it does not exist.
    Reg.OpenKey(UsedPath(), true);
    const std::string Data = ReadRest(Stream);
    Reg.WriteBinaryData(PropStorage.Section(), Data.data(), static_cast<int>(Data.size()));
}

void TRegPropStorageMan::WritePropertiesText(TPropStorage& PropStorage, const std::string& Text)
{
    TRegistry Reg;
    Reg.SetRootKey(FKey);
    Reg.OpenKey(UsedPath(), true);
    Reg.WriteString(PropStorage.Section(), Text);
}

// ---------------------------------------------------------------- INI manager

TIniPropStorageMan::TIniPropStorageMan(QObject* AOwner) : TPropStorageManager(AOwner) {}

void TIniPropStorageMan::ReadProperties(TPropStorage& PropStorage)
{
    TIniFile Ini(FIniFileName);
    const std::string Section = PropStorage.Section();
    if (!Ini.SectionExists(Section))
        return;
    TStringList Pairs;
    // Only the number of values is used; lines are then read by key from Line0 up to that count
    // minus one, a missing key reading as empty.
    Ini.ReadSectionValues(Section, Pairs);
    std::vector<std::string> Entries;
    for (int i = 0; i < Pairs.Count(); ++i)
        Entries.push_back(Ini.ReadString(Section, LineKey(i), ""));

    std::string Data;
    TStringStream First(Entries.empty() ? std::string() : Entries.front());
    // The first line decides: text lines are joined with CRLF, otherwise all lines form one hex
    // string.
    if (TestStreamFormat(First) == sofText) {
        for (size_t i = 0; i < Entries.size(); ++i)
            Data += (i > 0 ? "\r\n" : "") + Entries[i];
    } else {
        std::string Hex;
        for (const auto& Entry : Entries)
            Hex += Entry;
        // Each digit pair becomes a byte, "4A" giving 74; decoding stops at the first bad pair,
        // and an odd last digit is dropped.
        for (size_t i = 0; i + 1 < Hex.size(); i += 2) {
            const int Hi = HexValue(Hex[i]);
            const int Lo = HexValue(Hex[i + 1]);
            if (Hi < 0 || Lo < 0)
                break;
            Data += static_cast<char>(Hi * 16 + Lo);
        }
    }
    TStringStream Stream(Data);
    ReadPropertiesStream(Stream, PropStorage);
}

void TIniPropStorageMan::WritePropertiesStream(TPropStorage& PropStorage, TStream& Stream)
{
    static const char Digits[] = "0123456789ABCDEF";
    const std::string Data = ReadRest(Stream);
    std::string Hex;
    Hex.reserve(Data.size() * 2);
    for (char c : Data) {
        Hex += Digits[static_cast<uint8_t>(c) >> 4];
        Hex += Digits[static_cast<uint8_t>(c) & 15];
    }
    TIniFile Ini(FIniFileName);
    const std::string Section = PropStorage.Section();
    int Count = 0;
    // 80 digits, 40 bytes, per line: 100 bytes give 200 digits, stored as Line0 and Line1 of 80
    // and Line2 of 40, each in single quotes.
    for (size_t Pos = 0; Pos < Hex.size(); Pos += HexPieceLength)
        Ini.WriteString(Section, LineKey(Count++), "'" + Hex.substr(Pos, HexPieceLength) + "'");
    DeleteStaleLines(Ini, Section, Count);
}

void TIniPropStorageMan::WritePropertiesText(TPropStorage& PropStorage, const std::string& Text)
{
    TStringList Lines;
    Lines.SetText(Text);
    TIniFile Ini(FIniFileName);
    const std::string Section = PropStorage.Section();
    // One key per text line, each wrapped in single quotes.
    for (int i = 0; i < Lines.Count(); ++i)
        Ini.WriteString(Section, LineKey(i), "'" + Lines[i] + "'");
    DeleteStaleLines(Ini, Section, Lines.Count());
}

// ---------------------------------------------------------------- default manager

TPropStorageManager* DefaultPropStorageManager()
{
    return DefaultManager().get();
}

TPropStorageManager* SetDefaultPropStorageManager(TPropStorageManager* Manager)
{
    // Released before reset so the old manager is not freed; ownership passes to the caller.
    TPropStorageManager* Previous = DefaultManager().release();
    DefaultManager().reset(Manager);
    return Previous;
}

// ---------------------------------------------------------------- root names

bool RegistryKeyToIdent(int64_t Key, std::string& Ident)
{
    // Only handles inside this range have names.
    if (Key < HKEY_CLASSES_ROOT || Key > HKEY_DYN_DATA)
        return false;
    Ident = RootKeyName(static_cast<HKEY>(Key));
    return true;
}

bool IdentToRegistryKey(std::string_view Ident, int64_t& Key)
{
    // Case-insensitive match against each root's name.
    for (HKEY Root = HKEY_CLASSES_ROOT; Root <= HKEY_DYN_DATA; ++Root)
        if (SameText(Ident, RootKeyName(Root))) {
            Key = Root;
            return true;
        }
    return false;
}

void GetRegistryKeyValues(const std::function<void(const std::string&)>& Proc)
{
    for (HKEY Root = HKEY_CLASSES_ROOT; Root <= HKEY_DYN_DATA; ++Root)
        Proc(RootKeyName(Root));
}
