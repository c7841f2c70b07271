// The English names of the medium-type codes of the MODE SENSE header.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelvor {

// "Unknown medium type" for a code without a name. Untranslated: callers translate.
std::string_view MediumTypeName(std::uint8_t code);

} // namespace pelvor
