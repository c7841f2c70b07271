// Which declared sound streams a title's data carries: a table of titles over built sectors
// (NAV pack, then a pack a stream), asked about their streams in turn, with the sectors each
// answer read, so that a stream the data lacks costs the bounded read once.
#include "dvd/demux/carried_sound_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/dvd/sparse_dvd_folder.h"

namespace pelvor {
namespace carried_sound_streams_test {

constexpr std::size_t kSector = 2048;
constexpr std::uint32_t kSetSectors = 300;

// A VOB set of `sectors` sectors, zero but for a VOBU with the given streams at some sectors.
std::vector<std::uint8_t> BuildSet(std::uint32_t sectors,
                                   const std::map<std::uint32_t, std::vector<std::uint16_t>>& at) {
    std::vector<std::uint8_t> set(std::size_t(sectors) * kSector);
    for (const auto& [sector, ids] : at) {
        const std::vector<std::uint8_t> vobu = testing::VobuWithStreams(ids);
        std::copy_n(vobu.begin(), std::min(vobu.size(), set.size() - sector * kSector),
                    set.begin() + std::ptrdiff_t(sector * kSector));
    }
    return set;
}

struct TQuestion {
    std::uint16_t id;
    bool carried;
    std::uint32_t read_by_then; // sectors read in all once it is answered
};

struct TScanCase {
    std::string name;
    std::map<std::uint32_t, std::vector<std::uint16_t>> vobus;
    std::vector<TSectorRange> cells;
    std::uint32_t budget;
    std::vector<TQuestion> questions;
};

TEST(CarriedSoundScan, ReadsOnlyAsFarAsEachQuestionNeedsWithinItsBound) {
    const std::vector<TScanCase> cases = {
        {"healthy: both streams in the first VOBU",
         {{0, {0xE0, 0x80, 0x81}}},
         {{0, 99}},
         1000,
         {{0x80, true, 3}, {0x81, true, 4}}},
        {"healthy: a stream that starts late is found",
         {{0, {0xE0, 0x80}}, {60, {0xE0, 0x80, 0x81}}},
         {{0, 99}},
         1000,
         {{0x80, true, 3}, {0x81, true, 64}}},
        {"healthy: MPEG audio named by its stream id byte or its start code",
         {{0, {0xE0, 0x1C2}}},
         {{0, 99}},
         1000,
         {{0xC2, true, 3}, {0x1C2, true, 3}, {0xC3, false, 100}}},
        {"healthy: a stream carried only by the second cell",
         {{0, {0xE0, 0x80}}, {200, {0xE0, 0x82}}},
         {{0, 9}, {200, 209}},
         1000,
         {{0x82, true, 13}}},
        {"a lacking stream reads the title once, then nothing more",
         {{0, {0xE0, 0x80}}},
         {{0, 49}, {100, 149}},
         1000,
         {{0x81, false, 100}, {0x89, false, 100}, {0x80, true, 100}}},
        {"a stream past the bound is not looked for",
         {{0, {0xE0, 0x80}}, {90, {0xE0, 0x81}}},
         {{0, 99}},
         50,
         {{0x81, false, 50}}},
        {"a cell past the set's end stops the reading",
         {{0, {0xE0, 0x80}}},
         {{0, 9}, {500, 600}},
         1000,
         {{0x81, false, 11}}},
    };
    for (const TScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> set = BuildSet(kSetSectors, c.vobus);
        std::uint32_t read = 0;
        TCarriedSoundScan scan(
            [&](std::uint32_t sector, std::span<std::uint8_t> into) {
                ++read;
                if ((std::size_t(sector) + 1) * kSector > set.size()) return false;
                std::memcpy(into.data(), set.data() + std::size_t(sector) * kSector, into.size());
                return true;
            },
            c.cells, c.budget);
        for (const TQuestion& q : c.questions) {
            EXPECT_EQ(scan.Carries(q.id), q.carried) << std::hex << q.id;
            EXPECT_EQ(read, q.read_by_then) << std::hex << q.id;
        }
    }
}

} // namespace carried_sound_streams_test
} // namespace pelvor
