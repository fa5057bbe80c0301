/*
 * Writes published properties of objects to a settings store as text keys and reads them back.
 * TPropInfoList selects an object's handled properties and sorts them by name. TPropsStorage turns
 * each property into text through StoreValue and back through LoadValue, reaching the store only
 * through its three callbacks. Objects held in class properties are handled by a fresh storage
 * from CreateStorage with a longer prefix. Collections and string lists get sections named after
 * the current section plus the item name, and component references become "Owner.Name" text.
 * ForEachStored drives a stored-property list: it refreshes the list, then sets Root for the walk
 * and clears it afterwards.
 */
#include "qv/QvProps.h"

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <memory>

#include "platform/base/Strings.h"
#include "platform/gui/Persistent.h"
#include "qv/QvStrUtils.h"

namespace qv {

// This is a mutable global, so changing it changes the keys of every later store and load. Stores
// and loads must use the same value or the stored keys will not be found.
std::string sPropNameDelimiter = "_";

namespace {

// Counts read from a store are outside data: a list or collection longer
// than this is taken as damage and left alone.
constexpr int MaxStoredCount = 100000;

bool IsStringList(const TPropInfo& P)
{
    return P.Meta().metaType() == QMetaType::fromType<QStringList>();
}

bool IsHandled(const TPropInfo& P)
{
    // These are the kinds that StoreValue and LoadValue convert. Any other kind is skipped unless
    // it holds a QStringList.
    switch (P.Kind()) {
    case tkInteger: case tkChar: case tkEnumeration: case tkFloat: case tkString: case tkSet: case tkClass:
    case tkWChar: case tkLString: case tkUString: case tkVariant: case tkInt64:
        return true;
    default:
        return IsStringList(P);
    }
}

bool IsTextKind(const TPropInfo& P)
{
    // Text kinds are written even when empty, since an empty string is a real value for them. For
    // other kinds, empty text means there is nothing to write.
    return P.Kind() == tkString || P.Kind() == tkLString || P.Kind() == tkUString || P.Kind() == tkWChar;
}

// The owned component of that name (ASCII case ignored).
QObject* FindOwned(QObject* Root, const std::string& Name)
{
    if (!Root || Name.empty())
        return nullptr;
    // findChildren searches recursively, so the first object with a matching name at any depth
    // below Root is returned.
    for (QObject* o : Root->findChildren<QObject*>())
        if (SameText(ComponentName(o), Name))
            return o;
    return nullptr;
}

// A reference to a component (owned elsewhere), not an object of its own.
bool IsComponentRef(const TPropInfo& P, QObject* Value)
{
    // With a value present, the object itself decides: a subcomponent counts as part of its owner
    // and is stored nested. With a null value the declared class decides, so a null reference to a
    // component or widget is still stored as "(null)".
    if (Value)
        return IsComponent(Value) && !IsSubComponent(Value);
    const QMetaObject* cls = P.ClassType();
    return cls && (cls->inherits(&TComponent::staticMetaObject) || cls->inherits(&QWidget::staticMetaObject));
}

std::string FloatText(double V, TFloatType Type)
{
    // The number of significant digits depends on the float type, and to_chars in general format
    // keeps at most that many.
    int digits = Type == ftSingle ? 7 : Type == ftDouble ? 15 : Type == ftCurr ? 19 : 18;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::general, digits);
    std::string s(buf, res.ptr);
    // The framework's general format: "1E-7", not "1e-07".
    size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '-' || exp[0] == '+'))
            exp.erase(0, 1);
        // Leading zeros of the exponent are removed, but at least one digit is kept. For example,
        // to_chars gives "1e-07" for 1e-7, which becomes mantissa "1", sign "-" and exponent "7",
        // giving "1E-7". An exponent of "00" becomes "0".
        exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
        s = mant + "E" + (neg ? "-" : "") + exp;
    }
    return s;
}

std::vector<std::string> SetWords(const std::string& S)
{
    // Brackets, commas, spaces and tabs all act as delimiters, so "[a, b]" yields "a" and "b".
    // WordCount and ExtractWord count words from 1.
    static const TCharSet delims = CharSet(" ,[]\t");
    std::vector<std::string> words;
    for (int i = 1, n = WordCount(S, delims); i <= n; ++i)
        words.push_back(ExtractWord(i, S, delims));
    return words;
}

} // namespace

