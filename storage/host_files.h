// Removal of host files named by path texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelvor {

// Removes the file; true on success.
bool DeleteHostFile(std::string_view fileName);

} // namespace pelvor
