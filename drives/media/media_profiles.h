// MMC profile numbers as the rest of the drive code sees them: a name, a media family, the
// nominal capacity of a blank and the rate of 1x.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/mmc_profiles.h"

namespace pelvor {

enum e_media_type : std::uint8_t { MT_NONE, MT_UNKNOWN, MT_CD, MT_DVD, MT_HDDVD, MT_BD };

// The empty text for a profile without a name. Untranslated: callers translate.
std::string_view ProfileName(std::uint16_t profile);
e_media_type ProfileMediaType(std::uint16_t profile);
// 2048-byte sectors of a blank writable medium; 0 for read-only and unknown profiles.
std::uint32_t ProfileCapacitySectors(std::uint16_t profile);
std::uint64_t ProfileCapacityBytes(std::uint16_t profile);
// kB/s of 1x for a media family.
float MediaTypeRefSpeed(e_media_type mediaType);

inline bool ProfileIsOneOf(std::uint16_t profile, std::initializer_list<mmc::Profile> profiles) {
    return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

} // namespace pelvor
