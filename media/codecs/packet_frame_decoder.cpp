/*
 * Wraps a one-frame slot around DecodePacket: SendPacket decodes into FPending and stamps the
 * packet's times, ReceiveFrame moves the frame out, and Flush empties the slot and reopens an
 * ended decoder.
 */
#include "media/codecs/packet_frame_decoder.h"

namespace pelvor {

TPacketFrameDecoder::TPacketFrameDecoder() : FPending(av_frame_alloc()) {}

EDecoderStatus TPacketFrameDecoder::SendPacket(const AVPacket* packet) {
    if (FEnded) return DECSTAT_END;
    if (!packet || !packet->data || packet->size <= 0) {
        // A packet with data but no size is skipped; a null or dataless one ends the stream.
        FEnded = !packet || !packet->data;
        return DECSTAT_READY;
    }
    if (FHasPending) return DECSTAT_DATA;
    if (!FPending) return DECSTAT_ERROR;
    const int result = DecodePacket(*packet, *FPending);
    if (result < 0 || !FPending->buf[0]) {
        av_frame_unref(FPending.get());
        return result < 0 ? DECSTAT_ERROR : DECSTAT_READY;
    }
    FPending->pts = packet->pts;
    FPending->pkt_dts = packet->dts;
    FPending->best_effort_timestamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    FPending->pkt_duration = packet->duration;
    FPending->pkt_pos = packet->pos;
    FPending->pkt_size = packet->size;
    FHasPending = true;
    return DECSTAT_READY;
}

EDecoderStatus TPacketFrameDecoder::ReceiveFrame(AVFrame* frame) {
    // A frame still waiting when the stream ends is handed out before END is reported.
    if (!FHasPending) return FEnded ? DECSTAT_END : DECSTAT_READY;
    av_frame_unref(frame);
    av_frame_move_ref(frame, FPending.get());
    FHasPending = false;
    return DECSTAT_DATA;
}

void TPacketFrameDecoder::Flush() {
    if (FPending) av_frame_unref(FPending.get());
    FHasPending = false;
    FEnded = false;
}

} // namespace pelvor
