/*
 * Tests filter stages from naming to processing: how a chain numbers its stages, writes and reads
 * their configuration text, finds them, and runs a block through them. A stage is addressed by a
 * friendly name made of its class stem and its number among stages of that class, so order in the
 * chain decides which stage a configuration line reaches. A changed parameter marks the stage
 * dirty until a step succeeds in taking it up. The pool tests cover creating stages from class
 * names.
 */
#include "foundation/filters/filter_chain.h"

#include <gtest/gtest.h>

#include "filter_test_stages.h"
#include "foundation/filters/filter_pool.h"

namespace pelvor::test {
namespace filter_chain_test {

// The stem is the class name in lower case without its leading T and one _filter ending. Both T's
// of TTdelay_filter go, but Tvolume_filter_filter loses only the last ending, and Tfilter keeps
// its word because there is no underscore before it.
TEST(FilterChainTest, FriendlyNameStemsFollowTheClassName) {
    const struct {
        const char* class_name;
        const char* stem;
    } cases[] = {
        {"Taudioformat_filter", "audioformat"},
        {"Tresample_filter", "resample"},
        {"TFastMix_filter", "fastmix"},
        {"Tcompressor_filter", "compressor"},
        {"TTdelay_filter", "delay"},
        {"Tfilter", "filter"},
        {"Tvolume_filter_filter", "volume_filter"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterNameStem(c.class_name), c.stem) << c.class_name;
}

class FilterChainFixture : public ::testing::Test {
protected:
    FilterChainFixture()
        : first(chain.AddStage<Tgain_filter>()), delay(chain.AddStage<Tdelay_filter>()),
          second(chain.AddStage<Tgain_filter>()) {}

    // The chain must stay declared before the references: members are initialised in declaration
    // order, and the references bind to stages that the chain creates and owns. The order of the
    // AddStage calls gives first, delay and second the indexes 0, 1 and 2.
    TTestChain chain;
    Tgain_filter& first;
    Tdelay_filter& delay;
    Tgain_filter& second;
};

TEST_F(FilterChainFixture, StagesOfOneClassAreNumberedInChainOrder) {
    EXPECT_EQ(first.friendly_name(), "filter.gain#0");
    EXPECT_EQ(delay.friendly_name(), "filter.delay#0");
    EXPECT_EQ(second.friendly_name(), "filter.gain#1");
    EXPECT_EQ(second.index(), 2);

    // An exchange, not a move: the delay stage stays in the middle.
    first.set_index(2);
    EXPECT_EQ(first.index(), 2);
    EXPECT_EQ(second.index(), 0);
    EXPECT_EQ(delay.index(), 1);
    EXPECT_EQ(first.friendly_name(), "filter.gain#1");
    EXPECT_EQ(second.friendly_name(), "filter.gain#0");

    EXPECT_THROW(first.set_index(3), std::out_of_range);
    EXPECT_THROW(first.set_index(-1), std::out_of_range);
    // A refused index leaves the order untouched.
    EXPECT_EQ(first.index(), 2);

    Tgain_filter loose;
    EXPECT_EQ(loose.index(), -1);
    EXPECT_EQ(loose.friendly_name(), "filter.gain#0");
    loose.set_index(1); // nothing without owner
    EXPECT_EQ(loose.index(), -1);
}

TEST_F(FilterChainFixture, ConfigurationTextLeavesAutoConfiguredStagesOut) {
    first.Fgain = 3;
    first.Fmode = "it's";
    delay.set_auto_config(true);
    // The leading () is the chain's own part. Quotes inside a text value are doubled, and a mode
    // at its default writes no entry but keeps its separator, which is why the last stage ends in
    // a comma and a space.
    EXPECT_EQ(chain.GetConfig(), "();\r\nfilter.gain#0(gain=3, mode='it''s');\r\n"
                                 "filter.gain#1(gain=0, )");
    first.set_auto_config(true);
    second.set_auto_config(true);
    EXPECT_EQ(chain.GetConfig(), "()");
}

TEST_F(FilterChainFixture, SetConfigChangesOnlyTheStagesItNames) {
    // Separators between stages are optional, and a name that no stage has is skipped without
    // ending the walk. A name without a bracketed list sets nothing, and names are compared with
    // case.
    const struct {
        const char* text;
        int first, delay_ms, second;
    } cases[] = {
        {"();\r\nfilter.gain#1(gain=5)", 0, 0, 5},
        {"filter.delay#0(delay_ms=40, gain=2)", 0, 40, 0},
        {"filter.delay#0(delay_ms=40)filter.gain#0(gain=7)", 7, 40, 0},
        // The first stage whose friendly name begins with the name.
        {"filter.gain(gain=9)", 9, 0, 0},
        {"filter.compressor#0(max_gaindB=20); filter.gain#1(gain=4)", 0, 0, 4},
        {"filter.gain#1 gain=5", 0, 0, 0},
        {"Filter.gain#1(gain=5)", 0, 0, 0},
        {"", 0, 0, 0},
        // A list that cannot be read ends the walk; what was read before stays.
        {"filter.gain#0(gain=1); filter.delay#0(delay_ms=x!); filter.gain#1(gain=2)", 1, 0, 0},
        // A stage without parameters is passed over.
        {"filter.meter#0(a=1); filter.gain#1(gain=2)", 0, 0, 2},
    };
    chain.AddStage<Tmeter_filter>();
    for (const auto& c : cases) {
        // The cases share one chain, and a stage the text does not name keeps its value, so the
        // three fields are zeroed before each case.
        first.Fgain = delay.Fdelay_ms = second.Fgain = 0;
        chain.SetConfig(c.text);
        EXPECT_EQ(first.Fgain, c.first) << c.text;
        EXPECT_EQ(delay.Fdelay_ms, c.delay_ms) << c.text;
        EXPECT_EQ(second.Fgain, c.second) << c.text;
    }
}

TEST_F(FilterChainFixture, ParametersMarkTheStageDirtyOnlyWhenTheyChange) {
    EXPECT_FALSE(first.dirty());
    // The list is read successfully, hence true, but gain was already 0, so the stage stays clean.
    EXPECT_TRUE(first.set_config("filter.gain#0(gain=0)"));
    EXPECT_FALSE(first.dirty());
    chain.SetConfig("filter.gain#0(gain=2)");
    EXPECT_TRUE(first.dirty());
    EXPECT_TRUE(first.enabled_dirty());
    first.SetEnabled(false);
    // enabled_dirty needs both conditions, so switching the stage off is enough to turn it false.
    EXPECT_FALSE(first.enabled_dirty());
    EXPECT_FALSE(second.dirty());
}

TEST_F(FilterChainFixture, ApplyConfigurationTakesOnlyStageLines) {
    EXPECT_TRUE(chain.apply_configuration({"filter.delay#0(delay_ms=20)", "bitrate=128"}));
    EXPECT_EQ(delay.Fdelay_ms, 20);

    // True means that at least one line was taken as a stage line, not that a stage changed. The
    // bare word filter does not qualify.
    EXPECT_FALSE(chain.apply_configuration({"bitrate=128", "filter"}));
    // Kept as a stage line, but friendly names compare with case.
    EXPECT_TRUE(chain.apply_configuration({"Filter.delay#0(delay_ms=30)"}));
    EXPECT_EQ(delay.Fdelay_ms, 20);
}

TEST_F(FilterChainFixture, ReadConfigurationLinesApplyToAnotherChain) {
    first.Fgain = 4;
    delay.Fdelay_ms = 12;
    second.Fmode = "fast";
    std::vector<std::string> lines{"bitrate=128"};
    chain.read_configuration(lines);
    // The lines are appended: the one already there plus one for each of the three stages.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "filter.delay#0(gain=0, , delay_ms=12);");

    TTestChain copy;
    auto& a = copy.AddStage<Tgain_filter>();
    auto& b = copy.AddStage<Tdelay_filter>();
    auto& c = copy.AddStage<Tgain_filter>();
    // The copy has the same classes in the same order, so the friendly names agree and each line
    // finds its counterpart. The bitrate line is passed over.
    EXPECT_TRUE(copy.apply_configuration(lines));
    EXPECT_EQ(a.Fgain, 4);
    EXPECT_EQ(b.Fdelay_ms, 12);
    EXPECT_EQ(c.Fmode, "fast");
}

TEST_F(FilterChainFixture, FindByClassAndByName) {
    Tgain_filter* found = nullptr;
    // The number counts stages of exactly this class. Tdelay_filter derives from Tgain_filter but
    // is not counted, otherwise 1 would give the delay stage and 2 would exist. A failed search
    // sets the pointer to null.
    EXPECT_TRUE(chain.find(found, 1));
    EXPECT_EQ(found, &second);
    EXPECT_FALSE(chain.find(found, 2));
    EXPECT_EQ(found, nullptr);

    Tfilter_base* named = nullptr;
    // The chain ignores case in class names, while the pool below requires an exact match.
    EXPECT_TRUE(chain.find("tDELAY_filter", named, 0));
    EXPECT_EQ(named, &delay);
    EXPECT_FALSE(chain.find("Tnothing_filter", named, 0));

    EXPECT_EQ(chain.getfilter(1), &delay);
    EXPECT_THROW(chain.getfilter(3), std::out_of_range);
    EXPECT_THROW(chain.Insert(std::make_unique<Tgain_filter>(), 5), std::out_of_range);
    EXPECT_THROW(chain.Add(nullptr), std::invalid_argument);
    chain.Insert(std::make_unique<Tgain_filter>(), 0);
    // Names follow the current order: the new gain stage in front takes #0 and pushes first to #1.
    EXPECT_EQ(first.friendly_name(), "filter.gain#1");
    EXPECT_EQ(chain.pool(), nullptr);
}

TEST(FilterPoolTest, RegistersEachClassOnceAndCreatesByExactName) {
    Tfilter_pool pool;
    EXPECT_EQ(pool.register_filter<Tgain_filter>(), 0);
    EXPECT_EQ(pool.register_filter<Tdelay_filter>(), 1);
    // Registering a class again returns its existing position.
    EXPECT_EQ(pool.register_filter<Tgain_filter>(), 0);

    const TFilterClass* found = nullptr;
    EXPECT_TRUE(pool.find_filter("Tdelay_filter", found));
    EXPECT_EQ(found->name, "Tdelay_filter");
    EXPECT_FALSE(pool.find_filter("tdelay_filter", found));

    const std::unique_ptr<Tfilter_base> made = pool.create_filter("Tdelay_filter");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<Tdelay_filter*>(made.get()), nullptr);
    EXPECT_TRUE(made->Enabled());
    EXPECT_EQ(pool.create_filter("Tunknown_filter"), nullptr);
}

TEST(FilterStageTest, AnswersAreCountedWhileEnabled) {
    TTestChain chain;
    auto& stage = chain.AddStage<Tgain_filter>();
    stage.Fgain = 1;
    chain.SetConfig("filter.gain#0(gain=10)");
    ASSERT_TRUE(stage.dirty());

    // The steps build on each other, since the dirty flag and the counts carry over. Only the
    // second step adds the gain, 0 + 10 = 10, because Step changes the block only when the push
    // answers prOk.
    const struct {
        const char* what;
        bool enabled;
        Efilter_result take, push;
        int counted; // -1: nothing counted
        int block_after;
        bool dirty_after;
    } steps[] = {
        {"skip keeps the dirty flag", true, prSkip, prOk, prSkip, 0, true},
        {"ok clears it and runs the step", true, prOk, prOk, prOk, 10, false},
        {"a failing step", true, prOk, prFail, prFail, 0, false},
        {"an error at set-up", true, prError, prOk, prError, 0, false},
        {"disabled counts nothing", false, prOk, prOk, -1, 0, false},
    };
    std::array<std::uint32_t, kFilterResultCount> expected{};
    for (const auto& s : steps) {
        stage.SetEnabled(s.enabled);
        stage.take_answer = s.take;
        stage.push_answer = s.push;
        EXPECT_EQ(chain.process(0), s.block_after) << s.what;
        // The check keeps -1 from being used as an array index.
        if (s.counted >= 0) ++expected[std::size_t(s.counted)];
        EXPECT_EQ(stage.stats().counts, expected) << s.what;
        EXPECT_EQ(stage.dirty(), s.dirty_after) << s.what;
    }
    // Only the second and third steps got as far as the push; a skip or an error at set-up ends a
    // step before it, and a disabled stage does not run.
    EXPECT_EQ(stage.pushes, 2);
    chain.Reset();
    EXPECT_EQ(stage.stats().counts, (std::array<std::uint32_t, kFilterResultCount>{}));
    EXPECT_EQ(stage.stats().ticks, 0);
}

TEST(FilterStageTest, AFailingStageEndsTheWalk) {
    TTestChain chain;
    auto& a = chain.AddStage<Tgain_filter>();
    auto& b = chain.AddStage<Tgain_filter>();
    auto& c = chain.AddStage<Tgain_filter>();
    // Gains of 1, 10 and 100 let the sum show which stages ran: 111 is all three, 1 only the
    // first, 101 all but the second.
    a.Fgain = 1;
    b.Fgain = 10;
    c.Fgain = 100;
    EXPECT_EQ(chain.process(0), 111);
    b.push_answer = prFail;
    EXPECT_EQ(chain.process(0), 1);
    // Still 1 from the first run, as the walk broke off at b before reaching c.
    EXPECT_EQ(c.stats().counts[prOk], 1u);
    b.push_answer = prOk;
    b.SetEnabled(false);
    // A disabled stage, unlike a failing one, lets the block through to the next.
    EXPECT_EQ(chain.process(0), 101);
}

} // namespace filter_chain_test
} // namespace pelvor::test
