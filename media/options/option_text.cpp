/*
 * Turns FFmpeg AVOption entries into text and back: a help-style description of an option, its
 * current value in an object, and a value parsed from text into that object. The interface
 * functions at the end check object and option, then dispatch on option.type to typed reads and
 * writes at option.offset inside the object. Numeric types pass through double on the way, so one
 * parser and one set of comparisons serve them all, with NaN meaning "no number". Types not
 * handled here go to av_opt_get and av_opt_set. No state is kept between calls; the object holds
 * it all.
 */
#include "media/options/option_text.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include "foundation/format.h"
#include "media/options/expression_evaluator.h"
#include "media/rational.h"

namespace pelvor {
namespace {

// How close a single-precision value (and a rational's minimum) must be to count as equal.
constexpr double kFloatTolerance = 1.5e-8;
// The flag of options that travel as metadata; FFmpeg's headers no longer name it.
constexpr int kMetadataFlag = 4;
// 2^63, exact as a double where INT64_MAX is not.
constexpr double kInt64Limit = 9223372036854775808.0;
// The upper bound is exclusive because 2^63 itself does not fit. NaN fails both comparisons, so it
// is refused as well.
bool FitsInt64(double value) {
    return value >= -kInt64Limit && value < kInt64Limit;
}

// --- The value inside the object -------------------------------------------------------------

template <typename T> T& Slot(void* object, const AVOption& option) {
    // The offset counts bytes from the start of the object, hence the byte pointer. T must be the
    // type FFmpeg stores for option.type, as nothing here checks it.
    return *reinterpret_cast<T*>(static_cast<std::uint8_t*>(object) + option.offset);
}
template <typename T> const T& Slot(const void* object, const AVOption& option) {
    return *reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(object) + option.offset);
}
// A binary option is a pointer followed by its length.
int& BinaryLength(void* object, const AVOption& option) {
    // The length sits directly behind the pointer, so its address is the option's offset plus the
    // size of one pointer.
    return *reinterpret_cast<int*>(static_cast<std::uint8_t*>(object) + option.offset +
                                   sizeof(std::uint8_t*));
}
// The const_cast only reuses the address arithmetic above; the length is returned by value and
// nothing is written.
int BinaryLength(const void* object, const AVOption& option) {
    return BinaryLength(const_cast<void*>(object), option);
}

// A constant only names a number and has no storage. Offset 0 is where an FFmpeg object keeps its
// AVClass pointer, so it cannot be the place of a value.
bool HasValue(const AVOption& option) {
    return option.type != AV_OPT_TYPE_CONST && option.offset > 0;
}

// The types whose values this file reads and writes itself; the others go through FFmpeg.
bool IsNumeric(AVOptionType type) {
    switch (type) {
    case AV_OPT_TYPE_FLAGS:
    case AV_OPT_TYPE_INT:
    case AV_OPT_TYPE_INT64:
    case AV_OPT_TYPE_DOUBLE:
    case AV_OPT_TYPE_FLOAT:
    case AV_OPT_TYPE_RATIONAL:
        return true;
    default:
        return false;
    }
}
// Everything rejected here, such as booleans, pixel formats and dictionaries, is read by
// av_opt_get and written by av_opt_set.
bool IsOwnType(AVOptionType type) {
    return IsNumeric(type) || type == AV_OPT_TYPE_STRING || type == AV_OPT_TYPE_BINARY ||
           type == AV_OPT_TYPE_CONST;
}

// FFmpeg keeps integer defaults in i64 and floating ones in dbl.
double DefaultNumber(const AVOption& option) {
    // The default is a union, so the type decides which member may be read. NaN marks types whose
    // default is a text or is not used as a number; TypeText then prints no number and SetTerms
    // stops at such a term.
    switch (option.type) {
    case AV_OPT_TYPE_DOUBLE:
    case AV_OPT_TYPE_FLOAT:
    case AV_OPT_TYPE_RATIONAL:
        return option.default_val.dbl;
    case AV_OPT_TYPE_STRING:
    case AV_OPT_TYPE_BINARY:
    case AV_OPT_TYPE_IMAGE_SIZE:
    case AV_OPT_TYPE_VIDEO_RATE:
    case AV_OPT_TYPE_COLOR:
    case AV_OPT_TYPE_DICT:
    case AV_OPT_TYPE_CHLAYOUT:
        return kNaN;
    default:
        return static_cast<double>(option.default_val.i64);
    }
}

double CurrentNumber(const AVOption& option, const void* object) {
    switch (option.type) {
    case AV_OPT_TYPE_FLAGS:
        // Read as unsigned so that a set top bit gives 2147483648 and not a negative number, which
        // Combine could not convert back to 32 bits.
        return static_cast<std::uint32_t>(Slot<int>(object, option));
    case AV_OPT_TYPE_INT:
        return Slot<int>(object, option);
    case AV_OPT_TYPE_INT64:
        return static_cast<double>(Slot<std::int64_t>(object, option));
    case AV_OPT_TYPE_DOUBLE:
        return Slot<double>(object, option);
    case AV_OPT_TYPE_FLOAT:
        return Slot<float>(object, option);
    case AV_OPT_TYPE_RATIONAL: {
        const ::AVRational value = Slot<::AVRational>(object, option);
        // The division is done in double, so 1/2 gives 0.5. A term pair of 0/0 gives NaN, which
        // equals no constant and no limit.
        return static_cast<double>(value.num) / value.den;
    }
    default:
        return kNaN;
    }
}

// The constants of the object's class that the option accepts, in table order.
std::vector<const AVOption*> UnitConstants(const AVOption& option, const void* object) {
    // Relies on the object's first member being its AVClass pointer. The class's option table ends
    // at the entry without a name, and the returned pointers refer into that table, so they are
    // owned by the class. Without an object, a unit or a table the list is empty.
    std::vector<const AVOption*> constants;
    const AVClass* av_class = object ? *static_cast<const AVClass* const*>(object) : nullptr;
    if (!option.unit || !av_class || !av_class->option) return constants;
    for (const AVOption* entry = av_class->option; entry->name; ++entry)
        if (entry->type == AV_OPT_TYPE_CONST && entry->unit &&
            std::strcmp(entry->unit, option.unit) == 0)
            constants.push_back(entry);
    return constants;
}

// --- Number texts ----------------------------------------------------------------------------

std::string CharsText(double value, std::chars_format format, int precision) {
    // The longest text is -DBL_MAX in fixed notation with three decimals: a sign, 309 digits, a
    // point and 3 digits, 314 characters in all. to_chars writes no terminating zero, so the
    // string is built from the end pointer.
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, format, precision).ptr;
    return std::string(text, end);
}
std::string IntegerText(double value) {
    return CharsText(std::nearbyint(value), std::chars_format::fixed, 0);
}
// Fifteen significant digits hide the binary rounding of decimal values: 0.1 prints as 0.1, and
// 1e20 as 1e+20.
std::string GeneralText(double value) {
    return CharsText(value, std::chars_format::general, 15);
}
// The cast to 32 bits drops the sign extension of a 64-bit constant, so -1 gives eight f digits
// and not sixteen.
std::string Hex8(std::int64_t value) {
    return Format("0x%.8x", static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)));
}

