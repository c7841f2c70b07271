// Audio encodes of ffmpeg-made sources, checked with ffprobe and ffmpeg: codec, rate,
// channels and bit rate asked, the input's duration within one encoder frame, a clean decode,
// and the tone at its frequency and level.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "tests/common/scratch_folder.h"
#include "tests/media/audio_chain_tone_fit.h"
#include "tests/media/input_test_support.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace audio_encode_test {

namespace fs = std::filesystem;

struct AudioCase {
    const char* name;
    std::filesystem::path EncodingFixtures::*source;
    const char* codec;
    TOptionLines options;
    const char* output;
    const char* codec_name; // as ffprobe names it
    int rate;
    int channels;
    std::int64_t bit_rate; // 0: not checked
    int frame_size;        // samples of one encoder frame
    // The encoder's delay, which the container counts in its duration (LAME's in MP3).
    int counted_delay = 0;
};

const AudioCase kAudioCases[] = {
    {"wav to mp3",
     &EncodingFixtures::wav44,
     "mp3",
     {"ab=128000"},
     "out.mp3",
     "mp3",
     44100,
     2,
     128000,
     1152,
     1105},
    {"wav to mp2",
     &EncodingFixtures::wav44,
     "mp2",
     {"ab=192000"},
     "out.mp2",
     "mp2",
     44100,
     2,
     192000,
     1152},
    {"5.1 flac to ac3",
     &EncodingFixtures::flac51,
     "ac3",
     {"ab=384000"},
     "out.ac3",
     "ac3",
     48000,
     6,
     384000,
     1536},
    {"wav to ac3 asked as s16",
     &EncodingFixtures::wav44,
     "ac3",
     {"sample_fmt=s16", "ar=48000", "ab=192000"},
     "fixed.ac3",
     "ac3",
     48000,
     2,
     192000,
     1536},
    {"mono vorbis to aac in m4a",
     &EncodingFixtures::vorbis22,
     "aac",
     {"ab=64000"},
     "out.m4a",
     "aac",
     22050,
     1,
     0,
     1024},
    {"mp3 to flac", &EncodingFixtures::mp3, "flac", {}, "out.flac", "flac", 44100, 2, 0, 4608},
    {"wav to pcm in wav",
     &EncodingFixtures::wav44,
     "pcm_s16le",
     {},
     "out.wav",
     "pcm_s16le",
     44100,
     2,
     1411200,
     1024},
};

constexpr double kSourceSeconds = 3.0;

double Rms(const std::vector<float>& samples, double from, double to, int rate) {
    double sum = 0;
    const auto begin = std::size_t(from * rate), end = std::size_t(to * rate);
    for (std::size_t i = begin; i < end && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(end - begin));
}

TEST(AudioEncodeTest, EncodesTheToneWithTheFormatAskedAndTheInputsDuration) {
    // Several cases share a source: each is probed once.
    std::map<fs::path, double> source_seconds;
    for (const AudioCase& c : kAudioCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const auto output = folder / c.output;
        const auto source = EncodeSources().*c.source;
        ASSERT_EQ(Encode(source, output, {{c.codec, c.options}}), ENCRES_SUCCESS);

        const auto probed = ProbeStream(output, "a");
        EXPECT_EQ(probed.at("codec_name"), c.codec_name);
        EXPECT_EQ(std::stoi(probed.at("sample_rate")), c.rate);
        EXPECT_EQ(std::stoi(probed.at("channels")), c.channels);
        if (c.bit_rate) {
            EXPECT_EQ(std::stoll(probed.at("bit_rate")), c.bit_rate);
        }
        if (!source_seconds.count(source)) source_seconds[source] = PeerDuration(source);
        EXPECT_NEAR(ProbeNumber(probed.at("format.duration")), source_seconds[source],
                    double(c.frame_size + c.counted_delay) / c.rate);

        const CheckedDecode decode = DecodeWithErrors(output);
        EXPECT_EQ(decode.errors, "");
        const std::vector<float>& decoded = decode.first_channel;
        ASSERT_GT(decoded.size(), std::size_t(c.rate));
        const ToneFit tone = FitTone(decoded, c.rate, 1000, 1.0, 2048);
        EXPECT_NEAR(tone.amplitude, 0.5, 0.03);
        EXPECT_GT(tone.snr_db, 25);
        // Nothing of the end is lost: the last partial frame and what the chain held back.
        EXPECT_GE(decoded.size(), std::size_t(kSourceSeconds * c.rate));
        EXPECT_NEAR(Rms(decoded, kSourceSeconds - 0.05, kSourceSeconds - 0.01, c.rate), 0.354,
                    0.05);
    }
}

} // namespace audio_encode_test
} // namespace pelvor::test
