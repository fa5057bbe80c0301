// Form placement: a component on a form that saves the form's window state,
// position and active control into an INI file or a registry key when the
// form closes (or is destroyed while open) and restores them each time it is
// shown; it can forbid resizing and impose minimum and maximum track sizes.
// Links let other components save and load their settings at the same
// moments. TFormStorage adds listed published properties of the form's
// components and named values.
#pragma once

#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Registry.h"
#include "platform/gui/Component.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Persistent.h"
#include "qv/AppUtils.h"
#include "qv/QvProps.h"

class TIniFile;
class TRegIniFile;

namespace qv {

class TQvWindowHook;
class TFormPlacement;

enum TPlacementOption { fpState = 0x1, fpPosition = 0x2, fpActiveControl = 0x4 };
using TPlacementOptions = int;
enum TPlacementRegRoot { prCurrentUser, prLocalMachine, prCurrentConfig, prClassesRoot, prUsers, prDynData };
enum TPlacementOperation { poSave, poRestore };

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Minimum and maximum sizes of the form's window; 0 leaves a limit as the
// system has it. The maximised size and position have no use here and are
// only kept.
class TWinMinMaxInfo : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int MaxPosLeft READ MaxPosLeft WRITE SetMaxPosLeft)
    Q_PROPERTY(int MaxPosTop READ MaxPosTop WRITE SetMaxPosTop)
    Q_PROPERTY(int MaxSizeHeight READ MaxSizeHeight WRITE SetMaxSizeHeight)
    Q_PROPERTY(int MaxSizeWidth READ MaxSizeWidth WRITE SetMaxSizeWidth)
    Q_PROPERTY(int MaxTrackHeight READ MaxTrackHeight WRITE SetMaxTrackHeight)
    Q_PROPERTY(int MaxTrackWidth READ MaxTrackWidth WRITE SetMaxTrackWidth)
    Q_PROPERTY(int MinTrackHeight READ MinTrackHeight WRITE SetMinTrackHeight)
    Q_PROPERTY(int MinTrackWidth READ MinTrackWidth WRITE SetMinTrackWidth)

public:
    explicit TWinMinMaxInfo(TFormPlacement* AOwner) : FOwner(AOwner) {}
    int GetMinMaxInfo(int Index) const { return FValues[Index]; }
    void SetMinMaxInfo(int Index, int Value);
    bool DefaultMinMaxInfo() const;
    void Assign(const TWinMinMaxInfo& Source);

    int MaxPosLeft() const { return FValues[0]; }
    void SetMaxPosLeft(int V) { SetMinMaxInfo(0, V); }
    int MaxPosTop() const { return FValues[1]; }
    void SetMaxPosTop(int V) { SetMinMaxInfo(1, V); }
    int MaxSizeHeight() const { return FValues[2]; }
    void SetMaxSizeHeight(int V) { SetMinMaxInfo(2, V); }
    int MaxSizeWidth() const { return FValues[3]; }
    void SetMaxSizeWidth(int V) { SetMinMaxInfo(3, V); }
    int MaxTrackHeight() const { return FValues[4]; }
    void SetMaxTrackHeight(int V) { SetMinMaxInfo(4, V); }
    int MaxTrackWidth() const { return FValues[5]; }
    void SetMaxTrackWidth(int V) { SetMinMaxInfo(5, V); }
    int MinTrackHeight() const { return FValues[6]; }
    void SetMinTrackHeight(int V) { SetMinMaxInfo(6, V); }
    int MinTrackWidth() const { return FValues[7]; }
    void SetMinTrackWidth(int V) { SetMinMaxInfo(7, V); }

private:
    TFormPlacement* FOwner;
    int FValues[8] = {};
};

class TIniLink;

class TFormPlacement : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(bool PreventResize READ PreventResize WRITE SetPreventResize)
    Q_PROPERTY(bool UseRegistry READ UseRegistry WRITE SetUseRegistry)
    Q_PROPERTY(int Version READ Version WRITE SetVersion)

public:
    // On a form the placement takes over the form's OnShow, OnCloseQuery and
    // OnDestroy (calling the form's own handlers too).
    explicit TFormPlacement(QObject* AOwner = nullptr);
    ~TFormPlacement() override;

    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    // Empty: the default (GetDefaultIniRegKey or GetDefaultIniName).
    std::string IniFileName() const;
    void SetIniFileName(const std::string& Value) { FIniFileName = Value; }
    // Empty: the owner's default section (a form's class name).
    std::string IniSection() const;
    void SetIniSection(const std::string& Value) { FIniSection = Value; }
    const std::string& IniSectionValue() const { return FIniSection; }
    TWinMinMaxInfo* MinMaxInfo() const { return FWinMinMaxInfo.get(); }
    TPlacementOptions Options() const { return FOptions; }
    void SetOptions(TPlacementOptions Value) { FOptions = Value; }
    bool PreventResize() const { return FPreventResize; }
    void SetPreventResize(bool Value);
    TPlacementRegRoot RegistryRoot() const { return FRegistryRoot; }
    void SetRegistryRoot(TPlacementRegRoot Value) { FRegistryRoot = Value; }
    bool UseRegistry() const { return FUseRegistry; }
    void SetUseRegistry(bool Value) { FUseRegistry = Value; }
    int Version() const { return FVersion; }
    void SetVersion(int Value) { FVersion = Value; }
    TNotifyEvent OnSavePlacement;
    TNotifyEvent OnRestorePlacement;

    void SaveFormPlacement();
    void RestoreFormPlacement();
    std::string ReadString(const std::string& Ident, const std::string& Default);
    void WriteString(const std::string& Ident, const std::string& Value);
    int ReadInteger(const std::string& Ident, int Default);
    void WriteInteger(const std::string& Ident, int Value);
    // Erases IniSection and the sections below it ("Section.x", "Section\x").
    void EraseSections();
    TForm* GetForm() const;
    // The open settings object (only during a save, a restore or a single
    // read or write), else none.
    TIniObject GetIniFile() const;
    void MinMaxInfoModified();

    void AddLink(TIniLink* ALink);
    void RemoveLink(TIniLink* ALink);

    // The form's event handlers while the placement watches them.
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormDestroy(TObject* Sender);

    virtual std::string DoReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
    virtual void DoWriteString(const std::string& Section, const std::string& Ident, const std::string& Value);

