/*
 * Saves and restores a form's placement and related settings in an INI file or a registry key.
 * TFormPlacement replaces the owning form's OnShow, OnCloseQuery and OnDestroy with its own
 * handlers, which also call the previous ones: showing restores, closing or destroying saves. Each
 * save or restore opens the store on demand and frees it on return through TIniFreer, and within
 * that pass registered TIniLink objects are asked to save or load their own data. TWinMinMaxInfo
 * holds size limits whose changes make TFormPlacement re-check its window hook and reapply the
 * limits. TFormStorage adds named object properties and a collection of named values to the same
 * save and restore passes.
 */
#include "qv/Placemnt.h"

#include <QWidget>

#include "platform/base/IniFiles.h"
#include "platform/base/RegIniFile.h"
#include "platform/base/Strings.h"
#include "platform/gui/TypInfo.h"
#include "qv/QvHook.h"
#include "qv/QvStrUtils.h"

namespace qv {

namespace {

HKEY RootKeyOf(TPlacementRegRoot Root)
{
    switch (Root) {
    case prLocalMachine: return HKEY_LOCAL_MACHINE;
    case prCurrentConfig: return HKEY_CURRENT_CONFIG;
    case prClassesRoot: return HKEY_CLASSES_ROOT;
    case prUsers: return HKEY_USERS;
    case prDynData: return HKEY_DYN_DATA;
    // Any other root, including the current user, maps to HKEY_CURRENT_USER.
    default: return HKEY_CURRENT_USER;
    }
}

// Runs F, handing an exception to the application's handling.
template <class F>
void Guarded(F&& Fn)
{
    // Only std::exception is caught, so other exceptions still leave the form event.
    try {
        Fn();
    } catch (const std::exception& e) {
        ApplicationHandleException(e);
    }
}

} // namespace

void TWinMinMaxInfo::SetMinMaxInfo(int Index, int Value)
{
    // An unchanged value does not notify the owner; any change makes it re-check the hook and
    // reapply limits.
    if (FValues[Index] == Value)
        return;
    FValues[Index] = Value;
    if (FOwner)
        FOwner->MinMaxInfoModified();
}

bool TWinMinMaxInfo::DefaultMinMaxInfo() const
{
    // All zero means no limits set, which lets CheckToggleHook drop the hook.
    for (int v : FValues)
        if (v != 0)
            return false;
    return true;
}

void TWinMinMaxInfo::Assign(const TWinMinMaxInfo& Source)
{
    // Copies every value and notifies even when nothing differs.
    std::copy(std::begin(Source.FValues), std::end(Source.FValues), std::begin(FValues));
    if (FOwner)
        FOwner->MinMaxInfoModified();
}

TFormPlacement::TFormPlacement(QObject* AOwner)
    : TComponent(AOwner), FWinMinMaxInfo(std::make_unique<TWinMinMaxInfo>(this)), FWinHook(new TQvWindowHook(this))
{
    // When the owner is not a TForm, no form events are taken over, so placement is saved only
    // through explicit calls and links.
    FForm = dynamic_cast<TForm*>(AOwner);
    if (FForm) {
        FOptions = fpState | fpPosition;
        // The form's own limits are kept so ApplyLimits can fall back on them for zero entries.
        FFormMinimum = FForm->minimumSize();
        FFormMaximum = FForm->maximumSize();
        SetEvents();
    }
    // The limits are applied again whenever the form is shown or resized.
    FWinHook->AfterMessage = [this](TObject*, QEvent* E, bool&) {
        if (E->type() == QEvent::Show || E->type() == QEvent::Resize)
            ApplyLimits();
    };
}

TFormPlacement::~TFormPlacement()
{
    IniFree();
    // SetStorage(nullptr) calls RemoveLink, which erases the link from FLinks, so the loop shrinks
    // the list until empty.
    while (!FLinks.empty())
        FLinks.back()->SetStorage(nullptr);
    // Puts back the form's previous handlers so it no longer calls into this object.
    RestoreEvents();
}

std::string TFormPlacement::IniFileName() const
{
    if (!FIniFileName.empty())
        return FIniFileName;
    // An explicit name wins; otherwise the default key or file depends on FUseRegistry.
    return FUseRegistry ? GetDefaultIniRegKey() : GetDefaultIniName();
}

std::string TFormPlacement::IniSection() const
{
    if (!FIniSection.empty())
        return FIniSection;
    return GetDefaultSection(Owner());
}

TForm* TFormPlacement::GetForm() const
{
    return FForm;
}

void TFormPlacement::SetEvents()
{
    // The previous handlers are kept before being replaced so each new handler can chain to them
    // and RestoreEvents can put them back.
    FSaveFormShow = FForm->OnShow;
    FSaveFormCloseQuery = FForm->OnCloseQuery;
    FSaveFormDestroy = FForm->OnDestroy;
    FForm->OnShow = [this](TObject* Sender) { FormShow(Sender); };
    FForm->OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    FForm->OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
}

void TFormPlacement::RestoreEvents()
{
    if (!FForm)
        return;
    FForm->OnShow = FSaveFormShow;
    FForm->OnCloseQuery = FSaveFormCloseQuery;
    FForm->OnDestroy = FSaveFormDestroy;
}

void TFormPlacement::FormShow(TObject* Sender)
{
    // Placement is restored before the form's own OnShow runs.
    if (FActive)
        Guarded([this] { RestoreFormPlacement(); });
    if (FSaveFormShow)
        FSaveFormShow(Sender);
}

void TFormPlacement::FormCloseQuery(TObject* Sender, bool& CanClose)
{
    // The form's handler runs first and may veto; placement is saved only if closing is still
    // allowed.
    if (FSaveFormCloseQuery)
        FSaveFormCloseQuery(Sender, CanClose);
    if (CanClose && FActive && FForm)
        Guarded([this] { SaveFormPlacement(); });
}

void TFormPlacement::FormDestroy(TObject* Sender)
{
    // Saving on destroy happens only when close did not save already; FDestroying makes
    // SavePlacement write Visible as true.
    if (FActive && !FSaved) {
        FDestroying = true;
        Guarded([this] { SaveFormPlacement(); });
        FDestroying = false;
    }
    TForm::TNotifyEvent previous = FSaveFormDestroy;
    if (previous)
        previous(Sender);
}

void TFormPlacement::IniNeeded(bool ReadOnly)
{
    // Does nothing while a store is open, so nested reads and writes share it; ReadOnly matters
    // only for the registry.
    if (FIniFile || FRegIniFile)
        return;
    if (FUseRegistry)
        FRegIniFile = std::make_unique<TRegIniFile>(IniFileName(), RootKeyOf(FRegistryRoot), ReadOnly);
    else
        FIniFile = std::make_unique<TIniFile>(IniFilePath(IniFileName()));
}

void TFormPlacement::IniFree()
{
    FIniFile.reset();
    FRegIniFile.reset();
}

TIniObject TFormPlacement::GetIniFile() const
{
    if (FRegIniFile)
        return FRegIniFile.get();
    return FIniFile.get();
}

std::string TFormPlacement::DoReadString(const std::string& Section, const std::string& Ident,
                                         const std::string& Default)
{
    // Inside a save or restore pass the open store is reused; otherwise it is opened for this one
    // call and freed on return.
    if (FIniFile || FRegIniFile)
        return IniReadString(GetIniFile(), Section, Ident, Default);
    IniNeeded(true);
    TIniFreer free{this};
    return IniReadString(GetIniFile(), Section, Ident, Default);
}

void TFormPlacement::DoWriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    if (FIniFile || FRegIniFile) {
        IniWriteString(GetIniFile(), Section, Ident, Value);
        return;
    }
    IniNeeded(false);
    TIniFreer free{this};
    IniWriteString(GetIniFile(), Section, Ident, Value);
}

