// Comparing two objects by their declared properties: equality, and a list of differences
// that the undo and change-tracking code shows to the user ("changed Size", "moved up from
// 3 to 1").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/declared_properties.h"

namespace pelvor {

// True when both are absent, or both have the same class, equal properties (nested objects
// compared the same way) and, for collections, equal items in the same order.
bool SamePublishedProps(const TPersistent* a, const TPersistent* b);

struct TPropDifference {
    std::string text;          // "changed Size", "added", "removed", "moved up from 3 to 1"...
    const TPersistent* object; // the object the entry is about; none for "lost"
};
using TPropDifferences = std::vector<TPropDifference>;

// Appends the differences between `a` and `b` to `list`, skipping the properties named in
// `ignored` (case ignored). With `stop_at_first` the walk ends at the first difference. True
// when the list holds any entry afterwards, entries from earlier calls included.
bool DiffPublishedProps(const TPersistent* a, const TPersistent* b, TPropDifferences& list,
                        bool stop_at_first, const std::vector<std::string>* ignored = nullptr);

} // namespace pelvor
