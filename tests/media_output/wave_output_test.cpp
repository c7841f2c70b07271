// The wave output's ring of blocks over the memory sink: queuing, the writer's wait for a free
// block, the last partial block, closing, flushing, the positions and the formats it opens.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "media/playback/mci_out.h"
#include "platform/audio/memory_audio_sink.h"

namespace pelvor {
namespace wave_output_test {

using platform::MemoryAudioSinkFactory;
using platform::TMemoryAudioTape;

// Drives a TMCI_Out through an in-memory sink and compares what reaches the tape with what was
// written. Bytes given to rawwrite gather in a ring of equal blocks; a full block goes to the sink
// at once, a partial one when SendLast is called. After HoldBlocks(true) the sink keeps its blocks
// until ReleaseBlocks hands them back, so a test can stop playback at a known block. Held blocks
// must be released before rawclose is called on the same thread, because closing waits for them.
constexpr std::uint32_t kPlayerFlags = 4983;
constexpr std::size_t kBlockBytes = 16384; // 4096 stereo s16 frames

class WaveOutputTest : public ::testing::Test {
protected:
    // 4096 is the frames in a block and 8 the number of blocks: 4096 frames of 2 channels and 2
    // bytes give kBlockBytes, so the ring holds 131072 bytes.
    bool OpenStereo() { return output.open(48000, 2, 16, 4096, 8, kPlayerFlags, false); }

    static std::vector<std::uint8_t> Counting(std::size_t length, std::uint8_t first = 0) {
        std::vector<std::uint8_t> bytes(length);
        // The value wraps from 255 to 0, so a block of 16384 bytes holds 64 full runs.
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    }

