// The sinks behind the wave output that play for real: the device-free sink on a fake clock,
// and ALSA through a configuration of alsa-lib's own file and null plugins (no sound card).
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

#include "media/playback/mci_out.h"
#include "platform/audio/alsa_audio_sink.h"
#include "platform/audio/memory_audio_sink.h"
#include "platform/audio/paced_audio_sink.h"
#include "tests/common/scratch_folder.h"
#include "tests/media_output/output_fixtures.h"

namespace pelvor {
namespace audio_sinks_test {

using namespace std::chrono_literals;

// Time moves only when the sink waits, and then straight to the deadline.
class FakeClock : public platform::IAudioClock {
public:
    std::chrono::nanoseconds Now() override {
        std::lock_guard lock(lock_);
        return now_;
    }
    bool WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&,
                   std::chrono::nanoseconds deadline,
                   const std::function<bool()>& interrupted) override {
        if (interrupted()) return false;
        std::lock_guard lock(lock_);
        now_ = std::max(now_, deadline);
        return true;
    }

private:
    std::mutex lock_;
    std::chrono::nanoseconds now_{5s}; // any start
};

TEST(PacedAudioSinkTest, OneSecondOfAudioTakesOneSecondAndCloseDrainsThreads) {
    auto clock = std::make_shared<FakeClock>();
    const auto start = clock->Now();
    TMCI_Out output(
        [clock](const platform::TAudioSinkFormat& format, platform::IAudioSink::BlockDone done) {
            return std::make_unique<platform::TPacedAudioSink>(format, std::move(done), clock);
        });
    ASSERT_TRUE(output.open(48000, 2, 16, 4096, 8, 4983, false));
    // 48000 frames: eleven whole blocks and a partial one, written in uneven pieces.
    const std::vector<std::uint8_t> second(48000 * 4, 0x11);
    for (std::size_t at = 0; at < second.size(); at += 10007)
        output.rawwrite(second.data() + at, std::min<std::size_t>(10007, second.size() - at));
    output.SendLast();
    output.rawclose();
    EXPECT_EQ(clock->Now() - start, 1s);
}

TEST(AlsaAudioSinkTest, FileDeviceReceivesWhatTheMemorySinkDoes) {
    test::ScratchFolder scratch;
    const std::filesystem::path captured = scratch / "captured.raw";
    scratch.Write("pelvor-test.conf", "pcm.pelvor_capture {\n"
                                      "  type file\n"
                                      "  slave.pcm null\n"
                                      "  file \"" +
                                          captured.string() +
                                          "\"\n"
                                          "  format raw\n"
                                          "}\n");
    // alsa-lib's own configuration first (it defines the plugins), then ours.
    ASSERT_EQ(setenv("ALSA_CONFIG_PATH",
                     ("/usr/share/alsa/alsa.conf:" + scratch.file("pelvor-test.conf")).c_str(), 1),
              0);
    ASSERT_EQ(setenv("PELVOR_AUDIO_DEVICE", "pelvor_capture", 1), 0);

    const std::vector<std::uint8_t> pcm = test::ReadBytes(test::OutputFiles().wav48_s16le);
    auto play = [&](TMCI_Out& output) {
        ASSERT_TRUE(output.open(48000, 2, 16, 4096, 8, 4983, false));
        output.rawwrite(pcm.data(), pcm.size());
        output.SendLast();
        output.rawclose();
    };
    TMCI_Out alsa;
    play(alsa);
    auto tape = std::make_shared<platform::TMemoryAudioTape>();
    TMCI_Out memory(platform::MemoryAudioSinkFactory(tape));
    play(memory);
    unsetenv("PELVOR_AUDIO_DEVICE");
    unsetenv("ALSA_CONFIG_PATH");

    EXPECT_EQ(tape->Bytes(), pcm);
    EXPECT_EQ(test::ReadBytes(captured), tape->Bytes());
}

TEST(AlsaAudioSinkTest, ChannelsTakeTheSpeakersOfTheMaskInOrder) {
    struct Case {
        std::uint32_t channels;
        std::uint32_t mask;
        std::vector<unsigned> positions;
    };
    const Case cases[] = {
        // The player's flags: the six lowest speakers of 0x63F.
        {6,
         0x63F,
         {SND_CHMAP_FL, SND_CHMAP_FR, SND_CHMAP_FC, SND_CHMAP_LFE, SND_CHMAP_RL, SND_CHMAP_RR}},
        {6,
         0x60F,
         {SND_CHMAP_FL, SND_CHMAP_FR, SND_CHMAP_FC, SND_CHMAP_LFE, SND_CHMAP_SL, SND_CHMAP_SR}},
        {4, 0x3, {SND_CHMAP_FL, SND_CHMAP_FR, SND_CHMAP_UNKNOWN, SND_CHMAP_UNKNOWN}},
    };
    for (const Case& c : cases) {
        platform::TAudioSinkFormat format;
        format.channels = c.channels;
        format.speaker_mask = c.mask;
        EXPECT_EQ(platform::AlsaChannelPositions(format), c.positions) << c.mask;
    }
}

} // namespace audio_sinks_test
} // namespace pelvor
