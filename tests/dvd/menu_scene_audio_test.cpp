// A page's sound: its source decoded from its start time in page time, the mix's gain,
// restarts, seeks, silence past the end. The sources are WAV and Matroska files whose level
// is a step per second (made by ffmpeg), so a block's level tells which second it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dvd/menu/menu_scene_renderer.h"
#include "media/audio/sample_formats.h"
#include "tests/common/recording_log.h"
#include "tests/dvd/menu_media_fixtures.h"

namespace pelvor {
namespace menu_scene_audio_test {

namespace fs = std::filesystem;
using test::Quote;

constexpr double kBlock = 0.032; // what the menu player asks for at a time
constexpr std::int32_t kBlockSamples = 1536;
constexpr double kStep = 0.05 * 32768; // the level of second n is (n + 1) steps

// steps.wav: 12 s, 48 kHz stereo, second n at level n + 1. two.mka: two 3 s streams at
// levels 2 and 6.
const fs::path& Sources() {
    static const fs::path root = test::MakeMediaOnce("menu_scene_audio_v1", [](const fs::path& f) {
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        const std::string steps = "0.05*(floor(t)+1)";
        return std::vector<std::string>{
            ffmpeg + "-f lavfi -i 'aevalsrc=exprs=" + steps + "|" + steps +
                ":s=48000:d=12' -c:a pcm_s16le " + Quote(f / "steps.wav"),
            ffmpeg + "-f lavfi -i 'aevalsrc=exprs=0.1|0.1:s=48000:d=3' -f lavfi -i " +
                "'aevalsrc=exprs=0.3|0.3:s=48000:d=3' -map 0 -map 1 -c:a pcm_s16le " +
                Quote(f / "two.mka"),
        };
    });
    return root;
}

std::string Source(const char* name) {
    return (Sources() / name).string();
}

class MenuSceneAudioTest : public ::testing::Test {
protected:
    MenuSceneAudioTest() {
        page.SetWidth(64);
        page.SetHeight(48);
        page.Setintro_duration(2);
        page.Setmain_duration(10);
    }

    Taudio_source& AddSource(const std::string& file, double start = 0, int stream = -1) {
        Taudio_source& source = page.audios.Add();
        source.Setvalue(file);
        source.Setsrc_start_time(start);
        source.Setsrc_stream_index(stream);
        return source;
    }

    // One block at page time t; its level in steps (from the middle sample of the left
    // channel), -1 when it does not come out as a 48 kHz stereo "s16" block of kBlock.
    static double LevelAt(TAudio_Source_Renderer& source, double t) {
        TAudioSampleBase samples;
        samples.timestamp = t;
        double relative = 0;
        const EMenuPart part = source.Source().parent_video_scene()->part(t, relative);
        if (!source.Render(part, relative, kBlock, samples)) return -1;
        return Level(samples, t);
    }
    static double Level(const TAudioSampleBase& samples, double t) {
        if (samples.sample_count() != kBlockSamples || samples.sample_rate != 48000 ||
            samples.channel_count != 2 || samples.sample_format != kSampleFmtS16 ||
            samples.timestamp != t)
            return -1;
        const std::int16_t* pcm =
            reinterpret_cast<const std::int16_t*>(samples.get_samples_buffer_interleaved());
        return pcm[kBlockSamples] / kStep;
    }

