/*
 * Turns a medium-type code into English text by scanning a constant table, with a fixed text for
 * codes that have no entry. The returned views point at string literals, so they stay valid for
 * the whole run.
 */
#include "drives/media/medium_type_names.h"

#include <array>
#include <utility>

namespace pelvor {
namespace {

// The size is spelled out and must match the rows. With too few rows the rest would be filled with
// code 0 and an empty name, and code 0 would then answer an empty text instead of the fallback.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 36> kMediumTypeNames{{
    {0x01, "120mm CD-ROM Data only"},
    {0x02, "120mm CD-ROM Audio only"},
    {0x03, "120mm CD-ROM Data/Audio combined"},
    {0x04, "120mm CD-ROM Multisession"},
    {0x05, "80mm CD-ROM Data only"},
    {0x06, "80mm CD-ROM Audio only"},
    {0x07, "80mm CD-ROM Data/Audio combined"},
    {0x08, "80mm CD-ROM Multisession"},
    {0x10, "Blank or incomplete CD-R"},
    {0x11, "120mm CD-R Data only"},
    {0x12, "120mm CD-R Audio only"},
    {0x13, "120mm CD-R Data/Audio combined"},
    {0x14, "120mm CD-R Multisession"},
    {0x15, "80mm CD-R Data only"},
    {0x16, "80mm CD-R Audio only"},
    {0x17, "80mm CD-R Data/Audio combined"},
    {0x18, "80mm CD-R Multisession"},
    {0x20, "Blank or incomplete CD-RW"},
    {0x21, "120mm CD-RW Data only"},
    {0x22, "120mm CD-RW Audio only"},
    {0x23, "120mm CD-RW Data/Audio combined"},
    {0x24, "120mm CD-RW Multisession"},
    {0x25, "80mm CD-RW Data only"},
    {0x26, "80mm CD-RW Audio only"},
    {0x27, "80mm CD-RW Data/Audio combined"},
    {0x28, "80mm CD-RW Multisession"},
    {0x40, "Blank or incomplete DVD"},
    {0x41, "120mm DVD"},
    {0x42, "120mm DVD Dual Layer Parallel Track Path"},
    {0x43, "120mm DVD Dual Layer Opposite Track Path"},
    {0x45, "80mm DVD"},
    {0x46, "80mm DVD Dual Layer Parallel Track Path"},
    {0x47, "80mm DVD Dual Layer Opposite Track Path"},
    {0x65, "120mm DVD-RW Single sided"},
    {0x70, "No Disc"},
    {0x71, "Door Open"},
}};

} // namespace

std::string_view MediumTypeName(std::uint8_t code) {
    // The codes have gaps, so they cannot serve as an index: 0x44, for example, matches no row and
    // reaches the fallback.
    for (const auto& [value, name] : kMediumTypeNames)
        if (value == code) return name;
    return "Unknown medium type";
}

} // namespace pelvor
