/*
 * Turns the block counts statvfs reports into bytes.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

namespace pelvor::platform {

std::optional<std::uint64_t> FreeDiskBytes(const std::filesystem::path& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts units of f_frsize, not of f_bsize.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

} // namespace pelvor::platform
