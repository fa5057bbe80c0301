// The framework's persistent objects on Qt's object model: sub-objects that a
// component publishes (a font, a collection) are QObjects without a name of
// their own; unpublished ("defined") properties are declared through the
// DefineProperties hook; collections hold items of one item class.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

#include "platform/base/Object.h"

class TFiler;

// Implemented by any QObject (persistent object, component or control) that
// stores unpublished properties; the filers find it by dynamic_cast.
class IDefineProperties {
public:
    virtual ~IDefineProperties() = default;
    virtual void DefineProperties(TFiler& Filer) = 0;
};

class TPersistent : public QObject, public TObject, public IDefineProperties {
    Q_OBJECT

public:
    explicit TPersistent(QObject* Parent = nullptr) : QObject(Parent) {}
    void DefineProperties(TFiler&) override {}
};

class TCollection;

class TCollectionItem : public TPersistent {
    Q_OBJECT

public:
    TCollectionItem() = default;
    TCollection* Collection() const { return FCollection; }
    int Index() const;

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
};

// Items are children of the collection, kept in index order. While in update
// mode (BeginUpdate ... EndUpdate) changes are not announced through OnUpdate.
class TCollection : public TPersistent {
    Q_OBJECT

public:
    using TItemFactory = std::function<TCollectionItem*()>;

    // ItemClass creates a new, unowned item of the collection's item class.
    explicit TCollection(TItemFactory ItemClass, QObject* Parent = nullptr);
    ~TCollection() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError "List index out of bounds (n)" outside the items.
    TCollectionItem* Items(int Index) const;
    TCollectionItem* Add();
    void Clear();
    void Delete(int Index);
    int IndexOf(const TCollectionItem* Item) const;
    // A new item of the item class that belongs to no collection; the caller owns it.
    TCollectionItem* CreateItem() const { return FItemClass(); }

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    std::function<void(TCollection*)> OnUpdate;

protected:
    virtual void Changed();

private:
    TItemFactory FItemClass;
    std::vector<TCollectionItem*> FItems;
    int FUpdateCount = 0;
};
