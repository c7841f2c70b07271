// Replacing a file so that a crash leaves either the old or the new content, never a torn
// one: the bytes go to a temporary file beside the target, which is synced and renamed.
#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace pelvor::platform {

// Creates missing parent folders. False (with the target untouched) on any failure.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         mode_t mode = 0644);

} // namespace pelvor::platform
