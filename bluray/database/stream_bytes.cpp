#include "bluray/database/stream_bytes.h"

namespace pelvor {

bool ReadWholeStream(TStream& stream, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::vector<std::uint8_t> chunk(65536);
    for (;;) {
        const std::int32_t count =
            stream.Read(chunk.data(), static_cast<std::int32_t>(chunk.size()));
        if (count < 0) return false;
        if (count == 0) return true;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    }
}

} // namespace pelvor
