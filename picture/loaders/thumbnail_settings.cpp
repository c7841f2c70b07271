/*
 * Reads the thumbnail settings from one registry key, value by value. Each helper opens the key,
 * reads and closes it again, so no key stays open between values. ThumbnailSettings keeps one
 * result for the whole process.
 */
#include "picture/loaders/thumbnail_settings.h"

#include "foundation/path_names.h"
#include "foundation/system_folders.h"

namespace pelvor {
namespace {

constexpr std::string_view kThumbnailKey = "\\Software\\zel";

} // namespace

std::string ReadRegistryString(platform::TRegistry& registry, std::string_view key,
                               std::string_view name, std::string_view fallback) {
    if (!registry.OpenKeyReadOnly(key)) return std::string(fallback);
    const std::optional<std::string> value = registry.ReadString(name);
    registry.CloseKey();
    return value ? *value : std::string(fallback);
}

std::int32_t ReadRegistryInteger(platform::TRegistry& registry, std::string_view key,
                                 std::string_view name, std::int32_t fallback) {
    if (!registry.OpenKeyReadOnly(key)) return fallback;
    const std::optional<std::uint32_t> value = registry.ReadInteger(name);
    registry.CloseKey();
    // The unsigned registry value is reinterpreted as signed: 0xFFFFFFFF becomes -1.
    return value ? static_cast<std::int32_t>(*value) : fallback;
}

TThumbnailSettings ReadThumbnailSettings(platform::TRegistry& registry) {
    // Starts from the struct's defaults, which serve as fallbacks; the maximum width and height
    // are not read and keep theirs.
    TThumbnailSettings settings;
    settings.ThumbExt = ReadRegistryString(registry, kThumbnailKey, "ThumbExt", settings.ThumbExt);
    const std::string default_path = IncludeBackslash(GetAppDataFolder()) + "ZEL/ThumbsCache/";
    settings.ThumbPath =
        IncludeBackslash(ReadRegistryString(registry, kThumbnailKey, "ThumbPath", default_path));
    settings.ThumbQuality =
        ReadRegistryInteger(registry, kThumbnailKey, "ThumbQuality", settings.ThumbQuality);
    return settings;
}

const TThumbnailSettings& ThumbnailSettings() {
    // Initialised once, even with several threads calling; later changes in the registry are not
    // seen until the process restarts.
    static const TThumbnailSettings settings = [] {
        platform::TRegistry registry(platform::RegistryHive::CurrentUser);
        return ReadThumbnailSettings(registry);
    }();
    return settings;
}

} // namespace pelvor
