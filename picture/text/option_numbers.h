// Numbers in option lines and script texts: shortest round-trip float text with a decimal
// point, and the parsers of the style options (decimal integers; floats written with "." or
// ",").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelvor {

std::string ShortestFloatText(double value);
std::optional<std::int64_t> ParseOptionInteger(std::string_view text);
std::optional<double> ParseOptionFloat(std::string_view text);
// Round to the nearest integer, halves to even.
std::int64_t RoundHalfEven(double value);

} // namespace pelvor
