// Whose bytes a damaged run held, told by the sound streams' next frames after it: a table of
// runs over one picture stream and one private-stream sound stream whose packets each start
// a frame and carry 1996 bytes a frame (3600 ticks) long.
#include "dvd/demux/damaged_run_attribution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelvor {
namespace damaged_run_attribution_test {

constexpr std::int64_t kPacketTicks = 3600;
constexpr std::size_t kPicture = 0;
constexpr std::size_t kSound = 1;

// A private stream 1 sound payload: substream id, one frame, its first frame at byte 0.
std::vector<std::uint8_t> SoundPayload() {
    std::vector<std::uint8_t> payload(2000, 0x55);
    payload[0] = 0x80;
    payload[1] = 1;
    payload[2] = 0;
    payload[3] = 1;
    return payload;
}

struct TRunCase {
    std::string name;
    std::uint32_t stream_sectors;
    // The sound packets after the run, by their number in the stream (4 comes right after
    // the 4 read before it).
    std::vector<int> packets_after;
    bool other_vob = false;
    std::vector<int> lost;
};

TEST(DamagedRunAttribution, TheSoundsNextFramesTellWhoseBytesARunHeld) {
    const std::vector<TRunCase> cases = {
        {"healthy: only the lost NAV pack's sector", 0, {4}, false, {}},
        {"a picture sector", 1, {4, 5}, false, {int(kPicture)}},
        {"a sound sector", 1, {5, 6}, false, {int(kSound)}},
        {"a sound and a picture sector", 2, {5, 6}, false, {int(kPicture), int(kSound)}},
        {"no sound after the run", 3, {}, false, {int(kPicture), int(kSound)}},
        {"another VOB's clock: the sound cannot tell", 1, {4}, true, {int(kPicture), int(kSound)}},
    };
    const std::vector<std::uint8_t> payload = SoundPayload();
    for (const TRunCase& c : cases) {
        TDamagedRunAttribution attribution;
        attribution.AddPictureStream();
        attribution.AddSoundStream(true);
        attribution.EnterVob(1);
        for (int packet = 0; packet < 4; ++packet)
            attribution.Note(kSound, payload, packet * kPacketTicks);
        if (c.other_vob) attribution.EnterVob(2);
        std::size_t walked = 0;
        attribution.Attribute(c.stream_sectors, [&](const auto& take) {
            for (const int packet : c.packets_after) {
                ++walked;
                if (!take({kSound, payload, packet * kPacketTicks})) return;
            }
        });
        EXPECT_EQ(attribution.TakeLosses(), c.lost) << c.name;
        EXPECT_LE(walked, 1u) << c.name << ": the walk goes no further than the next frame";
        EXPECT_TRUE(attribution.TakeLosses().empty()) << c.name << ": losses are taken once";
    }
}

TEST(DamagedRunAttribution, EveryStreamLosesWhenACellIsSkipped) {
    TDamagedRunAttribution attribution;
    attribution.AddPictureStream();
    attribution.AddSoundStream(false);
    attribution.LoseEveryStream();
    EXPECT_EQ(attribution.TakeLosses(), (std::vector<int>{0, 1}));
}

} // namespace damaged_run_attribution_test
} // namespace pelvor
