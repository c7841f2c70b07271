// A run of pictures whose times went back (a Matroska cluster whose own time was damaged)
// follows the pictures before it, each picture at the time the whole stream gives it: the B
// pictures read after the run's first that show before it, timed or left untimed by a time
// before the file's start, widen the run; a healthy stream with B pictures moves nothing.
// A run set back by fewer pictures than a decoder holds is moved by the times it shares with
// the pictures before it; a stream that reorders more deeply from a join on shares none. A
// run set on by whole pictures, longer than the pictures read ahead, is placed back where the
// pictures after it land on its times; a pause or lost pictures stand.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "media/input/backward_run.h"
#include "media/input/shallow_backward_run.h"

namespace pelvor::test {
namespace backward_run_test {

constexpr std::int64_t kNone = AV_NOPTS_VALUE;
constexpr std::int64_t kTicks = 10; // a picture's length

// `count` pictures with two B pictures between references, in decoding order: 0, 3, 1, 2, 6,
// 4, 5, ... pictures on.
std::vector<std::int64_t> WholeStream(std::size_t count = 45) {
    std::vector<std::int64_t> shown{0};
    for (std::int64_t group = 1; shown.size() < count; ++group)
        for (const std::int64_t picture : {3 * group, 3 * group - 2, 3 * group - 1})
            shown.push_back(picture * kTicks);
    return shown;
}

// The run starts at the reference picture read 28th (picture 30 of the stream).
constexpr std::size_t kRunStart = 28;

// The stream with the run's times from the `start`-th picture read `back` ticks earlier; a
// time before zero is lost.
std::vector<std::int64_t> Damaged(std::int64_t back, std::size_t start = kRunStart) {
    std::vector<std::int64_t> shown = WholeStream();
    for (std::size_t i = start; i < shown.size(); ++i)
        shown[i] = shown[i] - back < 0 ? kNone : shown[i] - back;
    return shown;
}

struct Placed {
    std::vector<std::int64_t> shown;
    int runs_started = 0;
};

// Places each picture in decoding order, moving those read before it as the placer says;
// `held`: how many of them it may still move, at the most.
Placed Place(const std::vector<std::int64_t>& read, std::size_t held) {
    TBackwardRunPlacer placer(kTicks);
    Placed placed;
    for (std::size_t i = 0; i < read.size(); ++i) {
        AVPacket packet{};
        packet.pts = read[i];
        const auto placement = placer.Place(packet, std::min(i, held));
        placed.runs_started += placement.started.has_value();
        if (placement.widened)
            for (std::int64_t& before : placed.shown)
                if (before != kNone && before >= placement.widened->from)
                    before += placement.widened->ticks;
        placed.shown.push_back(packet.pts);
    }
    return placed;
}

TEST(BackwardRunPlacer, ARunGoneBackIsPlacedWithEveryPictureAtItsTime) {
    const struct {
        const char* name;
        std::int64_t back;
        std::size_t start = kRunStart;
    } cases[] = {
        // The cluster's time set to zero: its two first B pictures lie before the file's start.
        {"to_zero", 300},
        {"one_b_before_zero", 290},
        // Back by more pictures than a decoder holds, its B pictures timed below its first.
        {"timed_b_pictures", 200},
        // Onto the time of the earliest of the 17 latest pictures before it (pictures 2 to
        // 18 of the 19 read before picture 21): no two pictures show at once.
        {"onto_a_time_taken", 190, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed placed =
            Place(Damaged(c.back, c.start), std::numeric_limits<std::size_t>::max());
        EXPECT_EQ(placed.shown, WholeStream());
        EXPECT_EQ(placed.runs_started, 1);
    }
}

TEST(BackwardRunPlacer, HealthyPicturesStayWhereTheyAre) {
    const Placed placed = Place(WholeStream(), std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(placed.shown, WholeStream());
    EXPECT_EQ(placed.runs_started, 0);
}

// Pictures already handed on cannot move: the run is placed by its first picture, and those
// without a time stay without.
TEST(BackwardRunPlacer, ARunWhosePicturesWereHandedOnDoesNotWiden) {
    const Placed placed = Place(Damaged(300), 0);
    std::vector<std::int64_t> expected = WholeStream();
    // The run's first picture follows the latest before it (picture 28); its times as read.
    for (std::size_t i = kRunStart; i < expected.size(); ++i)
        expected[i] = expected[i] - 20;
    expected[kRunStart + 1] = expected[kRunStart + 2] = kNone;
    EXPECT_EQ(placed.shown, expected);
}

// The stream with the times of the pictures read from `start` up to `end` moved by `moved`
// ticks (a cluster whose time was set back or on).
std::vector<std::int64_t> MovedCluster(std::int64_t moved, std::size_t start, std::size_t end,
                                       std::size_t count = 45) {
    std::vector<std::int64_t> shown = WholeStream(count);
    for (std::size_t i = start; i < end; ++i)
        shown[i] += moved;
    return shown;
}

// A cluster of 20 pictures, more than a decoder holds back, whose time leapt an hour on: the
// pictures after it lie behind all of them, but they come back to the pictures before the
// leap, which makes them no run gone back. Where the leap belongs is another judge's
// question; this one moves nothing.
TEST(BackwardRunPlacer, PicturesComingBackFromALeapAheadAreNoRun) {
    constexpr std::int64_t kAnHour = 3600 * 25 * kTicks;
    const std::vector<std::int64_t> read = MovedCluster(kAnHour, 10, 30);
    const Placed placed = Place(read, std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(placed.shown, read);
    EXPECT_EQ(placed.runs_started, 0);
}

// A clip without B pictures, then the stream's pictures from its 17th read on: the
// reordering deepens where they join.
std::vector<std::int64_t> JoinedStream() {
    const std::vector<std::int64_t> whole = WholeStream();
    std::vector<std::int64_t> joined;
    for (std::int64_t picture = 0; picture < 16; ++picture)
        joined.push_back(picture * kTicks);
    joined.insert(joined.end(), whole.begin() + 16, whole.end());
    return joined;
}

// Places each picture in decoding order as it is handed on, the times read after it ahead.
Placed PlaceShallow(const std::vector<std::int64_t>& read) {
    TShallowBackwardRunPlacer placer(kTicks, 0);
    Placed placed;
    for (std::size_t i = 0; i < read.size(); ++i) {
        AVPacket packet{};
        packet.pts = read[i];
        const std::vector<std::int64_t> ahead(read.begin() + std::ptrdiff_t(i) + 1, read.end());
        placed.runs_started += placer.Place(packet, ahead).has_value();
        placed.shown.push_back(packet.pts);
    }
    return placed;
}

TEST(ShallowBackwardRunPlacer, AClusterMovedByFewerPicturesThanADecoderHoldsIsPlacedBack) {
    const struct {
        const char* name;
        std::int64_t moved;
        std::size_t start;
    } cases[] = {
        // The cluster starts on a reference picture (the 28th read, picture 30) or on a B
        // picture read after one (the 29th, picture 28); it holds twelve pictures.
        {"one_picture_back", -10, kRunStart},
        {"two_pictures_back", -20, kRunStart},
        {"three_pictures_back", -30, kRunStart},
        {"five_pictures_back", -50, kRunStart},
        {"fifteen_pictures_back", -150, kRunStart},
        {"one_picture_back_from_a_b_picture", -10, kRunStart + 1},
        {"two_pictures_back_from_a_b_picture", -20, kRunStart + 1},
        // Set on into the pictures after it, which show within the pictures read ahead.
        {"one_picture_on", 10, kRunStart},
        {"two_pictures_on_from_a_b_picture", 20, kRunStart + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed placed = PlaceShallow(MovedCluster(c.moved, c.start, c.start + 12));
        EXPECT_EQ(placed.shown, WholeStream());
        EXPECT_EQ(placed.runs_started, 1);
    }
}

TEST(ShallowBackwardRunPlacer, TimesNoTwoPicturesShareStayWhereTheyAre) {
    const struct {
        const char* name;
        std::vector<std::int64_t> read;
    } cases[] = {
        {"b_pictures", WholeStream()},
        {"deeper_reordering_from_a_join", JoinedStream()},
        // A cluster set on by less than a picture shares no time with the pictures after it.
        {"cluster_set_on_half_a_picture", MovedCluster(5, kRunStart, kRunStart + 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed placed = PlaceShallow(c.read);
        EXPECT_EQ(placed.shown, c.read);
        EXPECT_EQ(placed.runs_started, 0);
    }
}

// Places each picture as the reader does: where a run set on starts, the pictures read after
// it are walked up to its end and the run's pictures placed back, then the picture is placed.
Placed PlaceSetOn(std::vector<std::int64_t> read) {
    TShallowBackwardRunPlacer placer(kTicks, 0);
    Placed placed;
    for (std::size_t i = 0; i < read.size(); ++i) {
        AVPacket packet{};
        packet.pts = read[i];
        std::vector<std::int64_t> ahead(read.begin() + std::ptrdiff_t(i) + 1, read.end());
        if (auto walk = placer.SetOnWalk(packet, ahead)) {
            for (std::size_t k = 0; k < ahead.size() && !walk->Ended(); ++k)
                walk->Take(ahead[k]);
            placer.Walked(*walk);
            if (const auto run = walk->RunPictures()) {
                ++placed.runs_started;
                for (std::size_t k = i; k < i + *run; ++k)
                    read[k] -= walk->shift();
                packet.pts = read[i];
                ahead.assign(read.begin() + std::ptrdiff_t(i) + 1, read.end());
            }
        }
        placer.Place(packet, ahead);
        placed.shown.push_back(packet.pts);
    }
    return placed;
}

// 40 groups of a reference and two B pictures after the first picture.
constexpr std::size_t kLongStream = 121;

TEST(ShallowBackwardRunPlacer, AClusterSetOnPastThePicturesReadAheadIsPlacedBack) {
    const struct {
        const char* name;
        std::int64_t moved;
        std::size_t start;
        std::size_t end;
    } cases[] = {
        // 39 pictures, from a reference picture (the 28th read), set on by one to three; the
        // next cluster starts on a reference picture shown after the B pictures read after it,
        // so the run ends before the reference, not before the first time shared.
        {"one_picture_on", 10, kRunStart, kRunStart + 39},
        {"two_pictures_on", 20, kRunStart, kRunStart + 39},
        {"three_pictures_on", 30, kRunStart, kRunStart + 39},
        // The run's last reference picture shows after B pictures of the next cluster, or
        // after the first of them (a cluster cut between B pictures).
        {"ending_on_a_reference", 20, kRunStart, kRunStart + 40},
        {"ending_between_b_pictures", 20, kRunStart, kRunStart + 38},
        // Sixteen pictures on: as far as a decoder holds back.
        {"sixteen_pictures_on", 160, kRunStart, kRunStart + 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed placed = PlaceSetOn(MovedCluster(c.moved, c.start, c.end, kLongStream));
        EXPECT_EQ(placed.shown, WholeStream(kLongStream));
        EXPECT_EQ(placed.runs_started, 1);
    }
}

TEST(ShallowBackwardRunPlacer, AStepOnNoLaterPictureUndoesByWholePicturesStands) {
    std::vector<std::int64_t> lost = WholeStream(kLongStream);
    lost.erase(lost.begin() + kRunStart, lost.begin() + kRunStart + 3);
    const struct {
        const char* name;
        std::vector<std::int64_t> read;
    } cases[] = {
        {"b_pictures", WholeStream(kLongStream)},
        // Every picture from the 28th on two pictures later: a pause.
        {"pause", MovedCluster(20, kRunStart, kLongStream, kLongStream)},
        {"pictures_lost", lost},
        // Set on by less than a picture: no time shared, nothing moves.
        {"half_a_picture_on", MovedCluster(5, kRunStart, kRunStart + 39, kLongStream)},
        // Set on by one and a half pictures: its pictures fall between those after it.
        {"off_the_pictures_line", MovedCluster(15, kRunStart, kRunStart + 39, kLongStream)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed placed = PlaceSetOn(c.read);
        EXPECT_EQ(placed.shown, c.read);
        EXPECT_EQ(placed.runs_started, 0);
    }
}

} // namespace backward_run_test
} // namespace pelvor::test
