// What an output stream takes from its source where its options are silent, the frame
// periods a DVD accepts, the encoder that an integer AC-3 gets, and the stream's description.
#include <gtest/gtest.h>

#include "media/av_owners.h"
#include "media/encoding/mm_encoder.h"
#include "media/encoding/stream_default_options.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {
namespace stream_options_test {

// A demuxed-looking stream described by its parameters.
class SourceStream {
public:
    explicit SourceStream(AVMediaType type) : FContext(avformat_alloc_context()) {
        FStream = avformat_new_stream(FContext.get(), nullptr);
        FStream->codecpar->codec_type = type;
    }
    AVStream& operator*() const { return *FStream; }
    AVCodecParameters& par() const { return *FStream->codecpar; }

private:
    TAvFormatContextPtr FContext;
    AVStream* FStream;
};

TOptionLines AudioDefaults(const char* encoder, int channels, int rate, std::int64_t bit_rate,
                           TOptionLines options = {}, AVSampleFormat format = AV_SAMPLE_FMT_S16,
                           int depth = 0, AVCodecID codec = AV_CODEC_ID_NONE) {
    SourceStream source(AVMEDIA_TYPE_AUDIO);
    source.par().codec_id = codec;
    av_channel_layout_default(&source.par().ch_layout, channels);
    source.par().ch_layout.nb_channels = channels;
    source.par().sample_rate = rate;
    source.par().bit_rate = bit_rate;
    source.par().format = format;
    source.par().bits_per_raw_sample = depth;
    TStreamDefaultsContext context;
    context.encoder = FindEncoderByName(encoder);
    FillStreamDefaultOptions(options, *source, context);
    return options;
}

TEST(StreamOptionsTest, AudioDefaultsComeFromTheSourceWithFallbacksForUnknownValues) {
    EXPECT_EQ(AudioDefaults("mp2", 1, 0, 0),
              (TOptionLines{"sample_fmt=s16", "ac=1", "ar=48000", "ab=160000",
                            "audio_service_type=ma", "channel_layout=4"}));
    EXPECT_EQ(AudioDefaults("ac3", 6, 44100, 448000, {"ab=192000"}),
              (TOptionLines{"ab=192000", "sample_fmt=fltp", "ac=6", "ar=44100",
                            "audio_service_type=ma", "channel_layout=1551"}));
    // A known format the encoder does not list is replaced; an unknown name stays.
    EXPECT_EQ(AudioDefaults("ac3", 2, 48000, 0, {"sample_fmt=s16"})[0], "sample_fmt=fltp");
    EXPECT_EQ(AudioDefaults("ac3", 2, 48000, 0, {"sample_fmt=bogus"})[0], "sample_fmt=bogus");
    // Without channels the count is 2 and the layout stereo.
    EXPECT_EQ(AudioDefaults("mp2", 0, 44100, 0)[5], "channel_layout=3");
}

// A lossless encoder takes the source's own sample format where it lists it, with its depth
// (24-bit PCM decodes into 32-bit samples), else its narrowest format as wide as the source's
// (float sound into 24 bits of 32, as FFmpeg converts it); lossy encoders take their first.
TEST(StreamOptionsTest, ALosslessEncoderKeepsTheSourceSampleDepth) {
    const struct {
        const char* encoder;
        AVSampleFormat source;
        int depth;
        const char* sample_fmt;
        const char* bits; // nullptr: not set
        AVCodecID codec = AV_CODEC_ID_NONE;
    } cases[] = {
        {"flac", AV_SAMPLE_FMT_S32, 24, "s32", "24"},
        {"flac", AV_SAMPLE_FMT_S16, 0, "s16", nullptr},
        {"flac", AV_SAMPLE_FMT_FLTP, 0, "s32", "24"},
        {"flac", AV_SAMPLE_FMT_U8, 0, "s16", nullptr},
        {"flac", AV_SAMPLE_FMT_DBL, 0, "s32", nullptr},
        {"wavpack", AV_SAMPLE_FMT_FLTP, 0, "fltp", nullptr},
        // A reader that decodes nothing to open tells no format: the decoder's (float) counts.
        {"flac", AV_SAMPLE_FMT_NONE, 0, "s32", "24", AV_CODEC_ID_AC3},
        {"libmp3lame", AV_SAMPLE_FMT_S16P, 16, "s32p", nullptr},
    };
    for (const auto& c : cases) {
        const char* source = av_get_sample_fmt_name(c.source);
        SCOPED_TRACE(std::string(c.encoder) + " " + (source ? source : "none"));
        const TOptionLines options =
            AudioDefaults(c.encoder, 2, 48000, 0, {}, c.source, c.depth, c.codec);
        EXPECT_EQ(OptionText(options, "sample_fmt"), c.sample_fmt);
        std::string bits;
        EXPECT_EQ(OptionValue(options, "bits_per_raw_sample", bits), c.bits != nullptr);
        if (c.bits) {
            EXPECT_EQ(bits, c.bits);
        }
    }
}

TEST(StreamOptionsTest, VideoFramePeriodsForDvdAndOtherOutputs) {
    const struct {
        ::AVRational period;
        const char* format;
        const char* height;
        const char* time_base;
    } cases[] = {
        // A DVD runs at its TV system's rate, told by the (full or half) picture height.
        {{1001, 24000}, "dvd", "576", "1/25"},
        {{1001, 24000}, "dvd", "480", "1001/30000"},
        {{1001, 30000}, "dvd", "480", "1001/30000"},
        {{1001, 30000}, "dvd", "576", "1/25"},
        {{1, 25}, "dvd", "240", "1001/30000"},
        {{1001, 30000}, "dvd", "288", "1/25"},
        {{1, 50}, "dvd", "576", "1/25"},
        {{1, 50}, "dvd", "480", "1001/30000"},
        // Other outputs keep any frame rate; a container's clock is no frame rate.
        {{1, 25}, "matroska", "576", "1/25"},
        {{1, 12}, "matroska", "576", "1/12"},
        {{1001, 30000}, "mp4", "480", "1001/30000"},
        {{1001, 24000}, "mp4", "480", "1001/24000"},
        {{1, 50}, "mp4", "720", "1/50"},
        {{1, 10}, "mp4", "720", "1/10"},
        {{1, 1000}, "mp4", "720", "1/25"},
        {{1, 0}, "mp4", "720", "1/25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.period.num) + "/" + std::to_string(c.period.den) + " " +
                     c.format + " " + c.height);
        EXPECT_EQ(DefaultVideoTimeBase(c.period, c.format, c.height), c.time_base);
    }
}

TEST(StreamOptionsTest, VideoDefaultsForceTheDvdPeriodAndKeepOneThreadForSomeCodecs) {
    SourceStream source(AVMEDIA_TYPE_VIDEO);
    source.par().width = 720;
    source.par().height = 576;
    source.par().format = AV_PIX_FMT_YUV420P;
    source.par().codec_id = AV_CODEC_ID_MPEG2VIDEO;
    (*source).r_frame_rate = {50, 1}; // fields: two ticks a frame
    TStreamDefaultsContext context;
    context.encoder_codec_name = "msmpeg4v3";
    context.output_format_name = "dvd";
    TOptionLines options{"time_base=1/50"};
    FillStreamDefaultOptions(options, *source, context);
    EXPECT_EQ(options, (TOptionLines{"time_base=1/25", "threads=1", "width=720", "height=576",
                                     "aspect=1", "pix_fmt=yuv420p"}));
}

// The real rate, at which no picture is lost (variable-rate video averages below it); the
// average where the real rate is unknown, counted in fields or below the average.
TEST(StreamOptionsTest, VideoTimeBaseFollowsTheSourceFrameRate) {
    const struct {
        ::AVRational real;
        ::AVRational average;
        const char* time_base;
    } cases[] = {
        {{30000, 1001}, {2997, 100}, "1001/30000"},
        {{24000, 1001}, {24000, 1001}, "1001/24000"},
        {{50, 1}, {25, 1}, "1/25"}, // interlaced H.264
        {{0, 0}, {25, 1}, "1/25"},  // own AVI demuxer: no real rate
        {{0, 0}, {15, 1}, "1/15"},
        {{1000, 1}, {0, 0}, "1/25"}, // a container's clock, no average
        {{60, 1}, {0, 0}, "1/60"},
        {{30, 1}, {32400, 1193}, "1/30"},     // 30 fps slowing to 24
        {{30, 1}, {8100000, 271439}, "1/30"}, // 30 fps with a few ms of jitter
        {{24, 1}, {16200, 599}, "599/16200"}, // guessed from a slower opening
        {{60000, 1001}, {60000, 1001}, "1001/60000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time_base);
        SourceStream source(AVMEDIA_TYPE_VIDEO);
        source.par().codec_id = AV_CODEC_ID_H264;
        (*source).r_frame_rate = c.real;
        (*source).avg_frame_rate = c.average;
        TOptionLines options;
        TStreamDefaultsContext context;
        context.output_format_name = "matroska";
        FillStreamDefaultOptions(options, *source, context);
        EXPECT_EQ(OptionText(options, "time_base"), c.time_base);
    }
}

// Another codec's profile number or bit rate may be one the encoder refuses.
TEST(StreamOptionsTest, SourceProfileAndRateAreCopiedOnlyWhereTheEncoderTakesThem) {
    SourceStream video(AVMEDIA_TYPE_VIDEO);
    video.par().codec_id = AV_CODEC_ID_H264;
    video.par().profile = FF_PROFILE_H264_CONSTRAINED_BASELINE;
    TStreamDefaultsContext x264;
    x264.encoder = FindEncoderByName("libx264");
    TOptionLines options;
    FillStreamDefaultOptions(options, *video, x264);
    EXPECT_EQ(OptionText(options, "profile"), "") << "libx264 names its profiles";

    SourceStream mpeg2(AVMEDIA_TYPE_VIDEO);
    mpeg2.par().codec_id = AV_CODEC_ID_MPEG2VIDEO;
    mpeg2.par().profile = FF_PROFILE_MPEG2_MAIN;
    TStreamDefaultsContext mpeg2_encoder;
    mpeg2_encoder.encoder = FindEncoderByName("mpeg2video");
    options.clear();
    FillStreamDefaultOptions(options, *mpeg2, mpeg2_encoder);
    EXPECT_EQ(OptionText(options, "profile"), std::to_string(FF_PROFILE_MPEG2_MAIN));

    const auto rate_for = [](const char* encoder, AVCodecID source_codec) {
        SourceStream audio(AVMEDIA_TYPE_AUDIO);
        av_channel_layout_default(&audio.par().ch_layout, 2);
        audio.par().sample_rate = 48000;
        audio.par().bit_rate = 69000;
        audio.par().codec_id = source_codec;
        TStreamDefaultsContext context;
        context.encoder = FindEncoderByName(encoder);
        TOptionLines lines;
        FillStreamDefaultOptions(lines, *audio, context);
        return OptionText(lines, "ab");
    };
    EXPECT_EQ(rate_for("mp2", AV_CODEC_ID_AAC), "160000");
    EXPECT_EQ(rate_for("mp2", AV_CODEC_ID_MP2), "69000");
}

TEST(StreamOptionsTest, ASubtitleSourceWithoutSizeIsTakenAsPal) {
    SourceStream source(AVMEDIA_TYPE_SUBTITLE);
    TStreamDefaultsContext context;
    context.main_video_options = {"width=1280", "height=720"};
    TOptionLines options;
    FillStreamDefaultOptions(options, *source, context);
    EXPECT_EQ(options, (TOptionLines{"width=1280", "height=720"}));
    EXPECT_EQ(source.par().width, 720);
    EXPECT_EQ(source.par().height, 576);
}

TEST(StreamOptionsTest, IntegerAc3IsEncodedByTheFixedPointEncoder) {
    ScratchFolder folder;
    for (const char* asked : {"s16", "flt"}) {
        SCOPED_TRACE(asked);
        SourceStream source(AVMEDIA_TYPE_AUDIO);
        av_channel_layout_default(&source.par().ch_layout, 2);
        source.par().sample_rate = 48000;
        source.par().format = AV_SAMPLE_FMT_S16;
        source.par().codec_id = AV_CODEC_ID_PCM_S16LE;
        TMMEncoder encoder;
        encoder.set_file_name((folder / "x.ac3").string());
        TMMStream_base& stream = encoder.add_stream(CodecIdFromName("ac3"));
        stream.options() = {std::string("sample_fmt=") + asked};
        ASSERT_TRUE(stream.add_source(std::make_shared<TMultimediaStream>(&*source)));
        ASSERT_TRUE(encoder.init_output_context());
        ASSERT_TRUE(encoder.open_encoders());
        const AVCodecContext* context = stream.encoder()->Context();
        const bool fixed = std::string(asked) == "s16";
        EXPECT_STREQ(context->codec->name, fixed ? "ac3_fixed" : "ac3");
        EXPECT_EQ(context->sample_fmt, fixed ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_FLTP);
    }
}

TEST(StreamOptionsTest, DescriptionsNameCodecFormatAndLanguage) {
    TMMEncoder encoder;
    TMMStream_base& audio = encoder.add_stream(CodecIdFromName("mp2"));
    audio.options() = {"codec=mp2", "ar=44100", "channel_layout=3", "ab=192000"};
    audio.set_language("eng");
    EXPECT_EQ(audio.description(), "#1 - mp2 audio, 44100Hz, Stereo, 192 Kbps [eng]");
    audio.options() = {"codec=mp2", "ar=44100", "ac=5", "ab=192000"};
    EXPECT_EQ(audio.description(), "#1 - mp2 audio, 44100Hz, 5 Ch., 192 Kbps [eng]");
    TMMStream_base& copy = encoder.add_stream(TCodecID::None);
    copy.set_raw_copy(true);
    EXPECT_EQ(copy.description(), "#2 - RAW copy");
    TMMStream_base& subtitle = encoder.add_stream(CodecIdFromName("dvd_subtitle"));
    subtitle.options() = {"codec=dvd_subtitle", "width=720", "height=576"};
    EXPECT_EQ(subtitle.description(), "#3 - dvd_subtitle subtitle, 720x576 ");
    subtitle.set_description("Commentary");
    EXPECT_EQ(subtitle.description(), "Commentary");
}

} // namespace stream_options_test
} // namespace pelvor::test
