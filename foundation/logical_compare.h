// The order of file names people expect: letters without regard to case, digit runs by
// their numeric value, so "disc 2" comes before "disc 10".
#pragma once

#include <string_view>

namespace pelvor {

// Negative when `a` sorts before `b`, 0 when they are equal, positive when after.
int LogicalCompare(std::string_view a, std::string_view b);

} // namespace pelvor
