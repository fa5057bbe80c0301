/*
 * Keeps sorted, checked lists of property paths and lets a storage component save and restore them
 * through a storage manager. TPropertyNames orders paths level by level with CompareStrings and,
 * outside loading, accepts only paths that resolve from its root: component names up to "<P>",
 * then properties, collection selectors or DefineProperties names. TPropStorage takes over its
 * owner form's show, close-query and destroy handlers, loading on show and saving on close or
 * destruction. It hands the stream work to its own manager or the process default, which calls
 * back into WritePropValues and ReadPropValues.
 */
#include "propstorage/PropStorage.h"

#include <QString>

#include <memory>

#include "platform/base/Streams.h"
#include "platform/gui/Controls.h"

namespace {

// Splits at the first dot: "A.B.C" gives "A" and "B.C"; a path without a dot gives itself and an
// empty rest, and an empty path gives two empty strings.
void SplitHead(const std::string& Path, std::string& Head, std::string& Rest)
{
    const size_t dot = Path.find('.');
    Head = dot == std::string::npos ? Path : Path.substr(0, dot);
    Rest = dot == std::string::npos ? std::string() : Path.substr(dot + 1);
}

QString UpperQ(const std::string& S)
{
    return QString::fromStdString(S).toUpper();
}

bool IsPToken(const std::string& Token)
{
    return UpperQ(Token) == QLatin1String("<P>");
}

// Hands an object's DefineProperties hook a filer that only notes the names.
class TDefinePropertyFiler : public TFiler {
public:
    TDefinePropertyFiler(TStream& Dummy, std::vector<std::string>& List) : TFiler(Dummy, 0), FList(List) {}
    void DefineProperty(const std::string& Name, TReaderProc, TWriterProc, bool) override { FList.push_back(Name); }
    void DefineBinaryProperty(const std::string& Name, TStreamProc, TStreamProc, bool) override
    {
        FList.push_back(Name);
    }

private:
    std::vector<std::string>& FList;
};

// Starts from the parent, so Object itself is never returned even when it is a form.
TForm* ParentForm(const QObject* Object)
{
    for (QObject* p = Object ? Object->parent() : nullptr; p; p = p->parent())
        if (auto* f = qobject_cast<TForm*>(p))
            return f;
    return nullptr;
}

}  // namespace

void GetDefinePropertyList(QObject* Persistent, std::vector<std::string>& List)
{
    // An object without the DefineProperties hook leaves List empty; the dummy stream only
    // satisfies the filer, whose overrides record names and touch no stream.
    List.clear();
    auto* d = dynamic_cast<IDefineProperties*>(Persistent);
    if (!d)
        return;
    TMemoryStream dummy;
    TDefinePropertyFiler filer(dummy, List);
    d->DefineProperties(filer);
}

// ---------------------------------------------------------------- TPropertyNames

void TPropertyNames::SetRoot(QObject* Root)
{
    FRoot = Root;
    CheckPropertyNames();
}

// At each level a "<P>" token sorts first, other "<...>" selectors sort last, and plain names
// compare case-insensitively by locale; equal heads move on to the rests. For "<P>.Left" against
// "Edit1.<P>.Text" the first tokens give -1, and "Edit1" against "<Item0>" also gives -1.
int TPropertyNames::CompareStrings(const std::string& S1, const std::string& S2)
{
    std::string a = S1, b = S2;
    for (;;) {
        if (a.empty() && b.empty())
            return 0;
        std::string ta, ra, tb, rb;
        SplitHead(a, ta, ra);
        SplitHead(b, tb, rb);
        const bool pa = IsPToken(ta), pb = IsPToken(tb);
        if (pa != pb)
            return pa ? -1 : 1;
        const bool la = !ta.empty() && ta[0] == '<', lb = !tb.empty() && tb[0] == '<';
        if (la != lb)
            return la ? 1 : -1;
        const int c = UpperQ(ta).localeAwareCompare(UpperQ(tb));
        if (c != 0)
            return c < 0 ? -1 : 1;
        a = ra;
        b = rb;
    }
}

int TPropertyNames::Add(const std::string& Path)
{
    // While the root is loading its children may not exist yet, so paths are kept unchecked.
    const bool loading = FRoot && (ComponentStateOf(FRoot) & TComponent::csLoading);
    if (FRoot && !loading && !CheckPropertyPath(Path))
        return -1;
    // Linear scan for the first larger entry; an entry equal in any letter case returns -1, so no
    // duplicate is inserted.
    for (int i = 0; i < Count(); ++i) {
        const int c = CompareStrings(Strings(i), Path);
        if (c == 0)
            return -1;
        if (c > 0) {
            Insert(i, Path);
            return i;
        }
    }
    Insert(Count(), Path);
    return Count() - 1;
}

