// pelvor-mediatool frames against ffprobe: the same frame offsets and sizes, and the
// stream's rate and channels on every line.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/common/peer_tools.h"
#include "tests/media/audio_frame_fixtures.h"
#include "tests/media/media_fixtures.h"

namespace pelvor {
namespace mediatool_frames_test {

// Runs the tool and ffprobe once each on every audio fixture, rewrites the tool's lines in
// ffprobe's packet form and compares the two texts whole, so a missing, extra or reordered frame
// fails just as a wrong offset does. The second test gives the tool a file it must refuse, and
// checks both the exit status and the message.
TEST(MediatoolFrames, ListsTheFramesFfprobeLists) {
    const auto& f = test::AudioFrames();
    for (const auto& file : {f.mp2, f.mp3, f.ac3, f.eac3, f.dts}) {
        const std::string quoted = test::Quote(file);
        const std::string ours =
            test::PeerOutput(std::string(PELVOR_MEDIATOOL) + " frames " + quoted);
        // One ffprobe run: "packet,size,pos" lines, then "stream,rate,channels".
        std::istringstream peer(test::PeerOutput(
            "ffprobe -v error -of csv -show_entries packet=pos,size:stream=sample_rate,channels " +
            quoted));
        std::string packets, line;
        int rate = 0, channels = 0;
        while (std::getline(peer, line)) {
            // Cuts the 7 characters of the prefix: "packet,417,0" is kept as "417,0".
            if (line.starts_with("packet,")) packets += line.substr(7) + "\n";
            if (line.starts_with("stream,"))
                std::sscanf(line.c_str(), "stream,%d,%d", &rate, &channels);
        }
        // Rate is still 0 if no stream line was parsed, and the checks below would then have
        // nothing to compare with.
        ASSERT_GT(rate, 0) << file;

        std::istringstream lines(ours);
        std::string expected_packets;
        long long pos = 0, bit_rate = 0;
        int size = 0, line_rate = 0, line_channels = 0, count = 0;
        // Stops at the first text that is not five numbers; frames lost that way show up in the
        // final comparison.
        while (lines >> pos >> size >> line_rate >> line_channels >> bit_rate) {
            // ffprobe prints "size,pos".
            expected_packets += std::to_string(size) + "," + std::to_string(pos) + "\n";
            EXPECT_EQ(line_rate, rate) << file << " frame " << count;
            EXPECT_EQ(line_channels, channels) << file << " frame " << count;
            EXPECT_GT(bit_rate, 0) << file << " frame " << count;
            ++count;
        }
        // Two empty lists would compare equal, so at least six frames must have been read.
        EXPECT_GT(count, 5) << file;
        EXPECT_EQ(expected_packets, packets) << file;
    }
}

TEST(MediatoolFrames, RefusesAFileWithoutFrames) {
    const auto result =
        test::RunPeer(std::string(PELVOR_MEDIATOOL) + " frames " +
                      test::Quote(test::AudioFrames().mp2.parent_path() / "complete"));
    EXPECT_NE(result.Status, 0);
    EXPECT_NE(result.Output.find("holds no MPEG audio, AC-3 or DTS frame"), std::string::npos);
}

} // namespace mediatool_frames_test
} // namespace pelvor

#endif
