#include "propstorage/PropStorageMan.h"

#include <memory>

#include "platform/base/Strings.h"

namespace {

constexpr const char* RootNames[] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

std::unique_ptr<TPropStorageManager>& DefaultManager()
{
    static std::unique_ptr<TPropStorageManager> Manager;
    return Manager;
}

} // namespace

TPropStorageManager::TPropStorageManager(QObject* AOwner) : TComponent(AOwner) {}

void TPropStorageManager::ReadProperties(TPropStorage&) {}

void TPropStorageManager::ReadPropertiesStream(TStream&, TPropStorage&)
{
    AbstractError();
}

void TPropStorageManager::WriteProperties(TPropStorage&)
{
    AbstractError();
}

void TPropStorageManager::WritePropertiesStream(TPropStorage&, TStream&) {}

void TPropStorageManager::WritePropertiesText(TPropStorage&, const std::string&) {}

TRegPropStorageMan::TRegPropStorageMan(QObject* AOwner) : TPropStorageManager(AOwner) {}

std::string TRegPropStorageMan::UsedPath() const
{
    return FPath;
}

void TRegPropStorageMan::ReadProperties(TPropStorage&) {}

void TRegPropStorageMan::WritePropertiesStream(TPropStorage&, TStream&) {}

void TRegPropStorageMan::WritePropertiesText(TPropStorage&, const std::string&) {}

TIniPropStorageMan::TIniPropStorageMan(QObject* AOwner) : TPropStorageManager(AOwner) {}

void TIniPropStorageMan::ReadProperties(TPropStorage&) {}

void TIniPropStorageMan::WritePropertiesStream(TPropStorage&, TStream&) {}

void TIniPropStorageMan::WritePropertiesText(TPropStorage&, const std::string&) {}

TPropStorageManager* DefaultPropStorageManager()
{
    return DefaultManager().get();
}

TPropStorageManager* SetDefaultPropStorageManager(TPropStorageManager* Manager)
{
    TPropStorageManager* Previous = DefaultManager().release();
    DefaultManager().reset(Manager);
    return Previous;
}

bool RegistryKeyToIdent(int64_t Key, std::string& Ident)
{
    const int64_t Index = Key - static_cast<int64_t>(HKEY_CLASSES_ROOT);
    if (Index < 0 || Index >= static_cast<int64_t>(std::size(RootNames)))
        return false;
    Ident = RootNames[Index];
    return true;
}

bool IdentToRegistryKey(std::string_view Ident, int64_t& Key)
{
    for (size_t i = 0; i < std::size(RootNames); ++i)
        if (SameText(Ident, RootNames[i])) {
            Key = static_cast<int64_t>(HKEY_CLASSES_ROOT) + static_cast<int64_t>(i);
            return true;
        }
    return false;
}

void GetRegistryKeyValues(const std::function<void(const std::string&)>& Proc)
{
    for (const char* Name : RootNames)
        Proc(Name);
}
