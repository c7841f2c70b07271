// Replacing a file so that a crash leaves either the old or the new content, never a torn
// one: the bytes go to a temporary file beside the target, which is synced and renamed.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace pelvor::platform {

// Creates missing parent folders. False (with the target untouched) on any failure.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         mode_t mode = 0644);

// The same, calling `prepare` with the written temporary file's descriptor before the rename,
// so that attributes of the file being replaced can be carried over; false from it abandons
// the write.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                         const std::function<bool(int fd)>& prepare);

} // namespace pelvor::platform
