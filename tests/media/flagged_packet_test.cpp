// Packets FFmpeg's transport-stream demuxer flags as read across damage (a continuity count
// that does not follow on): where the stream's next packet follows at a joint of two recordings
// (a recording joined to itself with `cat`, every count starting again), nothing was lost and
// nothing is said; a count broken inside a recording is damage, said once, its loss marked.
#include "media/input/ffmpeg_input_file.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/media/ffmpeg_log_pieces.h"
#include "tests/media/input_test_support.h"

namespace pelvor {
namespace flagged_packet_test {

namespace fs = std::filesystem;

constexpr std::size_t kTsPacket = 188;
constexpr int kPicturesPid = 0x100; // ffmpeg's first elementary stream

std::vector<char> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& file, const std::vector<char>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The recording without one transport packet of its pictures' data from its second half (not
// one starting a picture), so the picture it belonged to is flagged.
std::vector<char> WithoutOnePicturePacket(std::vector<char> bytes) {
    for (std::size_t at = bytes.size() / kTsPacket / 2 * kTsPacket; at + kTsPacket <= bytes.size();
         at += kTsPacket) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
        const int pid = (byte(1) & 0x1F) << 8 | byte(2);
        const bool starts_unit = (byte(1) & 0x40) != 0;
        const bool carries_data = (byte(3) & 0x10) != 0;
        if (byte(0) == 0x47 && pid == kPicturesPid && !starts_unit && carries_data) {
            bytes.erase(bytes.begin() + std::ptrdiff_t(at),
                        bytes.begin() + std::ptrdiff_t(at + kTsPacket));
            return bytes;
        }
    }
    ADD_FAILURE() << "no packet of the pictures to take out";
    return bytes;
}

// How many packets FFmpeg's demuxer flags as read across damage.
int PeerFlaggedPackets(const fs::path& file) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) return -1;
    int flagged = 0;
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(context, packet) >= 0) {
        flagged += (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return flagged;
}

// Every packet read through the reader: the damage lines it said and whether it marked a loss.
struct Reading {
    int damage_lines = 0;
    bool lost = false;
};
Reading ReadThrough(const fs::path& file) {
    TFFmpegInputFile input;
    input.set_filename(file.string());
    EXPECT_TRUE(input.open(0));
    // After the opening, which puts the media layer's own callback in FFmpeg's log.
    const test::ReceivedPieces log;
    TPacket packet;
    AVStream* record = nullptr;
    TFFmpegInputFile::StreamPtr stream;
    double offset = 0;
    while (input.read_packet(packet, record, offset, stream))
        offset = 0;
    Reading reading;
    reading.lost = input.lost_within(-HUGE_VAL, HUGE_VAL);
    for (const std::string& line : test::ReceivedPieces::Pieces())
        if (line.find("Damaged data in stream") != std::string::npos) ++reading.damage_lines;
    return reading;
}

TEST(FlaggedPacket, IsDamageOnlyWhereTheStreamDoesNotGoOnAtAJoint) {
    const test::ScratchFolder folder;
    const test::ScratchDataFolder data_folder;
    const fs::path recording = test::MakeMedia(
        "-f lavfi -i testsrc2=size=320x240:rate=30000/1001:duration=2 -f lavfi -i "
        "sine=f=440:r=48000:d=2 -c:v libx264 -preset ultrafast -bf 2 -c:a aac -f mpegts",
        folder / "recording.ts");
    const std::vector<char> bytes = Bytes(recording);
    std::vector<char> joined = bytes;
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    const struct {
        const char* name;
        std::vector<char> bytes;
        Reading expected;
    } cases[] = {
        {"a recording joined to itself", joined, {0, false}},
        {"a recording missing a packet of its pictures", WithoutOnePicturePacket(bytes), {1, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "read.ts";
        Write(file, c.bytes);
        // Each holds a flagged picture, as FFmpeg reads it.
        ASSERT_GE(PeerFlaggedPackets(file), 1);
        const Reading reading = ReadThrough(file);
        EXPECT_EQ(reading.damage_lines, c.expected.damage_lines);
        EXPECT_EQ(reading.lost, c.expected.lost);
    }
}

} // namespace flagged_packet_test
} // namespace pelvor
