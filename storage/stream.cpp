#include "storage/stream.h"

namespace pelvor {

std::int64_t TStream::GetSize() {
    const std::int64_t pos = Position();
    const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    SetPosition(pos);
    return size;
}

// A single transfer may legitimately come up short (a cluster crossing members, a pipe), so
// the exact-length forms keep asking until the stream gives nothing more.
void TStream::ReadBuffer(void* Buffer, std::int32_t Count) {
    auto* bytes = static_cast<std::uint8_t*>(Buffer);
    while (Count > 0) {
        const std::int32_t got = Read(bytes, Count);
        if (got <= 0) throw EReadError("Stream read error");
        bytes += got;
        Count -= got;
    }
}

void TStream::WriteBuffer(const void* Buffer, std::int32_t Count) {
    const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
    while (Count > 0) {
        const std::int32_t put = Write(bytes, Count);
        if (put <= 0) throw EWriteError("Stream write error");
        bytes += put;
        Count -= put;
    }
}

} // namespace pelvor
