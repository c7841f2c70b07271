/*
 * Each call goes straight to the inner stream; Write alone also looks at the result and keeps the
 * first failure's code.
 */
#include "media/encoding/write_error_stream.h"

#include <cerrno>

namespace pelvor {

std::int32_t TWriteErrorStream::Read(void* Buffer, std::int32_t Count) {
    return FInner->Read(Buffer, Count);
}

std::int32_t TWriteErrorStream::Write(const void* Buffer, std::int32_t Count) {
    // Cleared first, or a code left by some earlier call could pass for this write's.
    errno = 0;
    const std::int32_t put = FInner->Write(Buffer, Count);
    if (put < Count && FWriteErrno == 0) FWriteErrno = errno ? errno : EIO;
    return put;
}

std::int64_t TWriteErrorStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    return FInner->Seek(Offset, Origin);
}

} // namespace pelvor
