/*
 * Expands a pattern in one pass from left to right, copying plain characters and replacing each
 * placeholder with its converted and padded argument. Run has ParseSpec read a placeholder, passes
 * the result to Convert, which picks a routine by the type letter, and pads the text that comes
 * back. Parsing and conversion share one argument cursor, so the arguments that "*" takes are
 * consumed before the value they shape. A bad placeholder or an unfitting argument ends in Fail,
 * which raises FormatError; SafeFormatArgs turns that into the bare pattern.
 */
#include "foundation/format.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace pelvor {
namespace {

// One parsed placeholder. A width or precision of -1 means not given, which lets the converters
// tell a missing precision from an explicit 0.
struct Spec {
    bool left_justify = false;
    int width = -1;
    int precision = -1;
    char type = 0;
};

[[noreturn]] void Fail(std::string_view pattern) {
    throw FormatError("Format '" + std::string(pattern) +
                      "' invalid or incompatible with argument");
}

// Meant for a single Run: the read position is reset there but the argument cursor is not. It
// holds only views, so the pattern and the arguments must outlive it.
class Formatter {
public:
    Formatter(std::string_view pattern, std::span<const FormatArg> args)
        : pattern_(pattern), args_(args) {}

    std::string Run() {
        std::string out;
        for (pos_ = 0; pos_ < pattern_.size();) {
            char c = pattern_[pos_++];
            if (c != '%') {
                out += c;
                continue;
            }
            // Only a percent sign directly after the first one is an escape. A lone "%" at the end
            // of the pattern goes on to ParseSpec and fails there.
            if (pos_ < pattern_.size() && pattern_[pos_] == '%') {
                out += '%';
                ++pos_;
                continue;
            }
            Spec spec = ParseSpec();
            out += Pad(Convert(spec), spec);
        }
        return out;
    }

private:
    // A number, "*" (taken from the arguments) or nothing (-1).
    int ParseNumber() {
        if (pos_ < pattern_.size() && pattern_[pos_] == '*') {
            ++pos_;
            const FormatArg& arg = NextArg();
            if (auto* v = std::get_if<std::int64_t>(&arg.value())) return static_cast<int>(*v);
            if (auto* v = std::get_if<std::uint64_t>(&arg.value())) return static_cast<int>(*v);
            Fail(pattern_);
        }
        int value = -1;
        while (pos_ < pattern_.size() && pattern_[pos_] >= '0' && pattern_[pos_] <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (pattern_[pos_++] - '0');
            // The limit is checked after each digit, so the multiplication cannot overflow an int
            // however long the digit run is; 100000 still passes and 100001 fails.
            if (value > 100000) Fail(pattern_);
        }
        return value;
    }

    Spec ParseSpec() {
        Spec spec;
        // The first number may be an index or a width, and only a following ":" tells which. In
        // "%1:5d" the 1 becomes the index and the 5 the width; in "%5d" the 5 is already the
        // width.
        int number = ParseNumber();
        if (pos_ < pattern_.size() && pattern_[pos_] == ':') {
            if (number < 0) number = 0;
            // The index moves the cursor for good, so later placeholders without an index continue
            // from there: "%1:s %s" uses arguments 1 and 2, counted from 0.
            next_arg_ = static_cast<std::size_t>(number);
            ++pos_;
            number = -1;
        }
        // Reached without a number, either after an index or because the placeholder starts with
        // "-", "." or its type letter. The "-" is accepted only here, before the width.
        if (number < 0) {
            if (pos_ < pattern_.size() && pattern_[pos_] == '-') {
                spec.left_justify = true;
                ++pos_;
            }
            number = ParseNumber();
        }
        spec.width = number;
        if (pos_ < pattern_.size() && pattern_[pos_] == '.') {
            ++pos_;
            spec.precision = ParseNumber();
        }
        if (pos_ >= pattern_.size()) Fail(pattern_);
        char type = pattern_[pos_++];
        // Type letters work in either case; in ASCII a small letter is 32 above its capital.
        if (type >= 'A' && type <= 'Z') type = static_cast<char>(type + 32);
        spec.type = type;
        return spec;
    }

    const FormatArg& NextArg() {
        if (next_arg_ >= args_.size()) Fail(pattern_);
        return args_[next_arg_++];
    }

    std::string Convert(const Spec& spec) {
        const FormatArg& arg = NextArg();
        const auto& v = arg.value();
        switch (spec.type) {
        case 'd':
            return Integer(v, spec, false);
        case 'u':
            return Integer(v, spec, true);
        case 'x':
            return Hex(v, spec);
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm':
            return Float(v, spec);
        case 'p': {
            auto* p = std::get_if<const void*>(&v);
            if (!p) Fail(pattern_);
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%016" PRIXPTR,
                          reinterpret_cast<std::uintptr_t>(*p));
            return buffer;
        }
        case 's': {
            auto* s = std::get_if<std::string>(&v);
            if (!s) Fail(pattern_);
            // For a text the precision is a maximum length: "%.3s" turns abcdef into abc, and a
            // precision of 0 gives an empty text.
            if (spec.precision >= 0 && static_cast<std::size_t>(spec.precision) < s->size())
                return s->substr(0, static_cast<std::size_t>(spec.precision));
            return *s;
        }
        default:
            Fail(pattern_);
        }
    }

