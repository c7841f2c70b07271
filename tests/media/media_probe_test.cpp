// The project's measurement of media files against ffprobe: playing time and audio streams,
// and the files it refuses.
#include "media/input/media_probe.h"

#include <gtest/gtest.h>

#include "media/input/input_file_cluster.h"
#include "tests/media/input_test_support.h"

namespace pelvor {
namespace media_probe_test {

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

// A duration the container estimates from the first frames' bit rate is no answer: the
// probe reads the packets to the end, and the side file keeps what it found.
TEST_F(MediaProbe, EstimatedDurationsAreReadToTheEndAndKept) {
    for (const char* extension : {"mp3", "aac"}) {
        SCOPED_TRACE(extension);
        const fs::path file = test::MakeNoiseThenSilence(folder_.path(), extension);
        const double decoded = test::PeerDecodedAudioSeconds(file);
        ASSERT_GT(decoded, 3.9);
        ASSERT_LT(test::ProbeDuration(file), 3) << "ffmpeg no longer estimates";
        TMediaProbeResult result;
        EXPECT_TRUE(ProbeMediaFile(file.string(), result));
        EXPECT_NEAR(result.duration, decoded, 0.03);

        TFFmpegInputFile again;
        again.set_filename(file.string());
        ASSERT_TRUE(again.open(0));
        EXPECT_TRUE(again.duration_exact());
        EXPECT_NEAR(again.duration(), decoded, 0.03);
    }
}

// FFmpeg gives the last packet of this Vorbis sound a negative duration stored in 32 bits;
// read as a length it made the sound last six days.
TEST_F(MediaProbe, PacketDurationsThatAreNoLengthAreIgnored) {
    const fs::path sound = folder_.path() / "calling.oga";
    fs::copy_file("/usr/share/sounds/freedesktop/stereo/phone-outgoing-calling.oga", sound);
    const double decoded = test::PeerDecodedAudioSeconds(sound);
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(sound.string(), 0);
    ASSERT_TRUE(cluster->open_playback());
    TFFmpegInputFileCluster::StreamPtr stream;
    EDecoderStatus status = DECSTAT_READY;
    for (int n = 0; n < 1000 && status != DECSTAT_END; ++n)
        status = cluster->decode_packet(stream);
    EXPECT_EQ(status, DECSTAT_END);
    EXPECT_NEAR(cluster->duration(), decoded, 0.005);
    cluster->close_playback();
}

} // namespace media_probe_test
} // namespace pelvor
