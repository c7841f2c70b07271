/*
 * Checks the audio filter chain in two ways: its make-up (stage order, configuration text, answers
 * when stages are removed) and the sound it produces. For the sound, ffmpeg writes a FLAC file,
 * DecodeAudio demuxes and decodes it, and each frame is wrapped in a block and passed through the
 * chain. The output planes are gathered over the whole file and measured with FitTone. The target
 * rate, channel count and format are set before the first block goes in.
 */
#include "media/audio/gp_audio_filter.h"
#include "picture/core/av_owners.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "media/codec_registry.h"
#include "media/codec_seam.h"
#include "media/demux_source.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/audio_chain_tone_fit.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {
namespace audio_chain_test {

// Decodes the first audio stream of `file`, handing every frame to `use`.
template <typename Use> void DecodeAudio(const std::string& file, const Use& use) {
    // The ASSERT macros return only from the function they stand in, so after a failure here the
    // caller carries on with whatever frames it received.
    TDemuxOpenRequest request;
    request.file_name = file;
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    ASSERT_FALSE(source->streams().empty());
    // Takes stream 0 without looking at its type, and the loop below sends every packet to the one
    // decoder, so the file should hold a single audio stream.
    const AVStream* stream = source->streams()[0];
    std::unique_ptr<IDecoder> decoder;
    ASSERT_EQ(OpenDecoder(FindDecoderById(stream->codecpar->codec_id), *stream->codecpar,
                          stream->time_base, {}, decoder),
              0);
    TAvFramePtr frame(av_frame_alloc());
    TPacket packet;
    bool more = true;
    // Any failed read, not just the end of the file, ends the loop after one last pass. That pass
    // sends a null packet, which makes the decoder give out the frames it still holds: three
    // packets make four passes.
    while (more) {
        more = source->ReadPacket(packet) == 0;
        ASSERT_EQ(decoder->SendPacket(more ? packet.get() : nullptr), DECSTAT_READY);
        // Draining every frame before the next packet is what lets SendPacket be expected to
        // answer DECSTAT_READY each time.
        while (decoder->ReceiveFrame(frame.get()) == DECSTAT_DATA)
            use(*frame, av_q2d(stream->time_base));
    }
}

TEST(AudioChainTest, FiveStagesWithOnlyTheCompressorInTheText) {
    TGpAudioFilter chain;
    ASSERT_EQ(chain.Count(), 5);
    EXPECT_EQ(chain.getfilter(0), chain.InFormat());
    EXPECT_EQ(chain.getfilter(1), chain.Resampler());
    EXPECT_EQ(chain.getfilter(2), chain.UpDownMixer());
    EXPECT_EQ(chain.getfilter(3), chain.Compressor());
    EXPECT_EQ(chain.getfilter(4), chain.OutFormat());
    EXPECT_EQ(chain.InFormat()->sample_fmt(), kSampleFmtFltp);
    EXPECT_EQ(chain.OutFormat()->sample_fmt(), kSampleFmtFlt);
    EXPECT_FALSE(chain.Compressor()->Enabled());
    EXPECT_EQ(chain.SampleRate(), 48000);
    // 0 is the answer while the mixer stage is present and no count was set; without the stage it
    // is 6, as checked at the end.
    EXPECT_EQ(chain.OutpuChannels(), 0);

    const std::string text = chain.GetConfig();
    EXPECT_NE(text.find("filter.compressor#0"), std::string::npos);
    for (const char* hidden : {"audioformat", "resample", "fastmix"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " in " << text;

    // The compressor is set through the text; the knots through a compression setting.
    chain.SetConfig("(); filter.compressor#0(max_gaindB=12)");
    EXPECT_EQ(chain.Compressor()->Fmax_gaindB, 12);
    const double setting[] = {100};
    chain.SetKnots(setting);
    EXPECT_FLOAT_EQ(chain.Compressor()->FKnots.Knots(1)->GaindB, -3);

    // Without the stages the properties answer their defaults.
    chain.SetResampler(nullptr);
    chain.SetUpDownMixer(nullptr);
    EXPECT_EQ(chain.SampleRate(), 48000);
    EXPECT_EQ(chain.OutpuChannels(), 6);
}

// 24-bit 5.1 FLAC at 48 kHz with a 1 kHz tone at -6 dB on the front left, set up as for
// libmp3lame: 44.1 kHz stereo s32p. The 5.1 front left reaches the left side at 8/12.
TEST(AudioChainTest, FlacFiveOneBecomesStereoS32pForTheMp3Encoder) {
    ScratchFolder folder;
    const std::string flac = (folder.path() / "tone51.flac").string();
    PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i "
               "'aevalsrc=0.5*sin(2*PI*1000*t)|0|0|0|0|0:s=48000:d=1:c=5.1' "
               "-c:a flac -sample_fmt s32 '" +
               flac + "'");
    TGpAudioFilter chain;
    chain.SetSampleRate(44100);
    chain.SetOutpuChannels(2);
    chain.OutFormat()->set_sample_fmt(kSampleFmtS32p);

    std::vector<std::int32_t> left, right;
    // Negative means no block seen yet, so only the first output timestamp is kept.
    double first_timestamp = -1;
    DecodeAudio(flac, [&](AVFrame& frame, double time_base) {
        ASSERT_EQ(frame.format, kSampleFmtS32);
        ASSERT_EQ(frame.ch_layout.nb_channels, 6);
        TAudioSampleBase block;
        block.sample_format = frame.format;
        block.sample_rate = frame.sample_rate;
        block.channel_count = frame.ch_layout.nb_channels;
        block.channel_layout = frame.ch_layout.u.mask;
        // Ticks become seconds: 96000 ticks of 1/48000 give 2.0.
        block.timestamp = double(frame.best_effort_timestamp) * time_base;
        ASSERT_TRUE(block.map_samples(frame.extended_data, frame.nb_samples));
        TAudioSampleBase& out = chain.process(block);
        ASSERT_EQ(out.sample_format, kSampleFmtS32p);
        ASSERT_EQ(out.channel_count, 2);
        ASSERT_EQ(out.sample_rate, 44100);
        if (first_timestamp < 0) first_timestamp = out.timestamp;
        // The output format is planar, so plane 0 is the left channel and plane 1 the right.
        const auto planes = out.byte_planes();
        const auto* l = reinterpret_cast<const std::int32_t*>(planes[0]);
        const auto* r = reinterpret_cast<const std::int32_t*>(planes[1]);
        left.insert(left.end(), l, l + out.sample_count());
        right.insert(right.end(), r, r + out.sample_count());
        // `out` is a reference to the chain's result, so the samples are copied into the vectors
        // before they are deleted.
        out.delete_samples(-1, true);
    });
    EXPECT_EQ(first_timestamp, 0.0);
    // One second at 44.1 kHz is 44100 samples. The lower limit leaves room for samples still held
    // in the chain, which the test does not flush.
    ASSERT_GT(left.size(), 43000u);
    const ToneFit tone = FitTone(left, 44100, 1000, 2147483648.0);
    // The scale 2147483648 is 2^31 and brings full range to 1. The expected amplitude is 0.5 * 8 /
    // 24, about 0.1667, a third of the source tone.
    EXPECT_NEAR(tone.amplitude, 0.5 * 8 / 24, 0.002);
    EXPECT_GT(tone.snr_db, 80);
    // The tone must not leak to the right side. 256 is one step of a 24-bit sample held in 32
    // bits, which leaves room for rounding only.
    for (const std::int32_t sample : right)
        ASSERT_LE(std::abs(sample), 256);
}

} // namespace audio_chain_test
} // namespace pelvor::test
