// Storage of published properties as text keys of a settings store: each
// kind of property written as text and read back, string lists and
// collections in sections of their own, nested objects under the property's
// prefix, component references by name. The store is reached only through
// the three callbacks (read, write, erase a section).
#pragma once

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/TypInfo.h"

class QObject;

namespace qv {

// Put between a component's name and its property names.
extern std::string sPropNameDelimiter;

using TReadStrEvent = std::function<std::string(const std::string& ASection, const std::string& Item,
                                                const std::string& Default)>;
using TWriteStrEvent = std::function<void(const std::string& ASection, const std::string& Item,
                                          const std::string& Value)>;
using TEraseSectEvent = std::function<void(const std::string& ASection)>;

// The published properties of one object that the storage handles, sorted
// by name.
class TPropInfoList {
public:
    explicit TPropInfoList(const QObject* AObject);
    int Count() const { return static_cast<int>(FList.size()); }
    const TPropInfo& Items(int Index) const { return FList.at(static_cast<size_t>(Index)); }
    // By name, ASCII case ignored; nullptr when there is none.
    const TPropInfo* Find(const std::string& AName) const;
    bool Contains(const TPropInfo& P) const;
    void Delete(int Index);
    // Keeps only the entries that List contains too.
    void Intersect(const TPropInfoList& List);

private:
    std::vector<TPropInfo> FList;
};

// A line of a stored-property list: "Component.Property" and the component
// it is bound to.
struct TStoredItem {
    std::string Text;
    QPointer<QObject> Object;
};
using TStoredList = std::vector<TStoredItem>;

std::string CreateStoredItem(const std::string& CompName, const std::string& PropName);
bool ParseStoredItem(const std::string& Item, std::string& CompName, std::string& PropName);
// Drops the lines that do not parse. From the form: binds each line to the
// root's component of that name, dropping those not found. To text: renames
// each line after its component, dropping those without one.
void UpdateStoredList(QObject* AComponent, TStoredList& AList, bool FromForm);

class TPropsStorage {
public:
    virtual ~TPropsStorage() = default;

    QObject* Instance = nullptr;
    QObject* Root = nullptr;
    std::string Prefix;
    std::string Section;
    TReadStrEvent OnReadString;
    TWriteStrEvent OnWriteString;
    TEraseSectEvent OnEraseSection;

    virtual std::string ReadString(const std::string& ASection, const std::string& Item, const std::string& Default);
    virtual void WriteString(const std::string& ASection, const std::string& Item, const std::string& Value);
    virtual void EraseSection(const std::string& ASection);
    virtual std::string GetItemName(const std::string& APropName) { return Prefix + APropName; }
    virtual TPropsStorage* CreateStorage() { return new TPropsStorage; }

    void StoreAnyProperty(const TPropInfo& PropInfo);
    // Never raises: a value that cannot be read or applied leaves the property.
    void LoadAnyProperty(const TPropInfo& PropInfo);
    void StoreProperties(const std::vector<std::string>& PropNames);
    void LoadProperties(const std::vector<std::string>& PropNames);
    void StoreObjectsProps(QObject* AComponent, TStoredList& StoredList);
    void LoadObjectsProps(QObject* AComponent, TStoredList& StoredList);

private:
    std::string StoreValue(const TPropInfo& P);
    void LoadValue(const std::string& S, const TPropInfo& P);
    std::string StoreClassProperty(const TPropInfo& P);
    void LoadClassProperty(const std::string& S, const TPropInfo& P);
    void StoreStringsProperty(const TPropInfo& P);
    void LoadStringsProperty(const TPropInfo& P);
    std::string StoreComponentProperty(const TPropInfo& P);
    void LoadComponentProperty(const std::string& S, const TPropInfo& P);
    void StoreNested(QObject* Object, const std::string& APrefix, const std::string& ASection);
    void LoadNested(QObject* Object, const std::string& APrefix, const std::string& ASection);
    void ForEachStored(QObject* AComponent, TStoredList& StoredList, bool Store);
};

} // namespace qv
