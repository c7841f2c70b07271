// The rate of a stream's fastest run of pictures, from their presentation times: times
// rounded by the container or jittering by a few milliseconds read as their rate, a slower
// or faster stretch elsewhere does not hide it, pictures sparse on a steady timeline read as
// its rate, and too few times measure nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "media/encoding/picture_spacing.h"

namespace pelvor::test {
namespace picture_spacing_test {

// `count` pictures at `rate` from `start`, each time rounded to `tick` seconds (0: exact) and
// moved by the jitter pattern (seconds, repeated).
std::vector<double> Pictures(double start, double rate, int count, double tick = 0,
                             std::vector<double> jitter = {0}) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        double t = start + i / rate + jitter[std::size_t(i) % jitter.size()];
        if (tick > 0) t = std::round(t / tick) * tick;
        times.push_back(t);
    }
    return times;
}

std::vector<double> Joined(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The ticks of a `rate` timeline over `count` ticks that hold a picture: `kept` of every
// `period` (a capture that sends pictures only when the screen changes), rounded to `tick`
// seconds (0: exact).
std::vector<double> Sparse(double rate, int count, int kept, int period, double tick = 0) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        if (i % period < kept)
            times.push_back(tick > 0 ? std::round(i / rate / tick) * tick : i / rate);
    return times;
}

// Pictures at uneven steps of 2 to 31 ticks of a 25 fps timeline, rounded to `tick` seconds
// (0: exact), as a picture kept now and then from a steady stream comes.
std::vector<double> PickedFrom25(double tick = 0) {
    const int steps[] = {2, 17, 5, 31, 3, 9, 14, 3, 25, 11, 7, 20};
    std::vector<double> times;
    int at = 0;
    for (int i = 0; i < 60; ++i) {
        times.push_back(tick > 0 ? std::round(at * 0.04 / tick) * tick : at * 0.04);
        at += steps[i % std::size(steps)];
    }
    return times;
}

std::string Text(::AVRational q) {
    return std::to_string(q.num) + "/" + std::to_string(q.den);
}