    // The tape comes before the output because the output's initialiser passes it to the sink
    // factory, and members are initialised in declaration order.
    std::shared_ptr<TMemoryAudioTape> tape = std::make_shared<TMemoryAudioTape>();
    TMCI_Out output{MemoryAudioSinkFactory(tape)};
};

TEST_F(WaveOutputTest, WriterWaitsOnlyWhenEveryBlockIsQueuedThreads) {
    tape->HoldBlocks(true);
    ASSERT_TRUE(OpenStereo());
    const std::vector<std::uint8_t> ring = Counting(kBlockBytes * 8);
    output.rawwrite(ring.data(), ring.size()); // eight blocks: no wait
    EXPECT_EQ(tape->HeldBlocks(), 8u);

    std::atomic<bool> written{false};
    // The ninth block is asked for on a second thread: the wait would otherwise stop the thread
    // that has to release a block.
    std::thread writer([&] {
        const std::uint8_t one = 0xAB;
        output.rawwrite(&one, 1);
        written = true;
    });
    // No block is free, so the byte cannot have been taken yet.
    EXPECT_FALSE(written);
    // One returned block is enough to end the wait. The join must precede SendLast, so that the
    // byte is in its block when that block is queued.
    EXPECT_EQ(tape->ReleaseBlocks(1), 1u);
    writer.join();
    EXPECT_TRUE(written);
    output.SendLast();
    // Seven blocks of the first write and the one-byte block are still held, eight in all.
    tape->ReleaseBlocks(8);
    output.rawclose();

    std::vector<std::uint8_t> expected = ring;
    expected.push_back(0xAB);
    EXPECT_EQ(tape->Bytes(), expected);
}

TEST_F(WaveOutputTest, SendLastQueuesThePartialBlockOnce) {
    ASSERT_TRUE(OpenStereo());
    output.SendLast(); // nothing pending: nothing queued
    const std::vector<std::uint8_t> bytes = Counting(100);
    output.rawwrite(bytes.data(), bytes.size());
    EXPECT_TRUE(tape->SubmittedBlockSizes().empty());
    output.SendLast();
    output.SendLast();
    // The block goes out with its 100 bytes, not filled up to 16384, and the second SendLast finds
    // nothing pending.
    EXPECT_EQ(tape->SubmittedBlockSizes(), std::vector<std::size_t>{100});
    output.rawclose();
    EXPECT_EQ(tape->Bytes(), bytes);
}

TEST_F(WaveOutputTest, ClosedOutputIgnoresEverything) {
    const std::uint8_t byte = 1;
    output.rawwrite(&byte, 1);
    output.SendLast();
    output.writeAC3(&byte, 1);
    output.flush();
    output.rawclose();
    EXPECT_FALSE(output.StillPlaying());
    // -1 tells a closed output from an open one that has played nothing, which answers 0.
    EXPECT_EQ(output.AvPlaybackPosition(), -1);
    EXPECT_EQ(output.PlaybackOffsetInSamples(), 0);

    ASSERT_TRUE(OpenStereo());
    output.rawclose();
    output.rawclose();
    output.rawwrite(&byte, 1);
    output.SendLast();
    EXPECT_TRUE(tape->SubmittedBlockSizes().empty());
}

TEST_F(WaveOutputTest, RawcloseWaitsForTheQueueThreads) {
    tape->HoldBlocks(true);
    ASSERT_TRUE(OpenStereo());
    const std::vector<std::uint8_t> bytes = Counting(kBlockBytes * 3);
    output.rawwrite(bytes.data(), bytes.size());
    std::atomic<bool> closed{false};
    // The flag is set after rawclose returns, so while it is false the close is still waiting.
    std::thread closer([&] {
        output.rawclose();
        closed = true;
    });
    EXPECT_EQ(tape->ReleaseBlocks(2), 2u);
    EXPECT_FALSE(closed); // one block is still with the sink
    tape->ReleaseBlocks(1);
    closer.join();
    EXPECT_EQ(tape->Bytes(), bytes);
}

TEST_F(WaveOutputTest, PositionsFollowThePlayedBlocksAndFlushDropsTheQueue) {
    tape->HoldBlocks(true);
    ASSERT_TRUE(OpenStereo());
    const std::vector<std::uint8_t> bytes = Counting(kBlockBytes * 3);
    output.rawwrite(bytes.data(), bytes.size());
    EXPECT_EQ(output.AvPlaybackPosition(), 0);
    // The offset counts frames queued but not yet played, 12288 here, while the position counts
    // played time.
    EXPECT_EQ(output.PlaybackOffsetInSamples(), 3 * 4096);

    tape->ReleaseBlocks(1);
    // Integer division gives 85333 microseconds. The product 4096000000 is too large for a 32-bit
    // int, hence the LL.
    EXPECT_EQ(output.AvPlaybackPosition(), 4096LL * 1'000'000 / 48000);
    EXPECT_EQ(output.PlaybackOffsetInSamples(), 2 * 4096);
    EXPECT_TRUE(output.StillPlaying());

    output.flush();
    EXPECT_FALSE(output.StillPlaying());
    // The output is still open after a flush, so the position restarts at 0 instead of answering
    // -1.
    EXPECT_EQ(output.AvPlaybackPosition(), 0);
    EXPECT_EQ(output.PlaybackOffsetInSamples(), 0);
    // The ring is whole again: eight more blocks queue without a wait.
    const std::vector<std::uint8_t> ring = Counting(kBlockBytes * 8);
    // If flush had kept the two queued blocks, this write would wait forever, as only this thread
    // releases blocks.
    output.rawwrite(ring.data(), ring.size());
    EXPECT_EQ(tape->HeldBlocks(), 8u);
    tape->ReleaseBlocks(8);
    output.rawclose();
}

TEST_F(WaveOutputTest, OpensThePlainOrTheExtensibleFormat) {
    struct Case {
        std::uint32_t channels;
        std::uint32_t bits;
        bool is_float;
        std::uint32_t flags;
        std::uint32_t mask;
    };
    // The mask is built from the flags and not from the channel count: in the last case six
    // channels get the single bit 0x1, because only flag 0x2 names a speaker.
    const Case cases[] = {
        {2, 16, false, kPlayerFlags, 0},     // stereo integer: plain format
        {1, 8, false, kPlayerFlags, 0},      // mono integer: plain format
        {6, 16, false, kPlayerFlags, 0x63F}, // 5.1 and the player's flags
        {2, 32, true, kPlayerFlags, 0x63F},  // float: extensible, whatever the count
        {4, 24, false, 0x2 | 0x4 | 0x20 | 0x40, 0x33},
        {6, 16, false, 0x8000 | 0x2, 0x1}, // flags without a speaker are ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, flags " << c.flags);
        // The output is opened again without a rawclose between the cases; the newest format on
        // the tape is the one to check.
        ASSERT_TRUE(output.open(44100, c.channels, c.bits, 1024, 4, c.flags, c.is_float));
        const platform::TAudioSinkFormat format = tape->Formats().back();
        EXPECT_EQ(format.sample_rate, 44100u);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.bits_per_sample, c.bits);
        EXPECT_EQ(format.is_float, c.is_float);
        EXPECT_EQ(format.speaker_mask, c.mask);
        EXPECT_FALSE(format.non_audio);
        EXPECT_EQ(output.channel_count(), c.channels);
        EXPECT_EQ(output.sample_rate(), 44100u);
    }
}

TEST_F(WaveOutputTest, FailedOpenLeavesTheOutputClosed) {
    // A factory that answers an empty pointer stands for a device that cannot be opened.
    TMCI_Out refused([](const platform::TAudioSinkFormat&, platform::IAudioSink::BlockDone) {
        return std::unique_ptr<platform::IAudioSink>();
    });
    EXPECT_FALSE(refused.open(48000, 2, 16, 4096, 8, kPlayerFlags, false));
    EXPECT_FALSE(refused.openAC3ToSpdif());
    const std::uint8_t byte = 1;
    refused.rawwrite(&byte, 1);
    EXPECT_EQ(refused.AvPlaybackPosition(), -1);

    EXPECT_FALSE(output.open(48000, 0, 16, 4096, 8, kPlayerFlags, false));
    EXPECT_FALSE(output.open(48000, 2, 16, 0, 8, kPlayerFlags, false));
    EXPECT_FALSE(output.open(48000, 2, 16, 4096, 0, kPlayerFlags, false));
    EXPECT_FALSE(output.open(0, 2, 16, 4096, 8, kPlayerFlags, false));
    // The zero channels, block length, block count and sample rate are refused before a sink is
    // asked for, so the tape has seen no format.
    EXPECT_TRUE(tape->Formats().empty());
    // Closed after a failure, open again after success.
    ASSERT_TRUE(OpenStereo());
    output.rawwrite(&byte, 1);
    output.SendLast();
    output.rawclose();
    EXPECT_EQ(tape->Bytes(), std::vector<std::uint8_t>{1});
}

} // namespace wave_output_test
} // namespace pelvor
