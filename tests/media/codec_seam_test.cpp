#include "media/codec_seam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
}

#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace codec_seam_test {

namespace fs = std::filesystem;
using Hashes = std::vector<std::string>;

struct FreeFrame {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;

using test::Md5;

// A frame's bytes as a rawvideo or packed PCM encoder lays them out.
std::vector<std::uint8_t> FrameBytes(const AVFrame& frame, AVMediaType type) {
    std::vector<std::uint8_t> bytes;
    if (type == AVMEDIA_TYPE_VIDEO) {
        const auto format = static_cast<AVPixelFormat>(frame.format);
        bytes.resize(static_cast<std::size_t>(
            av_image_get_buffer_size(format, frame.width, frame.height, 1)));
        av_image_copy_to_buffer(bytes.data(), static_cast<int>(bytes.size()), frame.data,
                                frame.linesize, format, frame.width, frame.height, 1);
        return bytes;
    }
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const int sample_bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    for (int s = 0; s < frame.nb_samples; ++s)
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* sample =
                planar ? frame.extended_data[c] + s * sample_bytes
                       : frame.extended_data[0] + (s * channels + c) * sample_bytes;
            bytes.insert(bytes.end(), sample, sample + sample_bytes);
        }
    return bytes;
}

// The encoder ffmpeg needs to write a frame's bytes as they are.
std::string RawEncoderFor(const AVFrame& frame, AVMediaType type) {
    return type == AVMEDIA_TYPE_VIDEO ? "rawvideo" : test::PackedPcmEncoder(frame.format);
}

// Decodes the first stream of a type through the seam, handing every frame to `use`.
template <typename Use> void DecodeFirst(const fs::path& file, AVMediaType type, const Use& use) {
    TDemuxOpenRequest request;
    request.file_name = file.string();
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    const AVStream* stream = nullptr;
    for (const AVStream* s : source->streams())
        if (!stream && s->codecpar->codec_type == type) stream = s;
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<IDecoder> decoder;
    ASSERT_EQ(OpenDecoder(FindDecoderById(stream->codecpar->codec_id), *stream->codecpar,
                          stream->time_base, {}, decoder),
              0);
    FramePtr frame(av_frame_alloc());
    auto drain = [&] {
        EDecoderStatus status;
        while ((status = decoder->ReceiveFrame(frame.get())) == DECSTAT_DATA)
            use(*frame);
        return status;
    };
    TPacket packet;
    while (source->ReadPacket(packet) == 0) {
        if (packet->stream_index != stream->index) continue;
        ASSERT_EQ(decoder->SendPacket(packet.get()), DECSTAT_READY);
        ASSERT_EQ(drain(), DECSTAT_READY);
    }
    ASSERT_EQ(decoder->SendPacket(nullptr), DECSTAT_READY);
    EXPECT_EQ(drain(), DECSTAT_END);
    EXPECT_EQ(decoder->SendPacket(packet.get()), DECSTAT_END);
}

struct DecodeCase {
    const char* name;
    fs::path test::MediaFixtures::*file;
    AVMediaType type;
};

class DecodeAgainstFfmpeg : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeAgainstFfmpeg, FramesHashAsFfmpegDecodesThem) {
    const fs::path& file = test::Fixtures().*GetParam().file;
    const AVMediaType type = GetParam().type;
    Hashes ours;
    std::string raw_encoder;
    DecodeFirst(file, type, [&](const AVFrame& frame) {
        ours.push_back(Md5(FrameBytes(frame, type)));
        raw_encoder = RawEncoderFor(frame, type);
    });
    ASSERT_FALSE(ours.empty());
    const bool video = type == AVMEDIA_TYPE_VIDEO;
    const Hashes peer =
        test::PeerHashes("-i '" + file.string() + "' -map 0:" + (video ? "v" : "a") +
                         ":0 -fps_mode passthrough -c:" + (video ? "v " : "a ") + raw_encoder);
    EXPECT_EQ(ours, peer);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DecodeAgainstFfmpeg,
    ::testing::Values(DecodeCase{"h264_with_b_frames", &test::MediaFixtures::mkv,
                                 AVMEDIA_TYPE_VIDEO},
                      DecodeCase{"aac", &test::MediaFixtures::mp4, AVMEDIA_TYPE_AUDIO},
                      DecodeCase{"mp3", &test::MediaFixtures::mp3, AVMEDIA_TYPE_AUDIO},
                      DecodeCase{"vorbis", &test::MediaFixtures::ogg, AVMEDIA_TYPE_AUDIO},
                      DecodeCase{"flac", &test::MediaFixtures::flac, AVMEDIA_TYPE_AUDIO},
                      DecodeCase{"pcm_s24le", &test::MediaFixtures::wav24, AVMEDIA_TYPE_AUDIO}),
    [](const auto& info) { return std::string(info.param.name); });