std::string TFormPlacement::ReadString(const std::string& Ident, const std::string& Default)
{
    return DoReadString(IniSection(), Ident, Default);
}

void TFormPlacement::WriteString(const std::string& Ident, const std::string& Value)
{
    DoWriteString(IniSection(), Ident, Value);
}

int TFormPlacement::ReadInteger(const std::string& Ident, int Default)
{
    // An empty or non-numeric entry yields Default, e.g. "12x".
    return StrToIntDef(ReadString(Ident, ""), Default);
}

void TFormPlacement::WriteInteger(const std::string& Ident, int Value)
{
    WriteString(Ident, std::to_string(Value));
}

void TFormPlacement::EraseSections()
{
    // Acts only when no store is open, then opens one for itself.
    if (FIniFile || FRegIniFile)
        return;
    IniNeeded(false);
    TIniFreer free{this};
    TStringList sections;
    IniReadSections(GetIniFile(), sections);
    std::string section = IniSection();
    // Erases the section and its subsections, e.g. for section "Main" also "Main.Grid" and
    // "Main\Cols".
    for (const std::string& s : sections)
        if (s == section || IsWild(s, section + ".*", false) || IsWild(s, section + "\\*", false))
            IniEraseSection(GetIniFile(), s);
}

void TFormPlacement::SaveFormPlacement()
{
    // While active but never restored, saving is skipped so placement that was not read is not
    // overwritten.
    if (!FRestored && FActive)
        return;
    IniNeeded(false);
    TIniFreer free{this};
    IniWriteInteger(GetIniFile(), IniSection(), "FormVersion", FVersion);
    SavePlacement();
    if (OnSavePlacement)
        OnSavePlacement(this);
    FSaved = true;
}

