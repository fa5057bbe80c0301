// A form laid out like the options dialog as far as its stored properties go:
// the same page, group and control names and classes, the 36 stored paths and
// the controls' start values; and a component with what the options dialog
// does not have (a collection, a reference, unpublished properties).
#pragma once

#include <string>

#include <QImage>

#include "platform/base/Streams.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "propstorage/PropStorage.h"

class TColumn : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)

public:
    int Width() const { return FWidth; }
    void SetWidth(int v) { FWidth = v; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& v) { FTitle = v; }

private:
    int FWidth = 64;
    QString FTitle;
};

// A component with a collection, a reference to a control, two pictures
// and two unpublished properties.
class TGrid : public TComponent, public IDefineProperties {
    Q_OBJECT
    Q_PROPERTY(TCollection* Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(QWidget* Focus READ Focus WRITE SetFocus)
    Q_PROPERTY(TBitmap* Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(QImage Image READ Image WRITE SetImage)

public:
    explicit TGrid(QObject* Owner) : TComponent(Owner), FColumns([] { return new TColumn; }, this) {}
    TCollection* Columns() { return &FColumns; }
    void SetColumns(TCollection*) {}
    QWidget* Focus() const { return FFocus; }
    void SetFocus(QWidget* v) { FFocus = v; }
    TBitmap* Picture() { return &FPicture; }
    void SetPicture(const TBitmap* v) { FPicture.Assign(v); }
    QImage Image() const { return FImage; }
    void SetImage(const QImage& v) { FImage = v; }
    TColumn* Column(int i) { return static_cast<TColumn*>(FColumns.Items(i)); }

    void DefineProperties(TFiler& Filer) override
    {
        Filer.DefineProperty(
            "Secret", [this](TReader& R) { Secret = R.ReadInteger(); },
            [this](TWriter& W) { W.WriteInteger(Secret); }, true);
        Filer.DefineBinaryProperty(
            "Blob",
            [this](TStream& S) {
                Blob.assign(static_cast<size_t>(S.Size()), '\0');
                S.ReadBuffer(Blob.data(), S.Size());
            },
            [this](TStream& S) { S.WriteBuffer(Blob.data(), static_cast<int64_t>(Blob.size())); }, true);
    }

    int Secret = 0;
    std::string Blob;

private:
    TCollection FColumns;
    QWidget* FFocus = nullptr;
    TBitmap FPicture;
    QImage FImage;
};

class TFormOptions : public TForm {
    Q_OBJECT

public:
    // Manager may be none. Finished, the storage is hooked to the form as a
    // form resource leaves it; else FinishLoading does that.
    explicit TFormOptions(TPropStorageManager* Manager = nullptr, bool Finish = true);
    void FinishLoading();
    ~TFormOptions() override { Destroying(); }

    // Control by name, anywhere on the form.
    template <class T>
    T* Control(const char* Name) const
    {
        return findChild<T*>(QString::fromLatin1(Name));
    }
    // Every stored value as "path=value" lines, for comparing two states.
    std::string Snapshot() const;
    // Gives every stored control a value different from its start value.
    void ChangeAll();

    TPropStorage* PropStorage;
    TPageControl* PageControl;
};

// The 36 stored paths, in the order the dialog lists them (not sorted).
const std::vector<std::string>& StoredPaths();
// The stored text of the start values, CR LF lines; the folder line holds Folder.
std::string DefaultListing(const std::string& Folder);
// The folder the form starts with: the user's home folder.
std::string DefaultFolder();
