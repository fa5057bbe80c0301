/*
 * Provides runtime type information over Qt's meta-object system. Only properties whose names
 * start with an upper-case letter count as published, and TPropInfo sorts each one into a
 * TTypeKind by its QMetaType. The Get/Set...Prop pairs read and write through QMetaProperty,
 * converting between int64, std::string, double, object pointers and the property's own QVariant
 * type; a write Qt rejects throws EInvalidCast. Enumeration and set names map to values through
 * the property's QMetaEnum, and a registry keyed by type name holds integer-constant converters.
 * The component helpers walk widget trees, looking through Qt's internal Q-prefixed widgets and
 * skipping sub-components.
 */
#include "platform/gui/TypInfo.h"

#include <QApplication>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QStackedWidget>
#include <QWidget>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/Strings.h"
#include "platform/gui/Controls.h"

namespace {

bool IsPublishedName(const char* Name)
{
    // A lower-case name is skipped, so QObject's own "objectName" never shows up as published.
    return Name && Name[0] >= 'A' && Name[0] <= 'Z';
}

TTypeKind KindOf(const QMetaProperty& Meta, TFloatType& Float)
{
    // Flags are tested first so that a flag property becomes tkSet and not tkEnumeration.
    if (Meta.isFlagType())
        return tkSet;
    if (Meta.isEnumType())
        return tkEnumeration;
    const QMetaType t = Meta.metaType();
    if (t.flags() & QMetaType::PointerToQObject)
        return tkClass;
    if (t == QMetaType::fromType<TMethod>())
        return tkMethod;
    switch (t.id()) {
    // Bool is treated as an enumeration with the names False and True, matching GetEnumName and
    // GetEnumValue.
    case QMetaType::Bool: return tkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar: return tkInteger;
    case QMetaType::Char: return tkChar;
    case QMetaType::QChar:
    case QMetaType::Char16: return tkWChar;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: return tkInt64;
    // Float is written only for the two floating types; every other kind leaves the caller's value
    // untouched.
    case QMetaType::Float: Float = ftSingle; return tkFloat;
    case QMetaType::Double: Float = ftDouble; return tkFloat;
    case QMetaType::QString: return tkUString;
    case QMetaType::QByteArray: return tkLString;
    case QMetaType::QVariant: return tkVariant;
    default: return tkUnknown;
    }
}

// Enumeration and flag values travel through QVariant as their own types;
// take the integer out of whatever the property handed back.
int64_t VariantToInt(const QVariant& V)
{
    bool ok = false;
    // toLongLong handles plain integers and anything Qt can convert. Otherwise a 4- or 8-byte
    // value is read raw with sign extension, so an enum stored as int32 -1 gives -1. Any other
    // size gives 0.
    const qlonglong n = V.toLongLong(&ok);
    if (ok)
        return n;
    const QMetaType t = V.metaType();
    if (t.sizeOf() == 4) {
        int32_t i = 0;
        std::memcpy(&i, V.constData(), 4);
        return i;
    }
    if (t.sizeOf() == 8) {
        int64_t i = 0;
        std::memcpy(&i, V.constData(), 8);
        return i;
    }
    return 0;
}

void WriteChecked(QObject* Instance, const TPropInfo& Prop, const QVariant& Value)
{
    // Qt's write returns false when it cannot convert the value or cannot write the property;
    // either case becomes EInvalidCast.
    if (!Prop.Meta().write(Instance, Value))
        throw EInvalidCast("Invalid property value");
}

struct TIntegerConsts {
    TIdentToInt IdentToInt;
    TIntToIdent IntToIdent;
};

std::map<std::string, TIntegerConsts>& IntegerConsts()
{
    // A function-local static exists on first use, so registrations made during static
    // initialisation find the map ready.
    static std::map<std::string, TIntegerConsts> map;
    return map;
}

}  // namespace

TPropInfo::TPropInfo(const QMetaProperty& Meta) : FMeta(Meta), FName(Meta.name())
{
    FKind = KindOf(Meta, FFloatType);
}

std::string TPropInfo::TypeName() const
{
    // Qt reports a typedef by the type it stands for ("uint" for HKEY); a
    // class names the framework type of such a property in its class info.
    if (const QMetaObject* mo = FMeta.enclosingMetaObject()) {
        // The key has the form "PropertyType.<Name>", for example "PropertyType.Color" in the
        // class's Q_CLASSINFO.
        const int i = mo->indexOfClassInfo(("PropertyType." + FName).c_str());
        if (i >= 0)
            return mo->classInfo(i).value();
    }
    return FMeta.typeName() ? FMeta.typeName() : "";
}

