// The stored forms of declared properties in the settings stores, shared with the other
// programs of the product family that read the same keys and files:
//
//   kind                          registry value            INI and XML text
//   text                          string                    the text
//   Boolean                       string "TRUE"/"FALSE"     "TRUE"/"FALSE"
//   enumeration                   string, enumerator name   enumerator name
//   set                           string, names joined ","  the same
//   32-bit integer, character     DWORD (character code)    signed decimal (code)
//   64-bit integer                string, decimal           decimal
//   float, extended               binary, 10 bytes of an    the 10 bytes as 20 upper-case hex
//                                 80-bit extended value     digits, first byte first
//   object, collection            string, persistent text   persistent text
//
// Reading accepts a Boolean as TRUE, YES, Y, FALSE, NO or N in any case.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/declared_properties.h"
#include "platform/registry_hive.h"

namespace pelvor {

// An 80-bit extended-precision value in little-endian byte order (8.0 gives the bytes
// 00 00 00 00 00 00 00 80 02 40).
std::array<std::uint8_t, 10> EncodeExtended(long double value);
std::optional<long double> DecodeExtended(std::span<const std::uint8_t> bytes);

// The registry value type a property kind is stored as.
platform::RegValueKind StoredRegistryKind(PropKind kind);

platform::RegValueData ToRegistryValue(const TPersistent& object, const PropertyInfo& prop);
// Sets the property from a stored value; false, with the property unchanged, when the value
// has another registry type or does not parse.
bool FromRegistryValue(TPersistent& object, const PropertyInfo& prop,
                       const platform::RegValueData& value);

std::string ToStoredText(const TPersistent& object, const PropertyInfo& prop);
// Sets the property from its text form; false, with the property unchanged, when the text
// does not parse.
bool FromStoredText(TPersistent& object, const PropertyInfo& prop, std::string_view text);

} // namespace pelvor
