// The status codes of an ASPI request block and what they mean.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pelvor {

struct TScsiStatusHelp {
    std::string_view Symbol;
    std::uint8_t ErrCode;
    std::string_view description;
};

const std::array<TScsiStatusHelp, 19>& AspiStatusHelp();

} // namespace pelvor
