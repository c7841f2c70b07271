#include "storage/early_writeback.h"

#include <fcntl.h>

namespace pelvor {

namespace {

// Every this many bytes written, the kernel is asked to start writing them to the disk.
constexpr std::int64_t kWritebackStep = 8 << 20;

} // namespace

void TEarlyWriteback::Wrote(int handle, std::int64_t position) {
    if (handle < 0 || position - FStarted < kWritebackStep) return;
    ::sync_file_range(handle, FStarted, position - FStarted, SYNC_FILE_RANGE_WRITE);
    FStarted = position;
}

} // namespace pelvor
