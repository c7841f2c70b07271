// pelvor-mediatool packets against ffprobe and framemd5: per stream the same times, sizes,
// key flags and payload hashes, and the name of the demuxer that read the file.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/common/peer_tools.h"
#include "tests/media/avi_fixtures.h"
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

} // namespace mediatool_packets_test
} // namespace pelvor

#endif
