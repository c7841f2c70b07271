/*
 * Chooses the demuxer for some leading bytes and a file name by letting registered own formats
 * compete with FFmpeg's. Each candidate gets a score, the highest wins, and the order of asking
 * settles ties: own formats marked First, then FFmpeg's best match, then the remaining own ones.
 */
#include "media/input/input_format_probe.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/path_names.h"
#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

constexpr int kExtensionBonus = 25;
constexpr int kExtensionOnlyScore = 100;
// An own format whose probe gives 100 and whose extension matches reaches 125, just enough to end
// the search.
constexpr int kDecisiveScore = 124;

struct TOwnFormats {
    std::vector<const TOwnInputFormat*> first;
    std::vector<const TOwnInputFormat*> appended;
};

// First entries ahead of FFmpeg's, the later-registered ahead; the others after it.
TOwnFormats OwnFormats() {
    TOwnFormats formats;
    for (const TRegistrableItem& item : RegisteredOwnItems()) {
        if (item.format_type != FFRT_INPUT_FORMAT) continue;
        const auto* format = static_cast<const TOwnInputFormat*>(item.item);
        if (item.First)
            formats.first.insert(formats.first.begin(), format);
        else
            formats.appended.push_back(format);
    }
    return formats;
}

// Without a probe the extension alone decides, 100 or 0. With one, a matching extension adds to
// its result: 50 becomes 75.
int OwnScore(const TOwnInputFormat& format, const AVProbeData& data, std::string_view extension) {
    const bool matches = ExtensionListHolds(format.extensions, extension);
    if (!format.probe) return matches ? kExtensionOnlyScore : 0;
    return format.probe(&data) + (matches ? kExtensionBonus : 0);
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(AsciiLowerCase(static_cast<std::uint8_t>(c)));
    return lower;
}

std::string LowerExtension(std::string_view file_name) {
    std::string extension = FileExtPart(file_name, true);
    extension.erase(0, extension.find_first_not_of('.'));
    return AsciiLower(extension);
}

} // namespace

// Only the list is lowered, so the extension must come in lower case and without a dot. Whole
// entries are compared: "mp" does not match "mp4,m4a".
bool ExtensionListHolds(const char* extensions, std::string_view extension) {
    if (!extensions || extension.empty()) return false;
    const std::string list = AsciiLower(extensions);
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find_first_of(",|", start), list.size());
        if (std::string_view(list).substr(start, end - start) == extension) return true;
        start = end + 1;
    }
    return false;
}

TInputFormatRef ChooseInputFormat(std::span<const std::uint8_t> bytes, std::string_view file_name,
                                  int& score) {
    std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
    // FFmpeg's probes may read past the data, so zeroed padding follows it; buf_size leaves the
    // padding out.
    buffer.resize(bytes.size() + AVPROBE_PADDING_SIZE, 0);
    const std::string name(file_name);
    AVProbeData data{};
    data.filename = name.c_str();
    data.buf = buffer.data();
    data.buf_size = static_cast<int>(bytes.size());
    const std::string extension = LowerExtension(file_name);

    TInputFormatRef best;
    score = 0;
    auto consider = [&](TInputFormatRef format, int format_score) {
        // A tie keeps the earlier candidate, and a score of 0 never wins, so the result can stay
        // empty.
        if (format_score <= score) return false;
        best = format;
        score = format_score;
        return format.own && format_score > kDecisiveScore;
    };
    const TOwnFormats own = OwnFormats();
    for (const TOwnInputFormat* format : own.first)
        if (consider({.own = format}, OwnScore(*format, data, extension))) return best;
    int ffmpeg_score = 0;
    // The 1 says the input is already open, which leaves out formats that need no file.
    if (const AVInputFormat* format = av_probe_input_format3(&data, 1, &ffmpeg_score))
        consider({.ffmpeg = format}, ffmpeg_score);
    for (const TOwnInputFormat* format : own.appended)
        if (consider({.own = format}, OwnScore(*format, data, extension))) return best;
    return best;
}

} // namespace pelvor
