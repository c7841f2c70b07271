#include "media/demux/mp4/byte_patched_stream.h"

namespace pelvor {

std::int32_t TBytePatchedStream::Read(void* Buffer, std::int32_t Count) {
    const std::int64_t start = FSource->Position();
    const std::int32_t got = FSource->Read(Buffer, Count);
    if (got <= 0) return got;
    auto* bytes = static_cast<std::uint8_t*>(Buffer);
    for (auto it = FPatches.lower_bound(start); it != FPatches.end() && it->first < start + got;
         ++it)
        bytes[it->first - start] = it->second;
    return got;
}

} // namespace pelvor