bool IsIntegerType(AVOptionType type) {
    return type == AV_OPT_TYPE_INT || type == AV_OPT_TYPE_INT64;
}
std::string NumberText(const AVOption& option, double value) {
    return IsIntegerType(option.type) ? IntegerText(value) : GeneralText(value);
}

// --- Descriptions ----------------------------------------------------------------------------

std::string Quoted(std::string_view text, char quote) {
    // A quote inside the text is doubled, so a"b in double quotes becomes "a""b", the form
    // Unquoted reads back.
    std::string quoted(1, quote);
    for (const char c : text) {
        quoted += c;
        if (c == quote) quoted += c;
    }
    return quoted + quote;
}

// The type words FFmpeg's help prints for the types it added later.
const char* LaterTypeWord(AVOptionType type) {
    switch (type) {
    case AV_OPT_TYPE_BOOL:
        return "<boolean>";
    case AV_OPT_TYPE_UINT64:
        return "<uint64>";
    case AV_OPT_TYPE_DURATION:
        return "<duration>";
    case AV_OPT_TYPE_IMAGE_SIZE:
        return "<image_size>";
    case AV_OPT_TYPE_PIXEL_FMT:
        return "<pix_fmt>";
    case AV_OPT_TYPE_SAMPLE_FMT:
        return "<sample_fmt>";
    case AV_OPT_TYPE_VIDEO_RATE:
        return "<video_rate>";
    case AV_OPT_TYPE_COLOR:
        return "<color>";
    case AV_OPT_TYPE_CHANNEL_LAYOUT:
    case AV_OPT_TYPE_CHLAYOUT:
        return "<channel_layout>";
    case AV_OPT_TYPE_DICT:
        return "<dictionary>";
    default:
        return "<unknown>";
    }
}

