// Text forms of single property values shared by the persistent text and the settings
// stores: enumerator and set member names, numbers in the invariant (en-US) form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/declared_properties.h"

namespace pelvor {

// The text without leading and trailing blanks, tabs and line breaks.
std::string_view TrimBlanks(std::string_view text);

// The name of `ordinal`, or an empty text when it is out of range.
std::string EnumeratorName(std::span<const std::string_view> names, std::int64_t ordinal);
// The ordinal of `name`, compared without regard to case.
std::optional<std::int64_t> EnumeratorOrdinal(std::span<const std::string_view> names,
                                              std::string_view name);

// Member names joined by "," (no brackets).
std::string SetToText(std::span<const std::string_view> names, std::int64_t mask);
// Accepts the names with or without surrounding brackets and blanks; nothing when a name is
// not a member.
std::optional<std::int64_t> TextToSet(std::span<const std::string_view> names,
                                      std::string_view text);

// Up to 15 significant digits with a decimal point, whatever the locale.
std::string FloatToText(long double value);
std::optional<long double> TextToFloat(std::string_view text);

// Whole numbers in decimal; nothing when the text is not one or does not fit.
std::optional<std::int64_t> TextToInt64(std::string_view text);
std::optional<std::int32_t> TextToInt32(std::string_view text);

// True/False for the persistent text; case is ignored when reading.
std::optional<bool> TextToBoolean(std::string_view text);

// A scalar property's value as plain text: True/False, numbers, the enumerator's name, set
// members joined by ",", texts as they are. Empty for object kinds.
std::string PlainValueText(const PropertyInfo& prop, const PropValue& value);
// Sets one scalar property from that text. Numbers that do not parse keep the current
// value; an unknown Boolean, enumerator or set member answers false.
bool SetPropertyFromText(TPersistent& object, const PropertyInfo& prop, std::string_view text);

} // namespace pelvor