TEST(PictureSpacingTest, TheFastestRunGivesTheRate) {
    const double ms = 0.001;
    const std::vector<double> jitter{-0.004, 0, 0.004, -0.002, 0.002};
    const struct {
        const char* name;
        std::vector<double> times;
        const char* rate;
    } cases[] = {
        {"25 exact", Pictures(0, 25, 50), "25/1"},
        {"30 in milliseconds", Pictures(0, 30, 90, ms), "30/1"},
        // Times in milliseconds cannot tell 29.97 from 30: FFmpeg's guess gives the fraction.
        {"29.97", Pictures(0, 30000.0 / 1001, 90), "30000/1001"},
        {"23.976 from 1.5 s", Pictures(1.5, 24000.0 / 1001, 90), "24000/1001"},
        {"30 jittering by 4 ms", Pictures(0, 30, 150, 0, jitter), "30/1"},
        {"24 turning to 30", Joined(Pictures(0, 24, 120, ms), Pictures(5, 30, 150, ms)), "30/1"},
        {"30 turning to 24", Joined(Pictures(0, 30, 150, ms), Pictures(5, 24, 120, ms)), "30/1"},
        {"2 s of 30 and 24", Joined(Pictures(0, 30, 30, ms), Pictures(1, 24, 24, ms)), "30/1"},
        {"no standard rate", Pictures(0, 17.3, 60), "173/10"},
        {"25 with a 2 s pause", Joined(Pictures(0, 25, 50), Pictures(4, 25, 50)), "25/1"},
        // Pictures picked at uneven steps from a 25 fps stream: runs average about two a
        // second and would merge the pictures a 25th apart; the 25th's ticks hold each.
        {"picked unevenly from 25", PickedFrom25(), "25/1"},
        {"picked unevenly from 25, in milliseconds", PickedFrom25(ms), "25/1"},
        {"a slide show at 0.5", Pictures(0, 0.5, 20), "1/2"},
        // Half a second on a 25th's ticks: steps of 0.52 s and 0.48 s in turn.
        {"two a second on a 25th's ticks", Pictures(0, 2, 22, 0.04), "2/1"},
        // Pictures on a timeline's ticks, most ticks empty: the timeline's rate shows each at
        // its time; runs spanning the gaps would average 2.5 pictures a second.
        {"15 with pictures dropped", Sparse(15, 444, 2, 13), "15/1"},
        {"15 with pictures dropped, in milliseconds", Sparse(15, 444, 2, 13, ms), "15/1"},
        // A slide show's quick pictures between stills of 3, 40 and 8 s: runs spanning a still
        // would average 1.2 pictures a second and merge the quick ones.
        {"quick pictures between long stills",
         Joined(Joined(Pictures(0, 2, 5, 0.04), Pictures(5, 2, 4, 0.04)),
                Joined(Pictures(46.5, 2, 4, 0.04), Pictures(56, 2, 5, 0.04))),
         "2/1"},
        {"24 turning to 25", Joined(Pictures(0, 24, 96), Pictures(4, 25, 100)), "25/1"},
        // Two pictures a moment apart (a splice) make no timeline of a thousand pictures a
        // second: the extra picture only quickens the run it falls in.
        {"25 spliced", Joined(Pictures(0, 25, 50), {1.001}), "300/11"},
        {"reordered and repeated", Joined(Pictures(0, 50, 40), Pictures(0, 50, 40)), "50/1"},
        // A time base of nothing gives times of no number: they have no order and count for
        // nothing.
        {"times of no number among them",
         Joined(Pictures(0, 25, 50), {NAN, INFINITY, -INFINITY, NAN}), "25/1"},
        {"only times of no number", std::vector<double>(20, NAN), "0/1"},
        {"too few", Pictures(0, 25, 7), "0/1"},
        {"none", {}, "0/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> reordered = c.times;
        // B-frames: times come out of order.
        for (std::size_t i = 1; i + 1 < reordered.size(); i += 3)
            std::swap(reordered[i], reordered[i + 1]);
        EXPECT_EQ(Text(FastestPictureRate(reordered)), c.rate);
    }
}

// Pictures on a stream's ticks at steps that share no coarser grid (5, 6, 7, ... ticks, as a
// capture written at a tick a picture): the stream's tick, where its stated rate is a
// picture a tick, or a standard rate's tick, shows each at its time; times off the ticks, or a
// tick no video runs at (Matroska's millisecond), leave the rate to the runs of pictures.
TEST(PictureSpacingTest, AStreamTickIsTheGridOfPicturesAtIrregularTicks) {
    constexpr double kTick = 0.066667;
    const auto irregular = [](double tick, double off_tick) {
        const int steps[] = {5, 6, 7, 6, 5, 8, 6, 7, 11, 5};
        std::vector<double> times;
        std::int64_t at = 0;
        for (int i = 0; i < 68; ++i) {
            times.push_back(double(at) * tick + (i == 30 ? off_tick : 0));
            at += steps[i % std::size(steps)];
        }
        return times;
    };
    const struct {
        const char* name;
        std::vector<double> times;
        double tick;
        double stated; // the tick the stream states, 0: none
        bool at_tick_rate;
    } cases[] = {
        {"whole ticks", irregular(kTick, 0), kTick, kTick, true},
        // A 15th is a standard rate's tick: the pictures sit on it without its being stated.
        {"whole ticks, no tick stated", irregular(kTick, 0), kTick, 0, true},
        {"one time off its tick", irregular(kTick, 0.01), kTick, kTick, false},
        {"ticks of a millisecond", irregular(0.001, 0), 0.001, 0.001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ::AVRational rate = FastestPictureRate(c.times, c.stated);
        EXPECT_EQ(std::abs(av_q2d(rate) * c.tick - 1) < 0.01, c.at_tick_rate) << Text(rate);
    }
    // A stream of steady pictures keeps its coarser grid: 12.5 pictures a second on a tick of
    // a 25th.
    EXPECT_EQ(Text(FastestPictureRate(Pictures(0, 12.5, 40), 0.04)), "25/2");
}

TEST(PictureSpacingTest, TheTickIsAStatedRateOfAPictureATick) {
    const struct {
        ::AVRational time_base, frame_rate;
        double tick;
    } cases[] = {
        {{66667, 1000000}, {1000000, 66667}, 0.066667},
        {{1, 25}, {25, 1}, 0.04},
        {{2, 50}, {25, 1}, 0.04},
        {{1, 1000}, {25, 1}, 0},
        {{1, 25}, {0, 1}, 0},
        {{0, 1}, {25, 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PictureTick(c.time_base, c.frame_rate), c.tick)
            << Text(c.time_base) << " " << Text(c.frame_rate);
}

} // namespace picture_spacing_test
} // namespace pelvor::test
