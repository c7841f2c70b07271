/*
 * Feeds the encoder's packets to one title set, and needs open first because it creates the
 * per-stream clocks without which write_packet refuses a packet.
 */
#include "dvd/mux/vob_encoder_muxer.h"

namespace pelvor {

bool TDVDTitlesetMuxer::open(AVFormatContext& context,
                             std::span<const AVCodecContext* const> encoders) {
    Fnext_time.assign(context.nb_streams, 0);
    return Ftitleset.prepare(context, encoders, Fbuttons);
}

bool TDVDTitlesetMuxer::write_packet(const AVPacket& packet, const TCodedFrameInfo* frame) {
    if (packet.stream_index < 0 || std::size_t(packet.stream_index) >= Fnext_time.size())
        return false;
    std::int64_t& next_time = Fnext_time[std::size_t(packet.stream_index)];
    TDVDMux4_InputPacket in;
    if (packet.size > 0 && packet.data)
        in.data = std::span<const std::uint8_t>(packet.data, std::size_t(packet.size));
    // The PTS falls back to the DTS and then to the end of the previous packet. After a packet
    // with DTS 7200 and duration 3600, an unstamped one is placed at 10800.
    in.pts = packet.pts != AV_NOPTS_VALUE   ? packet.pts
             : packet.dts != AV_NOPTS_VALUE ? packet.dts
                                            : next_time;
    in.dts = packet.dts != AV_NOPTS_VALUE ? packet.dts : in.pts;
    in.duration = packet.duration;
    in.key_frame = (packet.flags & AV_PKT_FLAG_KEY) != 0;
    in.frame = frame;
    next_time = in.dts + std::max<std::int64_t>(packet.duration, 0);
    return Ftitleset.store_AVPacket(packet.stream_index, in) && Ftitleset.mux(false) >= 0;
}

bool TDVDTitlesetMuxer::finish() {
    return Ftitleset.mux(true) >= 0;
}

} // namespace pelvor
