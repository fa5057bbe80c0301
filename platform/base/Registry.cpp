/*
 * Implements TRegistry over one text file per root in the registry-export format. TRegStore parses
 * such a file into a flat list of keys, each with its values, and writes the list back in the same
 * order. TRegistry keeps only the root, the current path and the open and read-only flags, and
 * caches no store between calls. Each read loads the whole file into a fresh TRegStore through
 * LookupValue or Load. Each change goes through ModifyStore, which takes the lock file, reloads
 * the file, applies one lambda and replaces the file.
 */
#include "platform/base/Registry.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/base/AtomicFile.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"

// Empty until a test sets it; ModifyStore passes it to ReplaceFileContents on every save.
std::function<void()> TRegistry::BeforeCommitHook;

namespace {

// The system's value types, as the export format numbers them in "hex(n)".
enum : int { REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4 };

// A settings file larger than this is damaged, not read.
constexpr int64_t MaxStoreSize = 64 * 1024 * 1024;

// Indexed by the handle minus HKEY_CLASSES_ROOT, so the order must follow the HKEY constants:
// HKEY_USERS (0x80000003) is index 3.
constexpr const char* RootNames[] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// An empty Name is the key's default value, written as "@". A DWORD's Data is four bytes, lowest
// first.
struct TRegValue {
    std::string Name;
    int Type = REG_NONE;
    std::string Data; // strings without their terminating zero
};

// The root key has an empty Path. Keys are not nested; a key's parent is found only by comparing
// path prefixes.
struct TRegKey {
    std::string Path; // below the root, components joined by "\", no leading "\"
    std::vector<TRegValue> Values;
};

// Components split at "\", empty ones dropped.
std::vector<std::string> SplitKey(const std::string& Path)
{
    // Leading, trailing and doubled separators vanish: "\A\\B\" gives {"A", "B"}.
    std::vector<std::string> Parts;
    std::string Part;
    for (char c : Path) {
        if (c == '\\') {
            if (!Part.empty())
                Parts.push_back(std::move(Part));
            Part.clear();
        } else {
            Part += c;
        }
    }
    if (!Part.empty())
        Parts.push_back(std::move(Part));
    return Parts;
}

// Joins the first Count parts, or all of them when Count is SIZE_MAX: {"A","B","C"} with Count 2
// gives "A\B".
std::string JoinKey(const std::vector<std::string>& Parts, size_t Count)
{
    std::string s;
    for (size_t i = 0; i < Count && i < Parts.size(); ++i) {
        if (i > 0)
            s += '\\';
        s += Parts[i];
    }
    return s;
}

// True only for a strict descendant: "a\B" is below "A", but "AB" is not (the next character must
// be "\"), and "A" is not below itself.
bool IsBelow(const std::string& Path, const std::string& Key)
{
    return Path.size() > Key.size() && Path[Key.size()] == '\\' && SameText(Path.substr(0, Key.size()), Key);
}

// OR-ing 0x20 lower-cases an ASCII letter, so "F" and "f" both give 15; any other character gives
// -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(c | 0x20);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One store file: the keys of one root, in file order.
class TRegStore {
public:
    // FRootName opens every header in Save, and Parse accepts only headers that begin with it.
    explicit TRegStore(HKEY Root) : FRootName(RootKeyName(Root)) {}

    // Reads the file; a missing file is an empty store. A damaged line is
    // skipped. False when the file exists but cannot be read at all.
    bool Load(const std::string& FileName)
    {
        // Cleared first, so a failed load leaves an empty store and no leftovers.
        FKeys.clear();
        std::string Text;
        // A failed read counts as success only when the file is absent (an empty store). An
        // existing file that cannot be read makes Load false, so ModifyStore never overwrites it
        // with an empty store.
        if (!ReadWholeFile(FileName, Text, MaxStoreSize))
            return !FileExists(FileName);
        Parse(Text);
        return true;
    }

    std::string Save() const
    {
        // Each key gets a blank line and a header such as "[HKEY_CURRENT_USER\A\B]"; the root
        // key's header is the bare root name.
        std::string Out = "REGEDIT4\n";
        for (const auto& Key : FKeys) {
            Out += "\n[" + FRootName + (Key.Path.empty() ? "" : "\\" + Key.Path) + "]\n";
            for (const auto& V : Key.Values)
                Out += FormatValue(V) + "\n";
        }
        return Out;
    }