std::string LaterTypeDefault(const AVOption& option) {
    // Only the integer cases may use this member of the union; the text types read default_val.str
    // in the last case.
    const std::int64_t value = option.default_val.i64;
    switch (option.type) {
    case AV_OPT_TYPE_BOOL:
        // Booleans have three states: a negative default means that the choice is left open.
        return value < 0 ? "auto" : (value ? "true" : "false");
    case AV_OPT_TYPE_UINT64:
    case AV_OPT_TYPE_DURATION:
    case AV_OPT_TYPE_CHANNEL_LAYOUT:
        return std::to_string(value);
    case AV_OPT_TYPE_PIXEL_FMT: {
        // FFmpeg returns no name for a value outside its table, which includes the -1 of "no
        // format".
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(value));
        return name ? name : "none";
    }
    case AV_OPT_TYPE_SAMPLE_FMT: {
        const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(value));
        return name ? name : "none";
    }
    default: // the types whose default is a text
        return option.default_val.str && *option.default_val.str
                   ? Quoted(option.default_val.str, '"')
                   : std::string();
    }
}

// Builds type word, default and range in that order: an integer with default 5 and limits 0 to 10
// gives "<integer>=5 [0..10]". An empty default drops the "=" and a type's full range drops the
// brackets.
std::string TypeText(const AVOption& option) {
    const double def = DefaultNumber(option);
    const auto with_default = [&](std::string word, const std::string& value) {
        return value.empty() ? word : word + "=" + value;
    };
    const auto with_range = [&](std::string text) {
        if (has_limit(option))
            text +=
                " [" + NumberText(option, option.min) + ".." + NumberText(option, option.max) + "]";
        return text;
    };
    const std::string number = std::isnan(def) ? std::string() : NumberText(option, def);
    switch (option.type) {
    case AV_OPT_TYPE_FLAGS:
        // A default of zero means no flag is set, and the "=" is left out.
        return with_default("<flags>", option.default_val.i64 ? Hex8(option.default_val.i64) : "");
    case AV_OPT_TYPE_INT:
        return with_range(with_default("<integer>", number));
    case AV_OPT_TYPE_INT64:
        return with_range(with_default("<int64>", number));
    case AV_OPT_TYPE_DOUBLE:
        return with_range(with_default("<double>", number));
    case AV_OPT_TYPE_FLOAT:
        return with_range(with_default("<float>", number));
    case AV_OPT_TYPE_STRING: {
        const char* value = option.default_val.str;
        return with_default("<string>", value && *value ? Quoted(value, '"') : "");
    }
    case AV_OPT_TYPE_RATIONAL: {
        // The default is held as a double, so it is turned back into a fraction whose terms are
        // bounded by kRationalTermMax.
        const std::string value = std::isnan(def)
                                      ? std::string()
                                      : RationalToText(RationalFromDouble(kRationalTermMax, def));
        return with_range(with_default("<avrationnal>", value));
    }
    case AV_OPT_TYPE_BINARY:
        return "<binary>";
    case AV_OPT_TYPE_CONST:
        return Format("<flag of %s>=", option.unit ? option.unit : "") +
               Hex8(option.default_val.i64);
    default:
        return with_default(LaterTypeWord(option.type), LaterTypeDefault(option));
    }
}