// Walks component names from the root: "Panel1.Edit1.<P>.Text" finds Panel1, then Edit1 from
// there, then checks "Text" on Edit1. A name not found gives false; running out of names before
// "<P>" leaves an empty token and throws.
bool TPropertyNames::CheckPropertyPath(const std::string& Path) const
{
    if (!FRoot)
        return false;
    QObject* obj = FRoot;
    std::string rest = Path;
    for (;;) {
        std::string token, after;
        SplitHead(rest, token, after);
        if (IsPToken(token))
            return CheckObjectPropertyPath(obj, after);
        if (token.empty())
            throw EPropertyError("Invalide property path: \"" + rest + "\"");
        obj = FindChildComponent(obj, FRoot, token, true);
        if (!obj)
            return false;
        rest = after;
    }
}

// A collection accepts "<ForAllItems>", checked against a temporary new item freed on return, and
// "<ItemN>", which moves to item N for a valid index and otherwise stays on the collection. A
// class-kind property moves on to the object it holds; a DefineProperties name is accepted only as
// the last token.
bool TPropertyNames::CheckObjectPropertyPath(QObject* Obj, const std::string& Path) const
{
    if (!Obj || Path.empty())
        return false;
    std::vector<std::unique_ptr<QObject>> temporaries;
    QObject* obj = Obj;
    std::string rest = Path;
    for (;;) {
        std::string token, after;
        SplitHead(rest, token, after);
        const bool last = rest.find('.') == std::string::npos;
        rest = after;
        if (auto* coll = qobject_cast<TCollection*>(obj)) {
            if (UpperQ(token) == QLatin1String("<FORALLITEMS>")) {
                temporaries.emplace_back(coll->CreateItem());
                obj = temporaries.back().get();
                if (last)
                    return true;
                continue;
            }
            if (token.rfind("<Item", 0) == 0) {
                const size_t close = token.find('>', 5);
                int32_t n = -1;
                if (TryStrToInt(Trim(token.substr(5, close == std::string::npos ? std::string::npos : close - 5)), n) &&
                    n >= 0 && n < coll->Count())
                    obj = coll->Items(n);
                if (last)
                    return true;
                continue;
            }
        }
        TPropInfo prop;
        QObject* holder = obj;
        // An interceptor class for the type is searched first; for a class-kind property in
        // mid-path, an interceptor instance wrapping obj becomes the holder the nested object is
        // read from.
        if (TReadPropertyInterceptorClass cls = GetInterceptorForTarget(obj->metaObject())) {
            prop = GetPropInfo(cls, token);
            if (prop && prop.Kind() == tkClass && !last) {
                temporaries.emplace_back(cls->newInstance(Q_ARG(QObject*, obj)));
                holder = temporaries.back().get();
                if (!holder)
                    return false;
            }
        }
        if (!prop)
            prop = GetPropInfo(obj, token);
        if (!prop) {
            std::vector<std::string> defined;
            GetDefinePropertyList(obj, defined);
            for (const std::string& d : defined)
                if (SameText(d, token))
                    return last;
            return false;
        }
        if (last)
            return true;
        if (prop.Kind() == tkClass) {
            obj = GetObjectProp(holder, prop);
            if (!obj)
                return false;
        }
    }
}

void TPropertyNames::CheckPropertyNames()
{
    // Runs backwards so a deletion does not shift entries still to be checked.
    for (int i = Count() - 1; i >= 0; --i)
        if (!CheckPropertyPath(Strings(i)))
            Delete(i);
}

void TPropertyNames::Assign(const TStringList& Source)
{
    if (&Source == this)
        return;
    Clear();
    // Each string goes through Add, so the copy is sorted, free of duplicates and, with a
    // non-loading root, checked.
    for (const std::string& s : Source)
        Add(s);
}

// ---------------------------------------------------------------- TPropStorage

TPropStorage::TPropStorage(QObject* AOwner) : TComponent(AOwner), FStoredProps(AOwner)
{
}

TPropStorage::~TPropStorage()
{
    // Giving the form back its own handlers keeps it from calling lambdas that capture this
    // destroyed object.
    if (!(ComponentState() & csDesigning))
        RestoreEvents();
}

void TPropStorage::SetStorageManager(TPropStorageManager* Value)
{
    FStorageManager = Value;
    // Asks for a removal notice so Notification can clear the pointer before the manager is freed.
    if (Value)
        FreeNotification(Value);
}

void TPropStorage::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FStorageManager)
        FStorageManager = nullptr;
}

TPropStorageManager* TPropStorage::UsedManager() const
{
    // With neither an own nor a default manager, load and save only fire their events.
    return FStorageManager ? FStorageManager : DefaultPropStorageManager();
}

void TPropStorage::LoadProperties()
{
    if (BeforeLoadProps)
        BeforeLoadProps(this);
    // Cleared on each load so FormDestroy saves again unless a save follows.
    FSaved = false;
    if (TPropStorageManager* m = UsedManager())
        m->ReadProperties(*this);
    if (AfterLoadProps)
        AfterLoadProps(this);
}

void TPropStorage::SaveProperties()
{
    if (BeforeSaveProps)
        BeforeSaveProps(this);
    if (TPropStorageManager* m = UsedManager()) {
        m->WriteProperties(*this);
        FSaved = true;
    }
    if (AfterSaveProps)
        AfterSaveProps(this);
}

