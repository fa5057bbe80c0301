// The framework's registry object over our own key/value store: one text file
// per root in the registry-export format ("REGEDIT4") under
// $DOLMARIN_CONFIG_DIR, else $XDG_CONFIG_HOME/dolmarin-capture, else
// ~/.config/dolmarin-capture: user.reg for HKEY_CURRENT_USER, machine.reg for
// HKEY_LOCAL_MACHINE (the other roots get a file named after them).
//
// Every change re-reads the file under an flock on "<file>.lock", applies the
// one change and renames a complete temporary file over the old one, so a crash
// never leaves a half-written file and two processes never lose each other's
// values. Key and value names compare without regard to case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"

DC_EXCEPTION_KIND(ERegistryException, Exception)

using HKEY = uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

// The root's name ("HKEY_CURRENT_USER"), or empty for an unknown handle.
std::string RootKeyName(HKEY Key);

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

// The folder the registry files and the program's other settings live in.
std::string ConfigDirectory();

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return FRootKey; }
    // Changing the root closes the current key.
    void SetRootKey(HKEY Value);
    // The current key's path below the root, without a leading "\".
    const std::string& CurrentPath() const { return FCurrentPath; }

    // A leading "\" starts from the root, otherwise Key is relative to the
    // current key. Missing keys are created when CanCreate is set.
    bool OpenKey(const std::string& Key, bool CanCreate);
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    bool CreateKey(const std::string& Key);
    // Deletes the key with its values and subkeys.
    bool DeleteKey(const std::string& Key);
    bool KeyExists(const std::string& Key);

    bool ValueExists(const std::string& Name);
    TRegDataType GetDataType(const std::string& ValueName);
    // The value's size in bytes (strings as UTF-8 with a terminating zero);
    // -1 when the value does not exist.
    int GetDataSize(const std::string& ValueName);
    bool GetDataInfo(const std::string& ValueName, TRegDataInfo& Value);
    bool DeleteValue(const std::string& Name);
    std::vector<std::string> GetValueNames();
    std::vector<std::string> GetKeyNames();

    // Reads raise ERegistryException "Invalid data type for '<name>'" when the
    // value has another type. A missing string reads as ""; a missing integer
    // or binary value raises "Failed to get data for '<name>'".
    std::string ReadString(const std::string& Name);
    int32_t ReadInteger(const std::string& Name);
    bool ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }
    // Copies up to BufSize bytes and returns the value's size; raises when the
    // buffer is too small or the type is not binary.
    int ReadBinaryData(const std::string& Name, void* Buffer, int BufSize);
    std::string ReadBinaryData(const std::string& Name);

    // Writes raise ERegistryException "Failed to set data for '<name>'" when
    // no key is open or the store cannot be written.
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteExpandString(const std::string& Name, const std::string& Value);
    void WriteInteger(const std::string& Name, int32_t Value);
    void WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
    void WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize);

    // The file that holds Root's keys.
    static std::string StoreFileName(HKEY Root);

    // Test hook: called after the temporary file is complete and before it is
    // renamed over the store.
    static std::function<void()> BeforeCommitHook;

private:
    // Key made absolute: a leading "\" from the root, else below the current key.
    std::string FullPath(const std::string& Key) const;
    // Creates the key below the root when it is missing; false when the store
    // cannot be written.
    bool EnsureKey(const std::string& Path);
    void WriteValue(const std::string& Name, int Type, const std::string& Data);

    HKEY FRootKey = HKEY_CURRENT_USER;
    std::string FCurrentPath;
    bool FKeyOpen = false;
    bool FReadOnly = false;
};