// --- Values as text --------------------------------------------------------------------------

// The name of the constant equal to the value; empty when none is.
std::string ConstantName(const AVOption& option, const void* object,
                         const std::vector<const AVOption*>& constants) {
    // Constants are tried in table order, so of two with the same number the first gives the name.
    // The way of comparing depends on the type: integers and rationals must match exactly, doubles
    // are rounded first, and floats may differ by the tolerance.
    const double value = CurrentNumber(option, object);
    for (const AVOption* constant : constants) {
        const double c = static_cast<double>(constant->default_val.i64);
        bool equal = false;
        switch (option.type) {
        case AV_OPT_TYPE_INT:
        case AV_OPT_TYPE_INT64:
        case AV_OPT_TYPE_RATIONAL:
            equal = value == c;
            break;
        case AV_OPT_TYPE_DOUBLE:
            equal = std::nearbyint(value) == c;
            break;
        case AV_OPT_TYPE_FLOAT:
            equal = std::abs(value - c) < kFloatTolerance;
            break;
        default:
            break;
        }
        if (equal) return constant->name;
    }
    return {};
}

// "+name" for each constant whose bits are all set, "-name" for the others; unless `all`, only
// those whose state differs from the default.
std::string FlagTerms(const AVOption& option, const void* object, bool all,
                      const std::vector<const AVOption*>& constants) {
    // With constants a=1, b=2, c=4, a value of 5 and a default of 1, the result is "+a-b+c" when
    // all are wanted and "+c" otherwise, since only c differs from the default.
    const auto value = static_cast<std::uint32_t>(Slot<int>(object, option));
    const auto def = static_cast<std::uint32_t>(option.default_val.i64);
    std::string text;
    for (const AVOption* constant : constants) {
        const auto bits = static_cast<std::uint32_t>(constant->default_val.i64);
        // Comparing with bits, not with zero, makes a constant of several bits count as set only
        // when each of them is. A constant of zero therefore counts as set for any value.
        const bool set = (value & bits) == bits;
        if (!all && set == ((def & bits) == bits)) continue;
        text += (set ? "+" : "-") + std::string(constant->name);
    }
    return text;
}