    // An empty path goes through RootKey, which adds the root entry when it is missing, so this
    // call never returns null for "" and can change FKeys.
    TRegKey* FindKey(const std::string& Path)
    {
        if (Path.empty())
            return &RootKey();
        for (auto& Key : FKeys)
            if (SameText(Key.Path, Path))
                return &Key;
        return nullptr;
    }

    // Creates the key and every missing key above it.
    TRegKey& CreateKey(const std::string& Path)
    {
        // Walks every prefix: for "A\B" it finds or appends "A" and then "A\B", so a parent always
        // comes before its child. An empty path returns the root key.
        const auto Parts = SplitKey(Path);
        TRegKey* Key = &RootKey();
        for (size_t n = 1; n <= Parts.size(); ++n) {
            const std::string Sub = JoinKey(Parts, n);
            Key = FindKey(Sub);
            if (!Key) {
                FKeys.push_back(TRegKey{Sub, {}});
                Key = &FKeys.back();
            }
        }
        return *Key;
    }

    bool DeleteKey(const std::string& Path)
    {
        // The root key cannot be deleted, and a missing key answers false so ModifyStore skips the
        // save.
        if (Path.empty() || !FindKey(Path))
            return false;
        // Drops the key and every key below it: deleting "A" removes "A" and "a\B" but keeps "AB".
        std::vector<TRegKey> Kept;
        for (auto& Key : FKeys)
            if (!SameText(Key.Path, Path) && !IsBelow(Key.Path, Path))
                Kept.push_back(std::move(Key));
        FKeys = std::move(Kept);
        return true;
    }

    std::vector<std::string> SubKeyNames(const std::string& Path)
    {
        std::vector<std::string> Names;
        // Keeps keys exactly one level deeper than Path. For Path "A" (Depth 1), "A\B" gives "B"
        // and "A\B\C" is skipped. Names keep their stored case and file order.
        const size_t Depth = SplitKey(Path).size();
        for (const auto& Key : FKeys) {
            if (Key.Path.empty() || !(Path.empty() || IsBelow(Key.Path, Path)))
                continue;
            const auto Parts = SplitKey(Key.Path);
            if (Parts.size() == Depth + 1)
                Names.push_back(Parts.back());
        }
        return Names;
    }

    // Compares without case and returns the first match.
    static TRegValue* FindValue(TRegKey& Key, const std::string& Name)
    {
        for (auto& V : Key.Values)
            if (SameText(V.Name, Name))
                return &V;
        return nullptr;
    }

private:
    // A missing root entry is inserted at the front, so Save writes the root's header first.
    TRegKey& RootKey()
    {
        for (auto& Key : FKeys)
            if (Key.Path.empty())
                return Key;
        FKeys.insert(FKeys.begin(), TRegKey{});
        return FKeys.front();
    }

    // Only "\" and the double quote are escaped; ParseQuoted undoes exactly these.
    static std::string Quote(const std::string& s)
    {
        std::string r = "\"";
        for (char c : s) {
            if (c == '\\' || c == '"')
                r += '\\';
            r += c;
        }
        return r + "\"";
    }

    static std::string FormatValue(const TRegValue& V)
    {
        std::string Line = V.Name.empty() ? "@" : Quote(V.Name);
        Line += '=';
        // Only REG_SZ can be written in quotes, and only without bytes below 0x20; bytes from 0x80
        // up (UTF-8) stay plain.
        bool Plain = V.Type == REG_SZ;
        for (char c : V.Data)
            if (static_cast<unsigned char>(c) < 0x20)
                Plain = false; // line breaks and controls need the hex form
        if (Plain)
            return Line + Quote(V.Data);
        // Little-endian: the bytes 01 00 00 00 give "dword:00000001". A DWORD of any other length
        // falls through to "hex(4):".
        if (V.Type == REG_DWORD && V.Data.size() == 4) {
            uint32_t d = 0;
            for (int i = 0; i < 4; ++i)
                d |= static_cast<uint32_t>(static_cast<uint8_t>(V.Data[i])) << (8 * i);
            return Line + "dword:" + LowerCase(IntToHex(d, 8));
        }
        // String types get their terminating zero back in hex form; ParseData strips it again on
        // reading.
        std::string Bytes = V.Data;
        if (V.Type == REG_SZ || V.Type == REG_EXPAND_SZ)
            Bytes += '\0';
        // Binary data is labelled "hex:"; every other type is labelled with its number in hex, so
        // REG_SZ becomes "hex(1):".
        Line += V.Type == REG_BINARY ? std::string("hex:") : "hex(" + LowerCase(IntToHex(V.Type, 1)) + "):";
        // Lines wrapped near 80 columns with a trailing "\", as exports do.
        size_t Column = Line.size();
        static const char Hex[] = "0123456789abcdef";
        // Each byte adds two digits and, unless it is the last, a comma. Once the column reaches
        // 76, the line breaks after the comma. The continuation starts with two spaces, hence
        // Column = 2.
        for (size_t i = 0; i < Bytes.size(); ++i) {
            const auto b = static_cast<uint8_t>(Bytes[i]);
            Line += Hex[b >> 4];
            Line += Hex[b & 15];
            Column += 2;
            if (i + 1 < Bytes.size()) {
                Line += ',';
                ++Column;
                if (Column >= 76) {
                    Line += "\\\n  ";
                    Column = 2;
                }
            }
        }
        return Line;
    }

