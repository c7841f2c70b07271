// The raw video decoder against ffmpeg's framemd5 of ffmpeg-made AVIs, and on packets
// written here for what those files do not show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/codecs/own_decoders.h"
#include "picture/convert/color_standards.h"
#include "picture/core/av_owners.h"
#include "tests/common/peer_tools.h"
#include "tests/media/ffmpeg_log_pieces.h"
#include "tests/media/own_decoder_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace raw_video_decoder_test {

using Bytes = std::vector<std::uint8_t>;

TEST(RawVideoDecoder, AvisDecodeToTheFramesFfmpegDecodes) {
    RegisterOwnItemTable();
    const auto& files = test::OwnDecoderFiles().raw_video;
    // ffmpeg decodes every file in one run, file i to its output stream i.
    std::string inputs, maps;
    for (std::size_t i = 0; i < files.size(); ++i) {
        inputs += "-i " + test::Quote(files[i].path) + " ";
        maps += "-map " + std::to_string(i) + ":v ";
    }
    const auto peers = test::PeerHashesByStream(inputs + maps + "-c:v rawvideo");
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].pixel_format);
        std::vector<std::string> ours;
        test::DecodeFirst(files[i].path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame& frame) {
            ours.push_back(test::Md5(test::FrameBytes(frame, AVMEDIA_TYPE_VIDEO)));
        });
        ASSERT_EQ(ours.size(), 5u);
        const auto peer = peers.find(int(i));
        ASSERT_NE(peer, peers.end());
        EXPECT_EQ(ours, peer->second);
    }
}

TAvCodecParametersPtr RawParameters(int width, int height, AVPixelFormat format, std::uint32_t tag,
                                    int bits = 0) {
    TAvCodecParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
    parameters->width = width;
    parameters->height = height;
    parameters->format = format;
    parameters->codec_tag = tag;
    parameters->bits_per_coded_sample = bits;
    return parameters;
}

std::unique_ptr<IDecoder> OpenRaw(const AVCodecParameters& parameters, int expected = 0) {
    std::unique_ptr<IDecoder> decoder;
    EXPECT_EQ(OpenDecoder(&kRawVideoDecoder, parameters, {1, 25}, {}, decoder), expected);
    return decoder;
}

// Sends one packet and receives its frame; null frame when none came.
TAvFramePtr DecodeOne(IDecoder& decoder, const Bytes& bytes, EDecoderStatus expected_send) {
    const TAvPacketPtr packet(av_packet_alloc());
    av_new_packet(packet.get(), int(bytes.size()));
    std::memcpy(packet->data, bytes.data(), bytes.size());
    EXPECT_EQ(decoder.SendPacket(packet.get()), expected_send);
    TAvFramePtr frame(av_frame_alloc());
    if (decoder.ReceiveFrame(frame.get()) != DECSTAT_DATA) frame.reset();
    return frame;
}

Bytes Row(const AVFrame& frame, int plane, int y, int bytes) {
    const std::uint8_t* row = frame.data[plane] + std::ptrdiff_t(frame.linesize[plane]) * y;
    return {row, row + bytes};
}

