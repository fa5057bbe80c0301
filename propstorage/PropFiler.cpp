/*
 * Saves chosen published properties of a component tree into the framework's binary form stream
 * and reads them back onto live objects. TPropWriter::WriteOwnerProperties takes dotted paths,
 * writes the owner's properties, then nests one record per component named on a path, each holding
 * its properties and then its child records. Sub-objects and collection items are flattened into
 * prefixed names such as Columns.__Item2.Width. TPropReader::ReadOwnerProperties walks the same
 * records, finds each component by name below its parent and resolves every prefixed name segment
 * by segment. Registered interceptor classes can sit between a target class and its properties;
 * the form interceptor buffers bounds, resolution, window state and active control and applies
 * them after each record's properties are read.
 */
#include "propstorage/PropFiler.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "platform/base/Streams.h"
#include "platform/base/Strings.h"
#include "platform/gui/GraphicsQt.h"

// When false, Error reports every read error as handled, so the load goes on after skipping the
// bad value; when true, the answer of TReader::Error decides.
bool IsRaiseReadError = false;

namespace {

// Nested records deeper than this are hostile data, not a form.
constexpr int MaxRecordDepth = 200;
// Sub-objects nested deeper than this are taken as a cycle.
constexpr int MaxObjectDepth = 32;

bool StartsWith(const std::string& S, const char* Prefix)
{
    // rfind starting at 0 can only match at position 0, so this is a prefix test that never scans
    // the rest of S.
    return S.rfind(Prefix, 0) == 0;
}

// Head and rest of a "."-separated path; the rest is empty without a ".".
void SplitHead(const std::string& Path, std::string& Head, std::string& Rest)
{
    // Example: "Font.Name.X" gives head "Font" and rest "Name.X"; only the first dot splits.
    const size_t dot = Path.find('.');
    if (dot == std::string::npos) {
        Head = Path;
        Rest.clear();
    } else {
        Head = Path.substr(0, dot);
        Rest = Path.substr(dot + 1);
    }
}

// n of "<Item n>": everything between the fifth character and the ">",
// leading blanks allowed.
int ItemIndex(const std::string& Selector)
{
    // Example: "<Item 3>" finds ">" at 7, takes " 3" from position 5 and trims it to 3. Without a
    // ">" the rest of the string is used.
    const size_t close = Selector.find('>', 5);
    const std::string digits = Trim(Selector.substr(5, close == std::string::npos ? std::string::npos : close - 5));
    return StrToInt(digits);
}

// Restores the property-name prefix when a nested write ends, also on failure.
class TPathGuard {
public:
    explicit TPathGuard(std::string& Path) : FPath(Path), FSaved(Path) {}
    ~TPathGuard() { FPath = FSaved; }
    TPathGuard(const TPathGuard&) = delete;
    TPathGuard& operator=(const TPathGuard&) = delete;

private:
    std::string& FPath;
    std::string FSaved;
};

struct TInterceptorRegistry {
    // Targets and Interceptors are parallel: entry i of one belongs to entry i of the other, and
    // every change edits both at the same index.
    std::vector<const QMetaObject*> Targets;
    std::vector<TReadPropertyInterceptorClass> Interceptors;
};

TInterceptorRegistry& InterceptorRegistry()
{
    // Built on first use with the one default pairing, TForm to TFormStoragePropertyInterceptor.
    static TInterceptorRegistry registry{{&TForm::staticMetaObject},
                                         {&TFormStoragePropertyInterceptor::staticMetaObject}};
    return registry;
}

TStoragePropertyInterceptor* CreateInterceptor(TReadPropertyInterceptorClass Class, QObject* Target)
{
    // newInstance needs an invokable constructor taking the target object; null comes back when
    // there is none or the result is not an interceptor, and a wrong-typed object is deleted.
    QObject* o = Class->newInstance(Q_ARG(QObject*, Target));
    auto* ic = qobject_cast<TStoragePropertyInterceptor*>(o);
    if (!ic)
        delete o;
    return ic;
}

TStoragePropertyInterceptor* FindOrCreateInterceptor(
    std::vector<std::unique_ptr<TStoragePropertyInterceptor>>& List, QObject* Obj)
{
    // The registry is checked first, so objects with no interceptor class return null without
    // scanning List. Each object gets at most one interceptor per list, and List owns it.
    TReadPropertyInterceptorClass cls = GetInterceptorForTarget(Obj->metaObject());
    if (!cls)
        return nullptr;
    for (auto& ic : List)
        if (ic->Target() == Obj)
            return ic.get();
    TStoragePropertyInterceptor* ic = CreateInterceptor(cls, Obj);
    if (!ic)
        return nullptr;
    List.emplace_back(ic);
    return ic;
}

int ScreenPixelsPerInch()
{
    // Logical dots per inch rounded to the nearest integer; 96 when no primary screen exists.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return static_cast<int>(std::lround(s->logicalDotsPerInch()));
    return 96;
}

// a * b / c rounded half away from zero, as the system's MulDiv.
int MulDiv(int a, int b, int c)
{
    const int64_t p = int64_t{a} * b;
    const int64_t half = (c < 0 ? -int64_t{c} : int64_t{c}) / 2;
    // The product is formed in 64 bits and half the divisor is added away from zero before
    // dividing. Example: MulDiv(5, 3, 2) = (15 + 1) / 2 = 8, and MulDiv(-5, 3, 2) = (-15 - 1) / 2
    // = -8. c must not be 0.
    int64_t r = ((p < 0) != (c < 0)) ? (p - (p < 0 ? half : -half)) / c : (p + (p < 0 ? -half : half)) / c;
    return static_cast<int>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

// Pictures are published as framework bitmaps or as Qt images and stored as
// the framework stores a bitmap: Name.Data, a binary value of the bitmap's
// form data.
bool IsPicture(const TPropInfo& Prop)
{
    const QMetaType t = Prop.Meta().metaType();
    return t == QMetaType::fromType<TBitmap*>() || t == QMetaType::fromType<QImage>();
}

// The form data of the picture, empty when there is no picture.
std::string PictureData(QObject* Obj, const TPropInfo& Prop)
{
    const QVariant v = Prop.Meta().read(Obj);
    // A QImage is converted into the local bitmap first so both kinds are written by
    // TBitmap::WriteData; a null QImage leaves that bitmap empty.
    TBitmap image;
    const TBitmap* bitmap = &image;
    if (v.metaType() == QMetaType::fromType<QImage>()) {
        if (!v.value<QImage>().isNull())
            QImageToTBitmap(v.value<QImage>(), image);
    } else {
        bitmap = v.value<TBitmap*>();
    }
    // A null bitmap pointer or an empty bitmap gives an empty string, which WritePropValue takes
    // as nothing to store.
    if (!bitmap || bitmap->Empty())
        return {};
    TStringStream data;
    bitmap->WriteData(data);
    return data.DataString();
}

void SetPicture(QObject* Obj, const TPropInfo& Prop, const std::string& Data)
{
    TStringStream in(Data);
    TBitmap bitmap;
    // The data is read into a local TBitmap; an empty result becomes a null QImage, and a bitmap
    // property's setter receives the address of this local, which lives only until return.
    bitmap.ReadData(in);
    if (Prop.Meta().metaType() == QMetaType::fromType<QImage>())
        Prop.Meta().write(Obj, bitmap.Empty() ? QImage() : TBitmapToQImage(bitmap));
    else
        Prop.Meta().write(Obj, QVariant::fromValue(&bitmap));
}

bool OwnedByRoot(const QObject* Component, const QObject* Root)
{
    // Walks the owner chain starting at Component's owner, so Component itself is never compared
    // with Root; true when the chain reaches Root.
    for (const QObject* o = ComponentOwner(Component); o; o = ComponentOwner(o))
        if (o == Root)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- interceptors

TStoragePropertyInterceptor::TStoragePropertyInterceptor(QObject* Target) : FTarget(Target)
{
}

TFormStoragePropertyInterceptor::TFormStoragePropertyInterceptor(QObject* Target)
    : TStoragePropertyInterceptor(Target)
{
    // The current form values are taken at construction so that properties absent from the stream
    // keep them when Readed applies everything together; a target that is not a form leaves the
    // members untouched.
    if (auto* form = qobject_cast<TForm*>(Target)) {
        const QRect r = form->NormalBounds();
        FLeft = r.x();
        FTop = r.y();
        FWidth = r.width();
        FHeight = r.height();
        FPixelsPerInch = form->PixelsPerInch();
        FWindowState = form->WindowState();
        FActiveControl = form->ActiveControl();
    }
}

int TFormStoragePropertyInterceptor::Height() const
{
    // The getters report the form's live normal bounds rather than the buffered values, so writing
    // stores the current geometry; they give 0 for a target that is not a form.
    auto* form = qobject_cast<TForm*>(FTarget);
    return form ? form->NormalBounds().height() : 0;
}

int TFormStoragePropertyInterceptor::Left() const
{
    auto* form = qobject_cast<TForm*>(FTarget);
    return form ? form->NormalBounds().x() : 0;
}

int TFormStoragePropertyInterceptor::Top() const
{
    auto* form = qobject_cast<TForm*>(FTarget);
    return form ? form->NormalBounds().y() : 0;
}

int TFormStoragePropertyInterceptor::Width() const
{
    auto* form = qobject_cast<TForm*>(FTarget);
    return form ? form->NormalBounds().width() : 0;
}

void TFormStoragePropertyInterceptor::SetLeft(int Value)
{
    FLeft = Value;
    // Only a stored left or top marks the position as stored; Readed uses this to stop the form
    // from recentring itself.
    FPositionStored = true;
}

void TFormStoragePropertyInterceptor::SetTop(int Value)
{
    FTop = Value;
    FPositionStored = true;
}

void TFormStoragePropertyInterceptor::Readed()
{
    auto* form = qobject_cast<TForm*>(FTarget);
    if (!form)
        return;
    // A stored 0 (hand-edited or damaged) means no known resolution: keep the
    // bounds as stored rather than dividing by it.
    if (FPixelsPerInch != 0) {
        // Example: bounds stored at 96 pixels per inch and read on a 120 screen turn a width of
        // 400 into MulDiv(400, 120, 96) = 500.
        const int ppi = ScreenPixelsPerInch();
        FHeight = MulDiv(FHeight, ppi, FPixelsPerInch);
        FLeft = MulDiv(FLeft, ppi, FPixelsPerInch);
        FTop = MulDiv(FTop, ppi, FPixelsPerInch);
        FWidth = MulDiv(FWidth, ppi, FPixelsPerInch);
    }
    // The window state and active control are applied before the normal bounds; the buffered
    // active control is set only when non-null.
    form->SetWindowState(FWindowState);
    if (FActiveControl)
        form->SetActiveControl(FActiveControl);
    form->SetNormalBounds(FLeft, FTop, FWidth, FHeight);
    // A form that centres itself would ignore the stored left and top, so outside design mode it
    // switches to its designed position when either was read.
    if (FPositionStored && (form->Position() == TForm::poScreenCenter || form->Position() == TForm::poDesktopCenter) &&
        !(form->ComponentState() & TComponent::csDesigning))
        form->SetPosition(TForm::poDesigned);
}

void RegisterReadPropertyInterceptor(const QMetaObject* TargetClass, TReadPropertyInterceptorClass InterceptorClass)
{
    TInterceptorRegistry& r = InterceptorRegistry();
    // Scans backwards so erasing keeps the unvisited indices valid; any earlier entry for the
    // class goes, so each target class has one interceptor and the latest registration wins.
    for (size_t i = r.Targets.size(); i-- > 0;)
        if (r.Targets[i] == TargetClass) {
            r.Targets.erase(r.Targets.begin() + static_cast<std::ptrdiff_t>(i));
            r.Interceptors.erase(r.Interceptors.begin() + static_cast<std::ptrdiff_t>(i));
        }
    r.Targets.push_back(TargetClass);
    r.Interceptors.push_back(InterceptorClass);
}

void UnregisterReadPropertyInterceptor(const QMetaObject* TargetClass, TReadPropertyInterceptorClass InterceptorClass)
{
    TInterceptorRegistry& r = InterceptorRegistry();
    // Removes only an entry whose target and interceptor both match, so unregistering a class that
    // was since replaced leaves the replacement in place.
    for (size_t i = r.Targets.size(); i-- > 0;)
        if (r.Targets[i] == TargetClass && r.Interceptors[i] == InterceptorClass) {
            r.Targets.erase(r.Targets.begin() + static_cast<std::ptrdiff_t>(i));
            r.Interceptors.erase(r.Interceptors.begin() + static_cast<std::ptrdiff_t>(i));
        }
}

TReadPropertyInterceptorClass GetInterceptorForTarget(const QMetaObject* Class)
{
    const TInterceptorRegistry& r = InterceptorRegistry();
    TReadPropertyInterceptorClass found = nullptr;
    int best = -1;
    // Picks the registered class nearest in inheritance, a negative distance meaning unrelated;
    // ties keep the earlier entry. A TForm subclass gets the form interceptor unless a registered
    // target lies between it and TForm.
    for (size_t i = 0; i < r.Targets.size(); ++i) {
        const int d = InheritanceDistance(Class, r.Targets[i]);
        if (d >= 0 && (best < 0 || d < best)) {
            best = d;
            found = r.Interceptors[i];
        }
    }
    return found;
}

// ---------------------------------------------------------------- children

void GetComponentChildList(QObject* Component, QObject* Root, std::vector<TChildEntry>& List, bool CheckInline)
{
    // The list is cleared first. With CheckInline and a component other than Root, children are
    // gathered with the component's owner as the root.
    List.clear();
    QObject* root = Root;
    if (CheckInline && Component != Root)
        root = ComponentOwner(Component);
    GetChildren(Component, root, [&](QObject* c) { List.push_back({ComponentName(c), c}); });
}

QObject* FindChildComponent(QObject* Component, QObject* Root, const std::string& Name, bool CheckInline)
{
    if (!Component || Name.empty())
        return nullptr;
    std::vector<TChildEntry> list;
    GetComponentChildList(Component, Root, list, CheckInline);
    // Names compare case-insensitively and the first match wins; a null component or empty name
    // gives null without building the list.
    for (const TChildEntry& e : list)
        if (SameText(e.Name, Name))
            return e.Object;
    return nullptr;
}

std::string GetNextPointSeparatedToken(const std::string& Path)
{
    // Example: "Panel1.<P>.Caption" gives "Panel1"; a path without a dot comes back whole.
    const size_t dot = Path.find('.');
    return dot == std::string::npos ? Path : Path.substr(0, dot);
}

// ---------------------------------------------------------------- TPropWriter

TPropWriter::TPropWriter(TStream& Stream, int BufSize) : TWriter(Stream, BufSize)
{
}

TPropWriter::~TPropWriter() = default;

void TPropWriter::OpenRecord(QObject* Component)
{
    // A record starts with the component's class name and name; pushing it onto FOpenComponents
    // lets WriteOwnerProperties close it at the right depth later.
    WriteStr(TComponent::ClassNameOf(Component));
    WriteStr(ComponentName(Component));
    FOpenComponents.push_back(Component);
}

void TPropWriter::WriteOwnerProperties(QObject* Owner, const TStringList& PropList)
{
    // The stream holds the signature, the owner's class and name, its properties and a list end,
    // then the component records, then a closing list end. In a path, "<P>" marks where component
    // names end and the property path begins.
    FRootObject = Owner;
    SetRoot(qobject_cast<TComponent*>(Owner));
    WriteSignature();
    WriteStr(TComponent::ClassNameOf(Owner));
    WriteStr(ComponentName(Owner));
    FInterceptorList.clear();
    FOpenComponents.clear();

    // The owner's own properties.
    for (const std::string& path : PropList) {
        FLastRoots = FOpenComponents;
        FOpenComponents.clear();
        const size_t dot = path.find('.');
        // Every path needs a dot; one headed by "<P>" names an owner property, and its remainder
        // is written as that property's path.
        if (dot == std::string::npos)
            throw EPropertyError("Component name is empty.");
        if (path.compare(0, dot, "<P>") == 0)
            SaveObjectProperyValue(Owner, path.substr(dot + 1), path);
    }
    // The callback may add further owner properties before the owner's property list is closed.
    if (OnWriteOwnerProps)
        OnWriteOwnerProps(*this);
    WriteListEnd();

    // One record per component on a path; sorted paths keep a branch together.
    FOpenComponents.clear();
    for (const std::string& path : PropList) {
        if (GetNextPointSeparatedToken(path) == "<P>")
            continue;
        std::string rest = path;
        QObject* current = Owner;
        size_t level = 1;
        // Each record holds its properties, a list end, its child records and another list end;
        // level is the 1-based depth of token. Example: after "Panel1.Button1.<P>.Caption", the
        // path "Panel1.Button2.<P>.Caption" keeps Panel1 open, ends Button1's properties and child
        // list, and opens Button2 at level 2.
        for (;;) {
            std::string token, after;
            SplitHead(rest, token, after);
            if (token == "<P>") {
                rest = after;
                break;
            }
            if (token.empty())
                throw EPropertyError("Component name is empty.");
            // Names are looked up below the previous component; a name that is not found ends the
            // walk.
            QObject* child = FindChildComponent(current, FRootObject, token, true);
            rest = after;
            if (!child)
                break;
            const size_t n = FOpenComponents.size();
            // Fewer open records than this depth: the deepest record's property list is closed and
            // the child opens nested inside it.
            if (n < level) {
                if (n > 0)
                    WriteListEnd();
                OpenRecord(child);
            } else if (ComponentName(FOpenComponents[level - 1]) != token) {
                WriteListEnd();
                while (FOpenComponents.size() >= level) {
                    WriteListEnd();
                    FOpenComponents.pop_back();
                }
                OpenRecord(child);
            }
            current = child;
            ++level;
            if (rest.empty())
                break;
        }
        if (FOpenComponents.empty())
            throw EListError("List index out of bounds (-1)");
        // The property path after "<P>" is written into the deepest open record.
        SaveObjectProperyValue(FOpenComponents.back(), rest, path);
    }

    // Closes the deepest record's properties, then each open record's child list, then the owner's
    // child list.
    WriteListEnd();
    while (!FOpenComponents.empty()) {
        WriteListEnd();
        FOpenComponents.pop_back();
    }
    WriteListEnd();
    FlushBuffer();
    // Interceptors belong to one write and are dropped once the stream is flushed.
    FInterceptorList.clear();
}

TStoragePropertyInterceptor* TPropWriter::InterceptorFor(QObject* Obj, TReadPropertyInterceptorClass)
{
    // The class argument is ignored; the registry decides, and an object keeps one interceptor for
    // the whole write.
    return FindOrCreateInterceptor(FInterceptorList, Obj);
}

void TPropWriter::SaveObjectProperyValue(QObject* Obj, const std::string& Path, const std::string& FullPath)
{
    if (Path.empty())
        throw EPropertyError("Property name is empty.");
    std::string head, rest;
    SplitHead(Path, head, rest);

    // Collection selectors: "<ForAllItems>" covers every item, "<Item n>" one item. Example: the
    // path Columns.<Item 2>.Width reaches here through WriteClassProp with FPropPath "Columns."
    // and is written as Columns.__Item2.Width.
    if (head == "<ForAllItems>" || StartsWith(head, "<Item")) {
        auto* coll = qobject_cast<TCollection*>(Obj);
        if (!coll)
            throw EPropertyError("Component type is not Collection.");
        auto onItem = [&](int Index, const std::string& Sub) {
            TPathGuard guard(FPropPath);
            FPropPath += "__Item" + std::to_string(Index) + ".";
            SaveObjectProperyValue(coll->Items(Index), Sub, FullPath);
        };
        if (head == "<ForAllItems>") {
            if (!rest.empty()) {
                // With no further path, every item writes the property names built from item 0, so
                // all items are taken to share its properties; an empty collection writes nothing.
                for (int i = 0; i < coll->Count(); ++i)
                    onItem(i, rest);
            } else if (coll->Count() > 0) {
                std::vector<std::string> names;
                BuildPropsList(coll->Items(0), names);
                for (int i = 0; i < coll->Count(); ++i)
                    for (const std::string& name : names)
                        onItem(i, name);
            }
            return;
        }
        const int index = ItemIndex(head);
        TCollectionItem* item = coll->Items(index);
        if (!rest.empty()) {
            onItem(index, rest);
        } else {
            std::vector<std::string> names;
            BuildPropsList(item, names);
            for (const std::string& name : names)
                onItem(index, name);
        }
        return;
    }

    QObject* target = Obj;
    TPropInfo prop;
    // An interceptor's property is used only when it has a getter; otherwise the object's own
    // property of that name is written.
    if (GetInterceptorForTarget(Obj->metaObject()))
        if (TStoragePropertyInterceptor* ic = InterceptorFor(Obj, nullptr)) {
            TPropInfo p = GetPropInfo(ic, head);
            if (p && p.HasGetter()) {
                target = ic;
                prop = p;
            }
        }
    if (!prop)
        prop = GetPropInfo(Obj, head);
    if (!prop) {
        // Not a published property: the object's defined properties are rebuilt and matched
        // case-insensitively. A defined property without a writer is skipped silently, and only a
        // name matching neither list raises.
        DefineObjectProperties(Obj);
        for (auto& d : FDefinedProps)
            if (SameText(d.first, head)) {
                if (d.second) {
                    WritePropName(head);
                    d.second(*this);
                }
                return;
            }
        for (auto& d : FDefinedBinaryProps)
            if (SameText(d.first, head)) {
                if (d.second) {
                    // Binary data is collected in a memory stream first so the name, data and size
                    // can be written together.
                    TMemoryStream data;
                    d.second(data);
                    WritePropName(head);
                    WriteBinary(data.Memory(), data.Size());
                }
                return;
            }
        throw EPropertyError("Invalide property name: " + head);
    }
    WritePropValue(target, prop, rest, FullPath);
}

void TPropWriter::WritePropName(const std::string& Name)
{
    // FPropPath carries the prefixes of enclosing sub-objects and items, so Size inside Font is
    // stored as "Font.Size".
    WriteStr(FPropPath + Name);
}

void TPropWriter::WritePropValue(QObject* Obj, const TPropInfo& Prop, const std::string& Rest,
                                 const std::string& FullPath)
{
    // Without a getter nothing is written. Class properties need a setter or a sub-component
    // value; every other kind needs a setter, so read-only values are never stored.
    if (!Prop.HasGetter())
        return;
    if (Prop.Kind() == tkClass) {
        QObject* value = GetObjectProp(Obj, Prop);
        if (Prop.HasSetter() || (value && IsSubComponent(value)))
            WriteClassProp(Obj, Prop, Rest, FullPath);
        return;
    }
    if (!Prop.HasSetter())
        return;
    switch (Prop.Kind()) {
    case tkInteger: {
        const int64_t v = GetOrdProp(Obj, Prop);
        std::string ident;
        // A registered ident map turns the integer into a name when it knows the value; otherwise
        // the number itself is written.
        const TIntToIdent map = FindIntToIdent(Prop.TypeName());
        WritePropName(Prop.Name());
        if (map && map(v, ident))
            WriteIdent(ident);
        else
            WriteInteger(v);
        break;
    }
    case tkChar:
    case tkWChar:
        WritePropName(Prop.Name());
        WriteChar(static_cast<char16_t>(GetOrdProp(Obj, Prop)));
        break;
    case tkEnumeration: {
        const int64_t v = GetOrdProp(Obj, Prop);
        const std::string name = GetEnumName(Prop, v);
        WritePropName(Prop.Name());
        // A value with no enumeration name falls back to its integer.
        if (name.empty())
            WriteInteger(v);
        else
            WriteIdent(name);
        break;
    }
    case tkSet:
        WritePropName(Prop.Name());
        WriteSet(SetToNames(Prop, static_cast<uint32_t>(GetOrdProp(Obj, Prop))));
        break;
    case tkFloat:
        WritePropName(Prop.Name());
        WriteFloat(GetFloatProp(Obj, Prop));
        break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        WritePropName(Prop.Name());
        WriteString(GetStrProp(Obj, Prop));
        break;
    case tkMethod: {
        const TMethod m = GetMethodProp(Obj, Prop);
        WritePropName(Prop.Name());
        // A handler is stored by name only when it is bound to the root object and the root
        // publishes a method with that name; anything else is written as nil.
        if (m.Data == FRootObject && HasPublishedMethod(FRootObject, m.Name))
            WriteIdent(m.Name);
        else
            WriteValue(vaNil);
        break;
    }
    case tkVariant:
        WritePropName(Prop.Name());
        WriteVariant(GetVariantProp(Obj, Prop));
        break;
    case tkInt64:
        WritePropName(Prop.Name());
        WriteInteger(GetOrdProp(Obj, Prop));
        break;
    default:
        // A list of strings is stored as the framework stores its string
        // lists: Name.Strings, a list of the strings.
        if (Prop.Meta().metaType().id() == QMetaType::QStringList) {
            WritePropName(Prop.Name() + ".Strings");
            WriteListBegin();
            for (const QString& line : Prop.Meta().read(Obj).toStringList())
                WriteString(line.toStdString());
            WriteListEnd();
        } else if (IsPicture(Prop)) {
            // Nothing is stored for an empty picture, as the framework does.
            const std::string data = PictureData(Obj, Prop);
            if (!data.empty()) {
                WritePropName(Prop.Name() + ".Data");
                WriteBinary(data);
            }
        }
        break;
    }
}

void TPropWriter::WriteVariant(const QVariant& Value)
{
    // An invalid variant is written as nil and a null pointer as null, which ReadVariant maps
    // back. Types not listed also become nil, and every integer kind is written as one integer
    // value.
    if (!Value.isValid()) {
        WriteValue(vaNil);
        return;
    }
    switch (Value.metaType().id()) {
    case QMetaType::Nullptr: WriteValue(vaNull); break;
    case QMetaType::Bool: WriteBoolean(Value.toBool()); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::Long: WriteInteger(Value.toLongLong()); break;
    case QMetaType::Float: WriteSingle(Value.toFloat()); break;
    case QMetaType::Double: WriteFloat(Value.toDouble()); break;
    case QMetaType::QString: WriteString(Value.toString().toStdString()); break;
    default: WriteValue(vaNil); break;
    }
}

void TPropWriter::WriteClassProp(QObject* Obj, const TPropInfo& Prop, const std::string& Rest,
                                 const std::string& FullPath)
{
    QObject* value = GetObjectProp(Obj, Prop);
    // A null object is stored explicitly as nil, which ReadPropValue turns back into a null
    // property.
    if (!value) {
        WritePropName(Prop.Name());
        WriteValue(vaNil);
        return;
    }
    // Plain objects and sub-components are written inline under the prefix "Prop."; with a
    // remaining path only that property is written. The guard puts FPropPath back afterwards.
    if (!IsComponent(value) || IsSubComponent(value)) {
        TPathGuard guard(FPropPath);
        const std::string outer = FPropPath;
        FPropPath += Prop.Name() + ".";
        if (!Rest.empty()) {
            SaveObjectProperyValue(value, Rest, FullPath);
            return;
        }
        WriteAllProperties(value);
        // A collection's items follow as one collection value named with the outer prefix; the
        // prefix is cleared so item property names are written bare inside it.
        if (auto* coll = qobject_cast<TCollection*>(value)) {
            FPropPath = outer;
            WritePropName(Prop.Name());
            FPropPath.clear();
            WriteCollection(coll);
        }
        return;
    }
    // Other components are stored as a reference; one that cannot be named is left out.
    const std::string ident = ComponentReference(value);
    if (ident.empty())
        return;
    WritePropName(Prop.Name());
    WriteIdent(ident);
}

std::string TPropWriter::ComponentReference(QObject* Component) const
{
    // Examples: the root gives "Owner"; a component owned by the root gives its name; one owned by
    // a named component under the root gives a chain such as "Frame1.Button1"; a named owner
    // outside the root gives "OwnerName.Button1"; an unnamed or missing owner gives
    // "Button1.Owner".
    if (Component == FRootObject)
        return "Owner";
    QObject* owner = ComponentOwner(Component);
    const std::string name = ComponentName(Component);
    if (owner == FRootObject)
        return name;
    if (!name.empty() && owner && !ComponentName(owner).empty()) {
        if (OwnedByRoot(owner, FRootObject))
            return ComponentReference(owner) + "." + name;
        return ComponentName(owner) + "." + name;
    }
    if (!name.empty())
        return name + ".Owner";
    return {};
}

void TPropWriter::WriteCollection(TCollection* Collection)
{
    TObject* ancestor = Ancestor();
    SetAncestor(nullptr);
    WriteValue(vaCollection);
    // Each item is one list of its properties, and a final list end closes the collection;
    // ReadCollection reads the same shape.
    for (int i = 0; i < Collection->Count(); ++i) {
        WriteListBegin();
        WriteAllProperties(Collection->Items(i));
        WriteListEnd();
    }
    WriteListEnd();
    SetAncestor(ancestor);
}

void TPropWriter::WriteAllProperties(QObject* Obj)
{
    std::vector<std::string> names;
    BuildPropsList(Obj, names);
    for (const std::string& name : names)
        SaveObjectProperyValue(Obj, name, name);
}

void TPropWriter::BuildPropsList(QObject* Obj, std::vector<std::string>& List)
{
    // Guards against sub-objects that lead back to themselves.
    static thread_local int depth = 0;
    // depth counts nested calls on this thread; the local struct's destructor lowers it on every
    // exit, an exception included, so a failed write leaves no count behind.
    if (depth > MaxObjectDepth)
        throw EPropertyError("Invalid property path");
    ++depth;
    struct TDepth {
        ~TDepth() { --depth; }
    } restore;

    std::vector<TPropInfo> props = GetPropList(Obj->metaObject());
    // Names are sorted case-insensitively, and the stable sort keeps the metadata order among
    // equal names.
    std::stable_sort(props.begin(), props.end(),
                     [](const TPropInfo& a, const TPropInfo& b) { return CompareText(a.Name(), b.Name()) < 0; });
    for (const TPropInfo& p : props) {
        if (p.Kind() == tkMethod)
            continue;
        // Method properties are skipped, and so are null and component-valued object properties. A
        // sub-object contributes its own names prefixed with "Prop.", and a collection also lists
        // its own name so WriteClassProp writes its items.
        if (p.Kind() == tkClass) {
            QObject* value = GetObjectProp(Obj, p);
            if (!value || IsComponent(value))
                continue;
            std::vector<std::string> sub;
            BuildPropsList(value, sub);
            for (const std::string& s : sub)
                List.push_back(p.Name() + "." + s);
            if (qobject_cast<TCollection*>(value))
                List.push_back(p.Name());
            continue;
        }
        List.push_back(p.Name());
    }
    // Defined properties go last; DefineObjectProperties is called after the recursion because
    // each call replaces FDefinedProps and FDefinedBinaryProps.
    DefineObjectProperties(Obj);
    for (auto& d : FDefinedProps)
        List.push_back(d.first);
    for (auto& d : FDefinedBinaryProps)
        List.push_back(d.first);
}

void TPropWriter::DefineObjectProperties(QObject* Obj)
{
    // Both lists are shared state, emptied here and refilled by the object's DefineProperties
    // through DefineProperty and DefineBinaryProperty.
    FDefinedProps.clear();
    FDefinedBinaryProps.clear();
    if (auto* d = dynamic_cast<IDefineProperties*>(Obj))
        d->DefineProperties(*this);
}

void TPropWriter::DefineProperty(const std::string& Name, TReaderProc, TWriterProc WriteData, bool)
{
    // Only the name and the write callback are kept, for SaveObjectProperyValue to match and call.
    FDefinedProps.emplace_back(Name, std::move(WriteData));
}

void TPropWriter::DefineBinaryProperty(const std::string& Name, TStreamProc, TStreamProc WriteData, bool)
{
    FDefinedBinaryProps.emplace_back(Name, std::move(WriteData));
}

// ---------------------------------------------------------------- TPropReader

TPropReader::TPropReader(TStream& Stream, int BufSize) : TReader(Stream, BufSize)
{
}

TPropReader::~TPropReader()
{
    // Collections still in an update, as after a read that threw, are ended here.
    for (TCollection* c : FCollectionList)
        c->EndUpdate();
}

bool TPropReader::Error(const std::string& Message)
{
    const bool handled = TReader::Error(Message);
    return IsRaiseReadError ? handled : true;
}

void TPropReader::ReadOwnerProperties(QObject* Owner)
{
    ReadSignature();
    FRootObject = Owner;
    SetRoot(qobject_cast<TComponent*>(Owner));
    // FOwner and FParent start at the owner; child records are looked up below FParent.
    FOwner = Owner;
    FParent = Owner;
    ReadComponent(Owner);
}

void TPropReader::ReadComponent(QObject* Component)
{
    ReadComponentAt(Component, 0);
}

void TPropReader::ReadComponentAt(QObject* Component, int Depth)
{
    if (Depth > MaxRecordDepth)
        throw EReadError(SInvalidImage);
    TFilerFlags flags;
    int childPos;
    ReadPrefix(flags, childPos);
    ReadStr();  // the class name: the live component's class stands
    const std::string name = ReadStr();

    std::unique_ptr<TComponent> temporary;
    QObject* component = Component;
    // A live component passed in becomes FOwner; a nested record is matched by name below FParent.
    if (component) {
        FOwner = component;
    } else {
        component = FindChildComponent(FParent, FRootObject, name, true);
        if (!component) {
            // The component is gone: read its record into a stand-in and drop it.
            temporary = std::make_unique<TComponent>();
            // Its properties and child records are still consumed so the stream stays in step; it
            // is destroyed when this call returns.
            temporary->setObjectName(QString::fromStdString(name));
            component = temporary.get();
        }
    }

    FRecordComponent = component;
    // The interceptor list belongs to one record and starts empty.
    FInterceptorList.clear();
    while (!EndOfList())
        ReadProperty(component);
    ReadListEnd();
    // Collections put into an update by __Item paths are ended once all of the record's properties
    // are read.
    for (TCollection* c : FCollectionList)
        c->EndUpdate();
    FCollectionList.clear();
    std::vector<std::unique_ptr<TStoragePropertyInterceptor>> interceptors;
    // The list is moved out before Readed, so each interceptor applies its buffered values once,
    // in reverse order of creation, and the child records start with an empty list.
    interceptors.swap(FInterceptorList);
    for (auto it = interceptors.rbegin(); it != interceptors.rend(); ++it)
        (*it)->Readed();
    interceptors.clear();

    QObject* savedOwner = FOwner;
    QObject* savedParent = FParent;
    // Child records are searched below this component, and the previous owner and parent are
    // restored after them.
    FOwner = component;
    FParent = component;
    while (!EndOfList())
        ReadComponentAt(nullptr, Depth + 1);
    ReadListEnd();
    FOwner = savedOwner;
    FParent = savedParent;
}

void TPropReader::ReadProperty(QObject* Instance)
{
    const std::string name = ReadStr();
    // valueStart is just past the name, where the value begins.
    const int64_t valueStart = Position();
    try {
        ReadPropertyEntry(Instance, name);
    } catch (Exception& e) {
        if (!FCanHandleExcepts) {
            // A defined property's own reading failed: that ends the load.
            FCanHandleExcepts = true;
            throw;
        }
        // Put the stream behind this entry's value, however far the failure
        // got; a value that cannot be skipped ends the load.
        Stream().Seek(valueStart, soBeginning);
        SkipValue();
        std::string who = ComponentName(Instance);
        if (who.empty())
            who = TComponent::ClassNameOf(Instance);
        // Example message: "Error reading Button1.Caption: " followed by the reason, with the
        // class name used when the component has no name.
        const std::string message = "Error reading " + who + "." + name + ": " + e.Message();
        if (!Error(message)) {
            e.SetMessage(message);
            throw;
        }
    }
}

void TPropReader::ReadPropertyEntry(QObject* Instance, const std::string& Name)
{
    QObject* obj = Instance;
    std::string rest = Name;
    std::string segment;
    for (;;) {
        std::string after;
        SplitHead(rest, segment, after);
        // The loop stops at the last segment; each earlier segment moves obj one step down the
        // path.
        if (rest.find('.') == std::string::npos)
            break;
        rest = after;
        // Example: in "Columns.__Item2.Width", Columns gives the collection and "__Item2" picks
        // item 2. Up to nine digits are read, the collection enters an update once per record, and
        // an index at or past Count leaves obj at the collection.
        if (auto* coll = qobject_cast<TCollection*>(obj); coll && StartsWith(segment, "__Item")) {
            size_t end = 6;
            while (end < segment.size() && segment[end] >= '0' && segment[end] <= '9' && end < 15)
                ++end;
            if (end > 6) {
                if (std::find(FCollectionList.begin(), FCollectionList.end(), coll) == FCollectionList.end()) {
                    coll->BeginUpdate();
                    FCollectionList.push_back(coll);
                }
                const long long index = std::stoll(segment.substr(6, end - 6));
                if (index < coll->Count())
                    obj = coll->Items(static_cast<int>(index));
            }
            continue;
        }
        const TPropInfo prop = GetPropInfo(obj, segment);
        if (!prop)
            throw EPropertyError("Property " + segment + " does not exist");
        // String lists and pictures end the path one segment early: "Lines.Strings" and
        // "Glyph.Data" hold the whole value, as the writer stores them.
        if (prop.Meta().metaType().id() == QMetaType::QStringList && SameText(rest, "Strings")) {
            if (!prop.HasSetter())
                throw EPropertyError("Property is read-only");
            QStringList lines;
            ReadListBegin();
            while (!EndOfList())
                lines.append(QString::fromStdString(ReadString()));
            ReadListEnd();
            prop.Meta().write(obj, lines);
            return;
        }
        if (IsPicture(prop) && SameText(rest, "Data")) {
            if (!prop.HasSetter())
                throw EPropertyError("Property is read-only");
            SetPicture(obj, prop, ReadBinary());
            return;
        }
        // Any other intermediate segment must be an object property holding an object.
        QObject* value = prop.Kind() == tkClass ? GetObjectProp(obj, prop) : nullptr;
        if (!value)
            throw EPropertyError("Invalid property path");
        obj = value;
    }

    // FPropName is the last segment; DefineProperty clears it when a defined property reads the
    // value, which is how a match is detected below.
    FPropName = segment;
    // Lookup order: an interceptor property with a setter, then OnReadOwnerProp for properties on
    // the record's own component, then the published property, then the defined properties.
    if (TStoragePropertyInterceptor* ic = FindOrCreateInterceptor(FInterceptorList, obj)) {
        const TPropInfo p = GetPropInfo(ic, segment);
        if (p && p.HasSetter()) {
            ReadPropValue(ic, p);
            return;
        }
    }
    if (obj == FRecordComponent && OnReadOwnerProp) {
        bool processed = false;
        OnReadOwnerProp(*this, segment, processed);
        if (processed)
            return;
    }
    if (const TPropInfo p = GetPropInfo(obj, segment)) {
        ReadPropValue(obj, p);
        return;
    }
    if (auto* d = dynamic_cast<IDefineProperties*>(obj)) {
        // While DefineProperties runs, a failure in a reader is not handled by ReadProperty and
        // ends the load.
        FCanHandleExcepts = false;
        d->DefineProperties(*this);
        FCanHandleExcepts = true;
    }
    if (!FPropName.empty())
        throw EPropertyError("Property " + segment + " does not exist");
}

uint32_t TPropReader::ReadSet(const TPropInfo& PropInfo)
{
    uint32_t bits = 0;
    for (const std::string& name : TReader::ReadSet()) {
        // A name not in the set type raises; bits from 32 up are dropped.
        const int bit = SetElementBit(PropInfo, name);
        if (bit < 0)
            throw EPropertyError(SInvalidPropertyValue);
        if (bit < 32)
            bits |= 1u << bit;
    }
    return bits;
}

void TPropReader::ReadPropValue(QObject* Instance, const TPropInfo& PropInfo)
{
    if (!PropInfo.HasSetter()) {
        // A read-only sub-component's value is skipped rather than rejected.
        if (PropInfo.Kind() == tkClass) {
            QObject* v = GetObjectProp(Instance, PropInfo);
            if (v && IsSubComponent(v)) {
                SkipValue();
                return;
            }
        }
        throw EPropertyError("Property is read-only");
    }
    switch (PropInfo.Kind()) {
    case tkInteger:
        if (NextValue() == vaIdent) {
            const std::string ident = ReadIdent();
            const TIdentToInt map = FindIdentToInt(PropInfo.TypeName());
            int64_t v = 0;
            if (!map || !map(ident, v))
                throw EPropertyError(SInvalidPropertyValue);
            SetOrdProp(Instance, PropInfo, v);
        } else {
            // Unsigned properties above 2^31 come as 8-byte integers.
            const int64_t v = ReadInt64();
            // Example: 3000000000 is accepted for an unsigned property but rejected for a signed
            // one, whose limit is 2147483647.
            const int64_t high = PropInfo.Meta().metaType().id() == QMetaType::UInt ? UINT32_MAX : INT32_MAX;
            if (v < INT32_MIN || v > high)
                throw EPropertyError(SInvalidPropertyValue);
            SetOrdProp(Instance, PropInfo, v);
        }
        break;
    case tkChar:
    case tkWChar:
        SetOrdProp(Instance, PropInfo, ReadChar());
        break;
    case tkEnumeration: {
        // An unknown name gives a negative value and raises.
        const int64_t v = GetEnumValue(PropInfo, ReadIdent());
        if (v < 0)
            throw EPropertyError(SInvalidPropertyValue);
        SetOrdProp(Instance, PropInfo, v);
        break;
    }
    case tkFloat: {
        double v;
        switch (NextValue()) {
        case vaSingle: v = ReadSingle(); break;
        // Currency is read as an integer scaled by 10000, so 12345 becomes 1.2345.
        case vaCurrency: v = static_cast<double>(ReadCurrency()) / 10000.0; break;
        case vaDate: v = ReadDate(); break;
        default: v = ReadFloat(); break;
        }
        SetFloatProp(Instance, PropInfo, v);
        break;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        SetStrProp(Instance, PropInfo, ReadString());
        break;
    case tkSet:
        SetOrdProp(Instance, PropInfo, ReadSet(PropInfo));
        break;
    case tkClass: {
        const TValueType t = NextValue();
        // nil clears the property, a collection value refills the existing collection, and an
        // identifier is resolved as a component reference.
        if (t == vaNil) {
            ReadValue();
            SetObjectProp(Instance, PropInfo, nullptr);
        } else if (t == vaCollection) {
            ReadValue();
            auto* coll = qobject_cast<TCollection*>(GetObjectProp(Instance, PropInfo));
            if (!coll)
                throw EPropertyError(SInvalidPropertyValue);
            ReadCollection(coll);
        } else {
            // An unresolved reference leaves the property as it is.
            if (QObject* ref = ResolveReference(ReadIdent()))
                SetObjectProp(Instance, PropInfo, ref);
        }
        break;
    }
    case tkMethod:
        if (NextValue() == vaNil) {
            ReadValue();
            SetMethodProp(Instance, PropInfo, TMethod{});
        } else {
            const std::string ident = ReadIdent();
            // Only a published method of the root object is bound; an unknown name leaves the
            // handler as it is.
            if (HasPublishedMethod(FRootObject, ident))
                SetMethodProp(Instance, PropInfo, TMethod{FRootObject, ident});
        }
        break;
    case tkVariant:
        SetVariantProp(Instance, PropInfo, ReadVariant());
        break;
    case tkInt64:
        SetOrdProp(Instance, PropInfo, ReadInt64());
        break;
    default:
        throw EPropertyError(SInvalidPropertyValue);
    }
}

QVariant TPropReader::ReadVariant()
{
    switch (NextValue()) {
    case vaNil: ReadValue(); return {};
    case vaNull: ReadValue(); return QVariant::fromValue(nullptr);
    case vaFalse:
    case vaTrue: return QVariant(ReadBoolean());
    case vaInt8:
    case vaInt16:
    case vaInt32: return QVariant(ReadInteger());
    case vaInt64: return QVariant(static_cast<qlonglong>(ReadInt64()));
    case vaExtended: return QVariant(ReadFloat());
    case vaSingle: return QVariant(ReadSingle());
    case vaCurrency: return QVariant(static_cast<double>(ReadCurrency()) / 10000.0);
    case vaDate: return QVariant(ReadDate());
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String: return QVariant(QString::fromStdString(ReadString()));
    // An unsupported value is consumed before the error is raised.
    default: ReadValue(); throw EPropertyError(SInvalidPropertyValue);
    }
}

void TPropReader::ReadCollection(TCollection* Collection)
{
    Collection->BeginUpdate();
    struct TEnd {
        TCollection* C;
        ~TEnd() { C->EndUpdate(); }
    } end{Collection};
    // Existing items are cleared only when the stream holds at least one item, so an empty
    // collection value keeps them.
    if (!EndOfList())
        Collection->Clear();
    while (!EndOfList()) {
        const TValueType t = NextValue();
        // An optional integer before an item is read and ignored; items are appended in stream
        // order.
        if (t == vaInt8 || t == vaInt16 || t == vaInt32)
            ReadInteger();
        ReadListBegin();
        TCollectionItem* item = Collection->Add();
        while (!EndOfList())
            ReadProperty(item);
        ReadListEnd();
    }
    ReadListEnd();
}

QObject* TPropReader::ResolveReference(const std::string& Ident) const
{
    // resolveFrom walks the parts separated by "." or "->", looking each up below the current
    // component; an "Owner" part keeps the current component, and a part not found ends the walk
    // with null.
    auto resolveFrom = [this](QObject* Start, const std::string& Path) -> QObject* {
        QObject* current = Start;
        size_t i = 0;
        while (current && i <= Path.size()) {
            size_t j = Path.find_first_of(".-", i);
            const std::string part = Path.substr(i, j == std::string::npos ? std::string::npos : j - i);
            if (!SameText(part, "Owner"))
                current = FindChildComponent(current, FRootObject, part, true);
            if (j == std::string::npos)
                break;
            i = j + 1;
            if (Path[j] == '-' && i < Path.size() && Path[i] == '>')
                ++i;
        }
        return current;
    };
    // The root is tried first; failing that, the first part names a global component and the rest
    // is resolved below it. Example: "OtherForm.Button1" is not found under the root and is then
    // looked up below the global OtherForm.
    if (QObject* found = resolveFrom(FRootObject, Ident))
        return found;
    const size_t dot = Ident.find('.');
    if (dot != std::string::npos)
        if (QObject* global = FindGlobalComponent(Ident.substr(0, dot)))
            return resolveFrom(global, Ident.substr(dot + 1));
    return nullptr;
}

void TPropReader::DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc, bool)
{
    // Only the defined property whose name matches the pending FPropName reads the value; clearing
    // FPropName stops later definitions from reading again and tells ReadPropertyEntry the name
    // was found.
    if (!FPropName.empty() && ReadData && SameText(Name, FPropName)) {
        ReadData(*this);
        FPropName.clear();
    }
}

void TPropReader::DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc, bool)
{
    if (!FPropName.empty() && ReadData && SameText(Name, FPropName)) {
        const std::string bytes = ReadBinary();
        TMemoryStream data;
        // The binary value is copied into a memory stream positioned at 0 for the reader callback.
        data.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        data.SetPosition(0);
        ReadData(data);
        FPropName.clear();
    }
}
