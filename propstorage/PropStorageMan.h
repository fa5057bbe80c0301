// Storage managers: where and in which form a property storage component keeps
// its stored properties. The base class makes the component stream in memory
// and hands it on as form text or raw bytes, and accepts both when reading;
// the registry manager keeps it in one registry value, the INI manager in one
// section of an INI file.
#pragma once

#include <functional>
#include <string>

#include "platform/base/Registry.h"
#include "platform/gui/Component.h"

class TStream;
class TPropStorage;

// The storage manager's own error text (with its full stop, unlike the filer's).
inline constexpr const char* SInvalidStreamFormat = "Invalid stream format.";

class TPropStorageManager : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool WriteAsText READ WriteAsText WRITE SetWriteAsText)

public:
    explicit TPropStorageManager(QObject* AOwner = nullptr);

    bool WriteAsText() const { return FWriteAsText; }
    void SetWriteAsText(bool Value) { FWriteAsText = Value; }

    // Reads the stored value and applies it to PropStorage's owner; a missing
    // value loads nothing.
    virtual void ReadProperties(TPropStorage& PropStorage);
    // Stream holds raw bytes or form text from its position; unknown content
    // raises "Invalid stream format.".
    virtual void ReadPropertiesStream(TStream& Stream, TPropStorage& PropStorage);
    // Makes the component stream of PropStorage and stores it as text or raw.
    virtual void WriteProperties(TPropStorage& PropStorage);
    virtual void WritePropertiesStream(TPropStorage& PropStorage, TStream& Stream);
    virtual void WritePropertiesText(TPropStorage& PropStorage, const std::string& Text);

private:
    bool FWriteAsText = true;
};

class TRegPropStorageMan : public TPropStorageManager {
    Q_OBJECT
    Q_PROPERTY(HKEY Key READ Key WRITE SetKey)
    Q_PROPERTY(QString Path READ PathQ WRITE SetPathQ)
    // Qt knows HKEY only as uint; the framework type keeps the root names.
    Q_CLASSINFO("PropertyType.Key", "HKEY")

public:
    explicit TRegPropStorageMan(QObject* AOwner = nullptr);

    HKEY Key() const { return FKey; }
    void SetKey(HKEY Value) { FKey = Value; }
    const std::string& Path() const { return FPath; }
    void SetPath(const std::string& Value) { FPath = Value; }
    // Path, or "Software\" + the application's title (else the executable's
    // name) when Path is empty.
    std::string UsedPath() const;

    void ReadProperties(TPropStorage& PropStorage) override;
    void WritePropertiesStream(TPropStorage& PropStorage, TStream& Stream) override;
    void WritePropertiesText(TPropStorage& PropStorage, const std::string& Text) override;

private:
    QString PathQ() const { return QString::fromStdString(FPath); }
    void SetPathQ(const QString& Value) { FPath = Value.toStdString(); }

    HKEY FKey = HKEY_CURRENT_USER;
    std::string FPath;
};

class TIniPropStorageMan : public TPropStorageManager {
    Q_OBJECT
    Q_PROPERTY(QString IniFileName READ IniFileNameQ WRITE SetIniFileNameQ)

public:
    explicit TIniPropStorageMan(QObject* AOwner = nullptr);

    const std::string& IniFileName() const { return FIniFileName; }
    void SetIniFileName(const std::string& Value) { FIniFileName = Value; }

    void ReadProperties(TPropStorage& PropStorage) override;
    void WritePropertiesStream(TPropStorage& PropStorage, TStream& Stream) override;
    void WritePropertiesText(TPropStorage& PropStorage, const std::string& Text) override;

private:
    QString IniFileNameQ() const { return QString::fromStdString(FIniFileName); }
    void SetIniFileNameQ(const QString& Value) { FIniFileName = Value.toStdString(); }

    std::string FIniFileName;
};

// The process-wide default manager, none at start; freed at exit.
TPropStorageManager* DefaultPropStorageManager();
// Replaces the default manager and returns the previous one, which the caller
// then owns.
TPropStorageManager* SetDefaultPropStorageManager(TPropStorageManager* Manager);

// The seven registry root names in handle order.
bool RegistryKeyToIdent(int64_t Key, std::string& Ident);
bool IdentToRegistryKey(std::string_view Ident, int64_t& Key);
void GetRegistryKeyValues(const std::function<void(const std::string&)>& Proc);
