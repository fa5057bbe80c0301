// The stored-property stream: a chosen list of property paths of a form and
// the components on it written as a component stream (TPropWriter), and such
// a stream applied back to the live form (TPropReader). Paths look like
// "PageControl.tsHotkeys.hkCaptureDesktop.<P>.HotKey": component names up to
// "<P>", then a property, sub-properties and collection selectors.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/ComponentStream.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Persistent.h"
#include "platform/gui/TypInfo.h"

class TStringList;
class TCollection;

DC_EXCEPTION_KIND(EPropertyError, Exception)

// Raise read errors of single properties instead of skipping them. False in
// this program.
extern bool IsRaiseReadError;

// Publishes properties on behalf of the objects of a class; created for one
// write, or for one record being read (Readed runs when its properties are done).
class TStoragePropertyInterceptor : public TPersistent {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TStoragePropertyInterceptor(QObject* Target);
    virtual bool NeedIntercept() { return true; }
    virtual void Readed() {}
    QObject* Target() const { return FTarget; }

protected:
    QObject* FTarget;
};

// A class reference: its meta-object creates the interceptor with its
// invokable (QObject* Target) constructor.
using TReadPropertyInterceptorClass = const QMetaObject*;

// Stores a form's normal-state bounds, window state and active control.
class TFormStoragePropertyInterceptor : public TStoragePropertyInterceptor {
    Q_OBJECT
    Q_PROPERTY(QWidget* ActiveControl READ ActiveControl WRITE SetActiveControl)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int PixelsPerInch READ PixelsPerInch WRITE SetPixelsPerInch)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(TForm::TWindowState WindowState READ WindowState WRITE SetWindowState)

public:
    Q_INVOKABLE explicit TFormStoragePropertyInterceptor(QObject* Target);
    void Readed() override;
    // Kept for the framework's protocol; the placement is read on demand.
    void GetNotmalFormPlacement() {}

    QWidget* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(QWidget* Value) { FActiveControl = Value; }
    int Height() const;
    void SetHeight(int Value) { FHeight = Value; }
    int Left() const;
    void SetLeft(int Value);
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
    int Top() const;
    void SetTop(int Value);
    int Width() const;
    void SetWidth(int Value) { FWidth = Value; }
    TForm::TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TForm::TWindowState Value) { FWindowState = Value; }

private:
    QWidget* FActiveControl = nullptr;
    int FHeight = 0;
    int FLeft = 0;
    int FPixelsPerInch = 0;
    bool FPositionStored = false;
    int FTop = 0;
    int FWidth = 0;
    TForm::TWindowState FWindowState = TForm::wsNormal;
};

// Replaces any earlier pair for TargetClass.
void RegisterReadPropertyInterceptor(const QMetaObject* TargetClass, TReadPropertyInterceptorClass InterceptorClass);
void UnregisterReadPropertyInterceptor(const QMetaObject* TargetClass, TReadPropertyInterceptorClass InterceptorClass);
// The interceptor of the nearest registered ancestor of Class, or none.
TReadPropertyInterceptorClass GetInterceptorForTarget(const QMetaObject* Class);

struct TChildEntry {
    std::string Name;
    QObject* Object;
};
void GetComponentChildList(QObject* Component, QObject* Root, std::vector<TChildEntry>& List, bool CheckInline);
// The child named Name (case ignored), or none.
QObject* FindChildComponent(QObject* Component, QObject* Root, const std::string& Name, bool CheckInline);
// The text before the first ".", or the whole path.
std::string GetNextPointSeparatedToken(const std::string& Path);

class TPropWriter : public TWriter {
public:
    using TWriteOwnerPropsEvent = std::function<void(TPropWriter& Writer)>;

    TPropWriter(TStream& Stream, int BufSize);
    ~TPropWriter() override;

    // The whole stream for Owner and the sorted paths of PropList.
    void WriteOwnerProperties(QObject* Owner, const TStringList& PropList);
    // The property entries that Path selects on Obj.
    void SaveObjectProperyValue(QObject* Obj, const std::string& Path, const std::string& FullPath);
    void WritePropName(const std::string& Name);
    void WriteCollection(TCollection* Collection);
    void WriteAllProperties(QObject* Obj);
    void BuildPropsList(QObject* Obj, std::vector<std::string>& List);
    void DefineObjectProperties(QObject* Obj);

    void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
    void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

    QObject* RootObject() const { return FRootObject; }
    TWriteOwnerPropsEvent OnWriteOwnerProps;

private:
    void OpenRecord(QObject* Component);
    void WritePropValue(QObject* Obj, const TPropInfo& Prop, const std::string& Rest, const std::string& FullPath);
    void WriteClassProp(QObject* Obj, const TPropInfo& Prop, const std::string& Rest, const std::string& FullPath);
    void WriteVariant(const QVariant& Value);
    std::string ComponentReference(QObject* Component) const;
    TStoragePropertyInterceptor* InterceptorFor(QObject* Obj, TReadPropertyInterceptorClass Class);

    QObject* FRootObject = nullptr;
    std::vector<std::pair<std::string, TWriterProc>> FDefinedProps;
    std::vector<std::pair<std::string, TStreamProc>> FDefinedBinaryProps;
    std::vector<QObject*> FOpenComponents;
    std::vector<QObject*> FLastRoots;
    std::string FPropPath;
    std::vector<std::unique_ptr<TStoragePropertyInterceptor>> FInterceptorList;
};

class TPropReader : public TReader {
public:
    using TReadOwnerPropEvent = std::function<void(TPropReader& Reader, const std::string& PropName, bool& Processed)>;

    TPropReader(TStream& Stream, int BufSize);
    ~TPropReader() override;

    void ReadOwnerProperties(QObject* Owner);
    // Component given: the record is read into it; none: into the child of
    // the current parent that the record names (or into a temporary one).
    void ReadComponent(QObject* Component);
    void ReadProperty(QObject* Instance);
    void ReadPropValue(QObject* Instance, const TPropInfo& PropInfo);
    void ReadCollection(TCollection* Collection);
    using TReader::ReadSet;
    // The bits of a set value of the property's type.
    uint32_t ReadSet(const TPropInfo& PropInfo);

    // Handled unless IsRaiseReadError is set.
    bool Error(const std::string& Message) override;

    void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
    void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

    QObject* RootObject() const { return FRootObject; }
    QObject* Owner() const { return FOwner; }
    QObject* Parent() const { return FParent; }
    TReadOwnerPropEvent OnReadOwnerProp;

private:
    void ReadPropertyEntry(QObject* Instance, const std::string& Name);
    QObject* ResolveReference(const std::string& Ident) const;
    QVariant ReadVariant();
    void ReadComponentAt(QObject* Component, int Depth);

    QObject* FRootObject = nullptr;
    QObject* FOwner = nullptr;
    QObject* FParent = nullptr;
    QObject* FRecordComponent = nullptr;
    std::vector<TCollection*> FCollectionList;
    std::vector<std::unique_ptr<TStoragePropertyInterceptor>> FInterceptorList;
    std::string FPropName;
    bool FCanHandleExcepts = true;
};
