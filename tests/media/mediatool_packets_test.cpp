// pelvor-mediatool packets against ffprobe and framemd5: per stream the same times, sizes,
// key flags and payload hashes, and the name of the demuxer that read the file.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/avi_fixtures.h"
#include "tests/media/damaged_media.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/rm_fixtures.h"

namespace pelvor {
namespace mediatool_packets_test {

namespace fs = std::filesystem;

// One file of each demuxer the tool may name: every fixture's packets are compared with the
// peers' in the demuxers' own tests, so the tool is run on one file of each, the AVI one with
// B-frames, whose times differ from their decoding times.
TEST(MediatoolPackets, LinesMatchThePeers) {
    const test::AviFixtures& f = test::MadeAviFixtures();
    const std::pair<fs::path, std::string> files[] = {
        {f.dx50_mp3, "AVI"}, {f.dv, "avi"}, {test::MadeRmFixtures().rv20_ac3, "Real"}};
    for (const auto& [file, demuxer] : files) {
        SCOPED_TRACE(file.filename().string());
        std::istringstream lines(
            test::PeerOutput(std::string(PELVOR_MEDIATOOL) + " packets " + test::Quote(file)));
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, "demuxer=" + demuxer);
        std::map<int, std::vector<test::PeerPacket>> ours;
        while (std::getline(lines, line)) {
            int stream = 0, size = 0;
            double dts = 0;
            char pts[32] = {}, duration[32] = {}, key = 0, md5[40] = {};
            ASSERT_EQ(std::sscanf(line.c_str(), "%d, %lf, %31[^,], %31[^,], %d, %c, %39s", &stream,
                                  &dts, pts, duration, &size, &key, md5),
                      7)
                << line;
            ours[stream].push_back({dts, size, key == 'K', md5});
        }
        const auto peers = test::PeerPackets(file);
        ASSERT_EQ(ours.size(), peers.size());
        for (const auto& [stream, list] : peers) {
            ASSERT_EQ(ours[stream].size(), list.size()) << "stream " << stream;
            for (std::size_t i = 0; i < list.size(); ++i) {
                EXPECT_NEAR(ours[stream][i].dts, list[i].dts, 0.0015) << stream << "/" << i;
                EXPECT_EQ(ours[stream][i].size, list[i].size) << stream << "/" << i;
                EXPECT_EQ(ours[stream][i].key, list[i].key) << stream << "/" << i;
                EXPECT_EQ(ours[stream][i].md5, list[i].md5) << stream << "/" << i;
            }
        }
    }
}

// A transport stream whose first 64 KiB are zeroed: FFmpeg's demuxer asks to be tried again
// while it searches for its sync bytes, and packets reads on past that as decode does, giving
// at least one packet for every picture and sound frame decode gets.
TEST(MediatoolPackets, ReadOnPastAZeroedStartAsFarAsDecode) {
    const fs::path whole = test::MadeOnceByFfmpeg(
        "ts-damage-h264-v2", "h264_aac.ts",
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 -f lavfi -i sine=f=440:r=48000:d=20 "
        "-c:v libx264 -g 25 -c:a aac");
    const test::ScratchFolder scratch;
    const fs::path damaged = scratch.path() / "zeroed.ts";
    test::FileBytes bytes = test::ReadFileBytes(whole);
    test::ZeroDamage("zeroed first 64 KiB", false).apply(bytes);
    test::WriteFileBytes(damaged, bytes);
    const test::OurDecode decoded = test::DecodeWithTool(PELVOR_MEDIATOOL, damaged);
    ASSERT_GT(decoded.frames.at("video"), 300);
    const test::Result run =
        test::RunPeer(std::string(PELVOR_MEDIATOOL) + " packets " + test::Quote(damaged));
    ASSERT_EQ(run.Status, 0) << run.Output;
    std::map<int, int> packets;
    std::istringstream lines(run.Output);
    for (std::string line; std::getline(lines, line);)
        if (int stream = 0; std::sscanf(line.c_str(), "%d, ", &stream) == 1) ++packets[stream];
    EXPECT_GE(packets[0], decoded.frames.at("video"));
    // Sound is told in seconds: AAC frames of 1024 samples at 48 kHz.
    EXPECT_GE(packets[1], decoded.frames.at("audio") * 48000 / 1024 - 1);
}

} // namespace mediatool_packets_test
} // namespace pelvor

#endif
