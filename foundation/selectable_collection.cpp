/*
 * Keeps items in an owning vector and gives each a pointer back to its collection, through which
 * the item answers questions about its position and selection. Positions are not stored but
 * searched for on each call, so they stay right after inserts, deletes and moves.
 */
#include "foundation/selectable_collection.h"

#include <algorithm>

namespace pelvor {

bool TSelectableCollectionItem::Selected() const {
    return collection_ && collection_->Selected() == this;
}

// Clearing an item that is not selected leaves another item's selection alone.
void TSelectableCollectionItem::SetSelected(bool value) {
    if (!collection_) return;
    if (value)
        collection_->SetSelected(this);
    else if (collection_->Selected() == this)
        collection_->SetSelected(nullptr);
}

int TSelectableCollectionItem::Index() const {
    return collection_ ? collection_->IndexOf(this) : -1;
}

bool TSelectableCollectionItem::Next(TSelectableCollectionItem*& item) const {
    const int index = Index();
    // The test on the sign comes first, as -1 would turn into a huge index in the cast. `item` is
    // left untouched on false.
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= collection_->Count()) return false;
    item = &collection_->ItemAt(static_cast<std::size_t>(index) + 1);
    return true;
}

bool TSelectableCollectionItem::Prev(TSelectableCollectionItem*& item) const {
    const int index = Index();
    if (index <= 0) return false;
    item = &collection_->ItemAt(static_cast<std::size_t>(index) - 1);
    return true;
}

TSelectableCollection::TSelectableCollection(std::string item_class_name, ItemFactory factory)
    : item_class_name_(std::move(item_class_name)), factory_(std::move(factory)) {}

const PropertyTable& TSelectableCollection::PublishedProperties() const {
    static const PropertyTable table("TSelectableCollection", {});
    return table;
}

TSelectableCollectionItem& TSelectableCollection::InsertItem(std::size_t index) {
    index = std::min(index, items_.size());
    auto item = factory_();
    item->collection_ = this;
    // The reference stays valid when the vector grows, since only the owning pointers move.
    return **items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
}

void TSelectableCollection::Delete(std::size_t index) {
    if (index >= items_.size()) return;
    // The selection must go before the erase, which destroys the item it points to.
    if (selected_ == items_[index].get()) selected_ = nullptr;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TSelectableCollection::Move(std::size_t from, std::size_t to) {
    if (from >= items_.size()) return;
    // `to` is the index after the move: moving 0 to 2 in a, b, c, d first leaves b, c, d and then
    // gives b, c, a, d. The subtraction cannot wrap, as `from` has shown the list is not empty.
    to = std::min(to, items_.size() - 1);
    auto item = std::move(items_[from]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(from));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
}

void TSelectableCollection::Clear() {
    selected_ = nullptr;
    items_.clear();
}

void TSelectableCollection::SetSelected(TSelectableCollectionItem* item) {
    // An item of another collection is refused and the present selection stays.
    if (item && item->collection_ != this) return;
    selected_ = item;
}

int TSelectableCollection::IndexOf(const TSelectableCollectionItem* item) const {
    auto found = std::ranges::find_if(items_, [item](const auto& p) { return p.get() == item; });
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

} // namespace pelvor
