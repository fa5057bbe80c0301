/*
 * Keeps a collection's items: the factory makes each one, it is parented to the collection and
 * listed in FItems, and Index finds an item by a linear search of that list. Every change goes
 * through Changed, which fires OnUpdate only outside update mode. EndUpdate fires it once when the
 * count falls back to zero.
 */
#include "platform/gui/Persistent.h"

#include <algorithm>
#include <string>

#include "platform/base/Exceptions.h"

int TCollectionItem::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

TCollection::TCollection(TItemFactory ItemClass, QObject* Parent)
    : TPersistent(Parent), FItemClass(std::move(ItemClass))
{
}

TCollection::~TCollection()
{
    // Items are Qt children and go with the collection; forget them first so
    // no item outlives its index.
    FItems.clear();
}

TCollectionItem* TCollection::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::Add()
{
    TCollectionItem* item = FItemClass();
    item->setParent(this);
    item->FCollection = this;
    FItems.push_back(item);
    Changed();
    return item;
}

void TCollection::Clear()
{
    if (FItems.empty())
        return;
    BeginUpdate();
    std::vector<TCollectionItem*> items;
    // The list is swapped out first, so FItems is already empty while the items are deleted and
    // the collection never lists a dead item.
    items.swap(FItems);
    for (TCollectionItem* item : items)
        delete item;
    EndUpdate();
}

void TCollection::Delete(int Index)
{
    TCollectionItem* item = Items(Index);
    // The item is erased from the list before it is deleted, so the list never holds a dead
    // pointer.
    FItems.erase(FItems.begin() + Index);
    delete item;
    Changed();
}

int TCollection::IndexOf(const TCollectionItem* Item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TCollection::EndUpdate()
{
    // An EndUpdate at zero is ignored. With two nested BeginUpdate calls, only the second
    // EndUpdate announces, and it does so once.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

void TCollection::Changed()
{
    if (FUpdateCount == 0 && OnUpdate)
        OnUpdate(this);
}
