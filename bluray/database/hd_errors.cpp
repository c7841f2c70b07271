/*
 * Formats the message and throws for the model's two contract failures, which keeps the checked
 * accessors in the header short.
 */
#include "bluray/database/hd_errors.h"

#include "foundation/format.h"

namespace pelvor {

void RaiseCannotAssign(std::string_view source, std::string_view destination) {
    throw EHdAssignError(SafeFormat("Cannot assign a %s to a %s", source, destination));
}

void RaiseListIndexError(std::size_t index, std::size_t count) {
    throw std::out_of_range(SafeFormat("List index out of bounds (%d), %d items", index, count));
}

} // namespace pelvor