// Two digits per byte, high half first, so the byte 10 gives "0A". A null pointer gives an empty
// text whatever the length says.
std::string HexBytes(const std::uint8_t* bytes, int length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; bytes && i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string LaterTypeValue(const AVOption& option, const void* object) {
    std::uint8_t* text = nullptr;
    // av_opt_get takes a non-const object although it only reads it. It allocates the text and
    // leaves it to the caller, so it is copied and then released with av_free.
    if (av_opt_get(const_cast<void*>(object), option.name, 0, &text) < 0 || !text) return {};
    std::string value(reinterpret_cast<const char*>(text));
    av_free(text);
    return value;
}

// The order of the tests decides the text: flags with constants become terms, other numbers take
// the name of an equal constant, and only then "max", "min" or the plain number are used. A
// constant equal to the maximum is thus shown by its name.
std::string ValueText(const AVOption& option, const void* object, bool all) {
    if (!IsOwnType(option.type)) return LaterTypeValue(option, object);
    const auto constants = UnitConstants(option, object);
    if (option.type == AV_OPT_TYPE_FLAGS && !constants.empty())
        return FlagTerms(option, object, all, constants);
    if (IsNumeric(option.type) && option.type != AV_OPT_TYPE_FLAGS) {
        if (std::string name = ConstantName(option, object, constants); !name.empty()) return name;
    }
    switch (option.type) {
    case AV_OPT_TYPE_FLAGS:
        // Reached only by flags whose unit has no constants to name the bits.
        return Hex8(Slot<int>(object, option));
    case AV_OPT_TYPE_INT:
    case AV_OPT_TYPE_INT64:
    case AV_OPT_TYPE_DOUBLE:
    case AV_OPT_TYPE_FLOAT:
        // The maximum is tested first, so an option whose two limits are equal prints "max".
        if (is_max(option, object)) return "max";
        if (is_min(option, object)) return "min";
        if (option.type == AV_OPT_TYPE_INT) return std::to_string(Slot<int>(object, option));
        // Taken from the slot and not from CurrentNumber, because a double holds integers exactly
        // only up to 2^53.
        if (option.type == AV_OPT_TYPE_INT64)
            return std::to_string(Slot<std::int64_t>(object, option));
        // Fixed notation with three decimals: 1.25 gives "1.250".
        return CharsText(CurrentNumber(option, object), std::chars_format::fixed, 3);
    case AV_OPT_TYPE_STRING: {
        const char* text = Slot<char*>(object, option);
        return text ? text : "";
    }
    case AV_OPT_TYPE_RATIONAL: {
        const ::AVRational value = Slot<::AVRational>(object, option);
        return std::to_string(value.num) + "/" + std::to_string(value.den);
    }
    case AV_OPT_TYPE_BINARY:
        return HexBytes(Slot<std::uint8_t*>(object, option), BinaryLength(object, option));
    default:
        return {};
    }
}

// --- Values from text ------------------------------------------------------------------------

bool IsBlank(char c) {
    // The cast keeps UTF-8 bytes from counting as blanks: where char is signed they would be
    // negative and so below the space.
    return static_cast<unsigned char>(c) <= ' ';
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text without its double quotes, "" inside standing for one quote; trimmed again.
std::string Unquoted(std::string_view text) {
    text = Trimmed(text);
    // Quotes are removed only as a pair around the whole text; a single quote mark at one end is
    // kept as part of the value.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    std::string plain;
    // The bounds leave out the outer quotes. For "a""b" the loop copies a, copies the first inner
    // quote, skips the second and copies b, giving a"b.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        plain += text[i];
        if (text[i] == '"' && text[i + 1] == '"' && i + 2 < text.size()) ++i;
    }
    return std::string(Trimmed(plain));
}

bool StoreString(const AVOption& option, void* object, const std::string& text) {
    // The copy is made before the old text is freed, so a failed allocation leaves the option as
    // it was. It must come from FFmpeg's allocator, because whoever frees the option's memory uses
    // av_free, as the next lines do.
    char* copy = av_strdup(text.c_str());
    if (!copy) return false;
    char*& slot = Slot<char*>(object, option);
    av_free(slot);
    slot = copy;
    return true;
}

bool StoreBinary(const AVOption& option, void* object, const std::string& text) {
    std::vector<std::uint8_t> bytes;
    const auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Reads digit pairs up to the first that is not hexadecimal; a single digit left at the end is
    // ignored. "0A1" gives the one byte 10.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) break;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    // Nothing readable leaves the old data in place. The size must fit the int that holds the
    // length.
    if (bytes.empty() || bytes.size() > INT_MAX) return false;
    auto* copy = static_cast<std::uint8_t*>(av_memdup(bytes.data(), bytes.size()));
    if (!copy) return false;
    // The old block is released only once the new one exists, and pointer and length are then
    // changed together, since readers use the length to bound the pointer.
    std::uint8_t*& slot = Slot<std::uint8_t*>(object, option);
    av_free(slot);
    slot = copy;
    BinaryLength(object, option) = static_cast<int>(bytes.size());
    return true;
}

// None replaces the value, while Plus and Minus change what is already there.
enum class TTermSign { None, Plus, Minus };

// `current` combined with a term's value as the sign says: flags set or clear bits, numbers
// add or subtract, no sign replaces.
double Combine(const AVOption& option, double current, double value, TTermSign sign) {
    // Flags work on bits: with 5 stored, minus 4 gives 1 and plus 2 gives 7.
    if (option.type == AV_OPT_TYPE_FLAGS) {
        // Going through int64 makes a negative value well defined: -1, the value of "all", becomes
        // 32 set bits. The caller must have checked that the value fits int64.
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
        const auto now = static_cast<std::uint32_t>(current);
        if (sign == TTermSign::Minus) return now & ~bits;
        if (sign == TTermSign::Plus) return now | bits;
        return bits;
    }
    // The term is rounded before it is combined, so adding 2.6 to an integer 10 gives 13.
    if (IsIntegerType(option.type)) value = std::nearbyint(value);
    if (sign == TTermSign::Minus) return current - value;
    if (sign == TTermSign::Plus) return current + value;
    return value;
}

// Stores a number into the option; false when the type cannot hold it.
bool StoreNumber(const AVOption& option, void* object, double value) {
    switch (option.type) {
    case AV_OPT_TYPE_FLAGS:
        // Combine delivers flags as a number from 0 to 2^32 - 1, so the unsigned step keeps the
        // top bit before the pattern goes into the signed slot.
        Slot<int>(object, option) = static_cast<int>(static_cast<std::uint32_t>(value));
        return true;
    case AV_OPT_TYPE_INT: {
        const double rounded = std::nearbyint(value);
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too. The range is that of int, not the option's own min and max.
        if (!(rounded >= INT_MIN && rounded <= INT_MAX)) return false;
        Slot<int>(object, option) = static_cast<int>(rounded);
        return true;
    }
    case AV_OPT_TYPE_INT64: {
        const double rounded = std::nearbyint(value);
        if (!FitsInt64(rounded)) return false;
        Slot<std::int64_t>(object, option) = static_cast<std::int64_t>(rounded);
        return true;
    }
    case AV_OPT_TYPE_DOUBLE:
        Slot<double>(object, option) = value;
        return true;
    case AV_OPT_TYPE_FLOAT:
        // Converting a finite double beyond the range of float is undefined, so it is refused.
        // Infinities and NaN have float counterparts and pass.
        if (std::isfinite(value) && std::abs(value) > FLT_MAX) return false;
        Slot<float>(object, option) = static_cast<float>(value);
        return true;
    case AV_OPT_TYPE_RATIONAL: {
        const AVRational rational = RationalFromDouble(kRationalTermMax, value);
        // The slot holds FFmpeg's own global struct, so the two terms are copied into one.
        Slot<::AVRational>(object, option) = ::AVRational{rational.num, rational.den};
        return true;
    }
    default:
        return false;
    }
}

double TermValue(const AVOption& option, std::string_view term,
                 const std::vector<const AVOption*>& constants) {
    // Constants come before the fixed words, so a unit that defines its own "none" or "max" keeps
    // its meaning. Names must match exactly, including case.
    for (const AVOption* constant : constants)
        if (term == constant->name) return static_cast<double>(constant->default_val.i64);
    if (term == "default") return DefaultNumber(option);
    if (term == "min") return option.min;
    if (term == "max") return option.max;
    if (term == "none") return 0;
    // For flags, -1 turns into all 32 bits in Combine.
    if (term == "all") return -1;
    // Anything else is evaluated as an expression, which is given the option's default as a
    // number.
    return EvaluateExpression(term, DefaultNumber(option));
}

// A sign ends a term, so "5+2" reaches SetTerms as two terms and not as one sum for the evaluator.
bool EndsTerm(char c) {
    return c == ' ' || static_cast<unsigned char>(c) < ' ' || c == '+' || c == '-' || c == ';';
}

// Applies the terms one after another. Flags at 5 with a=1 and b=2 and the text "+b-a" go from 5
// to 7 and then to 6. The result is true when at least one term was stored and none was refused by
// a range test.
bool SetTerms(const AVOption& option, void* object, std::string_view text) {
    const auto constants = UnitConstants(option, object);
    bool stored = false;
    std::size_t at = 0;
    const auto skip_spaces = [&] {
        while (at < text.size() && text[at] == ' ')
            ++at;
    };
    for (;;) {
        skip_spaces();
        TTermSign sign = TTermSign::None;
        // Folds a run of signs into one: each minus flips the sign and a plus only counts when no
        // sign came before it. So "--" adds, while "+-" and "-+" subtract.
        for (; at < text.size() && (text[at] == '+' || text[at] == '-'); ++at) {
            if (text[at] == '-')
                sign = sign == TTermSign::Minus ? TTermSign::Plus : TTermSign::Minus;
            else if (sign == TTermSign::None)
                sign = TTermSign::Plus;
        }
        const std::size_t start = at;
        // Taking one character without a test also makes the loop move on when that character is
        // itself a separator, such as the space in "- 5", which the trim below removes.
        if (at < text.size()) ++at; // the first character always belongs to the term
        while (at < text.size() && !EndsTerm(text[at]))
            ++at;
        const std::string_view term = Trimmed(text.substr(start, at - start));
        if (term.empty()) break;
        const double value = TermValue(option, term, constants);
        // An unreadable term ends the list. Terms before it stay stored, and the result tells
        // whether there were any.
        if (std::isnan(value)) break;
        // Combine converts flags to int64, which is undefined for larger values and infinities, so
        // this test must come first.
        if (option.type == AV_OPT_TYPE_FLAGS && !FitsInt64(value)) return false;
        // The current number is read again for each term because the previous one has already been
        // written: with 10 stored, "5+2" first stores 5 and then 7. A refused term therefore
        // leaves the earlier ones in effect.
        if (!StoreNumber(option, object,
                         Combine(option, CurrentNumber(option, object), value, sign)))
            return false;
        stored = true;
        skip_spaces();
        // A semicolon or a control character such as a line break ends the value; what follows is
        // not read.
        if (at >= text.size() || text[at] == ';' || static_cast<unsigned char>(text[at]) < ' ')
            break;
    }
    return stored;
}

} // namespace

