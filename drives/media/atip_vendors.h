// The makers of CD-R/RW blanks, known by the ATIP lead-in start time they press into
// the disc (its frame's units digit names the dye).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pelvor {

struct AtipCode {
    std::uint8_t minute, second, frame; // frame with its units digit dropped
};

struct CDRVendor {
    AtipCode code1;
    AtipCode code2; // 0:0:0 for a maker with one code
    std::string_view id;
    std::string_view ShortID;
};

std::span<const CDRVendor> CDRVendorTable();

// "0-Azo/Cyanine (Blue/Green)" ... "9-Phthalocyanine/cyanine (Gold/Green/Blue)".
std::string_view DyeText(std::uint8_t digit);

struct AtipVendorMatch {
    const CDRVendor* vendor;
    std::uint8_t dye; // the units digit of the frame
};

// The first maker (in table order) whose code matches the lead-in start time.
std::optional<AtipVendorMatch> FindAtipVendor(std::uint8_t minute, std::uint8_t second,
                                              std::uint8_t frame);

} // namespace pelvor