const QMetaObject* TPropInfo::ClassType() const
{
    // Non-null only for QObject-pointer properties; it is the class the property accepts, used by
    // SetObjectProp to check values.
    return FKind == tkClass ? FMeta.metaType().metaObject() : nullptr;
}

std::vector<TPropInfo> GetPropList(const QMetaObject* Class)
{
    std::vector<TPropInfo> list;
    if (!Class)
        return list;
    for (int i = 0; i < Class->propertyCount(); ++i) {
        const QMetaProperty p = Class->property(i);
        // Inherited properties are included, base class first, in Qt's index order.
        if (IsPublishedName(p.name()))
            list.emplace_back(p);
    }
    return list;
}

TPropInfo GetPropInfo(const QMetaObject* Class, std::string_view Name)
{
    // Names match case-insensitively through SameText. A null class or an empty name gives a
    // default TPropInfo.
    if (!Class || Name.empty())
        return {};
    // Most-derived first, so a redeclared property wins.
    for (int i = Class->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty p = Class->property(i);
        if (IsPublishedName(p.name()) && SameText(p.name(), Name))
            return TPropInfo(p);
    }
    return {};
}

TPropInfo GetPropInfo(const QObject* Instance, std::string_view Name)
{
    return Instance ? GetPropInfo(Instance->metaObject(), Name) : TPropInfo();
}

int64_t GetOrdProp(const QObject* Instance, const TPropInfo& Prop)
{
    const QVariant v = Prop.Meta().read(Instance);
    switch (Prop.Meta().metaType().id()) {
    // Character types read as their code unit; char is zero-extended, so a char of -1 reads as
    // 255.
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::QChar: return v.value<QChar>().unicode();
    case QMetaType::Char16: return v.value<char16_t>();
    case QMetaType::Char: return static_cast<unsigned char>(v.value<char>());
    default: return VariantToInt(v);
    }
}

void SetOrdProp(QObject* Instance, const TPropInfo& Prop, int64_t Value)
{
    QVariant v;
    switch (Prop.Meta().metaType().id()) {
    // Value is cut to the target width, so 0x100000005 written to a UInt property stores 5.
    case QMetaType::Bool: v = QVariant(Value != 0); break;
    case QMetaType::QChar: v = QVariant::fromValue(QChar(static_cast<char16_t>(Value))); break;
    case QMetaType::Char16: v = QVariant::fromValue(static_cast<char16_t>(Value)); break;
    case QMetaType::Char: v = QVariant::fromValue(static_cast<char>(Value)); break;
    case QMetaType::LongLong:
    case QMetaType::Long: v = QVariant(static_cast<qlonglong>(Value)); break;
    case QMetaType::ULongLong:
    case QMetaType::ULong: v = QVariant(static_cast<qulonglong>(Value)); break;
    case QMetaType::UInt: v = QVariant(static_cast<uint>(Value)); break;
    default:
        if (Prop.Kind() == tkEnumeration || Prop.Kind() == tkSet) {
            // Built in the property's own type so Qt needs no conversion.
            const int32_t i = static_cast<int32_t>(Value);
            // Only an enumeration or set type of exactly 4 bytes gets the raw int32; any other
            // size falls through to a plain int that Qt must convert.
            if (Prop.Meta().metaType().sizeOf() == 4) {
                v = QVariant(Prop.Meta().metaType(), &i);
                break;
            }
        }
        v = QVariant(static_cast<int>(Value));
    }
    WriteChecked(Instance, Prop, v);
}

std::string GetStrProp(const QObject* Instance, const TPropInfo& Prop)
{
    const QVariant v = Prop.Meta().read(Instance);
    // tkLString properties are QByteArray and copied byte for byte; the others pass through
    // QString, so the text is converted to and from UTF-8.
    if (Prop.Kind() == tkLString)
        return v.toByteArray().toStdString();
    return v.toString().toStdString();
}

void SetStrProp(QObject* Instance, const TPropInfo& Prop, const std::string& Value)
{
    if (Prop.Kind() == tkLString)
        WriteChecked(Instance, Prop, QVariant(QByteArray::fromStdString(Value)));
    else
        WriteChecked(Instance, Prop, QVariant(QString::fromStdString(Value)));
}

double GetFloatProp(const QObject* Instance, const TPropInfo& Prop)
{
    return Prop.Meta().read(Instance).toDouble();
}

void SetFloatProp(QObject* Instance, const TPropInfo& Prop, double Value)
{
    // ftSingle is narrowed to float so the variant already has the property's exact type.
    if (Prop.FloatType() == ftSingle)
        WriteChecked(Instance, Prop, QVariant(static_cast<float>(Value)));
    else
        WriteChecked(Instance, Prop, QVariant(Value));
}

