#include "media/packet_buffer_pool.h"

#include <cstring>

namespace pelvor {

void TPacketBufferPool::Serve(AVCodecContext& context) {
    if (!context.codec || !(context.codec->capabilities & AV_CODEC_CAP_DR1)) return;
    context.opaque = this;
    context.get_encode_buffer = &TPacketBufferPool::GetBuffer;
}

int TPacketBufferPool::GetBuffer(AVCodecContext* context, AVPacket* packet, int /*flags*/) {
    return static_cast<TPacketBufferPool*>(context->opaque)->Fill(*packet) ? 0 : AVERROR(ENOMEM);
}

// The buffers are as large as the largest packet asked for so far: an encoder's packets are
// of one size or near it, and a larger one starts a new pool (the old one's buffers are
// freed as their packets go).
bool TPacketBufferPool::Fill(AVPacket& packet) {
    if (packet.size < 0) return false;
    const std::size_t needed = std::size_t(packet.size) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!FPool || FBufferSize < needed) {
        FPool.reset(av_buffer_pool_init(needed, nullptr));
        FBufferSize = needed;
    }
    packet.buf = FPool ? av_buffer_pool_get(FPool.get()) : nullptr;
    if (!packet.buf) return false;
    packet.data = packet.buf->data;
    std::memset(packet.data + packet.size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return true;
}

} // namespace pelvor
