// Free space of the file system holding a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pelvor::platform {

// Bytes an unprivileged caller may still write on the file system of `path`; empty when the
// path cannot be examined.
std::optional<std::uint64_t> FreeDiskBytes(const std::filesystem::path& path);

} // namespace pelvor::platform
