// The framework's component model on Qt's object model: the owner is the Qt
// parent (an owner frees what it owns), the name is the objectName, published
// properties are Q_PROPERTYs (enumerations and sets through Q_ENUM/Q_FLAG),
// and free notification rides on QObject::destroyed.
#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "platform/base/Exceptions.h"
#include "platform/base/Object.h"

DC_EXCEPTION_KIND(EComponentError, Exception)

enum TOperation { opInsert, opRemove };

class TComponent : public QObject, public TObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ NameQ WRITE SetNameQ)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    enum TComponentStateFlag {
        csLoading = 0x01,
        csReading = 0x02,
        csWriting = 0x04,
        csDestroying = 0x08,
        csDesigning = 0x10,
        csUpdating = 0x20,
    };
    Q_DECLARE_FLAGS(TComponentState, TComponentStateFlag)
    Q_FLAG(TComponentState)

    explicit TComponent(QObject* AOwner = nullptr);
    ~TComponent() override;

    QObject* Owner() const { return parent(); }

    std::string Name() const { return objectName().toStdString(); }
    // Raises EComponentError when the name is no identifier or a sibling
    // owned by the same owner already has it (compared without case).
    void SetName(const std::string& NewName);

    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    // The class name the framework reports: the Qt class name, or the
    // "FrameworkClass" class info where a class names itself differently.
    std::string ClassName() const;
    static std::string ClassNameOf(const QObject* Object);

    // The components this one owns, in creation order.
    int ComponentCount() const;
    TComponent* Components(int Index) const;
    // An owned object by name (case-insensitive), components and controls alike.
    QObject* FindComponent(const std::string& AName) const;

    TComponentState ComponentState() const { return FComponentState; }
    void SetComponentStateFlag(TComponentStateFlag Flag, bool On);

    // Called after a stored component has been read; clears csLoading.
    virtual void Loaded();

    // Asks for a Notification(AComponent, opRemove) when AComponent is freed.
    void FreeNotification(TComponent* AComponent);
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    QString NameQ() const { return objectName(); }
    void SetNameQ(const QString& Value) { SetName(Value.toStdString()); }

    int FTag = 0;
    TComponentState FComponentState;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TComponent::TComponentState)

// True when Name is a framework identifier: a letter or underscore, then
// letters, digits or underscores (empty names are allowed on components).
bool IsValidIdent(const std::string& Name);
