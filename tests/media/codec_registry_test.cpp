/*
 * Exercises the table of own input formats, codecs and parsers: how registering changes it, in
 * which order look-ups weigh its items against FFmpeg's, and how registered items work in a chain.
 * Small items defined at the top are registered by the tests and recognised mainly by their
 * address. In the chain tests, bytes go from a demuxer's ReadPacket through TDemuxSource as
 * packets, and in one of them on through a decoder and back to samples. The table is shared by the
 * whole process, so the tests run on a fixture that empties and restores it.
 */
#include "media/codec_registry.h"
#include "picture/core/av_owners.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "media/demux_source.h"
#include "media/parser_stage.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"

namespace pelvor {
namespace codec_registry_test {

// ---- Test-only own items ----------------------------------------------------------------

// A made-up container: a magic text, then 16-bit stereo samples at 44100 Hz.
constexpr char kMagic[] = "PLVRPCM1";
// One less than the array, which also holds the closing zero.
constexpr int kMagicSize = 8;
// A multiple of the 4 bytes of one stereo sample, so a full chunk holds 1024 whole samples.
constexpr int kChunkBytes = 4096;

class TMadeUpDemuxer : public IOwnDemuxer {
public:
    int ReadHeader(AVFormatContext& context, const TDemuxOpenRequest&) override {
        char magic[kMagicSize];
        // Reading the magic also moves the position to the first sample, where ReadPacket goes on.
        if (avio_read(context.pb, reinterpret_cast<unsigned char*>(magic), kMagicSize) !=
                kMagicSize ||
            std::memcmp(magic, kMagic, kMagicSize) != 0)
            return AVERROR_INVALIDDATA;
        AVStream* stream = avformat_new_stream(&context, nullptr);
        if (!stream) return AVERROR(ENOMEM);
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        stream->codecpar->sample_rate = 44100;
        av_channel_layout_default(&stream->codecpar->ch_layout, 2);
        // One tick per sample, which lets ReadPacket use its sample count as the timestamp.
        stream->time_base = {1, 44100};
        return 0;
    }
    int ReadPacket(AVFormatContext& context, AVPacket& packet) override {
        // The last packet may be shorter. A negative result, the end of the file included, goes to
        // the caller as it is.
        const int result = av_get_packet(context.pb, &packet, kChunkBytes);
        if (result < 0) return result;
        // The count before this packet is its start time. For 12000 bytes of samples, the packets
        // of 4096, 4096 and 3808 bytes start at 0, 1024 and 2048.
        packet.pts = packet.dts = samples_;
        samples_ += result / 4;
        return 0;
    }

private:
    std::int64_t samples_ = 0;
};

int ProbeMadeUp(const AVProbeData* data) {
    // The size test comes first so that the comparison stays inside the buffer.
    return data->buf_size >= kMagicSize && std::memcmp(data->buf, kMagic, kMagicSize) == 0
               ? AVPROBE_SCORE_MAX
               : 0;
}

// The factory makes a new demuxer on each call, which matters because the running sample count
// lives in the object.
const TOwnInputFormat kMadeUpFormat{
    "pelvor_made_up", "Made-up PCM container",
    "plvr",           0,
    ProbeMadeUp,      [] { return std::unique_ptr<IOwnDemuxer>(new TMadeUpDemuxer); }};

// Raw bytes in chunks that do not follow frame bounds, cut by the parser stage: AC-3 or
// MP3 by the name's extension.
class TChunkDemuxer : public IOwnDemuxer {
public:
    int ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) override {
        AVStream* stream = avformat_new_stream(&context, nullptr);
        if (!stream) return AVERROR(ENOMEM);
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id =
            request.file_name.ends_with(".ac3") ? AV_CODEC_ID_AC3 : AV_CODEC_ID_MP3;
        stream->time_base = {1, 90000};
        return 0;
    }
    int ReadPacket(AVFormatContext& context, AVPacket& packet) override {
        // av_get_packet answers with a byte count where ReadPacket owes 0: min turns 1000 into 0
        // and lets negative errors through.
        return std::min(av_get_packet(context.pb, &packet, 1000), 0);
    }
    EStreamParsing NeedsParsing(int) const override { return EStreamParsing::Full; }
};

// It has no extension and no probe, so the test that uses it asks for it by name.
const TOwnInputFormat kChunkFormat{
    "pelvor_chunks", "Raw chunks",
    nullptr,         0,
    nullptr,         [] { return std::unique_ptr<IOwnDemuxer>(new TChunkDemuxer); }};

// Formats whose probe answers a score the test chooses.
int g_tie_score = 0;
int ProbeTie(const AVProbeData*) {
    return g_tie_score;
}
// The null factory lets these two take part in probing although they cannot be opened.
const TOwnInputFormat kTieA{"tie_a", "Tie A", nullptr, 0, ProbeTie, nullptr};
const TOwnInputFormat kTieB{"tie_b", "Tie B", nullptr, 0, ProbeTie, nullptr};

// A 16-bit PCM decoder: each packet becomes one frame of its samples.
class TPcmDecoder : public IDecoder {
public:
    explicit TPcmDecoder(const AVCodecParameters& parameters)
        : rate_(parameters.sample_rate), channels_(parameters.ch_layout.nb_channels) {}
    // Holds one packet at a time. While its frame has not been fetched, a further packet is
    // answered with DECSTAT_DATA and not taken, so callers must empty the decoder with
    // ReceiveFrame first. A null packet marks the end.
    EDecoderStatus SendPacket(const AVPacket* packet) override {
        if (ended_) return DECSTAT_END;
        if (!packet) {
            ended_ = true;
            return DECSTAT_READY;
        }
        if (!pending_.empty()) return DECSTAT_DATA;
        // Copied, so the decoder does not depend on the packet after this call.
        pending_.assign(packet->data, packet->data + packet->size);
        return DECSTAT_READY;
    }
    EDecoderStatus ReceiveFrame(AVFrame* frame) override {
        // Waiting samples go out before the end is reported, because pending_ is looked at first.
        if (pending_.empty()) return ended_ ? DECSTAT_END : DECSTAT_READY;
        // av_frame_get_buffer expects a frame without buffers, and needs the format, layout and
        // sample count set before it.
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = rate_;
        av_channel_layout_default(&frame->ch_layout, channels_);
        // Turns bytes into samples per channel: 4096 / (2 * 2) = 1024. Bytes short of a whole
        // sample are dropped, and channels_ must not be 0.
        frame->nb_samples = static_cast<int>(pending_.size()) / (2 * channels_);
        if (av_frame_get_buffer(frame, 0) < 0) return DECSTAT_ERROR;
        std::memcpy(frame->data[0], pending_.data(),
                    static_cast<std::size_t>(frame->nb_samples * 2 * channels_));
        pending_.clear();
        return DECSTAT_DATA;
    }
    // Resets the end mark too, so packets are taken again after a flush.
    void Flush() override {
        pending_.clear();
        ended_ = false;
    }

private:
    int rate_;
    int channels_;
    bool ended_ = false;
    std::vector<std::uint8_t> pending_;
};

int MakePcmDecoder(const AVCodecParameters& parameters, ::AVRational,
                   const std::vector<std::string>&, std::unique_ptr<IDecoder>& decoder) {
    decoder = std::make_unique<TPcmDecoder>(parameters);
    return 0;
}
std::unique_ptr<IEncoder> MakeNoEncoder(const AVCodecContext&) {
    return nullptr;
}

// This and the next entry share the codec id and the decoder factory, so look-ups by id can tell
// them apart just by their place in the table.
const TOwnCodec kOwnPcmA{"own_pcm_a", "Own PCM A", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE,
                         nullptr,     nullptr,     MakePcmDecoder};
const TOwnCodec kOwnPcmB{"own_pcm_b", "Own PCM B", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE,
                         nullptr,     nullptr,     MakePcmDecoder};
// Spelled in capitals while the test looks up mp2, so a match depends on ignoring case.
const TOwnCodec kOwnMp2Encoder{"MP2",   "Own MP2", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, nullptr,
                               nullptr, nullptr,   MakeNoEncoder};

// A parser that hands out every byte as one frame; only its identity matters.
class TMarkerParser : public IParser {
public:
    int Parse(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size,
              std::int64_t, std::int64_t, std::int64_t) override {
        *out = data;
        *out_size = size;
        return size;
    }
    std::int64_t pts() const override { return AV_NOPTS_VALUE; }
    std::int64_t dts() const override { return AV_NOPTS_VALUE; }
    bool key_frame() const override { return true; }
};

// The codec of the parser that leads FFmpeg's list.
AVCodecID LeadingParserCodec() {
    // A null state starts the iteration, so the single call gives the first parser.
    void* state = nullptr;
    return static_cast<AVCodecID>(av_parser_iterate(&state)->codec_ids[0]);
}

// The first audio codec id FFmpeg has no decoder for.
AVCodecID AudioIdWithoutDecoder() {
    const AVCodecDescriptor* d = nullptr;
    while ((d = avcodec_descriptor_next(d)))
        if (d->type == AVMEDIA_TYPE_AUDIO && !avcodec_find_decoder(d->id)) return d->id;
    return AV_CODEC_ID_NONE;
}

// Each test starts from an empty table and gives back the one it found (the program's own
// items, registered when the libraries were loaded), for the tests that follow.
class CodecRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        found_ = RegisteredOwnItems();
        ClearOwnFFmpegItems();
    }
    void TearDown() override {
        // The test's own items go first, then the saved ones return in their old order. That order
        // matters: among First entries the later-registered one wins.
        ClearOwnFFmpegItems();
        for (const TRegistrableItem& item : found_)
            RegisterOwnFFmpegItem(item.format_type, item.item, item.First);
    }

