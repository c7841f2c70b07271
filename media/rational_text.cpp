/*
 * Turns text into a rational along one of two paths, after commas become points and the first
 * colon a slash. Text without a slash must parse in full as a decimal and is approximated by
 * RationalFromDouble. Text with a slash is split into two terms whose decimal points are shifted
 * out as characters, so no floating-point rounding enters a fraction.
 */
#include "media/rational_text.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "foundation/property_value_text.h"

namespace pelvor {
namespace {

constexpr std::int32_t kDecimalTermMax = 256;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view WithoutPlus(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

// A decimal number with "." as separator and an optional exponent; nothing else (no "inf").
bool ReadRationalDecimal(std::string_view text, double& value) {
    text = WithoutPlus(TrimBlanks(text));
    // Skips one minus so that the next character can be tested; from_chars would otherwise accept
    // "inf" and "nan".
    const std::string_view unsigned_part = text.substr(!text.empty() && text.front() == '-');
    if (unsigned_part.empty() || !(IsDigit(unsigned_part.front()) || unsigned_part.front() == '.'))
        return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// The whole text must be one 32-bit integer; trailing characters, overflow or an empty text give
// the fallback.
std::int32_t ReadTerm(std::string_view text, std::int32_t fallback) {
    text = WithoutPlus(text);
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty() ? value : fallback;
}

// The term's digits without its decimal point, and how many decimals it had.
struct WholeTerm {
    std::string digits;
    std::size_t decimals = 0;
};

// Only the first point is removed, so "1.2.3" keeps one and ReadTerm then falls back.
WholeTerm ToWholeTerm(std::string_view text) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return {std::string(text), 0};
    return {std::string(text.substr(0, point)) + std::string(text.substr(point + 1)),
            text.size() - point - 1};
}

} // namespace

AVRational RationalFromText(std::string_view text) {
    if (text.empty()) return kEmptyRational;
    std::string normalised(text);
    std::replace(normalised.begin(), normalised.end(), ',', '.');
    if (const std::size_t colon = normalised.find(':'); colon != std::string::npos)
        normalised[colon] = '/';

    const std::size_t slash = normalised.find('/');
    if (slash == std::string::npos) {
        double value = -1;
        if (!ReadRationalDecimal(normalised, value) || value == -1) return kEmptyRational;
        return RationalFromDouble(kDecimalTermMax, value);
    }

    // a.b/c.d is (ab * 10^decimals of d) / (cd * 10^decimals of b): both sides scaled alike.
    const WholeTerm num = ToWholeTerm(TrimBlanks(std::string_view(normalised).substr(0, slash)));
    const WholeTerm den = ToWholeTerm(TrimBlanks(std::string_view(normalised).substr(slash + 1)));
    // For "2.35:1" the numerator is "235" with two decimals, so the denominator "1" gains two
    // zeros and becomes "100".
    const std::string num_text = num.digits + std::string(den.decimals, '0');
    const std::string den_text = den.digits + std::string(num.decimals, '0');
    return {ReadTerm(num_text, 0), ReadTerm(den_text, 1)};
}

} // namespace pelvor
