// The audio file player with the memory sink and the queued UI dispatcher: what reaches the
// output against ffmpeg's decoding, the states, stopping, seeking and the event sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>

#include "foundation/pelvor_settings.h"
#include "foundation/ui_dispatcher.h"
#include "media/playback/audio_file_player.h"
#include "platform/audio/memory_audio_sink.h"
#include "tests/common/peer_tools.h"
#include "tests/foundation/settings_environment.h"
#include "tests/media/audio_chain_tone_fit.h"
#include "tests/media_output/output_fixtures.h"

namespace pelvor {
namespace audio_file_player_test {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kFrameBytes = 4; // stereo s16

std::vector<std::int16_t> LeftChannel(const Bytes& pcm) {
    std::vector<std::int16_t> left(pcm.size() / kFrameBytes);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = static_cast<std::int16_t>(pcm[i * 4] | pcm[i * 4 + 1] << 8);
    return left;
}

// How many sample frames later than `reference` the samples of `played` start (negative:
// earlier), when the two agree from there on; a large number when they never do.
std::int64_t SampleShift(const Bytes& played, const Bytes& reference) {
    constexpr std::int64_t kNone = 1 << 30;
    for (std::int64_t shift = -2048; shift <= 2048; ++shift) {
        const std::size_t skip_played = shift < 0 ? static_cast<std::size_t>(-shift) * 4 : 0;
        const std::size_t skip_reference = shift > 0 ? static_cast<std::size_t>(shift) * 4 : 0;
        if (skip_played >= played.size() || skip_reference >= reference.size()) continue;
        const std::size_t length =
            std::min(played.size() - skip_played, reference.size() - skip_reference);
        if (std::equal(played.begin() + skip_played, played.begin() + skip_played + length,
                       reference.begin() + skip_reference))
            return shift;
    }
    return kNone;
}

class AudioFilePlayerTest : public test::SettingsEnvironment {
protected:
    void SetUp() override {
        test::SettingsEnvironment::SetUp();
        SetUiDispatcher(&dispatcher);
        player.OnStateChanged = [this](IEventSoundPlayer& sender) {
            std::lock_guard lock(states_lock);
            const TPlaySignal state = sender.GetState();
            if (states.empty() || states.back() != state) states.push_back(state);
            states_changed.notify_all();
        };
    }
    void TearDown() override {
        player.StopAndWait();
        player.OnStateChanged = nullptr;
        SetUiDispatcher(nullptr);
        test::SettingsEnvironment::TearDown();
    }

    std::vector<TPlaySignal> States() {
        std::lock_guard lock(states_lock);
        return states;
    }
    // Waits until the states seen so far number `count`.
    void WaitForStates(std::size_t count) {
        std::unique_lock lock(states_lock);
        states_changed.wait(lock, [&] { return states.size() >= count; });
    }

