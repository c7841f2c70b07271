// Blu-ray and AVCHD linear PCM. Each packet is a whole PES payload: a 32-bit header (payload
// size, channel assignment, sampling frequency, bits per sample) and big-endian samples, in
// which odd channel counts carry one padding channel. Out come interleaved native samples:
// s16 for 16-bit, s32 (left-justified) for 20- and 24-bit.
#include <algorithm>
#include <array>

#include "foundation/byte_order.h"
#include "foundation/memory_helpers.h"
#include "media/bits/bit_reader.h"
#include "media/codecs/own_decoders.h"
#include "media/codecs/packet_frame_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace pelvor {

namespace {

constexpr int kLpcmHeaderBytes = 4;

struct TLpcmAssignment {
    int channels; // 0: undecodable
    std::uint64_t layout;
    // The stored channel of each output channel. Discs store 5.1 as L R C Ls Rs LFE and the
    // seven-channel layouts as L R C Ls Lrs Rrs Rs (LFE); FFmpeg orders by speaker bit.
    std::array<std::uint8_t, 8> stored = {0, 1, 2, 3, 4, 5, 6, 7};
};

// By channel assignment, the header's 4-bit field.
constexpr TLpcmAssignment kLpcmAssignments[16] = {
    {0, 0},
    {1, AV_CH_LAYOUT_MONO},
    {0, 0},
    {2, AV_CH_LAYOUT_STEREO},
    {3, AV_CH_LAYOUT_SURROUND},
    {3, AV_CH_LAYOUT_2_1},
    {4, AV_CH_LAYOUT_4POINT0},
    {4, AV_CH_LAYOUT_2_2},
    {5, AV_CH_LAYOUT_5POINT0},
    {6, AV_CH_LAYOUT_5POINT1, {0, 1, 2, 5, 3, 4}},
    {7, AV_CH_LAYOUT_7POINT0, {0, 1, 2, 4, 5, 3, 6}},
    {8, AV_CH_LAYOUT_7POINT1, {0, 1, 2, 7, 4, 5, 3, 6}},
};

bool KeepsStoredOrder(const TLpcmAssignment& assignment) {
    for (int c = 0; c < assignment.channels; ++c)
        if (assignment.stored[std::size_t(c)] != c) return false;
    return true;
}

struct TLpcmHeader {
    int payload_bytes = 0;
    TLpcmAssignment assignment;
    int sample_rate = 0; // 0: undecodable
    int bits = 0;        // 16, 20 or 24; 0: undecodable
};

TLpcmHeader ReadLpcmHeader(const std::uint8_t* data) {
    TBitReader reader;
    init_bit_reader(reader, data, kLpcmHeaderBytes * 8);
    TLpcmHeader header;
    header.payload_bytes = int(get_bits(reader, 16));
    header.assignment = kLpcmAssignments[get_bits(reader, 4)];
    switch (get_bits(reader, 4)) {
    case 1:
        header.sample_rate = 48000;
        break;
    case 4:
        header.sample_rate = 96000;
        break;
    case 5:
        header.sample_rate = 192000;
        break;
    default:
        break;
    }
    constexpr int kBitsByCode[4] = {0, 16, 20, 24};
    header.bits = kBitsByCode[get_bits(reader, 2)];
    return header;
}

// Copies the channels of every stored group of `stored` channels in output order, dropping
// the padding.
template <int kBytes, typename Sample, typename Convert>
void CopyLpcmSamples(const std::uint8_t* in, Sample* out, int groups,
                     const TLpcmAssignment& assignment, int stored, Convert convert) {
    std::array<int, 8> offsets{};
    for (int c = 0; c < assignment.channels; ++c)
        offsets[std::size_t(c)] = assignment.stored[std::size_t(c)] * kBytes;
    for (int g = 0; g < groups; ++g, in += stored * kBytes)
        for (int c = 0; c < assignment.channels; ++c)
            *out++ = convert(in + offsets[std::size_t(c)]);
}

// 24-bit samples fill the low byte with their own lowest byte, so full scale stays full
// scale; 20-bit samples sit left-justified in their three bytes and keep a zero low byte.
constexpr auto kLpcm24Sample = [](const std::uint8_t* p) {
    return std::int32_t(LoadBE24(p) << 8 | p[2]);
};
constexpr auto kLpcm20Sample = [](const std::uint8_t* p) { return std::int32_t(LoadBE24(p) << 8); };
constexpr auto kLpcm16Sample = [](const std::uint8_t* p) { return std::int16_t(LoadBE16(p)); };

class TBluRayPcmDecoder : public TPacketFrameDecoder {
protected:
    int DecodePacket(const AVPacket& packet, AVFrame& frame) override {
        if (packet.size < kLpcmHeaderBytes) return 0;
        const TLpcmHeader header = ReadLpcmHeader(packet.data);
        const int channels = header.assignment.channels;
        if (!channels || !header.sample_rate || !header.bits) return 0;
        // A header may claim more bytes than the packet brought: only those present count.
        const int payload = std::min(header.payload_bytes, packet.size - kLpcmHeaderBytes);
        const int stored = (channels + 1) & ~1;
        const int sample_bytes = header.bits == 16 ? 2 : 3;
        const int groups = payload / (stored * sample_bytes);
        if (groups == 0) return 0;

        frame.format = header.bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
        frame.sample_rate = header.sample_rate;
        frame.nb_samples = groups;
        int result = av_channel_layout_from_mask(&frame.ch_layout, header.assignment.layout);
        if (result < 0 || (result = av_frame_get_buffer(&frame, 0)) < 0) return result;

        const std::uint8_t* in = packet.data + kLpcmHeaderBytes;
        auto* out16 = reinterpret_cast<std::int16_t*>(frame.data[0]);
        auto* out32 = reinterpret_cast<std::int32_t*>(frame.data[0]);
        const TLpcmAssignment& assignment = header.assignment;
        if (header.bits == 16 && stored == channels && KeepsStoredOrder(assignment))
            ByteSwap16Buffer(in, out16, std::ptrdiff_t(groups) * channels);
        else if (header.bits == 16)
            CopyLpcmSamples<2>(in, out16, groups, assignment, stored, kLpcm16Sample);
        else if (header.bits == 24)
            CopyLpcmSamples<3>(in, out32, groups, assignment, stored, kLpcm24Sample);
        else
            CopyLpcmSamples<3>(in, out32, groups, assignment, stored, kLpcm20Sample);
        return 0;
    }
};

int OpenBluRayPcmDecoder(const AVCodecParameters&, ::AVRational, const std::vector<std::string>&,
                         std::unique_ptr<IDecoder>& decoder) {
    decoder = std::make_unique<TBluRayPcmDecoder>();
    return 0;
}

constexpr AVSampleFormat kBluRayPcmSampleFormats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32,
                                                      AV_SAMPLE_FMT_NONE};

} // namespace

const TOwnCodec kBluRayPcmDecoder{
    "Blu-Ray PCM", "Blu-Ray PCM decoder",   AVMEDIA_TYPE_AUDIO,  AV_CODEC_ID_PCM_BLURAY,
    nullptr,       kBluRayPcmSampleFormats, OpenBluRayPcmDecoder};

} // namespace pelvor
