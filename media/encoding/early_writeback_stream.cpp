#include "media/encoding/early_writeback_stream.h"

namespace pelvor {

std::int32_t TEarlyWritebackStream::Read(void* Buffer, std::int32_t Count) {
    const std::int32_t got = FFile->Read(Buffer, Count);
    if (got > 0) FPosition += got;
    return got;
}

std::int32_t TEarlyWritebackStream::Write(const void* Buffer, std::int32_t Count) {
    const std::int32_t put = FFile->Write(Buffer, Count);
    if (put > 0) FPosition += put;
    // Bytes rewritten behind the last request (a muxer's sizes filled in at the end) are left
    // to the final sync.
    if (put == Count) FWriteback.Wrote(FFile->Handle(), FPosition);
    return put;
}

std::int64_t TEarlyWritebackStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const std::int64_t position = FFile->Seek(Offset, Origin);
    if (position >= 0) FPosition = position;
    return position;
}

} // namespace pelvor