    TQueuedUiDispatcher dispatcher;
    std::shared_ptr<platform::TMemoryAudioTape> tape =
        std::make_shared<platform::TMemoryAudioTape>();
    TAudioFile player{platform::MemoryAudioSinkFactory(tape)};
    std::mutex states_lock;
    std::condition_variable states_changed;
    std::vector<TPlaySignal> states;
};

TEST_F(AudioFilePlayerTest, WavArrivesByteForByteThreads) {
    const test::OutputFixtures& files = test::OutputFiles();
    // Held, so that the one second of sound cannot play out before the name is read.
    tape->HoldBlocks(true);
    ASSERT_TRUE(player.Play(files.wav48));
    EXPECT_EQ(player.FileName(), files.wav48.string());
    tape->HoldBlocks(false);
    player.WaitUntilFinished();
    EXPECT_EQ(tape->Bytes(), test::ReadBytes(files.wav48_s16le));
    EXPECT_EQ(States(), (std::vector<TPlaySignal>{PS_PLAYSTART, PS_PLAYING, PS_PLAYSTOP}));
    EXPECT_FALSE(player.Playing());
    EXPECT_EQ(player.FileName(), "");
    EXPECT_NEAR(player.Duration(), 1.0, 0.01);
    const platform::TAudioSinkFormat format = tape->Formats().at(0);
    EXPECT_EQ(format.sample_rate, 48000u);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.bits_per_sample, 16u);
}

TEST_F(AudioFilePlayerTest, MonoMp3ArrivesAs48kHzStereoThreads) {
    const test::OutputFixtures& files = test::OutputFiles();
    ASSERT_TRUE(player.Play(files.mp3_mono));
    player.WaitUntilFinished();
    const Bytes played = tape->Bytes();
    const Bytes reference = test::ReadBytes(files.mp3_mono_s16le);
    const auto frames = static_cast<std::int64_t>(played.size() / kFrameBytes);
    const auto reference_frames = static_cast<std::int64_t>(reference.size() / kFrameBytes);
    EXPECT_LE(std::abs(frames - reference_frames), 4096);
    const test::ToneFit ours = test::FitTone(LeftChannel(played), 48000, 1000, 32768.0, 4096);
    const test::ToneFit theirs = test::FitTone(LeftChannel(reference), 48000, 1000, 32768.0, 4096);
    // ffmpeg spreads mono over two channels 3 dB down; each channel here keeps the file's
    // level.
    EXPECT_NEAR(ours.amplitude, theirs.amplitude * std::sqrt(2.0), 0.002);
    EXPECT_GT(ours.snr_db, 40);
    // Both channels carry the mono signal.
    for (std::size_t i = 0; i + 3 < played.size(); i += kFrameBytes)
        ASSERT_TRUE(played[i] == played[i + 2] && played[i + 1] == played[i + 3]) << i;
}

TEST_F(AudioFilePlayerTest, AFileThatCannotBeOpenedDoesNotPlay) {
    test::ScratchFolder scratch;
    const std::filesystem::path text = scratch.Write("notes.mp3", "not audio at all\n");
    for (const std::filesystem::path& file : {scratch / "missing.wav", text}) {
        SCOPED_TRACE(file.string());
        EXPECT_FALSE(player.Play(file));
        EXPECT_FALSE(player.Playing());
        EXPECT_EQ(player.GetState(), PS_PLAYSTOP);
        EXPECT_EQ(player.FileName(), "");
    }
    EXPECT_TRUE(tape->Formats().empty());
    EXPECT_TRUE(States().empty());
}

TEST_F(AudioFilePlayerTest, ASecondPlayStopsTheFirstBeforeOpeningThreads) {
    const test::OutputFixtures& files = test::OutputFiles();
    tape->HoldBlocks(true);
    ASSERT_TRUE(player.Play(files.chirp));
    tape->WaitForSubmitted(8); // the first file waits for a free block now
    WaitForStates(2);
    std::thread second([&] {
        // This thread is the user interface's while it plays the second file.
        EXPECT_TRUE(player.Play(files.wav48));
    });
    WaitForStates(3); // the stop: now the first file may go on, and will end
    tape->HoldBlocks(false);
    second.join();
    player.WaitUntilFinished();

    EXPECT_EQ(States(), (std::vector<TPlaySignal>{PS_PLAYSTART, PS_PLAYING, PS_PLAYSTOP,
                                                  PS_PLAYSTART, PS_PLAYING, PS_PLAYSTOP}));
    ASSERT_EQ(tape->Formats().size(), 2u);
    const Bytes played = tape->Bytes();
    const Bytes first = test::ReadBytes(files.chirp_s16le);
    const Bytes second_file = test::ReadBytes(files.wav48_s16le);
    ASSERT_GT(played.size(), second_file.size());
    const std::size_t first_part = played.size() - second_file.size();
    EXPECT_LT(first_part, first.size()); // stopped before its end
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + first_part, first.begin()));
    EXPECT_TRUE(std::equal(played.begin() + first_part, played.end(), second_file.begin()));
}

TEST_F(AudioFilePlayerTest, PlayPositionSeeksWhilePlayingThreads) {
    const test::OutputFixtures& files = test::OutputFiles();
    player.SetPlayPosition(1.5); // stopped: nothing happens
    tape->HoldBlocks(true);
    ASSERT_TRUE(player.Play(files.chirp));
    tape->WaitForSubmitted(8);
    player.SetPlayPosition(2.0);
    tape->HoldBlocks(false);
    player.WaitUntilFinished();

    const Bytes played = tape->Bytes();
    const Bytes whole = test::ReadBytes(files.chirp_s16le);
    const Bytes from_two = test::ReadBytes(files.chirp_from_two_s16le);
    // The file's first samples, up to the end of the packet playing when the seek came ...
    const std::size_t before = static_cast<std::size_t>(
        std::mismatch(played.begin(), played.end(), whole.begin(), whole.end()).first -
        played.begin());
    ASSERT_GE(before, 8 * 16384u);
    ASSERT_LT(before, played.size());
    // ... then what ffmpeg gives after -ss 2, starting within one packet of it.
    const Bytes rest(played.begin() + static_cast<std::ptrdiff_t>(before), played.end());
    const std::int64_t shift = SampleShift(rest, from_two);
    EXPECT_LE(std::abs(shift), 1024);
}

TEST_F(AudioFilePlayerTest, AMovieGivesItsAudioOnlyThreads) {
    const test::OutputFixtures& files = test::OutputFiles();
    ASSERT_TRUE(player.Play(files.movie));
    player.WaitUntilFinished();
    EXPECT_EQ(tape->Bytes(), test::ReadBytes(files.movie_s16le));
}

TEST_F(AudioFilePlayerTest, SettingsPlayTheirEventSoundsThroughTheFactoryThreads) {
    RegisterAudioFileEventSoundPlayer();
    EXPECT_NE(dynamic_cast<TAudioFile*>(CreateEventSoundPlayer().get()), nullptr);
    SetEventSoundPlayerFactory(
        [this] { return std::make_unique<TAudioFile>(platform::MemoryAudioSinkFactory(tape)); });
    {
        TPelvorSettings settings;
        settings.PlaySoundEvents = true;
        settings.SetOnOperationComplete_EventFile(test::OutputFiles().wav48.string());
        int finished = 0;
        settings.OnSoundEventFinished = [&](IEventSoundPlayer&) { ++finished; };
        settings.Play_OnOperationComplete_Event(); // returns once the sound has played
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(settings.SoundPlayer().Playing());
    }
    SetEventSoundPlayerFactory(nullptr);
    EXPECT_EQ(tape->Bytes(), test::ReadBytes(test::OutputFiles().wav48_s16le));
}

} // namespace audio_file_player_test
} // namespace pelvor
