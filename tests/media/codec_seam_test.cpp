/*
 * Compares hashes of decoded frames and encoded packets with the hashes ffmpeg gives for the same
 * fixtures. The decode test is run over a table of fixtures, each hashed in the raw form its own
 * frames call for. The encode test first decodes the wav fixture, then regroups its samples
 * through a FIFO where the encoder wants a fixed frame size. The other tests need no ffmpeg run:
 * they check how packet memory is reused, how FFmpeg results become statuses, and which codecs are
 * refused.
 */
#include "media/codec_seam.h"
#include "picture/core/av_owners.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace codec_seam_test {

namespace fs = std::filesystem;
using Hashes = std::vector<std::string>;

using test::DecodeFirst;
using test::FrameBytes;
using test::Md5;
using test::RawEncoderFor;

struct DecodeCase {
    const char* name;
    // A pointer to member rather than a path, so the case table can be built at registration while
    // test::Fixtures() is called only inside the running test.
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
        // Overwritten by each frame: the last one's format picks the raw encoder for the whole
        // ffmpeg run.
        raw_encoder = RawEncoderFor(frame, type);
    });
    // Without a frame raw_encoder is still empty, and the command below would lack its codec name.
    ASSERT_FALSE(ours.empty());
    const bool video = type == AVMEDIA_TYPE_VIDEO;
    // For the video case the options read "-map 0:v:0 -fps_mode passthrough -c:v " and the raw
    // encoder. Passthrough keeps ffmpeg from repeating or dropping pictures to even out the rate,
    // which would put the two lists out of step.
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
    TAvFramePtr chunk(av_frame_alloc());
    std::int64_t pts = 0;
    // Takes out all waiting packets after each frame, so the encoder has room and the next
    // SendFrame can be expected to answer DECSTAT_READY. A null frame starts the flush, and the
    // same loop then collects the packets held back.
    auto send = [&](const AVFrame* frame) {
        EXPECT_EQ(encoder->SendFrame(frame), DECSTAT_READY);
        while (encoder->ReceivePacket(packet.get()) == DECSTAT_DATA)
            hashes.push_back(Md5({packet->data, packet->data + packet->size}));
    };
    auto send_chunk = [&](int samples) {
        // Drops the last chunk's buffer and resets the frame's fields, so everything
        // av_frame_get_buffer needs has to be set again below.
        av_frame_unref(chunk.get());
        chunk->nb_samples = samples;
        // Must agree with the FIFO, which takes the decoded frame's format and two channels: this
        // relies on the wav fixture decoding to 16-bit stereo.
        chunk->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&chunk->ch_layout, 2);
        chunk->pts = pts;
        // Counted in samples, matching the 1/sample_rate time base: chunks of 1152 start at 0,
        // 1152, 2304.
        pts += samples;
        EXPECT_EQ(av_frame_get_buffer(chunk.get(), 0), 0);
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(chunk->extended_data), samples);
        send(chunk.get());
    };
    DecodeFirst(test::Fixtures().wav, AVMEDIA_TYPE_AUDIO, [&](const AVFrame& frame) {
        // The encoder is opened on the first frame, because the sample format and rate come from
        // it.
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
            // Room for one sample is enough to begin with, as av_audio_fifo_write enlarges the
            // FIFO when needed.
            fifo = av_audio_fifo_alloc(static_cast<AVSampleFormat>(frame.format), 2, 1);
        }
        if (!encoder) return;
        // A frame size of 0 means any sample count is accepted, so the decoded frame goes in
        // directly and the FIFO stays empty.
        if (encoder->FrameSize() == 0) return send(&frame);
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(frame.extended_data), frame.nb_samples);
        // What is left waits for the next frame: 4096 queued samples at a frame size of 1152 give
        // three chunks and leave 640.
        while (av_audio_fifo_size(fifo) >= encoder->FrameSize())
            send_chunk(encoder->FrameSize());
    });
    if (encoder) {
        // The short remainder has to go before the null frame, after which the encoder takes no
        // more input.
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

// An encoder that lets the caller give packet memory gets the buffer of the packet let go
// before, its padding cleared.
TEST(EncoderSeam, APacketLetGoGivesItsMemoryToTheNext) {
    std::unique_ptr<IEncoder> encoder;
    ASSERT_EQ(OpenEncoder(
                  FindEncoderByName("pcm_s16le"),
                  [](AVCodecContext& c) {
                      c.sample_fmt = AV_SAMPLE_FMT_S16;
                      c.sample_rate = 48000;
                      av_channel_layout_default(&c.ch_layout, 2);
                      c.time_base = {1, 48000};
                  },
                  {}, encoder),
              0);
    TAvFramePtr frame(av_frame_alloc());
    frame->nb_samples = 1024;
    frame->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&frame->ch_layout, 2);
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    // 1024 samples of 2 channels at 2 bytes each fill exactly 4096 bytes, the packet size expected
    // below.
    std::memset(frame->data[0], 0x5A, 4096);
    TPacket packet;
    std::vector<const std::uint8_t*> buffers;
    for (int i = 0; i < 3; ++i) {
        frame->pts = i * 1024;
        ASSERT_EQ(encoder->SendFrame(frame.get()), DECSTAT_READY);
        ASSERT_EQ(encoder->ReceivePacket(packet.get()), DECSTAT_DATA);
        ASSERT_EQ(packet->size, 4096);
        EXPECT_EQ(packet->data[4095], 0x5A);
        for (int b = 0; b < AV_INPUT_BUFFER_PADDING_SIZE; ++b)
            ASSERT_EQ(packet->data[4096 + b], 0) << b;
        // Kept only to compare addresses; the memory is not read through it after the unref.
        buffers.push_back(packet->data);
        // Dirties the padding before letting go, so the zeros found in the next round must have
        // been written anew.
        std::memset(packet->data + 4096, 0xEE, AV_INPUT_BUFFER_PADDING_SIZE);
        av_packet_unref(packet.get());
    }
    EXPECT_EQ(buffers[1], buffers[0]);
    EXPECT_EQ(buffers[2], buffers[0]);
}

TEST(CodecSeam, StatusesOfSendingAndReceiving) {
    struct Case {
        int result;
        // Decides what 0 and EAGAIN mean: a send that would block needs output taken first
        // (DECSTAT_DATA), a receive that would block needs more input (DECSTAT_READY).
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
    const TAvCodecParametersPtr parameters(avcodec_parameters_alloc());
    EXPECT_EQ(OpenDecoder(FindEncoderByName("mp2"), *parameters, {1, 1}, {}, decoder),
              AVERROR(EINVAL));
    EXPECT_EQ(OpenDecoder(TCodecRef(), *parameters, {1, 1}, {}, decoder), AVERROR(EINVAL));
    std::unique_ptr<IEncoder> encoder;
    EXPECT_EQ(OpenEncoder(
                  FindDecoderById(AV_CODEC_ID_MP3), [](AVCodecContext&) {}, {}, encoder),
              AVERROR(EINVAL));
    // A refused open must also leave the caller's pointer empty.
    EXPECT_FALSE(decoder);
    EXPECT_FALSE(encoder);
}

} // namespace codec_seam_test
} // namespace pelvor