    // A quoted string at s[Pos] (escapes \\ and \"); Pos moves past it.
    static bool ParseQuoted(const std::string& s, size_t& Pos, std::string& Out)
    {
        // Fails without an opening quote or without a closing one. A "\" makes the next character
        // literal, so "a\"b" in quotes gives a"b.
        if (Pos >= s.size() || s[Pos] != '"')
            return false;
        Out.clear();
        for (++Pos; Pos < s.size(); ++Pos) {
            const char c = s[Pos];
            if (c == '"') {
                ++Pos;
                return true;
            }
            if (c == '\\' && Pos + 1 < s.size())
                ++Pos;
            Out += s[Pos];
        }
        return false;
    }

    static bool ParseData(const std::string& s, TRegValue& V)
    {
        size_t Pos = 0;
        // A quoted string is REG_SZ; only blanks may follow the closing quote.
        if (!s.empty() && s[0] == '"') {
            V.Type = REG_SZ;
            return ParseQuoted(s, Pos, V.Data) && Trim(s.substr(Pos)).empty();
        }
        // One to eight hex digits, stored lowest byte first: "dword:ff" gives the bytes ff 00 00
        // 00.
        if (s.compare(0, 6, "dword:") == 0) {
            const std::string Digits = Trim(s.substr(6));
            if (Digits.empty() || Digits.size() > 8)
                return false;
            uint32_t d = 0;
            for (char c : Digits) {
                const int h = HexDigit(c);
                if (h < 0)
                    return false;
                d = d * 16 + static_cast<uint32_t>(h);
            }
            V.Type = REG_DWORD;
            V.Data.assign(4, '\0');
            for (int i = 0; i < 4; ++i)
                V.Data[i] = static_cast<char>(d >> (8 * i));
            return true;
        }
        if (s.compare(0, 3, "hex") != 0)
            return false;
        Pos = 3;
        // Plain "hex:" means binary. "hex(n):" takes n from one to eight hex digits, masked so it
        // stays a non-negative int.
        V.Type = REG_BINARY;
        if (Pos < s.size() && s[Pos] == '(') {
            const size_t Close = s.find(')', Pos);
            // Close == Pos + 1 is an empty "()"; Close > Pos + 9 means more than eight digits.
            if (Close == std::string::npos || Close == Pos + 1 || Close > Pos + 9)
                return false;
            uint32_t t = 0;
            for (size_t i = Pos + 1; i < Close; ++i) {
                const int h = HexDigit(s[i]);
                if (h < 0)
                    return false;
                t = t * 16 + static_cast<uint32_t>(h);
            }
            V.Type = static_cast<int>(t & 0x7FFFFFFF);
            Pos = Close + 1;
        }
        if (Pos >= s.size() || s[Pos] != ':')
            return false;
        ++Pos;
        V.Data.clear();
        int Hi = -1;
        // Commas, blanks, continuation backslashes and line breaks may separate bytes but not
        // split one. "hex:0a,ff" gives 0a ff, while "0 a" or an odd trailing digit rejects the
        // line.
        for (; Pos < s.size(); ++Pos) {
            const char c = s[Pos];
            if (c == ',' || c == ' ' || c == '\t' || c == '\\' || c == '\r' || c == '\n') {
                if (Hi >= 0)
                    return false; // a single digit
                continue;
            }
            const int h = HexDigit(c);
            if (h < 0)
                return false;
            if (Hi < 0) {
                Hi = h;
            } else {
                V.Data += static_cast<char>(Hi * 16 + h);
                Hi = -1;
            }
        }
        if (Hi >= 0)
            return false;
        // Removes the one terminating zero that Save appended to a string type.
        if ((V.Type == REG_SZ || V.Type == REG_EXPAND_SZ) && !V.Data.empty() && V.Data.back() == '\0')
            V.Data.pop_back();
        return true;
    }

