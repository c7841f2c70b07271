/*
 * Turns a library name into the version number that the loaded FFmpeg library reports, by way of a
 * fixed table of five names; other names give no value.
 */
#include "app/ui/media_library_versions.h"

#include <string_view>

#include "foundation/format.h"
#include "media/ffmpeg_loader.h"

namespace pelvor {
namespace {

struct TLibraryName {
    std::string_view Name;
    FFmpegLibrary Library;
};
constexpr TLibraryName kLibraries[] = {
    {"libavutil", FFmpegLibrary::AvUtil},     {"libavcodec", FFmpegLibrary::AvCodec},
    {"libavformat", FFmpegLibrary::AvFormat}, {"libswresample", FFmpegLibrary::SwResample},
    {"libswscale", FFmpegLibrary::SwScale},
};

} // namespace

std::optional<std::string> MediaLibraryVersion(const std::string& library) {
    if (!FFmpegLibrariesLoaded()) return std::nullopt;
    for (const TLibraryName& known : kLibraries) {
        if (known.Name != library) continue;
        const unsigned version = RunningFFmpegVersion(known.Library);
        // The number packs major, minor and micro as 16, 8 and 8 bits: 0x3B2564 splits into 0x3B,
        // 0x25 and 0x64, giving "59.37.100".
        return SafeFormat("%u.%u.%u", version >> 16, version >> 8 & 0xFF, version & 0xFF);
    }
    return std::nullopt;
}

} // namespace pelvor