void TPropStorage::WritePropValues(TStream& Stream)
{
    QObject* owner = Owner();
    if (!owner)
        return;
    // Writes the owner's properties named in FStoredProps; the custom-properties callback reaches
    // OnWriteCustomProps through WriteCustomProps.
    TPropWriter writer(Stream, 1024);
    writer.OnWriteOwnerProps = [this](TPropWriter& W) { WriteCustomProps(W); };
    writer.WriteOwnerProperties(owner, FStoredProps);
}

void TPropStorage::ReadPropValues(TStream& Stream)
{
    QObject* owner = Owner();
    if (!owner)
        return;
    TPropReader reader(Stream, 1024);
    // Each stored property name is offered to OnReadProp first; setting Processed there claims it.
    reader.OnReadOwnerProp = [this](TPropReader& R, const std::string& Name, bool& Processed) {
        ReadProp(R, Name, Processed);
    };
    reader.ReadOwnerProperties(owner);
}

void TPropStorage::WriteCustomProps(TPropWriter& Writer)
{
    if (OnWriteCustomProps)
        OnWriteCustomProps(this, Writer);
}

void TPropStorage::ReadProp(TPropReader& Reader, const std::string& PropName, bool& Processed)
{
    if (OnReadProp)
        OnReadProp(this, Reader, PropName, Processed);
}

// At design time the explicit section is returned even when empty. Otherwise a form owner gives
// its class name, "TMainForm"; a control Edit1 on it gives "TMainFormEdit1"; a non-visual Table1
// owned by it gives "TMainForm.Table1".
std::string TPropStorage::GetSection() const
{
    if (!FSection.empty() || (ComponentState() & csDesigning))
        return FSection;
    QObject* owner = Owner();
    if (!owner)
        return {};
    if (qobject_cast<TForm*>(owner))
        return ClassNameOf(owner);
    const std::string name = ComponentName(owner);
    if (owner->isWidgetType()) {
        if (TForm* form = ParentForm(owner))
            return ClassNameOf(form) + name;
        if (QObject* parent = ComponentOwner(owner))
            return ComponentName(parent) + name;
        return name;
    }
    if (auto* form = qobject_cast<TForm*>(ComponentOwner(owner)))
        return ClassNameOf(form) + "." + name;
    return name;
}

void TPropStorage::Loaded()
{
    const bool wasLoading = ComponentState() & csLoading;
    TComponent::Loaded();
    if (wasLoading && !(ComponentState() & csDesigning))
        SetEvents();
}

TForm* TPropStorage::GetForm() const
{
    return qobject_cast<TForm*>(Owner());
}

void TPropStorage::SetEvents()
{
    TForm* form = GetForm();
    // FHooked keeps a second call from saving these lambdas as the previous handlers, which would
    // make them call themselves.
    if (!form || FHooked)
        return;
    FSaveFormShow = form->OnShow;
    FSaveFormCloseQuery = form->OnCloseQuery;
    FSaveFormDestroy = form->OnDestroy;
    form->OnShow = [this](TObject* Sender) { FormShow(Sender); };
    form->OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    form->OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
    FHooked = true;
}

void TPropStorage::RestoreEvents()
{
    TForm* form = GetForm();
    if (!form || !FHooked)
        return;
    form->OnShow = FSaveFormShow;
    form->OnCloseQuery = FSaveFormCloseQuery;
    form->OnDestroy = FSaveFormDestroy;
    FHooked = false;
}

void TPropStorage::FormShow(TObject* Sender)
{
    // Load errors reach the application only when IsRaiseReadError is set; the previous handler
    // runs after loading either way.
    if (FActive) {
        try {
            LoadProperties();
        } catch (const std::exception& e) {
            if (IsRaiseReadError)
                ApplicationHandleException(e);
        }
    }
    if (FSaveFormShow)
        FSaveFormShow(Sender);
}

void TPropStorage::FormCloseQuery(TObject* Sender, bool& CanClose)
{
    // The previous handler runs first so it can veto closing; saving needs the form still allowed
    // to close and holding a window handle.
    if (FSaveFormCloseQuery)
        FSaveFormCloseQuery(Sender, CanClose);
    TForm* form = GetForm();
    if (CanClose && FActive && form && form->HandleAllocated()) {
        try {
            SaveProperties();
        } catch (const std::exception& e) {
            ApplicationHandleException(e);
        }
    }
}

void TPropStorage::FormDestroy(TObject* Sender)
{
    // Skipped when a save already followed the last load, as after a close query that saved.
    if (FActive && !FSaved) {
        try {
            SaveProperties();
        } catch (const std::exception& e) {
            ApplicationHandleException(e);
        }
    }
    if (FSaveFormDestroy)
        FSaveFormDestroy(Sender);
}

void TPropStorage::Save()
{
    if (FOnSave)
        FOnSave(this);
}
