#include "media/input/vorbis_packet_lengths.h"

#include <cstdint>
#include <utility>

#include "media/ffmpeg_log.h"

namespace pelvor {

void TVorbisPacketLengths::Open(std::span<AVStream* const> streams) {
    FStreams.clear();
    for (const AVStream* st : streams) {
        const AVCodecParameters& codec = *st->codecpar;
        if (codec.codec_id != AV_CODEC_ID_VORBIS || codec.sample_rate <= 0 ||
            st->time_base.num <= 0 || st->time_base.den <= 0 || !codec.extradata ||
            codec.extradata_size <= 0)
            continue;
        TAvVorbisParserPtr parser(av_vorbis_parse_init(codec.extradata, codec.extradata_size));
        if (parser)
            FStreams.emplace(st->index,
                             TStreamBlocks{std::move(parser), st->time_base, codec.sample_rate});
    }
}

void TVorbisPacketLengths::Restart() {
    for (auto& [index, stream] : FStreams) {
        av_vorbis_parse_reset(stream.parser.get());
        stream.block_before_known = false;
    }
}

void TVorbisPacketLengths::Measure(AVPacket& packet) {
    const auto found = FStreams.find(packet.stream_index);
    if (found == FStreams.end() || !packet.data || packet.size <= 0) return;
    TStreamBlocks& stream = found->second;
    int flags = 0;
    // A header or a damaged packet plays nothing and leaves the block before the next unknown.
    // The parser's complaint about a damaged packet is the demuxer's to say: its own parser
    // met the same packet.
    const int samples = [&] {
        const TQuietFFmpegThread quiet;
        return av_vorbis_parse_frame_flags(stream.parser.get(), packet.data, packet.size, &flags);
    }();
    const bool measured = samples > 0;
    const bool block_before_known = std::exchange(stream.block_before_known, measured);
    if (!measured || !block_before_known) return;
    const std::int64_t blocks =
        av_rescale_q(samples, ::AVRational{1, stream.sample_rate}, stream.time_base);
    // A trim shortens a packet, never lengthens it: a trimmed length past its blocks is no
    // length (Ogg's last packet timed after the stream's end, its length wrapped negative).
    const bool trimmed = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr);
    if (trimmed && packet.duration > 0 && packet.duration <= blocks) return;
    packet.duration = blocks;
}

} // namespace pelvor