// A stream that names no pixel format takes it from its tag, and full-range YUV from such a
// tag becomes studio range; a named format is copied as it is.
TEST(RawVideoDecoder, StudioRangeOnlyWhenTheFormatCameFromTheTag) {
    // 2x2 I420: luma 0, 255, 128, 64; chroma 0 and 255.
    const Bytes packet{0, 255, 128, 64, 0, 255};
    const auto& studio_y = FullToStudioY();
    const auto& studio_uv = FullToStudioUV();
    struct Case {
        AVPixelFormat named;
        Bytes luma_row0, luma_row1;
        std::uint8_t u, v;
        AVColorRange range;
    } cases[] = {
        {AV_PIX_FMT_NONE,
         {studio_y[0], studio_y[255]},
         {studio_y[128], studio_y[64]},
         studio_uv[0],
         studio_uv[255],
         AVCOL_RANGE_MPEG},
        {AV_PIX_FMT_YUV420P, {0, 255}, {128, 64}, 0, 255, AVCOL_RANGE_UNSPECIFIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const auto decoder = OpenRaw(*RawParameters(2, 2, c.named, MKTAG('I', '4', '2', '0')));
        ASSERT_TRUE(decoder);
        const TAvFramePtr frame = DecodeOne(*decoder, packet, DECSTAT_READY);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(Row(*frame, 0, 0, 2), c.luma_row0);
        EXPECT_EQ(Row(*frame, 0, 1, 2), c.luma_row1);
        EXPECT_EQ(frame->data[1][0], c.u);
        EXPECT_EQ(frame->data[2][0], c.v);
        EXPECT_EQ(frame->color_range, c.range);
    }
}

// Bottom-up DIBs ("TOPD") come out top line first, with the 4-byte padding of each stored
// line skipped; a short packet is refused; a frame kept by the caller stays as it was.
TEST(RawVideoDecoder, BottomUpLinesPaddingShortPacketsAndKeptFrames) {
    const auto decoder = OpenRaw(*RawParameters(1, 3, AV_PIX_FMT_BGR24, MKTAG('T', 'O', 'P', 'D')));
    ASSERT_TRUE(decoder);
    // Three stored lines of one pixel, each padded to 4 bytes, the bottom line first.
    const Bytes first{7, 8, 9, 0, 4, 5, 6, 0, 1, 2, 3, 0};
    const TAvFramePtr kept = DecodeOne(*decoder, first, DECSTAT_READY);
    ASSERT_TRUE(kept);
    EXPECT_EQ(Row(*kept, 0, 0, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(Row(*kept, 0, 2, 3), (Bytes{7, 8, 9}));
    EXPECT_FALSE(DecodeOne(*decoder, Bytes(8, 0), DECSTAT_ERROR));
    EXPECT_TRUE(DecodeOne(*decoder, Bytes(9, 0xEE), DECSTAT_READY)); // unpadded lines
    EXPECT_EQ(Row(*kept, 0, 0, 3), (Bytes{1, 2, 3}));
}

std::uint32_t PaletteEntry(const AVFrame& frame, int index) {
    std::uint32_t entry;
    std::memcpy(&entry, frame.data[1] + 4 * index, 4);
    return entry;
}

// pal8 frames carry the stream's palette (AVI quads in the extradata, before FFmpeg's
// bottom-up trailer) until a packet brings another, which then stays.
TEST(RawVideoDecoder, PalettesComeFromTheExtradataOrPacketsAndStay) {
    TAvCodecParametersPtr parameters = RawParameters(2, 1, AV_PIX_FMT_PAL8, 0, 8);
    const Bytes extradata{0x30, 0x20, 0x10, 0x00, 0x33, 0x22, 0x11, 0x7F, 'B',
                          'o',  't',  't',  'o',  'm',  'U',  'p',  0};
    parameters->extradata =
        static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(parameters->extradata, extradata.data(), extradata.size());
    parameters->extradata_size = int(extradata.size());
    const auto decoder = OpenRaw(*parameters);
    ASSERT_TRUE(decoder);

    const TAvFramePtr from_stream = DecodeOne(*decoder, {1, 0, 0, 0}, DECSTAT_READY);
    ASSERT_TRUE(from_stream);
    EXPECT_EQ(PaletteEntry(*from_stream, 0), 0xFF102030u);
    EXPECT_EQ(PaletteEntry(*from_stream, 1), 0xFF112233u);
    EXPECT_EQ(PaletteEntry(*from_stream, 2), 0u);
    EXPECT_EQ(Row(*from_stream, 0, 0, 2), (Bytes{1, 0}));

    const TAvPacketPtr packet(av_packet_alloc());
    av_new_packet(packet.get(), 4);
    std::memset(packet->data, 2, 4);
    std::uint8_t* palette =
        av_packet_new_side_data(packet.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    std::memset(palette, 0, AVPALETTE_SIZE);
    palette[8] = 0x44; // entry 2, blue
    EXPECT_EQ(decoder->SendPacket(packet.get()), DECSTAT_READY);
    TAvFramePtr from_packet(av_frame_alloc());
    ASSERT_EQ(decoder->ReceiveFrame(from_packet.get()), DECSTAT_DATA);
    EXPECT_EQ(PaletteEntry(*from_packet, 2), 0x44u);
    const TAvFramePtr kept = DecodeOne(*decoder, {2, 2, 0, 0}, DECSTAT_READY);
    ASSERT_TRUE(kept);
    EXPECT_EQ(PaletteEntry(*kept, 2), 0x44u);
    EXPECT_EQ(PaletteEntry(*kept, 1), 0u);
}

TEST(RawVideoDecoder, RefusedStreams) {
    struct Case {
        const char* name;
        TAvCodecParametersPtr parameters;
        int expected;
    } cases[] = {
        {"4-bit palettised DIB", RawParameters(8, 8, AV_PIX_FMT_NONE, 0, 4), AVERROR_PATCHWELCOME},
        {"4-bit palettised QuickTime",
         RawParameters(8, 8, AV_PIX_FMT_PAL8, MKTAG('r', 'a', 'w', ' '), 4), AVERROR_PATCHWELCOME},
        {"no size", RawParameters(0, 8, AV_PIX_FMT_GRAY8, 0), AVERROR_INVALIDDATA},
        {"a size beyond any picture", RawParameters(1 << 30, 1 << 30, AV_PIX_FMT_GRAY8, 0),
         AVERROR_INVALIDDATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ReceivedPieces received;
        EXPECT_FALSE(OpenRaw(*c.parameters, c.expected));
        // A refusal that says why says it on a line of its own.
        for (const std::string& piece : test::ReceivedPieces::Pieces())
            EXPECT_TRUE(piece.ends_with('\n')) << piece;
    }
}

// Pictures in a format the picture layer has no row for are FFmpeg's raw decoder's.
TEST(RawVideoDecoder, FormatsWithoutAPictureRowGoToFfmpegsDecoder) {
    const auto decoder = OpenRaw(*RawParameters(4, 4, AV_PIX_FMT_P010LE, 0));
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->Context());
    EXPECT_EQ(decoder->Context()->codec, avcodec_find_decoder(AV_CODEC_ID_RAWVIDEO));
}

} // namespace raw_video_decoder_test
} // namespace pelvor
