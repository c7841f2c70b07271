/*
 * Checks how TCmdLine turns program arguments into a flat list of items and finds switches in it,
 * and how the stopwatch turns counter readings into rounded seconds. A switch and its value become
 * neighbours in that list, whether they came as one argument or two. The stopwatch is driven by a
 * made-up counter of 100000 ticks a second, and once by the real one.
 */
#include "foundation/cmd_line.h"

#include <gtest/gtest.h>

#include "foundation/zel_query_performance_counter.h"

namespace pelvor {
namespace cmd_line_test {

using Items = std::vector<std::string>;

TEST(CmdLineTest, SplitsSwitchesAndValues) {
    struct Case {
        Items arguments;
        Items items;
    } cases[] = {
        {{"ptype=DATA"}, {"ptype", "DATA"}},
        {{"-ptype=DATA"}, {"ptype", "DATA"}},
        {{"-ptype", "DATA"}, {"ptype", "DATA"}},
        {{"ptype", "DATA"}, {"ptype", "DATA"}},
        {{"=DATA"}, {"DATA"}},
        {{"a==b"}, {"a", "b"}},
        {{"  -co  ", "", "   "}, {"co"}},
        {{"title=My Disc = Two"}, {"title", "My Disc = Two"}}, // a quoted value stays whole
        {{"/ptype"}, {"/ptype"}},                              // "/" starts a path here
        {{"/home/u/a=b/f.iso"}, {"/home/u/a=b/f.iso"}},        // and paths are never split
        {{"out=/media/x=y.iso"}, {"out", "/media/x=y.iso"}},
        {{"--long"}, {"-long"}}, // one switch character only
        {{std::string(300, 'v')}, {std::string(300, 'v')}},
    };
    // Later "=" signs stay inside a value, as in "My Disc = Two", but "a==b" keeps none. Blank
    // arguments give no item.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments.front());
        EXPECT_EQ(TCmdLine(c.arguments).Items(), c.items);
    }
}

TEST(CmdLineTest, FindsSwitchesWithoutRegardToCase) {
    const TCmdLine line({"-CO", "ptype=DATA", "-last"});
    EXPECT_TRUE(line.FindSwitch("co"));
    // The index counts items, not arguments: CO is 0, ptype 1, DATA 2 and last 3.
    EXPECT_EQ(line.FindSwitchIndex("PTYPE"), 1);
    EXPECT_EQ(line.FindSwitchIndex("missing"), -1);
    EXPECT_EQ(line.GetSwitchParam("ptype"), "DATA");
    // An empty answer does not tell a switch without a value from an absent one; FindSwitch does.
    EXPECT_EQ(line.GetSwitchParam("last"), "");
    EXPECT_EQ(line.GetSwitchParam("missing"), "");
}

TEST(CmdLineTest, OtherSwitchCharactersParseAgain) {
    TCmdLine line({"/co", "+x"});
    TCmdLine::CharSet chars;
    chars.set('+');
    // The arguments are split again from their first form: "+x" now loses its sign, while "/co"
    // stays whole.
    line.SetSwitchChars(chars);
    EXPECT_EQ(line.Items(), (Items{"/co", "x"}));
}

TEST(CmdLineTest, ProcessArgumentsLeaveOutTheProgram) {
    const Items arguments = ProcessArguments();
    EXPECT_TRUE(arguments.empty() ||
                arguments.front().find("pelvor_foundation_tests") == std::string::npos);
}

TEST(StopwatchTest, SecondsBetweenStartAndStop) {
    std::int64_t now = 0;
    TZelQueryPerformanceCounter watch([&] { return now; }, 100000);
    EXPECT_EQ(watch.GetChronoResult(3), 0);
    now = 1000;
    watch.Start();
    EXPECT_EQ(watch.GetChronoResult(3), 0); // no Stop after the Start
    now += 123456;
    watch.Stop();
    // 123456 ticks are 1.23456 s, which gives 1.235 at three places and 1 at none.
    EXPECT_DOUBLE_EQ(static_cast<double>(watch.GetChronoResult(3)), 1.235);
    EXPECT_DOUBLE_EQ(static_cast<double>(watch.GetChronoResult(0)), 1.0);
    TZelQueryPerformanceCounter real;
    real.Start();
    real.Stop();
    EXPECT_GE(real.GetChronoResult(6), 0);
}

TEST(StopwatchTest, RoundsHalvesAwayFromZero) {
    EXPECT_DOUBLE_EQ(static_cast<double>(RoundHalfAwayFromZero(2.5L, 0)), 3.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(RoundHalfAwayFromZero(-2.5L, 0)), -3.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(RoundHalfAwayFromZero(1.2344L, 3)), 1.234);
    // Negative digits round left of the point: 125 is 12.5 tens, which goes up to 13 tens.
    EXPECT_DOUBLE_EQ(static_cast<double>(RoundHalfAwayFromZero(125.0L, -1)), 130.0);
}

} // namespace cmd_line_test
} // namespace pelvor
