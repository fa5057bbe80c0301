// Published-property reflection in the framework's terms over Qt's meta-object
// system, for any QObject (components, controls and persistent sub-objects):
// property kinds, enumeration and set names, integer-identifier maps, and the
// component tree the component stream walks.
//
// Published properties are the Q_PROPERTYs whose names begin with an upper-case
// letter, as the framework names them; Qt's own (objectName, enabled, ...) are
// not published. Lookup by name ignores case.
#pragma once

#include <QMetaProperty>
#include <QMetaType>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Component.h"

class QObject;

enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
};

enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// The handler of a method (event) property: the object that publishes the
// method (the root form) and the method's name. Empty Name: no handler.
struct TMethod {
    QObject* Data = nullptr;
    std::string Name;
    bool operator==(const TMethod& Other) const { return Data == Other.Data && Name == Other.Name; }
};
Q_DECLARE_METATYPE(TMethod)

class TPropInfo {
public:
    TPropInfo() = default;
    explicit TPropInfo(const QMetaProperty& Meta);

    bool IsValid() const { return FMeta.isValid(); }
    explicit operator bool() const { return IsValid(); }

    const std::string& Name() const { return FName; }
    TTypeKind Kind() const { return FKind; }
    TFloatType FloatType() const { return FFloatType; }
    // The type's name (the key of integer-identifier maps): the class info
    // "PropertyType.<Name>" when the class gives one, else Qt's type name.
    std::string TypeName() const;
    // For class-typed properties: the class of the value.
    const QMetaObject* ClassType() const;
    bool HasGetter() const { return FMeta.isReadable(); }
    bool HasSetter() const { return FMeta.isWritable(); }
    const QMetaProperty& Meta() const { return FMeta; }

private:
    QMetaProperty FMeta;
    std::string FName;
    TTypeKind FKind = tkUnknown;
    TFloatType FFloatType = ftDouble;
};

// Published properties of a class, ancestors' first, in declaration order.
std::vector<TPropInfo> GetPropList(const QMetaObject* Class);
// The published property of that name (case ignored), or an invalid one.
TPropInfo GetPropInfo(const QMetaObject* Class, std::string_view Name);
TPropInfo GetPropInfo(const QObject* Instance, std::string_view Name);

// Ordinal kinds (integer, char, enumeration incl. Boolean, set as bits, int64).
int64_t GetOrdProp(const QObject* Instance, const TPropInfo& Prop);
void SetOrdProp(QObject* Instance, const TPropInfo& Prop, int64_t Value);
// String kinds, as UTF-8.
std::string GetStrProp(const QObject* Instance, const TPropInfo& Prop);
void SetStrProp(QObject* Instance, const TPropInfo& Prop, const std::string& Value);
double GetFloatProp(const QObject* Instance, const TPropInfo& Prop);
void SetFloatProp(QObject* Instance, const TPropInfo& Prop, double Value);
QObject* GetObjectProp(const QObject* Instance, const TPropInfo& Prop);
// Raises EInvalidCast when Value is not of the property's class.
void SetObjectProp(QObject* Instance, const TPropInfo& Prop, QObject* Value);
TMethod GetMethodProp(const QObject* Instance, const TPropInfo& Prop);
void SetMethodProp(QObject* Instance, const TPropInfo& Prop, const TMethod& Value);
QVariant GetVariantProp(const QObject* Instance, const TPropInfo& Prop);
void SetVariantProp(QObject* Instance, const TPropInfo& Prop, const QVariant& Value);

// Enumeration names ("False"/"True" for Booleans); empty when out of range.
std::string GetEnumName(const TPropInfo& Prop, int64_t Value);
// -1 when the type has no such name (case ignored).
int64_t GetEnumValue(const TPropInfo& Prop, std::string_view Name);
// Set element names present in Bits, in bit order (bits 0 to 31).
std::vector<std::string> SetToNames(const TPropInfo& Prop, uint32_t Bits);
// The bit number of a set element name, or -1.
int SetElementBit(const TPropInfo& Prop, std::string_view Name);

// Integer-identifier maps by type name (colour names, registry roots).
using TIdentToInt = std::function<bool(std::string_view Ident, int64_t& Value)>;
using TIntToIdent = std::function<bool(int64_t Value, std::string& Ident)>;
void RegisterIntegerConsts(const std::string& TypeName, TIdentToInt IdentToInt, TIntToIdent IntToIdent);
TIdentToInt FindIdentToInt(const std::string& TypeName);
TIntToIdent FindIntToIdent(const std::string& TypeName);

// A published method of Root by name (slots and invokables), case ignored.
bool HasPublishedMethod(const QObject* Root, std::string_view Name);

// Component model. Components are TComponents and framework controls (widgets
// of our T... classes); plain Qt widgets inside a control (a tab widget's
// page stack) are transparent, their children count as the control's own.
bool IsComponent(const QObject* Object);
bool IsSubComponent(const QObject* Object);
void SetSubComponent(QObject* Object, bool Value);
TComponent::TComponentState ComponentStateOf(const QObject* Object);
std::string ComponentName(const QObject* Object);
// The component that owns Object in the framework's sense: its parent,
// passing over Qt's own widgets inside a control.
QObject* ComponentOwner(const QObject* Object);
// The framework's children enumeration, in creation order. Root is kept for
// the framework's signature: in this model a component's children are the
// components below it, whoever the root is.
void GetChildren(const QObject* Component, const QObject* Root, const std::function<void(QObject*)>& Proc);
// A component reachable from anywhere: a top-level window by name.
QObject* FindGlobalComponent(std::string_view Name);
// Class inheritance, class names compared without case (how the framework
// matches classes registered by name).
bool InheritsFromName(const QMetaObject* Class, const QMetaObject* Ancestor);
// The number of parent steps from Class up to Ancestor, or -1.
int InheritanceDistance(const QMetaObject* Class, const QMetaObject* Ancestor);
