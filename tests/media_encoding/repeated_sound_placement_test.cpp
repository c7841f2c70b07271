// Copied sound packets laid over the sound before them: which are left out, which are moved
// where a muxer takes them, and which pass as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "media/encoding/repeated_sound.h"
#include "tests/common/recording_log.h"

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

// Each packet's start as `repeated` writes it, "-" where left out.
std::string Placed(TRepeatedSound& repeated, const std::vector<Given>& packets) {
    std::string placed;
    for (const Given& given : packets) {
        AVPacket pkt{};
        pkt.pts = pkt.dts = given.start;
        pkt.duration = given.length;
        if (!placed.empty()) placed += " ";
        placed += repeated.Place(pkt, {1, 1000}) ? std::to_string(pkt.dts) : "-";
    }
    return placed;
}

TEST(RepeatedSoundPlacement, LeavesOutRepeatsAndMovesWhatWouldGoBack) {
    for (const PlacementCase& c : kCases) {
        TRepeatedSound repeated;
        EXPECT_EQ(Placed(repeated, c.packets), c.expected) << c.name;
    }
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

// Parts made apart (a DVD's cells): each part's last sound frame runs past its pictures, and
// the next part's sound, starting at the part's declared end, lies over it. That overlap is the
// seam's shape: cut as any overlap, decoded or copied, and nothing said. Sound lying over more
// than a part's last frame runs past its end, or away from any seam, still repeats and is said.
struct SeamCase {
    const char* name;
    std::vector<double> seams;
    std::vector<Given> units; // milliseconds
    double trimmed;           // milliseconds cut from the decoded units
    std::string placed;       // the copied packets, as kCases
    bool said;
};

const SeamCase kSeamCases[] = {
    {"a part's last frame run past its end",
     {64},
     {{0, 32}, {32, 32}, {56, 32}, {64, 32}, {96, 32}},
     24,
     "0 32 56 - 96",
     false},
    {"the same overlap inside a part",
     {},
     {{0, 32}, {32, 32}, {56, 32}, {64, 32}},
     24,
     "0 32 56 -",
     true},
    {"sound running past the seam by more than its last frame",
     {40},
     {{0, 32}, {32, 32}, {56, 32}, {64, 32}},
     24,
     "0 32 56 -",
     true},
    {"a repeat inside the part after a seam",
     {64},
     {{0, 32}, {32, 32}, {56, 32}, {64, 32}, {96, 32}, {100, 32}},
     24 + 28,
     "0 32 56 - 96 -",
     true},
};

bool SaidRepeat(const std::vector<LoggedLine>& lines) {
    for (const LoggedLine& line : lines)
        if (line.text.find("repeated itself") != std::string::npos) return true;
    return false;
}

TEST(RepeatedSoundPlacement, SoundOverAPartsLastFrameAtASeamRepeatsNothing) {
    for (const SeamCase& c : kSeamCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> seams;
        for (const double seam : c.seams)
            seams.push_back(seam / 1000);
        const RecordingLog decoded_log;
        TRepeatedSound decoded;
        decoded.SetSeams(seams);
        double trimmed = 0, held = 0;
        for (const Given& unit : c.units) {
            const double start = double(unit.start) / 1000, length = double(unit.length) / 1000;
            trimmed += decoded.Trim(start, length, held);
            held = std::max(held, start + length);
        }
        decoded.Report("sound");
        EXPECT_NEAR(trimmed * 1000, c.trimmed, 1e-6);
        EXPECT_EQ(SaidRepeat(decoded_log.Lines()), c.said);

        const RecordingLog copied_log;
        TRepeatedSound copied;
        copied.SetSeams(seams);
        const std::string placed = Placed(copied, c.units);
        copied.Report("sound");
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(SaidRepeat(copied_log.Lines()), c.said);
    }
}

} // namespace repeated_sound_placement_test
} // namespace pelvor::test
