// Declared properties stored as INI sections: the object at path P writes its scalar
// properties as keys of section P, a nested object at P\Name, item i of a collection at
// C\Item<i> followed by the key "Count" and the collection's own properties in section C.
// Values left at their defaults, empty texts, zero numbers and properties whose stored
// predicate says no are left out; reading leaves a missing key's property as it is.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/declared_properties.h"
#include "foundation/unicode_ini_file.h"

namespace pelvor {

// A stored value that does not convert to its property's type, or a collection "Count" that
// is negative or takes the items of one read above kMaxIniItems.
class EIniPropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The items one read may create, over all its collections: far beyond any stored object
// tree, so that damaged counts cannot make the reader allocate without bound (items of
// defaults only need no section of their own, so the file's size is no bound).
inline constexpr std::int64_t kMaxIniItems = 65536;

// The value's text in the file: quoted when it begins or ends with a blank or is wrapped in
// double quotes itself, so that reading gives the same text back.
std::string QuoteIniValue(std::string_view text);
std::string UnquoteIniValue(std::string_view text);

// Writes `object` under `path`. A text holding a line break cannot be stored: the walk stops
// and answers false, with the property's section and name in `bad_property`.
bool WritePropertiesToIni(TUnicodeIniFile& ini, std::string_view path, const TPersistent& object,
                          std::string* bad_property = nullptr);

// Reads `object` from under `path`; the top-level properties named in `skip` are left alone.
// A collection whose "Count" is present is emptied and refilled with new items. Throws
// EIniPropertyError for a value that does not convert or counts beyond the bound.
void ReadPropertiesFromIni(const TUnicodeIniFile& ini, std::string_view path, TPersistent& object,
                           std::span<const std::string_view> skip = {});

} // namespace pelvor