// --- Interface -------------------------------------------------------------------------------

std::string getdescription(const AVOption& option) {
    if (!option.name) return {};
    // Gives, for an option x, a line such as 'x'<integer>=5 [0..10] - help {E..A..}.
    std::string text = Quoted(option.name, '\'') + TypeText(option);
    if (option.help && *option.help) text += std::string(" - ") + option.help;
    static constexpr struct {
        int flag;
        char letter;
    } kFlagLetters[] = {
        {AV_OPT_FLAG_ENCODING_PARAM, 'E'},
        {AV_OPT_FLAG_DECODING_PARAM, 'D'},
        {kMetadataFlag, 'M'},
        {AV_OPT_FLAG_AUDIO_PARAM, 'A'},
        {AV_OPT_FLAG_VIDEO_PARAM, 'V'},
        {AV_OPT_FLAG_SUBTITLE_PARAM, 'S'},
    };
    // Each flag has a fixed place, with a dot when it is absent, so the letters of different
    // options line up.
    text += " {";
    for (const auto& entry : kFlagLetters)
        text += option.flags & entry.flag ? entry.letter : '.';
    return text + "}";
}

std::string get_value(const AVOption& option, const void* object, bool all) {
    // An empty result can mean no object, no storage, or a value equal to its default when `all`
    // is false.
    if (!object || !HasValue(option) || (!all && is_default(option, object))) return {};
    return ValueText(option, object, all);
}

