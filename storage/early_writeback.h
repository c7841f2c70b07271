// Asks the kernel to start writing a growing file to the disk every few MiB: the sync that makes
// the finished file durable then finds little left to write, where a fast writer would wait on
// all of it at the end.
#pragma once

#include <cstdint>

namespace pelvor {

class TEarlyWriteback {
public:
    // Called with the bytes written so far (the file's end position); a handle below 0 does
    // nothing. Only a hint: a file system that ignores it leaves the work to the final sync,
    // as it does bytes rewritten behind it.
    void Wrote(int handle, std::int64_t position);

private:
    std::int64_t FStarted = 0; // bytes before it are being written out
};

} // namespace pelvor
