#include "media/encoding/early_writeback_stream.h"

#include <fcntl.h>

namespace pelvor {

namespace {

// Every this many bytes written, the kernel is asked to start writing them to the disk.
constexpr std::int64_t kOutputWritebackStep = 8 << 20;

} // namespace

std::int32_t TEarlyWritebackStream::Read(void* Buffer, std::int32_t Count) {
    const std::int32_t got = FFile->Read(Buffer, Count);
    if (got > 0) FPosition += got;
    return got;
}

std::int32_t TEarlyWritebackStream::Write(const void* Buffer, std::int32_t Count) {
    const std::int32_t put = FFile->Write(Buffer, Count);
    if (put > 0) FPosition += put;
    if (put == Count) StartWriteback();
    return put;
}

std::int64_t TEarlyWritebackStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const std::int64_t position = FFile->Seek(Offset, Origin);
    if (position >= 0) FPosition = position;
    return position;
}

void TEarlyWritebackStream::StartWriteback() {
    const int handle = FFile->Handle();
    if (handle < 0 || FPosition - FWritebackStarted < kOutputWritebackStep) return;
    // Only a hint: a file system that ignores it leaves the work to the final sync. Bytes
    // rewritten behind it (a muxer's sizes filled in at the end) are left to that sync too.
    ::sync_file_range(handle, FWritebackStarted, FPosition - FWritebackStarted,
                      SYNC_FILE_RANGE_WRITE);
    FWritebackStarted = FPosition;
}

} // namespace pelvor
