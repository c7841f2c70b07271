/*
 * Picks a muxer from a file name and tells how the chosen muxer treats times; KeptCodecDelay
 * relies on StoresNoDecodingTimes to recognise the Matroska family.
 */
#include "media/encoding/output_format_choice.h"

#include <cstdint>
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
    // Cutting to three characters lets "m2ts" match the "m2t" row and get mpegts.
    const std::string extension = FileExtPart(file_name, true).substr(0, 3);
    for (const TExtensionFormat& row : kExtensionFormats)
        if (CompareIgnoringCase(extension, row.extension) == 0)
            return av_guess_format(row.format, nullptr, nullptr);
    if (extension.empty()) return nullptr;
    // "webm" arrives here as "web", so the whole file name goes along and FFmpeg can still match
    // its full extension.
    return av_guess_format(extension.c_str(), file_name.c_str(), nullptr);
}

bool StoresNoDecodingTimes(const AVOutputFormat& format) {
    const std::string_view name = format.name ? format.name : "";
    return name == "matroska" || name == "webm";
}

double KeptCodecDelay(const AVOutputFormat& format, const AVCodecParameters& par,
                      ::AVRational time_base) {
    if (par.codec_id != AV_CODEC_ID_OPUS || !StoresNoDecodingTimes(format) ||
        par.initial_padding <= 0 || par.sample_rate <= 0 || time_base.num <= 0 ||
        time_base.den <= 0)
        return 0;
    // Rounded to the nearest tick: 312 samples at 48000 Hz are 6.5 ms, which in a 1/1000 time base
    // becomes 7 ticks, and 0.007 is returned.
    const std::int64_t ticks = av_rescale_q(par.initial_padding, {1, par.sample_rate}, time_base);
    return double(ticks) * av_q2d(time_base);
}

} // namespace pelvor
