// The start codes that divide MPEG video streams (00 00 01 and a code byte).
#pragma once

#include <cstdint>
#include <cstring>

namespace pelvor {

// Where the next start code prefix lies at or after `from` with its code byte inside the
// `size` bytes of `data`; -1 when none does. Every copied picture is searched: memchr finds
// the prefix's last byte many bytes at a time.
inline int NextMpegStartCode(const std::uint8_t* data, int size, int from) {
    for (int one = from + 2; one + 1 < size;) {
        const auto* found = static_cast<const std::uint8_t*>(
            std::memchr(data + one, 1, std::size_t(size - 1 - one)));
        if (!found) return -1;
        one = int(found - data);
        if (data[one - 1] == 0 && data[one - 2] == 0) return one - 2;
        ++one;
    }
    return -1;
}

} // namespace pelvor
