#include "media/encoding/output_format_choice.h"

#include <string_view>

#include "foundation/path_names.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

struct TExtensionFormat {
    std::string_view extension;
    const char* format;
};

constexpr TExtensionFormat kExtensionFormats[] = {
    {"mov", "mp4"}, {"mkv", "matroska"}, {"m2t", "mpegts"}, {"vob", "dvd"}, {"ifo", "dvd"},
};

} // namespace

const AVOutputFormat* OutputFormatForFile(const std::string& file_name) {
    const std::string extension = FileExtPart(file_name, true).substr(0, 3);
    for (const TExtensionFormat& row : kExtensionFormats)
        if (CompareIgnoringCase(extension, row.extension) == 0)
            return av_guess_format(row.format, nullptr, nullptr);
    if (extension.empty()) return nullptr;
    return av_guess_format(extension.c_str(), file_name.c_str(), nullptr);
}

bool StoresNoDecodingTimes(const AVOutputFormat& format) {
    const std::string_view name = format.name ? format.name : "";
    return name == "matroska" || name == "webm";
}

} // namespace pelvor
