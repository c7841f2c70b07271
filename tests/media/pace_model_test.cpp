// The pictures before the packet being judged, as the pace model keeps them: the stream's own,
// taken before it (read ahead or not), at most as many as may show around it, none from before
// a seek.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "media/input/pace_model.h"

namespace pelvor {
namespace pace_model_test {

// A source of packets of `stream` at presentation times pts, decoding a tick earlier.
struct PacketSource {
    std::deque<std::pair<int, std::int64_t>> packets; // stream, pts
    TPaceModel::TSourceRead Read() {
        return [this](TPacket& packet) {
            if (packets.empty()) return -1;
            packet.av_init();
            packet->stream_index = packets.front().first;
            packet->pts = packets.front().second;
            packet->dts = packets.front().second - 1;
            packets.pop_front();
            return 0;
        };
    }
};

std::vector<std::int64_t> ShownBefore(const TPaceModel& model, int stream) {
    std::vector<std::int64_t> shown;
    for (const TPaceModel::TTakenTimes& taken : model.Before(stream)) {
        EXPECT_EQ(taken.decoded, taken.shown - 1);
        shown.push_back(taken.shown);
    }
    return shown;
}

TEST(PaceModelTest, ThePicturesBeforeAreTheStreamsOwnTakenBeforeTheOneJudged) {
    PacketSource source{{{0, 10}, {1, 500}, {0, 20}, {0, 30}, {1, 600}, {0, 40}}};
    TPaceModel model;
    model.Open({});
    TPacket packet;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(model.Next(packet, source.Read()), 0);
    EXPECT_EQ(packet->pts, 20);
    // Read ahead for the packet judged: kept to be handed out, and not before it.
    ASSERT_EQ(model.Ahead(0, 2, source.Read()).size(), 2u);
    EXPECT_EQ(ShownBefore(model, 0), (std::vector<std::int64_t>{10}));
    EXPECT_EQ(ShownBefore(model, 1), (std::vector<std::int64_t>{500}));
    ASSERT_EQ(model.Next(packet, source.Read()), 0);
    EXPECT_EQ(packet->pts, 30);
    EXPECT_EQ(ShownBefore(model, 0), (std::vector<std::int64_t>{10, 20}));
}

TEST(PaceModelTest, ThePicturesBeforeAreBoundedAndForgottenAtASeek) {
    PacketSource source;
    for (int i = 0; i < 2 * kLongestLeadPictures; ++i)
        source.packets.emplace_back(0, i);
    TPaceModel model;
    model.Open({});
    TPacket packet;
    for (int i = 0; i < 2 * kLongestLeadPictures; ++i)
        ASSERT_EQ(model.Next(packet, source.Read()), 0);
    const std::vector<std::int64_t> before = ShownBefore(model, 0);
    ASSERT_EQ(before.size(), std::size_t(kLongestLeadPictures));
    EXPECT_EQ(before.front(), kLongestLeadPictures - 1);
    EXPECT_EQ(before.back(), 2 * kLongestLeadPictures - 2);
    model.Seeked();
    EXPECT_TRUE(model.Before(0).empty());
}

} // namespace pace_model_test
} // namespace pelvor
