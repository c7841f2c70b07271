// Write-speed texts ("8x", "2.4x") as the speed lists show them, and back to numbers.
#pragma once

#include <string_view>

namespace pelvor {

// The factor of a speed text; 4 when the text is not a number followed by "x".
float SpeedTextToFloat(std::string_view text);

// The line of a speed list (one speed per line) that stands for `speed`: the line that
// reads as its text ("8x", "2.4x"), else the first line not faster, else the last line;
// -1 for an empty list.
int WriteSpeedIndex(std::string_view speedList, float speed);

} // namespace pelvor
