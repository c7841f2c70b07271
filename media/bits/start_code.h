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

// Calls visit(code, payload, length) for each start-code unit of the `size` bytes of `data`,
// in order: its code byte and the bytes up to the next start code or the end. Stops when visit
// answers false.
template <class Visit> void ForEachMpegUnit(const std::uint8_t* data, int size, Visit visit) {
    for (int at = NextMpegStartCode(data, size, 0); at >= 0;) {
        const int payload = at + 4;
        const int next = NextMpegStartCode(data, size, payload);
        if (!visit(data[at + 3], data + payload, (next >= 0 ? next : size) - payload)) return;
        at = next;
    }
}

} // namespace pelvor
