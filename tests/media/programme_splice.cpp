/*
 * Builds the jumping stream by overwriting packets of one file in memory with packets of another.
 * The later file is indexed by PID first; then one pass over the first file counts packets per PID
 * and, once a PID has switched, copies in the packet with the same count. Packet positions and all
 * other PIDs stay as they were.
 */
#include "tests/media/programme_splice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace pelvor::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTsPacket = 188;
constexpr int kSecondProgrammePids[] = {0x102, 0x103};

std::vector<std::uint8_t> ReadSourceBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 13-bit PID: the low five bits of the second byte, then the third byte.
int Pid(const std::uint8_t* packet) {
    return ((packet[1] & 0x1F) << 8) | packet[2];
}

// The presentation time of the PES a packet starts, in 90 kHz ticks; -1 when it starts none.
std::int64_t PesTime(const std::uint8_t* packet) {
    if (!(packet[1] & 0x40)) return -1;
    std::size_t at = 4;
    // An adaptation field comes before the payload: its length byte, then that many bytes.
    if (packet[3] & 0x20) at += 1 + std::size_t(packet[4]);
    // The time's last byte is the PES's fourteenth, so a shorter payload is not read.
    if (at + 14 > kTsPacket) return -1;
    const std::uint8_t* pes = packet + at;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !(pes[7] & 0x80)) return -1;
    const std::uint8_t* t = pes + 9;
    // The 33 bits come in groups of 3, 15 and 15, with marker bits between them that the shifts
    // drop.
    return (std::int64_t((t[0] >> 1) & 7) << 30) | (std::int64_t(t[1]) << 22) |
           (std::int64_t(t[2] >> 1) << 15) | (std::int64_t(t[3]) << 7) | (t[4] >> 1);
}

} // namespace

void SpliceSecondProgramme(const fs::path& first, const fs::path& later, double from,
                           const fs::path& output) {
    std::vector<std::uint8_t> bytes = ReadSourceBytes(first);
    const std::vector<std::uint8_t> other = ReadSourceBytes(later);
    // Failing here returns from this function alone, before any output is written.
    ASSERT_EQ(bytes.size(), other.size());
    std::map<int, std::vector<std::size_t>> later_packets;
    for (std::size_t at = 0; at + kTsPacket <= other.size(); at += kTsPacket)
        later_packets[Pid(&other[at])].push_back(at);
    std::map<int, std::size_t> count;
    std::map<int, std::int64_t> start;
    std::map<int, bool> switched;
    for (std::size_t at = 0; at + kTsPacket <= bytes.size(); at += kTsPacket) {
        const int pid = Pid(&bytes[at]);
        const std::size_t nth = count[pid]++;
        if (std::find(std::begin(kSecondProgrammePids), std::end(kSecondProgrammePids), pid) ==
            std::end(kSecondProgrammePids))
            continue;
        if (const std::int64_t time = PesTime(&bytes[at]); time >= 0 && !switched[pid]) {
            start.try_emplace(pid, time);
            // Each PID switches by its own first time and stays switched: with `from` 2, a start
            // of 900000 switches at 1080000.
            switched[pid] = double(time - start[pid]) / 90000 >= from;
        }
        if (switched[pid] && nth < later_packets[pid].size())
            std::copy_n(other.begin() + std::ptrdiff_t(later_packets[pid][nth]), kTsPacket,
                        bytes.begin() + std::ptrdiff_t(at));
    }
    std::ofstream(output, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace pelvor::test
