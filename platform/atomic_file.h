// Replacing a whole file so that a crash or a full disk never leaves it torn: the contents
// go to a temporary file beside the target, which is flushed and renamed over it.
#pragma once

#include <filesystem>
#include <string_view>

namespace pelvor::platform {

// False when the file could not be written; the old file is then untouched and no
// temporary file is left behind. An existing file's permissions are kept.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view contents);

} // namespace pelvor::platform