    std::string Integer(const FormatArg::Value& v, const Spec& spec, bool as_unsigned) {
        bool negative = false;
        std::uint64_t magnitude;
        if (auto* i = std::get_if<std::int64_t>(&v)) {
            if (as_unsigned && *i < 0) {
                // An unsigned placeholder shows a negative 32-bit value as its bit pattern.
                magnitude = *i >= INT32_MIN ? static_cast<std::uint32_t>(*i)
                                            : static_cast<std::uint64_t>(*i);
            } else {
                negative = *i < 0;
                // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose
                // magnitude does not fit the signed type.
                magnitude =
                    negative ? 0 - static_cast<std::uint64_t>(*i) : static_cast<std::uint64_t>(*i);
            }
        } else if (auto* u = std::get_if<std::uint64_t>(&v)) {
            magnitude = *u;
        } else {
            Fail(pattern_);
        }
        std::string digits = std::to_string(magnitude);
        // Precision is a minimum digit count and the sign is added afterwards, so -5 with
        // precision 3 becomes -005.
        if (spec.precision > 0 && digits.size() < static_cast<std::size_t>(spec.precision))
            digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
        return negative ? "-" + digits : digits;
    }

    std::string Hex(const FormatArg::Value& v, const Spec& spec) {
        std::uint64_t value;
        // A negative value in the 32-bit range is cut to 32 bits, so -1 prints as FFFFFFFF;
        // anything lower keeps all 64 bits and prints 16 digits.
        if (auto* i = std::get_if<std::int64_t>(&v))
            value = *i < 0 && *i >= INT32_MIN ? static_cast<std::uint32_t>(*i)
                                              : static_cast<std::uint64_t>(*i);
        else if (auto* u = std::get_if<std::uint64_t>(&v))
            value = *u;
        else
            Fail(pattern_);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%" PRIX64, value);
        std::string digits = buffer;
        if (spec.precision > 0 && digits.size() < static_cast<std::size_t>(spec.precision))
            digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
        return digits;
    }

    std::string Float(const FormatArg::Value& v, const Spec& spec) {
        // Integers are not converted here: "%f" with the argument 3 fails, while 3.0 works.
        auto* d = std::get_if<double>(&v);
        if (!d) Fail(pattern_);
        // Large enough for the longest fixed form: a sign, the 309 digits of the greatest double,
        // a point and 18 decimals.
        char buffer[512];
        const int precision = spec.precision;
        switch (spec.type) {
        case 'e': {
            // Mantissa with `precision` significant digits (15 by default), exponent of three
            // digits.
            int digits = precision < 0 ? 15 : std::max(1, std::min(precision, 18));
            std::snprintf(buffer, sizeof buffer, "%.*E", digits - 1, *d);
            std::string text = buffer;
            auto e = text.find('E');
            // Skips the letter and its sign and then pads the digits, so 1.5E+20 becomes 1.5E+020.
            // Infinity and NaN contain no "E" and pass unchanged.
            if (e != std::string::npos && e + 2 < text.size()) {
                std::string exponent = text.substr(e + 2);
                while (exponent.size() < 3)
                    exponent.insert(0, "0");
                text = text.substr(0, e + 2) + exponent;
            }
            return text;
        }
        case 'g': {
            // The shortest form; its exponent has no "+" and no leading zeros ("1E20").
            int digits = precision < 0 ? 15 : std::max(1, std::min(precision, 18));
            std::snprintf(buffer, sizeof buffer, "%.*G", digits, *d);
            std::string text = buffer;
            auto e = text.find('E');
            if (e == std::string::npos) return text;
            std::string exponent = text.substr(e + 1);
            const bool negative = exponent[0] == '-';
            // Removes the sign and the leading zeros together, so E+20 becomes E20 and E-05
            // becomes E-5. Some digit is always left, because this form uses an exponent only
            // below -4 or from the precision upwards, never 0.
            exponent.erase(0, exponent.find_first_not_of("+-0"));
            return text.substr(0, e + 1) + (negative ? "-" : "") + exponent;
        }
        default:
            break;
        }
        int decimals = precision < 0 ? 2 : std::min(precision, 18);
        // Handled before printing because "%f" would spell these in small letters, unlike the
        // capital "%E" and "%G" above.
        if (!std::isfinite(*d)) return std::isnan(*d) ? "NAN" : (*d < 0 ? "-INF" : "INF");
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, *d);
        std::string text = buffer;
        if (spec.type == 'f') return text;
        // %n and %m: thousands separated by ",".
        std::size_t start = text[0] == '-' ? 1 : 0;
        std::size_t point = text.find('.');
        if (point == std::string::npos) point = text.size();
        // Works from the point to the left, so an insertion does not shift the places still to
        // come: 1234567.89 becomes 1234,567.89 and then 1,234,567.89. Starting after the sign
        // keeps -123.00 from becoming -,123.00.
        for (std::size_t i = point; i > start + 3; i -= 3)
            text.insert(i - 3, ",");
        return text;
    }

    static std::string Pad(std::string text, const Spec& spec) {
        // Width is a minimum; a longer text is never cut.
        if (spec.width > 0 && text.size() < static_cast<std::size_t>(spec.width)) {
            std::size_t fill = static_cast<std::size_t>(spec.width) - text.size();
            if (spec.left_justify)
                text.append(fill, ' ');
            else
                text.insert(0, fill, ' ');
        }
        return text;
    }

    std::string_view pattern_;
    std::span<const FormatArg> args_;
    std::size_t pos_ = 0;
    // The next argument to use, counted from 0. NextArg advances it and an index in a placeholder
    // sets it; arguments left over at the end are ignored.
    std::size_t next_arg_ = 0;
};

} // namespace

std::string FormatText(std::string_view pattern, std::span<const FormatArg> args) {
    return Formatter(pattern, args).Run();
}

std::string SafeFormatArgs(std::string_view pattern, std::span<const FormatArg> args) {
    try {
        return FormatText(pattern, args);
    } catch (const FormatError&) {
        // Text already expanded is dropped, so the result is the whole pattern with its
        // placeholders. Other exceptions, such as std::bad_alloc, still reach the caller.
        return std::string(pattern);
    }
}

} // namespace pelvor