private:
    std::vector<TRegistrableItem> found_;
};

// An item is known by its address: the fourth call names kTieA as a parser, yet its entry keeps
// the input format type and its place, and just loses the First flag. Four calls leave two
// entries.
TEST_F(CodecRegistryTest, RegisteringAgainChangesOnlyTheFirstFlag) {
    RegisterCodec(&kOwnPcmA, false);
    RegisterInputFormat(&kTieA, true);
    RegisterCodec(&kOwnPcmA, true);
    RegisterOwnFFmpegItem(FFRT_PARSER, &kTieA, false);
    const auto items = RegisteredOwnItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].item, &kOwnPcmA);
    EXPECT_TRUE(items[0].First);
    EXPECT_EQ(items[0].format_type, FFRT_CODEC);
    EXPECT_EQ(items[1].item, &kTieA);
    EXPECT_FALSE(items[1].First);
    EXPECT_EQ(items[1].format_type, FFRT_INPUT_FORMAT);
}

TEST_F(CodecRegistryTest, DecoderLookUpOrder) {
    const AVCodecID orphan = AudioIdWithoutDecoder();
    ASSERT_NE(orphan, AV_CODEC_ID_NONE);
    // Static because the table keeps this address until TearDown clears it, after the test body
    // has returned.
    static const TOwnCodec own_orphan{"own_orphan", "Own orphan", AVMEDIA_TYPE_AUDIO, orphan,
                                      nullptr,      nullptr,      MakePcmDecoder};
    const AVCodec* ffmpeg_pcm = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);

    // Appended entries serve only ids FFmpeg cannot decode.
    RegisterCodec(&kOwnPcmA, false);
    RegisterCodec(&own_orphan, false);
    EXPECT_EQ(FindDecoderById(AV_CODEC_ID_PCM_S16LE).ffmpeg(), ffmpeg_pcm);
    EXPECT_EQ(FindDecoderById(orphan).own(), &own_orphan);
    // First entries win over FFmpeg's, the later-registered ahead.
    RegisterCodec(&kOwnPcmA, true);
    EXPECT_EQ(FindDecoderById(AV_CODEC_ID_PCM_S16LE).own(), &kOwnPcmA);
    RegisterCodec(&kOwnPcmB, true);
    EXPECT_EQ(FindDecoderById(AV_CODEC_ID_PCM_S16LE).own(), &kOwnPcmB);
    // Each call goes one candidate down: from B to A, and from the last own decoder to FFmpeg's.
    EXPECT_EQ(CodecAlternative(&kOwnPcmB).own(), &kOwnPcmA);
    EXPECT_EQ(CodecAlternative(&kOwnPcmA).ffmpeg(), ffmpeg_pcm);
}

