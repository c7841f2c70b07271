// Binding the component catalogue to live components, and writing an entry's text back into
// the component it is bound to. The user-interface side walks its windows and calls these
// for each one; the rules come from the localiser's prop_list.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/published_component.h"

namespace pelvor {

class TLocaliser;
class Tin_comp_string;

// Binds a catalogue entry to every translatable property of `component` and its owned
// components that a rule accepts. With `auto_create` missing entries are added; with
// `update_original` each bound entry's English text is taken from the component. Counts go
// to the localiser's nb_Parsed, nb_updated and nb_AddedOrMissing. Answers the number of
// entries bound.
std::int32_t parse_components(TLocaliser& localiser, IPublishedComponent& component,
                              bool auto_create, bool update_original);

// Writes `value` into the property `entry` names on `source` (the whole property, or its
// line, collection item or sub-property at prop_index). False when there is no such
// property, line or item, or the value does not fit it.
bool ApplyValue(IPublishedObject& source, const Tin_comp_string& entry, std::string_view value);

} // namespace pelvor
