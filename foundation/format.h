// Printf-like formatting with the placeholder rules the system's texts are written in:
// "%" [index ":"] ["-"] [width] ["." precision] type, with the types d u x e f g n m p s,
// "*" for a width or precision taken from the arguments, and "%%" for a percent sign.
// Hex digits are upper-case; %f and %n default to two decimals; %n groups thousands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace pelvor {

// One argument of a formatted text; the type decides which placeholders accept it.
class FormatArg {
public:
    using Value = std::variant<std::int64_t, std::uint64_t, double, std::string, const void*>;

    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>)
        FormatArg(T v)
        : value_(static_cast<std::int64_t>(v)) {}
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>)
        FormatArg(T v)
        : value_(static_cast<std::uint64_t>(v)) {}
    template <typename T>
    requires std::is_enum_v<T> FormatArg(T v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(float v) : value_(static_cast<double>(v)) {}
    FormatArg(long double v) : value_(static_cast<double>(v)) {}
    FormatArg(std::string v) : value_(std::move(v)) {}
    FormatArg(std::string_view v) : value_(std::string(v)) {}
    FormatArg(const char* v) : value_(std::string(v ? v : "")) {}
    FormatArg(const void* v) : value_(v) {}
    FormatArg(bool) = delete; // a Boolean has no placeholder: format it as a text

    const Value& value() const { return value_; }

private:
    Value value_;
};

// Raised by FormatText for a bad placeholder, a missing argument or one of the wrong type.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Formats the pattern; raises FormatError when a placeholder does not fit its argument.
std::string FormatText(std::string_view pattern, std::span<const FormatArg> args);

// Formats the pattern; any formatting error yields the pattern itself, nothing is raised.
std::string SafeFormatArgs(std::string_view pattern, std::span<const FormatArg> args);

template <typename... Args> std::string Format(std::string_view pattern, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(std::int64_t{0})};
    return FormatText(pattern, std::span<const FormatArg>(list, sizeof...(Args)));
}

template <typename... Args> std::string SafeFormat(std::string_view pattern, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(std::int64_t{0})};
    return SafeFormatArgs(pattern, std::span<const FormatArg>(list, sizeof...(Args)));
}

// Wide-text twin of SafeFormat; texts are UTF-8 throughout, so it is the same routine.
template <typename... Args>
std::string SafeWideFormat(std::string_view pattern, const Args&... args) {
    return SafeFormat(pattern, args...);
}

} // namespace pelvor
