// "name=value" option lines as the output streams and the muxer keep them: names compare
// regardless of case, the first line of a name holds its value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

using TOptionLines = std::vector<std::string>;

// The value of the first line named `name`; false when there is none.
bool OptionValue(const TOptionLines& lines, std::string_view name, std::string& value);
// The value, or `fallback` when no line has that name.
std::string OptionText(const TOptionLines& lines, std::string_view name,
                       std::string_view fallback = {});
// Replaces the value of the first line of that name, or appends a line.
void SetOption(TOptionLines& lines, std::string_view name, std::string_view value);
// Sets the value only when no line has that name.
void SetDefaultOption(TOptionLines& lines, std::string_view name, std::string_view value);
// Removes every line of that name.
void RemoveOption(TOptionLines& lines, std::string_view name);

} // namespace pelvor
