/*
 * Moves the time stamps of chosen video PES packets in a transport stream file, patching the bytes
 * in memory and writing them back at the same length.
 */
#include "tests/media/pes_time_damage.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pelvor::test {

// The 33-bit time in 90 kHz ticks is split 3, 15 and 15 bits, each part followed by a marker bit
// that is set again here. Half a second adds 45000; the masks wrap what exceeds 33 bits.
void ShiftPesTime(std::uint8_t* b, double seconds) {
    std::int64_t t = (std::int64_t(b[0] >> 1 & 7) << 30) | (b[1] << 22) | ((b[2] >> 1) << 15) |
                     (b[3] << 7) | (b[4] >> 1);
    t += static_cast<std::int64_t>(seconds * 90000);
    b[0] = static_cast<std::uint8_t>((b[0] & 0xf0) | ((t >> 30 & 7) << 1) | 1);
    b[1] = static_cast<std::uint8_t>(t >> 22);
    b[2] = static_cast<std::uint8_t>(((t >> 15 & 0x7f) << 1) | 1);
    b[3] = static_cast<std::uint8_t>(t >> 7);
    b[4] = static_cast<std::uint8_t>(((t & 0x7f) << 1) | 1);
}

void ShiftVideoPesTimes(const std::filesystem::path& file, const std::vector<int>& which,
                        double seconds, bool decoding_too) {
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(bytes)), {});
    constexpr std::size_t kPacket = 188;
    auto move = [&](std::size_t at) { ShiftPesTime(&data[at], seconds); };
    int count = 0;
    for (std::size_t at = 0; at + kPacket <= data.size(); at += kPacket) {
        const std::uint8_t* p = &data[at];
        if (p[0] != 0x47 || !(p[1] & 0x40)) continue;
        std::size_t pes = at + 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
        // 9 header bytes and two 5-byte stamps must fit in this packet, which keeps both moves
        // below inside it.
        if (pes + 19 > at + kPacket || data[pes] != 0 || data[pes + 1] != 0 || data[pes + 2] != 1 ||
            data[pes + 3] != 0xe0)
            continue;
        // Counts every video start that gets here, chosen or not, so which holds zero-based
        // positions in file order.
        if (std::find(which.begin(), which.end(), count++) == which.end()) continue;
        const std::uint8_t flags = data[pes + 7];
        if (flags & 0x80) move(pes + 9);
        if ((flags & 0x40) && decoding_too) move(pes + 14);
    }
    bytes.seekp(0);
    bytes.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

} // namespace pelvor::test
