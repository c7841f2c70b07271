// The project's measurement of media files against ffprobe: playing time and audio streams,
// and the files it refuses.
#include "media/input/media_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/codec_registry.h"
#include "media/input/input_file_cluster.h"
#include "media/input/section_side_file.h"
#include "media/rational.h"
#include "tests/common/recording_log.h"
#include "tests/media/input_test_support.h"
#include "tests/media/mp4_boxes.h"
#include "tests/storage/storage_test_support.h"

namespace pelvor {
namespace media_probe_test {

namespace fs = std::filesystem;

class MediaProbe : public ::testing::Test {
protected:
    const test::ScratchFolder folder_;
    const test::ScratchDataFolder data_folder_;
    const test::MediaFixtures& fixtures_ = test::Fixtures();

    // Ten seconds of FLAC whose STREAMINFO says rate 0 (its frames name the rate themselves).
    fs::path RateZeroFlac() const {
        const fs::path file = test::MakeMedia(
            "-f lavfi -i sine=frequency=440:duration=10 -c:a flac", folder_ / "rate zero.flac");
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        char rate[3];
        bytes.seekg(18); // "fLaC", the block header, then 10 bytes before the 20-bit rate
        bytes.read(rate, 3);
        rate[0] = rate[1] = 0;
        rate[2] = static_cast<char>(rate[2] & 0x0f);
        bytes.seekp(18);
        bytes.write(rate, 3);
        return file;
    }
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
    for (Case c : cases) {
        SCOPED_TRACE(c.file.string());
        // Probing writes a side file beside the media: not beside the shared fixtures.
        if (c.file.parent_path() != folder_.path()) {
            fs::copy_file(c.file, folder_.path() / c.file.filename());
            c.file = folder_.path() / c.file.filename();
        }
        TMediaProbeResult result;
        EXPECT_TRUE(ProbeMediaFile(c.file.string(), result));
        // ffprobe's duration of an MP3 holds the padding its last frame drops.
        const test::PeerTimeline peer = test::ProbeTimeline(c.file);
        const double expected =
            c.file.extension() == ".mp3" ? test::PeerDecodedAudioSeconds(c.file) : peer.duration;
        EXPECT_NEAR(result.duration, expected, 1e-3);
        EXPECT_EQ(result.audio_stream_count, c.audio_streams);
        ASSERT_EQ(result.streams.size(), static_cast<std::size_t>(c.audio_streams));
        ASSERT_EQ(peer.streams.size(), result.streams.size());
        for (const auto& [index, stream] : peer.streams)
            EXPECT_EQ(result.streams[std::size_t(index)].codec_name, stream.at("codec_name"));
    }
}

TEST_F(MediaProbe, RefusesFilesWithoutSoundOrShorterThanASecond) {
    const fs::path video_only = test::MakeMedia(
        "-f lavfi -i testsrc=size=64x48:rate=10:duration=3 -c:v libx264 -preset ultrafast",
        folder_ / "video.mkv");
    const fs::path short_tone =
        test::MakeMedia("-f lavfi -i sine=frequency=440:duration=0.5", folder_ / "short.wav");
    const fs::path text = folder_.Write("words.mp3", "not a sound, only words\n");
    const fs::path rate_zero = RateZeroFlac();
    for (const fs::path& file : {video_only, short_tone, text, rate_zero}) {
        SCOPED_TRACE(file.string());
        TMediaProbeResult result;
        EXPECT_FALSE(ProbeMediaFile(file.string(), result));
    }
}

// ffmpeg refuses the samples of a FLAC whose header gives no rate; so does playing it here.
TEST_F(MediaProbe, AFlacWithoutASampleRateDoesNotPlay) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(RateZeroFlac().string(), 0);
    EXPECT_FALSE(cluster->open_playback());
    cluster->close_playback();
}

// A duration the container estimates from the first frames' bit rate is no answer: the
// probe reads the packets to the end, and the side file keeps what it found.
TEST_F(MediaProbe, EstimatedDurationsAreReadToTheEndAndKept) {
    for (const char* extension : {"mp3", "aac"}) {
        SCOPED_TRACE(extension);
        const fs::path file = test::MakeNoiseThenSilence(folder_.path(), extension);
        const double decoded = test::PeerDecodedAudioSeconds(file);
        ASSERT_GT(decoded, 3.9);
        ASSERT_LT(test::PeerDuration(file), 3) << "ffmpeg no longer estimates";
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

// What a sound file declares is not always what plays: an MP3's LAME tag counts the
// encoder's delay and padding into whole frames, and a FLAC cut short keeps the length of the
// whole in its header. The probe answers what ffmpeg decodes.
TEST_F(MediaProbe, SoundFilesAnswerWhatDecodes) {
    const fs::path lame = test::MakeMedia(
        "-f lavfi -i sine=frequency=440:duration=10 -c:a libmp3lame", folder_ / "lame.mp3");
    const fs::path whole = test::MakeMedia(
        "-f lavfi -i sine=frequency=440:duration=20 -ac 2 -c:a flac", folder_ / "whole.flac");
    const fs::path cut = folder_.path() / "cut.flac";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, 50000);
    struct Case {
        fs::path file;
        double tolerance; // a cut file ends inside a frame that ffmpeg cannot decode
    } cases[] = {{lame, 1e-3}, {cut, 0.11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const double decoded = test::PeerDecodedAudioSeconds(c.file);
        ASSERT_GT(decoded, 1.5);
        TMediaProbeResult result;
        EXPECT_TRUE(ProbeMediaFile(c.file.string(), result));
        EXPECT_NEAR(result.duration, decoded, c.tolerance);
        TMediaProbeResult again; // from the side file
        EXPECT_TRUE(ProbeMediaFile(c.file.string(), again));
        EXPECT_DOUBLE_EQ(again.duration, result.duration);
    }
}

// RealAudio 14.4 packets tell no time: such a sound is as long as its decoded samples. Only a
// length measured from timed packets is kept beside the media.
TEST_F(MediaProbe, SoundsWhosePacketsTellNoTimeLastAsLongAsTheirSamples) {
    struct Case {
        fs::path file;
        bool timed;
    } cases[] = {{folder_ / "untimed.rm", false}, {folder_ / "timed.wav", true}};
    // One ffmpeg run writes both from one tone.
    test::MakeMedia("-f lavfi -i sine=frequency=440:r=8000:duration=5 -ac 1 -c:a real_144 " +
                        test::Quoted(cases[0].file) + " -ac 1 -c:a pcm_s16le",
                    cases[1].file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        TMediaProbeResult result;
        EXPECT_TRUE(ProbeMediaFile(c.file.string(), result));
        EXPECT_NEAR(result.duration, 5, 0.1);
        EXPECT_NEAR(result.duration, test::PeerDecodedAudioSeconds(c.file), 1e-3);
        EXPECT_EQ(result.audio_stream_count, 1);
        EXPECT_EQ(fs::exists(PrimarySideFile(c.file.string())), c.timed);
    }
}

// The RealMedia sounds ffmpeg writes are probed as long as ffprobe measures them, their last
// packet's length counted; where ffprobe measures nothing (packets without time) as long as
// ffmpeg's decoded samples.
TEST_F(MediaProbe, RealMediaSoundsLastAsLongAsFfmpegMeasures) {
    RegisterOwnItemTable();
    struct Case {
        const char* codec;
        int rate;
        double frame; // seconds
    } cases[] = {{"ac3", 48000, 1536.0 / 48000},
                 {"aac", 44100, 1024.0 / 44100},
                 {"real_144", 8000, 160.0 / 8000}};
    const auto file_of = [&](const Case& c) { return folder_ / (std::string(c.codec) + ".rm"); };
    std::vector<test::MediaRecipe> recipes;
    for (const Case& c : cases)
        recipes.push_back({"-f lavfi -i sine=frequency=440:duration=5:r=" + std::to_string(c.rate),
                           std::string("-c:a ") + c.codec, file_of(c)});
    test::MakeMediaInOneRun(recipes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const fs::path file = file_of(c);
        const double probed = test::PeerDuration(file);
        const double expected = probed > 0 ? probed : test::PeerDecodedAudioSeconds(file);
        TMediaProbeResult result;
        EXPECT_TRUE(ProbeMediaFile(file.string(), result));
        // Closer than the last frame's length: leaving it out is seen.
        EXPECT_NEAR(result.duration, expected, c.frame / 2);
    }
}

// The decoder drops the encoder's delay and padding that the LAME tag names: the first sample
// heard starts the timeline, and the timeline ends with the last. MPEG-2 and 2.5 layer III
// (below 32 kHz) drop a delay longer than their first frame.
TEST_F(MediaProbe, DecodingAnMp3DropsTheLameTagsDelayAndPadding) {
    constexpr int kRates[] = {44100, 22050, 11025};
    const auto file_of = [&](int rate) {
        return folder_ / ("lame" + std::to_string(rate) + ".mp3");
    };
    std::vector<test::MediaRecipe> recipes;
    for (const int rate : kRates)
        recipes.push_back({"-f lavfi -i sine=frequency=440:duration=10:r=" + std::to_string(rate),
                           "-c:a libmp3lame", file_of(rate)});
    test::MakeMediaInOneRun(recipes);
    for (const int rate : kRates) {
        SCOPED_TRACE(rate);
        const fs::path lame = file_of(rate);
        auto cluster = std::make_shared<TFFmpegInputFileCluster>();
        cluster->Add_file(lame.string(), 0);
        ASSERT_TRUE(cluster->open_playback());
        double first = kNaN;
        double end = 0;
        long long samples = 0;
        TFFmpegInputFileCluster::StreamPtr stream;
        EDecoderStatus status = DECSTAT_READY;
        for (int n = 0; n < 10000 && status != DECSTAT_END; ++n) {
            status = cluster->decode_packet(stream);
            if (status != DECSTAT_DATA || !stream) continue;
            const TAudioSampleBase& audio = stream->lock_params().aud;
            if (std::isnan(first)) first = audio.timestamp;
            samples += audio.sample_count();
            end = audio.timestamp + audio.get_duration();
            stream->unlock_params();
        }
        EXPECT_EQ(status, DECSTAT_END);
        EXPECT_EQ(samples, 10LL * rate);
        EXPECT_NEAR(first, 0, 1e-6);
        EXPECT_NEAR(end, 10, 1e-6);
        EXPECT_NEAR(cluster->duration(), 10, 1e-6);
        cluster->close_playback();
        TMediaProbeResult result;
        EXPECT_TRUE(ProbeMediaFile(lame.string(), result));
        EXPECT_NEAR(result.duration, 10, 1e-3);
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

// A probe opens a file twice (reads its packets, then plays it): an MP4 whose sound chunk
// lies past the file says so once per probe, and again at the next probe.
TEST_F(MediaProbe, AnMp4sIndexRepairIsSaidOncePerProbe) {
    const fs::path intact = test::MakeMedia(
        "-f lavfi -i testsrc=size=64x48:rate=10:duration=3 -f lavfi -i sine=duration=3 "
        "-c:v mpeg4 -c:a aac",
        folder_ / "intact.mp4");
    std::vector<std::uint8_t> bytes = test::ReadFile(intact.string());
    constexpr int kSound = 1;
    StoreBE32(&bytes[test::FindMp4Box(bytes, "stco", kSound) + 16 + 4 * 4], 0xFFFFFFFF);
    const std::string damaged = (folder_ / "damaged.mp4").string();
    test::WriteFile(damaged, bytes);
    const test::RecordingLog log;
    const auto said = [&] {
        return std::ranges::count_if(log.Lines(), [](const test::LoggedLine& line) {
            return line.text.find("past the end of the file") != std::string::npos;
        });
    };
    for (const int probes : {1, 2}) {
        TMediaProbeResult result;
        EXPECT_TRUE(ProbeMediaFile(damaged, result));
        EXPECT_EQ(said(), probes);
    }
}

} // namespace media_probe_test
} // namespace pelvor
