// Copied sound packets laid over the sound before them: which are left out, which are moved
// where a muxer takes them, and which pass as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "media/encoding/repeated_sound.h"

namespace pelvor::test {
namespace repeated_sound_placement_test {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min() + 1;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct Given {
    std::int64_t start;
    std::int64_t length;
};

struct PlacementCase {
    const char* name;
    std::vector<Given> packets;
    std::string expected; // each packet's start as written, "-" where left out
};

const PlacementCase kCases[] = {
    {"steady", {{0, 10}, {10, 10}, {20, 10}}, "0 10 20"},
    {"rounded a tick early", {{0, 10}, {9, 10}, {19, 10}}, "0 9 19"},
    // A cut's repeats: a tick after the packet before, then back over it.
    {"repeats at a cut",
     {{0, 10}, {1, 10}, {11, 10}, {3, 10}, {10, 10}, {21, 10}},
     "0 - 11 - - 21"},
    {"rounded onto the packet it repeats", {{0, 10}, {0, 10}, {10, 10}}, "0 - 10"},
    // Times that run ahead of the lengths (LPCM's PES times) and fall back repeat nothing; a
    // packet's length missing is a stretch the source lacks, after which a repeat is told.
    {"times running ahead", {{0, 10}, {12, 10}, {24, 10}, {36, 10}, {40, 10}}, "0 12 24 36 40"},
    {"repeat after a lost packet", {{0, 10}, {20, 10}, {21, 10}, {30, 10}}, "0 20 - 30"},
    // Half new or more is kept; starting before the packet before, it is moved after it.
    {"half new", {{0, 10}, {5, 10}}, "0 5"},
    {"longer, starting before the one before", {{0, 4}, {4, 4}, {3, 20}}, "0 4 8"},
    // Without a duration only going back tells a repeat.
    {"no durations", {{5, 0}, {5, 0}, {4, 0}, {6, 0}}, "5 5 - 6"},
    // Damaged times never wrap.
    {"extreme times",
     {{kMax - 5, 10}, {kMin, 10}, {kMax, 10}},
     "9223372036854775802 - 9223372036854775807"},
};

std::string Placed(const PlacementCase& c) {
    TRepeatedSound repeated;
    std::string placed;
    for (const Given& given : c.packets) {
        AVPacket pkt{};
        pkt.pts = pkt.dts = given.start;
        pkt.duration = given.length;
        if (!placed.empty()) placed += " ";
        placed += repeated.Place(pkt, {1, 1000}) ? std::to_string(pkt.dts) : "-";
    }
    return placed;
}

TEST(RepeatedSoundPlacement, LeavesOutRepeatsAndMovesWhatWouldGoBack) {
    for (const PlacementCase& c : kCases)
        EXPECT_EQ(Placed(c), c.expected) << c.name;
}

// A packet moved after the one before keeps its pts's distance from its dts; a pts far from
// it (damage) stops at the largest time rather than wrapping.
TEST(RepeatedSoundPlacement, APtsFarFromItsDtsMovesWithItWithoutWrapping) {
    TRepeatedSound repeated;
    std::vector<AVPacket> packets(3);
    const Given given[] = {{0, 4}, {4, 4}, {3, 20}};
    for (std::size_t i = 0; i < packets.size(); ++i) {
        packets[i].pts = packets[i].dts = given[i].start;
        packets[i].duration = given[i].length;
    }
    packets[2].pts = kMax - 1;
    for (AVPacket& pkt : packets)
        ASSERT_TRUE(repeated.Place(pkt, {1, 1000}));
    EXPECT_EQ(packets[2].dts, 8);
    EXPECT_EQ(packets[2].pts, kMax);
}

// Decoded sound: what lies over the sound before it and the sound the output holds is cut
// away, beyond containers' rounding, where it is most of the unit (a join of two recordings
// lays a few milliseconds of its second's first frame there: kept whole); units stamped alike
// (a stream stamped once) follow one another.
TEST(RepeatedSoundPlacement, TrimsDecodedSoundToWhatIsNew) {
    TRepeatedSound repeated;
    EXPECT_EQ(repeated.Trim(0.000, 0.024, 0.000), 0);
    EXPECT_EQ(repeated.Trim(0.023, 0.024, 0.024), 0); // a millisecond's rounding
    EXPECT_NEAR(repeated.Trim(0.030, 0.024, 0.048), 0.017, 1e-9);
    EXPECT_NEAR(repeated.Trim(0.010, 0.024, 0.055), 0.024, 1e-9); // wholly over it
    EXPECT_EQ(repeated.Trim(0.010, 0.024, 0.055), 0);             // stamped like the one before
    EXPECT_EQ(repeated.Trim(0.029, 0.021, 0.034), 0);             // a join: 5 ms over it
}

// Times that ran ahead of the samples the output holds (LPCM's PES times) fall back onto the
// sound they claim without repeating it: the output holds it no further than they start.
TEST(RepeatedSoundPlacement, TimesRunningAheadOfTheSamplesRepeatNothing) {
    TRepeatedSound repeated;
    EXPECT_EQ(repeated.Trim(0.000, 0.021, 0.000), 0);
    EXPECT_EQ(repeated.Trim(0.024, 0.021, 0.021), 0);
    EXPECT_EQ(repeated.Trim(0.048, 0.021, 0.042), 0);
    EXPECT_EQ(repeated.Trim(0.064, 0.021, 0.063), 0); // back by 5 ms, after what is held
    EXPECT_NEAR(repeated.Trim(0.070, 0.021, 0.084), 0.014, 1e-9); // over both: a repeat
}

} // namespace repeated_sound_placement_test
} // namespace pelvor::test
