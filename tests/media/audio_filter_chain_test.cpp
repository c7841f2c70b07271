/*
 * Checks how a chain hands a block of audio from stage to stage, using stages that leave the
 * sample values alone. An enabled stage moves the samples to its own output, which is the input of
 * the next stage, and process returns the block where the new samples ended up. If a stage is
 * disabled, fails or refuses the format, the samples stay where they were, and the counts per
 * result show which stages ran. Other tests cover the release of buffers, the pool that creates
 * stages by name, and switching a stage while blocks are processed.
 */
#include "media/audio/audio_filter_base.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

#include "media/audio/sample_formats.h"

namespace pelvor::test {
namespace audio_filter_chain_test {

// The base's default stage: moves the block's samples to its output.
class Tpass_filter : public Taudio_filter_base {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        // The name given here is the one create_filter takes in the pool test. The static is built
        // at the first call and shared by the instances.
        static const PropertyTable table("Tpass_filter", {}, &Taudio_filter_base::Table());
        return table;
    }
};

// Answers prFail after taking the block.
class Tstop_filter : public Tpass_filter {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        static const PropertyTable table("Tstop_filter", {}, &Tpass_filter::Table());
        return table;
    }

protected:
    // The block is not touched, so its samples are still in the input after the failure.
    Efilter_result push_samples(TAudioSampleBase&) override { return prFail; }
};

TAudioSampleBase Block(int count, double timestamp, int channels = 2) {
    TAudioSampleBase block;
    block.sample_format = kSampleFmtFltp;
    block.channel_count = channels;
    block.sample_rate = 48000;
    block.timestamp = timestamp;
    // Each sample holds its own index, so a value tells whether the samples kept their place:
    // sample 99 must be 99.
    for (float* plane : block.append_float_room(count))
        for (int i = 0; i < count; ++i)
            plane[i] = float(i);
    return block;
}

class AudioFilterChainTest : public ::testing::Test {
protected:
    AudioFilterChainTest() {
        chain.Add(std::make_unique<Tpass_filter>());
        chain.Add(std::make_unique<Tpass_filter>());
        // The chain owns the stages and these pointers are borrowed. They stay usable after
        // Insert, though the stages then have other indices.
        first = static_cast<Tpass_filter*>(chain.getfilter(0));
        second = static_cast<Tpass_filter*>(chain.getfilter(1));
    }
    Taudio_filter_Chain chain;
    Tpass_filter* first = nullptr;
    Tpass_filter* second = nullptr;
};

TEST_F(AudioFilterChainTest, BlocksMoveThroughTheStagesOutputs) {
    EXPECT_EQ(second->friendly_name(), "filter.pass#1");
    TAudioSampleBase input = Block(100, 2.0);
    TAudioSampleBase& result = chain.process(input);
    EXPECT_EQ(&result, second->audio_out());
    EXPECT_EQ(result.sample_count(), 100);
    EXPECT_EQ(result.timestamp, 2.0);
    EXPECT_EQ(result.float_planes()[1][99], 99.0f);
    // Each stage consumed its input.
    EXPECT_EQ(input.sample_count(), 0);
    EXPECT_DOUBLE_EQ(input.timestamp, 2.0 + 100 / 48000.0);
    EXPECT_EQ(first->audio_out()->sample_count(), 0);

    // The caller takes some; the rest stays and the next block is appended.
    result.delete_samples(60, true);
    TAudioSampleBase next = Block(10, 2.0 + 100 / 48000.0);
    // 60 of the 100 samples were taken, so 40 + 10 = 50 are held. The timestamp is that of the
    // first sample still there.
    EXPECT_EQ(chain.process(next).sample_count(), 50);
    EXPECT_DOUBLE_EQ(result.timestamp, 2.0 + 60 / 48000.0);
    EXPECT_EQ(first->stats().counts[prOk], 2u);
}

TEST_F(AudioFilterChainTest, DisabledAndFailingStages) {
    TAudioSampleBase input = Block(8, NAN);
    first->SetEnabled(false);
    second->SetEnabled(false);
    // With both stages off the caller gets its own block back, and a stage that is off counts no
    // result.
    EXPECT_EQ(&chain.process(input), &input);
    EXPECT_EQ(input.sample_count(), 8);
    EXPECT_EQ(first->stats().counts, (std::array<std::uint32_t, kFilterResultCount>{}));

    chain.Insert(std::make_unique<Tstop_filter>(), 0);
    first->SetEnabled(true);
    second->SetEnabled(true);
    // The failing stage now comes first and the chain stops there, so the stages behind it do not
    // see the block.
    EXPECT_EQ(&chain.process(input), &input);
    EXPECT_EQ(input.sample_count(), 8);
    EXPECT_EQ(first->stats().counts[prOk], 0u);
    EXPECT_EQ(chain.getfilter(0)->stats().counts[prFail], 1u);
}

TEST_F(AudioFilterChainTest, HeldOutputOfAnotherFormatIsKept) {
    TAudioSampleBase stereo = Block(8, 0.0);
    chain.process(stereo);
    TAudioSampleBase mono = Block(4, 1.0, 1);
    // first has passed its stereo samples on and is empty, so it accepts mono. second still holds
    // 8 stereo samples and answers prError, so the mono samples stay in the output of first, and
    // that is the block returned.
    TAudioSampleBase& result = chain.process(mono);
    EXPECT_EQ(&result, first->audio_out());
    EXPECT_EQ(result.channel_count, 1);
    EXPECT_EQ(second->stats().counts[prError], 1u);
    EXPECT_EQ(second->audio_out()->sample_count(), 8);
    EXPECT_EQ(second->audio_out()->channel_count, 2);
}

TEST_F(AudioFilterChainTest, UnInitFreesTheBuffers) {
    TAudioSampleBase input = Block(8, 0.0);
    chain.process(input);
    chain.UnInit();
    EXPECT_EQ(second->audio_out()->sample_count(), 0);
    EXPECT_EQ(second->audio_out()->buffers(), nullptr);
}

TEST(AudioFilterPoolTest, TheAudioChainUsesTheAudioPool) {
    Taudio_filter_Chain chain;
    EXPECT_EQ(chain.pool(), &AudioFilterPool());
    AudioFilterPool().register_filter<Tpass_filter>();
    // The stage is a temporary that lives until the end of this statement, so its type is checked
    // within it.
    EXPECT_NE(dynamic_cast<Tpass_filter*>(AudioFilterPool().create_filter("Tpass_filter").get()),
              nullptr);
}

TEST_F(AudioFilterChainTest, ThreadsProcessWhileAStageIsToggled) {
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        for (bool on = false; !done; on = !on)
            first->SetEnabled(on);
    });
    for (int i = 0; i < 500; ++i) {
        TAudioSampleBase input = Block(16, i * 16 / 48000.0);
        TAudioSampleBase& result = chain.process(input);
        // second stays enabled, so the samples end in its output whether first took part or not.
        // An ASSERT would return on failure and destroy a std::thread that is still joinable,
        // which terminates the program.
        EXPECT_EQ(&result, second->audio_out());
        result.delete_samples(-1, true);
    }
    // The toggler loops until it sees this, so a join placed before it would never return.
    done = true;
    toggler.join();
}

} // namespace audio_filter_chain_test
} // namespace pelvor::test
