// Size and existence of host files named by path texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelvor {

// Size of the file; 0 when it does not exist or cannot be examined.
std::int64_t GetFileSize64(std::string_view fileName);
// True when the text names an existing regular file.
bool FileExists(std::string_view fileName);
// Removes the file; true on success.
bool DeleteHostFile(std::string_view fileName);

} // namespace pelvor
