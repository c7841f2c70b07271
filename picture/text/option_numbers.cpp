/*
 * Converts between numbers and option text without regard to the locale. The parsers accept a text
 * only when all of it is a number, so callers can tell bad input from zero.
 */
#include "picture/text/option_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pelvor {

std::string ShortestFloatText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<std::int64_t> ParseOptionInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    // from_chars takes no leading plus, hence the removal above; overflow sets error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<double> ParseOptionFloat(std::string_view text) {
    std::string normal(text);
    // Only the first comma turns into a point: "1,5" gives 1.5, "1,2,3" fails.
    if (const auto comma = normal.find(','); comma != std::string::npos) normal[comma] = '.';
    std::string_view digits = normal;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int64_t RoundHalfEven(double value) {
    // The clamp keeps the cast within 64 bits; 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int64_t>(std::nearbyint(std::clamp(value, -9.0e18, 9.0e18)));
}

} // namespace pelvor
