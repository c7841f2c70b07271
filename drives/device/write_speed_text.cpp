/*
 * Reads speed texts as numbers and finds a speed in a list, comparing texts first and values
 * second.
 */
#include "drives/device/write_speed_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/format.h"

namespace pelvor {
namespace {

constexpr float kUnreadableSpeed = 4;

// Strips blanks and skips empty lines, so an index counts the lines with text: "8x \r\n4x" gives
// "8x" and "4x".
std::vector<std::string> SpeedLines(std::string_view list) {
    std::vector<std::string> lines;
    std::string line;
    const auto flush = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (const char c : list) {
        if (c == '\r' || c == '\n')
            flush();
        else if (c != ' ' && c != '\t')
            line += c;
    }
    // The last line may have no line break after it.
    flush();
    return lines;
}

} // namespace

// Speed texts come from drives and from settings written under any locale, so both a
// point and a comma are taken as the decimal separator.
float SpeedTextToFloat(std::string_view text) {
    std::string number;
    for (const char c : text) {
        if (c == 'x' || c == 'X' || c == ' ') continue;
        number += c == ',' ? '.' : c;
    }
    float value = 0;
    const char* const end = number.data() + number.size();
    // from_chars ignores the locale and stops at the first foreign character, so `stop` must reach
    // the end for the text to count.
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (number.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return kUnreadableSpeed;
    return value;
}

int WriteSpeedIndex(std::string_view speedList, float speed) {
    const std::vector<std::string> lines = SpeedLines(speedList);
    if (lines.empty()) return -1;
    const double whole = std::floor(speed);
    const std::string wanted =
        speed - whole > 0 ? SafeFormat("%.1fx", speed) : SafeFormat("%.0fx", speed);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == wanted) return static_cast<int>(i);
    // This takes a list sorted fastest first: for 12 in 16x, 8x, 4x it gives index 1. An
    // unreadable line counts as 4x.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (SpeedTextToFloat(lines[i]) <= speed) return static_cast<int>(i);
    return static_cast<int>(lines.size()) - 1;
}

} // namespace pelvor