std::string get_option(const AVOption& option, const void* object, bool all) {
    if (!object || !HasValue(option) || (!all && is_default(option, object))) return {};
    // ValueText is called directly, not through get_value, so an option whose value is an empty
    // text still gives "name=".
    return std::string(option.name) + "=" + ValueText(option, object, all);
}

bool set_value(const AVOption& option, void* object, std::string_view text) {
    if (!object || !HasValue(option)) return false;
    // Quotes and outer blanks are removed first, for each type alike. An empty remainder is
    // refused, quoted or not, and the option keeps its value.
    const std::string value = Unquoted(text);
    if (value.empty()) return false;
    switch (option.type) {
    case AV_OPT_TYPE_STRING:
        return StoreString(option, object, value);
    case AV_OPT_TYPE_BINARY:
        return StoreBinary(option, object, value);
    default:
        if (IsNumeric(option.type)) return SetTerms(option, object, value);
        // FFmpeg parses the remaining types itself and reports failure with a negative code.
        return av_opt_set(object, option.name, value.c_str(), 0) >= 0;
    }
}

bool set_option(const AVOption& option, void* object, std::string_view text) {
    // Only the first "=" separates, so the value may contain others. Blanks around the name are
    // allowed; a different name returns false without touching the object.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || !option.name) return false;
    if (Trimmed(text.substr(0, equals)) != option.name) return false;
    return set_value(option, object, text.substr(equals + 1));
}

