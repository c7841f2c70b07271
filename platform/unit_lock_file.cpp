/*
 * Takes the file lock on the first acquisition and after that only counts; the last Release closes
 * the descriptor, which drops the lock. fd_ is open exactly while count_ is above zero.
 */
#include "platform/unit_lock_file.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace pelvor::platform {

std::filesystem::path LockFolder() {
    if (const char* dir = std::getenv("PELVOR_LOCK_DIR"); dir && *dir) return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / "pelvor";
    return std::filesystem::path("/tmp") / ("pelvor-" + std::to_string(getuid()));
}

TUnitLockFile::TUnitLockFile(std::string name) : name_(std::move(name)) {}

TUnitLockFile::~TUnitLockFile() {
    if (fd_ >= 0) close(fd_); // closing drops the flock
}

bool TUnitLockFile::TryAcquire() {
    if (count_ > 0) {
        ++count_;
        return true;
    }
    const std::filesystem::path folder = LockFolder();
    std::error_code error;
    // The error is not looked at: if the folder is missing, the open() below fails and the lock is
    // not taken.
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / (name_ + ".lock");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // flock() belongs to the open file, not to the process, so a second object here is turned away
    // as well.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    count_ = 1;
    return true;
}

bool TUnitLockFile::Release() {
    if (count_ == 0) return false;
    if (--count_ == 0) {
        close(fd_);
        fd_ = -1;
    }
    return true;
}

} // namespace pelvor::platform
