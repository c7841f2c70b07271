// The bases of the HD project model: persistent objects, collection items and the owned,
// ordered collections that hold them. An item is made inside its collection, knows its
// collection and position, can be moved, and leaves its collection when freed. Every object
// keeps its own tree-view flags (Expanded, Focused, Selected); the model decides nothing on
// them, copies take them along.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "bluray/database/hd_types.h"
#include "foundation/declared_properties.h"
#include "foundation/guid.h"
#include "foundation/unsigned_properties.h"

namespace pelvor {

class THDProjectOwnedCollection;

// Raises EHdAssignError "Unable to assign <source> to <destination> !", the error a class
// raises itself for a destination of a class it refuses.
[[noreturn]] void RaiseUnableToAssign(std::string_view source, std::string_view destination);
// The identifier a text names; EHdConvertError for a malformed text.
TGuid ParseGuidText(std::string_view text);
inline const std::string kZeroGuidText = "{00000000-0000-0000-0000-000000000000}";

class THDProjectPersistent : public TPersistent {
public:
    bool Expanded = false;
    bool Focused = false;
    bool Selected = false;

    // The destination asks the source to copy itself; a source that does not know the
    // destination's class raises EHdAssignError naming both.
    void Assign(const THDProjectPersistent& source) { source.AssignTo(*this); }
    virtual void AssignTo(THDProjectPersistent& destination) const;
    virtual std::string ToString() const { return ClassName(); }
};

class THDProjectCollectionItem : public TPersistent {
public:
    explicit THDProjectCollectionItem(THDProjectOwnedCollection* collection)
        : collection_(collection) {}
    THDProjectCollectionItem(const THDProjectCollectionItem&) = delete;
    THDProjectCollectionItem& operator=(const THDProjectCollectionItem&) = delete;

    bool Expanded = false;
    bool Focused = false;
    bool Selected = false;
    void* Data = nullptr; // free for the user interface; neither owned nor copied

    THDProjectOwnedCollection* Collection() const { return collection_; }
    // The object that owns this item's collection; none without a collection.
    TPersistent* CollectionOwner() const;
    // The position in the collection; -1 while the item is being freed.
    int Index() const;
    // Moves the item to `index` (clamped to the last position).
    void SetIndex(int index);
    // Removes the item from its collection and destroys it.
    void Free();

    void Assign(const THDProjectCollectionItem& source) { source.AssignTo(*this); }
    virtual void AssignTo(THDProjectCollectionItem& destination) const;
    virtual std::string ToString() const { return ClassName(); }

private:
    THDProjectOwnedCollection* collection_;
};

class THDProjectOwnedCollection : public TPersistentCollection {
public:
    explicit THDProjectOwnedCollection(TPersistent* owner) : owner_(owner) {}
    ~THDProjectOwnedCollection() override;
    THDProjectOwnedCollection(const THDProjectOwnedCollection&) = delete;
    THDProjectOwnedCollection& operator=(const THDProjectOwnedCollection&) = delete;

    bool Expanded = false;
    bool Focused = false;
    bool Selected = false;

    TPersistent* Owner() const { return owner_; }
    std::size_t Count() const override { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    // std::out_of_range for an index outside the collection.
    THDProjectCollectionItem& ItemAt(std::size_t index) const override;
    THDProjectCollectionItem& AddItem() override;
    void ClearItems() override { Clear(); }

    // Frees every item, the last first.
    void Clear();
    void Delete(std::size_t index);
    void Move(std::size_t from, std::size_t to);
    int IndexOf(const THDProjectCollectionItem* item) const;

    void Assign(const THDProjectOwnedCollection& source) { source.AssignTo(*this); }
    // To a collection of the same class: clears it and appends a copy of each item.
    virtual void AssignTo(THDProjectOwnedCollection& destination) const;
    virtual std::string ToString() const { return ClassName(); }

protected:
    virtual std::unique_ptr<THDProjectCollectionItem> NewItem() = 0;
    void CopyItemsTo(THDProjectOwnedCollection& destination) const;
    void CopyTreeFlagsTo(THDProjectOwnedCollection& destination) const;
    // The owner's text for the "... in <owner>" labels.
    std::string OwnerText() const;

private:
    TPersistent* owner_; // borrowed: the owner holds the collection
    std::vector<std::unique_ptr<THDProjectCollectionItem>> items_;
};

// Typed access to a collection of items of class T (made through T's constructor taking the
// collection); Base is the collection class that adds the shared operations.
template <typename T, typename Base = THDProjectOwnedCollection>
class THDProjectCollectionOf : public Base {
public:
    using Base::Base;
    T& Add() { return static_cast<T&>(this->AddItem()); }
    T& Items(std::size_t index) const { return static_cast<T&>(this->ItemAt(index)); }
    // Copies `value` onto the existing item at `index`.
    void SetItems(std::size_t index, const T& value) { Items(index).Assign(value); }
    T& Last() const { return Items(this->Count() == 0 ? 0 : this->Count() - 1); }
    const std::string& ItemClassName() const override {
        static const std::string name = T::Table().ClassName();
        return name;
    }

protected:
    std::unique_ptr<THDProjectCollectionItem> NewItem() override {
        return std::make_unique<T>(this);
    }
};

// A published property that the model computes or sets only itself: writes through the
// table are ignored.
template <typename Owner, typename R>
PropertyInfo ReadOnlyProp(std::string_view name, R (Owner::*getter)() const) {
    using T = std::decay_t<R>;
    return detail::ScalarInfo<T>(
        name,
        [getter](const TPersistent& o) {
            return PropTraits<T>::ToValue((static_cast<const Owner&>(o).*getter)());
        },
        [](TPersistent&, const PropValue&) {}, std::nullopt);
}

// The tree-view flags of a class, for the tables that publish them.
template <typename Owner> PropertyInfo ExpandedProp() {
    return Prop<Owner, bool>("Expanded", &Owner::Expanded);
}
template <typename Owner> PropertyInfo FocusedProp() {
    return Prop<Owner, bool>("Focused", &Owner::Focused);
}
template <typename Owner> PropertyInfo SelectedProp() {
    return Prop<Owner, bool>("Selected", &Owner::Selected);
}

// The object as exactly class D (not a descendant); none otherwise.
template <typename D, typename B> D* ExactlyA(B& object) {
    return typeid(object) == typeid(D) ? static_cast<D*>(&object) : nullptr;
}

} // namespace pelvor