// Encodes the tone of the wav fixture through the seam, in the frame sizes the encoder asks.
Hashes EncodeTone(const char* encoder_name) {
    Hashes hashes;
    const TCodecRef codec = FindEncoderByName(encoder_name);
    EXPECT_TRUE(codec) << encoder_name;
    if (!codec) return hashes;
    std::unique_ptr<IEncoder> encoder;
    AVAudioFifo* fifo = nullptr;
    TPacket packet;
    FramePtr chunk(av_frame_alloc());
    std::int64_t pts = 0;
    auto send = [&](const AVFrame* frame) {
        EXPECT_EQ(encoder->SendFrame(frame), DECSTAT_READY);
        while (encoder->ReceivePacket(packet.get()) == DECSTAT_DATA)
            hashes.push_back(Md5({packet->data, packet->data + packet->size}));
    };
    auto send_chunk = [&](int samples) {
        av_frame_unref(chunk.get());
        chunk->nb_samples = samples;
        chunk->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&chunk->ch_layout, 2);
        chunk->pts = pts;
        pts += samples;
        EXPECT_EQ(av_frame_get_buffer(chunk.get(), 0), 0);
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(chunk->extended_data), samples);
        send(chunk.get());
    };
    DecodeFirst(test::Fixtures().wav, AVMEDIA_TYPE_AUDIO, [&](const AVFrame& frame) {
        if (!encoder) {
            EXPECT_EQ(OpenEncoder(
                          codec,
                          [&](AVCodecContext& c) {
                              c.sample_fmt = static_cast<AVSampleFormat>(frame.format);
                              c.sample_rate = frame.sample_rate;
                              av_channel_layout_default(&c.ch_layout, frame.ch_layout.nb_channels);
                              c.time_base = {1, frame.sample_rate};
                          },
                          {}, encoder),
                      0);
            fifo = av_audio_fifo_alloc(static_cast<AVSampleFormat>(frame.format), 2, 1);
        }
        if (!encoder) return;
        if (encoder->FrameSize() == 0) return send(&frame);
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(frame.extended_data), frame.nb_samples);
        while (av_audio_fifo_size(fifo) >= encoder->FrameSize())
            send_chunk(encoder->FrameSize());
    });
    if (encoder) {
        if (av_audio_fifo_size(fifo) > 0) send_chunk(av_audio_fifo_size(fifo));
        send(nullptr);
    }
    av_audio_fifo_free(fifo);
    return hashes;
}

TEST(EncoderSeam, PacketsOfAToneEqualFfmpegs) {
    for (const char* name : {"mp2", "flac", "pcm_s16le"}) {
        const Hashes peer =
            test::PeerHashes("-i '" + test::Fixtures().wav.string() + "' -c:a " + name);
        EXPECT_EQ(EncodeTone(name), peer) << name;
    }
}

TEST(CodecSeam, StatusesOfSendingAndReceiving) {
    struct Case {
        int result;
        bool sending;
        EDecoderStatus expected;
    } cases[] = {
        {0, true, DECSTAT_READY},
        {AVERROR(EAGAIN), true, DECSTAT_DATA},
        {0, false, DECSTAT_DATA},
        {AVERROR(EAGAIN), false, DECSTAT_READY},
        {AVERROR_EOF, false, DECSTAT_END},
        {AVERROR_EOF, true, DECSTAT_END},
        {AVERROR_INVALIDDATA, true, DECSTAT_ERROR},
        {AVERROR(ENOMEM), false, DECSTAT_ERROR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecoderStatusFromFFmpeg(c.result, c.sending), c.expected) << c.result;
}

TEST(CodecSeam, RefusesCodecsOfTheWrongKind) {
    std::unique_ptr<IDecoder> decoder;
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    EXPECT_EQ(OpenDecoder(FindEncoderByName("mp2"), *parameters, {1, 1}, {}, decoder),
              AVERROR(EINVAL));
    EXPECT_EQ(OpenDecoder(TCodecRef(), *parameters, {1, 1}, {}, decoder), AVERROR(EINVAL));
    avcodec_parameters_free(&parameters);
    std::unique_ptr<IEncoder> encoder;
    EXPECT_EQ(OpenEncoder(
                  FindDecoderById(AV_CODEC_ID_MP3), [](AVCodecContext&) {}, {}, encoder),
              AVERROR(EINVAL));
    EXPECT_FALSE(decoder);
    EXPECT_FALSE(encoder);
}

} // namespace codec_seam_test
} // namespace pelvor
