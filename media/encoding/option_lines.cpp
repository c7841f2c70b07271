/*
 * Reads and edits a list of option lines by name; lookups and edits alike go through IsNamed, so
 * reading, replacing and removing agree on which line a name means.
 */
#include "media/encoding/option_lines.h"

#include <algorithm>

#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

bool IsNamed(std::string_view line, std::string_view name) {
    // The name ends at the first '='. Without one, find returns npos and substr takes the whole
    // line, so a bare "shortest" is a name with no value.
    const std::size_t equals = line.find('=');
    return CompareIgnoringCase(line.substr(0, equals), name) == 0;
}

TOptionLines::iterator FindLine(TOptionLines& lines, std::string_view name) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& line) { return IsNamed(line, name); });
}

} // namespace

bool OptionValue(const TOptionLines& lines, std::string_view name, std::string& value) {
    for (const std::string& line : lines) {
        if (!IsNamed(line, name)) continue;
        // Only the first '=' splits, so "opts=a=1" gives "a=1"; a line without '=' gives an empty
        // value and still counts as found.
        const std::size_t equals = line.find('=');
        value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        return true;
    }
    return false;
}

std::string OptionText(const TOptionLines& lines, std::string_view name,
                       std::string_view fallback) {
    std::string value;
    return OptionValue(lines, name, value) ? value : std::string(fallback);
}

void SetOption(TOptionLines& lines, std::string_view name, std::string_view value) {
    // Built before the old line is replaced, so `value` may be a view into that very line.
    std::string line = std::string(name) + "=" + std::string(value);
    const auto found = FindLine(lines, name);
    if (found == lines.end())
        lines.push_back(std::move(line));
    else
        *found = std::move(line);
}

void SetDefaultOption(TOptionLines& lines, std::string_view name, std::string_view value) {
    if (FindLine(lines, name) == lines.end()) SetOption(lines, name, value);
}

void RemoveOption(TOptionLines& lines, std::string_view name) {
    std::erase_if(lines, [&](const std::string& line) { return IsNamed(line, name); });
}

} // namespace pelvor