    TMenu_Scene page;
};

TEST_F(MenuSceneAudioTest, TheSourcePlaysFromItsStartTimeInPageTime) {
    struct Case {
        double start;
        std::vector<std::pair<double, double>> level_at; // page time, level
    };
    const Case cases[] = {
        {0, {{0, 1}, {0.5, 1}, {1.5, 2}, {7.2, 8}}},
        {2, {{0, 3}, {1.5, 4}}},
        {10, {{0, 11}, {1.0, 12}}}, // sought to 4 s when opened
    };
    for (const Case& c : cases) {
        TAudio_Source_Renderer source(AddSource(Source("steps.wav"), c.start));
        ASSERT_TRUE(source.Open()) << c.start;
        for (const auto& [t, level] : c.level_at)
            EXPECT_NEAR(LevelAt(source, t), level, 0.01) << "start " << c.start << " at " << t;
    }
}

TEST_F(MenuSceneAudioTest, PastItsEndTheSourceGivesSilenceOfTheFullLength) {
    TAudio_Source_Renderer source(AddSource(Source("steps.wav"), 0));
    ASSERT_TRUE(source.Open());
    TAudioSampleBase samples;
    samples.timestamp = 11.984; // the last 16 ms of sound, then silence
    ASSERT_TRUE(source.Render(MNUP_MAIN, 9.984, kBlock, samples));
    ASSERT_EQ(samples.sample_count(), kBlockSamples);
    const std::int16_t* pcm =
        reinterpret_cast<const std::int16_t*>(samples.get_samples_buffer_interleaved());
    EXPECT_NEAR(pcm[2 * 100] / kStep, 12, 0.01);
    EXPECT_EQ(pcm[2 * 1400], 0);
    EXPECT_NEAR(LevelAt(source, 20), 0, 0.001);
}

TEST_F(MenuSceneAudioTest, TheMixGainScalesAndBelowMinus100dBSilences) {
    struct Case {
        float gain_dB;
        double level;
    };
    for (const Case& c : {Case{-6.0206f, 0.5}, Case{-120, 0}}) {
        Taudio_source& model = AddSource(Source("steps.wav"), 3);
        model.mixes.Add().SetGain_dB(c.gain_dB);
        TAudio_Source_Renderer source(model);
        ASSERT_TRUE(source.Open());
        EXPECT_NEAR(LevelAt(source, 0), 4 * c.level, 0.01) << c.gain_dB;
    }
}

TEST_F(MenuSceneAudioTest, SeekingMovesTheSourceToThePageTime) {
    TAudio_Source_Renderer source(AddSource(Source("steps.wav"), 1));
    ASSERT_TRUE(source.Open());
    EXPECT_NEAR(LevelAt(source, 0), 2, 0.01);
    for (const double t : {7.0, 1.0, 0.0}) {
        EXPECT_TRUE(source.Seek(t));
        EXPECT_NEAR(LevelAt(source, t + 0.5), t + 2, 0.01) << t;
    }
}

// A key with a restart position makes the source play on from there: it is heard, not
// only sought to and skipped on the way back to where the sound was.
TEST_F(MenuSceneAudioTest, AKeysRestartPositionPlaysTheSourceFromThere) {
    Taudio_source& model = AddSource(Source("steps.wav"), 0);
    model.mixes.Add().SetOrigin(MNUP_INTRO);
    TScene_audio_processing& restart = model.mixes.Add();
    restart.SetOrigin(MNUP_MAIN);
    restart.SetPTS_Reset(0.5);
    TAudio_Source_Renderer source(model);
    ASSERT_TRUE(source.Open());
    EXPECT_NEAR(LevelAt(source, 1.0), 2, 0.01);
    EXPECT_NEAR(LevelAt(source, 2.1), 1, 0.01); // the main part's key: source 0.5 s
    EXPECT_NEAR(LevelAt(source, 3.0), 2, 0.01);
    EXPECT_NEAR(LevelAt(source, 6.0), 5, 0.01);
}

TEST_F(MenuSceneAudioTest, TheStreamIsChosenAmongTheAudioStreams) {
    struct Case {
        int stream;
        double level;
    };
    for (const Case& c : {Case{-1, 2}, Case{0, 2}, Case{1, 6}, Case{5, 2}}) {
        TAudio_Source_Renderer source(AddSource(Source("two.mka"), 0, c.stream));
        ASSERT_TRUE(source.Open()) << c.stream;
        EXPECT_NEAR(LevelAt(source, 1), c.level, 0.01) << c.stream;
    }
}

// A file that does not open is logged (the page is made without its sound); a source
// without a file is not.
TEST_F(MenuSceneAudioTest, ASourceThatDoesNotOpenStaysClosedAndSilent) {
    const fs::path folder = Sources();
    page.Setname("Intro");
    for (const std::string& file :
         {std::string(), (folder / "missing.wav").string(), (folder / "complete").string()}) {
        const test::RecordingLog log;
        TAudio_Source_Renderer source(AddSource(file));
        EXPECT_FALSE(source.Open()) << file;
        const std::vector<test::LoggedLine> lines = log.Lines();
        const test::LoggedLine said = {LK_ERROR,
                                       "The sound " + file + " of page Intro does not load"};
        EXPECT_EQ(std::count(lines.begin(), lines.end(), said), file.empty() ? 0 : 1) << file;
        EXPECT_FALSE(source.Opened());
        EXPECT_NEAR(LevelAt(source, 0), 0, 0.001);
        EXPECT_TRUE(source.Seek(1));
        EXPECT_FALSE(source.Close());
    }
}

TEST_F(MenuSceneAudioTest, APageSoundsOnlyWithExactlyOneSource) {
    AddSource(Source("steps.wav"), 0);
    AddSource((Sources() / "missing.wav").string());
    {
        TMenu_Scene_Renderer scene(page);
        std::int32_t failed = -1;
        ASSERT_TRUE(scene.open(failed, true));
        EXPECT_EQ(failed, 1);
        EXPECT_TRUE(scene.has_audio());
        TAudioSampleBase samples;
        EXPECT_FALSE(scene.Render_audio(kBlock, samples));
        EXPECT_EQ(samples.sample_count(), 0);
    }
    page.audios.Delete(1);
    TMenu_Scene_Renderer scene(page);
    std::int32_t failed = -1;
    ASSERT_TRUE(scene.open(failed)); // without its sound
    EXPECT_FALSE(scene.has_audio());
    EXPECT_FALSE(scene.close()); // the source was not open
    ASSERT_TRUE(scene.open(failed, true));
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(scene.has_audio());
    EXPECT_TRUE(scene.Seek(3));
    TAudioSampleBase samples;
    samples.timestamp = 3.5;
    ASSERT_TRUE(scene.Render_audio(kBlock, samples));
    EXPECT_NEAR(Level(samples, 3.5), 4, 0.01);
}

} // namespace menu_scene_audio_test
} // namespace pelvor
