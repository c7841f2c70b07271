/*
 * Converts EXIF dates and GPS coordinates from and to text with from_chars and to_chars, so the
 * process's locale has no influence. Parsing is lenient about single parts, which become 0, but
 * strict about the number of coordinate parts.
 */
#include "picture/metadata/exif_values.h"

#include <charconv>
#include <vector>

namespace pelvor {
namespace {

template <typename T> T NumberOr0(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "07" gives 7, while "7a", " 7", an empty text and an
    // overflowing one give 0.
    return error == std::errc() && end == text.data() + text.size() ? value : T{};
}

// The text up to the next `delimiter` (all of it when there is none), taken off `rest`.
std::string_view TakeUntil(std::string_view& rest, char delimiter) {
    const std::size_t at = rest.find(delimiter);
    const std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return part;
}

} // namespace

TDateTime ExifDateToDateTime(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    TDateParts parts;
    // "2024:05:06 07:08:09" loses one part per call, left to right, until "09" remains for the
    // seconds; the order of these lines is therefore fixed.
    parts.Year = NumberOr0<int>(TakeUntil(text, ':'));
    parts.Month = NumberOr0<int>(TakeUntil(text, ':'));
    parts.Day = NumberOr0<int>(TakeUntil(text, ' '));
    parts.Hour = NumberOr0<int>(TakeUntil(text, ':'));
    parts.Minute = NumberOr0<int>(TakeUntil(text, ':'));
    parts.Second = NumberOr0<int>(text);
    TDateTime result = 0;
    return TryEncodeDateTime(parts, result) ? result : 0;
}

std::string FloatsToText(const TGpsCoordinate& values) {
    std::string text;
    for (double value : values) {
        // Large enough for 15 digits with sign, point and exponent, so the conversion's error code
        // is not examined.
        char buffer[32];
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15)
                .ptr;
        if (!text.empty()) text += '|';
        text.append(buffer, end);
    }
    return text;
}

bool TextToFloats(std::string_view text, TGpsCoordinate& values) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t at = text.find_first_of("| ");
        // A separator at the front yields no part, so "52 | 30|12.5" still splits into three.
        if (at != 0) parts.push_back(text.substr(0, at));
        text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    }
    if (parts.size() != values.size()) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = NumberOr0<double>(parts[i]);
    return true;
}

} // namespace pelvor