void TFormPlacement::RestoreFormPlacement()
{
    // Cleared so a later FormDestroy saves again.
    FSaved = false;
    IniNeeded(true);
    TIniFreer free{this};
    // Restored, also when the stored version is too old or reading fails.
    struct TSetRestored {
        bool& Flag;
        ~TSetRestored() { Flag = true; }
    } restored{FRestored};
    // An older stored version skips all reading, e.g. FVersion 2 with a stored 1, or a missing
    // entry read as 0.
    if (IniReadInteger(GetIniFile(), IniSection(), "FormVersion", 0) < FVersion)
        return;
    RestorePlacement();
    FRestored = true;
    if (OnRestorePlacement)
        OnRestorePlacement(this);
    if ((FOptions & fpActiveControl) && FForm) {
        std::string name = IniReadString(GetIniFile(), IniSection(), "ActiveControl", "");
        // The first child matching the stored name case-insensitively that can take focus and is
        // enabled becomes the active control.
        for (QWidget* w : FForm->findChildren<QWidget*>())
            if (!name.empty() && SameText(ComponentName(w), name) && w->focusPolicy() != Qt::NoFocus &&
                w->isEnabled()) {
                FForm->SetActiveControl(w);
                break;
            }
    }
}

void TFormPlacement::SavePlacement()
{
    if (FForm) {
        if (FOptions & (fpState | fpPosition)) {
            WriteFormPlacement(FForm, GetIniFile(), IniSection());
            // Visible is true only for a save made during destruction.
            IniWriteBool(GetIniFile(), IniSection(), "Visible", FDestroying);
        }
        if ((FOptions & fpActiveControl) && FForm->ActiveControl())
            IniWriteString(GetIniFile(), IniSection(), "ActiveControl", ComponentName(FForm->ActiveControl()));
    }
    NotifyLinks(poSave);
}

void TFormPlacement::RestorePlacement()
{
    if (FForm)
        ReadFormPlacement(FForm, GetIniFile(), IniSection(), FOptions & fpState, FOptions & fpPosition);
    NotifyLinks(poRestore);
}

void TFormPlacement::SetPreventResize(bool Value)
{
    if (!FForm || Value == FPreventResize)
        return;
    FPreventResize = Value;
    CheckToggleHook();
}

