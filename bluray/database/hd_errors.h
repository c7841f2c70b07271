// The exceptions of the Blu-ray model. Nothing read from a disc raises them: they guard the
// model's own contract (an index outside a collection, a copy between different classes, a
// value a caller asked to convert).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelvor {

// A value that does not convert (a recorded date that is no date).
class EHdConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A copy between objects of different classes.
class EHdAssignError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises "Cannot assign a <source> to a <destination>".
[[noreturn]] void RaiseCannotAssign(std::string_view source, std::string_view destination);

// Raises the list-index error for `index` outside a collection of `count` items.
[[noreturn]] void RaiseListIndexError(std::size_t index, std::size_t count);

// Item `index` of a collection's items, or the list-index error.
template <typename Items> auto& CheckedItem(Items& items, std::size_t index) {
    if (index >= items.size()) RaiseListIndexError(index, items.size());
    return items[index];
}
// The last item, or the list-index error for an empty collection.
template <typename Items> auto& CheckedLast(Items& items) {
    if (items.empty()) RaiseListIndexError(0, 0);
    return items.back();
}

} // namespace pelvor