bool has_limit(const AVOption& option) {
    // A limit counts only if it cuts into the range of the type: 0 to INT_MAX is a limit for an
    // integer, INT_MIN to INT_MAX is not.
    const auto narrower = [&](double low, double high) {
        return option.min > low || option.max < high;
    };
    switch (option.type) {
    case AV_OPT_TYPE_INT:
    case AV_OPT_TYPE_RATIONAL:
        return narrower(INT_MIN, INT_MAX);
    case AV_OPT_TYPE_INT64:
        // The limits are doubles, in which INT64_MAX rounds to 2^63, so the full int64 range
        // compares equal here and is not shown.
        return narrower(-kInt64Limit, kInt64Limit);
    case AV_OPT_TYPE_DOUBLE:
        return narrower(-DBL_MAX, DBL_MAX);
    case AV_OPT_TYPE_FLOAT:
        return narrower(-FLT_MAX, FLT_MAX);
    default:
        return false;
    }
}

bool is_default(const AVOption& option, const void* object) {
    if (!object || !HasValue(option)) return false;
    switch (option.type) {
    case AV_OPT_TYPE_FLAGS:
        // Both sides are cut to 32 bits, so a default written as 4294967295 matches a slot that
        // holds -1.
        return static_cast<std::uint32_t>(Slot<int>(object, option)) ==
               static_cast<std::uint32_t>(option.default_val.i64);
    case AV_OPT_TYPE_INT:
        return Slot<int>(object, option) == option.default_val.i64;
    case AV_OPT_TYPE_INT64:
        // Compared as integers, since doubles would make neighbouring values above 2^53 look
        // equal.
        return Slot<std::int64_t>(object, option) == option.default_val.i64;
    case AV_OPT_TYPE_DOUBLE:
    case AV_OPT_TYPE_RATIONAL:
        return CurrentNumber(option, object) == option.default_val.dbl;
    case AV_OPT_TYPE_FLOAT:
        // The slot holds the float nearest to a double default: 0.1 is stored about 1.5e-9 too
        // high, which an exact test would report as changed.
        return std::abs(CurrentNumber(option, object) - option.default_val.dbl) < kFloatTolerance;
    case AV_OPT_TYPE_STRING: {
        const char* value = Slot<char*>(object, option);
        const char* def = option.default_val.str;
        // Without a default text, a null pointer and an empty string both count as unchanged.
        if (!def) return !value || !*value;
        return value && std::strcmp(value, def) == 0;
    }
    case AV_OPT_TYPE_BINARY:
        // Binary data is not compared with a default, so get_value and get_option report it even
        // when `all` is false.
        return false;
    default:
        // A negative result is an error, and testing for greater than zero counts it as not being
        // the default.
        return av_opt_is_set_to_default(const_cast<void*>(object), &option) > 0;
    }
}

namespace {
// Floats are compared with a tolerance because their limits are doubles; rationals only when the
// caller asks for it. Types that are not numeric here are never at a limit, and neither is a value
// of NaN.
bool IsAtLimit(const AVOption& option, const void* object, double limit, bool rational_tolerance) {
    if (!object || !HasValue(option) || !IsNumeric(option.type)) return false;
    const double value = CurrentNumber(option, object);
    const bool tolerant = option.type == AV_OPT_TYPE_FLOAT ||
                          (rational_tolerance && option.type == AV_OPT_TYPE_RATIONAL);
    return tolerant ? std::abs(value - limit) < kFloatTolerance : value == limit;
}
} // namespace

bool is_min(const AVOption& option, const void* object) {
    // A rational minimum is matched with the tolerance, as dividing its terms may not give exactly
    // the double in option.min.
    return IsAtLimit(option, object, option.min, true);
}
bool is_max(const AVOption& option, const void* object) {
    // The maximum of a rational must be met exactly; only floats have a tolerance here.
    return IsAtLimit(option, object, option.max, false);
}

} // namespace pelvor
