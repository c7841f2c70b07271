// The VOBU clock: where a title's PES times lie on its chain's timeline when the NAV packs
// and the PES times agree, and when one field of either is damaged. PAL: a frame is 3600
// ticks, the chain's first frame is frame 1.
#include "dvd/demux/vobu_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelvor {
namespace vobu_clock_test {

constexpr std::int64_t kFrame = 3600;
constexpr std::int64_t kHour = 3600 * 90000;
// Two VOBUs of 12 frames, the first shown at PES time 0.5 s.
constexpr std::uint32_t kStart = 45000;
constexpr std::uint32_t kVobu = 12 * kFrame;

struct TPacketTime {
    std::int64_t pts;
    std::optional<std::int64_t> placed;
    bool video = false;
};
struct TVobuRead {
    std::optional<TVobuNavTimes> nav;
    std::vector<TPacketTime> packets;
};
struct TClockCase {
    std::string name;
    std::vector<TVobuRead> vobus;
};

TVobuNavTimes Nav(std::int64_t elapsed, std::uint32_t start, std::int64_t cell_start = 0) {
    return {cell_start, elapsed, start, start + kVobu, std::nullopt};
}

// The healthy title: video at each VOBU's start, sound a frame later.
std::vector<TVobuRead> HealthyVobus() {
    return {{Nav(0, kStart), {{kStart, kFrame}, {kStart + kFrame, 2 * kFrame}}},
            {Nav(kVobu, kStart + kVobu),
             {{kStart + kVobu, kFrame + kVobu}, {kStart + kVobu + kFrame, 2 * kFrame + kVobu}}}};
}

std::vector<TVobuRead> WithSecond(TVobuRead second) {
    std::vector<TVobuRead> vobus = HealthyVobus();
    vobus[1] = std::move(second);
    return vobus;
}

std::vector<TVobuRead> WithFirst(TVobuRead first) {
    std::vector<TVobuRead> vobus = HealthyVobus();
    vobus[0] = std::move(first);
    return vobus;
}

TEST(VobuClock, NavPackStartsANewBaseOnlyWhereThePesTimesJumpWithIt) {
    const TVobuRead second = HealthyVobus()[1];
    const std::vector<TClockCase> cases = {
        {"healthy", HealthyVobus()},
        {"elapsed time an hour late",
         WithSecond({Nav(kVobu + kHour, kStart + kVobu), second.packets})},
        {"elapsed time zero", WithSecond({Nav(0, kStart + kVobu), second.packets})},
        {"elapsed time all ones", WithSecond({Nav(0xFFFFFFF, kStart + kVobu), second.packets})},
        // Film starts a VOBU on any field: half a frame off is the same clock.
        {"film field", WithSecond({Nav(kVobu, kStart + kVobu + kFrame / 2),
                                   {{kStart + kVobu + kFrame / 2, kFrame + kVobu + kFrame / 2}}})},
        {"NAV pack lost", WithSecond({std::nullopt, second.packets})},
        // Another VOB's clock restarts at 0.2 s: the NAV pack places it, the old base cannot.
        {"next VOB restarts its clock",
         WithSecond(
             {Nav(0, 18000, kVobu), {{18000, kFrame + kVobu}, {21600, 2 * kFrame + kVobu}}})},
        {"start PTM all ones",
         WithFirst({TVobuNavTimes{0, 0, 0xFFFFFFFF, kStart + kVobu, std::nullopt},
                    {{kStart, kFrame}, {kStart + kFrame, 2 * kFrame}}})},
        {"end PTM an hour late",
         WithFirst({TVobuNavTimes{0, 0, kStart, kStart + kVobu + kHour, std::nullopt},
                    {{kStart, kFrame}, {kStart + kFrame, 2 * kFrame}}})},
        {"video PES time an hour late",
         WithFirst(
             {Nav(0, kStart), {{kStart + kHour, std::nullopt}, {kStart + kFrame, 2 * kFrame}}})},
        // A picture lies closer to its VOBU's times than sound.
        {"video PES time zero",
         WithFirst({TVobuNavTimes{0, 0, kStart, kStart + kVobu, 0},
                    {{0, std::nullopt, true}, {kStart + kFrame, 2 * kFrame}}})},
        // Zero holds together with the end time; the first picture, within the VOBU's span
        // but later than a reordering explains, tells the start.
        {"start PTM zero", WithFirst({TVobuNavTimes{0, 0, 0, kStart + kVobu, kStart},
                                      {{kStart, kFrame, true}, {kStart + kFrame, 2 * kFrame}}})},
        {"sound PES time zero",
         WithFirst({Nav(0, kStart), {{kStart, kFrame}, {0, kFrame - kStart}}})},
        {"sound PES time all ones",
         WithFirst({Nav(0, kStart), {{kStart, kFrame}, {0x1FFFFFFFF, std::nullopt}}})},
    };
    for (const TClockCase& c : cases) {
        TVobuClock clock(kFrame);
        for (std::size_t vobu = 0; vobu < c.vobus.size(); ++vobu) {
            clock.Enter(c.vobus[vobu].nav);
            for (const TPacketTime& packet : c.vobus[vobu].packets)
                EXPECT_EQ(clock.Place(packet.pts, packet.video), packet.placed)
                    << c.name << ": VOBU " << vobu + 1 << ", PES time " << packet.pts;
        }
    }
}

TEST(VobuClock, UntimedVideoDecodesAFrameBeforeItsVobuShows) {
    TVobuClock clock(kFrame);
    clock.Enter(Nav(0, kStart));
    EXPECT_EQ(clock.UntimedVideoDecode(), 0);
    clock.Enter(Nav(kVobu, kStart + kVobu));
    EXPECT_EQ(clock.UntimedVideoDecode(), kVobu) << "the next VOBU, on the same base";
    clock.Enter(TVobuNavTimes{0, kVobu, 0xFFFFFFFF, kStart, std::nullopt});
    EXPECT_EQ(clock.UntimedVideoDecode(), kVobu) << "times that do not hold together";
    clock.Enter(std::nullopt);
    EXPECT_EQ(clock.UntimedVideoDecode(), std::nullopt) << "no NAV pack";
    // A title whose VOBU times are unset and whose video is untimed starts where its cell does.
    TVobuClock untimed(kFrame);
    untimed.Enter(TVobuNavTimes{0, 0, 0xFFFFFFFF, 3599999, std::nullopt});
    EXPECT_EQ(untimed.UntimedVideoDecode(), 0);
}

TEST(VobuClock, ASeekForgetsTheBaseThatRanOn) {
    TVobuClock clock(kFrame);
    clock.Enter(Nav(0, kStart));
    ASSERT_EQ(clock.Place(kStart), kFrame);
    clock.Forget();
    // Ten seconds on, where the NAV pack says: nothing of the earlier base holds.
    clock.Enter(Nav(250 * kFrame, 500));
    EXPECT_EQ(clock.Place(500), 251 * kFrame);
}

} // namespace vobu_clock_test
} // namespace pelvor
