/*
 * Keeps the items of the HD project model in ordered, owning lists and copies objects between
 * them. An item stores no position: it asks its collection, which searches its list, so an index
 * cannot go stale after a move. Copying starts at the destination's Assign, runs through the
 * source's virtual AssignTo and ends in an error where no override accepts the destination.
 */
#include "bluray/project/hd_project_base.h"

#include <algorithm>
#include <stdexcept>

#include "bluray/database/hd_errors.h"
#include "foundation/format.h"

namespace pelvor {

void RaiseUnableToAssign(std::string_view source, std::string_view destination) {
    throw EHdAssignError(
        SafeFormat("Unable to assign %s to %s !", std::string(source), std::string(destination)));
}

TGuid ParseGuidText(std::string_view text) {
    if (auto guid = TryStringToGuid(text)) return *guid;
    throw EHdConvertError("'" + std::string(text) + "' is not a valid GUID value");
}

void THDProjectPersistent::AssignTo(THDProjectPersistent& destination) const {
    RaiseCannotAssign(ClassName(), destination.ClassName());
}

TPersistent* THDProjectCollectionItem::CollectionOwner() const {
    return collection_ ? collection_->Owner() : nullptr;
}

int THDProjectCollectionItem::Index() const {
    return collection_ ? collection_->IndexOf(this) : -1;
}

// An item without a collection, or one already taken out of it, has index -1 and returns here, so
// collection_ is not null when Move is reached.
void THDProjectCollectionItem::SetIndex(int index) {
    const int current = Index();
    if (current < 0 || index < 0) return;
    collection_->Move(static_cast<std::size_t>(current), static_cast<std::size_t>(index));
}

// Delete destroys this very object, so nothing may touch the item after the call.
void THDProjectCollectionItem::Free() {
    const int current = Index();
    if (current >= 0) collection_->Delete(static_cast<std::size_t>(current));
}

void THDProjectCollectionItem::AssignTo(THDProjectCollectionItem& destination) const {
    RaiseCannotAssign(ClassName(), destination.ClassName());
}

THDProjectOwnedCollection::~THDProjectOwnedCollection() {
    Clear();
}

THDProjectCollectionItem& THDProjectOwnedCollection::ItemAt(std::size_t index) const {
    if (index >= items_.size())
        throw std::out_of_range(
            SafeFormat("List index out of bounds (%d)", static_cast<std::int64_t>(index)));
    return *items_[index];
}

THDProjectCollectionItem& THDProjectOwnedCollection::AddItem() {
    items_.push_back(NewItem());
    return *items_.back();
}

// An item is taken out of the list before it is destroyed, so its destructor finds a
// consistent collection (its Index is then -1) and may free further items of it.
void THDProjectOwnedCollection::Clear() {
    while (!items_.empty()) {
        std::unique_ptr<THDProjectCollectionItem> last = std::move(items_.back());
        items_.pop_back();
    }
}

void THDProjectOwnedCollection::Delete(std::size_t index) {
    if (index >= items_.size()) return;
    std::unique_ptr<THDProjectCollectionItem> item = std::move(items_[index]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void THDProjectOwnedCollection::Move(std::size_t from, std::size_t to) {
    if (from >= items_.size()) return;
    // Clamped before the erase, so the insert position is at most the end of the shortened list.
    // With A, B, C, moving 0 to 9 clamps to 2, leaves B, C and inserts at 2, giving B, C, A.
    to = std::min(to, items_.size() - 1);
    std::unique_ptr<THDProjectCollectionItem> item = std::move(items_[from]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(from));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
}

int THDProjectOwnedCollection::IndexOf(const THDProjectCollectionItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

void THDProjectOwnedCollection::AssignTo(THDProjectOwnedCollection& destination) const {
    // The exact classes are compared, so a descendant of this class is refused too.
    if (typeid(destination) != typeid(*this))
        RaiseCannotAssign(ClassName(), destination.ClassName());
    CopyItemsTo(destination);
}

void THDProjectOwnedCollection::CopyItemsTo(THDProjectOwnedCollection& destination) const {
    // The former items are destroyed first, which ends any reference a caller holds to them.
    destination.Clear();
    for (const auto& item : items_)
        destination.AddItem().Assign(*item);
}

void THDProjectOwnedCollection::CopyTreeFlagsTo(THDProjectOwnedCollection& destination) const {
    destination.Expanded = Expanded;
    destination.Focused = Focused;
    destination.Selected = Selected;
}

// Items and persistent objects share only TPersistent as a base, so each is tried in turn; a null
// owner fails both casts and gives an empty text.
std::string THDProjectOwnedCollection::OwnerText() const {
    if (const auto* item = dynamic_cast<const THDProjectCollectionItem*>(owner_))
        return item->ToString();
    if (const auto* object = dynamic_cast<const THDProjectPersistent*>(owner_))
        return object->ToString();
    return {};
}

} // namespace pelvor