TEST_F(CodecRegistryTest, EncoderByName) {
    EXPECT_STREQ(FindEncoderByName("CODEC_ID_MP2").ffmpeg()->name, "mp2");
    EXPECT_FALSE(FindEncoderByName("no_such_codec"));
    RegisterCodec(&kOwnMp2Encoder, true);
    EXPECT_EQ(FindEncoderByName("mp2").own(), &kOwnMp2Encoder);
    // A decoder of that name is no encoder.
    RegisterCodec(&kOwnPcmA, true);
    EXPECT_FALSE(FindEncoderByName("own_pcm_a"));
}

TEST_F(CodecRegistryTest, AudioDecoderForTheRequestedSampleFormat) {
    const TAvCodecContextPtr context(avcodec_alloc_context3(nullptr));
    context->codec_type = AVMEDIA_TYPE_AUDIO;
    context->codec_id = AV_CODEC_ID_MP3;
    struct Case {
        AVSampleFormat requested;
        const char* expected;
    } cases[] = {
        {AV_SAMPLE_FMT_NONE, "mp3float"},
        {AV_SAMPLE_FMT_FLTP, "mp3float"},
        {AV_SAMPLE_FMT_S16P, "mp3"},
        {AV_SAMPLE_FMT_DBL, "mp3float"}, // nobody takes it: the first decoder
    };
    for (const Case& c : cases) {
        context->request_sample_fmt = c.requested;
        EXPECT_EQ(FindDecoderForContext(*context).name(), c.expected) << c.requested;
    }
    // The last row's sample format is still requested here and must not influence the choice for
    // video.
    context->codec_type = AVMEDIA_TYPE_VIDEO;
    context->codec_id = AV_CODEC_ID_H264;
    EXPECT_EQ(FindDecoderForContext(*context).ffmpeg(), avcodec_find_decoder(AV_CODEC_ID_H264));
}