TPropInfoList::TPropInfoList(const QObject* AObject)
{
    if (!AObject)
        return;
    // Methods are dropped. Properties of unknown kind are kept only when they hold a QStringList,
    // which the storage writes to a section of its own.
    for (const TPropInfo& p : GetPropList(AObject->metaObject()))
        if (p.Kind() != tkMethod && (p.Kind() != tkUnknown || IsStringList(p)))
            FList.push_back(p);
    // A stable sort keeps the meta-object order among names that are equal when case is ignored.
    std::stable_sort(FList.begin(), FList.end(),
                     [](const TPropInfo& a, const TPropInfo& b) { return CompareText(a.Name(), b.Name()) < 0; });
}

const TPropInfo* TPropInfoList::Find(const std::string& AName) const
{
    // This is a linear search; among names equal when case is ignored, the first in sorted order
    // wins.
    for (const TPropInfo& p : FList)
        if (SameText(p.Name(), AName))
            return &p;
    return nullptr;
}

bool TPropInfoList::Contains(const TPropInfo& P) const
{
    return std::any_of(FList.begin(), FList.end(), [&](const TPropInfo& q) {
        // Both the meta type and the name must match, so a same-named property of another type in
        // List does not count.
        return q.Meta().metaType() == P.Meta().metaType() && SameText(q.Name(), P.Name());
    });
}

void TPropInfoList::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FList.erase(FList.begin() + Index);
}

void TPropInfoList::Intersect(const TPropInfoList& List)
{
    // Walking downwards means each Delete leaves the indices still to visit unchanged.
    for (int i = Count() - 1; i >= 0; --i)
        if (!List.Contains(FList[static_cast<size_t>(i)]))
            Delete(i);
}

std::string CreateStoredItem(const std::string& CompName, const std::string& PropName)
{
    // An empty part yields an empty item, which ParseStoredItem then rejects.
    if (CompName.empty() || PropName.empty())
        return {};
    return CompName + "." + PropName;
}

bool ParseStoredItem(const std::string& Item, std::string& CompName, std::string& PropName)
{
    // The split is at the first dot, so "A.B.C" gives component "A" and property "B.C".
    size_t p = Item.find('.');
    if (Item.empty() || p == std::string::npos)
        return false;
    CompName = Trim(Item.substr(0, p));
    PropName = Trim(Item.substr(p + 1));
    return !CompName.empty() && !PropName.empty();
}

void UpdateStoredList(QObject* AComponent, TStoredList& AList, bool FromForm)
{
    if (!AComponent)
        return;
    // Walking backwards keeps the lower indices valid after an erase.
    for (int i = static_cast<int>(AList.size()) - 1; i >= 0; --i) {
        TStoredItem& item = AList[static_cast<size_t>(i)];
        std::string comp, prop;
        bool keep = ParseStoredItem(item.Text, comp, prop);
        if (keep && FromForm) {
            // The line is rebound to the component of that name under AComponent, even if it was
            // already bound.
            item.Object = FindOwned(AComponent, comp);
            keep = item.Object != nullptr;
        } else if (keep) {
            // The bound object must still exist, because a QPointer becomes null when its object
            // is destroyed. The line is rewritten with the component's current name, so a renamed
            // component keeps its entry.
            keep = item.Object != nullptr;
            if (keep)
                item.Text = CreateStoredItem(ComponentName(item.Object), prop);
        }
        if (!keep)
            AList.erase(AList.begin() + i);
    }
}

std::string TPropsStorage::ReadString(const std::string& ASection, const std::string& Item, const std::string& Default)
{
    return OnReadString ? OnReadString(ASection, Item, Default) : std::string();
}

void TPropsStorage::WriteString(const std::string& ASection, const std::string& Item, const std::string& Value)
{
    if (OnWriteString)
        OnWriteString(ASection, Item, Value);
}

void TPropsStorage::EraseSection(const std::string& ASection)
{
    if (OnEraseSection)
        OnEraseSection(ASection);
}

