// Sound blocks as a Matroska cluster gives them, 21 ticks long unless said (AAC at 48 kHz on
// milliseconds, starts rounded): a run that steps back over the sound before it, or leaps past
// its end, while the block after it goes on from where the run would end placed after that
// sound, is placed there and said once; every other step stands as read.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "media/input/displaced_sound_run.h"

namespace pelvor::test {
namespace displaced_sound_run_test {

constexpr std::int64_t kLength = 21;
constexpr std::int64_t kRounding = 2;

struct Case {
    const char* name;
    std::vector<std::int64_t> read;         // block starts as read
    std::vector<std::int64_t> placed;       // as placed
    std::vector<std::int64_t> claimed = {}; // each moved run's first start
    std::vector<std::int64_t> lengths = {}; // each block's; none: kLength
};

// Blocks `count` long from `start` on, `step` apart.
std::vector<std::int64_t> Blocks(std::int64_t start, int count, std::int64_t step = kLength) {
    std::vector<std::int64_t> starts;
    for (int i = 0; i < count; ++i)
        starts.push_back(start + i * step);
    return starts;
}

std::vector<std::int64_t> Join(std::initializer_list<std::vector<std::int64_t>> parts) {
    std::vector<std::int64_t> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

const Case kCases[] = {
    {"steady", Blocks(0, 10), Blocks(0, 10)},
    // Milliseconds round a block's start by one either way.
    {"rounded_starts", {0, 21, 43, 64, 85, 107}, {0, 21, 43, 64, 85, 107}},
    // A cluster set back 80 ticks, and on by as much: its blocks follow the sound before.
    {"run_set_back", Join({Blocks(0, 4), Blocks(84 - 80, 4), Blocks(168, 3)}), Blocks(0, 11), {4}},
    {"run_set_on", Join({Blocks(0, 4), Blocks(84 + 80, 4), Blocks(168, 3)}), Blocks(0, 11), {164}},
    // The run's last block rounded a tick off still ends it where the next goes on.
    {"run_set_back_rounded", {0, 21, 43 - 80, 64 - 80, 86, 107}, {0, 21, 42, 63, 86, 107}, {-37}},
    // An overlap the sound after it does not undo is sound heard twice, a gap a pause: both
    // stand, and so does a step of less than half a block (a join's seam).
    {"repeat_stands", Join({Blocks(0, 4), Blocks(4, 6)}), Join({Blocks(0, 4), Blocks(4, 6)})},
    {"pause_stands", Join({Blocks(0, 4), Blocks(200, 6)}), Join({Blocks(0, 4), Blocks(200, 6)})},
    {"seam_stands", Join({Blocks(0, 4), Blocks(80, 4), Blocks(164 + 4, 2)}),
     Join({Blocks(0, 4), Blocks(80, 4), Blocks(168, 2)})},
    // Blocks of changing lengths lap (Vorbis): a short one among long ones steps by their
    // overlap, and back.
    {"lapped_lengths_stand",
     {0, 24, 57, 60, 63, 66, 69, 72, 74, 87, 111},
     {0, 24, 57, 60, 63, 66, 69, 72, 74, 87, 111},
     {},
     {23, 23, 13, 2, 2, 2, 2, 2, 13, 23, 23}},
    // A run whose end is never read (the file ends first) stands.
    {"run_to_the_end", Join({Blocks(0, 4), Blocks(4, 4)}), Join({Blocks(0, 4), Blocks(4, 4)})},
    // The block after the run goes on from neither: not this damage.
    {"run_then_elsewhere", Join({Blocks(0, 4), Blocks(4, 4), Blocks(300, 2)}),
     Join({Blocks(0, 4), Blocks(4, 4), Blocks(300, 2)})},
};

TEST(DisplacedSoundRun, PlacesARunTheSoundAfterItContradicts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TDisplacedSoundRun placer(kRounding);
        std::vector<TDisplacedSoundRun::TBlock> blocks;
        for (std::size_t i = 0; i < c.read.size(); ++i)
            blocks.push_back({c.read[i], c.lengths.empty() ? kLength : c.lengths[i]});
        std::vector<std::int64_t> placed;
        std::vector<std::int64_t> claimed;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            AVPacket packet{};
            packet.pts = packet.dts = blocks[i].start;
            packet.duration = blocks[i].length;
            const std::span<const TDisplacedSoundRun::TBlock> ahead =
                std::span(blocks).subspan(i + 1);
            if (const auto moved = placer.Place(packet, ahead)) claimed.push_back(moved->claimed);
            EXPECT_EQ(packet.pts, packet.dts);
            placed.push_back(packet.pts);
        }
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(claimed, c.claimed);
    }
}

// A block stepping off the sound before it waits for the blocks after it up to the first that
// does not follow its run; a block on the line waits for nothing.
TEST(DisplacedSoundRun, ReadsAheadToTheRunsEnd) {
    TDisplacedSoundRun placer(kRounding);
    AVPacket packet{};
    packet.duration = kLength;
    packet.pts = packet.dts = 0;
    placer.Place(packet, {});
    packet.pts = packet.dts = 21;
    EXPECT_FALSE(placer.StepsOff(packet));
    placer.Place(packet, {});
    packet.pts = packet.dts = 42 - 80;
    EXPECT_TRUE(placer.StepsOff(packet));
    const std::vector<TDisplacedSoundRun::TBlock> run = {{-17, kLength}, {4, kLength}};
    EXPECT_FALSE(placer.RunEnds(packet, run));
    const std::vector<TDisplacedSoundRun::TBlock> ended = {{-17, kLength}, {4, kLength}, {105, 0}};
    EXPECT_TRUE(placer.RunEnds(packet, ended));
}

// A block without a time or length tells nowhere the sound stands: the run stops there, and
// what follows is judged afresh.
TEST(DisplacedSoundRun, AnUntimedBlockEndsTheRun) {
    TDisplacedSoundRun placer(kRounding);
    const std::vector<TDisplacedSoundRun::TBlock> blocks = {
        {0, kLength}, {21, kLength}, {42 - 80, kLength}, {63 - 80, kLength}, {84, kLength}};
    std::vector<std::int64_t> placed;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        AVPacket packet{};
        packet.pts = packet.dts = blocks[i].start;
        packet.duration = i == 3 ? 0 : kLength;
        placer.Place(packet, std::span(blocks).subspan(i + 1));
        placed.push_back(packet.pts);
    }
    EXPECT_EQ(placed, (std::vector<std::int64_t>{0, 21, 42, 63 - 80, 84}));
}

} // namespace displaced_sound_run_test
} // namespace pelvor::test