TEST_F(CodecRegistryTest, ProbeTiesGoToTheEarlierInLookUpOrder) {
    std::ifstream wav(test::Fixtures().wav, std::ios::binary);
    // The zeroed padding after the 2048 probed bytes is there because probe functions may read
    // past the given size; the size in data leaves it out.
    std::vector<std::uint8_t> bytes(2048 + AVPROBE_PADDING_SIZE, 0);
    wav.read(reinterpret_cast<char*>(bytes.data()), 2048);
    const std::string name = test::Fixtures().wav.string();
    AVProbeData data{name.c_str(), bytes.data(), 2048, nullptr};
    int score = 0;
    ASSERT_EQ(ProbeInputFormat(data, true, score).name(), "wav");
    // Both tie formats now answer exactly the score of wav, so from here on the order decides.
    g_tie_score = score;

    RegisterInputFormat(&kTieA, false);
    EXPECT_EQ(ProbeInputFormat(data, true, score).name(), "wav");
    RegisterInputFormat(&kTieA, true);
    EXPECT_EQ(ProbeInputFormat(data, true, score).own, &kTieA);
    RegisterInputFormat(&kTieB, true);
    EXPECT_EQ(ProbeInputFormat(data, true, score).own, &kTieB);
    // The tied winners left score as it was, so this beats wav by one. Once the next two lines
    // take the First flags away, the tie formats compete as appended entries, and A wins as the
    // earlier registered.
    g_tie_score = score + 1;
    RegisterInputFormat(&kTieA, false);
    RegisterInputFormat(&kTieB, false);
    EXPECT_EQ(ProbeInputFormat(data, true, score).own, &kTieA); // a higher score wins anywhere
    EXPECT_EQ(FindInputFormat("tie_b").own, &kTieB);
    EXPECT_EQ(FindInputFormat("wav").name(), "wav");
    EXPECT_FALSE(FindInputFormat("no_such_format"));
}

