// The property storage component: placed on a form, it keeps a sorted list of
// property paths of the form and its controls, and saves and restores those
// properties through a storage manager. It loads when the form is shown,
// saves when the form may close, and saves once more when the form is
// destroyed unless a save already followed the last load.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/gui/Component.h"
#include "propstorage/PropFiler.h"
#include "propstorage/PropStorageMan.h"

class TForm;
class TStream;

// Property paths kept in their own order (each level: own properties first,
// then children by name, then collection selectors) and free of duplicates.
class TPropertyNames : public TStringList {
public:
    explicit TPropertyNames(QObject* Root = nullptr) : FRoot(Root) {}

    QObject* Root() const { return FRoot; }
    // Sets the root and drops the paths that do not resolve against it.
    void SetRoot(QObject* Root);

    // Inserts Path at its sorted place; -1 when it is already there (in any
    // letter case) or, with a root that is not loading, does not resolve.
    int Add(const std::string& Path);
    static int CompareStrings(const std::string& S1, const std::string& S2);

    // Raises EPropertyError "Invalide property path: "..."" for a path
    // without "<P>".
    bool CheckPropertyPath(const std::string& Path) const;
    bool CheckObjectPropertyPath(QObject* Obj, const std::string& Path) const;
    void CheckPropertyNames();
    void Assign(const TStringList& Source);

private:
    QObject* FRoot;
};

// The names of the unpublished properties Persistent declares in its
// DefineProperties hook.
void GetDefinePropertyList(QObject* Persistent, std::vector<std::string>& List);

class TPropStorage : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString Section READ SectionQ WRITE SetSectionQ)
    Q_PROPERTY(TPropStorageManager* StorageManager READ StorageManager WRITE SetStorageManager)

public:
    using TNotifyEvent = std::function<void(TObject* Sender)>;
    using TReadPropEvent =
        std::function<void(TObject* Sender, TPropReader& Reader, const std::string& PropName, bool& Processed)>;
    using TWriteCustomPropsEvent = std::function<void(TObject* Sender, TPropWriter& Writer)>;

    explicit TPropStorage(QObject* AOwner = nullptr);
    ~TPropStorage() override;

    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    // The stored entry's name; derived from the owner when left empty.
    std::string Section() const { return GetSection(); }
    void SetSection(const std::string& Value) { FSection = Value; }
    TPropStorageManager* StorageManager() const { return FStorageManager; }
    void SetStorageManager(TPropStorageManager* Value);
    TPropertyNames& StoredProps() { return FStoredProps; }
    const TPropertyNames& StoredProps() const { return FStoredProps; }
    void SetStoredProps(const TStringList& Value) { FStoredProps.Assign(Value); }

    // Raise what the manager raises (after-events are then not fired).
    void LoadProperties();
    void SaveProperties();
    // Called by the managers.
    void WritePropValues(TStream& Stream);
    void ReadPropValues(TStream& Stream);

    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Take over and give back the owner form's show, close-query and destroy
    // handlers; Loaded takes them over for a storage built while loading.
    void SetEvents();
    void RestoreEvents();

    TNotifyEvent BeforeLoadProps;
    TNotifyEvent AfterLoadProps;
    TNotifyEvent BeforeSaveProps;
    TNotifyEvent AfterSaveProps;
    TReadPropEvent OnReadProp;
    TWriteCustomPropsEvent OnWriteCustomProps;

protected:
    std::string GetSection() const;
    void WriteCustomProps(TPropWriter& Writer);
    void ReadProp(TPropReader& Reader, const std::string& PropName, bool& Processed);
    TForm* GetForm() const;
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormDestroy(TObject* Sender);
    virtual void Save();

private:
    QString SectionQ() const { return QString::fromStdString(FSection); }
    void SetSectionQ(const QString& Value) { FSection = Value.toStdString(); }
    TPropStorageManager* UsedManager() const;

    bool FActive = true;
    std::string FSection;
    TPropStorageManager* FStorageManager = nullptr;
    TPropertyNames FStoredProps;
    TNotifyEvent FOnSave;
    bool FSaved = false;
    std::function<void(TObject*, bool&)> FSaveFormCloseQuery;
    std::function<void(TObject*)> FSaveFormDestroy;
    std::function<void(TObject*)> FSaveFormShow;
    bool FHooked = false;
};
