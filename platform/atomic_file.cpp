/*
 * Writes the bytes to a uniquely named temporary beside the target, lets the caller's hook work on
 * its descriptor, then syncs, closes and renames it over the target. A failed step skips those
 * after it, except the close, and the temporary is removed. The sync must precede the rename, or a
 * crash could leave the target's name on incomplete data.
 */
#include "platform/atomic_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace pelvor::platform {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than asked: if 4 of 10 are accepted, the next round sends
        // the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Unique within the process too, since two threads may save beside each other.
std::filesystem::path TemporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = target;
    temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    return temp;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    return WriteFileAtomically(target, bytes, mode, {});
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                         const std::function<bool(int fd)>& prepare) {
    std::error_code error;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    if (error) return false;
    const std::filesystem::path temp = TemporaryName(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && (!prepare || prepare(fd)) && ::fsync(fd) == 0;
    // The close stands first in the expression so that the descriptor is released even after an
    // earlier failure.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int folder = ::open(target.has_parent_path() ? target.parent_path().c_str() : ".",
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced here, so trouble with the folder does not change the result.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace pelvor::platform
