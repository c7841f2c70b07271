/*
 * Converts one declared property between its live value and its stored forms, a registry value or
 * a text. StoredRegistryKind picks the registry type: DWORD and binary values are handled
 * directly, while string kinds go through StringForm on the way out and FromStoredText on the way
 * in. Floating-point values pass through EncodeExtended and DecodeExtended for both stores, as raw
 * bytes or as their hex digits. A scalar is parsed completely before the property is set; objects
 * and collections are read in place by SetNested, which goes back to the earlier state on failure.
 */
#include "foundation/property_stored_form.h"

#include <cmath>

#include "foundation/byte_order.h"
#include "foundation/persistent_text.h"
#include "foundation/property_value_text.h"

namespace pelvor {
namespace {

using platform::RegValueData;
using platform::RegValueKind;

// The stored exponent is the power of two plus this bias, so 1.0, which is 1 * 2^0, is stored with
// 16383.
constexpr int kExtendedBias = 16383;
// All fifteen exponent bits set mark an infinity or a NaN. The same value serves as the mask that
// drops the sign bit when decoding.
constexpr std::uint16_t kExtendedMaxExponent = 0x7FFF;

// The 64 mantissa bits of m in [0.5, 1), in two halves so no step needs more precision
// than a double-width long double offers.
std::uint64_t MantissaBits(long double m) {
    // For m = 0.75 the high half is 0xC0000000 and nothing remains for the low half. As m is at
    // least 0.5, the top bit of the result is set, and the extended format stores that integer bit
    // explicitly.
    const long double high = std::floor(std::ldexp(m, 32));
    const long double low = std::floor(std::ldexp(std::ldexp(m, 32) - high, 32));
    return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::optional<std::array<std::uint8_t, 10>> ParseHex10(std::string_view text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::array<std::uint8_t, 10> bytes{};
    // Exactly 20 digits are needed and nothing is trimmed, so even a surrounding blank makes the
    // text fail.
    if (text.size() != 2 * bytes.size()) return std::nullopt;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

std::optional<bool> ParseStoredBoolean(std::string_view text) {
    text = TrimBlanks(text);
    for (std::string_view yes : {"TRUE", "YES", "Y"})
        if (SamePropertyName(text, yes)) return true;
    for (std::string_view no : {"FALSE", "NO", "N"})
        if (SamePropertyName(text, no)) return false;
    return std::nullopt;
}

// The text of the kinds stored as registry strings.
std::string StringForm(const TPersistent& object, const PropertyInfo& prop) {
    if (prop.IsObject()) {
        const TPersistent* nested = prop.ObjectOf(object);
        return nested ? PersistentToText(*nested) : std::string();
    }
    const PropValue value = prop.Get(object);
    switch (prop.kind) {
    case PropKind::Boolean:
        return std::get<bool>(value) ? "TRUE" : "FALSE";
    case PropKind::Enumeration:
        return EnumeratorName(prop.names, std::get<std::int64_t>(value));
    case PropKind::Set:
        return SetToText(prop.names, std::get<std::int64_t>(value));
    case PropKind::Int64:
    case PropKind::Integer:
    case PropKind::Character:
        return std::to_string(std::get<std::int64_t>(value));
    case PropKind::Text:
        return std::get<std::string>(value);
    // Float and Extended do not get here from ToRegistryValue or ToStoredText, which encode them
    // as ten bytes first.
    default:
        return {};
    }
}

std::optional<PropValue> ParseStringForm(const PropertyInfo& prop, std::string_view text) {
    switch (prop.kind) {
    case PropKind::Boolean:
        if (auto b = ParseStoredBoolean(text)) return *b;
        return std::nullopt;
    case PropKind::Enumeration:
        if (auto n = EnumeratorOrdinal(prop.names, text)) return *n;
        return std::nullopt;
    case PropKind::Set:
        if (auto mask = TextToSet(prop.names, text)) return *mask;
        return std::nullopt;
    case PropKind::Int64:
        if (auto n = TextToInt64(text)) return *n;
        return std::nullopt;
    case PropKind::Integer:
        if (auto n = TextToInt32(text)) return std::int64_t{*n};
        return std::nullopt;
    case PropKind::Character:
        // The code must fit in one byte, the same limit FromRegistryValue applies to the DWORD
        // form.
        if (auto n = TextToInt64(text); n && *n >= 0 && *n <= 255) return *n;
        return std::nullopt;
    case PropKind::Float:
    case PropKind::Extended:
        if (auto bytes = ParseHex10(text)) {
            if (auto f = DecodeExtended(*bytes)) return *f;
        }
        return std::nullopt;
    case PropKind::Text:
        // Taken untrimmed, so blanks at either end of a text survive a round trip.
        return std::string(text);
    default:
        return std::nullopt;
    }
}

// A text that fails half-way is undone, so a bad value never leaves a half-read object.
bool SetNested(TPersistent& object, const PropertyInfo& prop, std::string_view text) {
    // The held object is filled in place and not replaced, so a property that holds none has
    // nothing to read into and fails.
    TPersistent* nested = prop.ObjectOf(object);
    if (!nested) return false;
    const std::string before = PersistentToText(*nested);
    if (TextToPersistent(*nested, text)) return true;
    TextToPersistent(*nested, before);
    return false;
}

} // namespace

std::array<std::uint8_t, 10> EncodeExtended(long double value) {
    std::array<std::uint8_t, 10> bytes{};
    // signbit also sees the sign of -0.0, which a comparison with zero would miss.
    std::uint16_t sign_exponent = std::signbit(value) ? 0x8000 : 0;
    std::uint64_t mantissa = 0;
    if (std::isnan(value)) {
        sign_exponent |= kExtendedMaxExponent;
        // The integer bit and the bit below it make a quiet NaN; the payload of the original NaN
        // is not kept.
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        sign_exponent |= kExtendedMaxExponent;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int exponent = 0;
        const long double m = std::frexp(std::fabs(value), &exponent); // value = m * 2^exponent
        mantissa = MantissaBits(m);
        // frexp scales to [0.5, 1) but the format to [1, 2), hence the 1 taken off: 8.0 is 0.5 *
        // 2^4, which gives 4 - 1 + 16383 = 16386, or 0x4002.
        int biased = exponent - 1 + kExtendedBias;
        if (biased <= 0) { // a denormal: the integer bit moves right
            // Exponent field 0 has the same scale as field 1, so a biased exponent of 0 shifts by
            // 1 and one of -2 by 3. Shifting a 64-bit value by 64 or more is undefined in C++, so
            // such tiny values become zero instead.
            const int shift = 1 - biased;
            mantissa = shift < 64 ? mantissa >> shift : 0;
            biased = 0;
        }
        sign_exponent |= static_cast<std::uint16_t>(biased);
    }
    StoreLE64(bytes.data(), mantissa);
    StoreLE16(bytes.data() + 8, sign_exponent);
    return bytes;
}

std::optional<long double> DecodeExtended(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 10) return std::nullopt;
    const std::uint64_t mantissa = LoadLE64(bytes.data());
    const std::uint16_t sign_exponent = LoadLE16(bytes.data() + 8);
    const bool negative = sign_exponent & 0x8000;
    const int exponent = sign_exponent & kExtendedMaxExponent;
    long double value;
    if (exponent == kExtendedMaxExponent) {
        // Shifting out the integer bit leaves the fraction: zero means infinity, anything else a
        // NaN.
        value = (mantissa << 1) == 0 ? HUGE_VALL : std::nanl("");
    } else {
        // The mantissa is read as a whole number, so its 63 fraction bits come off the exponent:
        // 8.0 is 2^63 * 2^(16386 - 16383 - 63). Field 0 counts as 1, mirroring the denormal shift
        // in EncodeExtended.
        const int unbiased = (exponent == 0 ? 1 : exponent) - kExtendedBias - 63;
        value = std::ldexp(static_cast<long double>(mantissa), unbiased);
    }
    return negative ? -value : value;
}

// FromRegistryValue refuses a value of any other type, so moving a kind to another type here makes
// values stored under the old one unreadable.
platform::RegValueKind StoredRegistryKind(PropKind kind) {
    switch (kind) {
    case PropKind::Integer:
    case PropKind::Character:
        return RegValueKind::DWord;
    case PropKind::Float:
    case PropKind::Extended:
        return RegValueKind::Binary;
    default:
        return RegValueKind::String;
    }
}

platform::RegValueData ToRegistryValue(const TPersistent& object, const PropertyInfo& prop) {
    switch (StoredRegistryKind(prop.kind)) {
    case RegValueKind::DWord:
        // The cast wraps negative numbers, so -1 is stored as 0xFFFFFFFF and FromRegistryValue
        // turns it back.
        return static_cast<std::uint32_t>(std::get<std::int64_t>(prop.Get(object)));
    case RegValueKind::Binary: {
        const auto bytes = EncodeExtended(std::get<long double>(prop.Get(object)));
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    default:
        return StringForm(object, prop);
    }
}

bool FromRegistryValue(TPersistent& object, const PropertyInfo& prop, const RegValueData& value) {
    // Comparing the types first means the branches below only meet the form this property is
    // stored in.
    if (platform::KindOf(value) != StoredRegistryKind(prop.kind)) return false;
    if (const auto* text = std::get_if<std::string>(&value))
        return FromStoredText(object, prop, *text);
    if (const auto* dword = std::get_if<std::uint32_t>(&value)) {
        if (prop.kind == PropKind::Integer) {
            // The signed cast must come before the widening: 0xFFFFFFFF becomes -1, where widening
            // directly would give 4294967295.
            prop.Set(object, std::int64_t{static_cast<std::int32_t>(*dword)});
            return true;
        }
        // Integer has returned by now, so this limits Character alone.
        if (*dword > 255) return false;
        prop.Set(object, std::int64_t{*dword});
        return true;
    }
    const auto decoded = DecodeExtended(std::get<std::vector<std::uint8_t>>(value));
    if (!decoded) return false;
    prop.Set(object, *decoded);
    return true;
}

std::string ToStoredText(const TPersistent& object, const PropertyInfo& prop) {
    // For 8.0 the text is 00000000000000800240.
    if (StoredRegistryKind(prop.kind) == RegValueKind::Binary)
        return HexText(EncodeExtended(std::get<long double>(prop.Get(object))));
    return StringForm(object, prop);
}

bool FromStoredText(TPersistent& object, const PropertyInfo& prop, std::string_view text) {
    // Objects branch off first because ParseStringForm has no value to offer for them and would
    // answer nothing.
    if (prop.IsObject()) return SetNested(object, prop, text);
    const auto value = ParseStringForm(prop, text);
    if (!value) return false;
    prop.Set(object, *value);
    return true;
}

} // namespace pelvor