QObject* GetObjectProp(const QObject* Instance, const TPropInfo& Prop)
{
    const QVariant v = Prop.Meta().read(Instance);
    // A null variant, or one not holding a QObject pointer, gives nullptr.
    if (!(v.metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    // moc puts QObject first in every class, so the pointer is the object's.
    QObject* o = nullptr;
    std::memcpy(&o, v.constData(), sizeof o);
    return o;
}

void SetObjectProp(QObject* Instance, const TPropInfo& Prop, QObject* Value)
{
    const QMetaObject* cls = Prop.ClassType();
    // A null Value is always accepted. Otherwise the value must be of ClassType or derived from
    // it, as QMetaObject::cast checks.
    if (Value && cls && !cls->cast(Value))
        throw EInvalidCast("Invalid class typecast");
    // The variant is built in the property's own pointer type from Value's address, so Qt needs no
    // conversion.
    WriteChecked(Instance, Prop, QVariant(Prop.Meta().metaType(), &Value));
}

TMethod GetMethodProp(const QObject* Instance, const TPropInfo& Prop)
{
    return Prop.Meta().read(Instance).value<TMethod>();
}

void SetMethodProp(QObject* Instance, const TPropInfo& Prop, const TMethod& Value)
{
    WriteChecked(Instance, Prop, QVariant::fromValue(Value));
}

QVariant GetVariantProp(const QObject* Instance, const TPropInfo& Prop)
{
    return Prop.Meta().read(Instance);
}

void SetVariantProp(QObject* Instance, const TPropInfo& Prop, const QVariant& Value)
{
    WriteChecked(Instance, Prop, Value);
}

std::string GetEnumName(const TPropInfo& Prop, int64_t Value)
{
    if (Prop.Meta().metaType().id() == QMetaType::Bool)
        return Value == 0 ? "False" : Value == 1 ? "True" : "";
    if (!Prop.Meta().isEnumType())
        return {};
    const char* key = Prop.Meta().enumerator().valueToKey(static_cast<int>(Value));
    // valueToKey gives null for a value with no key, which becomes an empty string.
    return key ? key : "";
}

int64_t GetEnumValue(const TPropInfo& Prop, std::string_view Name)
{
    if (Prop.Meta().metaType().id() == QMetaType::Bool)
        return SameText(Name, "False") ? 0 : SameText(Name, "True") ? 1 : -1;
    if (!Prop.Meta().isEnumType())
        return -1;
    const QMetaEnum e = Prop.Meta().enumerator();
    for (int i = 0; i < e.keyCount(); ++i)
        if (SameText(e.key(i), Name))
            return e.value(i);
    return -1;
}

std::vector<std::string> SetToNames(const TPropInfo& Prop, uint32_t Bits)
{
    std::vector<std::string> names;
    if (!Prop.Meta().isEnumType())
        return names;
    const QMetaEnum e = Prop.Meta().enumerator();
    // Each set bit is named by the key whose value is exactly that bit; combined keys never match,
    // and bits without a single-bit key are dropped. With keys A=1, B=2 and C=4, Bits 0b101 gives
    // A and C.
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t mask = 1u << bit;
        if (!(Bits & mask))
            continue;
        for (int i = 0; i < e.keyCount(); ++i)
            if (static_cast<uint32_t>(e.value(i)) == mask) {
                names.emplace_back(e.key(i));
                break;
            }
    }
    return names;
}

int SetElementBit(const TPropInfo& Prop, std::string_view Name)
{
    if (!Prop.Meta().isEnumType())
        return -1;
    const QMetaEnum e = Prop.Meta().enumerator();
    for (int i = 0; i < e.keyCount(); ++i) {
        const uint32_t v = static_cast<uint32_t>(e.value(i));
        // v & (v - 1) clears the lowest set bit, so zero means exactly one bit is set. A key of 8
        // gives 3, while a combined key of 3 is passed over and the result is -1.
        if (v != 0 && (v & (v - 1)) == 0 && SameText(e.key(i), Name))
            for (int bit = 0; bit < 32; ++bit)
                if (v == (1u << bit))
                    return bit;
    }
    return -1;
}

void RegisterIntegerConsts(const std::string& TypeName, TIdentToInt IdentToInt, TIntToIdent IntToIdent)
{
    // Registering the same type name again replaces the earlier pair.
    IntegerConsts()[TypeName] = {std::move(IdentToInt), std::move(IntToIdent)};
}

TIdentToInt FindIdentToInt(const std::string& TypeName)
{
    auto it = IntegerConsts().find(TypeName);
    // An unregistered name gives an empty std::function.
    return it == IntegerConsts().end() ? TIdentToInt() : it->second.IdentToInt;
}

TIntToIdent FindIntToIdent(const std::string& TypeName)
{
    auto it = IntegerConsts().find(TypeName);
    return it == IntegerConsts().end() ? TIntToIdent() : it->second.IntToIdent;
}

bool HasPublishedMethod(const QObject* Root, std::string_view Name)
{
    if (!Root || Name.empty())
        return false;
    const QMetaObject* mo = Root->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        // Signals are excluded; slots and invokable methods from the whole class hierarchy match
        // case-insensitively.
        if (m.methodType() != QMetaMethod::Signal && SameText(m.name().toStdString(), Name))
            return true;
    }
    return false;
}

