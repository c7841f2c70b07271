// The Blu-ray LPCM decoder against ffmpeg's decoding of ffmpeg-made m2ts files, against
// lavc's own decoder fed the same packets, and on packets written here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "media/codecs/own_decoders.h"
#include "picture/core/av_owners.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/own_decoder_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace bluray_pcm_decoder_test {

using Bytes = std::vector<std::uint8_t>;

// A packet: the 4-byte header, then the payload as given.
Bytes LpcmPacket(int payload_size, int assignment, int rate_code, int bits_code,
                 const Bytes& payload) {
    // The size goes in big-endian and is stated apart from the payload, so a case can declare more
    // or less than it carries. For size 960, assignment 3, rate code 1 and bits code 1 the header
    // is 03 C0 31 40.
    Bytes packet{std::uint8_t(payload_size >> 8), std::uint8_t(payload_size),
                 std::uint8_t(assignment << 4 | rate_code), std::uint8_t(bits_code << 6)};
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

// What one packet led to. Without a frame the fields after has_frame keep their defaults, so
// has_frame must be looked at first.
struct Decoded {
    EDecoderStatus sent = DECSTAT_CLOSED;
    bool has_frame = false;
    int channels = 0;
    std::uint64_t layout = 0;
    int rate = 0;
    int samples = 0;
    int format = AV_SAMPLE_FMT_NONE;
    Bytes bytes; // interleaved
};

// Sends each packet to a decoder opened from `codec`; what the last one gave.
Decoded DecodePackets(const TCodecRef& codec, const std::vector<Bytes>& packets,
                      std::vector<Decoded>* all = nullptr) {
    // Just the type and id are filled in, so the channels, rate and sample format have to come
    // from the packet headers.
    const TAvCodecParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_PCM_BLURAY;
    std::unique_ptr<IDecoder> decoder;
    EXPECT_EQ(OpenDecoder(codec, *parameters, {1, 90000}, {}, decoder), 0);
    Decoded last;
    // A failed opening is already reported above; returning here leaves the list of results
    // without entries.
    if (!decoder) return last;
    TAvFramePtr frame(av_frame_alloc());
    for (Bytes packet_bytes : packets) {
        const TAvPacketPtr packet(av_packet_alloc());
        av_new_packet(packet.get(), int(packet_bytes.size()));
        std::memcpy(packet->data, packet_bytes.data(), packet_bytes.size());
        // Cleared for every packet, or one without a frame would show the previous frame's values.
        last = {};
        last.sent = decoder->SendPacket(packet.get());
        if (decoder->ReceiveFrame(frame.get()) == DECSTAT_DATA) {
            last.has_frame = true;
            last.channels = frame->ch_layout.nb_channels;
            last.layout = frame->ch_layout.u.mask;
            last.rate = frame->sample_rate;
            last.samples = frame->nb_samples;
            last.format = frame->format;
            last.bytes = test::FrameBytes(*frame, AVMEDIA_TYPE_AUDIO);
        }
        // Packets without a frame get an entry too, which keeps the index equal to the packet's.
        if (all) all->push_back(last);
    }
    return last;
}

// The copy avoids reading through a misaligned or wrongly typed pointer. The index counts samples,
// not bytes.
std::int32_t S32At(const Bytes& bytes, std::size_t index) {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + 4 * index, 4);
    return value;
}

std::int16_t S16At(const Bytes& bytes, std::size_t index) {
    std::int16_t value;
    std::memcpy(&value, bytes.data() + 2 * index, 2);
    return value;
}

