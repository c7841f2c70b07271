// The rate of a stream's fastest run of pictures, from their presentation times: times
// rounded by the container or jittering by a few milliseconds read as their rate, a slower
// or faster stretch elsewhere does not hide it, and too few times measure nothing.
#include <gtest/gtest.h>

#include <cmath>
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

} // namespace picture_spacing_test
} // namespace pelvor::test
