// A lock shared by every process that talks to one drive, standing in for a named
// mutex: a lock file in the per-user runtime folder, held with flock(). Like the mutex it
// replaces it counts acquisitions by its holder; another holder (another process, or
// another lock object of this process) cannot take it meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pelvor::platform {

// $PELVOR_LOCK_DIR, else $XDG_RUNTIME_DIR/pelvor, else /tmp/pelvor-<uid>.
std::filesystem::path LockFolder();

class TUnitLockFile {
public:
    explicit TUnitLockFile(std::string name);
    ~TUnitLockFile();
    TUnitLockFile(const TUnitLockFile&) = delete;
    TUnitLockFile& operator=(const TUnitLockFile&) = delete;

    // Takes the lock without waiting (or counts once more when this object holds it).
    bool TryAcquire();
    // Gives back one acquisition; false when this object does not hold the lock.
    bool Release();
    bool Held() const { return count_ > 0; }
    std::uint32_t HoldCount() const { return count_; }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    int fd_ = -1;
    std::uint32_t count_ = 0;
};

} // namespace pelvor::platform
