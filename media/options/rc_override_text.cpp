/*
 * Turns override text into an RcOverride and back. RcOverrideFromText lowers the ASCII letters,
 * then picks a reader by whether the text holds "(": the named reader searches the whole text
 * afresh for each key, while the positional one moves a single index from field to field, so its
 * reads must keep the order of the fields. No error is reported: a number that cannot be read
 * comes out as 0.
 */
#include "media/options/rc_override_text.h"

#include <charconv>
#include <climits>

#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

// Digits accumulate, saturating instead of overflowing.
void AddDigit(int& value, char digit) {
    const int d = digit - '0';
    // Testing before multiplying keeps the int from overflowing: 214748364 followed by 7 gives
    // 2147483647 exactly, followed by 8 it becomes INT_MAX, and further digits leave it there.
    value = value > (INT_MAX - d) / 10 ? INT_MAX : value * 10 + d;
}

// Digits with one decimal separator out of `separators`; a second separator ends the number.
float ReadDecimal(std::string_view text, std::size_t& at, std::string_view separators) {
    double value = 0;
    double weight = 0; // 0 before the separator, then 0.1, 0.01, ...
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (IsAsciiDigit(c)) {
            if (weight == 0) {
                value = value * 10 + (c - '0');
            } else {
                // For "0.25" the 2 adds 0.2 and the 5 adds 0.05.
                value += (c - '0') * weight;
                weight /= 10;
            }
        } else if (separators.find(c) != std::string_view::npos && weight == 0) {
            weight = 0.1;
        } else {
            break;
        }
    }
    return static_cast<float>(value);
}

// After the first "key=": spaces and "=" skipped before the number; a space after a digit,
// or any other character, ends it. 0 when the key is missing.
std::size_t FindValue(std::string_view text, std::string_view key) {
    const std::size_t found = text.find(std::string(key) + "=");
    if (found == std::string_view::npos) return found;
    std::size_t at = found + key.size() + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '='))
        ++at;
    return at;
}

int NamedInteger(std::string_view text, std::string_view key) {
    int value = 0;
    // npos is the largest size_t, so for a missing key the loop ends before its first step and 0
    // stays.
    for (std::size_t at = FindValue(text, key); at < text.size() && IsAsciiDigit(text[at]); ++at)
        AddDigit(value, text[at]);
    return value;
}

float NamedDecimal(std::string_view text, std::string_view key) {
    std::size_t at = FindValue(text, key);
    // A comma may stand for the decimal point here because it does not part the fields in this
    // form: "quality_factor=0,5" reads as 0.5.
    return at == std::string_view::npos ? 0 : ReadDecimal(text, at, ".,");
}

RcOverride FromNamed(std::string_view text) {
    RcOverride value{};
    value.start_frame = NamedInteger(text, "start_frame");
    value.end_frame = NamedInteger(text, "end_frame");
    value.qscale = NamedInteger(text, "qscale");
    value.quality_factor = NamedDecimal(text, "quality_factor");
    return value;
}

// An integer of the positional form: spaces skipped, ended by "," (consumed) or by any other
// character (not consumed).
int PositionalInteger(std::string_view text, std::size_t& at) {
    // Stopping at a foreign character without passing it makes the later fields 0 as well:
    // "(10;20" gives 10, then each further read halts at ";" at once.
    int value = 0;
    for (; at < text.size(); ++at) {
        if (IsAsciiDigit(text[at])) {
            AddDigit(value, text[at]);
        } else if (text[at] == ',') {
            ++at;
            break;
        } else if (text[at] != ' ') {
            break;
        }
    }
    return value;
}

RcOverride FromPositional(std::string_view text, std::size_t open) {
    RcOverride value{};
    std::size_t at = open + 1;
    value.start_frame = PositionalInteger(text, at);
    value.end_frame = PositionalInteger(text, at);
    value.qscale = PositionalInteger(text, at);
    while (at < text.size() && text[at] == ' ')
        ++at;
    // Only a full stop is accepted, since commas part the fields here.
    value.quality_factor = ReadDecimal(text, at, ".");
    return value;
}

std::string Fixed(float value, int decimals) {
    // Room for the longest result: the largest float takes 39 digits, besides a sign, the point
    // and at most three decimals.
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

} // namespace

RcOverride RcOverrideFromText(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::size_t open = lower.find('(');
    return open == std::string::npos ? FromNamed(lower) : FromPositional(lower, open);
}

std::string AsString_explicit(const RcOverride& value) {
    return "start_frame=" + std::to_string(value.start_frame) +
           " end_frame=" + std::to_string(value.end_frame) +
           " qscale=" + std::to_string(value.qscale) +
           " quality_factor=" + Fixed(value.quality_factor, 3);
}

std::string AsString_implicit(const RcOverride& value) {
    return "(" + std::to_string(value.start_frame) + ", " + std::to_string(value.end_frame) + ", " +
           std::to_string(value.qscale) + ", " + Fixed(value.quality_factor, 2) + ")";
}

} // namespace pelvor
