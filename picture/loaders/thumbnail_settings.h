// Where and how thumbnail files would be written, from the current user's registry hive
// (key "Software\zel"). Missing values, values of another kind and a missing key give the
// defaults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace pelvor {

struct TThumbnailSettings {
    std::int32_t ThumbMaxWidth = 512;
    std::int32_t ThumbMaxHeight = 512;
    std::string ThumbExt = ".JPG";
    // With a trailing separator; by default <application data>/ZEL/ThumbsCache/.
    std::string ThumbPath;
    std::int32_t ThumbQuality = 92;
};

// The value under `key` of the registry, opened without creating it, else the default.
std::string ReadRegistryString(platform::TRegistry& registry, std::string_view key,
                               std::string_view name, std::string_view fallback);
std::int32_t ReadRegistryInteger(platform::TRegistry& registry, std::string_view key,
                                 std::string_view name, std::int32_t fallback);

TThumbnailSettings ReadThumbnailSettings(platform::TRegistry& registry);

// The settings of the process, read from the current user's hive on first use.
const TThumbnailSettings& ThumbnailSettings();

} // namespace pelvor