std::string TPropsStorage::StoreValue(const TPropInfo& P)
{
    // A string list writes its own section and returns empty text, so StoreAnyProperty writes no
    // key for it.
    if (IsStringList(P)) {
        StoreStringsProperty(P);
        return {};
    }
    switch (P.Kind()) {
    case tkInteger:
    case tkInt64: return std::to_string(GetOrdProp(Instance, P));
    case tkChar:
    // Only the low byte of the ordinal is kept, so a wide character above 255 is stored as its low
    // byte.
    case tkWChar: return std::string(1, static_cast<char>(GetOrdProp(Instance, P) & 0xFF));
    case tkEnumeration: return GetEnumName(P, GetOrdProp(Instance, P));
    case tkFloat: return FloatText(GetFloatProp(Instance, P), P.FloatType());
    case tkString:
    case tkLString:
    case tkUString: return GetStrProp(Instance, P);
    case tkVariant: return GetVariantProp(Instance, P).toString().toStdString();
    case tkSet: {
        std::string s;
        // Set elements are written as "[a,b]". An empty set gives "[]", which is not empty text,
        // so it is still stored.
        for (const std::string& n : SetToNames(P, static_cast<uint32_t>(GetOrdProp(Instance, P))))
            s += (s.empty() ? "" : ",") + n;
        return "[" + s + "]";
    }
    // Class properties write their own keys or sections and return empty text, except component
    // references, whose name text is returned.
    case tkClass: return StoreClassProperty(P);
    default: return {};
    }
}

void TPropsStorage::LoadValue(const std::string& S, const TPropInfo& P)
{
    if (IsStringList(P)) {
        LoadStringsProperty(P);
        return;
    }
    switch (P.Kind()) {
    case tkInteger:
        // Text that is not an integer loads as 0.
        SetOrdProp(Instance, P, StrToIntDef(S, 0));
        break;
    case tkInt64: {
        int64_t v = 0;
        if (!TryStrToInt64(S, v))
            v = 0;
        SetOrdProp(Instance, P, v);
        break;
    }
    case tkChar:
    case tkWChar:
        // Empty text leaves the character unchanged; otherwise only the first byte is used.
        if (!S.empty())
            SetOrdProp(Instance, P, static_cast<unsigned char>(S[0]));
        break;
    case tkEnumeration:
        // An unknown name gives a negative value and leaves the property unchanged.
        if (int64_t v = GetEnumValue(P, S); v >= 0)
            SetOrdProp(Instance, P, v);
        break;
    case tkFloat: {
        double v = 0;
        auto res = std::from_chars(S.data(), S.data() + S.size(), v);
        // The value is applied only after a full parse, so "1.5x" or empty text leaves the
        // property as it was.
        if (!S.empty() && res.ec == std::errc() && res.ptr == S.data() + S.size())
            SetFloatProp(Instance, P, v);
        break;
    }
    case tkString:
    case tkLString:
    case tkUString: SetStrProp(Instance, P, S); break;
    case tkVariant: SetVariantProp(Instance, P, QVariant(QString::fromStdString(S))); break;
    case tkSet: {
        uint32_t bits = 0;
        // Names that are not elements, or whose bit lies outside 0 to 31, are skipped. For
        // example, "[a,zz]" with a at bit 2 and zz unknown gives bits 4.
        for (const std::string& w : SetWords(S))
            if (int b = SetElementBit(P, w); b >= 0 && b < 32)
                bits |= 1u << b;
        SetOrdProp(Instance, P, bits);
        break;
    }
    case tkClass: LoadClassProperty(S, P); break;
    default: break;
    }
}

void TPropsStorage::StoreAnyProperty(const TPropInfo& PropInfo)
{
    if (!PropInfo || !Instance || !IsHandled(PropInfo))
        return;
    std::string s = StoreValue(PropInfo);
    // For a non-text kind, empty text means the value was written elsewhere (a section or nested
    // keys) or could not be converted, so no key is written.
    if (s.empty() && !IsTextKind(PropInfo))
        return;
    // The value is trimmed, so leading and trailing spaces of strings are not stored.
    WriteString(Section, GetItemName(PropInfo.Name()), Trim(s));
}

void TPropsStorage::LoadAnyProperty(const TPropInfo& PropInfo)
{
    if (!PropInfo || !Instance || !IsHandled(PropInfo))
        return;
    try {
        // The property's current value, converted to text, is the default, so a missing key
        // reloads what the property already holds. Class properties and string lists get no
        // default, because converting them would write to the store.
        std::string def = PropInfo.Kind() == tkClass || IsStringList(PropInfo) ? std::string() : StoreValue(PropInfo);
        std::string s;
        // Non-text kinds whose current value converts to empty text are not read at all, and
        // LoadValue receives empty text.
        if (!def.empty() || IsTextKind(PropInfo) || PropInfo.Kind() == tkClass)
            s = Trim(ReadString(Section, GetItemName(PropInfo.Name()), def));
        LoadValue(s, PropInfo);
    } catch (...) {
        // Loading never fails: the property keeps what it had (or got so far).
    }
}