void TFormPlacement::MinMaxInfoModified()
{
    CheckToggleHook();
}

void TFormPlacement::CheckToggleHook()
{
    // The hook is needed only with a form that either has a fixed size or has at least one
    // non-zero limit.
    bool hooked = FForm && (FPreventResize || !FWinMinMaxInfo->DefaultMinMaxInfo());
    FWinHook->SetWinControl(hooked ? FForm.data() : nullptr);
    if (FForm)
        ApplyLimits();
}

void TFormPlacement::ApplyLimits()
{
    if (!FForm)
        return;
    if (FPreventResize) {
        // Fixes the current size; turning PreventResize off runs this again and the minimum and
        // maximum set below replace the fixed size.
        FForm->setFixedSize(FForm->size());
        return;
    }
    const TWinMinMaxInfo& m = *FWinMinMaxInfo;
    // Zero entries fall back to the form's original limits, e.g. MinTrackWidth 300 with the rest 0
    // gives a minimum width of 300 and the original minimum height.
    FForm->setMinimumSize(m.MinTrackWidth() ? m.MinTrackWidth() : FFormMinimum.width(),
                          m.MinTrackHeight() ? m.MinTrackHeight() : FFormMinimum.height());
    FForm->setMaximumSize(m.MaxTrackWidth() ? m.MaxTrackWidth() : FFormMaximum.width(),
                          m.MaxTrackHeight() ? m.MaxTrackHeight() : FFormMaximum.height());
}

void TFormPlacement::AddLink(TIniLink* ALink)
{
    FLinks.push_back(ALink);
    // AddLink and RemoveLink keep the link's FStorage back-pointer in step with FLinks.
    ALink->FStorage = this;
}

void TFormPlacement::RemoveLink(TIniLink* ALink)
{
    ALink->FStorage = nullptr;
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), ALink), FLinks.end());
}

void TFormPlacement::NotifyLinks(TPlacementOperation Operation)
{
    // Iterates over a copy so a link's callback can add or remove links safely during the loop.
    for (TIniLink* link : std::vector<TIniLink*>(FLinks)) {
        if (Operation == poSave)
            link->SaveToIni();
        else
            link->LoadFromIni();
    }
}

TIniLink::~TIniLink()
{
    OnSave = nullptr;
    OnLoad = nullptr;
    // The callbacks are cleared first so unlinking cannot call into them.
    SetStorage(nullptr);
}

void TIniLink::SetStorage(TFormPlacement* Value)
{
    if (FStorage == Value)
        return;
    if (FStorage)
        FStorage->RemoveLink(this);
    if (Value)
        Value->AddLink(this);
}

TIniObject TIniLink::GetIniObject() const
{
    // Without storage an empty object; with it, the store that is open at that moment, as during
    // the save and restore passes that call links.
    return FStorage ? FStorage->GetIniFile() : TIniObject();
}

std::string TIniLink::GetRootSection() const
{
    if (!FStorage || FStorage->IniSectionValue().empty())
        return {};
    // Only an explicit section counts, not the default; "Main" gives "Main\", matching the
    // subsections EraseSections removes.
    return FStorage->IniSectionValue() + "\\";
}

void TIniLink::SaveToIni()
{
    if (OnSave)
        OnSave(this);
}

void TIniLink::LoadFromIni()
{
    if (OnLoad)
        OnLoad(this);
}

void TStoredValue::SetName(const std::string& Value)
{
    // Names are compared case-insensitively: renaming to a case variant of the own name skips the
    // check, and an empty name is allowed.
    if (!Value.empty() && !SameText(Value, FName))
        if (TStoredValues* values = StoredValues(); values && values->IndexOf(Value) >= 0)
            throw Exception("String list does not allow duplicates");
    FName = Value;
}

TStoredValues* TStoredValue::StoredValues() const
{
    return dynamic_cast<TStoredValues*>(Collection());
}