namespace {

// Our framework classes are named T...; Qt's own widgets inside a control
// (a tab widget's page stack, a spin box's editor) are Q... classes.
bool IsFrameworkWidget(const QObject* Object)
{
    // Only the first letter of the class name decides; a non-widget object is never a framework
    // widget.
    return Object->isWidgetType() && Object->metaObject()->className()[0] != 'Q';
}

void ListChildren(const QObject* Parent, const std::function<void(QObject*)>& Proc)
{
    // A page stack raises its current page to the end of its children; the
    // pages' own order is their index order.
    if (auto* stack = qobject_cast<const QStackedWidget*>(Parent)) {
        for (int i = 0; i < stack->count(); ++i)
            if (QWidget* page = stack->widget(i); IsFrameworkWidget(page))
                Proc(page);
            else
                ListChildren(page, Proc);
        return;
    }
    for (QObject* c : Parent->children()) {
        // TComponent children are listed unless marked as sub-components. Framework widgets are
        // listed without descending into them, Qt widgets are searched through, and all other
        // objects are skipped.
        if (qobject_cast<TComponent*>(c)) {
            if (!IsSubComponent(c))
                Proc(c);
        } else if (c->isWidgetType()) {
            if (IsFrameworkWidget(c))
                Proc(c);
            else
                ListChildren(c, Proc);
        }
    }
}

}  // namespace

bool IsComponent(const QObject* Object)
{
    // Any widget counts as a component, as well as TComponent objects.
    return Object && (qobject_cast<const TComponent*>(Object) || Object->isWidgetType());
}

bool IsSubComponent(const QObject* Object)
{
    return Object && Object->property("dcSubComponent").toBool();
}

void SetSubComponent(QObject* Object, bool Value)
{
    // False removes the dynamic property by setting an invalid QVariant, rather than storing
    // false.
    Object->setProperty("dcSubComponent", Value ? QVariant(true) : QVariant());
}

TComponent::TComponentState ComponentStateOf(const QObject* Object)
{
    if (auto* c = qobject_cast<const TComponent*>(Object))
        return c->ComponentState();
    if (auto* f = qobject_cast<const TForm*>(Object))
        return f->ComponentState();
    // Objects that are neither TComponent nor TForm report a default-constructed state.
    return {};
}

std::string ComponentName(const QObject* Object)
{
    return Object ? Object->objectName().toStdString() : std::string();
}

QObject* ComponentOwner(const QObject* Object)
{
    QObject* p = Object ? Object->parent() : nullptr;
    // Qt's internal widgets are skipped, so a control placed on a tab page's Qt container reports
    // the framework control above it, or the first non-widget parent.
    while (p && p->isWidgetType() && !IsFrameworkWidget(p))
        p = p->parent();
    return p;
}

void GetChildren(const QObject* Component, const QObject*, const std::function<void(QObject*)>& Proc)
{
    // A null component lists nothing.
    if (Component)
        ListChildren(Component, Proc);
}

QObject* FindGlobalComponent(std::string_view Name)
{
    if (Name.empty() || !QApplication::instance())
        return nullptr;
    const QString q = QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size()));
    // Only top-level widgets are searched, by objectName and case-insensitively; the first match
    // wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().compare(q, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

int InheritanceDistance(const QMetaObject* Class, const QMetaObject* Ancestor)
{
    if (!Ancestor)
        return -1;
    int steps = 0;
    // Steps count superclasses: the class itself is 0 and its parent is 1. A case-insensitive
    // class-name match also counts, so distinct meta-objects with the same name are treated as
    // one. The result is -1 when no match is found.
    for (const QMetaObject* m = Class; m; m = m->superClass(), ++steps)
        if (m == Ancestor || SameText(m->className(), Ancestor->className()))
            return steps;
    return -1;
}

bool InheritsFromName(const QMetaObject* Class, const QMetaObject* Ancestor)
{
    return InheritanceDistance(Class, Ancestor) >= 0;
}
