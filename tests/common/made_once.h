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

// Runs `make(root)` unless `root` holds the file "complete" that `make` writes last.
template <typename Make> void MakeOnceUnderLock(const std::filesystem::path& root, Make make) {
    std::filesystem::create_directories(root.parent_path());
    const std::string lockPath = root.string() + ".lock";
    const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0) throw std::runtime_error("cannot open " + lockPath);
    flock(lock, LOCK_EX);
    try {
        if (!std::filesystem::exists(root / "complete")) make(root);
    } catch (...) {
        flock(lock, LOCK_UN);
        close(lock);
        throw;
    }
    flock(lock, LOCK_UN);
    close(lock);
}

} // namespace pelvor::test