TEST_F(CodecRegistryTest, AForcedOwnFormatWithoutDemuxerIsRefused) {
    RegisterInputFormat(&kTieA, false);
    TDemuxOpenRequest request;
    // A real wav file, so the refusal comes from the missing factory and not from the input.
    request.file_name = test::Fixtures().wav.string();
    request.format_name = "tie_a";
    std::unique_ptr<TDemuxSource> source;
    EXPECT_EQ(TDemuxSource::Open(std::move(request), source), AVERROR(ENOSYS));
    EXPECT_FALSE(source);
}

TEST_F(CodecRegistryTest, OwnParsersComeFirstForTheirCodecs) {
    static const TOwnParser marker{{LeadingParserCodec()},
                                   [] { return std::unique_ptr<IParser>(new TMarkerParser); }};
    // A null parser would pass here as well; what counts is that the answer is not the marker.
    EXPECT_EQ(dynamic_cast<TMarkerParser*>(OpenParser(LeadingParserCodec()).get()), nullptr);
    RegisterParser(&marker, true);
    EXPECT_NE(dynamic_cast<TMarkerParser*>(OpenParser(LeadingParserCodec()).get()), nullptr);
    EXPECT_EQ(OpenParser(AV_CODEC_ID_NONE), nullptr);
}

TEST_F(CodecRegistryTest, AnOwnContainerDecodesThroughAFirstOwnDecoder) {
    RegisterInputFormat(&kMadeUpFormat, true);
    RegisterCodec(&kOwnPcmA, true);
    test::ScratchFolder scratch;
    std::string content(kMagic, kMagicSize);
    // The left channel counts up and the right stays 0: sample 300 is 2C 01 00 00. A lost or
    // shifted byte would thus show in the final comparison.
    for (int i = 0; i < 3000; ++i)
        content += std::string{static_cast<char>(i), static_cast<char>(i >> 8), 0, 0};
    TDemuxOpenRequest request;
    request.file_name = scratch.Write("tone.plvr", content).string();
    std::unique_ptr<TDemuxSource> source;
    // No format name is given, so the format has to be found from the file itself.
    ASSERT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    EXPECT_EQ(source->format().own, &kMadeUpFormat);
    ASSERT_EQ(source->streams().size(), 1u);
    const AVStream* stream = source->streams()[0];
    const TCodecRef codec = FindDecoderById(stream->codecpar->codec_id);
    EXPECT_EQ(codec.own(), &kOwnPcmA);
    std::unique_ptr<IDecoder> decoder;
    ASSERT_EQ(OpenDecoder(codec, *stream->codecpar, stream->time_base, {}, decoder), 0);

    const TAvFramePtr frame(av_frame_alloc());
    std::string decoded;
    TPacket packet;
    // An error ends the loop just like the end of the file; the comparison after it catches a
    // short result.
    while (source->ReadPacket(packet) == 0) {
        ASSERT_EQ(decoder->SendPacket(packet.get()), DECSTAT_READY);
        // The decoder must be emptied here, or it would not take the next packet.
        while (decoder->ReceiveFrame(frame.get()) == DECSTAT_DATA)
            decoded.append(reinterpret_cast<const char*>(frame->data[0]),
                           static_cast<std::size_t>(frame->nb_samples) * 4);
    }
    EXPECT_EQ(decoded, content.substr(kMagicSize));
}

TEST_F(CodecRegistryTest, TheParserStageCutsRawFramesAsFfprobeLists) {
    RegisterInputFormat(&kChunkFormat, false);
    for (const auto& file : {test::Fixtures().raw_ac3, test::Fixtures().raw_mp3}) {
        TDemuxOpenRequest request;
        request.file_name = file.string();
        request.format_name = "pelvor_chunks";
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(TDemuxSource::Open(std::move(request), source), 0);
        std::string ours;
        TPacket packet;
        while (source->ReadPacket(packet) == 0) {
            // TChunkDemuxer sets no key flag on its 1000-byte chunks, so the flag has to be added
            // after it, when the frames are cut.
            EXPECT_TRUE(packet->flags & AV_PKT_FLAG_KEY);
            ours += std::to_string(packet->size) + "\n";
        }
        const std::string peer = test::PeerOutput(
            "ffprobe -v error -of csv=p=0 -show_entries packet=size '" + file.string() + "'");
        EXPECT_EQ(ours, peer) << file;
    }
}

} // namespace codec_registry_test
} // namespace pelvor
