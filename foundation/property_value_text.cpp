/*
 * Turns single property values into text and back without depending on the system locale.
 * PlainValueText and SetPropertyFromText choose the conversion by property kind and leave the work
 * to the smaller functions, which the stored forms and the published properties use as well. The
 * parsers trim surrounding blanks and must use up the whole text, answering nothing rather than a
 * partial result. A name's position in its table is both its ordinal and its bit in a set, so
 * reordering a table changes what existing numbers mean.
 */
#include "foundation/property_value_text.h"

#include <charconv>
#include <limits>

namespace pelvor {

// The result is a view into the caller's characters, so these must outlive it. A text of blanks
// alone gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string EnumeratorName(std::span<const std::string_view> names, std::int64_t ordinal) {
    if (ordinal < 0 || static_cast<std::uint64_t>(ordinal) >= names.size()) return {};
    return std::string(names[static_cast<std::size_t>(ordinal)]);
}

std::optional<std::int64_t> EnumeratorOrdinal(std::span<const std::string_view> names,
                                              std::string_view name) {
    name = TrimBlanks(name);
    // The first match wins when two names differ only in case.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SamePropertyName(names[i], name)) return static_cast<std::int64_t>(i);
    return std::nullopt;
}

std::string SetToText(std::span<const std::string_view> names, std::int64_t mask) {
    std::string text;
    // Bit i stands for names[i], so a mask of 5 lists the first and third names, and bits without
    // a name are dropped. The loop stops at 64 because the mask has no more bits and a shift by 64
    // would be undefined.
    for (std::size_t i = 0; i < names.size() && i < 64; ++i) {
        if (!((static_cast<std::uint64_t>(mask) >> i) & 1)) continue;
        if (!text.empty()) text += ',';
        text += names[i];
    }
    return text;
}

std::optional<std::int64_t> TextToSet(std::span<const std::string_view> names,
                                      std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '[') {
        // A lone "[" fails here too, since its last character is not "]", so the substr below has
        // two brackets to cut off.
        if (text.back() != ']') return std::nullopt;
        text = TrimBlanks(text.substr(1, text.size() - 2));
    }
    std::uint64_t mask = 0;
    // An empty text or "[]" skips the loop and gives the empty set. A comma at the very end is
    // accepted because nothing is left to read after it, but an empty member before that, as in
    // "a,,b", is looked up as a name and fails the whole text.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view member = TrimBlanks(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto ordinal = EnumeratorOrdinal(names, member);
        // The limit of 64 keeps the shift below within the width of the mask.
        if (!ordinal || *ordinal >= 64) return std::nullopt;
        mask |= std::uint64_t{1} << *ordinal;
    }
    return static_cast<std::int64_t>(mask);
}

std::string FloatToText(long double value) {
    char buffer[64];
    // Fifteen digits are what a double holds reliably, so 0.1 + 0.2 comes out as "0.3" without
    // binary noise. Large magnitudes take an exponent, as in "1e+20". The buffer is longer than
    // any such text, so the error code needs no test.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

std::optional<long double> TextToFloat(std::string_view text) {
    text = TrimBlanks(text);
    // from_chars does not accept a leading plus sign, so it is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end pointer is compared as
    // well: "1,5" would otherwise read as 1.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> TextToInt64(std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow is reported through the error code, so "9223372036854775808", one above the largest
    // value, gives nothing.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> TextToInt32(std::string_view text) {
    const auto value = TextToInt64(text);
    // Tested before the narrowing, so 2147483648 is refused instead of wrapping to a negative
    // number.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<bool> TextToBoolean(std::string_view text) {
    text = TrimBlanks(text);
    if (SamePropertyName(text, "True")) return true;
    if (SamePropertyName(text, "False")) return false;
    return std::nullopt;
}

std::string PlainValueText(const PropertyInfo& prop, const PropValue& value) {
    // The value must hold the alternative that belongs to prop.kind, int64 for a set for instance,
    // because std::get throws on any other.
    switch (prop.kind) {
    case PropKind::Boolean:
        return std::get<bool>(value) ? "True" : "False";
    case PropKind::Integer:
    case PropKind::Character:
    case PropKind::Int64:
        return std::to_string(std::get<std::int64_t>(value));
    case PropKind::Float:
    case PropKind::Extended:
        return FloatToText(std::get<long double>(value));
    case PropKind::Enumeration:
        return EnumeratorName(prop.names, std::get<std::int64_t>(value));
    case PropKind::Set:
        return SetToText(prop.names, std::get<std::int64_t>(value));
    case PropKind::Text:
        return std::get<std::string>(value);
    case PropKind::Object:
    case PropKind::Collection:
        break;
    }
    return {};
}

bool SetPropertyFromText(TPersistent& object, const PropertyInfo& prop, std::string_view text) {
    // Stays empty for a number that does not parse and for object and collection kinds; the
    // property is then left alone and the answer is still true.
    std::optional<PropValue> value;
    switch (prop.kind) {
    case PropKind::Boolean:
        if (auto b = TextToBoolean(text))
            value = *b;
        else
            return false;
        break;
    case PropKind::Integer:
    case PropKind::Character:
        if (auto n = TextToInt32(text)) value = std::int64_t{*n};
        break;
    case PropKind::Int64:
        if (auto n = TextToInt64(text)) value = *n;
        break;
    case PropKind::Float:
    case PropKind::Extended:
        if (auto f = TextToFloat(text)) value = *f;
        break;
    case PropKind::Enumeration:
        if (auto n = EnumeratorOrdinal(prop.names, text))
            value = *n;
        else
            return false;
        break;
    case PropKind::Set:
        if (auto mask = TextToSet(prop.names, text))
            value = *mask;
        else
            return false;
        break;
    case PropKind::Text:
        value = std::string(text);
        break;
    case PropKind::Object:
    case PropKind::Collection:
        break;
    }
    if (value) prop.Set(object, *value);
    return true;
}

} // namespace pelvor
