// A real clock reset: two transport streams made by ffmpeg, the second with its clock 1000 s
// later, joined by cat. The monotonizer fed with the packets ffprobe lists finds the two
// recordings and lays them end to end.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/monotonizer.h"
#include "media/rational.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"

namespace pelvor {
namespace monotonizer_clock_reset_test {

struct Packet {
    int stream_index = -1;
    double pts = std::numeric_limits<double>::quiet_NaN();
    double duration = 0;
    std::int64_t position = 0;
    std::int64_t size = 0;
};

std::vector<Packet> Packets(const std::string& file) {
    std::vector<Packet> packets;
    for (const auto& r :
         test::ProbeRecords("packet=stream_index,pts_time,duration_time,size,pos", file)) {
        Packet p;
        p.stream_index = std::stoi(r.at("stream_index"));
        p.pts = test::ProbeNumber(r.at("pts_time"));
        p.duration = test::ProbeNumber(r.at("duration_time"));
        const double position = test::ProbeNumber(r.at("pos"));
        p.position = std::isnan(position) ? 0 : static_cast<std::int64_t>(position);
        p.size = static_cast<std::int64_t>(test::ProbeNumber(r.at("size")));
        packets.push_back(p);
    }
    return packets;
}

TEST(MonotonizerClockReset, JoinedTransportStreamsBecomeTwoSectionsWithoutTheGap) {
    const test::ScratchFolder folder;
    const std::string first = (folder.path() / "first.ts").string();
    const std::string second = (folder.path() / "second.ts").string();
    const std::string joined = (folder.path() / "joined.ts").string();
    const std::string sources = "-f lavfi -i testsrc=size=64x48:rate=25 "
                                "-f lavfi -i sine=frequency=440:sample_rate=48000 "
                                "-c:v mpeg2video -c:a mp2 -f mpegts ";
    for (const std::string& command :
         {"ffmpeg -v error -y " + sources + "-t 2 '" + first + "'",
          "ffmpeg -v error -y " + sources + "-t 3 -output_ts_offset 1000 '" + second + "'",
          "cat '" + first + "' '" + second + "' > '" + joined + "'"}) {
        const test::Result result = test::RunPeer(command);
        ASSERT_EQ(result.Status, 0) << command << "\n" << result.Output;
    }

    const std::vector<Packet> packets = Packets(joined);
    ASSERT_GT(packets.size(), 100u);
    TMonotonizer monotonizer;
    monotonizer.avinit(kNoTimestamp, kNoTimestamp,
                       static_cast<std::int64_t>(std::filesystem::file_size(joined)), true);
    double latest_zero_based = 0;
    for (const Packet& p : packets) {
        const TMonotonicSection* section =
            monotonizer.update_ts(p.stream_index, true, p.pts, p.duration, p.position, p.size);
        const double zero_based = section->getzerobased_ts(p.stream_index);
        latest_zero_based = std::max(latest_zero_based, zero_based);
        EXPECT_LT(zero_based, 5.1) << p.pts; // never the 1000 s of the gap
    }
    monotonizer.mark_complete();

    ASSERT_EQ(monotonizer.Count(), 2u);
    // ffprobe estimates a transport stream's duration its own way; it agrees with the
    // packets' extent within half a video frame per file.
    constexpr double kTolerance = 0.02;
    const double expected = test::PeerDuration(first) + test::PeerDuration(second);
    EXPECT_NEAR(monotonizer.total_ts_duration(), expected, 2 * kTolerance);
    EXPECT_NEAR(monotonizer.ts_duration(), expected, 2 * kTolerance);
    EXPECT_GT(latest_zero_based, expected - 0.1);
    // The second recording starts where the first ends on the zero-based timeline.
    const TMonotonicSection& later = *monotonizer.Items(1);
    EXPECT_NEAR(later.ts_offset(), test::PeerDuration(first), kTolerance);
    EXPECT_NEAR(later.ts_min(), 1000 + monotonizer.Items(0)->ts_min(), 0.1);
}

} // namespace monotonizer_clock_reset_test
} // namespace pelvor
