#include "media/monotonizer.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "media/rational.h"

namespace pelvor {
namespace monotonizer_test {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
constexpr double kNoTime = static_cast<double>(kNoTimestamp);

TEST(MonotonicStreamBound, UnknownTimestampsAdvanceByTheLastDuration) {
    TMonotonicStreamBound bound;
    bound.update_timestamp(0.5, 10.0);
    bound.update_timestamp(0.5, kUnknown);
    EXPECT_FALSE(bound.ts_defined);
    EXPECT_DOUBLE_EQ(bound.timestamp_cur, 10.5);
    EXPECT_DOUBLE_EQ(bound.timestamp_next, 11.0);
    EXPECT_DOUBLE_EQ(bound.timestamp_max, 11.0);
    bound.update_timestamp(0, kUnknown); // no duration: the shortest step
    EXPECT_DOUBLE_EQ(bound.timestamp_next, 11.0001);
    bound.update_timestamp(kUnknown, 12.0);
    EXPECT_DOUBLE_EQ(bound.timestamp_next, 12.0001);
    EXPECT_DOUBLE_EQ(bound.timestamp_min, 10.0);
}

TEST(MonotonicStreamBound, Windows) {
    TMonotonicStreamBound bound;
    EXPECT_EQ(bound.compare_timestamp(25, 3, 1000), 0); // nothing known yet
    bound.update_timestamp(1, 10);
    bound.update_timestamp(1, 20);
    struct Case {
        double timestamp;
        int expected;
    };
    // Around the current timestamp 20: [17, 45].
    for (const Case c :
         {Case{16.9, -1}, Case{17, 0}, Case{45, 0}, Case{45.1, 1}, Case{kUnknown, 0}})
        EXPECT_EQ(bound.compare_timestamp(25, 3, c.timestamp), c.expected) << c.timestamp;
    // A packet lasting longer than the forward threshold: the next one may start at its end.
    TMonotonicStreamBound long_packets;
    long_packets.update_timestamp(100, 0);
    EXPECT_EQ(long_packets.compare_timestamp(25, 3, 100), 0);
    EXPECT_EQ(long_packets.compare_timestamp(25, 3, 103.1), 1);
    bound.complete = true; // the final range [10, 21]
    for (const Case c : {Case{9.9, -1}, Case{10, 0}, Case{21, 0}, Case{21.1, 1}})
        EXPECT_EQ(bound.compare_timestamp(25, 3, c.timestamp), c.expected) << c.timestamp;

    EXPECT_EQ(bound.compare_position(5), 0); // no positions yet
    bound.update_position(100, 0);           // position 0 does not count
    EXPECT_FALSE(bound.pos_initialized);
    bound.update_position(100, 1000);
    bound.update_position(100, 500);
    EXPECT_EQ(bound.pos_min, 500);
    EXPECT_EQ(bound.pos_max, 1100);
    EXPECT_EQ(bound.compare_position(499), -1);
    EXPECT_EQ(bound.compare_position(1100), 0);
    EXPECT_EQ(bound.compare_position(1101), 1);
}

// A final range stays as it is under packets within it; one that a packet passes fell short
// and ends later. Packets that told no time (stamped alike, or without time and duration)
// measure no length.
TEST(MonotonicStreamBound, FinalRangesGrowOnlyPastTheirEndAndCollapsedOnesMeasureNothing) {
    TMonotonicStreamBound bound;
    bound.continuous = true;
    bound.update_timestamp(1, 10);
    bound.update_timestamp(1, 20);
    EXPECT_TRUE(bound.measured_time());
    bound.complete = true;
    bound.update_timestamp(1, 12);
    EXPECT_EQ(bound.timestamp_min, 10);
    EXPECT_EQ(bound.timestamp_max, 21);
    bound.update_timestamp(1, 30);
    EXPECT_EQ(bound.timestamp_min, 10);
    EXPECT_EQ(bound.timestamp_max, 31);

    TMonotonicStreamBound alike;
    alike.continuous = true;
    for (int i = 0; i < 100; ++i)
        alike.update_timestamp(0.02, 0);
    EXPECT_FALSE(alike.measured_time());
    TMonotonicStreamBound untimed;
    untimed.continuous = true;
    for (int i = 0; i < 100; ++i)
        untimed.update_timestamp(0, 0);
    EXPECT_FALSE(untimed.measured_time());
}

class MonotonizerTest : public ::testing::Test {
protected:
    void SetUp() override { monotonizer.avinit(kNoTimestamp, 60'000'000, 123456, true); }

