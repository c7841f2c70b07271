// An audio CD's tracks as the media pipeline measures them: a track is measured again where
// its file is no longer the one measured, whatever its side file of timestamp sections says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "app/burn_sources.h"
#include "app/ui/media_file_prober.h"
#include "media/ffmpeg_loader.h"
#include "media/input/section_side_file.h"
#include "tests/app/project_fixture.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {
namespace audio_track_measures_test {

class AudioTrackMeasuresTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        ASSERT_TRUE(LoadFFmpegLibraries());
        RegisterMediaProber(MediaPipelineProber());
    }
    // A tone of 8000 samples a second: `seconds` of 16-bit samples, or twice as long in
    // 8-bit ones, in a file of the same size.
    std::string Tone(const std::string& name, int seconds, const char* codec) {
        const std::string path = (source_.path() / name).string();
        const Result made = RunPeer(
            "ffmpeg -v error -y -fflags +bitexact -f lavfi -i sine=d=" + std::to_string(seconds) +
            ":r=8000 -ac 1 -map_metadata -1 -flags +bitexact -c:a " + codec + " " + Quote(path));
        EXPECT_EQ(made.Status, 0) << made.Output;
        return path;
    }
};

// Replaced by a file of the same size, a track shows the new file's length at the burn's
// look and when added afresh; bytes that play nothing in its place are named, as they are
// refused when added.
TEST_F(AudioTrackMeasuresTest, ATrackReplacedByAFileOfItsSizeIsMeasuredAgain) {
    const std::string longer = Tone("longer.wav", 8, "pcm_u8");
    const auto putInPlace = [](const std::string& from, const std::string& track) {
        std::filesystem::copy_file(from, track + ".new");
        std::filesystem::rename(track + ".new", track);
    };
    const auto randomBytes = [](const std::string& track) {
        std::mt19937 bytes(144);
        std::string noise(std::filesystem::file_size(track), '\0');
        for (char& c : noise)
            c = static_cast<char>(bytes());
        std::ofstream(track, std::ios::binary | std::ios::trunc) << noise;
    };
    const struct {
        const char* Name;
        std::function<void(const std::string& track)> Change;
        double Seconds; // measured anew; 0 where nothing plays
    } cases[] = {
        {"unchanged", [](const std::string&) {}, 4},
        {"same size, other length", [&](const std::string& t) { putInPlace(longer, t); }, 8},
        {"bytes of its size that play nothing", randomBytes, 0},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_ = std::make_unique<TPelvorProject>(*settings_);
        project_->SetProjectMode(PM_AudioCD);
        const std::string track = Tone("track" + std::to_string(row++) + ".wav", 4, "pcm_s16le");
        auto* added = static_cast<TManagerFileEntry*>(Root().AddEntry(track, 0));
        ASSERT_NE(added, nullptr);
        EXPECT_NEAR(added->Duration, 4, 0.01);
        ASSERT_TRUE(std::filesystem::exists(PrimarySideFile(track)));
        ASSERT_EQ(std::filesystem::file_size(track), std::filesystem::file_size(longer));
        c.Change(track);

        const TBurnSources looked = MeasureBurnSources(*project_);
        if (c.Seconds > 0) {
            EXPECT_TRUE(looked.Missing.empty());
            EXPECT_NEAR(added->Duration, c.Seconds, 0.01);
        } else {
            ASSERT_EQ(looked.Missing.size(), 1u);
            EXPECT_EQ(looked.Missing[0].Line, track + " (Error while opening audio/video file)");
        }
        // Added afresh (another project, the program started again): measured as it is.
        project_ = std::make_unique<TPelvorProject>(*settings_);
        project_->SetProjectMode(PM_AudioCD);
        auto* again = static_cast<TManagerFileEntry*>(Root().AddEntry(track, 0));
        if (c.Seconds == 0) {
            EXPECT_EQ(again, nullptr);
            continue;
        }
        ASSERT_NE(again, nullptr);
        EXPECT_NEAR(again->Duration, c.Seconds, 0.01);
    }
}

} // namespace audio_track_measures_test
} // namespace pelvor::test