std::string TPropsStorage::StoreClassProperty(const TPropInfo& P)
{
    QObject* obj = GetObjectProp(Instance, P);
    std::string name = P.Name();
    // A component reference is returned as name text for StoreAnyProperty to write as one key; it
    // is not stored as nested keys.
    if (IsComponentRef(P, obj))
        return StoreComponentProperty(P);
    if (auto* coll = dynamic_cast<TCollection*>(obj)) {
        // Collection items go into a section of their own. For example, Section "Main" and item
        // name "Grid_Columns" give section "Main.Grid_Columns" with keys such as "Item0_Width",
        // while the count goes to "Main" as "Grid_Columns.Count".
        std::string section = Section + "." + GetItemName(name);
        // The section is erased first so that items left from an earlier, longer collection do not
        // remain.
        EraseSection(section);
        WriteString(Section, GetItemName(name) + ".Count", std::to_string(coll->Count()));
        for (int i = 0; i < coll->Count(); ++i)
            StoreNested(coll->Items(i), "Item" + std::to_string(i) + sPropNameDelimiter, section);
    }
    // Any object, a collection included, also has its own published properties stored in the
    // current section, using the property's item name as their prefix.
    if (obj)
        StoreNested(obj, GetItemName(name), Section);
    return {};
}

void TPropsStorage::LoadClassProperty(const std::string& S, const TPropInfo& P)
{
    QObject* obj = GetObjectProp(Instance, P);
    std::string name = P.Name();
    if (IsComponentRef(P, obj)) {
        LoadComponentProperty(S, P);
        return;
    }
    if (auto* coll = dynamic_cast<TCollection*>(obj)) {
        std::string section = Section + "." + GetItemName(name);
        // The default is the current count, and non-numeric text also falls back to it.
        int count = StrToIntDef(ReadString(Section, GetItemName(name) + ".Count", std::to_string(coll->Count())),
                                coll->Count());
        // A negative or oversized stored count keeps the current count.
        if (count < 0 || count > MaxStoredCount)
            count = coll->Count();
        coll->BeginUpdate();
        try {
            // Items are rebuilt only when the count differs: the collection is cleared and
            // refilled with new items before their properties are loaded.
            if (count != coll->Count()) {
                coll->Clear();
                for (int i = 0; i < count; ++i)
                    coll->Add();
            }
            for (int i = 0; i < coll->Count(); ++i)
                LoadNested(coll->Items(i), "Item" + std::to_string(i) + sPropNameDelimiter, section);
        } catch (...) {
            coll->EndUpdate();
            throw;
        }
        coll->EndUpdate();
    }
    if (obj)
        LoadNested(obj, GetItemName(name), Section);
}

