// Owned collections of persistent items with one selected item.
//
// A collection owns its items and makes new ones with its item factory, so the persistent
// text reader and the copy routines can fill it without knowing the item type. The
// selection is a plain reference to one of the owned items; removing that item through the
// collection clears it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/declared_properties.h"

namespace pelvor {

class TSelectableCollection;

class TSelectableCollectionItem : public TPersistent {
public:
    // True when this item is its collection's selected item.
    bool Selected() const;
    // True makes this item the selection; false clears the selection when it was this item.
    void SetSelected(bool value);
    // The following and preceding item; false at either end.
    bool Next(TSelectableCollectionItem*& item) const;
    bool Prev(TSelectableCollectionItem*& item) const;
    // The item's position in its collection; -1 when it belongs to none.
    int Index() const;
    TSelectableCollection* Collection() const { return collection_; }

private:
    friend class TSelectableCollection;
    TSelectableCollection* collection_ = nullptr;
};

class TSelectableCollection : public TPersistentCollection {
public:
    using ItemFactory = std::function<std::unique_ptr<TSelectableCollectionItem>()>;

    TSelectableCollection(std::string item_class_name, ItemFactory factory);
    TSelectableCollection(const TSelectableCollection&) = delete;
    TSelectableCollection& operator=(const TSelectableCollection&) = delete;

    const PropertyTable& PublishedProperties() const override;

    std::size_t Count() const override { return items_.size(); }
    TSelectableCollectionItem& ItemAt(std::size_t index) const override { return *items_[index]; }
    TSelectableCollectionItem& AddItem() override { return InsertItem(items_.size()); }
    void ClearItems() override { Clear(); }
    const std::string& ItemClassName() const override { return item_class_name_; }

    // A new item at `index` (clamped to the end).
    TSelectableCollectionItem& InsertItem(std::size_t index);
    void Delete(std::size_t index);
    // Moves the item at `from` so that it stands at `to` (clamped to the last index); the
    // items keep their identity and the selection.
    void Move(std::size_t from, std::size_t to);
    // Removes every item and the selection.
    void Clear();

    TSelectableCollectionItem* Selected() const { return selected_; }
    // Selects `item` when it belongs to this collection; none clears the selection.
    void SetSelected(TSelectableCollectionItem* item);

    int IndexOf(const TSelectableCollectionItem* item) const;

private:
    std::string item_class_name_;
    ItemFactory factory_;
    std::vector<std::unique_ptr<TSelectableCollectionItem>> items_;
    TSelectableCollectionItem* selected_ = nullptr;
};

// A collection of items of type T with typed access.
template <typename T>
requires std::derived_from<T, TSelectableCollectionItem>
class TGenericCollection : public TSelectableCollection {
public:
    TGenericCollection()
        : TSelectableCollection(T::Table().ClassName(), [] { return std::make_unique<T>(); }) {}

    const PropertyTable& PublishedProperties() const override {
        static const PropertyTable table("TGenericCollection<" + T::Table().ClassName() + ">", {});
        return table;
    }

    // None for an index outside 0 .. Count() - 1.
    T* Items(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= Count()) return nullptr;
        return static_cast<T*>(&ItemAt(static_cast<std::size_t>(index)));
    }
    // Assigns `value`'s properties into the existing item at `index`, when there is one.
    void SetItems(int index, const T& value) {
        if (T* item = Items(index)) CopyPublishedProps(value, *item);
    }
    T* First() const { return Items(0); }
    T* Last() const { return Items(static_cast<int>(Count()) - 1); }
    T* TypedSelected() const { return static_cast<T*>(Selected()); }
    void SetTypedSelected(T* item) { SetSelected(item); }
    T& Add() { return static_cast<T&>(AddItem()); }
    T& Insert(std::size_t index) { return static_cast<T&>(InsertItem(index)); }
};

} // namespace pelvor