    // Feeds stream 0 (continuous) and answers the index of the section each packet went to.
    std::vector<int> Feed(const std::vector<double>& timestamps, double duration = 0.5) {
        std::vector<int> sections;
        for (const double t : timestamps)
            sections.push_back(monotonizer.update_ts(0, true, t, duration, 0, 100)->Index());
        return sections;
    }

    static std::vector<double> Range(double from, double to, double step = 0.5) {
        std::vector<double> values;
        for (double t = from; t <= to + 1e-9; t += step)
            values.push_back(t);
        return values;
    }

    TMonotonizer monotonizer;
};

TEST_F(MonotonizerTest, AJumpForwardOpensASectionAfterTheFirst) {
    Feed(Range(0, 10));
    EXPECT_EQ(monotonizer.Count(), 1u);
    EXPECT_EQ(Feed({100.0}), std::vector<int>{1});
    const TMonotonicSection& second = *monotonizer.Items(1);
    EXPECT_DOUBLE_EQ(second.ts_offset(), 10.5);
    EXPECT_DOUBLE_EQ(second.getzerobased_ts(0), 10.5);
    Feed({100.5});
    EXPECT_DOUBLE_EQ(second.getzerobased_ts(0), 11.0);
    EXPECT_EQ(second.name(), "Section #2");
    EXPECT_TRUE(monotonizer.Items(0)->GetBoundRec(0)->complete);
    EXPECT_FALSE(monotonizer.have_regressing_section());
    EXPECT_DOUBLE_EQ(monotonizer.total_ts_gaps(), 89.5);
}

// A time base of one tick in 68 years (a crafted AVI): each packet starts where the one
// before ends, and the stream stays one section rather than thousands, each placed by a walk
// over all those before it.
TEST_F(MonotonizerTest, PacketsLongerThanAJumpFollowingEachOtherStayInOneSection) {
    constexpr double kTick = 2147483647;
    std::vector<double> times;
    for (int i = 0; i < 1000; ++i)
        times.push_back(i * kTick);
    EXPECT_EQ(Feed(times, kTick), std::vector<int>(times.size(), 0));
    EXPECT_DOUBLE_EQ(monotonizer.First()->getzerobased_ts(0), 999 * kTick);
}

TEST_F(MonotonizerTest, AJumpBackTriesThePreviousSectionThenTheNextThenANewOne) {
    // 0..10 in section 0, 100 opens section 1; 5 goes back to 0; 101 returns to 1; 50 fits
    // neither neighbour and opens section 2.
    std::vector<double> timestamps = Range(0, 10);
    timestamps.insert(timestamps.end(), {100, 100.5, 5, 101, 50});
    std::vector<int> expected(21, 0);
    expected.insert(expected.end(), {1, 1, 0, 1, 2});
    EXPECT_EQ(Feed(timestamps), expected);

    // A file starting at 100 that goes back to 0: after a seek into the first section, a
    // packet behind it lands in the next section.
    TMonotonizer restarted;
    restarted.avinit(0, 0, 1, true);
    for (const double t : {100.0, 100.5, 101.0, 0.0, 0.5, 1.0})
        restarted.update_ts(0, true, t, 0.5, 0, 10);
    ASSERT_EQ(restarted.Count(), 2u);
    EXPECT_TRUE(restarted.have_regressing_section());
    EXPECT_DOUBLE_EQ(restarted.Find_Section(0.5, false), 100.5);
    EXPECT_EQ(restarted.update_ts(0, true, 0.7, 0.5, 0, 10), restarted.Items(1));
}

// A joined recording's first picture carries its predecessor's last time: where the reader
// found the clock jumped back, that time opens the next section, which plays after the first.
TEST_F(MonotonizerTest, AStepBackTheClockTookLeavesTheSectionEvenAtTheLastTime) {
    Feed(Range(0, 10));
    monotonizer.Setclock_jumped_back(0, true);
    EXPECT_EQ(Feed({10.0}), std::vector<int>{1});
    monotonizer.Setclock_jumped_back(0, false);
    EXPECT_EQ(Feed({10.5}), std::vector<int>{1});
    EXPECT_DOUBLE_EQ(monotonizer.Items(1)->getzerobased_ts(0), 11.0);
}

TEST_F(MonotonizerTest, WithoutDiscontinuityOneSectionTakesEverything) {
    monotonizer.avinit(0, 0, 123456, false);
    EXPECT_EQ(Feed({0, 100, 5, -50}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(monotonizer.Items(0)->ts_min(), -50);
}

// The earliest time read ahead is the first section's zero before the stream that has it
// places a packet: sound read ahead of an earlier picture keeps its distance from it. Packets
// before it (cut away by an edit list) start nothing. A time further from them than a jump
// belongs to no start, and later sections keep their own.
TEST(MonotonizerFirstTime, TheFirstSectionStartsAtTheEarliestTimeReadAhead) {
    const struct {
        double read_ahead;
        double zero;
    } cases[] = {{0.5, 0.5}, {kUnknown, 0.535}, {0.535 - 4, 0.535}, {0.6, 0.6}, {0.535 + 4, 0.535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read_ahead);
        TMonotonizer monotonizer;
        monotonizer.avinit(500000, 10000000, 1000, true);
        monotonizer.Settimeline_zero(c.read_ahead);
        const TMonotonicSection* section = monotonizer.update_ts(1, true, 0.535, 0.032, 0, 10);
        EXPECT_DOUBLE_EQ(section->ts_min(), c.zero);
        EXPECT_DOUBLE_EQ(section->getzerobased_ts(1), 0.535 - c.zero);
    }
    TMonotonizer restarted;
    restarted.avinit(0, 0, 1000, true);
    restarted.Settimeline_zero(99.5);
    for (const double t : {100.0, 100.5, 0.0, 0.5})
        restarted.update_ts(0, true, t, 0.5, 0, 10);
    ASSERT_EQ(restarted.Count(), 2u);
    EXPECT_DOUBLE_EQ(restarted.Items(0)->ts_min(), 99.5);
    EXPECT_DOUBLE_EQ(restarted.Items(1)->ts_min(), 0);
}

TEST_F(MonotonizerTest, StreamsThatAreNotContinuousNeverSplit) {
    Feed(Range(0, 10));
    EXPECT_EQ(monotonizer.update_ts(1, false, 500, 1, 0, 10)->Index(), 0);
    EXPECT_EQ(monotonizer.update_ts(-1, true, 500, 1, 0, 10), nullptr);
    EXPECT_EQ(monotonizer.Count(), 1u);
}

TEST_F(MonotonizerTest, DurationsAndSeeking) {
    Feed(Range(0, 9.5));     // 0..10
    Feed(Range(200, 204.5)); // 200..205
    ASSERT_EQ(monotonizer.Count(), 2u);
    EXPECT_FALSE(monotonizer.Completed());
    EXPECT_DOUBLE_EQ(monotonizer.total_ts_duration(), 15);
    // Until the end is reached the declared duration counts, less the gaps: 60 - 190.
    EXPECT_DOUBLE_EQ(monotonizer.ts_duration(), 15);
    monotonizer.Setts_duration(40);
    EXPECT_DOUBLE_EQ(monotonizer.quick_duration(), 40);
    EXPECT_DOUBLE_EQ(monotonizer.Find_Section(30, false), 220); // not final yet: goes on

    monotonizer.mark_complete();
    EXPECT_TRUE(monotonizer.Completed());
    EXPECT_DOUBLE_EQ(monotonizer.quick_duration(), 15);
    EXPECT_DOUBLE_EQ(monotonizer.Find_Section(12, false), 202);
    EXPECT_EQ(monotonizer.getcurrent_section(), monotonizer.Items(1));
    EXPECT_DOUBLE_EQ(monotonizer.Items(1)->getzerobased_ts(0), 12);
    EXPECT_DOUBLE_EQ(monotonizer.Find_Section(3, false), 3);
    EXPECT_DOUBLE_EQ(monotonizer.Items(1)->Getts_cur(0), 200); // later sections at their start
    EXPECT_EQ(monotonizer.Find_Section(15.5, false), kNoTime);
}

TEST_F(MonotonizerTest, PositionsLocateSections) {
    for (int i = 0; i < 10; ++i)
        monotonizer.update_ts(0, true, i, 1, 1000 + 100 * i, 100);
    for (int i = 0; i < 10; ++i)
        monotonizer.update_ts(0, true, 500 + i, 1, 5000 + 100 * i, 100);
    EXPECT_EQ(monotonizer.find_position(1500), monotonizer.Items(0));
    EXPECT_EQ(monotonizer.find_position(5999), monotonizer.Items(1));
    EXPECT_EQ(monotonizer.find_position(3000), nullptr);
    EXPECT_EQ(monotonizer.find_position(0), nullptr);
    const TMonotonicSection& first = *monotonizer.Items(0);
    EXPECT_EQ(first.pos_min(), 1000);
    EXPECT_EQ(first.pos_max(), 2000);
    EXPECT_EQ(first.pos_cur(), 1900); // the last packet started 9 of 10 seconds in
    EXPECT_EQ(TMonotonicSection().pos_cur(), 0);

    // After a seek the end of the file does not make the ranges final.
    monotonizer.Setseeked(true);
    monotonizer.mark_complete();
    EXPECT_FALSE(monotonizer.Completed());
}

} // namespace monotonizer_test
} // namespace pelvor
