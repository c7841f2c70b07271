// Published property values as text, and the component path that names a component in the
// catalogues ("Frm_About.Bt_OK"). Numbers use "." whatever the locale.
#pragma once

#include <string>
#include <string_view>

#include "foundation/published_component.h"

namespace pelvor {

// The names of the component and of each named owner above it, outermost first, joined by
// "."; owners without a name are skipped. Empty for no component.
std::string ComponentPath(const IPublishedComponent* component);

// The whole text of a string list: its lines joined by "\n".
std::string StringListText(const IPublishedObject& list);
// Splits at "\r\n", "\n" or "\r"; a final line break adds no empty line.
std::vector<std::string> TextToLines(std::string_view text);

// The property's value as text; empty when it is not published.
std::string GetPropText(const IPublishedObject& object, std::string_view name);
// Sets the property from text; false, with the property unchanged, when it is not published,
// cannot be set from text or the text names no enumerator or set member. A number that does
// not parse keeps the current value and answers true.
bool SetPropText(IPublishedObject& object, std::string_view name, std::string_view text);

// A path of property names joined by ".": the first must be published; each further name
// must be published by the object the previous one holds.
bool IsPublishedPath(IPublishedObject& object, std::string_view path);
// GetPropText of the path's last name; on a string list the last name "text" (any case)
// gives the whole text.
std::string GetPropTextPath(IPublishedObject& object, std::string_view path);
// Sets the path's last property from text; on a string list the last name "text" (any case)
// replaces the whole list.
bool SetPropTextPath(IPublishedObject& object, std::string_view path, std::string_view text);

} // namespace pelvor