protected:
    virtual void SavePlacement();
    virtual void RestorePlacement();
    void IniNeeded(bool ReadOnly);
    void IniFree();
    void NotifyLinks(TPlacementOperation Operation);
    bool FRestored = false;

private:
    // Frees the settings object when the operation that opened it ends.
    struct TIniFreer {
        TFormPlacement* P;
        ~TIniFreer() { P->IniFree(); }
    };
    void SetEvents();
    void RestoreEvents();
    void CheckToggleHook();
    void ApplyLimits();

    bool FActive = true;
    std::string FIniFileName;
    std::string FIniSection;
    TPlacementOptions FOptions = 0;
    bool FPreventResize = false;
    TPlacementRegRoot FRegistryRoot = prCurrentUser;
    bool FUseRegistry = false;
    int FVersion = 0;
    bool FSaved = false;
    bool FDestroying = false;
    std::unique_ptr<TIniFile> FIniFile;
    std::unique_ptr<TRegIniFile> FRegIniFile;
    std::vector<TIniLink*> FLinks;
    std::unique_ptr<TWinMinMaxInfo> FWinMinMaxInfo;
    TQvWindowHook* FWinHook;
    QPointer<TForm> FForm;
    QSize FFormMinimum, FFormMaximum;  // the form's own limits, put back when ours go
    TForm::TNotifyEvent FSaveFormShow;
    TForm::TCloseQueryEvent FSaveFormCloseQuery;
    TForm::TNotifyEvent FSaveFormDestroy;
};

class TIniLink : public TPersistent {
    Q_OBJECT

public:
    TIniLink() = default;
    ~TIniLink() override;
    TFormPlacement* Storage() const { return FStorage; }
    void SetStorage(TFormPlacement* Value);
    TIniObject GetIniObject() const;
    // The storage's IniSection as set, followed by "\"; empty without one.
    std::string GetRootSection() const;
    virtual void SaveToIni();
    virtual void LoadFromIni();
    TNotifyEvent OnSave;
    TNotifyEvent OnLoad;

private:
    friend class TFormPlacement;
    TFormPlacement* FStorage = nullptr;
};

class TStoredValues;

class TStoredValue : public TCollectionItem {
    Q_OBJECT

public:
    using TStoredValueEvent = std::function<void(TStoredValue* Sender, QVariant& Value)>;

    const std::string& Name() const { return FName; }
    // Raises Exception "String list does not allow duplicates" for a name
    // another item has (case ignored), keeping the old one.
    void SetName(const std::string& Value);
    QVariant Value;
    // When set, the value is stored XOR-encoded with it (hexadecimal text).
    std::string KeyString;
    TStoredValueEvent OnSave;
    TStoredValueEvent OnRestore;

    virtual void Save();
    virtual void Restore();
    void Clear() { Value = QVariant(); }
    bool IsValueStored() const { return Value.isValid(); }
    TStoredValues* StoredValues() const;

private:
    std::string FName;
};

class TStoredValues : public TCollection {
    Q_OBJECT

public:
    explicit TStoredValues(QObject* Parent = nullptr);
    TFormPlacement* Storage = nullptr;

    TStoredValue* Items(int Index) const { return static_cast<TStoredValue*>(TCollection::Items(Index)); }
    int IndexOf(const std::string& Name) const;
    // The item's value, or an invalid (null) variant when there is none.
    QVariant StoredValue(const std::string& Name) const;
    // Adds an item of that name when there is none.
    void SetStoredValue(const std::string& Name, const QVariant& Value);
    virtual void SaveValues();
    virtual void RestoreValues();
};

class TFormStorage : public TFormPlacement {
    Q_OBJECT

public:
    explicit TFormStorage(QObject* AOwner = nullptr);

    // Lines "Component.Property", bound to the owner's components.
    TStoredList& StoredProps() { return FStoredProps; }
    void SetStoredProps(const std::vector<std::string>& Lines);
    TStoredValues* StoredValues() const { return FStoredValues; }
    QVariant StoredValue(const std::string& Name) const { return FStoredValues->StoredValue(Name); }
    void SetStoredValue(const std::string& Name, const QVariant& Value) { FStoredValues->SetStoredValue(Name, Value); }

    virtual void SaveProperties();
    virtual void RestoreProperties();

protected:
    void SavePlacement() override;
    void RestorePlacement() override;

private:
    TStoredList FStoredProps;
    TStoredValues* FStoredValues;
};

} // namespace qv
