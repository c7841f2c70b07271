// Test fixtures made once per build tree and shared by every test process: the first process
// that needs them makes them under a file lock, the others wait and reuse them.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pelvor::test {

// An exclusive lock on a file, held while it lives.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path)
        : fd_(open(path.c_str(), O_CREAT | O_RDWR, 0644)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + path.string());
        flock(fd_, LOCK_EX);
    }
    ~FileLock() { close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// Runs `make(root)` unless `root` holds the file "complete" that `make` writes last.
template <typename Make> void MakeOnceUnderLock(const std::filesystem::path& root, Make make) {
    std::filesystem::create_directories(root.parent_path());
    const FileLock lock(root.string() + ".lock");
    if (!std::filesystem::exists(root / "complete")) make(root);
}

} // namespace pelvor::test
