// A multiplex of two programmes, H.264 and AAC each, whose second programme's clock jumps a
// minute on at 6.4 s (its packets from there on taken from a mux of the same streams made a
// minute later), as a broadcast's programme meets a jump the other does not: converted, the
// sound of both programmes stays whole, 10 s with no silence said, and the output no longer
// than the programmes' own 10 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/libav_peer.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace programme_clock_jump_test {

namespace fs = std::filesystem;

constexpr std::size_t kTsPacket = 188;
constexpr int kSecondProgrammePids[] = {0x102, 0x103};

std::vector<std::uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Pid(const std::uint8_t* packet) {
    return ((packet[1] & 0x1F) << 8) | packet[2];
}

// The presentation time of the PES a packet starts, in 90 kHz ticks; -1 when it starts none.
std::int64_t PesTime(const std::uint8_t* packet) {
    if (!(packet[1] & 0x40)) return -1;
    std::size_t at = 4;
    if (packet[3] & 0x20) at += 1 + std::size_t(packet[4]);
    if (at + 14 > kTsPacket) return -1;
    const std::uint8_t* pes = packet + at;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !(pes[7] & 0x80)) return -1;
    const std::uint8_t* t = pes + 9;
    return (std::int64_t((t[0] >> 1) & 7) << 30) | (std::int64_t(t[1]) << 22) |
           (std::int64_t(t[2] >> 1) << 15) | (std::int64_t(t[3]) << 7) | (t[4] >> 1);
}

// `first` with the second programme's packets, from its PES `from` seconds after its first on,
// taken from `later` (the same mux, each stream's packets one for one).
void Splice(const fs::path& first, const fs::path& later, double from, const fs::path& output) {
    std::vector<std::uint8_t> bytes = Bytes(first);
    const std::vector<std::uint8_t> other = Bytes(later);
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
            switched[pid] = double(time - start[pid]) / 90000 >= from;
        }
        if (switched[pid] && nth < later_packets[pid].size())
            std::copy_n(other.begin() + std::ptrdiff_t(later_packets[pid][nth]), kTsPacket,
                        bytes.begin() + std::ptrdiff_t(at));
    }
    std::ofstream(output, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ProgrammeClockJump, TheProgrammeThatJumpsKeepsItsSoundWhole) {
    const ScratchFolder folder;
    const std::string mux =
        "-f lavfi -i color=gray:size=96x72:rate=25:duration=10 -f lavfi -i "
        "sine=f=440:r=48000:d=10 -f lavfi -i color=white:size=96x72:rate=25:duration=10 -f lavfi "
        "-i sine=f=880:r=48000:d=10 -map 0 -map 1 -map 2 -map 3 -c:v libx264 -preset ultrafast "
        "-c:a aac -program title=P1:st=0:st=1 -program title=P2:st=2:st=3 -f mpegts";
    const fs::path first = MakeMedia(mux, folder.path() / "first.ts");
    const fs::path later = MakeMedia(mux + " -output_ts_offset 60", folder.path() / "later.ts");
    const fs::path jumped = folder.path() / "jumped.ts";
    Splice(first, later, 6.4, jumped);

    TZELEncoderContext profile;
    SetLosslessMkv(profile);
    const fs::path output = folder.path() / "out.mkv";
    EXPECT_EQ(UnexpectedLines(ConvertLogged({jumped.string()}, profile, output), {}), "");
    EXPECT_LT(PeerDuration(output), 10.1);
}

} // namespace programme_clock_jump_test
} // namespace pelvor::test
