// Code-point fallback inside subtitle text: runs of text that the current family's face
// lacks are wrapped in {\fn...} tags naming a family that has them. Override blocks and
// drawings pass unchanged; the family follows the text's own \fn and \r tags.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelvor {

// The family to draw a code point with when `family` lacks it; none when `family` has it or
// no family has it.
using TFallbackFamily =
    std::function<std::optional<std::string>(const std::string& family, char32_t code)>;

// The text with fallback runs wrapped. Every family the text names (its \fn tags and the
// fallbacks) is passed to `used`.
std::string WrapFallbackRuns(std::string_view text, const std::string& style_family,
                             const TFallbackFamily& fallback,
                             const std::function<void(const std::string&)>& used);

} // namespace pelvor