void TStoredValue::Save()
{
    TStoredValues* values = StoredValues();
    if (!values || !values->Storage)
        return;
    QVariant v = Value;
    // OnSave may change the copy before it is written; Value itself is left as it was.
    if (OnSave)
        OnSave(this, v);
    std::string text = v.toString().toStdString();
    if (!KeyString.empty())
        text = XorEncode(KeyString, text);
    values->Storage->WriteString(FName, text);
}

void TStoredValue::Restore()
{
    TStoredValues* values = StoredValues();
    if (!values || !values->Storage)
        return;
    // The current value, encoded the same way, is the default, so a missing entry decodes back to
    // the current value.
    std::string def = Value.toString().toStdString();
    if (!KeyString.empty())
        def = XorEncode(KeyString, def);
    std::string text = values->Storage->ReadString(FName, def);
    if (!KeyString.empty())
        text = XorDecode(KeyString, text);
    // The restored value is always a string variant unless OnRestore converts it.
    QVariant v(QString::fromStdString(text));
    if (OnRestore)
        OnRestore(this, v);
    Value = v;
}

TStoredValues::TStoredValues(QObject* Parent) : TCollection([] { return new TStoredValue; }, Parent) {}

int TStoredValues::IndexOf(const std::string& Name) const
{
    // Case-insensitive, first match wins, -1 when absent.
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), Name))
            return i;
    return -1;
}

QVariant TStoredValues::StoredValue(const std::string& Name) const
{
    int i = IndexOf(Name);
    // An absent name gives an invalid QVariant.
    return i >= 0 ? Items(i)->Value : QVariant();
}

void TStoredValues::SetStoredValue(const std::string& Name, const QVariant& Value)
{
    int i = IndexOf(Name);
    // A missing name adds a new item and names it, so the duplicate check in SetName passes.
    TStoredValue* item = i >= 0 ? Items(i) : static_cast<TStoredValue*>(Add());
    if (i < 0)
        item->SetName(Name);
    item->Value = Value;
}

void TStoredValues::SaveValues()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->Save();
}

void TStoredValues::RestoreValues()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->Restore();
}

TFormStorage::TFormStorage(QObject* AOwner) : TFormPlacement(AOwner), FStoredValues(new TStoredValues(this))
{
    // Items save and restore through this object's ReadString and WriteString under its section.
    FStoredValues->Storage = this;
}

void TFormStorage::SetStoredProps(const std::vector<std::string>& Lines)
{
    FStoredProps.clear();
    for (const std::string& l : Lines)
        FStoredProps.push_back({l, nullptr});
    // Each line starts without an object; UpdateStoredList resolves the entries against the owner.
    UpdateStoredList(Owner(), FStoredProps, true);
}

void TFormStorage::SaveProperties()
{
    TPropsStorage storage;
    storage.Section = IniSection();
    storage.OnWriteString = [this](const std::string& S, const std::string& K, const std::string& V) {
        // DoWriteString reuses the store opened by the save pass or opens one.
        DoWriteString(S, K, V);
    };
    storage.OnEraseSection = [this](const std::string& S) { IniEraseSection(GetIniFile(), S); };
    storage.StoreObjectsProps(Owner(), FStoredProps);
}

void TFormStorage::RestoreProperties()
{
    try {
        TPropsStorage storage;
        storage.Section = IniSection();
        storage.OnReadString = [this](const std::string& S, const std::string& K, const std::string& D) {
            return DoReadString(S, K, D);
        };
        storage.LoadObjectsProps(Owner(), FStoredProps);
    } catch (...) {
        // Stored properties that cannot be loaded keep their values.
    }
}

void TFormStorage::SavePlacement()
{
    TFormPlacement::SavePlacement();
    // Order: form placement and links, then properties, then stored values.
    SaveProperties();
    FStoredValues->SaveValues();
}

void TFormStorage::RestorePlacement()
{
    TFormPlacement::RestorePlacement();
    FRestored = true;
    RestoreProperties();
    FStoredValues->RestoreValues();
}

} // namespace qv
