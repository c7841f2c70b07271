// 128-bit identifiers: random ones (version 4) and their text form in braces with upper-case
// hexadecimal digits, "{01234567-89AB-CDEF-0123-456789ABCDEF}".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelvor {

struct TGuid {
    std::array<std::uint8_t, 16> bytes{}; // in text order
    bool operator==(const TGuid&) const = default;
    bool IsZero() const { return *this == TGuid{}; }
};

// A fresh random identifier (version 4, RFC 4122 variant).
TGuid NewGuid();
std::string GuidToString(const TGuid& guid);
// None unless `text` is exactly 38 characters: braces, 8-4-4-4-12 hexadecimal digits in
// either case.
std::optional<TGuid> TryStringToGuid(std::string_view text);

} // namespace pelvor
