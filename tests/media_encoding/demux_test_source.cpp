/*
 * Feeds an encoder from one demuxed file, pairing the demuxer's streams by index with decoding
 * streams built once in the constructor. Each decode_packet call reads at most one packet and
 * hands it to its stream; after the last packet, calls drain the decoders instead.
 */
#include "tests/media_encoding/demux_test_source.h"

namespace pelvor::test {

TDemuxTestSource::TDemuxTestSource(const std::string& file) {
    TDemuxOpenRequest request;
    request.file_name = file;
    if (TDemuxSource::Open(std::move(request), FDemux) != 0) return;
    for (AVStream* st : FDemux->streams())
        FStreams.push_back(std::make_shared<TMultimediaStream>(st));
}

std::shared_ptr<TMultimediaStream> TDemuxTestSource::first(AVMediaType type) const {
    for (const auto& stream : FStreams)
        if (stream->codec_type() == type) return stream;
    return nullptr;
}

double TDemuxTestSource::duration() const {
    const AVFormatContext* context = FDemux ? FDemux->context() : nullptr;
    // AV_TIME_BASE counts microseconds, so 2500000 gives 2.5; an unknown duration, AV_NOPTS_VALUE,
    // is negative and gives 0.
    return context && context->duration > 0 ? double(context->duration) / AV_TIME_BASE : 0;
}

EDecoderStatus TDemuxTestSource::decode_packet(std::shared_ptr<TMultimediaStream>& stream) {
    if (!FDemux) return DECSTAT_CLOSED;
    TPacket packet;
    if (!FEnded) {
        const int read = FDemux->ReadPacket(packet);
        if (read == AVERROR_EOF) {
            FEnded = true;
        } else if (read < 0) {
            return DECSTAT_ERROR;
        } else {
            const int index = packet->stream_index;
            // A packet of a stream that appeared after construction has no entry here and is
            // passed over, with `stream` untouched.
            if (index < 0 || std::size_t(index) >= FStreams.size()) return DECSTAT_READY;
            stream = FStreams[std::size_t(index)];
            if (!stream->selected()) return DECSTAT_READY;
            return stream->process(*packet.get(), FDemux->streams()[std::size_t(index)]);
        }
    }
    // An empty packet hands out one frame a decoder still holds.
    for (; FDraining < FStreams.size(); ++FDraining) {
        stream = FStreams[FDraining];
        // FDraining stays on a stream that gave a frame, so the next call asks it again.
        if (stream->selected() &&
            stream->process(*packet.get(), FDemux->streams()[FDraining]) == DECSTAT_DATA)
            return DECSTAT_DATA;
    }
    return DECSTAT_END;
}

} // namespace pelvor::test