    void Parse(const std::string& Text)
    {
        // Splits at "\n" and drops a trailing "\r". The text after the last "\n" becomes a final
        // line even when empty.
        std::vector<std::string> Lines;
        {
            std::string Line;
            for (size_t i = 0; i <= Text.size(); ++i) {
                if (i == Text.size() || Text[i] == '\n') {
                    if (!Line.empty() && Line.back() == '\r')
                        Line.pop_back();
                    Lines.push_back(std::move(Line));
                    Line.clear();
                } else {
                    Line += Text[i];
                }
            }
        }
        TRegKey* Current = nullptr;
        std::unordered_map<std::string, size_t> Seen;
        for (size_t i = 0; i < Lines.size(); ++i) {
            std::string Line = Lines[i];
            // Hex data continues on the next line after a trailing "\".
            if (Line.find("=hex") != std::string::npos)
                while (!Line.empty() && Line.back() == '\\' && i + 1 < Lines.size())
                    Line += Lines[++i];
            const std::string T = Trim(Line);
            // Blank lines and ";" comments are skipped.
            if (T.empty() || T[0] == ';')
                continue;
            if (T[0] == '[') {
                // Reset before parsing, so values under a rejected header are dropped rather than
                // added to the previous key.
                Current = nullptr;
                const size_t Close = T.rfind(']');
                if (Close == std::string::npos)
                    continue;
                // Takes the text between "[" and the last "]". Its first component must match this
                // store's root name in any case.
                const std::string Full = T.substr(1, Close - 1);
                const std::string Head = Full.substr(0, Full.find('\\'));
                if (!SameText(Head, FRootName))
                    continue; // another root, or a deletion entry "[-...]"
                // Normalises the rest: "[HKEY_CURRENT_USER\\A\B]" gives "A\B", and the bare root
                // gives "" (the root key). A repeated header reuses its key, so values merge.
                const std::string Path = JoinKey(SplitKey(Full.substr(Head.size())), SIZE_MAX);
                Current = &CreateKey(Path);
                continue;
            }
            if (!Current)
                continue;
            TRegValue V;
            size_t Pos = 0;
            // "@" names the default value (empty Name); any other name must be quoted, or the line
            // is skipped.
            if (T[0] == '@') {
                Pos = 1;
            } else if (!ParseQuoted(T, Pos, V.Name)) {
                continue;
            }
            while (Pos < T.size() && (T[Pos] == ' ' || T[Pos] == '\t'))
                ++Pos;
            if (Pos >= T.size() || T[Pos] != '=')
                continue;
            ++Pos;
            while (Pos < T.size() && (T[Pos] == ' ' || T[Pos] == '\t'))
                ++Pos;
            const std::string Data = T.substr(Pos);
            // A deletion entry neither adds nor removes a value.
            if (Data == "-") {
                continue; // a deletion entry
            }
            if (!ParseData(Data, V))
                continue;
            // A name given twice keeps its last value (indexed: files may hold many values).
            const std::string Id = UpperCase(Current->Path) + '\0' + UpperCase(V.Name);
            const auto Found = Seen.find(Id);
            if (Found != Seen.end() && Found->second < Current->Values.size()) {
                Current->Values[Found->second] = std::move(V);
            } else {
                Seen[Id] = Current->Values.size();
                Current->Values.push_back(std::move(V));
            }
        }
    }

