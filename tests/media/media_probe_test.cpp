// The project's measurement of media files against ffprobe: playing time and audio streams,
// and the files it refuses.
#include "media/input/media_probe.h"

#include <gtest/gtest.h>

#include "tests/media/input_test_support.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

class MediaProbe : public ::testing::Test {
protected:
    const test::ScratchFolder folder_;
    const test::ScratchDataFolder data_folder_;
    const test::MediaFixtures& fixtures_ = test::Fixtures();
};

TEST_F(MediaProbe, AudioFilesAnswerFfprobesDurationAndStreamCount) {
    const fs::path two_tracks = test::MakeMedia(
        "-f lavfi -i sine=frequency=440:duration=3 -f lavfi -i sine=frequency=880:duration=3 "
        "-map 0 -map 1 -c:a flac",
        folder_ / "two tracks.mkv");
    struct Case {
        fs::path file;
        int audio_streams;
    } cases[] = {{fixtures_.wav, 1},
                 {fixtures_.flac, 1},
                 {fixtures_.ogg, 1},
                 {fixtures_.mp3, 1},
                 {two_tracks, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        TMediaProbeResult result;
        EXPECT_TRUE(ProbeMediaFile(c.file.string(), result));
        EXPECT_NEAR(result.duration, test::ProbeTimelineDuration(c.file), 1e-3);
        EXPECT_EQ(result.audio_stream_count, c.audio_streams);
        ASSERT_EQ(result.streams.size(), static_cast<std::size_t>(c.audio_streams));
        const auto peer = test::ProbeRecords("stream=codec_name", c.file);
        for (std::size_t i = 0; i < peer.size(); ++i)
            EXPECT_EQ(result.streams[i].codec_name, peer[i].at("codec_name"));
    }
}

TEST_F(MediaProbe, RefusesFilesWithoutSoundOrShorterThanASecond) {
    const fs::path video_only = test::MakeMedia(
        "-f lavfi -i testsrc=size=64x48:rate=10:duration=3 -c:v libx264 -preset ultrafast",
        folder_ / "video.mkv");
    const fs::path short_tone =
        test::MakeMedia("-f lavfi -i sine=frequency=440:duration=0.5", folder_ / "short.wav");
    const fs::path text = folder_.Write("words.mp3", "not a sound, only words\n");
    for (const fs::path& file : {video_only, short_tone, text}) {
        SCOPED_TRACE(file.string());
        TMediaProbeResult result;
        EXPECT_FALSE(ProbeMediaFile(file.string(), result));
    }
}

} // namespace
} // namespace pelvor