// Channels are stored in pairs, so mono takes two and 3.0 takes four, and the extra one must not
// reach the output. A 16-bit mono payload of 8 bytes is therefore 2 samples, not 4. Rows with 0
// channels hold packets that must give no frame.
TEST(BluRayPcmDecoder, PacketsWrittenHere) {
    const Bytes stereo16(960, 0x11);
    struct Case {
        const char* name;
        Bytes packet;
        int channels; // 0: no frame
        std::uint64_t layout;
        int rate;
        int samples;
        // May cover less than the whole output: the first case checks 2 of its 480 values.
        std::vector<std::int32_t> first; // the first interleaved samples
    } cases[] = {
        {"stereo 16-bit 960 bytes",
         LpcmPacket(960, 3, 1, 1, stereo16),
         2,
         AV_CH_LAYOUT_STEREO,
         48000,
         240,
         {0x1111, 0x1111}},
        {"24-bit fills the low byte",
         LpcmPacket(6, 3, 4, 3, {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}),
         2,
         AV_CH_LAYOUT_STEREO,
         96000,
         1,
         {0x12345656, std::int32_t(0xABCDEFEF)}},
        {"20-bit sits left-justified",
         LpcmPacket(6, 3, 5, 2, {0x01, 0x23, 0x45, 0x80, 0, 0x10}),
         2,
         AV_CH_LAYOUT_STEREO,
         192000,
         1,
         {0x01234500, std::int32_t(0x80001000)}},
        {"mono drops its padding channel",
         LpcmPacket(8, 1, 1, 1, {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}),
         1,
         AV_CH_LAYOUT_MONO,
         48000,
         2,
         {1, -2}},
        {"3.0 24-bit drops its padding channel",
         LpcmPacket(12, 4, 1, 3, {1, 0, 0, 2, 0, 0, 3, 0, 0, 9, 9, 9}),
         3,
         AV_CH_LAYOUT_SURROUND,
         48000,
         1,
         {0x01000000, 0x02000000, 0x03000000}},
        {"three front and one surround",
         LpcmPacket(8, 6, 1, 1, Bytes(8, 0)),
         4,
         AV_CH_LAYOUT_4POINT0,
         48000,
         1,
         {0, 0, 0, 0}},
        {"a size beyond the packet counts what is there",
         LpcmPacket(960, 3, 1, 1, {0, 1, 0, 2, 0, 3, 0, 4, 0}),
         2,
         AV_CH_LAYOUT_STEREO,
         48000,
         2,
         {1, 2, 3, 4}},
        {"channel assignment 2", LpcmPacket(4, 2, 1, 1, Bytes(4, 0)), 0, 0, 0, 0, {}},
        {"sampling frequency 2", LpcmPacket(4, 3, 2, 1, Bytes(4, 0)), 0, 0, 0, 0, {}},
        {"bits per sample code 0", LpcmPacket(4, 3, 1, 0, Bytes(4, 0)), 0, 0, 0, 0, {}},
        {"less than one sample", LpcmPacket(4, 3, 1, 3, Bytes(5, 0)), 0, 0, 0, 0, {}},
        {"shorter than the header", {0x00, 0x04, 0x31}, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded out = DecodePackets(&kBluRayPcmDecoder, {c.packet});
        // Expected for the malformed packets as well: their refusal shows as a missing frame, not
        // as an error status.
        EXPECT_EQ(out.sent, DECSTAT_READY);
        ASSERT_EQ(out.has_frame, c.channels != 0);
        if (!out.has_frame) continue;
        EXPECT_EQ(out.channels, c.channels);
        EXPECT_EQ(out.layout, c.layout);
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_EQ(out.samples, c.samples);
        // A format other than S32 is taken for 16-bit, and the size check then catches a wrong
        // sample width before values are read out of bounds.
        const bool wide = out.format == AV_SAMPLE_FMT_S32;
        ASSERT_EQ(out.bytes.size(), std::size_t(c.samples * c.channels * (wide ? 4 : 2)));
        // Both readers end up as signed 32-bit values, so the payload bytes FF FE of the mono case
        // compare equal to -2.
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(wide ? S32At(out.bytes, i) : S16At(out.bytes, i), c.first[i]) << i;
    }
}

// 20-bit packets of every channel assignment: the same channels and layout as lavc's own
// decoder gives, and the samples it reads from the same three bytes. lavc refuses the 20-bit
// code, so it is handed the packets marked 24-bit, which it reads left-justified as well.
TEST(BluRayPcmDecoder, TwentyBitPacketsDecodeAsLavcReadsTheirBytes) {
    std::mt19937 random(20);
    std::vector<Bytes> packets, marked_24_bit;
    // Assignment 2 is left out because it gives no frame, as tested above.
    for (int assignment : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
        // That is 288 bytes. With 2, 4, 6 or 8 stored channels of 3 bytes, one sample takes 6, 12,
        // 18 or 24 bytes, and each of these divides 288, so no tail is left over.
        Bytes payload(6 * 8 * 3 * 2); // whole groups for every stored channel count
        for (std::uint8_t& b : payload)
            b = std::uint8_t(random());
        packets.push_back(LpcmPacket(int(payload.size()), assignment, 1, 2, payload));
        marked_24_bit.push_back(LpcmPacket(int(payload.size()), assignment, 1, 3, payload));
    }
    std::vector<Decoded> ours, lavc;
    DecodePackets(&kBluRayPcmDecoder, packets, &ours);
    DecodePackets(avcodec_find_decoder(AV_CODEC_ID_PCM_BLURAY), marked_24_bit, &lavc);
    ASSERT_EQ(ours.size(), lavc.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The trace shows the place in the list, not the assignment: 1 stands for assignment 3.
        SCOPED_TRACE(i);
        ASSERT_TRUE(ours[i].has_frame && lavc[i].has_frame);
        EXPECT_EQ(ours[i].channels, lavc[i].channels);
        EXPECT_EQ(ours[i].layout, lavc[i].layout);
        EXPECT_EQ(ours[i].samples, lavc[i].samples);
        // Random payloads also fill the low four bits of the third bytes, so equality here means
        // that the 20-bit path passes those bits on instead of clearing them.
        EXPECT_EQ(ours[i].bytes, lavc[i].bytes);
    }
}

// ffmpeg-made m2ts files through FFmpeg's mpegts demuxer: 16-bit samples as ffmpeg decodes
// them, 24-bit ones with the same top 24 bits and the low byte repeating the third.
TEST(BluRayPcmDecoder, DecodesFfmpegMadeFilesAsFfmpegDoes) {
    RegisterOwnItemTable();
    const auto& files = test::OwnDecoderFiles().lpcm;
    // ffmpeg decodes every file in one run, file i to "i.pcm".
    const test::ScratchFolder scratch;
    // On the command line the inputs come before the outputs, and -map counts the inputs from 0 in
    // the order given, so one loop builds both strings. A 16-bit file 0 adds -map 0:a:0 -f s16le
    // and its output path.
    std::string inputs, outputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        inputs += "-i " + test::Quote(files[i].path) + " ";
        outputs += "-map " + std::to_string(i) + ":a:0 -f " +
                   (files[i].bits == 16 ? "s16le " : "s32le ") +
                   test::Quote(scratch / (std::to_string(i) + ".pcm")) + " ";
    }
    test::PeerOutput("ffmpeg -nostdin -v error " + inputs + outputs);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const test::LpcmFile& file = files[i];
        SCOPED_TRACE(file.path.filename().string());
        Bytes ours;
        test::DecodeFirst(file.path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame& frame) {
            EXPECT_EQ(frame.ch_layout.nb_channels, file.channels);
            const Bytes bytes = test::FrameBytes(frame, AVMEDIA_TYPE_AUDIO);
            ours.insert(ours.end(), bytes.begin(), bytes.end());
        });
        std::ifstream pcm(scratch / (std::to_string(i) + ".pcm"), std::ios::binary);
        const std::string peer{std::istreambuf_iterator<char>(pcm), {}};
        // Checked before the comparison, which reads as many bytes from both sides.
        ASSERT_EQ(ours.size(), peer.size());
        // Two empty results would otherwise compare equal.
        ASSERT_FALSE(ours.empty());
        // ffmpeg leaves the low byte of its 32-bit samples zero. A sample 0x12345656 lies here as
        // 56 56 34 12, so once its low byte is checked it is cleared to 00 56 34 12 and the whole
        // can be compared byte for byte.
        if (file.bits == 24)
            for (std::size_t i = 0; i < ours.size(); i += 4) {
                ASSERT_EQ(ours[i], ours[i + 1]) << i; // little-endian: low byte = third byte
                ours[i] = 0;
            }
        EXPECT_TRUE(std::memcmp(ours.data(), peer.data(), ours.size()) == 0);
    }
}

} // namespace bluray_pcm_decoder_test
} // namespace pelvor
