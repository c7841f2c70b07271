/*
 * Builds a file's stamp from one stat result, so that two stamps can be compared as plain
 * integers.
 */
#include "foundation/source_stamp.h"

#include <sys/stat.h>

#include <cerrno>

namespace pelvor {
namespace {

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

TSourceStamp StampOf(const struct stat& status) {
    return {status.st_dev, status.st_ino, static_cast<std::int64_t>(status.st_size),
            Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

std::optional<TSourceStamp> StampHostFile(const std::string& path, int* error) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    // Folders, devices and pipes are refused here; error 0 tells the caller that stat itself
    // succeeded.
    if (!S_ISREG(status.st_mode)) {
        if (error) *error = 0;
        return std::nullopt;
    }
    return StampOf(status);
}

} // namespace pelvor