void TPropsStorage::StoreStringsProperty(const TPropInfo& P)
{
    QStringList lines = P.Meta().read(Instance).toStringList();
    std::string section = Section + "." + GetItemName(P.Name());
    EraseSection(section);
    // An empty list leaves the section erased with no Count key. Loading then reads a count of 0
    // and leaves the property as it is.
    if (lines.isEmpty())
        return;
    WriteString(section, "Count", std::to_string(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i)
        WriteString(section, "Item" + std::to_string(i), lines[i].toStdString());
}

void TPropsStorage::LoadStringsProperty(const TPropInfo& P)
{
    std::string section = Section + "." + GetItemName(P.Name());
    int count = StrToIntDef(ReadString(section, "Count", "0"), 0);
    // A zero, negative, non-numeric or oversized count leaves the property unchanged.
    if (count <= 0 || count > MaxStoredCount)
        return;
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::fromStdString(ReadString(section, "Item" + std::to_string(i), ""));
    P.Meta().write(Instance, lines);
}

std::string TPropsStorage::StoreComponentProperty(const TPropInfo& P)
{
    QObject* comp = GetObjectProp(Instance, P);
    // "(null)" is the text LoadComponentProperty recognises for clearing the reference.
    if (!comp)
        return "(null)";
    std::string result = ComponentName(comp);
    QObject* owner = ComponentOwner(comp);
    // Components owned by Root are stored by bare name; others get their owner's name as a prefix,
    // as in "Owner.Name".
    if (owner && owner != Root) {
        std::string ownerName = ComponentName(owner);
        if (ownerName.empty()) {
            ownerName = TComponent::ClassNameOf(owner);
            // An owner with no name falls back to its class name with a leading T or t removed, so
            // class "TDataForm" gives "DataForm".
            if (!ownerName.empty() && (ownerName[0] == 'T' || ownerName[0] == 't'))
                ownerName.erase(0, 1);
        }
        result = ownerName + "." + result;
    }
    return result;
}

void TPropsStorage::LoadComponentProperty(const std::string& S, const TPropInfo& P)
{
    std::string text = Trim(S);
    if (text.empty())
        return;
    if (SameText(text, "(null)")) {
        SetObjectProp(Instance, P, nullptr);
        return;
    }
    std::string ownerPart, name = text;
    // Only the first dot separates the owner from the name.
    if (size_t dot = text.find('.'); dot != std::string::npos) {
        ownerPart = Trim(text.substr(0, dot));
        name = Trim(text.substr(dot + 1));
    }
    // A bare name is looked up under Root, and an owner name goes through FindGlobalComponent. If
    // no owner is found the property is left alone. If the owner is found but the name is not,
    // FindOwned returns null and the reference is cleared.
    QObject* root = ownerPart.empty() ? Root : FindGlobalComponent(ownerPart);
    if (root)
        SetObjectProp(Instance, P, FindOwned(root, name));
}

void TPropsStorage::StoreNested(QObject* Object, const std::string& APrefix, const std::string& ASection)
{
    // CreateStorage gives a fresh storage of the same dynamic type, so subclass overrides of item
    // naming and store access also apply to nested objects. Only the write and erase callbacks are
    // passed on; Root is not.
    std::unique_ptr<TPropsStorage> storage(CreateStorage());
    storage->Instance = Object;
    storage->Prefix = APrefix;
    storage->Section = ASection;
    storage->OnWriteString = OnWriteString;
    storage->OnEraseSection = OnEraseSection;
    TPropInfoList list(Object);
    for (int i = 0; i < list.Count(); ++i)
        storage->StoreAnyProperty(list.Items(i));
}

void TPropsStorage::LoadNested(QObject* Object, const std::string& APrefix, const std::string& ASection)
{
    std::unique_ptr<TPropsStorage> storage(CreateStorage());
    storage->Instance = Object;
    storage->Prefix = APrefix;
    storage->Section = ASection;
    // For loading, only the read callback is passed on.
    storage->OnReadString = OnReadString;
    TPropInfoList list(Object);
    for (int i = 0; i < list.Count(); ++i)
        storage->LoadAnyProperty(list.Items(i));
}

void TPropsStorage::StoreProperties(const std::vector<std::string>& PropNames)
{
    // Names not found (case ignored) are skipped, and the order of PropNames is kept.
    TPropInfoList list(Instance);
    for (const std::string& n : PropNames)
        if (const TPropInfo* p = list.Find(n))
            StoreAnyProperty(*p);
}

void TPropsStorage::LoadProperties(const std::vector<std::string>& PropNames)
{
    TPropInfoList list(Instance);
    for (const std::string& n : PropNames)
        if (const TPropInfo* p = list.Find(n))
            LoadAnyProperty(*p);
}

void TPropsStorage::ForEachStored(QObject* AComponent, TStoredList& StoredList, bool Store)
{
    // The list is refreshed first: lines that do not parse, or whose object is gone, are dropped,
    // and the rest take their component's current name.
    UpdateStoredList(AComponent, StoredList, false);
    Root = AComponent;
    struct TClear {
        TPropsStorage* S;
        // Root is cleared on every exit, including an exception from a store, so a later call
        // never sees a stale root.
        ~TClear() { S->Root = nullptr; }
    } clear{this};
    for (const TStoredItem& item : StoredList) {
        std::string comp, prop;
        if (!ParseStoredItem(item.Text, comp, prop) || !item.Object)
            continue;
        Instance = item.Object;
        // Each line's keys are prefixed with its component name, so component "Edit1" and property
        // "Text" give the key "Edit1_Text".
        Prefix = comp + sPropNameDelimiter;
        TPropInfoList list(Instance);
        if (const TPropInfo* p = list.Find(prop)) {
            if (Store)
                StoreAnyProperty(*p);
            else
                LoadAnyProperty(*p);
        }
    }
}

void TPropsStorage::StoreObjectsProps(QObject* AComponent, TStoredList& StoredList)
{
    ForEachStored(AComponent, StoredList, true);
}

void TPropsStorage::LoadObjectsProps(QObject* AComponent, TStoredList& StoredList)
{
    ForEachStored(AComponent, StoredList, false);
}

} // namespace qv
