/*
 * Rewrites one FFmpeg subtitle event as a script's "Dialogue:" line. The event is split by its
 * fixed field order, then the columns of the event format are walked and each is filled by name,
 * with Start and End made from the millisecond times.
 */
#include "media/streams/ass_dialogue.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace pelvor {
namespace {

// The fields of FFmpeg's event line, in order; Text takes the rest of the line.
constexpr std::array<std::string_view, 9> kEventFields = {
    "ReadOrder", "Layer", "Style", "Name", "MarginL", "MarginR", "MarginV", "Effect", "Text"};

std::string_view TrimmedDialogueField(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string AssTimecode(long long ms) {
    // Adding 5 before dividing rounds to the nearest hundredth, and the carry runs through: 59996
    // ms gives 6000, printed as "0:01:00.00".
    const long long cs = ms <= 0 ? 0 : (ms + 5) / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", cs / 360000, cs / 6000 % 60,
                  cs / 100 % 60, cs % 100);
    return text;
}

std::string DialogueLine(std::string_view event, std::string_view event_format, long long start_ms,
                         long long end_ms) {
    std::array<std::string_view, kEventFields.size()> values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Text takes all that is left, so its own commas survive.
        const auto comma = i + 1 < values.size() ? event.find(',') : event.size();
        if (comma == std::string_view::npos) return {};
        values[i] = event.substr(0, comma);
        // The last field has no comma after it; the minimum keeps remove_prefix within the view.
        event.remove_prefix(std::min(event.size(), comma + 1));
    }
    const auto value_of = [&](std::string_view name) -> std::string {
        if (name == "Start") return AssTimecode(start_ms);
        if (name == "End") return AssTimecode(end_ms);
        if (name == "Marked") name = "Layer"; // the older scripts' name of the column
        for (std::size_t i = 0; i < kEventFields.size(); ++i)
            if (kEventFields[i] == name) return std::string(values[i]);
        // An unknown column stays empty but keeps its comma, so later columns hold their places.
        return {};
    };
    std::string line = "Dialogue: ";
    bool first = true;
    while (!event_format.empty()) {
        const auto comma = event_format.find(',');
        if (!first) line += ',';
        first = false;
        line += value_of(TrimmedDialogueField(event_format.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        event_format.remove_prefix(comma + 1);
    }
    return line;
}

} // namespace pelvor