    std::string FRootName;
    std::vector<TRegKey> FKeys;
};

// Puts Name in place of the first "%s" in Fmt and throws ERegistryException with the result.
[[noreturn]] void RaiseFmt(const char* Fmt, const std::string& Name)
{
    std::string Msg = Fmt;
    Msg.replace(Msg.find("%s"), 2, Name);
    throw ERegistryException(Msg);
}

constexpr const char* SInvalidRegType = "Invalid data type for '%s'";
constexpr const char* SRegSetDataFailed = "Failed to set data for '%s'";
constexpr const char* SRegGetDataFailed = "Failed to get data for '%s'";

// A snapshot of one value, read from the store file.
bool LookupValue(HKEY Root, const std::string& Path, const std::string& Name, TRegValue& Out)
{
    // Reads the whole file on every call. False for an unreadable file, a missing key or a missing
    // value; the value is copied out before Store is destroyed.
    TRegStore Store(Root);
    if (!Store.Load(TRegistry::StoreFileName(Root)))
        return false;
    TRegKey* Key = Store.FindKey(Path);
    if (!Key)
        return false;
    const TRegValue* V = TRegStore::FindValue(*Key, Name);
    if (!V)
        return false;
    Out = *V;
    return true;
}

// REG_NONE and any other number from "hex(n)" map to rdUnknown.
TRegDataType DataTypeOf(int Type)
{
    switch (Type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

// Runs Change on the freshly read store under the store's lock and saves it.
// Change answers false when there is nothing to save.
bool ModifyStore(HKEY Root, const std::function<bool(TRegStore&)>& Change)
{
    // Creates the folder and holds the lock through load, change and save, so concurrent writers
    // apply their changes one after another to the latest file. Exceptions thrown by Change
    // propagate to the caller.
    const std::string FileName = TRegistry::StoreFileName(Root);
    ForceDirectories(ExtractFilePath(FileName));
    TFileLock Lock(FileName + ".lock");
    TRegStore Store(Root);
    // A file that exists but cannot be read stops the change here instead of being replaced by an
    // empty store.
    if (!Store.Load(FileName))
        throw EFOpenError("Cannot open file \"" + FileName + "\".");
    if (!Change(Store))
        return false;
    ReplaceFileContents(FileName, Store.Save(), TRegistry::BeforeCommitHook);
    return true;
}

} // namespace

std::string RootKeyName(HKEY Key)
{
    // Unsigned subtraction, so a handle below HKEY_CLASSES_ROOT wraps to a large index; the
    // explicit >= check rejects it as well.
    const uint32_t Index = Key - HKEY_CLASSES_ROOT;
    return Key >= HKEY_CLASSES_ROOT && Index < std::size(RootNames) ? RootNames[Index] : std::string();
}

std::string ConfigDirectory()
{
    // A nonempty environment override replaces the default folder below the user's config home.
    const char* Override = std::getenv("DOLMARIN_CONFIG_DIR");
    if (Override && *Override)
        return IncludeTrailingPathDelimiter(Override);
    return IncludeTrailingPathDelimiter(UserConfigHome()) + "dolmarin-capture/";
}

std::string TRegistry::StoreFileName(HKEY Root)
{
    // Two roots have fixed names. The others use their lower-cased name, e.g. "hkey_users.reg",
    // and an unknown handle 0x12 gives "hkey_00000012.reg".
    if (Root == HKEY_CURRENT_USER)
        return ConfigDirectory() + "user.reg";
    if (Root == HKEY_LOCAL_MACHINE)
        return ConfigDirectory() + "machine.reg";
    std::string Name = LowerCase(RootKeyName(Root));
    if (Name.empty())
        Name = "hkey_" + LowerCase(IntToHex(Root, 8));
    return ConfigDirectory() + Name + ".reg";
}

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY Value)
{
    // Closing first keeps a path opened under the old root from being used with the new one.
    CloseKey();
    FRootKey = Value;
}

std::string TRegistry::FullPath(const std::string& Key) const
{
    // With "A" open, "B\C" gives "A\B\C", "\B" gives "B", and "" gives "A". With no key open,
    // every path is taken from the root.
    const bool Absolute = !Key.empty() && Key[0] == '\\';
    const std::string Rel = JoinKey(SplitKey(Key), SIZE_MAX);
    if (Absolute || !FKeyOpen || FCurrentPath.empty())
        return Rel;
    return Rel.empty() ? FCurrentPath : FCurrentPath + "\\" + Rel;
}

bool TRegistry::EnsureKey(const std::string& Path)
{
    // Change answers false when the key exists, so the file is rewritten only to add a key. Either
    // way the result is true, and any Exception becomes false.
    try {
        ModifyStore(FRootKey, [&](TRegStore& Store) {
            if (Store.FindKey(Path))
                return false;
            Store.CreateKey(Path);
            return true;
        });
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate)
{
    const std::string Path = FullPath(Key);
    // Unknown roots have no file name to map to, so they fail at once.
    if (RootKeyName(FRootKey).empty())
        return false;
    // Path is already absolute, so the leading "\" stops KeyExists from joining it under the
    // current key a second time. The current key changes only after this succeeds, so a failed
    // open keeps the previous key.
    if (!(CanCreate ? EnsureKey(Path) : KeyExists("\\" + Path)))
        return false;
    CloseKey();
    FCurrentPath = Path;
    FKeyOpen = true;
    // Every open starts writable; OpenKeyReadOnly sets the flag only after the open succeeds.
    FReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key)
{
    if (!OpenKey(Key, false))
        return false;
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    // With no key open, relative paths resolve from the root and value calls act on the root key.
    FCurrentPath.clear();
    FKeyOpen = false;
    FReadOnly = false;
}

bool TRegistry::CreateKey(const std::string& Key)
{
    const std::string Path = FullPath(Key);
    // Rejects the root itself (empty path) and leaves the current key unchanged.
    return !Path.empty() && !RootKeyName(FRootKey).empty() && EnsureKey(Path);
}

bool TRegistry::DeleteKey(const std::string& Key)
{
    const std::string Path = FullPath(Key);
    if (RootKeyName(FRootKey).empty())
        return false;
    try {
        // False when the key is missing, is the root, or the store cannot be written.
        return ModifyStore(FRootKey, [&](TRegStore& Store) { return Store.DeleteKey(Path); });
    } catch (const Exception&) {
        return false;
    }
}

bool TRegistry::KeyExists(const std::string& Key)
{
    if (RootKeyName(FRootKey).empty())
        return false;
    TRegStore Store(FRootKey);
    // The root path "" always exists whenever the file loads, even when the file is absent.
    return Store.Load(StoreFileName(FRootKey)) && Store.FindKey(FullPath(Key)) != nullptr;
}

bool TRegistry::ValueExists(const std::string& Name)
{
    TRegValue V;
    return LookupValue(FRootKey, FCurrentPath, Name, V);
}

bool TRegistry::GetDataInfo(const std::string& ValueName, TRegDataInfo& Value)
{
    Value = TRegDataInfo{};
    TRegValue V;
    if (!LookupValue(FRootKey, FCurrentPath, ValueName, V))
        return false;
    Value.RegData = DataTypeOf(V.Type);
    // String types count their terminating zero, so "abc" has size 4; a DWORD has size 4; binary
    // data has its own length.
    Value.DataSize = static_cast<int>(V.Data.size()) + (V.Type == REG_SZ || V.Type == REG_EXPAND_SZ ? 1 : 0);
    return true;
}

TRegDataType TRegistry::GetDataType(const std::string& ValueName)
{
    TRegDataInfo Info;
    // GetDataInfo resets Info first, so a missing value gives rdUnknown.
    GetDataInfo(ValueName, Info);
    return Info.RegData;
}

int TRegistry::GetDataSize(const std::string& ValueName)
{
    TRegDataInfo Info;
    return GetDataInfo(ValueName, Info) ? Info.DataSize : -1;
}

bool TRegistry::DeleteValue(const std::string& Name)
{
    // Read-only keys and unknown roots fail before the store is touched.
    if (FReadOnly || RootKeyName(FRootKey).empty())
        return false;
    const std::string Path = FCurrentPath;
    try {
        return ModifyStore(FRootKey, [&](TRegStore& Store) {
            TRegKey* Key = Store.FindKey(Path);
            if (!Key)
                return false;
            // Removes only the first name that matches without case. A missing key or value
            // answers false and skips the save.
            for (auto It = Key->Values.begin(); It != Key->Values.end(); ++It)
                if (SameText(It->Name, Name)) {
                    Key->Values.erase(It);
                    return true;
                }
            return false;
        });
    } catch (const Exception&) {
        return false;
    }
}

std::vector<std::string> TRegistry::GetValueNames()
{
    std::vector<std::string> Names;
    TRegStore Store(FRootKey);
    // Names keep their stored case and order; an unreadable file gives an empty list.
    if (Store.Load(StoreFileName(FRootKey)))
        if (TRegKey* Key = Store.FindKey(FCurrentPath))
            for (const auto& V : Key->Values)
                Names.push_back(V.Name);
    return Names;
}

std::vector<std::string> TRegistry::GetKeyNames()
{
    TRegStore Store(FRootKey);
    if (!Store.Load(StoreFileName(FRootKey)))
        return {};
    return Store.SubKeyNames(FCurrentPath);
}

std::string TRegistry::ReadString(const std::string& Name)
{
    TRegValue V;
    if (!LookupValue(FRootKey, FCurrentPath, Name, V))
        return {};
    // A missing value reads as "", but a value of another type raises.
    if (V.Type != REG_SZ && V.Type != REG_EXPAND_SZ)
        RaiseFmt(SInvalidRegType, Name);
    // The system's string reads end at the first zero.
    const size_t Zero = V.Data.find('\0');
    return Zero == std::string::npos ? V.Data : V.Data.substr(0, Zero);
}

int32_t TRegistry::ReadInteger(const std::string& Name)
{
    TRegValue V;
    if (!LookupValue(FRootKey, FCurrentPath, Name, V))
        RaiseFmt(SRegGetDataFailed, Name);
    if (V.Type != REG_DWORD || V.Data.size() != 4)
        RaiseFmt(SInvalidRegType, Name);
    uint32_t d = 0;
    // Little-endian, as WriteInteger stores it: the bytes ff ff ff ff give -1.
    for (int i = 0; i < 4; ++i)
        d |= static_cast<uint32_t>(static_cast<uint8_t>(V.Data[i])) << (8 * i);
    return static_cast<int32_t>(d);
}

std::string TRegistry::ReadBinaryData(const std::string& Name)
{
    TRegValue V;
    if (!LookupValue(FRootKey, FCurrentPath, Name, V))
        RaiseFmt(SRegGetDataFailed, Name);
    // Accepts binary data and unknown types such as REG_NONE; rejects strings and DWORDs.
    if (DataTypeOf(V.Type) != rdBinary && DataTypeOf(V.Type) != rdUnknown)
        RaiseFmt(SInvalidRegType, Name);
    return V.Data;
}

int TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int BufSize)
{
    const std::string Data = ReadBinaryData(Name);
    // A buffer that is too small raises before anything is copied.
    if (BufSize < 0 || Data.size() > static_cast<size_t>(BufSize))
        RaiseFmt(SInvalidRegType, Name);
    // Empty data skips memcpy, so a zero-size buffer is never passed to it.
    if (!Data.empty())
        std::memcpy(Buffer, Data.data(), Data.size());
    return static_cast<int>(Data.size());
}

void TRegistry::WriteValue(const std::string& Name, int Type, const std::string& Data)
{
    // With no key open, FCurrentPath is empty and the value goes to the root key.
    if (FReadOnly || RootKeyName(FRootKey).empty())
        RaiseFmt(SRegSetDataFailed, Name);
    const std::string Path = FCurrentPath;
    // A snapshot taken before the lambda runs. If the key was open but another process deleted it,
    // the write raises instead of re-creating the key.
    const bool KeyOpen = FKeyOpen;
    try {
        ModifyStore(FRootKey, [&](TRegStore& Store) {
            TRegKey* Key = Store.FindKey(Path);
            if (!Key) {
                // The open key was deleted meanwhile.
                if (KeyOpen)
                    RaiseFmt(SRegSetDataFailed, Name);
                Key = &Store.CreateKey(Path);
            }
            // An existing value takes the new type and data and keeps its place in the file; a new
            // value is appended.
            if (TRegValue* Old = TRegStore::FindValue(*Key, Name)) {
                Old->Type = Type;
                Old->Data = Data;
            } else {
                Key->Values.push_back(TRegValue{Name, Type, Data});
            }
            return true;
        });
    } catch (const ERegistryException&) {
        throw;
    } catch (const Exception&) {
        RaiseFmt(SRegSetDataFailed, Name);
    }
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value)
{
    WriteValue(Name, REG_SZ, Value);
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value)
{
    WriteValue(Name, REG_EXPAND_SZ, Value);
}

void TRegistry::WriteInteger(const std::string& Name, int32_t Value)
{
    // Cast to unsigned before shifting: 258 gives 02 01 00 00, and -1 gives ff ff ff ff.
    std::string Data(4, '\0');
    for (int i = 0; i < 4; ++i)
        Data[i] = static_cast<char>(static_cast<uint32_t>(Value) >> (8 * i));
    WriteValue(Name, REG_DWORD, Data);
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize)
{
    // Checked before BufSize becomes a size_t, where a negative value would wrap to a huge length.
    if (BufSize < 0)
        RaiseFmt(SRegSetDataFailed, Name);
    WriteValue(Name, REG_BINARY, std::string(static_cast<const char*>(Buffer), static_cast<size_t>(BufSize)));
}
