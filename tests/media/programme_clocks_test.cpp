// Each programme of a multiplex on its own clock: a jump one programme's streams meet is taken
// out of them by the amount its first stream jumped, each from the packet it meets it at, and
// the other programmes, and a file of one programme, are left as read.
#include <gtest/gtest.h>

#include <vector>

#include "media/input/programme_clocks.h"

namespace pelvor::test {
namespace programme_clocks_test {

struct Jump {
    int stream;
    double leap;
};

TEST(ProgrammeClocks, AJumpIsTakenOutOfItsProgrammesStreamsAlone) {
    constexpr double kTolerance = 1;
    const std::vector<std::vector<int>> two = {{0, 1}, {2, 3}};
    const struct {
        const char* name;
        std::vector<std::vector<int>> programmes;
        std::vector<Jump> jumps;
        std::vector<double> offsets; // of streams 0-3 afterwards
    } cases[] = {
        {"nothing jumps", two, {}, {0, 0, 0, 0}},
        {"one programme's sound, then its pictures a frame on",
         two,
         {{3, 60}, {2, 60.02}},
         {0, 0, -60, -60}},
        {"the pictures first", two, {{2, 60.02}, {3, 60}}, {0, 0, -60.02, -60.02}},
        {"a later jump of another size", two, {{3, 60}, {2, 60}, {3, -20}}, {0, 0, -60, -40}},
        {"one stream jumping twice by as much", two, {{3, 60}, {3, 60}}, {0, 0, 0, -120}},
        {"a file of one programme", {{0, 1, 2, 3}}, {{3, 60}}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TProgrammeClocks clocks;
        clocks.Open(c.programmes);
        for (const Jump& jump : c.jumps)
            clocks.Jumped(jump.stream, jump.leap, kTolerance);
        for (int stream = 0; stream < 4; ++stream)
            EXPECT_DOUBLE_EQ(clocks.Offset(stream), c.offsets[std::size_t(stream)])
                << c.name << ", stream " << stream;
    }
}

} // namespace programme_clocks_test
} // namespace pelvor::test
